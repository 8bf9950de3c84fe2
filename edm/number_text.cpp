// Number text for the server (see number_text.h).
#include "number_text.h"

#include <bit>
#include <cstdint>

namespace edm {

bool NumberText(double x, std::string &out) {
  out.clear();
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const bool negative = (bits >> 63) != 0;
  const uint32_t biased = static_cast<uint32_t>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return false;
  if (biased == 0 && fraction == 0) {
    out = "0.0";
    return true;
  }
  // m = M / 2^52 with the leading bit of M at bit 52; subnormals are normalised, so their
  // exponent lies below -1022.
  uint64_t mantissa;
  int exponent;
  if (biased == 0) {
    const int shift = std::countl_zero(fraction) - 11;
    mantissa = fraction << shift;
    exponent = -1022 - shift;
  } else {
    mantissa = fraction | (uint64_t{1} << 52);
    exponent = static_cast<int>(biased) - 1023;
  }
  constexpr uint64_t kScale = 100000000000000ULL;  // 10^14
  const unsigned __int128 scaled =
      (static_cast<unsigned __int128>(mantissa) * kScale + (uint64_t{1} << 51)) >> 52;
  const uint64_t whole = static_cast<uint64_t>(scaled / kScale);
  const uint64_t decimals = static_cast<uint64_t>(scaled % kScale);
  // Written by hand: this runs once per cell of an assignment.
  char buf[48];
  char *p = buf;
  if (negative) *p++ = '-';
  *p++ = static_cast<char>('0' + whole);
  *p++ = '.';
  uint64_t rest = decimals;
  for (int i = 13; i >= 0; --i, rest /= 10) p[i] = static_cast<char>('0' + rest % 10);
  p += 14;
  for (const char c : {'*', '2', '*', '*'}) *p++ = c;
  unsigned e = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (exponent < 0) *p++ = '-';
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + e % 10);
    e /= 10;
  } while (e != 0);
  while (n > 0) *p++ = digits[--n];
  out.assign(buf, static_cast<size_t>(p - buf));
  return true;
}

}  // namespace edm
