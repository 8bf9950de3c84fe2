// Fonts of the fourteen kinds of user-interface element: defaults by kind (or the system
// font's description in a double-byte or Thai set), replaced by the settings file's entry
// under [Fonts]; a missing entry is written there so that a user can edit it.
#include <kvintnat.h>
#include <win/font.h>
#include <win/settings.h>

#include <cstdio>
#include <cstring>

#include "charset.h"

namespace kvintnat {
namespace {

constexpr size_t kIniNameSize = INT_INI_NAME_LIMIT + 1;
char iniFileName[kIniNameSize] = "KVSTUDIO.INI";

struct FontKind {
  const char *key;
  const char *face;
  uint8_t pitchAndFamily;  // 0x22 variable pitch, Swiss; 0x20 default pitch, Swiss
};

constexpr FontKind kFontKinds[] = {
    {"ToolTip_Font", "Arial", 0x22},         {"NCTitle_Font", "Small Fonts", 0x22},
    {"Browser_Font", "MS Sans Serif", 0x20}, {"Control_Font", "MS Sans Serif", 0x20},
    {"GridCtl_Font", "MS Sans Serif", 0x20}, {"MenuEdt_Font", "Arial", 0x22},
    {"EditCtl_Font", "Arial", 0x22},         {"PageEdt_Font", "Arial", 0x22},
    {"Dialogs_Font", "MS Sans Serif", 0x20}, {"SelStatus_Font", "Arial", 0x22},
    {"TabCtl_Font", "MS Sans Serif", 0x20},  {"BtnText_Font", "MS Sans Serif", 0x20},
    {"Table_Font", "Arial", 0x22},           {"Graph_Font", "Arial", 0x22},
};
constexpr uint32_t kFontKindCount = sizeof kFontKinds / sizeof kFontKinds[0];

constexpr size_t kEntrySize = 260;

void SetFace(win::LOGFONTA &font, const char *face, size_t length) {
  if (length > sizeof font.lfFaceName - 1) length = sizeof font.lfFaceName - 1;
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  std::memcpy(font.lfFaceName, face, length);
}

// A decimal field up to the next comma; anything not a number reads 0, and the low byte is
// kept. Advances p past the field and its comma.
uint8_t ReadByteField(const char *&p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
  while (*p && *p != ',') ++p;
  if (*p == ',') ++p;
  return static_cast<uint8_t>(negative ? 0u - value : value);
}

// "face,charset,italic,underline,strikeout,pitchfamily"; missing fields keep the defaults.
void ParseEntry(const char *entry, win::LOGFONTA &font) {
  const char *comma = std::strchr(entry, ',');
  const size_t faceLength = comma ? static_cast<size_t>(comma - entry) : std::strlen(entry);
  SetFace(font, entry, faceLength);
  if (!comma) return;
  const char *p = comma + 1;
  // The value order is not the description's field order.
  uint8_t *order[] = {&font.lfCharSet, &font.lfItalic, &font.lfUnderline, &font.lfStrikeOut,
                      &font.lfPitchAndFamily};
  for (uint8_t *field : order) {
    if (!*p) break;
    *field = ReadByteField(p);
  }
}

bool SystemFontDescription(win::LOGFONTA &font) {
  return win::GetObjectA(win::GetStockObject(win::SYSTEM_FONT), sizeof font, &font) ==
         static_cast<int>(sizeof font);
}

}  // namespace
}  // namespace kvintnat

using namespace kvintnat;

KVINTNAT_API char *INTSetIniFileName(const char *name) {
  if (!name || strnlen(name, kIniNameSize) >= kIniNameSize) return nullptr;
  std::memcpy(iniFileName, name, std::strlen(name) + 1);
  return iniFileName;
}

KVINTNAT_API int32_t INTGetLogFont(uint32_t kind, INT_LOGFONT *font) {
  if (!font) return 0;
  std::memset(font, 0, sizeof *font);
  font->lfWeight = win::FW_NORMAL;
  font->lfOutPrecision = win::OUT_TT_PRECIS;
  font->lfClipPrecision = 0;
  font->lfQuality = win::PROOF_QUALITY;

  const int charset = CurrentCharsetId();
  const bool singleByte = charset < 2 || charset > 6;
  if (kind >= kFontKindCount) {
    SystemFontDescription(*font);
    return 0;
  }
  const FontKind &row = kFontKinds[kind];
  if (singleByte) {
    font->lfCharSet = win::ANSI_CHARSET;
    font->lfPitchAndFamily = row.pitchAndFamily;
    SetFace(*font, row.face, std::strlen(row.face));
  } else {
    SystemFontDescription(*font);
  }

  char entry[kEntrySize];
  win::GetPrivateProfileStringA("Fonts", row.key, "", entry, sizeof entry, iniFileName);
  if (entry[0] != 0) {
    ParseEntry(entry, *font);
    return 1;
  }
  char value[kEntrySize + 32];
  std::snprintf(value, sizeof value, "%s,%d,%d,%d,%d,%d", font->lfFaceName,
                int{font->lfCharSet}, int{font->lfItalic}, int{font->lfUnderline},
                int{font->lfStrikeOut}, int{font->lfPitchAndFamily});
  return win::WritePrivateProfileStringA("Fonts", row.key, value, iniFileName) ? 1 : 0;
}

KVINTNAT_API INT_HFONT INTGetSystemFont(void) {
  const int charset = CurrentCharsetId();
  return win::GetStockObject(charset >= 2 && charset <= 6 ? win::SYSTEM_FONT
                                                          : win::ANSI_VAR_FONT);
}
