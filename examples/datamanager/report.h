// How kv-demo tells a person what it did: numbered sections, one line per step ("ok" or
// "FAIL" and what the step did), indented notes, and readable forms of handles, data
// values, element names, index lists and error-stack entries, all read back through the
// public interfaces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <kvdmdata.h>

namespace demo {

// Counts the failed steps; the program's exit code follows from it.
class Report {
 public:
  void Section(const char *title);
  // "ok" or "FAIL" and what the step did; returns `ok`.
  bool Step(bool ok, const std::string &what);
  void Note(const std::string &text) const;
  int failures() const { return failures_; }

 private:
  int section_ = 0;
  int failures_ = 0;
};

std::string Hex(uint64_t v, int digits = 8);
std::string Quoted(const std::string &s);
// The object's name of a slot (0 or 1), "(none)" when it has none.
std::string ObjName(uint32_t handle, int slot = 0);
// A data value as a person reads it: "number 1234.5", "long 42", "NA", "text 'Best'",
// "not data 0x7C01 (a position outside the dimension)".
std::string ValueText(DM_DATA v);
// The text of a text line handle, or of the lines of a text joined by " | ".
std::string TextOf(uint32_t text);
// The lines of a text (script) handle.
std::vector<std::string> LinesOf(uint32_t text);
// The entries of an index list: "[0, 2, 3]".
std::string EntriesOf(uint32_t indexList);
// The storage form of an index list, read from its flags: "local", "on the server", "all".
std::string FormOf(uint32_t indexList);
// A threshold as a person reads it ("no limit" for 0x7FFFFFFF).
std::string ThresholdText(int32_t value);
// The name of a task message.
const char *TaskMessageName(uint16_t msg);

}  // namespace demo
