// Bounded formatting of server command templates, and the quoting of the names that go
// into them. The template texts belong to the server data manager, so they are data, never
// a printf format: each conversion is matched with an argument of the right kind, nothing
// is written past the buffer, and a line that would not fit is a failure rather than a
// truncated command.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace edm {

struct FormatArg {
  enum class Kind { Text, Number, Double } kind;
  const char *text;  // Kind::Text; null reads as ""
  int64_t number;    // Kind::Number
  double real = 0;   // Kind::Double
  FormatArg(const char *s) : kind(Kind::Text), text(s), number(0) {}
  FormatArg(int32_t n) : kind(Kind::Number), text(nullptr), number(n) {}
  FormatArg(double x) : kind(Kind::Double), text(nullptr), number(0), real(x) {}
};

// True when `s` can go into a command as one word: not empty, no blank or control
// character, nothing that starts a literal or a list (' " ( ) < > , = ; \\) and no "-" at
// the end (which would continue the line).
bool IsCommandWord(const char *s);

// The one way a name or a DF's path goes into a command: as it is when the server reads it
// as a bare name (a letter or '_' first, then letters, digits, '_', '.', '$'; at most 64
// bytes; not the reserved word FORMULA), else as an apostrophe literal escaped by the command language's one rule (a
// backslash before a backslash or an apostrophe; \n, \r and \t for line feeds, carriage
// returns and tabs), so that nothing in it can end the literal, continue the line or start
// another statement. False (out "") for a missing or empty name.
bool QuoteName(const char *s, std::string &out);
// The same for a DF's path, which the server reads as any one command word.
bool QuotePath(const char *s, std::string &out);

// Writes `tmpl` into out[0..cap) with %s, %d, %i, %u, %c and %% replaced in order by
// `args` (an 'l' or 'h' length letter is accepted and ignored), and %g, %e and %f, with an
// optional precision (".17"), by a Double argument (a non-finite one fails). Returns the length written,
// or -1 when a conversion is unknown, an argument is missing or of the wrong kind, or the
// result (with its terminator) does not fit; out is then "" when cap > 0. Arguments left
// over are ignored.
int FormatTemplate(char *out, size_t cap, const char *tmpl, std::initializer_list<FormatArg> args);

// The same into a string of any length (commands carrying element texts have no fixed
// room); false when a conversion is unknown or an argument missing or of the wrong kind.
bool FormatTemplate(std::string &out, const char *tmpl, std::initializer_list<FormatArg> args);

// What goes between the apostrophes of a literal for `s`, by the one escaping rule that
// QuoteName applies: a backslash before a backslash or an apostrophe, \n, \r and \t for
// line feeds, carriage returns and tabs. Every other byte (non-ASCII ones included) stays as
// it is, so an element text comes back from the server exactly as it was written.
std::string EscapeLiteral(const char *s);

}  // namespace edm
