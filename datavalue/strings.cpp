// The library's string table (its file name and version text, which no code of ours reads)
// and its registration with the platform's module service at load, so that clients find
// the strings as they would in the library's resources.
#include "kvdmdata.h"
#include "strings.h"

#include <win/module.h>

namespace kvdmdata {

const win::StringEntry kStringTable[kStringCount] = {
    {kStringFileName, kFileName},
    {kStringVersion, kVersionText},
};

namespace {
__attribute__((constructor)) void RegisterStrings() {
  win::RegisterModule(kFileName, kStringTable, kStringCount,
                      reinterpret_cast<const void *>(&DMD_GetAPIVersion));
}
}  // namespace

}  // namespace kvdmdata
