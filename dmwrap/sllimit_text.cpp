// The KV_SLLIMIT script writer: statements closed by the length rule, the whole bounded.
#include "wrap.h"

namespace dmw {

namespace {
// Turns a list of names into KV_SLLIMIT calls and limits the size of the result. BuildSLLimit puts
// names and dimension into quoted literals as they come, so callers must run EscapeLiteral on them
// first. KEEP gives one statement; the other modes split the names over several.
constexpr size_t kMaxScript = 32000;  // DMWRAP_SL_MAX
}

std::string EscapeLiteral(const std::string &s) {
  if (s.find_first_of("\\'") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 8);
  // Backslashes go first; otherwise those added before apostrophes would be doubled too. it's
  // becomes it\'s.
  for (char c : s) {
    if (c == '\\') out += '\\';
    out += c;
  }
  std::string done;
  done.reserve(out.size() + 8);
  for (char c : out) {
    if (c == '\'') done += '\\';
    done += c;
  }
  return done;
}

SLResult BuildSLLimit(const std::string &dim, int16_t mode, const std::vector<std::string> &names,
                      std::string &out) {
  out.clear();
  if (names.empty()) {
    if (mode != 0) return SLResult::Failed;
    // The dimension stands outside any literal here, so DMMakeSLLimit passes it unescaped for an
    // empty list.
    out = "LIMIT " + dim + " TO NULL";
    return SLResult::Ok;
  }
  const char *first = mode == 1 ? "ADD" : mode == 2 ? "KEEP" : mode == 3 ? "DELETE" : "SELECT";
  const char *further = mode == 3 ? "DELETE" : "ADD";
  auto head = [&](const char *word) { return "CALL KV_SLLIMIT('" + dim + "','" + word + "', '"; };

  if (mode == 2) {
    std::string st = head(first);
    for (const std::string &v : names) {
      st += v;
      st += "-\n";
      if (st.size() > kMaxScript) return SLResult::Overflow;
    }
    // Drops the last separator, two characters long; the closing pair restores the size just
    // checked.
    st.resize(st.size() - 2);
    st += "')";
    out = std::move(st);
    return SLResult::Ok;
  }

  std::string st = head(first);
  size_t k = 0;
  bool open = true;
  auto close = [&]() {
    st.resize(st.size() - 2);
    st += "')";
    if (!out.empty()) out += '\n';
    out += st;
    k = 0;
    open = false;
    return out.size() <= kMaxScript;
  };
  for (size_t i = 0; i < names.size(); ++i) {
    if (!open) {
      st = head(further);
      open = true;
    }
    st += names[i];
    st += "\\n";
    ++k;
    // The limit shrinks by 4 per name. With a 31-character head and 8-character names, 17 names
    // give 201 against 202, and the 18th closes the statement at 211 against 198.
    if (static_cast<long long>(st.size()) > 270 - 4 * static_cast<long long>(k) || i + 1 == names.size()) {
      if (!close()) {
        out.clear();
        return SLResult::Overflow;
      }
    }
  }
  return SLResult::Ok;
}

}  // namespace dmw
