// Stock fonts and their logical-font descriptions: the little of the graphics service the
// international support reads. There is no drawing here; a font is a description. The
// numbers are this platform's own constants, and the system font's character set follows
// the ANSI code page (932 Shift-JIS 128, 949 Hangul 129, 936 GB2312 134, 950 Big5 136,
// 874 Thai 222, else ANSI 0).
#pragma once
#include <cstdint>

namespace win {

// A logical font in the 60-byte layout (32-bit fields, never `long`).
struct LOGFONTA {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[32];
};
static_assert(sizeof(LOGFONTA) == 60, "the logical font is 60 bytes");

struct GdiObject;
using HGDIOBJ = GdiObject *;
using HFONT = GdiObject *;

constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t OEM_CHARSET = 255;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr uint8_t HANGUL_CHARSET = 129;
constexpr uint8_t GB2312_CHARSET = 134;
constexpr uint8_t CHINESEBIG5_CHARSET = 136;
constexpr uint8_t THAI_CHARSET = 222;

constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t OUT_TT_PRECIS = 4;
constexpr uint8_t PROOF_QUALITY = 2;

// The stock object of that id (the font ids above); null for any other id.
HGDIOBJ GetStockObject(int id);

// Copies the description of a stock font into `out`: min(size, 60) bytes; returns the
// bytes copied. A null `out` returns 60 (the size needed). 0 for an object that is not a
// stock font or size <= 0.
//   SYSTEM_FONT          "System", height 16, width 7, weight 700, pitch-and-family 0x22,
//                        character set of the ANSI code page
//   ANSI_VAR_FONT        "MS Sans Serif", height 13, width 5, weight 400, 0x22, ANSI
//   DEFAULT_GUI_FONT     "MS Shell Dlg", height -11, weight 400, 0x00, ANSI
//   ANSI_FIXED_FONT      "Courier", height 12, width 9, weight 400, 0x31, ANSI
//   OEM_FIXED_FONT       "Terminal", height 12, width 8, weight 400, 0x31, OEM
//   SYSTEM_FIXED_FONT    "Fixedsys", height 15, width 8, weight 400, 0x31, as SYSTEM_FONT
//   DEVICE_DEFAULT_FONT  as SYSTEM_FONT
int GetObjectA(HGDIOBJ object, int size, void *out);

// The character set that goes with an ANSI code page (the table above).
uint8_t CharsetOfCodePage(uint32_t codePage);

}  // namespace win
