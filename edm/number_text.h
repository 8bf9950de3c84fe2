// The text in which a number goes to the server: its binary mantissa with 14 decimals and
// its power of two ("1.25000000000000*2**3" for 10), rounded half up on the exact binary
// value. The text is fixed by the server's language, so it is built with integer
// arithmetic rather than printf (whose rounding of ties differs).
#pragma once
#include <string>

namespace edm {

// x as "m*2**e" with 1 <= m < 2 written with one digit, a point and 14 decimals (a mantissa
// that rounds to 2 is written 2.00000000000000 with the same e); "0.0" for either zero.
// False (out "") for an infinity or a NaN, which have no such text.
bool NumberText(double x, std::string &out);

}  // namespace edm
