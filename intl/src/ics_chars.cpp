// Character-level functions over a character-set row. In a single-byte row each one is its
// plain byte counterpart; in a double-byte row a lead byte and the byte after it form one
// character whose value is lead * 256 + trail.
#include "ics_chars.h"

#include <win/text.h>

#include <cstring>

namespace kvintnat::ics {
namespace {

// Plain char may be signed, so bytes from 0x80 up are widened as unsigned; sign extension would
// spoil both the two-byte values and the order of comparisons.
inline unsigned char Byte(const char *p, size_t i = 0) {
  return static_cast<unsigned char>(p[i]);
}

// The value of the character at p (its length is CharLen).
inline uint32_t ValueAt(const Charset &cs, const char *p) {
  return CharLen(cs, p) == 2 ? (uint32_t{Byte(p)} << 8) | Byte(p, 1) : Byte(p);
}

inline bool IsDoubleValue(uint32_t value) { return (value & 0xFF00u) != 0; }

// Gives 1 or 0 from the platform's test, and in a double-byte row also -1 when OneByteEquiv finds
// no single byte to test, which includes the value 0. A caller has to compare with 1, since -1 is
// nonzero too.
int32_t PlatformTest(int (*test)(char), const Charset &cs, uint32_t value) {
  if (!cs.IsDbcs()) return test(static_cast<char>(value & 0xFF)) ? 1 : 0;
  uint32_t equiv = OneByteEquiv(cs, value);
  if (equiv == 0) return -1;
  return test(static_cast<char>(equiv & 0xFF)) ? 1 : 0;
}

uint32_t JapaneseEquiv(uint32_t v) {
  // Each of the three runs maps by its offset: 0x8263 lies 3 past 0x8260 and becomes 'A' + 3, 'D'.
  // Values in the gaps between runs reach the switch and end as 0, no equivalent.
  if (v >= 0x8260 && v <= 0x8279) return 'A' + (v - 0x8260);
  if (v >= 0x8281 && v <= 0x829A) return 'a' + (v - 0x8281);
  if (v >= 0x824F && v <= 0x8258) return '0' + (v - 0x824F);
  switch (v) {
    case 0x8140: case 0x8145: return ' ';
    case 0x8141: case 0x8143: return ',';
    case 0x8142: case 0x8144: return '.';
    case 0x815B: return 0xB0;
    case 0x8165: case 0x8175: return 0xA2;
    case 0x8166: case 0x8176: return 0xA3;
    case 0x8167: case 0x8168: case 0x8177: case 0x8178: return '"';
    case 0x8169: return '(';
    case 0x816A: return ')';
    case 0x817B: return '+';
    case 0x817C: return '-';
    case 0x818F: return 0x5C;
    case 0x8190: return '$';
    default: return 0;
  }
}

// Folds one character value for the case-blind comparison.
uint32_t FoldForCompare(const Charset &cs, uint32_t v, bool doubleByte) {
  if (!doubleByte) return win::CharUpperCharA(v) & 0xFFFF;
  // Keeps the offset inside the lower-case range, so the upper-case range must run in the same
  // order.
  if (cs.InLower(v)) return v - cs.info.lowerLow + cs.info.upperLow;
  return v;
}

// The limit n counts bytes: an equal pair of double-byte characters uses two, one for the lead and
// one for the trail. With n = 1, two strings that share a lead byte but differ in the trail
// compare equal; with n = 2 the trail decides. Neither string is read past its terminator.
int32_t CompareDbcs(const Charset &cs, const char *a, const char *b, uint32_t n, bool fold) {
  if (n == 0) return 0;  // nothing to compare, in every row alike
  uint32_t used = 0;
  for (;;) {
    const bool aLead = CharLen(cs, a) == 2;
    const bool bLead = CharLen(cs, b) == 2;
    uint32_t va, vb;
    if (aLead) {
      if (!bLead) return 1;
      if (Byte(a) == Byte(b)) {
        if (++used >= n) return 0;  // the limit fell between lead and trail
      }
      va = (uint32_t{Byte(a)} << 8) | Byte(a, 1);
      vb = (uint32_t{Byte(b)} << 8) | Byte(b, 1);
    } else {
      // A single-byte character sorts before a double-byte one whatever their values, so past this
      // point both sides have the same length.
      if (bLead) return -1;
      va = Byte(a);
      vb = Byte(b);
    }
    if (fold) {
      va = FoldForCompare(cs, va, aLead);
      vb = FoldForCompare(cs, vb, bLead);
    }
    if (va != vb) return va > vb ? 1 : -1;
    // Both values are equal here, so one zero means that both strings have ended; stepping on
    // would leave them.
    if (va == 0) return 0;
    if (++used >= n) return 0;
    a += aLead ? 2 : 1;
    b += bLead ? 2 : 1;
  }
}

}  // namespace

int32_t IsDBCS(const Charset &cs) { return cs.IsDbcs() ? 1 : 0; }

uint32_t MaxByteLen(const Charset &cs, uint32_t n) {
  if (!cs.IsDbcs()) return n;
  return n > UINT32_MAX / 2 ? UINT32_MAX : 2 * n;  // saturate rather than wrap
}

int32_t DBCLeadByte(const Charset &cs, uint32_t byte) {
  return cs.IsDbcs() && cs.IsLead(static_cast<unsigned char>(byte & 0xFF)) ? 1 : 0;
}

int32_t CharWidth(const Charset &cs, uint32_t value) {
  return cs.IsDbcs() && IsDoubleValue(value) ? 2 : 1;
}

uint32_t CurrChar(const Charset &cs, const char *p) { return ValueAt(cs, p); }

const char *NextCharAddr(const Charset &cs, const char *p) { return p + CharLen(cs, p); }

// Does not look for the terminator, so the text must hold at least n characters; NthChar,
// ByteCount and CharCopy depend on the same condition.
const char *NthCharAddr(const Charset &cs, const char *p, uint32_t n) {
  if (!cs.IsDbcs()) return p + n;
  for (uint32_t i = 0; i < n; ++i) p += CharLen(cs, p);
  return p;
}

uint32_t NthChar(const Charset &cs, const char *p, uint32_t n) {
  return ValueAt(cs, NthCharAddr(cs, p, n));
}

// A trail byte can have the value of a lead byte, so a double-byte row cannot be read backwards;
// the walk starts at start and remembers the last character begun before pos. If pos points at a
// trail byte, the result is that character's own lead byte. A terminator before pos gives null.
const char *PrevCharAddr(const Charset &cs, const char *start, const char *pos) {
  if (start >= pos) return nullptr;
  if (!cs.IsDbcs()) return pos - 1;
  const char *last = nullptr;
  for (const char *q = start; q < pos; q += CharLen(cs, q)) {
    if (*q == 0) return nullptr;
    last = q;
  }
  return last;
}

int32_t CharIndex(const Charset &cs, const char *start, const char *pos) {
  if (pos < start) return -1;
  if (!cs.IsDbcs()) return static_cast<int32_t>(pos - start);
  int32_t count = 0;
  const char *q = start;
  while (q < pos) {
    q += CharLen(cs, q);
    ++count;
  }
  // The walk oversteps pos when pos is a trail byte: with a double-byte character at start and pos
  // = start + 1, q ends at start + 2 and the result is -1.
  return q == pos ? count : -1;
}

uint32_t StrChars(const Charset &cs, const char *s) {
  if (!cs.IsDbcs()) return static_cast<uint32_t>(std::strlen(s));
  // Branch-free stepping: the byte after a non-terminator is always inside the string.
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  const bool *lead = cs.leadByte.data();
  uint32_t count = 0;
  // The step is 2 only when both conditions hold; at a final lone lead byte p[1] is 0, the step
  // stays 1 and the loop meets the terminator next.
  for (unsigned char b; (b = *p) != 0; ++count)
    p += 1u + (static_cast<unsigned>(lead[b]) & static_cast<unsigned>(p[1] != 0));
  return count;
}

uint32_t ByteCount(const Charset &cs, const char *p, uint32_t n) {
  if (!cs.IsDbcs()) return n;
  return static_cast<uint32_t>(NthCharAddr(cs, p, n) - p);
}

// Counts the characters in *bytes bytes and shortens *bytes if the range cuts a character. For
// 'A', lead, trail, a range of 3 gives 2 characters; a range of 2 gives 1 and sets *bytes to 1.
// Zero bytes are counted like others.
uint32_t CharCount(const Charset &cs, const char *p, uint32_t *bytes) {
  if (!bytes) return 0;
  if (!cs.IsDbcs()) return *bytes;
  const uint32_t total = *bytes;
  uint32_t i = 0, count = 0;
  while (i < total) {
    if (cs.IsLead(Byte(p, i))) {
      if (i + 1 >= total) {  // the trail lies outside: drop the lead byte
        *bytes = total - 1;
        return count;
      }
      i += Byte(p, i + 1) != 0 ? 2 : 1;
    } else {
      ++i;
    }
    ++count;
  }
  return count;
}

void CharCopy(const Charset &cs, char *dst, const char *src, uint32_t n) {
  std::memmove(dst, src, ByteCount(cs, src, n));
}

// Fills exactly dstLen bytes, padding with blanks and writing no terminator. With dstLen = 3, the
// text 'A', 'B', lead, trail becomes "AB" and one blank, so that no half character is left.
void FixedByteCopy(const Charset &cs, char *dst, uint32_t dstLen, const char *src,
                   uint32_t srcLen) {
  uint32_t i = 0;
  if (!cs.IsDbcs()) {
    i = srcLen < dstLen ? srcLen : dstLen;
    std::memmove(dst, src, i);
  } else {
    while (i < dstLen && i < srcLen) {
      if (cs.IsLead(Byte(src, i))) {
        if (i + 1 >= dstLen || i + 1 >= srcLen) {
          dst[i++] = ' ';  // a lead byte whose trail did not fit
          break;
        }
        dst[i] = src[i];
        dst[i + 1] = src[i + 1];
        i += 2;
      } else {
        dst[i] = src[i];
        ++i;
      }
    }
  }
  if (i < dstLen) std::memset(dst + i, ' ', dstLen - i);
}

// Here srcChars counts characters while dstLen still counts bytes. The source is not checked for a
// terminator, so it must hold srcChars characters.
void FixedCharCopy(const Charset &cs, char *dst, uint32_t dstLen, const char *src,
                   uint32_t srcChars) {
  if (!cs.IsDbcs()) {
    FixedByteCopy(cs, dst, dstLen, src, srcChars);
    return;
  }
  uint32_t i = 0, chars = 0;
  while (i < dstLen && chars < srcChars) {
    if (cs.IsLead(Byte(src, i)) && Byte(src, i + 1) != 0) {
      if (i + 1 >= dstLen) {
        dst[i++] = ' ';
        break;
      }
      dst[i] = src[i];
      dst[i + 1] = src[i + 1];
      i += 2;
    } else {
      dst[i] = src[i];
      ++i;
    }
    ++chars;
  }
  if (i < dstLen) std::memset(dst + i, ' ', dstLen - i);
}

// Length without trailing blanks, in characters and not bytes. The walk goes forward and index
// keeps the start of the latest run of blanks; a later non-blank cancels it. For 'A', a
// double-byte character and two blanks, n = 4 gives 2.
uint32_t NameLen(const Charset &cs, const char *name, uint32_t n) {
  if (!cs.IsDbcs()) {
    while (n > 0 && name[n - 1] == ' ') --n;
    return n;
  }
  bool remembered = false, prevBlank = false;
  uint32_t index = 0;
  const char *p = name;
  for (uint32_t i = 0; i < n; ++i) {
    const bool blank = CharLen(cs, p) == 1 && *p == ' ';
    if (blank) {
      if (i == 0 || !prevBlank) {
        index = i;
        remembered = true;
      }
    } else {
      remembered = false;
    }
    prevBlank = blank;
    p += CharLen(cs, p);
  }
  return remembered ? index : n;
}

int32_t CharCmp(const Charset &cs, const char *a, const char *b, uint32_t n) {
  if (!cs.IsDbcs()) {
    // strncmp's order, given as -1, 0 or 1 like the double-byte rows.
    const int order = std::strncmp(a, b, n);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  return CompareDbcs(cs, a, b, n, false);
}

// A single-byte row folds just A to Z, and to lower case, so '_' (0x5F) sorts before the letters;
// other bytes compare by value. The double-byte path folds through FoldForCompare instead.
int32_t CharCmpI(const Charset &cs, const char *a, const char *b, uint32_t n) {
  if (!cs.IsDbcs()) {
    for (uint32_t i = 0; i < n; ++i) {
      unsigned ca = Byte(a, i), cb = Byte(b, i);
      if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
      if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
      if (ca != cb) return ca > cb ? 1 : -1;
      if (ca == 0) return 0;
    }
    return 0;
  }
  return CompareDbcs(cs, a, b, n, true);
}

uint32_t OneByteEquiv(const Charset &cs, uint32_t value) {
  value &= 0xFFFF;
  if (cs.id == 2) {
    if (IsDoubleValue(value)) return JapaneseEquiv(value);
    switch (value) {
      case 0xA1: return '.';
      case 0xA4: return ',';
      case 0xA5: return ' ';
      default: return value;
    }
  }
  if (!IsDoubleValue(value)) return value;
  // Subtracting 0xA380 moves this block to 0x20 to 0x7F: 0xA3C1 becomes 0x41, 'A'.
  if (cs.id == 4 && value >= 0xA3A0 && value <= 0xA3FF) return value - 0xA380;
  return 0;
}

// Tests the ranges directly, without OneByteEquiv or the platform, so the answer is 0 or 1 and not
// -1.
int32_t IsDigit(const Charset &cs, uint32_t value) {
  value &= 0xFFFF;
  if (cs.id == 2 && value >= 0x824F && value <= 0x8258) return 1;
  return value >= '0' && value <= '9' ? 1 : 0;
}

int32_t IsCharAlpha(const Charset &cs, uint32_t value) {
  return PlatformTest(win::IsCharAlphaA, cs, value);
}
int32_t IsCharAlphaNumeric(const Charset &cs, uint32_t value) {
  return PlatformTest(win::IsCharAlphaNumericA, cs, value);
}
int32_t IsCharLower(const Charset &cs, uint32_t value) {
  return PlatformTest(win::IsCharLowerA, cs, value);
}
int32_t IsCharUpper(const Charset &cs, uint32_t value) {
  return PlatformTest(win::IsCharUpperA, cs, value);
}

}  // namespace kvintnat::ics
