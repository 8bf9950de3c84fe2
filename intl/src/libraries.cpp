// Finding a component's localized resource library: "<base>.<country>", then
// "<base>.ENU", then both again in this library's own directory. Resource libraries are
// data files of string tables (the platform never runs code from them), and a bare name is
// never looked for in the current directory; the retry uses an absolute path only.
#include <kvintnat.h>
#include <strings.h>
#include <win/module.h>

#include <cstring>
#include <string>

#include "alloc.h"
#include "country.h"

namespace kvintnat {
namespace {

using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

constexpr size_t kOwnPathLimit = 256;

// A country code is put into a file name only when it cannot change the directory.
bool CountryFitsFileName(const char *country) {
  return std::strpbrk(country, "/\\") == nullptr;
}

win::HMODULE TryNames(const String &stem) {
  const char *country = INTGetCountry();
  if (strcasecmp(country, "ENU") != 0 && CountryFitsFileName(country)) {
    String name = stem + "." + country;
    const unsigned previous = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
    win::HMODULE module = win::LoadLibraryA(name.c_str());
    win::SetErrorMode(previous);
    if (module) return module;
  }
  String name = stem + ".ENU";
  return win::LoadLibraryA(name.c_str());
}

}  // namespace
}  // namespace kvintnat

using namespace kvintnat;

KVINTNAT_API INT_HMODULE INTGetLibHandle(const char *base) {
  if (!base) return nullptr;
  try {
    if (win::HMODULE module = TryNames(String(base))) return module;

    char own[kOwnPathLimit];
    const uint32_t length = win::GetModuleFileNameA(OwnModule(), own, sizeof own);
    // Only a whole, absolute path: a cut one could name some other directory.
    if (length == 0 || length >= sizeof own - 1 || own[0] != '/') return nullptr;
    char *slash = std::strrchr(own, '/');
    slash[1] = 0;
    const size_t directory = static_cast<size_t>(slash + 1 - own);
    if (directory + std::strlen(base) >= kOwnPathLimit) return nullptr;
    return TryNames(String(own) + base);
  } catch (...) {
    return nullptr;
  }
}
