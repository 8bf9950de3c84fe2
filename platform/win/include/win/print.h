// Bounded formatted printing in the Windows style: a format of literal text and
// conversions "%[flags][width][.precision][size]type", written into a caller's buffer
// and never past it.
//   flags      '-' left-justify, '0' pad with zeros, '#' 0x/0X before x/X, '+', ' '
//   width      digits or '*' (an int argument; negative means left-justify)
//   precision  digits or '*': the most bytes of a string, the fewest digits of a number
//   size       'l' (accepted, no effect: integers are 32-bit, as the system's "long"),
//              'h' (16-bit), 'll' or 'I64' (64-bit)
//   type       d i (signed), u, x X (hex), c (a byte from an int), s (text; null prints
//              "(null)"), p (a pointer, 16 upper-case hex digits), % (a percent sign)
// Any other type character is written as itself and reads no argument. A 32-bit
// conversion reads an int/unsigned argument: pass int32_t/uint32_t (not long). The
// formats are not printf formats (see 'l'), so the compiler does not check them.
#pragma once
#include <cstdarg>
#include <cstddef>

namespace win {

// Formats into `buf` of `size` bytes: at most size-1 bytes and a terminator. Returns the
// bytes written without the terminator (size-1 when the output was cut); -1 when `buf` is
// null, size <= 0 or `fmt` is null (with a usable buffer, "" is written for a null fmt).
int wnsprintfA(char *buf, int size, const char *fmt, ...);
int wvnsprintfA(char *buf, int size, const char *fmt, va_list args);

// The length the whole output would have (so a cut shows as a result >= size); nothing
// is written. 0 for a null fmt.
int FormatLengthA(const char *fmt, ...);
int FormatLengthVA(const char *fmt, va_list args);

}  // namespace win
