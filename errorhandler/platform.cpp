// The platform calls of kveh: string resources and registration from the module service,
// case-insensitive comparison from the text service.
#include "platform.h"

#include "dialog_templates.h"

#include <win/module.h>
#include <win/text.h>

namespace eh::platform {

namespace {
EH_HMODULE &ownModuleSlot() {
  static EH_HMODULE module = nullptr;
  return module;
}
}  // namespace

int loadString(EH_HMODULE module, uint16_t id, char *buf, int size) {
  if (size <= 0) return 0;
  buf[0] = '\0';
  int n = win::LoadStringA(module, id, buf, size);
  if (n < 0) n = 0;
  if (n >= size) n = size - 1;
  buf[n] = '\0';
  return n;
}

EH_HMODULE ownModule() { return ownModuleSlot(); }

void registerOwnModule() {
  // kveh carries no string table of its own; its module is where its dialogs live.
  ownModuleSlot() =
      win::RegisterModule("KVEH.DLL", nullptr, 0, reinterpret_cast<const void *>(&ownModule));
  if (ownModuleSlot()) dialogs::registerTemplates(ownModuleSlot());
}

bool equalIgnoringCase(const char *a, const char *b) { return win::lstrcmpiA(a, b) == 0; }

}  // namespace eh::platform
