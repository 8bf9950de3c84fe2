// The names-text splitter and the describe type classification (see names_text.h).
#include "names_text.h"

namespace edm {

NamePiece NextName(const char *text) {
  NamePiece out;
  out.start = text;
  if (text == nullptr) return out;
  const char *p = text;
  // Byte steps are enough: in the code pages the server speaks, neither a line feed nor a
  // backslash followed by "n" can be the inside of a longer character sequence.
  while (*p != '\0' && *p != '\n' && !(p[0] == '\\' && p[1] == 'n')) ++p;
  out.length = static_cast<size_t>(p - text);
  if (*p == '\0') return out;
  const char *after = p + (*p == '\n' ? 1 : 2);
  out.next = *after == '\0' ? nullptr : after;
  return out;
}

namespace {
bool IsWordOf(std::string_view word, std::string_view words) {
  size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && words[i] == ' ') ++i;
    size_t j = i;
    while (j < words.size() && words[j] != ' ') ++j;
    if (j > i && words.substr(i, j - i) == word) return true;
    i = j;
  }
  return false;
}
}  // namespace

int16_t ClassifyTypeText(std::string_view text, std::string_view integerWords, std::string_view textWords) {
  if (text.empty()) return -1;
  if (IsWordOf(text, integerWords)) return 2048;
  if (IsWordOf(text, textWords)) return 3;
  return 6;
}

}  // namespace edm
