// The constant table of character-set rows and the process's current row.
#include "charset.h"

#include <strings.h>

namespace kvintnat {
namespace {

// Low above high makes the range test in MakeRow fail for every byte, 0xFF included.
constexpr IcsCharsetInfo::Range kNone{0xFF, 0x00};

constexpr Charset MakeRow(int id, IcsCharsetInfo info) {
  Charset c{id, info, {}};
  for (int b = 0; b < 256; ++b) {
    bool lead = false;
    for (const auto &r : info.lead) lead = lead || (b >= r.low && b <= r.high);
    // A row with dbcs 0 gets no lead bytes whatever its ranges; in row 2, 0x9F is a lead byte and
    // 0xA0 is not.
    c.leadByte[static_cast<size_t>(b)] = info.dbcs != 0 && lead;
  }
  return c;
}

constexpr IcsCharsetInfo kSingle{0, {kNone, kNone, kNone}, 0xFFFF, 0x0000, 0xFFFF, 0x0000};

// Rows are looked up by position, so each must stand at the index equal to its id. Rows 5 and 6
// are double-byte but carry the empty letter ranges, so InUpper and InLower are false for any
// 16-bit value.
constexpr std::array<Charset, kCharsetRows> kRows{
    MakeRow(0, kSingle),
    MakeRow(1, kSingle),
    MakeRow(2, {1, {{0x81, 0x9F}, {0xE0, 0xFC}, kNone}, 0x8260, 0x8279, 0x8281, 0x829A}),
    MakeRow(3, kSingle),
    MakeRow(4, {1, {{0xA1, 0xAC}, {0xB0, 0xC8}, {0xCA, 0xFD}}, 0xA3C1, 0xA3DA, 0xA3E1, 0xA3FA}),
    MakeRow(5, {1, {{0xA1, 0xC6}, {0xC9, 0xF9}, kNone}, 0xFFFF, 0x0000, 0xFFFF, 0x0000}),
    MakeRow(6, {1, {{0xA1, 0xA9}, {0xB0, 0xF7}, kNone}, 0xFFFF, 0x0000, 0xFFFF, 0x0000}),
};

// CurrentCharset indexes with this unchecked; SelectCharset keeps it within 0 to 6.
int currentId = 0;

}  // namespace

const Charset &CharsetRow(int id) {
  return kRows[static_cast<size_t>(id >= 0 && id < kCharsetRows ? id : 0)];
}

const Charset &CurrentCharset() { return kRows[static_cast<size_t>(currentId)]; }
int CurrentCharsetId() { return currentId; }
void SelectCharset(int id) { currentId = (id >= 0 && id < kCharsetRows) ? id : 0; }

int ChooseCharset(uint32_t keyboardCodePage, const char *country) {
  // Tested before the country, so 932 gives 2 even when country is null or "KOR".
  if (keyboardCodePage == 932) return 2;
  if (!country) return 0;
  if (strcasecmp(country, "THI") == 0) return 3;
  if (strcasecmp(country, "KOR") == 0) return 4;
  if (strcasecmp(country, "CHT") == 0 || strcasecmp(country, "CHH") == 0 ||
      strcasecmp(country, "CHI") == 0)
    return 5;
  if (strcasecmp(country, "CHS") == 0) return 6;
  return 0;
}

}  // namespace kvintnat
