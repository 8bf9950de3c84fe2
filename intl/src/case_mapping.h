// Case mapping of narrow text: the platform's conversions, which follow the ANSI code page
// and never change a trail byte; the character-set row only decides how many bytes n
// characters take.
#pragma once
#include <cstdint>

#include "charset.h"

namespace kvintnat::ics {

char *Upper(char *s);
char *Lower(char *s);
uint32_t UpperBytes(char *s, uint32_t n);
uint32_t LowerBytes(char *s, uint32_t n);
uint32_t UpperChars(const Charset &cs, char *s, uint32_t n);
uint32_t LowerChars(const Charset &cs, char *s, uint32_t n);
// A double-byte value is returned unchanged.
uint32_t UpperChar(uint32_t value);
uint32_t LowerChar(uint32_t value);

}  // namespace kvintnat::ics
