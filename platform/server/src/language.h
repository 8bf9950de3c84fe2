// The reading side of the command language: physical lines become statements (a line that
// ends in "-" is continued by the next), statements become tokens. Kept apart from the
// server's model so that the fuzz test and the LIMIT reader share exactly one reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvserver::detail {

constexpr size_t kMaxLine = 65536;       // longer physical lines refuse the script
constexpr size_t kMaxStatementLines = 100000;

// One statement: its physical lines with the continuation marks removed.
struct Statement {
  // Views of the lines, which outlive the statement: the script's lines while it runs, or
  // `own` for a statement made from a text (FromText). Not to be copied or moved then.
  std::vector<std::string_view> segments;
  std::vector<std::string> own;
  size_t firstLine = 0;  // 0-based line of the script where it starts
};

// A statement of the lines of `text` (split at line feeds), holding them itself.
void FromText(std::string_view text, Statement &st);

bool SplitStatements(const std::vector<std::string> &lines, std::vector<Statement> &out,
                     std::string &why);

enum class Tok : uint8_t { Word, Literal, LParen, RParen, LAngle, RAngle, Comma, Equals, Semicolon };

struct Token {
  Tok kind;
  std::string text;    // the word, or the literal's content after unescaping
  size_t segment = 0;  // the segment where the token starts
};

// Reads the tokens of segments [first, last) of a statement one at a time (LIMIT items of
// a long list are read without holding them all).
class TokenReader {
 public:
  TokenReader(const Statement &st, size_t first, size_t last)
      : st_(st), seg_(first), last_(last < st.segments.size() ? last : st.segments.size()) {}
  // 1 and the token, 0 at the end, -1 (and why) for a malformed statement.
  int Next(Token &out, std::string &why);
  // The same without taking the token; t points at it until the next call.
  int Peek(const Token *&t, std::string &why);

 private:
  int Read(Token &out, std::string &why);
  const Statement &st_;
  size_t seg_, last_, pos_ = 0;
  bool has_ = false;
  Token next_{Tok::Word, {}, 0};
};

// Tokenizes segments [first, last) of a statement; a literal may run over segment ends
// (the break is a line feed of its text); elsewhere a segment end is a blank.
bool Tokenize(const Statement &st, size_t first, size_t last, std::vector<Token> &out, std::string &why);
// The same, adding the tokens after those `out` holds.
bool TokenizeAppend(const Statement &st, size_t first, size_t last, std::vector<Token> &out, std::string &why);
bool TokenizeText(std::string_view text, std::vector<Token> &out, std::string &why);
// The lines of a text joined by line feeds (one line, maybe empty, when it holds none).
std::vector<std::string> SplitLines(std::string_view text);

// The items of a LIMIT statement from the reader's next token on (values and "v UPTO w" runs, separated by
// commas or blanks, values in 0..count), appended to out. The one reader of LIMIT items:
// the server's statement and ParseLimitItems both use it.
bool ReadLimitItems(TokenReader &rd, int32_t count, std::vector<int32_t> &out, std::string &why);

bool IsWordChar(unsigned char c);
bool IsNameText(std::string_view s);  // a name that may stand as a bare word
// The longest object name, in bytes: that of the data manager's store.
constexpr size_t kMaxName = 255;
// A name an object may take when it is written as a literal: 1 to kMaxName bytes without
// control characters (any name the data manager's store accepts, reserved words and
// double-byte names included).
bool IsObjectName(std::string_view s);
std::string Upper(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

// Numbers: decimal longs, decimals, "m*2**e" number texts.
bool ParseLong(std::string_view s, int32_t &out);
bool ParseNumber(std::string_view s, double &out);

// The one allocation gate: throws std::bad_alloc when a test asked for this one to fail.
void CountAllocation();

}  // namespace kvserver::detail
