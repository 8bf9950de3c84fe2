// The library's start when it is loaded into a process: register its own module, read the
// country and choose the character set. Nothing else runs at load.
#include <kvintnat.h>
#include <win/text.h>

#include "charset.h"
#include "country.h"

namespace {

__attribute__((constructor)) void AttachKvintnat() {
  kvintnat::OwnModule() = win::RegisterModule("KVINTNAT.DLL", nullptr, 0,
                                              reinterpret_cast<const void *>(&AttachKvintnat));
  kvintnat::SelectCharset(kvintnat::ChooseCharset(win::GetKBCodePage(), INTGetCountry()));
}

}  // namespace
