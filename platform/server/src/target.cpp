// What a script works on, read by the language's own statement and token reader, so that a
// client that routes scripts between servers sees the names exactly as the server will
// (quoted names with blanks or apostrophes included).
#include <new>

#include "kvserver.h"
#include "language.h"

namespace kvserver {

using detail::EqualNoCase;
using detail::Statement;
using detail::Tok;
using detail::Token;
using detail::TokenReader;

ScriptTarget ReadScriptTarget(const std::vector<std::string> &lines) {
  ScriptTarget target;
  try {
    std::vector<Statement> statements;
    std::string why;
    if (!detail::SplitStatements(lines, statements, why)) return target;
    for (const Statement &st : statements) {
      // The first four tokens say all: "LIMIT d", "STATUS d", "CONTEXT verb c d".
      TokenReader reader(st, 0, st.segments.size());
      std::vector<Token> t;
      Token tok{Tok::Word, {}, 0};
      while (t.size() < 4 && reader.Next(tok, why) == 1) t.push_back(tok);
      auto word = [&](size_t k, const char *w) { return t.size() > k && t[k].kind == Tok::Word && EqualNoCase(t[k].text, w); };
      auto name = [&](size_t k) { return t.size() > k && (t[k].kind == Tok::Word || t[k].kind == Tok::Literal); };
      if (target.context.empty() && word(0, "CONTEXT") && name(2)) target.context = t[2].text;
      if ((word(0, "LIMIT") || word(0, "STATUS")) && name(1)) {
        target.dimension = t[1].text;
        return target;
      }
      if (word(0, "CONTEXT") && !word(1, "CREATE") && name(3)) {
        target.dimension = t[3].text;
        return target;
      }
    }
  } catch (const std::bad_alloc &) {
    return ScriptTarget{};
  }
  return target;
}

}  // namespace kvserver
