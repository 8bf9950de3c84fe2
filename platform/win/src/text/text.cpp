// Text services over the generated code-page tables: the code pages in force, lead bytes,
// classification, case mapping, walking and comparison of narrow text. Every walk goes
// character by character from the start, so a trail byte is never taken for a lead byte
// or a letter; a lead byte followed by the terminator is a one-byte character.
#include "win/text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/internal.h"
#include "text/codepage.h"
#include "win/test_hooks.h"

namespace win {
namespace detail {
namespace {

struct CodePageSettings {
  std::atomic<uint32_t> acp{0};   // 0 = not read yet
  std::atomic<uint32_t> kbcp{0};
};

CodePageSettings &Settings() {
  static CodePageSettings settings;
  return settings;
}

uint32_t ReadCodePage(const char *name, uint32_t def) {
  std::string v = Setting(name);
  if (v.empty() || v.size() > 9) return def;
  uint32_t value = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return def;
    value = value * 10 + uint32_t(c - '0');
  }
  return value == 0 ? def : value;
}

// ASCII-only classification for code pages without tables.
SingleByteTable MakeAsciiTable() {
  SingleByteTable t{};
  for (int b = 0; b < 256; ++b) {
    t.unicode[b] = b < 0x80 ? uint16_t(b) : 0xFFFD;
    t.upper[b] = t.lower[b] = uint8_t(b);
    if (b >= 'A' && b <= 'Z') {
      t.flags[b] = kAlpha | kUpper;
      t.lower[b] = uint8_t(b - 'A' + 'a');
    } else if (b >= 'a' && b <= 'z') {
      t.flags[b] = kAlpha | kLower;
      t.upper[b] = uint8_t(b - 'a' + 'A');
    } else if (b >= '0' && b <= '9') {
      t.flags[b] = kDigit;
    }
  }
  return t;
}

}  // namespace

uint32_t AnsiCodePage() {
  CodePageSettings &s = Settings();
  uint32_t cp = s.acp.load(std::memory_order_acquire);
  if (cp == 0) {
    cp = ReadCodePage("KV_ACP", 1252);
    s.acp.store(cp, std::memory_order_release);
  }
  return cp;
}

const CodePageTables &TablesFor(uint32_t codePage) {
  if (codePage == 0) codePage = AnsiCodePage();
  for (size_t i = 0; i < kCodePageTableCount; ++i)
    if (kCodePageTables[i].codePage == codePage) return kCodePageTables[i];
  static const SingleByteTable ascii = MakeAsciiTable();
  static const CodePageTables fallback{0, &ascii, nullptr, nullptr, 0, nullptr, 0};
  return fallback;
}

unsigned MapPair(const CasePair *pairs, size_t count, unsigned code) {
  const CasePair *end = pairs + count;
  const CasePair *it = std::lower_bound(
      pairs, end, code, [](const CasePair &p, unsigned c) { return p.from < c; });
  return (it != end && it->from == code) ? it->to : code;
}

}  // namespace detail

using detail::CodePageTables;
using detail::TablesFor;

namespace {

inline bool Lead(const CodePageTables &t, uint8_t b) { return t.single->flags[b] & detail::kLead; }

// Maps `length` bytes in place with the single-byte map and the double-byte pairs.
uint32_t MapBuffer(char *text, uint32_t length, bool upper) {
  if (!text) return 0;
  const CodePageTables &t = TablesFor(0);
  const uint8_t *map = upper ? t.single->upper : t.single->lower;
  const detail::CasePair *pairs = upper ? t.upper : t.lower;
  size_t pairCount = upper ? t.upperCount : t.lowerCount;
  for (uint32_t i = 0; i < length;) {
    uint8_t b = uint8_t(text[i]);
    if (Lead(t, b)) {
      if (i + 1 < length && text[i + 1] != '\0') {
        unsigned code = b * 256u + uint8_t(text[i + 1]);
        unsigned mapped = detail::MapPair(pairs, pairCount, code);
        text[i] = char(mapped >> 8);
        text[i + 1] = char(mapped & 0xFF);
        i += 2;
      } else {
        ++i;  // a lone lead byte stays as it is
      }
      continue;
    }
    text[i] = char(map[b]);
    ++i;
  }
  return length;
}

// The character at p as a value: a byte, or lead*256+trail; `width` gets its byte count.
unsigned CharAt(const CodePageTables &t, const char *p, int &width) {
  uint8_t b = uint8_t(p[0]);
  if (Lead(t, b) && p[1] != '\0') {
    width = 2;
    return b * 256u + uint8_t(p[1]);
  }
  width = 1;
  return b;
}

unsigned FoldChar(const CodePageTables &t, unsigned c) {
  if (c < 256) return t.single->upper[c];
  return detail::MapPair(t.upper, t.upperCount, c);
}

bool IsUpperChar(const CodePageTables &t, unsigned c) {
  if (c < 256) return t.single->flags[c] & detail::kUpper;
  return detail::MapPair(t.lower, t.lowerCount, c) != c;
}

int Sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int Compare(const char *a, const char *b, bool withCase) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  const CodePageTables &t = TablesFor(0);
  int caseOrder = 0;  // the first difference in case, decided only when all else is equal
  for (;;) {
    if (*a == '\0' || *b == '\0') {
      if (*a != *b) return *a == '\0' ? -1 : 1;
      return withCase ? caseOrder : 0;
    }
    int wa = 0, wb = 0;
    unsigned ca = CharAt(t, a, wa), cb = CharAt(t, b, wb);
    unsigned fa = FoldChar(t, ca), fb = FoldChar(t, cb);
    if (fa != fb) return Sign(long(fa) - long(fb));
    if (caseOrder == 0 && ca != cb) {
      bool ua = IsUpperChar(t, ca), ub = IsUpperChar(t, cb);
      caseOrder = ua != ub ? (ua ? 1 : -1) : Sign(long(ca) - long(cb));
    }
    a += wa;
    b += wb;
  }
}

}  // namespace

uint32_t GetACP() { return detail::AnsiCodePage(); }

uint32_t GetKBCodePage() {
  auto &s = detail::Settings();
  uint32_t cp = s.kbcp.load(std::memory_order_acquire);
  if (cp == 0) {
    cp = detail::ReadCodePage("KV_KBCP", 437);
    s.kbcp.store(cp, std::memory_order_release);
  }
  return cp;
}

void TestReloadCodePages() {
  detail::Settings().acp.store(0);
  detail::Settings().kbcp.store(0);
}

bool IsCodePageSupported(uint32_t codePage) {
  return codePage != 0 && TablesFor(codePage).codePage == codePage;
}

int IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
  return Lead(TablesFor(codePage), byte) ? 1 : 0;
}

int IsDBCSLeadByte(uint8_t byte) { return IsDBCSLeadByteEx(0, byte); }

static int Flag(char c, uint8_t bits) {
  return (TablesFor(0).single->flags[uint8_t(c)] & bits) ? 1 : 0;
}

int IsCharAlphaA(char c) { return Flag(c, detail::kAlpha); }
int IsCharAlphaNumericA(char c) { return Flag(c, detail::kAlpha | detail::kDigit); }
int IsCharUpperA(char c) { return Flag(c, detail::kUpper); }
int IsCharLowerA(char c) { return Flag(c, detail::kLower); }

char *CharUpperA(char *text) {
  if (text) MapBuffer(text, uint32_t(std::strlen(text)), true);
  return text;
}

char *CharLowerA(char *text) {
  if (text) MapBuffer(text, uint32_t(std::strlen(text)), false);
  return text;
}

uint32_t CharUpperBuffA(char *text, uint32_t length) { return MapBuffer(text, length, true); }
uint32_t CharLowerBuffA(char *text, uint32_t length) { return MapBuffer(text, length, false); }

unsigned CharUpperCharA(unsigned c) {
  const CodePageTables &t = TablesFor(0);
  if (c > 0xFF || Lead(t, uint8_t(c))) return c;
  return t.single->upper[c];
}

unsigned CharLowerCharA(unsigned c) {
  const CodePageTables &t = TablesFor(0);
  if (c > 0xFF || Lead(t, uint8_t(c))) return c;
  return t.single->lower[c];
}

const char *CharNextA(const char *p) {
  if (!p || *p == '\0') return p;
  int width = 1;
  CharAt(TablesFor(0), p, width);
  return p + width;
}

const char *CharPrevA(const char *start, const char *p) {
  if (!start || !p) return nullptr;
  if (p <= start) return start;
  const CodePageTables &t = TablesFor(0);
  const char *q = start;
  for (;;) {
    int width = 1;
    if (*q != '\0') CharAt(t, q, width);
    if (*q == '\0' || q + width >= p) return q;
    q += width;
  }
}

int lstrcmpA(const char *a, const char *b) { return Compare(a, b, true); }
int lstrcmpiA(const char *a, const char *b) { return Compare(a, b, false); }

char *lstrcpynA(char *dst, const char *src, int n) {
  if (!dst || n <= 0) return nullptr;
  size_t used = 0;
  if (src) {
    const CodePageTables &t = TablesFor(0);
    size_t limit = size_t(n) - 1;
    while (src[used] != '\0') {
      int width = 1;
      CharAt(t, src + used, width);
      if (used + size_t(width) > limit) break;
      used += size_t(width);
    }
    std::memcpy(dst, src, used);
  }
  dst[used] = '\0';
  return dst;
}

int lstrlenA(const char *text) { return text ? int(std::strlen(text)) : 0; }

}  // namespace win
