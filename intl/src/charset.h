// The character-set rows that drive every double-byte-aware function, and the one chosen
// for this process at load. The rows are the system's own constant table; a Charset adds a
// 256-entry lead-byte lookup built from the row's ranges, so that walking text costs one
// table read per byte.
#pragma once
#include <array>
#include <cstdint>

namespace kvintnat {

// The system's 24-byte character-set record.
struct IcsCharsetInfo {
  uint32_t dbcs;  // 1 for a double-byte set
  struct Range {
    uint16_t low, high;  // a range the set lacks is stored as low 0xFF, high 0x00
  } lead[3];
  uint16_t upperLow, upperHigh;  // full-width A-Z as character values (absent: 0xFFFF, 0)
  uint16_t lowerLow, lowerHigh;  // full-width a-z
};
static_assert(sizeof(IcsCharsetInfo) == 24, "the record keeps its 24-byte layout");

constexpr int kCharsetRows = 7;

struct Charset {
  int id;
  IcsCharsetInfo info;
  std::array<bool, 256> leadByte;

  bool IsDbcs() const { return info.dbcs != 0; }
  bool IsLead(unsigned char b) const { return leadByte[b]; }
  bool InUpper(uint32_t v) const { return v >= info.upperLow && v <= info.upperHigh; }
  bool InLower(uint32_t v) const { return v >= info.lowerLow && v <= info.lowerHigh; }
};

// Row `id` (0-6) of the table; any other id gives row 0.
const Charset &CharsetRow(int id);

// The row chosen for this process (row 0 until SelectCharset runs).
const Charset &CurrentCharset();
int CurrentCharsetId();
void SelectCharset(int id);

// The choice made at load: keyboard code page 932 gives 2, otherwise the country code
// (compared without regard to case) decides; anything unknown gives 0.
int ChooseCharset(uint32_t keyboardCodePage, const char *country);

}  // namespace kvintnat
