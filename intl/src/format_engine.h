// The system's own formatting language: one pass over a format, writing at most 511
// characters, with the conversions b c d u o x f p s, flags "-" and "0", widths and
// precisions (digits or "*"), and the reorder form "%z<format>%z<order list>" in which a
// translation says in which order the conversions take the call's arguments.
//
// Arguments come through an ArgReader, so that the same engine serves a va_list, the
// pre-read records of the argument-mapping form and tables of cases in tests.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace kvintnat::fmt {

constexpr int kOutputLimit = 511;  // characters; the buffer holds one more for the terminator

class ArgReader {
 public:
  virtual int32_t NextInt() = 0;            // b c d u o x p and "*"
  virtual double NextDouble() = 0;          // f
  virtual const char *NextString() = 0;     // s
 protected:
  ~ArgReader() = default;
};

// Reads a va_list in place; integers are 32-bit, "s" a pointer, "f" a double.
class VaListReader final : public ArgReader {
 public:
  explicit VaListReader(va_list *args) : args_(args) {}
  int32_t NextInt() override { return va_arg(*args_, int32_t); }
  double NextDouble() override { return va_arg(*args_, double); }
  const char *NextString() override { return va_arg(*args_, const char *); }
 private:
  va_list *args_;
};

// The 512-byte output of one formatting run. Put refuses characters past the limit.
struct Output {
  char text[kOutputLimit + 1];
  int32_t length = 0;

  bool Full() const { return length >= kOutputLimit; }
  void Put(char c) {
    if (length < kOutputLimit) text[length++] = c;
  }
  void Put(const char *s, size_t n) {
    size_t room = static_cast<size_t>(kOutputLimit - length);
    if (n > room) n = room;
    std::memcpy(text + length, s, n);
    length += static_cast<int32_t>(n);
  }
  void Terminate() { text[length] = 0; }
};

// How one conversion is written: flags, width and precision as read from the format.
struct FieldLayout {
  bool left = false;
  bool zero = false;
  int32_t width = -1;      // -1: no fill
  int32_t precision = -1;  // -1: not given
};

// Reads flags, width and precision after a "%"; "*" takes the next integer argument. On
// return p is at the conversion character ("l" already skipped).
FieldLayout ParseLayout(const char *&p, ArgReader &args);

// Writes one conversion character's text with fill into out, reading its argument.
void WriteConversion(Output &out, const FieldLayout &layout, char conversion, ArgReader &args);

// The plain engine: formats `format` into out (appending) and terminates it.
int32_t FormatPlain(Output &out, const char *format, ArgReader &args);

enum class Status { Done, Malformed, NoMemory };

// Formats any format: one that begins with "%z" takes the reorder road, every other the
// plain engine. A malformed reorder form (no closing %z, an order list that does not
// number the conversions 1 to k once each, more than 256 conversions) gives Malformed; a
// pool that cannot be had gives NoMemory. Either leaves out empty.
Status Format(Output &out, const char *format, ArgReader &args);

}  // namespace kvintnat::fmt
