// Reading localized resource libraries: text files of string tables, never code.
//
//   KVRES 1
//   # a comment
//   STRINGTABLE
//   101 "Datei \"%s\" fehlt\n"
//   END
//
// Ids are decimal 0-65535; texts are quoted with the escapes \n \t \r \\ \" \' and \xHH
// (one or two hex digits, never 00), so any byte of a code page can be written. Several
// tables may follow each other; for a repeated id the first text wins. Blank lines and
// lines starting with '#' are ignored; CRLF is accepted. Anything else makes the whole
// file unreadable, so a damaged library is refused rather than half used.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace win::detail {

// Parses the text of a resource library; false when it is not one.
bool ParseResourceText(const std::string &text, std::map<uint16_t, std::string> &strings);
// Reads and parses the file at `path` (at most 16 MiB); false when it cannot.
bool ReadResourceFile(const std::string &path, std::map<uint16_t, std::string> &strings);

}  // namespace win::detail
