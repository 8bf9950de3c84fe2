// The formatting engine and the reorder form. Numbers are written by hand; only the
// digits of "f" come from the C library, which rounds correctly.
#include "format_engine.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

#include "pool.h"

namespace kvintnat::fmt {
namespace {

constexpr int kMaxReorderConversions = 256;

// Width and precision digits saturate instead of overflowing. They are not cut to the
// output limit: a field wider than the output must still come out as fill only, and a
// string's precision decides how much of the fill a long string leaves.
int32_t ReadNumber(const char *&p) {
  int64_t n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p - '0');
    if (n > INT32_MAX) n = INT32_MAX;
    ++p;
  }
  return static_cast<int32_t>(n);
}

// Digits of an unsigned value in a base of 2, 8, 10 or 16, written backwards from `end`.
char *Digits(char *end, uint32_t value, uint32_t base) {
  static constexpr char kDigits[] = "0123456789abcdef";
  do {
    *--end = kDigits[value % base];
    value /= base;
  } while (value != 0);
  return end;
}

// Fixed-point text of v with `places` decimals into buf (at least 400 bytes). Values below 1
// after rounding have no leading zero; a value that rounds to zero carries no "-".
size_t FixedText(char *buf, double v, int places, bool &negative, bool &finite) {
  finite = std::isfinite(v);
  if (!finite) {
    negative = false;
    const char *t = std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
    size_t n = std::strlen(t);
    std::memcpy(buf, t, n + 1);
    return n;
  }
  // DBL_MAX has 309 integer digits; with the point and 15 decimals the text fits in 400.
  char digits[400];
  int n = std::snprintf(digits, sizeof digits, "%#.*f", places, std::fabs(v));
  if (n < 0 || n >= static_cast<int>(sizeof digits)) n = 0;
  const char *start = digits;
  if (start[0] == '0' && start[1] == '.') ++start;
  bool nonZero = false;
  for (const char *q = start; *q; ++q) nonZero = nonZero || (*q >= '1' && *q <= '9');
  negative = std::signbit(v) && nonZero;
  size_t len = static_cast<size_t>(digits + n - start);
  size_t at = 0;
  if (negative) buf[at++] = '-';
  std::memcpy(buf + at, start, len + 1);
  return at + len;
}

void PutFill(Output &out, char fill, int32_t count) {
  while (count-- > 0 && !out.Full()) out.Put(fill);
}

// Plain formatting of [p, end): the format text of one run, or of one reorder conversion.
void FormatRange(Output &out, const char *p, const char *end, ArgReader &args) {
  while (p < end && *p && !out.Full()) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.Put('%');
      ++p;
      continue;
    }
    if (*p == 0) break;  // a lone "%" at the end writes nothing
    FieldLayout layout = ParseLayout(p, args);
    const char conversion = *p;
    if (conversion == 0) break;  // the format ended inside a conversion
    ++p;
    WriteConversion(out, layout, conversion, args);
  }
}

struct ReorderConversion {
  const char *start;  // its "%"
  const char *end;    // just after its conversion character
  const char *text = nullptr;
  size_t length = 0;
};

Status FormatReordered(Output &out, const char *format, ArgReader &args) {
  Pool pool = Pool::Create();
  if (!pool) return Status::NoMemory;

  const char *closing = std::strrchr(format, 'z');
  if (closing == format + 1 || closing[-1] != '%') return Status::Malformed;
  const char *body = format + 2;
  const char *bodyEnd = closing - 1;

  std::array<ReorderConversion, kMaxReorderConversions> conversions;
  int count = 0;
  for (const char *q = body; q < bodyEnd;) {
    if (*q != '%') {
      ++q;
      continue;
    }
    if (q + 1 < bodyEnd && q[1] == '%') {
      q += 2;
      continue;
    }
    const char *e = q + 1;
    while (e < bodyEnd && !std::strchr("bcdfosx", *e)) ++e;
    if (e >= bodyEnd || count == kMaxReorderConversions) return Status::Malformed;
    conversions[static_cast<size_t>(count++)] = {q, e + 1};
    q = e + 1;
  }

  // The order list: token k holds the number of conversion k; byNumber maps back.
  std::array<int, kMaxReorderConversions> byNumber{};
  std::array<bool, kMaxReorderConversions + 1> seen{};
  int tokens = 0;
  for (const char *o = closing + 1; *o;) {
    if (*o == ' ' || *o == ',' || *o == '\t') {
      ++o;
      continue;
    }
    int32_t number = ReadNumber(o);
    while (*o && *o != ' ' && *o != ',' && *o != '\t') ++o;
    if (tokens == count || number < 1 || number > count || seen[static_cast<size_t>(number)])
      return Status::Malformed;
    seen[static_cast<size_t>(number)] = true;
    byNumber[static_cast<size_t>(number - 1)] = tokens++;
  }
  if (tokens != count) return Status::Malformed;

  Output scratch;
  for (int m = 0; m < count; ++m) {
    ReorderConversion &c = conversions[static_cast<size_t>(byNumber[static_cast<size_t>(m)])];
    scratch.length = 0;
    FormatRange(scratch, c.start, c.end, args);
    char *copy = static_cast<char *>(pool.Alloc(static_cast<uint32_t>(scratch.length) + 1));
    if (!copy) return Status::NoMemory;
    std::memcpy(copy, scratch.text, static_cast<size_t>(scratch.length));
    c.text = copy;
    c.length = static_cast<size_t>(scratch.length);
  }

  int next = 0;
  for (const char *q = body; q < bodyEnd && !out.Full();) {
    if (next < count && q == conversions[static_cast<size_t>(next)].start) {
      const ReorderConversion &c = conversions[static_cast<size_t>(next++)];
      out.Put(c.text, c.length);
      q = c.end;
    } else if (*q == '%' && q + 1 < bodyEnd && q[1] == '%') {
      out.Put('%');
      q += 2;
    } else {
      out.Put(*q++);
    }
  }
  out.Terminate();
  return Status::Done;
}

}  // namespace

FieldLayout ParseLayout(const char *&p, ArgReader &args) {
  FieldLayout layout;
  if (*p == '-') {
    layout.left = true;
    ++p;
  }
  if (*p == '0') {
    layout.zero = true;
    ++p;
  }
  if (*p == '*') {
    int32_t w = args.NextInt();
    layout.width = w < 0 ? -1 : w;
    ++p;
  } else if (*p >= '0' && *p <= '9') {
    layout.width = ReadNumber(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      int32_t pr = args.NextInt();
      layout.precision = pr < 0 ? -1 : pr;
      ++p;
    } else {
      layout.precision = ReadNumber(p);
    }
  }
  if (*p == 'l') ++p;
  return layout;
}

void WriteConversion(Output &out, const FieldLayout &layout, char conversion, ArgReader &args) {
  char scratch[400];
  char *end = scratch + sizeof scratch;
  const char *text = scratch;
  size_t n = 0;
  bool negative = false;
  char fill = layout.zero ? '0' : ' ';
  switch (conversion) {
    case 'b':
    case 'o':
    case 'x': {
      const uint32_t base = conversion == 'b' ? 2 : (conversion == 'o' ? 8 : 16);
      text = Digits(end, static_cast<uint32_t>(args.NextInt()), base);
      n = static_cast<size_t>(end - text);
      break;
    }
    case 'd':
    case 'u': {
      const int32_t v = args.NextInt();
      const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
      char *start = Digits(end, magnitude, 10);
      if (v < 0) {
        *--start = '-';
        negative = true;
      }
      text = start;
      n = static_cast<size_t>(end - start);
      break;
    }
    case 'c':
      scratch[0] = static_cast<char>(args.NextInt() & 0xFF);
      n = 1;
      break;
    case 'p': {
      const uint32_t v = static_cast<uint32_t>(args.NextInt());
      char *start = Digits(end, v & 0xFFFF, 16);
      *--start = ':';
      start = Digits(start, v >> 16, 16);
      text = start;
      n = static_cast<size_t>(end - start);
      break;
    }
    case 's': {
      const char *s = args.NextString();
      if (!s) s = "(null)";
      // The length counts only while it can still shorten the fill: a string at least
      // the width plus the output long leaves no fill and fills the output alike.
      const size_t fieldReach = static_cast<size_t>(layout.width < 0 ? 0 : layout.width) +
                                static_cast<size_t>(kOutputLimit + 1);
      size_t limit = layout.precision > 0 ? static_cast<size_t>(layout.precision) : fieldReach;
      if (limit > fieldReach) limit = fieldReach;
      text = s;
      n = strnlen(s, limit);
      break;
    }
    case 'f': {
      const double v = args.NextDouble();
      int places = layout.precision < 0 ? 6 : (layout.precision > 15 ? 15 : layout.precision);
      bool finite = true;
      n = FixedText(scratch, v, places, negative, finite);
      if (!finite) fill = ' ';  // no zeros around "nan" or "inf"
      break;
    }
    default:
      scratch[0] = conversion;  // any other character stands for itself and reads nothing
      n = 1;
      break;
  }
  const size_t width = layout.width < 0 ? 0 : static_cast<size_t>(layout.width);
  const int32_t pad = width > n ? static_cast<int32_t>(width - n) : 0;
  if (layout.zero && negative && fill == '0') {
    out.Put('-');  // the sign comes before the zeros and counts toward the width
    ++text;
    --n;
  }
  if (layout.left) {
    out.Put(text, n);
    PutFill(out, fill, pad);
  } else {
    PutFill(out, fill, pad);
    out.Put(text, n);
  }
}

int32_t FormatPlain(Output &out, const char *format, ArgReader &args) {
  FormatRange(out, format, format + std::strlen(format), args);
  out.Terminate();
  return out.length;
}

Status Format(Output &out, const char *format, ArgReader &args) {
  out.length = 0;
  if (format[0] == '%' && format[1] == 'z') {
    Status status = FormatReordered(out, format, args);
    if (status != Status::Done) {
      out.length = 0;
      out.Terminate();
    }
    return status;
  }
  FormatPlain(out, format, args);
  return Status::Done;
}

}  // namespace kvintnat::fmt
