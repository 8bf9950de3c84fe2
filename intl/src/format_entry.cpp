// The exported entry points of the formatting language: each formats into a 512-byte
// buffer of its own and copies the result into the caller's buffer. Formats given by id
// are loaded with the limit 512 whatever the caller's size, so that the length a caller
// asks for first (StrGetLen, StrGetLenEx) is the length it then gets.
#include <kvintnat.h>

#include <cstring>

#include "alloc.h"
#include "argument_mapping.h"
#include "format_engine.h"
#include "text_or_id.h"

using namespace kvintnat;
using namespace kvintnat::fmt;

namespace {

constexpr uint32_t kBufferSize = kOutputLimit + 1;

// The copy of a loaded string, in a block of its own (as the loaded text may be long).
class TextCopy {
 public:
  TextCopy() = default;
  TextCopy(const TextCopy &) = delete;
  TextCopy &operator=(const TextCopy &) = delete;
  ~TextCopy() { Release(text_); }
  bool Assign(const char *text, size_t length) {
    Release(text_);
    text_ = static_cast<char *>(Allocate(length + 1));
    if (!text_) return false;
    std::memcpy(text_, text, length);
    text_[length] = 0;
    return true;
  }
  const char *c_str() const { return text_; }

 private:
  char *text_ = nullptr;
};

// Copies the first size - 1 characters (at most the text) and a terminator.
void CopyOut(char *out, uint32_t size, const Output &text) {
  if (!out || size == 0) return;
  if (size > kBufferSize) size = kBufferSize;
  const uint32_t n = static_cast<uint32_t>(text.length) < size ? static_cast<uint32_t>(text.length)
                                                               : size - 1;
  std::memcpy(out, text.text, n);
  out[n] = 0;
}

void WriteEmpty(char *out, uint32_t size) {
  if (out && size > 0) out[0] = 0;
}

// The format of string `id`, copied out of the load buffer; false when it does not load
// (an empty string does not load either).
enum class Load { Ok, Missing, NoMemory };
Load LoadFormat(INT_HMODULE module, unsigned id, TextCopy &format) {
  char loaded[kBufferSize];
  const int length = win::LoadStringA(module, id & 0xFFFF, loaded, sizeof loaded);
  if (length <= 0) return Load::Missing;
  return format.Assign(loaded, static_cast<size_t>(length)) ? Load::Ok : Load::NoMemory;
}

// Text-or-id: a text is used as it is, an id is loaded.
Load TextOrId(INT_HMODULE module, const char *value, TextCopy &copy, const char *&text) {
  if (!IsStringId(value)) {
    text = value;
    return Load::Ok;
  }
  Load load = LoadFormat(module, StringId(value), copy);
  text = copy.c_str();
  return load;
}

int32_t FormatById(INT_HMODULE module, uint32_t id, char *out, uint32_t size, va_list *args,
                   bool writeOut) {
  TextCopy format;
  switch (LoadFormat(module, id, format)) {
    case Load::Missing:
      if (writeOut) WriteEmpty(out, size);
      return 0;
    case Load::NoMemory:
      return 0;
    case Load::Ok:
      break;
  }
  VaListReader reader(args);
  Output text;
  const Status status = Format(text, format.c_str(), reader);
  if (status == Status::NoMemory) return 0;
  if (writeOut) CopyOut(out, size, text);
  return text.length;
}

int32_t FormatMappedCall(INT_HMODULE module, const char *order, const char *format, char *out,
                         uint32_t size, va_list *args, bool writeOut) {
  TextCopy orderCopy, formatCopy;
  const char *orderText = nullptr, *formatText = nullptr;
  if (TextOrId(module, order, orderCopy, orderText) != Load::Ok) return 0;
  if (TextOrId(module, format, formatCopy, formatText) != Load::Ok) return 0;
  VaListReader reader(args);
  Output text;
  if (!FormatMapped(text, module, orderText, formatText, reader)) {
    if (writeOut) WriteEmpty(out, size);
    return 0;
  }
  if (writeOut) CopyOut(out, size, text);
  return text.length;
}

}  // namespace

KVINTNAT_API uint16_t StrGetVersion(void) { return STR_VERSION; }

KVINTNAT_API int32_t StrFmtStr(char *out, const char *format, uint32_t size, ...) {
  if (!format) {
    WriteEmpty(out, size);
    return 0;
  }
  va_list args;
  va_start(args, size);
  int32_t length = 0;
  try {
    VaListReader reader(&args);
    Output text;
    if (Format(text, format, reader) != Status::NoMemory) {
      CopyOut(out, size, text);
      length = text.length;
    }
  } catch (...) {
    length = 0;
  }
  va_end(args);
  return length;
}

KVINTNAT_API int32_t StrGetFmtStr(INT_HMODULE module, uint32_t id, char *out, uint32_t size,
                                  ...) {
  va_list args;
  va_start(args, size);
  int32_t length = 0;
  try {
    length = FormatById(module, id, out, size, &args, true);
  } catch (...) {
    length = 0;
  }
  va_end(args);
  return length;
}

KVINTNAT_API int32_t StrGetLen(INT_HMODULE module, uint32_t id, ...) {
  va_list args;
  va_start(args, id);
  int32_t length = 0;
  try {
    length = FormatById(module, id, nullptr, 0, &args, false);
  } catch (...) {
    length = 0;
  }
  va_end(args);
  return length;
}

KVINTNAT_API int32_t StrGetFmtStrVaList(INT_HMODULE module, uint32_t id, char *out,
                                        uint32_t size, va_list args) {
  va_list copy;
  va_copy(copy, args);  // the caller's list stays as it was
  int32_t length = 0;
  try {
    length = FormatById(module, id, out, size, &copy, true);
  } catch (...) {
    length = 0;
  }
  va_end(copy);
  return length;
}

KVINTNAT_API int32_t StrGetFmtStrEx(INT_HMODULE module, const char *order, const char *format,
                                    char *out, uint32_t size, ...) {
  va_list args;
  va_start(args, size);
  int32_t length = 0;
  try {
    length = FormatMappedCall(module, order, format, out, size, &args, true);
  } catch (...) {
    length = 0;
  }
  va_end(args);
  return length;
}

KVINTNAT_API int32_t StrGetLenEx(INT_HMODULE module, const char *order, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int32_t length = 0;
  try {
    length = FormatMappedCall(module, order, format, nullptr, 0, &args, false);
  } catch (...) {
    length = 0;
  }
  va_end(args);
  return length;
}
