// The help viewer's side, as a stand-in: the function table a viewer hands its extensions,
// over help files in the viewer's published file format read from disk (the container with
// its internal directory, internal files, B-trees). Names are opened as given, with '\'
// read as '/'. A file that is short or damaged (truncated, a count or an offset past its
// page or past the file) is refused on opening, with the viewer's error recorded; nothing
// is ever read out of bounds. The journal and the fault switches below are for tests and
// demonstrations: what an extension called, what it was refused, what it asked to show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <helpviewer/table.h>

namespace helpviewer {

// The viewer's table: HELP_TABLE_SLOTS slots; entries 1-5, 7, 9, 13 and 16 work; every
// other slot (0 included) is a stub that records the call as unexpected. Valid for the life
// of the process.
const HELP_ENTRY *FunctionTable();

// A help command given through entry 16.
struct HelpCommand {
  std::string file;     // the help file named
  uint16_t command = 0;
  uintptr_t data = 0;
  std::string keyword;  // HELP_CMD_KEY: the text `data` pointed to
};

// A file or internal file the viewer refused to open, with why.
struct Refusal {
  std::string name;    // the help file as given (and the internal file, after a '>')
  std::string reason;
};

struct Journal {
  std::vector<std::string> opened;     // every name entry 1 received, as given
  std::vector<std::string> internal;   // every internal name entry 3 received
  std::vector<int16_t> errors;         // entry 13's error numbers
  std::vector<HelpCommand> commands;   // entry 16's commands
  std::vector<Refusal> refusals;       // the viewer's own errors
  std::vector<int> unexpected;         // unused slots that were called
  int calls[HELP_TABLE_SLOTS] = {};    // calls per entry
};

// What happened since the last Reset.
Journal GetJournal();
// Clears the journal and the fault switches; handles still open stay open.
void Reset();
// File systems and internal files open now.
size_t OpenHandles();
// The n-th call of `entry` from now fails (1 = the next one), as the viewer reports a
// failure: a null handle or -1. 0 switches it off.
void FailCall(int entry, int n);
// Reads deliver at most `bytes` each (0 = no limit), to show short reads.
void LimitReads(int32_t bytes);

}  // namespace helpviewer
