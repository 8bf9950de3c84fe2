// Text-or-id arguments: a pointer-wide value whose bits above the low 16 are all zero is a
// string id of a module's string table; any other value points to a text. The first 64 KiB
// of an address space are never mapped, so no text can be mistaken for an id.
#pragma once
#include <cstdint>

namespace kvintnat {

inline bool IsStringId(const void *p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
inline unsigned StringId(const void *p) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 0xFFFF);
}

}  // namespace kvintnat
