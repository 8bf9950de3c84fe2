// The argument-mapping form. Every argument is read first, in format order, into a record;
// the walk then shows record n at each position with that position's flags and width but
// with the conversion character of the record's own place.
#include "argument_mapping.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "alloc.h"
#include "pool.h"
#include "text_or_id.h"

namespace kvintnat::fmt {
namespace {

constexpr int kMaxArguments = 256;
constexpr const char *kConversionChars = "bcdouxflps%";

struct ArgRecord {
  char conversion;  // the character that decides how the value is read and written
  char afterL;      // for "l": the character after it, the conversion proper
  int32_t i = 0;
  double d = 0;
  const char *s = nullptr;

  char Effective() const { return conversion == 'l' ? afterL : conversion; }
};

// The first conversion character at or after p, or the terminator.
const char *NextConversionChar(const char *p) {
  while (*p && !std::strchr(kConversionChars, *p)) ++p;
  return p;
}

int32_t ReadMarkerNumber(const char *&p) {
  int32_t n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < 100000) n = n * 10 + (*p - '0');
    ++p;
  }
  return n;
}

// Answers the engine from the records: the "*" values first (from the records before n),
// then record n's value.
class RecordReader final : public ArgReader {
 public:
  RecordReader(const ArgRecord &value, int32_t star1, int32_t star2, int stars)
      : value_(value), stars_{star1, star2}, starCount_(stars) {}
  int32_t NextInt() override {
    if (nextStar_ < starCount_) return stars_[nextStar_++];
    return TakeValue() ? value_.i : 0;
  }
  double NextDouble() override { return TakeValue() ? value_.d : 0.0; }
  const char *NextString() override { return TakeValue() ? value_.s : nullptr; }

 private:
  bool TakeValue() {
    nextStar_ = starCount_;
    if (valueTaken_) return false;
    valueTaken_ = true;
    return true;
  }
  const ArgRecord &value_;
  int32_t stars_[2];
  int starCount_;
  int nextStar_ = 0;
  bool valueTaken_ = false;
};

// Which of width and precision the position text [t, end) gives as "*", read by the same
// grammar as the engine.
void FindStars(const char *t, const char *end, bool &widthStar, bool &precisionStar) {
  widthStar = precisionStar = false;
  if (t < end && *t == '-') ++t;
  if (t < end && *t == '0') ++t;
  if (t < end && *t == '*') {
    widthStar = true;
    ++t;
  } else {
    while (t < end && *t >= '0' && *t <= '9') ++t;
  }
  if (t < end && *t == '.') {
    ++t;
    precisionStar = t < end && *t == '*';
  }
}

int32_t StarValue(const ArgRecord *records, int recorded, int number) {
  if (number < 1 || number > recorded) return -1;  // nothing before it: no width or precision
  const ArgRecord &r = records[number - 1];
  const char e = r.Effective();
  return (e == 'f' || e == 's') ? 0 : r.i;
}

using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

void WriteMapped(Output &out, const char *positionStart, const char *positionEnd,
                 const ArgRecord *records, int recorded, int n) {
  const ArgRecord &record = records[n - 1];
  String conversion;
  conversion.reserve(static_cast<size_t>(positionEnd - positionStart) + 4);
  conversion.push_back('%');
  conversion.append(positionStart, positionEnd);
  conversion.push_back(record.conversion);
  if (record.conversion == 'l' && record.afterL) conversion.push_back(record.afterL);

  bool widthStar, precisionStar;
  FindStars(positionStart, positionEnd, widthStar, precisionStar);
  int32_t star1 = 0, star2 = 0;
  int stars = 0;
  if (widthStar && precisionStar) {
    star1 = StarValue(records, recorded, n - 2);
    star2 = StarValue(records, recorded, n - 1);
    stars = 2;
  } else if (widthStar || precisionStar) {
    star1 = StarValue(records, recorded, n - 1);
    stars = 1;
  }
  RecordReader reader(record, star1, star2, stars);
  Output piece;
  FormatPlain(piece, conversion.c_str(), reader);
  out.Put(piece.text, static_cast<size_t>(piece.length));
}

}  // namespace

bool FormatMapped(Output &out, win::HMODULE module, const char *order, const char *format,
                  ArgReader &args) {
  out.length = 0;
  out.Terminate();

  int c = 0;
  for (const char *q = order; *q; ++q)
    if (*q == '%' && ++c > kMaxArguments) return false;

  // Every argument, in format order; conversions past the 256th are not recorded (and are
  // later written as text), so nothing beyond them is read.
  std::array<ArgRecord, kMaxArguments> records;
  int recorded = 0, stringIds = 0;
  for (const char *p = format; *p;) {
    if (*p != '%') {
      ++p;
      continue;
    }
    const char *q = NextConversionChar(p + 1);
    if (!*q) break;
    if (*q == '%') {
      p = (q == p + 1) ? q + 1 : q;
      continue;
    }
    ArgRecord r{*q, *q == 'l' ? q[1] : '\0'};
    p = (*q == 'l' && q[1]) ? q + 2 : q + 1;
    if (recorded == kMaxArguments) continue;
    const char e = r.Effective();
    if (e == 'f') {
      r.d = args.NextDouble();
    } else if (e == 's') {
      r.s = args.NextString();
      if (IsStringId(r.s)) ++stringIds;
    } else {
      r.i = args.NextInt();
    }
    records[static_cast<size_t>(recorded++)] = r;
  }

  Pool pool;  // holds the loaded string arguments until the call ends
  if (stringIds > 0) {
    pool = Pool::Create();
    if (!pool) return false;
    const int limit = c < recorded ? c : recorded;
    for (int k = 0; k < limit; ++k) {
      ArgRecord &r = records[static_cast<size_t>(k)];
      if (r.Effective() != 's' || !IsStringId(r.s)) continue;
      char loaded[kOutputLimit + 1];
      const int length = win::LoadStringA(module, StringId(r.s), loaded, sizeof loaded);
      if (length <= 0) return false;
      char *copy = static_cast<char *>(pool.Alloc(static_cast<uint32_t>(length) + 1));
      if (!copy) return false;
      std::memcpy(copy, loaded, static_cast<size_t>(length));
      r.s = copy;
    }
  }

  const char *marker = std::strchr(order, 'V');
  if (!marker) return false;

  for (const char *p = format; *p && !out.Full();) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    const char *q = NextConversionChar(p + 1);
    if (!*q) {  // no conversion character follows: the "%" is dropped
      ++p;
      continue;
    }
    if (*q == '%') {
      if (q == p + 1) {
        out.Put('%');
        p = q + 1;
      } else {
        out.Put(p + 1, static_cast<size_t>(q - p - 1));
        p = q;
      }
      continue;
    }
    int32_t n = 0;  // 0 when the order string has run out of markers
    if (marker) {
      const char *digits = marker + 1;
      n = ReadMarkerNumber(digits);
      marker = std::strchr(digits, 'V');
    }
    if (n >= 1 && n <= c && n <= recorded) {
      WriteMapped(out, p + 1, q, records.data(), recorded, n);
      p = (*q == 'l' && q[1]) ? q + 2 : q + 1;
    } else {
      out.Put(p + 1, static_cast<size_t>(q - p - 1));
      p = q;
    }
  }
  out.Terminate();
  return true;
}

}  // namespace kvintnat::fmt
