// Ids and texts of the library's string table (internal).
#pragma once
#include <cstddef>
#include <cstdint>

namespace win {
struct StringEntry;
}

namespace kvdmdata {

inline constexpr uint16_t kStringFileName = 1;
inline constexpr uint16_t kStringVersion = 2;
inline constexpr size_t kStringCount = 2;
inline constexpr char kFileName[] = "KVDMDATA.DLL";
inline constexpr char kVersionText[] = "4.0";

extern const win::StringEntry kStringTable[kStringCount];

}  // namespace kvdmdata
