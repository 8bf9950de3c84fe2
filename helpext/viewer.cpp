// Keeping the viewer's table: a copy of its slots under a lock, since the viewer may hand a
// new table over while a search on another thread reads the old one.
#include "viewer.h"

#include <mutex>

namespace kvhelp {

namespace {
struct Kept {
  std::mutex lock;
  HELP_ENTRY entries[HELP_TABLE_SLOTS] = {};
  bool held = false;
};

Kept &kept() {
  static Kept k;
  return k;
}

template <typename T>
T entry(const HELP_ENTRY *e, int n) {
  return reinterpret_cast<T>(e[n]);
}
}  // namespace

int32_t StoreHelpCallbacks(const HELP_ENTRY *table) {
  if (!table) return 1;  // nothing handed over: the earlier copy stays
  Kept &k = kept();
  std::lock_guard<std::mutex> g(k.lock);
  for (int i = 1; i < HELP_TABLE_SLOTS; ++i) k.entries[i] = table[i];
  k.held = true;
  return 1;
}

bool HeldViewer(Viewer &out) {
  Kept &k = kept();
  std::lock_guard<std::mutex> g(k.lock);
  if (!k.held) return false;
  Viewer v;
  v.openFileSystem = entry<HELP_OPEN_FS_PROC>(k.entries, HELP_ENTRY_OPEN_FS);
  v.closeFileSystem = entry<HELP_CLOSE_FS_PROC>(k.entries, HELP_ENTRY_CLOSE_FS);
  v.openFile = entry<HELP_OPEN_FILE_PROC>(k.entries, HELP_ENTRY_OPEN_FILE);
  v.closeFile = entry<HELP_CLOSE_FILE_PROC>(k.entries, HELP_ENTRY_CLOSE_FILE);
  v.read = entry<HELP_READ_PROC>(k.entries, HELP_ENTRY_READ);
  v.seek = entry<HELP_SEEK_PROC>(k.entries, HELP_ENTRY_SEEK);
  v.size = entry<HELP_SIZE_PROC>(k.entries, HELP_ENTRY_SIZE);
  v.error = entry<HELP_ERROR_PROC>(k.entries, HELP_ENTRY_ERROR);
  v.command = entry<HELP_COMMAND_PROC>(k.entries, HELP_ENTRY_COMMAND);
  if (!v.openFileSystem || !v.closeFileSystem || !v.openFile || !v.closeFile || !v.read ||
      !v.seek || !v.size || !v.error || !v.command)
    return false;
  out = v;
  return true;
}

OpenHelpFile::~OpenHelpFile() {
  if (file_) v_.closeFile(file_);
  if (fs_) v_.closeFileSystem(fs_);
}

bool OpenHelpFile::open(const char *path, const char *internalName) {
  fs_ = v_.openFileSystem(path, HELP_OPEN_READ_ONLY);
  if (!fs_) return false;
  file_ = v_.openFile(fs_, internalName, HELP_OPEN_READ_ONLY);
  return file_ != nullptr;
}

}  // namespace kvhelp
