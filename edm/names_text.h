// Reading the names text of a registration (names separated by a line feed or by the two
// characters backslash and "n") and the type word of a describe reply. Pure functions, so
// that the splitting and the classification can be checked without a server.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace edm {

// The registration name limit: a name of this many characters or more ends the call.
constexpr size_t kRegisterNameLimit = 19;

// One name of a names text: where it starts, its length (never wrapped to 16 bits), and
// where the next one starts (null when the text ends after this name).
struct NamePiece {
  const char *start = nullptr;
  size_t length = 0;
  const char *next = nullptr;
};

// Splits the first name off `text`: up to the first NUL, line feed or backslash-n. A
// separator that is the last thing in the text ends it.
NamePiece NextName(const char *text);

// The element type a describe reply's type text stands for: 2048 when the whole text is
// one of the blank-separated words of `integerWords`, 3 when it is one of `textWords`, 6
// (a composite: the text lists its bases) otherwise; -1 for an empty text, which names no
// type at all. Words compare exactly: a base name is never taken for part of a type word.
int16_t ClassifyTypeText(std::string_view text, std::string_view integerWords, std::string_view textWords);

}  // namespace edm
