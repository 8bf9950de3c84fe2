// Splitting settings-file text into lines (see profile_text.h).
#include "settings/profile_text.h"

namespace win::detail {
namespace {

// Cuts text into line records without copying it. SplitProfile notes the bounds of each line,
// sorts it by its first non-blank character and runs names and values through the small helpers.
// Each line starts where the one before says `next`, so the ranges cover the text without gaps.
// Names and values are views into `text`, which must outlive them.
bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view CutAtNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// The size test keeps a lone quote as it is, since it would otherwise match itself as both ends.
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

std::vector<ProfileLine> SplitProfile(std::string_view text) {
  std::vector<ProfileLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    ProfileLine line;
    line.start = pos;
    size_t nl = text.find('\n', pos);
    line.next = nl == std::string_view::npos ? text.size() : nl + 1;
    line.end = nl == std::string_view::npos ? text.size() : nl;
    if (line.end > line.start && text[line.end - 1] == '\r') --line.end;
    std::string_view body = Trim(text.substr(line.start, line.end - line.start));
    if (!body.empty() && body.front() == '[') {
      size_t close = body.find(']');
      if (close != std::string_view::npos) {
        line.kind = LineKind::Section;
        line.name = CutAtNul(Trim(body.substr(1, close - 1)));
      }
    } else if (!body.empty() && body.front() != ';') {
      // The first '=' divides the line: "a=b=c" is key "a" with value "b=c".
      size_t eq = body.find('=');
      if (eq != std::string_view::npos) {
        std::string_view key = CutAtNul(Trim(body.substr(0, eq)));
        if (!key.empty()) {
          line.kind = LineKind::Entry;
          line.name = key;
          // Trimming comes before unquoting, so blanks inside the quotes survive.
          line.value = CutAtNul(Unquote(Trim(body.substr(eq + 1))));
        }
      }
    }
    lines.push_back(line);
    pos = line.next;
  }
  return lines;
}

bool UsesCrLf(std::string_view text) {
  size_t nl = text.find('\n');
  return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r';
}

}  // namespace win::detail
