// Stock fonts: fixed descriptions, one object per stock id. The objects are plain
// constants; a handle is checked against them before it is read.
#include "win/font.h"

#include <cstring>

#include "win/text.h"

namespace win {

// Describes the stock fonts and copies their descriptions out. GetStockObject hands out the
// address of a table entry as the handle, and GetObjectA accepts only such an address, then fills
// a LOGFONTA from the entry.
struct GdiObject {
  int id;
  int32_t height, width, weight;
  uint8_t pitchAndFamily;
  int charset;  // -1: the ANSI code page's
  const char *face;
};

namespace {

const GdiObject kStockFonts[] = {
    {SYSTEM_FONT, 16, 7, FW_BOLD, 0x22, -1, "System"},
    {ANSI_VAR_FONT, 13, 5, FW_NORMAL, 0x22, ANSI_CHARSET, "MS Sans Serif"},
    {DEFAULT_GUI_FONT, -11, 0, FW_NORMAL, 0x00, ANSI_CHARSET, "MS Shell Dlg"},
    {ANSI_FIXED_FONT, 12, 9, FW_NORMAL, 0x31, ANSI_CHARSET, "Courier"},
    {OEM_FIXED_FONT, 12, 8, FW_NORMAL, 0x31, OEM_CHARSET, "Terminal"},
    {SYSTEM_FIXED_FONT, 15, 8, FW_NORMAL, 0x31, -1, "Fixedsys"},
    {DEVICE_DEFAULT_FONT, 16, 7, FW_BOLD, 0x22, -1, "System"},
};

// Compares addresses only, so a foreign pointer is never dereferenced.
const GdiObject *Find(HGDIOBJ object) {
  for (const GdiObject &f : kStockFonts)
    if (&f == object) return &f;
  return nullptr;
}

}  // namespace

uint8_t CharsetOfCodePage(uint32_t codePage) {
  switch (codePage) {
    case 932: return SHIFTJIS_CHARSET;
    case 949: return HANGUL_CHARSET;
    case 936: return GB2312_CHARSET;
    case 950: return CHINESEBIG5_CHARSET;
    case 874: return THAI_CHARSET;
    default: return ANSI_CHARSET;
  }
}

HGDIOBJ GetStockObject(int id) {
  // The cast only fits the handle type; the entries are const and must not be written through it.
  for (const GdiObject &f : kStockFonts)
    if (f.id == id) return const_cast<GdiObject *>(&f);
  return nullptr;
}

int GetObjectA(HGDIOBJ object, int size, void *out) {
  const GdiObject *f = Find(object);
  if (!f) return 0;
  // A null `out` asks for the size needed, whatever `size` says.
  if (!out) return int(sizeof(LOGFONTA));
  if (size <= 0) return 0;
  // Zeroed first, so fields not set below read 0 and the face name stays terminated after strncpy.
  LOGFONTA lf{};
  lf.lfHeight = f->height;
  lf.lfWidth = f->width;
  lf.lfWeight = f->weight;
  lf.lfPitchAndFamily = f->pitchAndFamily;
  // Resolved on each call: under code page 932, "System" reports SHIFTJIS_CHARSET while "Terminal"
  // keeps OEM_CHARSET.
  lf.lfCharSet = f->charset < 0 ? CharsetOfCodePage(GetACP()) : uint8_t(f->charset);
  std::strncpy(lf.lfFaceName, f->face, sizeof lf.lfFaceName - 1);
  // A smaller buffer gets just the leading bytes of the structure, and their count is returned.
  int n = size < int(sizeof lf) ? size : int(sizeof lf);
  std::memcpy(out, &lf, size_t(n));
  return n;
}

}  // namespace win
