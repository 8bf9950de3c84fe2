// The viewer's function table as kvhelp keeps it: entries 1 to 16, copied when the viewer
// hands the table over, typed for the calls kvhelp makes. Nothing is called through the
// table before it has been handed over.
#pragma once
#include <helpviewer/table.h>

namespace kvhelp {

struct Viewer {
  HELP_OPEN_FS_PROC openFileSystem = nullptr;
  HELP_CLOSE_FS_PROC closeFileSystem = nullptr;
  HELP_OPEN_FILE_PROC openFile = nullptr;
  HELP_CLOSE_FILE_PROC closeFile = nullptr;
  HELP_READ_PROC read = nullptr;
  HELP_SEEK_PROC seek = nullptr;
  HELP_SIZE_PROC size = nullptr;
  HELP_ERROR_PROC error = nullptr;
  HELP_COMMAND_PROC command = nullptr;
};

// Copies entries 1-16 of `table` (HELP_TABLE_SLOTS slots, indexed by entry number),
// replacing any earlier copy; answers 1.
int32_t StoreHelpCallbacks(const HELP_ENTRY *table);

// The kept table; false (and `out` untouched) before one was handed over, or when an entry
// kvhelp calls is missing.
bool HeldViewer(Viewer &out);

// An internal file of a help file, open for reading; closes both on destruction.
class OpenHelpFile {
 public:
  explicit OpenHelpFile(const Viewer &v) : v_(v) {}
  ~OpenHelpFile();
  OpenHelpFile(const OpenHelpFile &) = delete;
  OpenHelpFile &operator=(const OpenHelpFile &) = delete;
  // Opens the help file at `path` and its internal file `internalName`; false when either
  // does not open (what did open is closed again by the destructor).
  bool open(const char *path, const char *internalName);
  HELP_HF file() const { return file_; }

 private:
  const Viewer &v_;
  HELP_HFS fs_ = nullptr;
  HELP_HF file_ = nullptr;
};

}  // namespace kvhelp
