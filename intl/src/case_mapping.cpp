// Case mapping through the platform's text services.
#include "case_mapping.h"

#include <win/text.h>

#include "ics_chars.h"

namespace kvintnat::ics {

char *Upper(char *s) { return win::CharUpperA(s); }
char *Lower(char *s) { return win::CharLowerA(s); }
uint32_t UpperBytes(char *s, uint32_t n) { return win::CharUpperBuffA(s, n); }
uint32_t LowerBytes(char *s, uint32_t n) { return win::CharLowerBuffA(s, n); }

// n counts characters, so ByteCount first turns it into the byte length that the platform call
// takes; passing n itself would stop short in text holding double-byte characters.
uint32_t UpperChars(const Charset &cs, char *s, uint32_t n) {
  return win::CharUpperBuffA(s, ByteCount(cs, s, n));
}
uint32_t LowerChars(const Charset &cs, char *s, uint32_t n) {
  return win::CharLowerBuffA(s, ByteCount(cs, s, n));
}

// Only values up to 0xFF reach the platform call; 0x8281, say, comes back as it went in.
uint32_t UpperChar(uint32_t value) { return value > 0xFF ? value : win::CharUpperCharA(value); }
uint32_t LowerChar(uint32_t value) { return value > 0xFF ? value : win::CharLowerCharA(value); }

}  // namespace kvintnat::ics
