// The help-file set (the key names of a section of a settings file) and where the viewer
// finds a file of it (section "Files" of "WINHELP.INI").
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kvhelp {

constexpr size_t kSetBuffer = 1024;  // the key names are read into this many bytes
constexpr size_t kPathBuffer = 260;  // paths and found names, terminator included

// The names of the set in key order; empty for a missing file or section, or null
// arguments. A name cut by the 1024-byte limit is dropped.
std::vector<std::string> ReadHelpFileSet(const char *settingsFile, const char *section);

// The path the viewer opens `name` by: a name with a backslash as it stands; otherwise,
// when section "Files" of "WINHELP.INI" gives its directory, that directory, a backslash
// (unless it ends with one) and the name. Nothing when the path would not fit in 260 bytes.
std::optional<std::string> HelpFilePath(const std::string &name);

}  // namespace kvhelp
