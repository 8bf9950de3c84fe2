// Which file of a set holds a keyword or a context number.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer.h"

namespace kvhelp {

// Opens the help file `name` (through its "WINHELP.INI" directory when it has no
// backslash) and its internal file; false when either does not open.
bool OpenHelpFileSystem(OpenHelpFile &f, const std::string &name, const char *internalName);

// The first entry of `block` (`delivered` bytes read) equal to `keyword` without regard to
// case.
bool PageHoldsKeyword(const uint8_t *block, size_t delivered, const char *keyword);

// The first name of `names` whose keyword index holds `keyword`, else the first name;
// nothing for an empty list or when no block buffer can be had.
std::optional<std::string> FindKeywordFile(const Viewer &v, const std::vector<std::string> &names,
                                           const char *keyword);

// The first name of `names` whose context map holds `context`, else the first name;
// nothing for an empty list.
std::optional<std::string> FindContextFile(const Viewer &v, const std::vector<std::string> &names,
                                           uint32_t context);

}  // namespace kvhelp
