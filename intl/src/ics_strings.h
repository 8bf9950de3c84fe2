// String-level searching, spanning and bounded copying that never cut a double-byte
// character in two, over an explicit character-set row. Comparison and case mapping (in
// case_mapping.h) are the platform's in every row.
#pragma once
#include <cstdint>

#include "charset.h"

namespace kvintnat::ics {

int32_t StrCmp(const char *a, const char *b);
int32_t StrCmpI(const char *a, const char *b);
char *Strtok(char *s, const char *delimiters);
const char *Strchr(const Charset &cs, const char *s, uint32_t value);
const char *Strrchr(const Charset &cs, const char *s, uint32_t value);
const char *Strstr(const Charset &cs, const char *s, const char *wanted);
uint32_t Strspn(const Charset &cs, const char *s, const char *set);
uint32_t Strcspn(const Charset &cs, const char *s, const char *set);
const char *Strpbrk(const Charset &cs, const char *s, const char *set);
// Single-byte rows: at most n bytes and always a terminator (dst holds n + 1 bytes).
// Double-byte rows: at most n bytes; a copy that fills all n bytes without cutting a
// character writes no terminator. Returns where the copy ends.
char *StrnCopy(const Charset &cs, char *dst, const char *src, uint32_t n);

}  // namespace kvintnat::ics
