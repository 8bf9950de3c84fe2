// Reading and writing the command language: statement splitting, tokens, the quoting
// helpers, numbers, the template table and its checked filler, and the LIMIT item reader.
#include "language.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kvserver.h"

namespace kvserver {
namespace detail {

namespace {
// Zero means no failure is pending. FailNthAllocation sets it and CountAllocation counts it down.
int g_failCountdown = 0;

// The punctuation that ends a bare word. TokenReader::Read gives each of these its own token,
// except the quote, which opens a literal, so the two lists have to agree.
constexpr bool IsSpecial(unsigned char c) {
  return c == '\'' || c == '(' || c == ')' || c == '<' || c == '>' || c == ',' || c == '=' || c == ';';
}
}  // namespace

// With the countdown at 3, two calls pass and the third throws. The counter then stands at 0, so
// later calls pass again and the undo can run undisturbed.
void CountAllocation() {
  if (g_failCountdown > 0 && --g_failCountdown == 0) throw std::bad_alloc();
}

namespace {
// IsWordChar of every byte, looked up where a statement is read character by character.
struct WordChars {
  bool is[256];
  constexpr WordChars() : is{} {
    for (int c = 0; c < 256; ++c) {
      const auto u = static_cast<unsigned char>(c);
      // A word byte is anything above the blank except DEL and the punctuation. Bytes from 0x80 up
      // count too, so a multi-byte name stays one word.
      is[c] = u > 0x20 && u != 0x7F && !IsSpecial(u);
    }
  }
};
constexpr WordChars kWordChars;
}  // namespace

bool IsWordChar(unsigned char c) { return kWordChars.is[c]; }

// Folds ASCII letters only and ignores the locale; bytes from 0x80 up stay as they are. The name
// index is keyed by this form, so ObjectNamed has to fold in the same way.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (auto &c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Folds like Upper but byte by byte, without building two copies.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// At most 64 bytes, starting with a letter, an underscore or a byte from 0x80 up. Digits and . $ #
// @ may only follow: "A.1" passes, "1A" does not and has to be quoted.
bool IsNameText(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  unsigned char c0 = static_cast<unsigned char>(s[0]);
  if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_' || c0 >= 0x80)) return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '$' || c == '#' || c == '@' || c >= 0x80;
    if (!ok) return false;
  }
  // Names may be command words, since a name never stands where a statement's word is read;
  // only FORMULA is kept back, whose statement takes the rest of its lines as raw text.
  return Upper(s) != "FORMULA";
}

bool IsObjectName(std::string_view s) {
  if (s.empty() || s.size() > kMaxName) return false;
  // Read as unsigned, so bytes from 0x80 up are not mistaken for control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Lines "A -" and "B" give one statement with the segments "A " and "B". After a failure, out
// still holds the statements completed before the bad line.
bool SplitStatements(const std::vector<std::string> &lines, std::vector<Statement> &out,
                     std::string &why) {
  out.clear();
  out.reserve(lines.size());  // at most one statement a line: never moved while it grows
  Statement cur;
  bool open = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    if (l.size() > kMaxLine) {
      why = "line " + std::to_string(i + 1) + " is too long";
      return false;
    }
    // The carriage return goes first, so a line ending in "-" and a carriage return is still seen
    // as continued.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    bool cont = !l.empty() && l.back() == '-';
    if (cont) l.remove_suffix(1);
    if (!open) {
      cur = Statement{};
      cur.firstLine = i;
      cur.segments.reserve(cont ? 2 : 1);  // most statements are one or two lines
    }
    // Tested before the line is added, so a statement never holds more than kMaxStatementLines
    // segments.
    if (cur.segments.size() >= kMaxStatementLines) {
      why = "statement at line " + std::to_string(cur.firstLine + 1) + " is too long";
      return false;
    }
    CountAllocation();
    // Only a view is kept: the caller's lines must stay unchanged for as long as the statements
    // are used.
    cur.segments.emplace_back(l);
    open = cont;
    if (!open) {
      bool blank = true;
      for (auto &s : cur.segments)
        for (char c : s)
          if (c != ' ' && c != '\t') blank = false;
      // Statements of blanks and tabs alone are dropped. The moved-from cur is not read again,
      // since the next line starts a fresh one.
      if (!blank) out.push_back(std::move(cur));
    }
  }
  // Reached when the last line carries a continuation mark; the partial statement is not
  // delivered.
  if (open) {
    why = "the script ends inside a continued statement";
    return false;
  }
  return true;
}

// Holds one token ahead in next_ until Next takes it, so repeated peeks give the same token. At
// the end or on an error nothing is held and the result of Read is passed on.
int TokenReader::Peek(const Token *&t, std::string &why) {
  if (!has_) {
    int r = Read(next_, why);
    if (r <= 0) return r;
    has_ = true;
  }
  t = &next_;
  return 1;
}

// A peeked token is moved out, so a pointer obtained from Peek must not be read after this call.
int TokenReader::Next(Token &out, std::string &why) {
  if (has_) {
    has_ = false;
    out = std::move(next_);
    return 1;
  }
  return Read(out, why);
}

// seg_ and pos_ mark the first unread byte and persist between calls. The result is 1 for a token,
// 0 when the segments are used up and -1 with a reason in why.
int TokenReader::Read(Token &out, std::string &why) {
  while (seg_ < last_) {
    const std::string_view seg = st_.segments[seg_];
    while (pos_ < seg.size() && (seg[pos_] == ' ' || seg[pos_] == '\t')) ++pos_;
    if (pos_ >= seg.size()) {
      ++seg_;
      pos_ = 0;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(seg[pos_]);
    CountAllocation();
    // Noted before a literal can advance seg_, so it is the segment where the token starts.
    out.segment = seg_;
    out.text.clear();
    if (c == '\'') {  // a literal, which may run on over continued line ends
      out.kind = Tok::Literal;
      ++pos_;
      while (true) {
        // Fetched again on each pass, because the literal may have moved on to the next segment.
        const std::string_view cur = st_.segments[seg_];
        if (pos_ >= cur.size()) {
          // The segments "'ab" and "cd'" yield one literal, ab and cd with a line feed between.
          // Running out of segments first means the closing quote is absent.
          if (++seg_ >= last_) {
            why = "a literal is not closed";
            return -1;
          }
          pos_ = 0;
          out.text.push_back('\n');
          continue;
        }
        char d = cur[pos_];
        // A quote always closes the literal; doubling it does not escape it. 'a''b' is read as two
        // literals, and a quote inside one is written \'.
        if (d == '\'') {
          ++pos_;
          return 1;
        }
        if (d == '\\') {
          // The escaped character must be in the same segment; an escape does not reach over a
          // continued line end.
          if (pos_ + 1 >= cur.size()) {
            why = "a backslash ends a line inside a literal";
            return -1;
          }
          char n = cur[pos_ + 1];
          out.text.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n);
          pos_ += 2;
        } else {
          out.text.push_back(d);
          ++pos_;
        }
      }
    }
    Tok k;
    switch (c) {
      case '(': k = Tok::LParen; break;
      case ')': k = Tok::RParen; break;
      case '<': k = Tok::LAngle; break;
      case '>': k = Tok::RAngle; break;
      case ',': k = Tok::Comma; break;
      case '=': k = Tok::Equals; break;
      case ';': k = Tok::Semicolon; break;
      default: k = Tok::Word; break;
    }
    out.kind = k;
    if (k != Tok::Word) {
      out.text.push_back(static_cast<char>(c));
      ++pos_;
      return 1;
    }
    // Control bytes also land in the default case. Without this test the word would be empty and
    // pos_ would not advance, so a caller would read the same spot forever.
    if (!kWordChars.is[c]) {
      why = "a control character outside a literal";
      return -1;
    }
    size_t j = pos_;
    while (j < seg.size() && kWordChars.is[static_cast<unsigned char>(seg[j])]) ++j;
    out.text.assign(seg.data() + pos_, j - pos_);
    // The scan stops at the segment end, so unlike a literal a word never runs on into the next
    // line.
    pos_ = j;
    return 1;
  }
  return 0;
}

bool Tokenize(const Statement &st, size_t first, size_t last, std::vector<Token> &out, std::string &why) {
  out.clear();
  out.reserve(16);  // a statement's line holds about a dozen tokens: grown once, not five times
  return TokenizeAppend(st, first, last, out, why);
}

// On a malformed statement the tokens read so far stay in out, so callers have to look at the
// result first. Reusing t after the move is fine because Read sets it anew.
bool TokenizeAppend(const Statement &st, size_t first, size_t last, std::vector<Token> &out, std::string &why) {
  TokenReader rd(st, first, last);
  Token t;
  int r;
  while ((r = rd.Next(t, why)) > 0) out.push_back(std::move(t));
  return r == 0;
}

// A text ending in a line feed yields a final empty line: "a\n" gives "a" and "".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t b = 0;
  while (true) {
    size_t e = text.find('\n', b);
    lines.emplace_back(text.substr(b, e == std::string_view::npos ? text.npos : e - b));
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  return lines;
}

// Fills own first, since the segments are views into its strings. Unlike SplitStatements it treats
// no trailing "-" as a continuation mark; the hyphen stays in the text.
void FromText(std::string_view text, Statement &st) {
  st.own = SplitLines(text);
  st.segments.assign(st.own.begin(), st.own.end());
  st.firstLine = 0;
}

bool TokenizeText(std::string_view text, std::vector<Token> &out, std::string &why) {
  Statement st;
  FromText(text, st);
  return Tokenize(st, 0, st.segments.size(), out, why);
}

// Takes an optional sign and digits only, with no blanks. On failure out is left untouched.
bool ParseLong(std::string_view s, int32_t &out) {
  if (s.empty() || s.size() > 12) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stops one above INT32_MAX so that -2147483648 can still be read; the range test below then
    // refuses the positive form. Stopping early also keeps v far from overflow.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

namespace {

// A plain decimal "[+-]digits[.digits]" of at most 15 digits is an integer below 2^53 over a
// power of ten that a double holds exactly, so one division rounds it as strtod does (both
// give the double nearest the decimal's value). False for any other form.
bool ParseShortDecimal(std::string_view s, double &out) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
  uint64_t d = 0;
  int digits = 0, decimals = 0;
  bool point = false, whole = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // Leading zeros count as digits too. A longer number is not refused here but left to strtod.
      if (++digits > 15) return false;
      d = d * 10 + static_cast<uint64_t>(c - '0');
      if (point) ++decimals;
      else whole = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Forms such as ".5" and "5." also go on to strtod.
  if (!whole || (point && decimals == 0)) return false;
  // For "-12.50" d is 1250 and decimals is 2, so 1250 / 100 gives 12.5 and the sign is put on
  // afterwards.
  const double v = static_cast<double>(d) / kTens[decimals];
  out = neg ? -v : v;
  return true;
}

}  // namespace

// Reads a plain decimal or a mantissa with a binary exponent: "1.5*2**4" is 1.5 times 16, or 24.
// Only finite results are accepted, and out is written only on success.
bool ParseNumber(std::string_view s, double &out) {
  if (s.empty() || s.size() > 64) return false;
  const size_t star = s.find("*2**");
  const std::string_view digits = star == std::string_view::npos ? s : s.substr(0, star);
  // Keeps out forms strtod would otherwise accept, such as leading blanks, hexadecimal, "inf" and
  // "nan".
  for (char c : digits)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  double m;
  if (!ParseShortDecimal(digits, m)) {
    // On the stack: every number of an assignment script comes through here.
    char mant[72];
    // A view has no terminating zero, which strtod needs. The 64-byte limit above leaves room for
    // it in mant.
    std::memcpy(mant, digits.data(), digits.size());
    mant[digits.size()] = '\0';
    errno = 0;
    char *end = nullptr;
    m = std::strtod(mant, &end);
    // All of the text has to be used: "1-2" passes the character test but stops at the second
    // sign. An empty mantissa, as in "*2**3", fails here too.
    if (end == mant || *end != '\0') return false;
  }
  if (star != std::string_view::npos) {
    int32_t e;
    if (!ParseLong(s.substr(star + 4), e) || e < -2200 || e > 2200) return false;
    const double mantissa = m;
    m = std::ldexp(m, e);
    // The largest double is written 2.00000000000000*2**1023 (its mantissa rounds up to 2):
    // a mantissa of at most 2 in the top binade stands for the largest double.
    if (!std::isfinite(m) && e == 1023 && std::fabs(mantissa) <= 2.0) m = std::copysign(DBL_MAX, mantissa);
  }
  // A decimal too large for a double, such as "1e999", comes back as infinity and is refused.
  if (!std::isfinite(m)) return false;
  out = m;
  return true;
}

}  // namespace detail

using namespace detail;

// Zero or a negative n switches the forced failure off.
void FailNthAllocation(int n) { detail::g_failCountdown = n > 0 ? n : 0; }

// After escaping, a text with line breaks or quotes fits in a one-line literal: it's becomes
// it\'s. The surrounding quotes are added by QuoteLiteral.
std::string EscapeLiteral(std::string_view text) {
  std::string o;
  o.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\'': o += "\\'"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default: o.push_back(c);
    }
  }
  return o;
}

std::string QuoteLiteral(std::string_view text) { return "'" + EscapeLiteral(text) + "'"; }

bool IsPlainName(std::string_view name) { return IsNameText(name); }

// A plain name stays bare; "a b" becomes 'a b', and the reserved word formula, in any case, is
// quoted as well.
std::string QuoteName(std::string_view name) {
  return IsNameText(name) ? std::string(name) : QuoteLiteral(name);
}

// The template table. The texts are this server's words; the ids and the order of the
// arguments are those the data manager passes. README.md lists what each one means.
static const TemplateInfo kTemplates[] = {
    {200, "BOUND %s %.17g %d", "kvkdm"},
    {219, "USE %s", "kvkdm"},
    {237, "#2048", "kvkdm"},
    {239, "#3 #0", "kvkdm"},
    {257, "EXPR(", "kvkdm"},
    {258, "DESCRIBE EXPRESSIONS -", "kvkdm"},
    {266, "ELEMENT NAMES %s", "kvkdm"},
    {271, "DEFINE %s VARIABLE %s", "kvkdm"},
    {272, "DEFINE %s RELATION %s", "kvkdm"},
    {273, "DEFINE %s FORMULA %s", "kvkdm"},
    {274, "FORMULA %s", "kvkdm"},
    {275, "ALIAS %s", "kvkdm"},
    {276, "END %s", "kvkdm"},
    {278, "VALUE ", "kvkdm"},
    {279, "DEFINE %s DIMENSION ", "kvkdm"},
    {281, "OPEN(%s)", "kvkdm"},
    {282, "CHANGE %s", "kvkdm"},
    {283, "RENAME %s %s", "kvkdm"},
    {284, "ELEMENT NAME %s %s %d", "kvkdm"},
    {285, "ELEMENT POSITION %s %s %s%s%s", "kvkdm"},
    {286, "ELEMENT COUNT %s", "kvkdm"},
    {287, "ELEMENT DELETE %s %d", "kvkdm"},
    {288, "ELEMENT ADD %s '%s'", "kvkdm"},
    {289, "%s BEFORE %d", "kvkdm"},
    {290, "ELEMENT RENAME %s %d '%s'", "kvkdm"},
    {296, "ELEMENT DELETE %s ALL", "kvkdm"},
    {297, "DESCRIBE DIMENSIONS -", "kvkdm"},
    {298, "DESCRIBE VARIABLES -", "kvkdm"},
    {300, "NA", "kvkdm"},
    {307, "INTEGER", "kvkdm"},
    {308, "SHORTINT", "kvkdm"},
    {309, "DECIMAL", "kvkdm"},
    {310, "SHORTDEC", "kvkdm"},
    {311, "TEXT", "kvkdm"},
    {312, "NAME8", "kvkdm"},
    {320, "WIDTH", "kvkdm"},
    {321, "DEFINED", "kvkdm"},
    {327, "UPTO", "kvkdm"},
    {328, "NULL", "kvkdm"},
    {333, "YES", "kvkdm"},
    {334, "NO", "kvkdm"},
    {402, ";", "kvkdm"},
    {201, "CONTEXT CREATE %s", "kvkdc"},
    {204, "CONTEXT END %s %s", "kvkdc"},
    {206, "CONTEXT SAVE %s %s", "kvkdc"},
    {253, "CONTEXT LOAD %s %s %d %d", "kvkdc"},
};

std::span<const TemplateInfo> Templates() { return kTemplates; }

const TemplateInfo *FindTemplate(uint16_t id) {
  for (const auto &t : kTemplates)
    if (t.id == id) return &t;
  return nullptr;
}

// Lists the conversion letters in argument order: "BOUND %s %.17g %d" gives "s g d". Flags, width
// and precision are skipped, %% takes no argument, and a letter outside the known set shows as
// "?".
std::string ConversionsOf(std::string_view f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    ++i;
    if (i < f.size() && f[i] == '%') continue;
    while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) ++i;
    while (i < f.size() && (f[i] >= '0' && f[i] <= '9')) ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      while (i < f.size() && (f[i] >= '0' && f[i] <= '9')) ++i;
    }
    char c = i < f.size() ? f[i] : '?';
    if (std::string_view("sdgfec").find(c) == std::string_view::npos) c = '?';
    if (!out.empty()) out.push_back(' ');
    out.push_back(c);
  }
  return out;
}

// Succeeds only when the arguments match the template in number, order and type. On failure out
// may hold a partly filled text, so it must not be used then.
bool FillTemplate(uint16_t id, std::initializer_list<TemplateArg> args, std::string &out) {
  out.clear();
  const TemplateInfo *t = FindTemplate(id);
  if (!t) return false;
  std::string_view f = t->text;
  auto it = args.begin();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out.push_back(f[i]);
      continue;
    }
    ++i;
    if (i < f.size() && f[i] == '%') {
      out.push_back('%');
      continue;
    }
    size_t convStart = i - 1;
    while (i < f.size() && std::string_view("-+ #0.123456789").find(f[i]) != std::string_view::npos) ++i;
    if (i >= f.size() || it == args.end()) return false;
    char c = f[i];
    const TemplateArg &a = *it++;
    if (c == 's') {
      if (!std::holds_alternative<std::string_view>(a)) return false;
      // Inserted as given. Where the template writes the quotes itself, as in '%s', the argument
      // has to be escaped already to read back as the same literal.
      out += std::get<std::string_view>(a);
    } else if (c == 'd') {
      if (!std::holds_alternative<int32_t>(a)) return false;
      out += std::to_string(std::get<int32_t>(a));
    } else if (c == 'g') {
      if (!std::holds_alternative<double>(a)) return false;
      // Copies the whole conversion, such as "%.17g", because snprintf needs a terminated format.
      std::string conv(f.substr(convStart, i - convStart + 1));
      char buf[64];
      int n = std::snprintf(buf, sizeof buf, conv.c_str(), std::get<double>(a));
      // A number that does not fit the buffer is refused rather than cut short.
      if (n < 0 || n >= static_cast<int>(sizeof buf)) return false;
      out += buf;
    } else {
      return false;
    }
  }
  // Arguments left over are an error, just like too few.
  return it == args.end();
}

// "1, 3 UPTO 5" appends 1, 3, 4 and 5. needItem is set at the start and after a comma, so leading
// and doubled commas are refused, while an empty list passes and adds nothing.
bool detail::ReadLimitItems(TokenReader &rd, int32_t count, std::vector<int32_t> &out, std::string &why) {
  bool needItem = true, any = false;
  Token t;
  const Token *peek = nullptr;
  int r;
  while ((r = rd.Next(t, why)) > 0) {
    if (t.kind == Tok::Comma) {
      if (needItem) {
        why = "an empty item";
        return false;
      }
      needItem = true;
      continue;
    }
    int32_t v, w;
    if (t.kind != Tok::Word || !ParseLong(t.text, v)) {
      why = "an item is not a number: " + t.text;
      return false;
    }
    // A single value is treated as a run that ends where it starts.
    w = v;
    int p = rd.Peek(peek, why);
    if (p < 0) return false;
    if (p > 0 && peek->kind == Tok::Word && EqualNoCase(peek->text, "UPTO")) {
      // Takes the UPTO just peeked at, which cannot fail; the next read fetches the end of the
      // run.
      rd.Next(t, why);
      if (rd.Next(t, why) <= 0 || t.kind != Tok::Word || !ParseLong(t.text, w)) {
        why = "a run without its end";
        return false;
      }
    }
    // Tested before the run is expanded, so one run adds at most count + 1 values. A run that goes
    // backwards is refused too.
    if (v < 0 || w < v || w > count) {
      why = "a value outside the dimension";
      return false;
    }
    CountAllocation();
    // The wider counter lets a run end at INT32_MAX without overflowing on the last step.
    for (int64_t x = v; x <= w; ++x) out.push_back(static_cast<int32_t>(x));
    needItem = false;
    any = true;
  }
  if (r < 0) return false;
  if (needItem && any) {
    why = "the items end with a comma";
    return false;
  }
  return true;
}

// Clears out first, whereas ReadLimitItems appends to what is there.
bool ParseLimitItems(std::string_view text, int32_t count, std::vector<int32_t> &out, std::string &why) {
  out.clear();
  Statement st;
  FromText(text, st);
  TokenReader rd(st, 0, st.segments.size());
  return ReadLimitItems(rd, count, out, why);
}

Endpoint::~Endpoint() = default;

// Records each script and hands out the queued replies in order; once they are used up, a default
// Reply is returned.
Reply ScriptedResponder::Run(const std::vector<std::string> &lines, SessionId) {
  scripts.push_back(lines);
  if (next_ < replies_.size()) return replies_[next_++];
  return Reply{};
}

void ScriptedResponder::QueueRefusal(std::string why) {
  Reply r;
  r.refused = true;
  r.error = why;
  r.printed.push_back("ERROR " + why);
  replies_.push_back(std::move(r));
}

}  // namespace kvserver
