// The country code: read from the Windows settings ([Intl] sLanguage, "ENU" when absent) the
// first time it is asked for while empty, replaceable by INTSetCountry.
#include <kvintnat.h>
#include <strings.h>
#include <win/settings.h>

#include <cstring>

#include "country.h"

namespace kvintnat {
namespace {

char currentCode[4];   // up to three letters and a terminator
char previousCode[4];

constexpr const char *kEnglishCodes[] = {"ENU", "ENA", "ENC", "ENG", "ENI", "ENZ", "ENS"};

}  // namespace

win::HMODULE &OwnModule() {
  static win::HMODULE module = nullptr;
  return module;
}

namespace testing {
void ResetCountry() {
  currentCode[0] = 0;
  previousCode[0] = 0;
}
}  // namespace testing

}  // namespace kvintnat

using namespace kvintnat;

KVINTNAT_API char *INTGetCountry(void) {
  if (currentCode[0] == 0)
    win::GetProfileStringA("Intl", "sLanguage", "ENU", currentCode, sizeof currentCode);
  return currentCode;
}

KVINTNAT_API char *INTSetCountry(const char *code) {
  if (code) {
    const size_t length = strnlen(code, sizeof currentCode);
    if (length >= 1 && length <= 3) {
      // The new code is taken first: a caller may hand back the previous-code buffer (to
      // restore the code it replaced) or the current one.
      char next[sizeof currentCode] = {};
      std::memcpy(next, code, length);
      std::memcpy(previousCode, currentCode, sizeof currentCode);
      std::memcpy(currentCode, next, sizeof currentCode);
    }
  }
  return previousCode;
}

KVINTNAT_API int32_t INTIsEnglish(void) {
  const char *code = INTGetCountry();
  for (const char *english : kEnglishCodes)
    if (strcasecmp(code, english) == 0) return 1;
  return 0;
}
