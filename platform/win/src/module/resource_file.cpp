// The parser of resource library files (format in resource_file.h). Line by line, with
// no state but "inside a table or not", so every error is found at the line it is on.
#include "module/resource_file.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace win::detail {
namespace {

// Turns a library of string tables into a map from id to text. ReadResourceFile gathers the bytes
// and hands them to ParseResourceText, which trims each line, tracks header and table, and passes
// entry lines to ParseEntry. A failed parse leaves the entries read before the bad line in the
// map, so callers must go by the result.
constexpr size_t kMaxFileBytes = 16u << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Gives -1 for a character that is no hex digit, which lets ParseEntry probe for an optional
// second digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `line` is `<id> "<text>"`; fills id and text.
bool ParseEntry(std::string_view line, uint16_t &id, std::string &text) {
  size_t i = 0;
  uint32_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = value * 10 + uint32_t(line[i] - '0');
    // Checking after each digit keeps `value` far from wrapping: 65535 passes, 65536 fails at its
    // last digit.
    if (value > 0xFFFF) return false;
    ++i;
  }
  if (i == 0) return false;
  id = uint16_t(value);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  text.clear();
  for (;;) {
    if (i >= line.size()) return false;  // no closing quote
    char c = line[i++];
    if (c == '"') break;
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (i >= line.size()) return false;
    char e = line[i++];
    switch (e) {
      case 'n': text.push_back('\n'); break;
      case 't': text.push_back('\t'); break;
      case 'r': text.push_back('\r'); break;
      case '\\': text.push_back('\\'); break;
      case '"': text.push_back('"'); break;
      case '\'': text.push_back('\''); break;
      case 'x': {
        int v = i < line.size() ? HexValue(line[i]) : -1;
        if (v < 0) return false;
        ++i;
        // The second digit is optional and a third is plain text: \x414 gives 'A' and then '4'.
        int w = i < line.size() ? HexValue(line[i]) : -1;
        if (w >= 0) {
          v = v * 16 + w;
          ++i;
        }
        if (v == 0) return false;  // texts are terminated strings
        text.push_back(char(v));
        break;
      }
      default: return false;
    }
  }
  // Only blanks may follow the closing quote; even a '#' comment there fails the line.
  return Trim(line.substr(i)).empty();
}

}  // namespace

bool ParseResourceText(const std::string &text, std::map<uint16_t, std::string> &strings) {
  strings.clear();
  std::string_view rest(text);
  bool header = false, inTable = false;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.find('\0') != std::string_view::npos) return false;
    // Tested before the header check, so comments and blank lines may also come before "KVRES 1".
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      if (line != "KVRES 1") return false;
      header = true;
    } else if (!inTable) {
      if (line != "STRINGTABLE") return false;
      inTable = true;
    } else if (line == "END") {
      inTable = false;
    } else {
      uint16_t id = 0;
      std::string value;
      if (!ParseEntry(line, id, value)) return false;
      strings.emplace(id, std::move(value));
    }
  }
  // An empty text fails for want of a header, and one cut off before END fails too; a header
  // without tables is a valid, empty library.
  return header && !inTable;
}

bool ReadResourceFile(const std::string &path, std::map<uint16_t, std::string> &strings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  char chunk[8192];
  // A short last chunk makes read() fail although bytes arrived; gcount() keeps them, and the next
  // round gets 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, size_t(in.gcount()));
    if (text.size() > kMaxFileBytes) return false;
  }
  // Reaching the end sets eof and fail but not bad, so this singles out real read errors.
  if (in.bad()) return false;
  return ParseResourceText(text, strings);
}

}  // namespace win::detail
