// The user's three-letter country code and the library's own module: process-wide state
// read once and replaceable by a client.
#pragma once
#include <win/module.h>

namespace kvintnat {

// The module record of this library, registered at load (null before).
win::HMODULE &OwnModule();

namespace testing {
// Forgets the current and previous country codes, so that the next read goes to the
// Windows settings again.
void ResetCountry();
}  // namespace testing

}  // namespace kvintnat
