// What kveh takes from the platform's module service: string loading and registering its
// own module. Kept in one place so that the rest of kveh does not depend on its form.
#pragma once
#include <kveh.h>

namespace eh::platform {

// Copies string `id` of `module` into buf (at most size-1 bytes and a terminator); the
// number of bytes copied, 0 when the module holds no such string.
int loadString(EH_HMODULE module, uint16_t id, char *buf, int size);

// kveh's own module, registered at load (null until then).
EH_HMODULE ownModule();
void registerOwnModule();

// Case-insensitive equality of two texts, as the system compares module names.
bool equalIgnoringCase(const char *a, const char *b);

}  // namespace eh::platform
