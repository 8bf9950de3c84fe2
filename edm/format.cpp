// Template formatting for server commands (see format.h).
#include "format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace edm {

// Builds command lines for the server from templates and arguments. QuoteName and QuotePath decide
// whether a word can stand bare, through IsCommandWord and the stricter IsPlainName, and otherwise
// wrap it in apostrophes with EscapeLiteral. The bounded FormatTemplate walks a template once and
// takes one argument per conversion; the string version sizes a buffer and runs the bounded one on
// it. Neither formatter quotes its text arguments, so a name has to go through QuoteName or
// QuotePath first.
bool IsCommandWord(const char *s) {
  if (s == nullptr || *s == '\0') return false;
  for (const char *p = s; *p; ++p) {
    // The value must be unsigned: where char is signed, a non-ASCII byte would be negative and
    // fail as a control character. The loop ends before the terminator, which strchr would
    // otherwise find in its set.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c == 0x7F || std::strchr("'\"()<>,=;\\", c) != nullptr) return false;
  }
  return s[std::strlen(s) - 1] != '-';
}

std::string EscapeLiteral(const char *s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char *p = s; *p; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(*p);
    }
  }
  return out;
}

namespace {
// A name the server reads as a bare word: an ASCII letter or '_' first, then ASCII letters,
// digits, '_', '.' and '$', at most 64 bytes, and not FORMULA (the statement word that takes
// the rest of its line as raw text). Every other name goes in as a literal, which the
// server takes for any name the store accepts.
bool IsPlainName(const char *s) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t len = std::strlen(s);
  if (len == 0 || len > 64 || !(letter(s[0]) || s[0] == '_')) return false;
  for (size_t i = 1; i < len; ++i)
    if (!(letter(s[i]) || digit(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == '$')) return false;
  static constexpr char kReserved[] = "FORMULA";
  // Only a name of seven bytes can be the reserved word, so FORMULA1 passes here, while Formula is
  // folded to upper case below and turned down.
  if (len != sizeof kReserved - 1) return true;
  for (size_t i = 0; i < len; ++i) {
    const char c = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
    if (c != kReserved[i]) return true;
  }
  return false;
}

bool Quote(const char *s, std::string &out, bool bare) {
  if (bare) {
    out = s;
    return true;
  }
  out.push_back('\'');
  out += EscapeLiteral(s);
  out.push_back('\'');
  return true;
}

}  // namespace

bool QuoteName(const char *s, std::string &out) {
  // s must not point into out, which is emptied before s is read.
  out.clear();
  if (s == nullptr || *s == '\0') return false;
  return Quote(s, out, IsCommandWord(s) && IsPlainName(s));
}

bool QuotePath(const char *s, std::string &out) {
  out.clear();
  if (s == nullptr || *s == '\0') return false;
  // A path needs only to be one command word, so a-b stays bare here while QuoteName puts it in
  // apostrophes.
  return Quote(s, out, IsCommandWord(s));
}

int FormatTemplate(char *out, size_t cap, const char *tmpl, std::initializer_list<FormatArg> args) {
  if (out == nullptr || cap == 0) return -1;
  out[0] = '\0';
  if (tmpl == nullptr) return -1;
  size_t len = 0;
  auto put = [&](std::string_view s) {
    // The 1 keeps room for the terminator: with cap 4, abc fits (0 + 3 + 1) and a fourth character
    // fails.
    if (len + s.size() + 1 > cap) return false;
    std::memcpy(out + len, s.data(), s.size());
    len += s.size();
    return true;
  };
  auto next = args.begin();
  for (const char *p = tmpl; *p != '\0'; ++p) {
    if (*p != '%') {
      if (!put(std::string_view(p, 1))) return out[0] = '\0', -1;
      continue;
    }
    ++p;
    int precision = -1;
    if (*p == '.') {
      precision = 0;
      // Reading stops once the value reaches 100, which keeps it from overflowing. A digit still
      // left fails the template: .1234 stops at 123 and fails on the 4.
      for (++p; *p >= '0' && *p <= '9' && precision < 100; ++p) precision = precision * 10 + (*p - '0');
      if (*p >= '0' && *p <= '9') return out[0] = '\0', -1;
    }
    while (*p == 'l' || *p == 'h') ++p;
    char conv = *p;
    const bool real = conv == 'g' || conv == 'e' || conv == 'f';
    if (precision >= 0 && !real) return out[0] = '\0', -1;
    if (conv == '%') {
      if (!put("%")) return out[0] = '\0', -1;
      continue;
    }
    // A doubled percent sign was handled above, so it uses up no argument.
    if (next == args.end()) return out[0] = '\0', -1;
    const FormatArg &a = *next++;
    bool ok = false;
    switch (conv) {
      case 's':
        ok = a.kind == FormatArg::Kind::Text && put(a.text ? a.text : "");
        break;
      case 'd':
      case 'i':
      case 'u': {
        if (a.kind != FormatArg::Kind::Number) break;
        // The u conversion keeps the low 32 bits, so -1 is written as 4294967295; d and i print
        // the signed value.
        char num[24];
        if (conv == 'u')
          std::snprintf(num, sizeof num, "%u", static_cast<uint32_t>(a.number));
        else
          std::snprintf(num, sizeof num, "%lld", static_cast<long long>(a.number));
        ok = put(num);
        break;
      }
      case 'g':
      case 'e':
      case 'f': {
        if (a.kind != FormatArg::Kind::Double || !std::isfinite(a.real)) break;
        char num[400];
        const char spec[] = {'%', '.', '*', conv, '\0'};
        std::snprintf(num, sizeof num, spec, precision < 0 ? 6 : precision, a.real);
        ok = put(num);
        break;
      }
      case 'c': {
        if (a.kind != FormatArg::Kind::Number) break;
        char c = static_cast<char>(a.number);
        ok = put(std::string_view(&c, 1));
        break;
      }
      default:
        break;  // unknown conversion, or the template ended after '%'
    }
    if (!ok) return out[0] = '\0', -1;
  }
  out[len] = '\0';
  return static_cast<int>(len);
}

bool FormatTemplate(std::string &out, const char *tmpl, std::initializer_list<FormatArg> args) {
  out.clear();
  if (tmpl == nullptr) return false;
  size_t room = std::strlen(tmpl) + 1;
  for (const FormatArg &a : args) room += a.kind == FormatArg::Kind::Text ? (a.text ? std::strlen(a.text) : 0) : 64;
  std::string buf(room, '\0');
  const int n = FormatTemplate(buf.data(), buf.size(), tmpl, args);
  if (n < 0) return false;
  // The bounded version wrote its terminator inside buf, so the string is cut back to the n
  // characters before it.
  buf.resize(static_cast<size_t>(n));
  out = std::move(buf);
  return true;
}

}  // namespace edm
