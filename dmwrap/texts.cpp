// Narrow texts of the object store and automation strings at the boundary.
#include <kvbdm.h>

#include <vector>

#include "wrap.h"

namespace dmw {

// Copies store texts into std::string and turns these into automation strings. TextNarrow picks
// the extraction call by the kind of handle and stops at the first zero byte; ObjNameNarrow builds
// on it for names.
std::optional<std::string> TextNarrow(uint32_t text) {
  const int32_t length = DM_TextGetLength(text, 0, -1);  // counts the terminator
  if (length < 0 || length > INT32_MAX - 2) return std::nullopt;
  std::vector<char> buf(static_cast<size_t>(length) + 2, '\0');
  const int32_t size = length + 2;
  const int16_t status = DM_IsHandleList(text) ? DM_TextExtractStr(text, 0, -1, buf.data(), size)
                                                : DM_TextLineExtractStr(text, buf.data(), size);
  if (status != 0) return std::nullopt;
  buf.back() = '\0';
  return std::string(buf.data());
}

win::BSTR ToBstr(const std::string &s) {
  // The length is passed explicitly, so an empty string still gives an allocated, empty result.
  return win::SysAllocStringLenA(s.data(), static_cast<uint32_t>(s.size()));
}

std::optional<std::string> ObjNameNarrow(uint32_t object, int16_t slot) {
  if (object == 0 || (slot != 0 && slot != 1)) return std::nullopt;
  // Unnamed is not a failure, hence "" and not nullopt.
  if (!DM_IsObjNamed(object)) return std::string();
  return TextNarrow(DM_ObjGetName(object, slot));
}

}  // namespace dmw
