// The exported Ics functions: each passes the character-set row chosen at load to the
// row-parameterised functions.
#include <kvintnat.h>

#include "case_mapping.h"
#include "ics_chars.h"
#include "ics_strings.h"

using namespace kvintnat;

namespace {
inline const Charset &Row() { return CurrentCharset(); }
// The interface returns plain char pointers for const input, as strchr does in C. The result may
// be written through only if the caller's text is writable; null stays null.
inline char *Mutable(const char *p) { return const_cast<char *>(p); }
// Character values cross the interface as 16-bit values.
inline uint16_t Value(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
}  // namespace

KVINTNAT_API int32_t INTGetCharset(void) { return CurrentCharsetId(); }

KVINTNAT_API int32_t IcsIsDBCS(void) { return ics::IsDBCS(Row()); }
KVINTNAT_API uint32_t IcsMaxByteLen(uint32_t chars) { return ics::MaxByteLen(Row(), chars); }
// Just the low byte is tested, so 0x182 is treated as 0x82.
KVINTNAT_API int32_t IcsDBCLeadByte(uint32_t byte) { return ics::DBCLeadByte(Row(), byte); }
KVINTNAT_API int32_t IcsCharWidth(uint16_t value) { return ics::CharWidth(Row(), value); }
KVINTNAT_API uint16_t IcsCurrChar(const char *p) { return Value(ics::CurrChar(Row(), p)); }
KVINTNAT_API char *IcsNextCharAddr(const char *p) { return Mutable(ics::NextCharAddr(Row(), p)); }
KVINTNAT_API uint16_t IcsNthChar(const char *p, uint32_t n) {
  return Value(ics::NthChar(Row(), p, n));
}
KVINTNAT_API char *IcsNthCharAddr(const char *p, uint32_t n) {
  return Mutable(ics::NthCharAddr(Row(), p, n));
}
// Can return null: when pos is not after start, or when a double-byte walk meets the terminator
// first.
KVINTNAT_API char *IcsPrevCharAddr(const char *start, const char *pos) {
  return Mutable(ics::PrevCharAddr(Row(), start, pos));
}
KVINTNAT_API int32_t IcsCharIndex(const char *start, const char *pos) {
  return ics::CharIndex(Row(), start, pos);
}
KVINTNAT_API uint32_t IcsStrChars(const char *s) { return ics::StrChars(Row(), s); }
KVINTNAT_API uint32_t IcsByteCount(const char *p, uint32_t chars) {
  return ics::ByteCount(Row(), p, chars);
}
// The count goes in and out through bytes, which may come back one smaller; a null pointer gives
// 0.
KVINTNAT_API uint32_t IcsCharCount(const char *p, uint32_t *bytes) {
  return ics::CharCount(Row(), p, bytes);
}
KVINTNAT_API void IcsCharCopy(char *dst, const char *src, uint32_t chars) {
  ics::CharCopy(Row(), dst, src, chars);
}
// dst must have room for dstLen bytes, all of which are written, and it is not terminated.
KVINTNAT_API void IcsFixedByteCopy(char *dst, uint32_t dstLen, const char *src, uint32_t srcLen) {
  ics::FixedByteCopy(Row(), dst, dstLen, src, srcLen);
}
KVINTNAT_API void IcsFixedCharCopy(char *dst, uint32_t dstLen, const char *src,
                                   uint32_t srcChars) {
  ics::FixedCharCopy(Row(), dst, dstLen, src, srcChars);
}
KVINTNAT_API uint32_t IcsNameLen(const char *name, uint32_t chars) {
  return ics::NameLen(Row(), name, chars);
}
KVINTNAT_API int32_t IcsCharCmp(const char *s1, const char *s2, uint32_t n) {
  return ics::CharCmp(Row(), s1, s2, n);
}
KVINTNAT_API int32_t IcsCharCmpI(const char *s1, const char *s2, uint32_t n) {
  return ics::CharCmpI(Row(), s1, s2, n);
}
KVINTNAT_API uint16_t Ics1ByteEquiv(uint16_t value) {
  return Value(ics::OneByteEquiv(Row(), value));
}
KVINTNAT_API int32_t IcsIsDigit(uint16_t value) { return ics::IsDigit(Row(), value); }
// The return type is signed because the four character-class tests can answer -1 for a double-byte
// value without a single-byte equivalent.
KVINTNAT_API int32_t IcsIsCharAlpha(uint16_t value) { return ics::IsCharAlpha(Row(), value); }
KVINTNAT_API int32_t IcsIsCharAlphaNumeric(uint16_t value) {
  return ics::IsCharAlphaNumeric(Row(), value);
}
KVINTNAT_API int32_t IcsIsCharLower(uint16_t value) { return ics::IsCharLower(Row(), value); }
KVINTNAT_API int32_t IcsIsCharUpper(uint16_t value) { return ics::IsCharUpper(Row(), value); }

// These two take no row: lstrcmpA and lstrcmpiA decide the order, which can differ from the
// byte-value order of IcsCharCmp.
KVINTNAT_API int32_t IcsStrCmp(const char *s1, const char *s2) { return ics::StrCmp(s1, s2); }
KVINTNAT_API int32_t IcsStrCmpI(const char *s1, const char *s2) { return ics::StrCmpI(s1, s2); }
// Works as strtok does: the first call passes the text, later calls pass null to go on. The
// position is kept per thread, so two texts cannot be split in turns on one thread. Terminators
// are written into s, and delimiters are matched byte by byte.
KVINTNAT_API char *IcsStrtok(char *s, const char *delimiters) {
  return ics::Strtok(s, delimiters);
}
// Searching for 0 depends on the row: a single-byte row returns the terminator's address, a
// double-byte row null.
KVINTNAT_API char *IcsStrchr(const char *s, uint32_t value) {
  return Mutable(ics::Strchr(Row(), s, value));
}
KVINTNAT_API char *IcsStrrchr(const char *s, uint32_t value) {
  return Mutable(ics::Strrchr(Row(), s, value));
}
KVINTNAT_API char *IcsStrstr(const char *s, const char *wanted) {
  return Mutable(ics::Strstr(Row(), s, wanted));
}
// In a double-byte row the result counts characters, so it is no byte offset into s: two matching
// double-byte characters give 2, and IcsByteCount(s, 2) turns that into 4. IcsStrcspn counts the
// same way.
KVINTNAT_API uint32_t IcsStrspn(const char *s, const char *set) {
  return ics::Strspn(Row(), s, set);
}
KVINTNAT_API uint32_t IcsStrcspn(const char *s, const char *set) {
  return ics::Strcspn(Row(), s, set);
}
KVINTNAT_API char *IcsStrpbrk(const char *s, const char *set) {
  return Mutable(ics::Strpbrk(Row(), s, set));
}
// Here n counts bytes, and dst needs n + 1 of them, as a single-byte row puts its terminator at
// dst[n] when src is long enough. A double-byte row replaces a lead byte cut off at the end by a
// terminator: with n = 3, 'A', 'B', lead, trail becomes "AB" and the result is dst + 2.
KVINTNAT_API char *IcsStrnCopy(char *dst, const char *src, uint32_t n) {
  return ics::StrnCopy(Row(), dst, src, n);
}
KVINTNAT_API char *IcsUpper(char *s) { return ics::Upper(s); }
KVINTNAT_API char *IcsLower(char *s) { return ics::Lower(s); }
KVINTNAT_API uint32_t IcsUpperBytes(char *s, uint32_t n) { return ics::UpperBytes(s, n); }
KVINTNAT_API uint32_t IcsLowerBytes(char *s, uint32_t n) { return ics::LowerBytes(s, n); }
KVINTNAT_API uint32_t IcsUpperChars(char *s, uint32_t chars) {
  return ics::UpperChars(Row(), s, chars);
}
KVINTNAT_API uint32_t IcsLowerChars(char *s, uint32_t chars) {
  return ics::LowerChars(Row(), s, chars);
}
KVINTNAT_API uint16_t IcsUpperChar(uint16_t value) { return Value(ics::UpperChar(value)); }
KVINTNAT_API uint16_t IcsLowerChar(uint16_t value) { return Value(ics::LowerChar(value)); }
