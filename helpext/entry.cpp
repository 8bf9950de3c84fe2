// The library's entry points for the viewer's macros: the viewer's messages, FINDKEY and
// FINDCONTEXT, and the found-file buffer they post. No exception leaves an entry point.
#include <cstring>

#include <kvhelp.h>
#include <win/ui_dialogproc.h>

#include "help_set.h"
#include "search.h"
#include "viewer.h"

namespace kvhelp {
namespace {

// The name posted by the last successful FINDKEY or FINDCONTEXT; the receiving window reads
// it when the message arrives.
char foundFile[KVHELP_FOUND_FILE_SIZE];

// The set's answer, posted; nothing for a name that does not fit the buffer (receivers copy
// it into buffers of that size).
void post(const std::string &name, uint32_t window) {
  if (name.size() >= sizeof foundFile) return;
  std::memcpy(foundFile, name.c_str(), name.size() + 1);
  auto target = reinterpret_cast<win::HWND>(static_cast<uintptr_t>(window));
  win::PostMessageA(target, KVHELP_WM_FOUNDFILE, 0, reinterpret_cast<win::LPARAM>(foundFile));
}

// The set of the section, or nothing after reporting that it names no file.
bool readSet(const Viewer &v, const char *settingsFile, const char *section,
             std::vector<std::string> &names) {
  names = ReadHelpFileSet(settingsFile, section);
  if (!names.empty()) return true;
  v.error(KVHELP_ERR_NO_HELP_FILES);
  return false;
}

}  // namespace
}  // namespace kvhelp

using namespace kvhelp;

KVHELP_API int16_t WEP(int16_t) { return 1; }

KVHELP_API int32_t LDLLHANDLER(uint16_t message, intptr_t param1, intptr_t) {
  switch (message) {
    case KVHELP_DW_WHATMSG: return KVHELP_DC_CALLBACKS;
    case KVHELP_DW_CALLBACKS: return StoreHelpCallbacks(reinterpret_cast<const HELP_ENTRY *>(param1));
    default: return 1;
  }
}

KVHELP_API void FINDKEY(const char *settingsFile, const char *section, const char *keyword,
                        uint32_t window) {
  try {
    Viewer v;
    if (!HeldViewer(v)) return;
    std::vector<std::string> names;
    if (!readSet(v, settingsFile, section, names) || !keyword) return;
    if (std::optional<std::string> found = FindKeywordFile(v, names, keyword)) post(*found, window);
  } catch (...) {
    // Out of memory: no answer, as when no block buffer can be had.
  }
}

KVHELP_API void FINDCONTEXT(const char *settingsFile, const char *section, uint32_t context,
                            uint32_t window) {
  try {
    Viewer v;
    if (!HeldViewer(v)) return;
    std::vector<std::string> names;
    if (!readSet(v, settingsFile, section, names)) return;
    if (std::optional<std::string> found = FindContextFile(v, names, context)) post(*found, window);
  } catch (...) {
    // Out of memory: no answer.
  }
}
