// The error call: one entry on the calling process's error stack per call, its module name
// taken from the data manager's string table (the library id is a string id there), the
// error id the location code, the message a sentence that says what went wrong (numbers only
// for a pair it does not know). Every call is also kept in the journal for tests.
#include <cstdio>

#include <kveh.h>

#include "error_texts.h"
#include "store.h"

namespace {

const char *LibraryFallback(uint16_t id) {
  switch (id) {
    case 191: return "KVBDM.DLL";
    case 192: return "KVKDM.DLL";
    case 193: return "KVEDM.DLL";
    case 194: return "KVDDM.DLL";
    case 195: return "KVKDC.DLL";
    default: return "KVBDM.DLL";
  }
}

}  // namespace

using namespace bdm;

KVBDM_API int16_t BDM_Error(int16_t kind, uint16_t message, uint16_t library, uint16_t location, int32_t cls,
                            uint16_t severity) {
  ++S().errorCalls;
  char module[64] = {0};
  if (win::LoadStringA(S().edm, library, module, int(sizeof module)) <= 0)
    std::snprintf(module, sizeof module, "%s", LibraryFallback(library));
  char text[96];
  if (const char *known = ErrorText(library, kind, message))
    std::snprintf(text, sizeof text, "%s", known);
  else
    std::snprintf(text, sizeof text, "kind %d message %u", int(kind), unsigned(message));
  int16_t pushed = EH_StackPush(nullptr, text, module, location, uint32_t(cls), severity);
  try {
    S().errors.push_back(BDM_ERROR_ENTRY{kind, message, library, location, cls, severity, pushed});
  } catch (...) {
  }
  return pushed;
}
