// The settings-file text as lines: where each line starts and ends, what it is (a section
// header, a key=value entry or anything else) and, for entries, the key and value. The
// reader and the writer both work from this one view, so they always agree on what a line
// means, and the writer can rebuild the file keeping every other byte as it was.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

enum class LineKind { Other, Section, Entry };

struct ProfileLine {
  size_t start = 0;         // first byte of the line
  size_t end = 0;           // one past its last byte, before the line break
  size_t next = 0;          // first byte of the following line
  LineKind kind = LineKind::Other;
  std::string_view name;    // section name, or the entry's key (trimmed)
  std::string_view value;   // the entry's value, trimmed, one pair of quotes removed
};

// Splits `text` (LF or CRLF lines; bytes of any value) into lines. A section header is
// "[name]" (blanks around allowed, text after ']' ignored); an entry is a line with '='
// whose key is not empty and that does not start with ';'; a value or key is cut at an
// embedded NUL byte. Everything else is kept as text of no meaning.
std::vector<ProfileLine> SplitProfile(std::string_view text);

// Whether the file's first line break is CRLF (kept for lines the writer adds).
bool UsesCrLf(std::string_view text);

}  // namespace win::detail
