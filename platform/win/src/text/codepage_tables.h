// The layout of the generated code-page tables (codepage_tables.cpp, written by
// tools/gen_codepages.py). One record per supported ANSI code page.
#pragma once
#include <cstddef>
#include <cstdint>

namespace win::detail {

enum ByteFlag : uint8_t {
  kAlpha = 1,
  kUpper = 2,
  kLower = 4,
  kDigit = 8,
  kLead = 16,
};

struct SingleByteTable {
  uint16_t unicode[256];  // 0 for a lead byte, U+FFFD for a byte without a mapping
  uint8_t flags[256];     // ByteFlag bits
  uint8_t upper[256];     // the byte itself when it has no upper case in the code page
  uint8_t lower[256];
};

struct CasePair {
  uint16_t from;  // lead*256+trail
  uint16_t to;
};

struct CodePageTables {
  uint32_t codePage;
  const SingleByteTable *single;
  const uint16_t *const *rows;  // per lead byte: Unicode of trails 0x40-0xFF (0 = none), or null
  const CasePair *upper;        // sorted by `from`
  size_t upperCount;
  const CasePair *lower;
  size_t lowerCount;
};

extern const CodePageTables kCodePageTables[];
extern const size_t kCodePageTableCount;

}  // namespace win::detail
