// The bounded formatter of print.h. One pass over the format; every byte goes through a
// sink that stores while there is room and always counts, so a cut output and its full
// length come from the same code.
#include "win/print.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace win {
namespace {

// Formats printf-style text into a bounded buffer, or just measures it. The entry points set up a
// Sink and run Format over it; Format reads each conversion into a Conversion and has Integer or
// Pad write the field through the Sink. For measuring, the Sink gets a null buffer and no room, so
// it stores nothing and its count is the length. The Sink knows nothing of the terminator:
// wvnsprintfA holds one byte back and writes it afterwards. Both va_list functions format from a
// copy, which leaves the caller's list where it was.
class Sink {
 public:
  Sink(char *buf, size_t room) : buf_(buf), room_(room) {}
  void put(char c) {
    if (count_ < room_) buf_[count_] = c;
    ++count_;
  }
  void put(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i) put(s[i]);
  }
  void fill(char c, long n) {
    for (long i = 0; i < n; ++i) put(c);
  }
  size_t count() const { return count_; }

 private:
  char *buf_;
  size_t room_;  // bytes that may be stored (the terminator's byte excluded)
  size_t count_ = 0;
};

// One parsed conversion. Integer takes it by value and Format copies it before clearing `zero`, so
// such changes stay within one field.
struct Conversion {
  bool left = false, zero = false, alt = false, plus = false, space = false;
  long width = 0;
  long precision = -1;  // -1: none
  int size = 32;        // 16, 32 or 64 bits
};

constexpr long kMaxField = 1L << 20;  // keeps absurd widths from running for ever

// Moves `p` to the first character that is no digit and gives 0 when there is none, so "%.s" means
// precision 0. Clamping at each digit keeps `v` from overflowing however long the number is.
long ReadNumber(const char *&p) {
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    if (v > kMaxField) v = kMaxField;
    ++p;
  }
  return v;
}

// The width covers prefix and body together. Zeros go between the two and blanks go outside them:
// -42 is "-0042" with "%05d" and "  -42" with "%5d". `left` is tested first, so '-' wins over '0'.
void Pad(Sink &out, const Conversion &conv, const char *body, size_t len, const char *prefix,
         size_t prefixLen) {
  long padding = conv.width - long(len + prefixLen);
  if (padding < 0) padding = 0;
  if (conv.left) {
    out.put(prefix, prefixLen);
    out.put(body, len);
    out.fill(' ', padding);
  } else if (conv.zero) {
    out.put(prefix, prefixLen);
    out.fill('0', padding);
    out.put(body, len);
  } else {
    out.fill(' ', padding);
    out.put(prefix, prefixLen);
    out.put(body, len);
  }
}

// The sign comes apart from the magnitude, so one unsigned loop serves every type. Digits are
// produced lowest first and then reversed into `body`.
void Integer(Sink &out, Conversion conv, uint64_t magnitude, bool negative, unsigned base, bool upper) {
  char digits[72];
  size_t n = 0;
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Zero yields no digits here; the minimum of one below adds its '0', while an explicit precision
  // of 0 leaves the body empty.
  while (magnitude != 0) {
    digits[n++] = set[magnitude % base];
    magnitude /= base;
  }
  long minDigits = conv.precision < 0 ? 1 : conv.precision;
  // Keeps the zero fill inside the 72-byte arrays; a 64-bit value needs at most 20 digits in base
  // 10 and 16 in base 16.
  if (minDigits > 64) minDigits = 64;
  while (long(n) < minDigits) digits[n++] = '0';
  char body[72];
  for (size_t i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
  char prefix[3];
  size_t prefixLen = 0;
  if (negative) prefix[prefixLen++] = '-';
  else if (conv.plus && base == 10) prefix[prefixLen++] = '+';
  else if (conv.space && base == 10) prefix[prefixLen++] = ' ';
  if (conv.alt && base == 16 && n > 0 && !(n == 1 && body[0] == '0')) {
    prefix[prefixLen++] = '0';
    prefix[prefixLen++] = upper ? 'X' : 'x';
  }
  if (conv.precision >= 0) conv.zero = false;  // as C: a precision turns zero padding off
  Pad(out, conv, body, n, prefix, prefixLen);
}

size_t Format(Sink &out, const char *fmt, va_list args) {
  for (const char *p = fmt; *p;) {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    ++p;
    if (*p == '\0') break;  // a lone '%' at the end writes nothing
    Conversion conv;
    // Flags may come in any order and repeat. A leading '0' is taken here as a flag, so "%08d" is
    // zero padding with width 8.
    for (;; ++p) {
      if (*p == '-') conv.left = true;
      else if (*p == '0') conv.zero = true;
      else if (*p == '#') conv.alt = true;
      else if (*p == '+') conv.plus = true;
      else if (*p == ' ') conv.space = true;
      else break;
    }
    if (*p == '*') {
      int w = va_arg(args, int);
      if (w < 0) {
        conv.left = true;
        // A negative '*' width means left-justified. INT_MIN is handled apart because its negation
        // does not fit where long has 32 bits.
        conv.width = w == INT_MIN ? kMaxField : -long(w);
      } else {
        conv.width = w;
      }
      if (conv.width > kMaxField) conv.width = kMaxField;
      ++p;
    } else {
      conv.width = ReadNumber(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int pr = va_arg(args, int);
        // A negative '*' precision counts as none given, so "%.*s" with -1 takes the whole string.
        conv.precision = pr < 0 ? -1 : (pr > kMaxField ? kMaxField : pr);
        ++p;
      } else {
        conv.precision = ReadNumber(p);
      }
    }
    // The two-letter "ll" has to be tested before the single 'l', or its second letter would be
    // read as the conversion type.
    if (*p == 'l' && p[1] == 'l') {
      conv.size = 64;
      p += 2;
    } else if (*p == 'I' && p[1] == '6' && p[2] == '4') {
      conv.size = 64;
      p += 3;
    } else if (*p == 'l') {
      // A single 'l' keeps the size at 32 bits, the width of long on Windows, so the argument is
      // fetched as an int.
      ++p;
    } else if (*p == 'h') {
      conv.size = 16;
      ++p;
    }
    char type = *p;
    // The format ended inside a conversion such as "%5"; nothing is written for it.
    if (type == '\0') break;
    ++p;
    switch (type) {
      case 'd':
      case 'i': {
        int64_t v;
        if (conv.size == 64) v = va_arg(args, long long);
        else if (conv.size == 16) v = int16_t(va_arg(args, int));
        else v = va_arg(args, int);
        // Negating as unsigned is defined even for the lowest int64_t, whose magnitude does not
        // fit the signed type.
        uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        Integer(out, conv, mag, v < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t v;
        if (conv.size == 64) v = va_arg(args, unsigned long long);
        else if (conv.size == 16) v = uint16_t(va_arg(args, unsigned));
        else v = va_arg(args, unsigned);
        Integer(out, conv, v, false, type == 'u' ? 10 : 16, type == 'X');
        break;
      }
      case 'p': {
        Conversion ps = conv;
        // Pointers get 16 uppercase digits with leading zeros: 0x1234 prints as 0000000000001234.
        ps.precision = 16;
        Integer(out, ps, uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, void *))), false, 16,
                true);
        break;
      }
      case 'c': {
        char c = char(va_arg(args, int));
        Conversion cs = conv;
        cs.zero = false;
        Pad(out, cs, &c, 1, "", 0);
        break;
      }
      case 's': {
        const char *s = va_arg(args, const char *);
        if (!s) s = "(null)";
        // With a precision no more than that many bytes are read, so `s` then needs no terminator.
        // The cut applies to the null text too: "%.3s" gives "(nu".
        size_t len = conv.precision < 0 ? std::strlen(s) : strnlen(s, size_t(conv.precision));
        Conversion ss = conv;
        ss.zero = false;
        Pad(out, ss, s, len, "", 0);
        break;
      }
      default: {  // "%%" and unknown types: the character itself
        // No argument is fetched here, so the later conversions still get theirs.
        Conversion cs = conv;
        cs.zero = false;
        Pad(out, cs, &type, 1, "", 0);
        break;
      }
    }
  }
  return out.count();
}

int ClampLength(size_t n) { return n > size_t(INT_MAX) ? INT_MAX : int(n); }

}  // namespace

// Returns the bytes stored, not the full length: "hello!" with size 5 stores "hell" and returns 4.
// A caller who needs the full length has to ask FormatLengthVA.
int wvnsprintfA(char *buf, int size, const char *fmt, va_list args) {
  if (!buf || size <= 0) return -1;
  if (!fmt) {
    buf[0] = '\0';
    return -1;
  }
  va_list copy;
  va_copy(copy, args);
  Sink out(buf, size_t(size) - 1);
  size_t full = Format(out, fmt, copy);
  va_end(copy);
  size_t written = full < size_t(size) - 1 ? full : size_t(size) - 1;
  buf[written] = '\0';
  return int(written);
}

int wnsprintfA(char *buf, int size, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = wvnsprintfA(buf, size, fmt, args);
  va_end(args);
  return n;
}

// The terminator is not counted, so a buffer for the whole text needs one byte more than the
// result.
int FormatLengthVA(const char *fmt, va_list args) {
  if (!fmt) return 0;
  va_list copy;
  va_copy(copy, args);
  Sink out(nullptr, 0);
  size_t full = Format(out, fmt, copy);
  va_end(copy);
  return ClampLength(full);
}

int FormatLengthA(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = FormatLengthVA(fmt, args);
  va_end(args);
  return n;
}

}  // namespace win
