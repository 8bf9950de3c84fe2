// Conversions between narrow text of a code page and UTF-16, for automation strings.
// Narrow -> wide reads the generated tables directly; wide -> narrow uses a reverse table
// per code page, built on first use (single bytes win over pairs, the lowest pair wins
// among duplicates, as the code pages' own best choices mostly do).
#include <cstring>
#include <mutex>
#include <vector>

#include "common/internal.h"
#include "text/codepage.h"
#include "win/text.h"

namespace win {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Unicode of the character at text[i] (of `length` bytes); sets its width.
char16_t Decode(const detail::CodePageTables &t, const uint8_t *text, size_t i, size_t length,
                int &width) {
  uint8_t b = text[i];
  width = 1;
  if (!(t.single->flags[b] & detail::kLead)) return t.single->unicode[b];
  if (i + 1 >= length || text[i + 1] < 0x40) return kReplacement;  // no trail follows
  width = 2;
  const uint16_t *row = t.rows ? t.rows[b] : nullptr;
  uint16_t u = row ? row[text[i + 1] - 0x40] : 0;
  return u ? char16_t(u) : kReplacement;
}

// unicode -> byte (value < 256) or pair; 0 = none (U+0000 is handled by the caller).
struct ReverseTable {
  std::once_flag built;
  std::vector<uint16_t> codes;
};

const std::vector<uint16_t> &ReverseFor(const detail::CodePageTables &t) {
  static detail::Forever<ReverseTable> tables[8];
  static detail::Forever<ReverseTable> fallback;
  size_t index = 0;
  while (index < detail::kCodePageTableCount && &detail::kCodePageTables[index] != &t) ++index;
  ReverseTable &r = index < 8 && index < detail::kCodePageTableCount ? tables[index].get()
                                                                       : fallback.get();
  std::call_once(r.built, [&] {
    r.codes.assign(0x10000, 0);
    for (int b = 1; b < 256; ++b) {
      uint16_t u = t.single->unicode[b];
      if (u != 0 && u != kReplacement && r.codes[u] == 0) r.codes[u] = uint16_t(b);
    }
    for (int lead = 0; t.rows && lead < 256; ++lead) {
      if (!t.rows[lead]) continue;
      for (int trail = 0x40; trail < 0x100; ++trail) {
        uint16_t u = t.rows[lead][trail - 0x40];
        if (u != 0 && r.codes[u] == 0) r.codes[u] = uint16_t(lead * 256 + trail);
      }
    }
  });
  return r.codes;
}

// UTF-8: a valid sequence is one character (two units beyond the basic plane); any other
// byte is U+FFFD. Returns the units written to out (null: only counted).
size_t Utf8ToWide(const uint8_t *text, size_t n, char16_t *out) {
  const detail::CodePageTables &t = detail::TablesFor(detail::kUtf8);
  size_t units = 0;
  for (size_t i = 0; i < n;) {
    size_t width = detail::CharWidth(t, text + i, n - i);
    uint32_t c = text[i];
    if (width > 1) {
      c &= 0xFFu >> (width + 1);
      for (size_t k = 1; k < width; ++k) c = (c << 6) | (text[i + k] & 0x3F);
    } else if (c >= 0x80) {
      c = kReplacement;
    }
    if (c >= 0x10000) {
      if (out) {
        out[units] = char16_t(0xD800 + ((c - 0x10000) >> 10));
        out[units + 1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      units += 2;
    } else {
      if (out) out[units] = char16_t(c);
      ++units;
    }
    i += width;
  }
  return units;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD. Returns the bytes (null out: counted).
size_t WideToUtf8(const char16_t *text, size_t n, char *out) {
  size_t bytes = 0;
  auto put = [&](uint32_t b) {
    if (out) out[bytes] = char(b);
    ++bytes;
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

bool IsUtf8(uint32_t codePage) {
  return (codePage == 0 ? detail::AnsiCodePage() : codePage) == detail::kUtf8;
}

}  // namespace

int MultiByteToWideChar(uint32_t codePage, const char *text, int length, char16_t *out,
                        int capacity) {
  if (!text || length < -1 || length == 0 || capacity < 0 || (capacity > 0 && !out)) return 0;
  size_t n = length == -1 ? std::strlen(text) + 1 : size_t(length);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text);
  if (IsUtf8(codePage)) {
    size_t need = Utf8ToWide(bytes, n, nullptr);
    if (need > 0x7FFFFFFF) return 0;
    if (capacity == 0) return int(need);
    if (need > size_t(capacity)) return 0;
    return int(Utf8ToWide(bytes, n, out));
  }
  const detail::CodePageTables &t = detail::TablesFor(codePage);
  size_t units = 0;
  for (size_t i = 0; i < n;) {
    int width = 1;
    Decode(t, bytes, i, n, width);
    i += size_t(width);
    ++units;
  }
  if (units > 0x7FFFFFFF) return 0;
  if (capacity == 0) return int(units);
  if (units > size_t(capacity)) return 0;
  size_t k = 0;
  for (size_t i = 0; i < n;) {
    int width = 1;
    out[k++] = Decode(t, bytes, i, n, width);
    i += size_t(width);
  }
  return int(units);
}

int WideCharToMultiByte(uint32_t codePage, const char16_t *text, int length, char *out,
                        int capacity) {
  if (!text || length < -1 || length == 0 || capacity < 0 || (capacity > 0 && !out)) return 0;
  size_t n = 0;
  if (length == -1) {
    while (text[n] != 0) ++n;
    ++n;
  } else {
    n = size_t(length);
  }
  if (IsUtf8(codePage)) {
    size_t need = WideToUtf8(text, n, nullptr);
    if (need > 0x7FFFFFFF) return 0;
    if (capacity == 0) return int(need);
    if (need > size_t(capacity)) return 0;
    return int(WideToUtf8(text, n, out));
  }
  const std::vector<uint16_t> *table = nullptr;
  try {
    table = &ReverseFor(detail::TablesFor(codePage));
  } catch (...) {
    return 0;  // no memory for the reverse table
  }
  const std::vector<uint16_t> &rev = *table;
  // Two passes, the first to count, so that a too-small buffer is never written past.
  for (int pass = 0; pass < 2; ++pass) {
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
      char16_t u = text[i];
      uint16_t code = u == 0 ? 0 : rev[u];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF)
        ++i;  // a pair outside the basic plane has no narrow form
      size_t width = (u != 0 && code == 0) ? 1 : (code > 0xFF ? 2 : 1);
      if (pass == 1) {
        if (u != 0 && code == 0) {
          out[bytes] = '?';
        } else if (code > 0xFF) {
          out[bytes] = char(code >> 8);
          out[bytes + 1] = char(code & 0xFF);
        } else {
          out[bytes] = char(code);
        }
      }
      bytes += width;
    }
    if (bytes > 0x7FFFFFFF) return 0;
    if (pass == 0) {
      if (capacity == 0) return int(bytes);
      if (bytes > size_t(capacity)) return 0;
    } else {
      return int(bytes);
    }
  }
  return 0;
}

}  // namespace win
