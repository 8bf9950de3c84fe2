// Composition of the dimension definition script (see define_script.h).
#include "define_script.h"

#include <cstring>

#include "format.h"

namespace edm {

// Builds the definition line by line from loaded templates, stopping at the first step that fails.
// Lines finished before that stay in the result, so failure has to be checked before lines are
// used. One template buffer and one line buffer serve all steps, so each line is copied out before
// the next is formatted.
unsigned TypeWordTemplate(int16_t elementType) {
  switch (elementType) {
    case 0: return 312;
    case 3: return 311;
    case 2048: return 307;
    default: return 0;
  }
}

namespace {
// A template that fails to load would make the check or the command meaningless, so a
// missing one fails the step instead of being used as "".
bool Load(const TemplateLoader &load, unsigned id, char *buf, int cch) {
  // Calling an empty std::function would throw, so an unset loader counts as a missing template.
  return load && load(id, buf, cch) > 0;
}
}  // namespace

bool ComposeLine1(const TemplateLoader &load, const char *dfName, std::string &out) {
  char tmpl[kTemplateRoom];
  char line[kLineRoom];
  std::string df;
  if (!QuotePath(dfName, df) || !Load(load, 219, tmpl, sizeof tmpl) ||
      FormatTemplate(line, sizeof line, tmpl, {df.c_str()}) < 0)
    return false;
  out = line;
  return true;
}

DefinitionScript ComposeDefinition(const TemplateLoader &load, const char *dfName,
                                   const char *name0, const char *name1, int16_t elementType,
                                   bool hasBases, const DimListWriter &writeBases) {
  DefinitionScript out;
  char tmpl[kTemplateRoom];
  char line[kLineRoom];
  name0 = name0 ? name0 : "";
  name1 = name1 ? name1 : "";

  std::string first;
  if (!ComposeLine1(load, dfName, first)) {
    out.failure = DefineFailure::Line1;
    return out;
  }
  out.lines.push_back(std::move(first));

  // word0 is kept because the last line uses the quoted slot-0 name again.
  std::string word0, word1;
  if (!QuoteName(name0, word0) || !Load(load, 279, tmpl, sizeof tmpl) ||
      FormatTemplate(line, sizeof line, tmpl, {word0.c_str()}) < 0) {
    out.failure = DefineFailure::Line2;
    return out;
  }
  if (elementType == 6) {
    if (hasBases) {
      size_t used = std::strlen(line);
      // The writer appends in place and is told what is left: after 60 characters, 140 of the 200,
      // terminator included.
      if (!writeBases || writeBases(line + used, kLineRoom - static_cast<int>(used)) != 0) {
        out.failure = DefineFailure::DimList;
        return out;
      }
      // Ends the text even if the writer filled its whole room.
      line[kLineRoom - 1] = '\0';
    }
  } else if (unsigned word = TypeWordTemplate(elementType); word != 0) {
    char type[kTypeWordRoom];
    // The 1 is for the terminator: 194 characters plus a word of 5 just fit, 195 plus 5 fail.
    if (!Load(load, word, type, sizeof type) || std::strlen(line) + std::strlen(type) + 1 > sizeof line) {
      out.failure = DefineFailure::Line2;
      return out;
    }
    std::strcat(line, type);
  }
  out.lines.emplace_back(line);

  // Compares the names as given, before quoting; two null or empty names count as equal.
  if (std::strcmp(name1, name0) != 0) {
    if (!QuoteName(name1, word1) || !Load(load, 275, tmpl, sizeof tmpl) ||
        FormatTemplate(line, sizeof line, tmpl, {word1.c_str()}) < 0) {
      out.failure = DefineFailure::Line3;
      return out;
    }
    out.lines.emplace_back(line);
  }

  if (!Load(load, 276, tmpl, sizeof tmpl) || FormatTemplate(line, sizeof line, tmpl, {word0.c_str()}) < 0) {
    out.failure = DefineFailure::Line4;
    return out;
  }
  out.lines.emplace_back(line);
  return out;
}

std::string AcceptedAnswer(const TemplateLoader &load) {
  char tmpl[kTemplateRoom];
  // Without the template the answer is empty, not a lone blank, so a caller can tell that there is
  // nothing to compare with.
  if (!Load(load, 321, tmpl, sizeof tmpl)) return {};
  return std::string(tmpl) + " ";
}

int StrCompareN(const char *a, const char *b, int n) {
  // A negative n would become a huge size_t in the cast below.
  if (n <= 0) return 0;
  return std::strncmp(a ? a : "", b ? b : "", static_cast<size_t>(n));
}

}  // namespace edm
