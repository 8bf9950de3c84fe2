// The text of the command script that defines a new server dimension: up to four lines from
// the server data manager's templates. Kept apart from the sending so that the exact lines
// can be checked without a server.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace edm {

constexpr int kLineRoom = 200;     // each line is formatted into this many characters
constexpr int kTemplateRoom = 100;  // templates load into this many
constexpr int kTypeWordRoom = 20;   // type words load into this many

// Loads template `id` into buf (at most cch-1 bytes); returns the length, 0 when missing.
using TemplateLoader = std::function<int(unsigned id, char *buf, int cch)>;
// Appends the list of base dimensions at `end` with `room` characters left; 0 = done.
using DimListWriter = std::function<int(char *end, int room)>;

enum class DefineFailure { None, Line1, Line2, Line3, Line4, DimList };

struct DefinitionScript {
  std::vector<std::string> lines;
  DefineFailure failure = DefineFailure::None;
};

// Template id of the type word of an element type: 312 names, 311 text, 307 integer;
// 0 for a composite (6) or any other type, which takes no word.
unsigned TypeWordTemplate(int16_t elementType);

// Composes the definition: line 1 template 219 (DF name), line 2 template 279 (slot-0
// name) followed by the type word, or for a composite with bases the list that
// `writeBases` appends; line 3 template 275 (slot-1 name) only when the two names differ
// (case counts); line 4 template 276 (slot-0 name). A line that cannot be formatted in
// 200 characters, a missing template, or an empty name fails at that line; a name that is
// not one command word goes in as a literal (QuoteName); a failed list is DimList.
DefinitionScript ComposeDefinition(const TemplateLoader &load, const char *dfName,
                                   const char *name0, const char *name1, int16_t elementType,
                                   bool hasBases, const DimListWriter &writeBases);

// Line 1 alone (template 219 with the DF name); false when it cannot be made.
bool ComposeLine1(const TemplateLoader &load, const char *dfName, std::string &line);

// The answer the server must give on reply line 1: template 321 and one blank.
std::string AcceptedAnswer(const TemplateLoader &load);

// strncmp of at most n characters: 0 when equal.
int StrCompareN(const char *a, const char *b, int n);

}  // namespace edm
