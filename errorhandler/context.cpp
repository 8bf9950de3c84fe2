// The process-wide state of kveh and the work done when the library loads and unloads.
#include "context.h"

#include "platform.h"

namespace eh {

ProcessState &state() {
  alignas(ProcessState) static unsigned char storage[sizeof(ProcessState)];
  static ProcessState *s = ::new (storage) ProcessState();
  return *s;
}

const char *Context::validate() const {
  if (users == 0) return "context without users";
  if (const char *why = stack.validate()) return why;
  return strings.validate();
}

namespace {
__attribute__((constructor)) void kvehLoad() {
  state();
  platform::registerOwnModule();
}

// At unload the saved-error slot is emptied; the context is forgotten, not released, so a
// late caller finds its texts still valid.
__attribute__((destructor)) void kvehUnload() { state().saved.clear(); }
}  // namespace

}  // namespace eh
