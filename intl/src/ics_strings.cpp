// String-level functions over a character-set row: the C library in single-byte rows,
// whole-character walks in double-byte rows (see ics_chars.h for the terminator rule).
#include "ics_strings.h"

#include <win/text.h>

#include <cstring>

#include "ics_chars.h"

namespace kvintnat::ics {
namespace {

// The characters of a search set: its bytes up to the terminator, without a final lone
// lead byte.
struct CharSet {
  const char *begin;
  uint32_t bytes;
};

CharSet SetOf(const Charset &cs, const char *set) {
  uint32_t bytes = static_cast<uint32_t>(std::strlen(set));
  CharCount(cs, set, &bytes);
  return {set, bytes};
}

bool Contains(const Charset &cs, const CharSet &set, uint32_t value) {
  const char *end = set.begin + set.bytes;
  for (const char *q = set.begin; q < end; q += CharLen(cs, q))
    if (CurrChar(cs, q) == value) return true;
  return false;
}

thread_local char *tokenState = nullptr;  // strtok's position, one per thread

}  // namespace

int32_t StrCmp(const char *a, const char *b) { return win::lstrcmpA(a, b); }
int32_t StrCmpI(const char *a, const char *b) { return win::lstrcmpiA(a, b); }

char *Strtok(char *s, const char *delimiters) { return strtok_r(s, delimiters, &tokenState); }

const char *Strchr(const Charset &cs, const char *s, uint32_t value) {
  if (!cs.IsDbcs()) return std::strchr(s, static_cast<char>(value));
  value &= 0xFFFF;
  for (; *s; s += CharLen(cs, s))
    if (CurrChar(cs, s) == value) return s;
  return nullptr;
}

const char *Strrchr(const Charset &cs, const char *s, uint32_t value) {
  if (!cs.IsDbcs()) return std::strrchr(s, static_cast<char>(value));
  const char *last = nullptr;
  for (const char *hit = Strchr(cs, s, value); hit; hit = Strchr(cs, NextCharAddr(cs, hit), value))
    last = hit;
  return last;
}

const char *Strstr(const Charset &cs, const char *s, const char *wanted) {
  if (!cs.IsDbcs()) return std::strstr(s, wanted);
  uint32_t len = static_cast<uint32_t>(std::strlen(wanted));
  CharCount(cs, wanted, &len);  // a final lone lead byte is not looked for
  if (len == 0) return s;       // like strstr: the empty string is found at once
  for (; *s; s += CharLen(cs, s))
    if (CharCmp(cs, s, wanted, len) == 0) return s;
  return nullptr;
}

uint32_t Strspn(const Charset &cs, const char *s, const char *set) {
  if (!cs.IsDbcs()) return static_cast<uint32_t>(std::strspn(s, set));
  const CharSet chars = SetOf(cs, set);
  uint32_t count = 0;
  for (; *s && Contains(cs, chars, CurrChar(cs, s)); s += CharLen(cs, s)) ++count;
  return count;
}

uint32_t Strcspn(const Charset &cs, const char *s, const char *set) {
  if (!cs.IsDbcs()) return static_cast<uint32_t>(std::strcspn(s, set));
  const CharSet chars = SetOf(cs, set);
  uint32_t count = 0;
  for (; *s && !Contains(cs, chars, CurrChar(cs, s)); s += CharLen(cs, s)) ++count;
  return count;
}

const char *Strpbrk(const Charset &cs, const char *s, const char *set) {
  if (!cs.IsDbcs()) return std::strpbrk(s, set);
  const CharSet chars = SetOf(cs, set);
  for (; *s; s += CharLen(cs, s))
    if (Contains(cs, chars, CurrChar(cs, s))) return s;
  return nullptr;
}

char *StrnCopy(const Charset &cs, char *dst, const char *src, uint32_t n) {
  if (!cs.IsDbcs()) {
    uint32_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst + i;
  }
  bool atStart = true, lastIsLead = false;
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(src[i]);
    dst[i] = static_cast<char>(b);
    if (b == 0) return dst + i;
    lastIsLead = atStart && cs.IsLead(b);
    atStart = !lastIsLead;
  }
  if (n > 0 && lastIsLead) {
    dst[n - 1] = 0;
    return dst + n - 1;
  }
  return dst + n;
}

}  // namespace kvintnat::ics
