// Character-level walking, measuring, copying, comparing and classifying of text that may
// mix single-byte and double-byte characters, over an explicit character-set row. The
// exports pass the row chosen at load; tests pass every row in one process.
//
// One rule keeps every walk inside its string: a lead byte followed by the terminator is a
// one-byte character, so no walk ever steps over a terminator.
#pragma once
#include <cstdint>

#include "charset.h"

namespace kvintnat::ics {

// Bytes of the character that starts at p: 2 at a lead byte whose next byte is not the
// terminator, else 1.
inline uint32_t CharLen(const Charset &cs, const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return (cs.IsLead(u[0]) && u[1] != 0) ? 2u : 1u;
}

int32_t IsDBCS(const Charset &cs);
uint32_t MaxByteLen(const Charset &cs, uint32_t n);
int32_t DBCLeadByte(const Charset &cs, uint32_t byte);
int32_t CharWidth(const Charset &cs, uint32_t value);
uint32_t CurrChar(const Charset &cs, const char *p);
const char *NextCharAddr(const Charset &cs, const char *p);
uint32_t NthChar(const Charset &cs, const char *p, uint32_t n);
const char *NthCharAddr(const Charset &cs, const char *p, uint32_t n);
const char *PrevCharAddr(const Charset &cs, const char *start, const char *pos);
int32_t CharIndex(const Charset &cs, const char *start, const char *pos);
uint32_t StrChars(const Charset &cs, const char *s);
uint32_t ByteCount(const Charset &cs, const char *p, uint32_t n);
uint32_t CharCount(const Charset &cs, const char *p, uint32_t *bytes);
void CharCopy(const Charset &cs, char *dst, const char *src, uint32_t n);
void FixedByteCopy(const Charset &cs, char *dst, uint32_t dstLen, const char *src,
                   uint32_t srcLen);
void FixedCharCopy(const Charset &cs, char *dst, uint32_t dstLen, const char *src,
                   uint32_t srcChars);
uint32_t NameLen(const Charset &cs, const char *name, uint32_t n);
int32_t CharCmp(const Charset &cs, const char *a, const char *b, uint32_t n);
int32_t CharCmpI(const Charset &cs, const char *a, const char *b, uint32_t n);
uint32_t OneByteEquiv(const Charset &cs, uint32_t value);
int32_t IsDigit(const Charset &cs, uint32_t value);
int32_t IsCharAlpha(const Charset &cs, uint32_t value);
int32_t IsCharAlphaNumeric(const Charset &cs, uint32_t value);
int32_t IsCharLower(const Charset &cs, uint32_t value);
int32_t IsCharUpper(const Charset &cs, uint32_t value);

}  // namespace kvintnat::ics
