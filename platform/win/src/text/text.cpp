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

// The function-local static is built on first use, so code running during static initialization
// can ask for a code page too.
CodePageSettings &Settings() {
  static CodePageSettings settings;
  return settings;
}

// Accepts plain decimal digits only; an empty, signed, spaced or otherwise malformed value gives
// def. A value of 0 also gives def, because the callers' caches use 0 for "not read yet" and would
// read the setting again on each call.
uint32_t ReadCodePage(const char *name, uint32_t def) {
  std::string v = Setting(name);
  // Nine digits reach at most 999999999, which fits 32 bits, so the accumulation below cannot
  // overflow.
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
  // Value-initialization zeroes the flags, so bytes from 0x80 up are neither letters nor lead
  // bytes. For UTF-8, byte-wise case mapping therefore leaves multi-byte sequences intact.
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

// There is no lock: threads racing on the first call may each read the setting, and the last store
// stays.
uint32_t AnsiCodePage() {
  CodePageSettings &s = Settings();
  uint32_t cp = s.acp.load(std::memory_order_acquire);
  if (cp == 0) {
    cp = ReadCodePage("KV_ACP", 1252);
    s.acp.store(cp, std::memory_order_release);
  }
  return cp;
}

// The reference stays valid for the whole run, since it names either a record of the generated
// array or a function static. Reverse tables in the conversions are found by this record's
// address, so returning a copy would break that lookup.
const CodePageTables &TablesFor(uint32_t codePage) {
  if (codePage == 0) codePage = AnsiCodePage();
  for (size_t i = 0; i < kCodePageTableCount; ++i)
    if (kCodePageTables[i].codePage == codePage) return kCodePageTables[i];
  static const SingleByteTable ascii = MakeAsciiTable();
  static const CodePageTables utf8{kUtf8, &ascii, nullptr, nullptr, 0, nullptr, 0};
  static const CodePageTables fallback{0, &ascii, nullptr, nullptr, 0, nullptr, 0};
  return codePage == kUtf8 ? utf8 : fallback;
}

namespace {
bool Continuation(uint8_t b, uint8_t lo = 0x80, uint8_t hi = 0xBF) { return b >= lo && b <= hi; }

// Returns 1 for anything malformed or cut short, so a walk still advances and meets the following
// bytes as characters of their own. The checks run left to right and stop at the first byte that
// is no continuation, so a terminator inside a sequence ends the reading there.
size_t Utf8Width(const uint8_t *p, size_t remaining) {
  uint8_t b = p[0];
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they count as single bytes.
  if (b >= 0xC2 && b <= 0xDF)
    return remaining >= 2 && Continuation(p[1]) ? 2 : 1;
  if (b >= 0xE0 && b <= 0xEF) {
    // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
    // encode a surrogate.
    uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    return remaining >= 3 && Continuation(p[1], lo, hi) && Continuation(p[2]) ? 3 : 1;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would pass
    // U+10FFFF.
    uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return remaining >= 4 && Continuation(p[1], lo, hi) && Continuation(p[2]) &&
                   Continuation(p[3])
               ? 4
               : 1;
  }
  return 1;
}
}  // namespace

// The result is 0 only when nothing remains, so loops that test for the end first make progress on
// every step.
size_t CharWidth(const CodePageTables &t, const uint8_t *p, size_t remaining) {
  if (remaining == 0) return 0;
  if (t.codePage == kUtf8) return Utf8Width(p, remaining);
  if ((t.single->flags[p[0]] & kLead) && remaining >= 2 && p[1] != 0) return 2;
  return 1;
}

size_t CutToCharacters(const char *text, size_t n, size_t limit) {
  const CodePageTables &t = TablesFor(0);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
  size_t used = 0;
  while (used < n) {
    size_t width = CharWidth(t, p + used, n - used);
    // A character that would straddle the limit is dropped whole: with limit 2, a single byte
    // followed by a lead and trail pair gives 1, not 2.
    if (used + width > limit) break;
    used += width;
  }
  return used;
}

// The pairs must be sorted by `from` for the binary search. A count of 0 with null pairs is fine,
// and a code above 0xFFFF matches no pair and comes back unchanged.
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
  // The length governs the loop, not a terminator, so mapping continues past embedded zero bytes.
  // A pair maps to a pair and a byte to a byte, so the text keeps its size and can be changed in
  // place.
  for (uint32_t i = 0; i < length;) {
    uint8_t b = uint8_t(text[i]);
    if (Lead(t, b)) {
      // A pair cut off by the end of the buffer or by a zero byte must not be mapped, or the write
      // would reach past the buffer or overwrite the terminator.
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

// The character at p (of a terminated string) as a value: a byte, lead*256+trail, or a
// UTF-8 sequence's code point; `width` gets its byte count.
unsigned CharAt(const CodePageTables &t, const char *p, int &width) {
  const uint8_t *u = reinterpret_cast<const uint8_t *>(p);
  // A terminated string: a terminator is never a trail, so 4 bytes may be looked at.
  width = int(detail::CharWidth(t, u, u[0] == 0 ? 1 : 4));
  if (width == 1) return u[0];
  // Neither byte is zero here, so a pair's value is above 0xFF and cannot be confused with a
  // single byte; FoldChar and IsUpperChar choose their table by that boundary.
  if (t.codePage != detail::kUtf8) return u[0] * 256u + u[1];
  // The mask strips the length bits of the first byte. For C3 A9 the width is 2, the mask 0x1F
  // leaves 3, and (3 << 6) | 0x29 gives 0xE9.
  unsigned c = u[0] & (0xFF >> (width + 1));
  for (int i = 1; i < width; ++i) c = (c << 6) | (u[i] & 0x3F);
  return c;
}

unsigned FoldChar(const CodePageTables &t, unsigned c) {
  if (c < 256) return t.single->upper[c];
  return detail::MapPair(t.upper, t.upperCount, c);
}

// A double-byte character has no flags of its own, so it counts as upper case when the lower-case
// pairs change it.
bool IsUpperChar(const CodePageTables &t, unsigned c) {
  if (c < 256) return t.single->flags[c] & detail::kUpper;
  return detail::MapPair(t.lower, t.lowerCount, c) != c;
}

int Sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Null sorts before any string and equals null; a string sorts before a longer one that it begins.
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
    // A difference beyond case decides at once and overrides any case difference seen earlier:
    // "ab" against "Aa" gives 1, although its first characters alone would give -1.
    if (fa != fb) return Sign(long(fa) - long(fb));
    if (caseOrder == 0 && ca != cb) {
      bool ua = IsUpperChar(t, ca), ub = IsUpperChar(t, cb);
      // With the same folded value, lower case sorts before upper, so "a" against "A" gives -1.
      // Two characters of the same case class fall back to their raw values.
      caseOrder = ua != ub ? (ua ? 1 : -1) : Sign(long(ca) - long(cb));
    }
    a += wa;
    b += wb;
  }
}

}  // namespace

uint32_t GetACP() { return detail::AnsiCodePage(); }

// Cached like the ANSI code page but independent of it, with 437 as the default.
uint32_t GetKBCodePage() {
  auto &s = detail::Settings();
  uint32_t cp = s.kbcp.load(std::memory_order_acquire);
  if (cp == 0) {
    cp = detail::ReadCodePage("KV_KBCP", 437);
    s.kbcp.store(cp, std::memory_order_release);
  }
  return cp;
}

// Storing 0 makes the next query read each setting again. Tables need no reset, as they are looked
// up by code-page number.
void TestReloadCodePages() {
  detail::Settings().acp.store(0);
  detail::Settings().kbcp.store(0);
}

bool IsCodePageSupported(uint32_t codePage) {
  return codePage != 0 && TablesFor(codePage).codePage == codePage;
}

// Judges the byte value alone; whether a byte in a string really begins a character depends on
// walking from the start.
int IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
  return Lead(TablesFor(codePage), byte) ? 1 : 0;
}

int IsDBCSLeadByte(uint8_t byte) { return IsDBCSLeadByteEx(0, byte); }

static int Flag(char c, uint8_t bits) {
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
  // index.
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
  // A lead byte without its trail is no whole character, so it is returned unchanged, as is any
  // value wider than a byte.
  if (c > 0xFF || Lead(t, uint8_t(c))) return c;
  return t.single->upper[c];
}

unsigned CharLowerCharA(unsigned c) {
  const CodePageTables &t = TablesFor(0);
  if (c > 0xFF || Lead(t, uint8_t(c))) return c;
  return t.single->lower[c];
}

const char *CharNextA(const char *p) {
  // Stays put at the terminator, so repeated calls cannot run past the end of the string.
  if (!p || *p == '\0') return p;
  int width = 1;
  CharAt(TablesFor(0), p, width);
  return p + width;
}

// Stepping back one byte could land on a trail, so the walk restarts from start and costs time
// proportional to the distance. For a single byte, then a pair, with p at offset 3, it passes
// offset 0 and returns offset 1. A p inside a character gives that character's start.
const char *CharPrevA(const char *start, const char *p) {
  if (!start || !p) return nullptr;
  if (p <= start) return start;
  const CodePageTables &t = TablesFor(0);
  const char *q = start;
  for (;;) {
    int width = 1;
    if (*q != '\0') CharAt(t, q, width);
    // Stopping at the terminator keeps the walk inside the string even when p lies beyond it.
    if (*q == '\0' || q + width >= p) return q;
    q += width;
  }
}

int lstrcmpA(const char *a, const char *b) { return Compare(a, b, true); }
int lstrcmpiA(const char *a, const char *b) { return Compare(a, b, false); }

// Here n is the size of dst with its terminator, so at most n - 1 bytes of text are copied. A null
// src gives an empty string.
char *lstrcpynA(char *dst, const char *src, int n) {
  if (!dst || n <= 0) return nullptr;
  size_t used = 0;
  if (src) {
    // Up to n bytes are measured although n - 1 fit, so that in a double-byte page a lead byte in
    // the last usable place is seen with its trail and dropped. Measuring only n - 1 would make it
    // look like a lone byte and keep half a character.
    used = detail::CutToCharacters(src, strnlen(src, size_t(n)), size_t(n) - 1);
    std::memcpy(dst, src, used);
  }
  dst[used] = '\0';
  return dst;
}

// Counts bytes, not characters; null counts as empty.
int lstrlenA(const char *text) { return text ? int(std::strlen(text)) : 0; }

}  // namespace win
