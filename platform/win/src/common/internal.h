// Helpers shared by the services of this library: the one way in for allocation (so a test
// can make the n-th allocation fail), construct-on-first-use storage that is never torn down
// (clients call in from their own load-time and exit-time code), and the small text and path
// helpers every service needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace win::detail {

// False when the test countdown says this allocation must fail; every service asks before
// it allocates, and reports exhaustion with its documented failure result.
bool AllocationAllowed();

// Raw storage for the automation strings (the only C-style blocks handed to clients).
void *AllocateBytes(size_t size);
void FreeBytes(void *block);

// A value built on first use and never destroyed, so that calls made from other libraries'
// exit-time code still find it.
template <typename T>
class Forever {
 public:
  Forever() { new (storage_) T(); }
  T &get() { return *std::launder(reinterpret_cast<T *>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool EqualsNoCase(std::string_view a, std::string_view b);

// The setting's value, or empty when it is unset.
std::string Setting(const char *name);

// The absolute path of the running program, or empty when it cannot be found.
std::string ProgramPath();
// Everything before the last '/', or empty.
std::string DirectoryOf(const std::string &path);
// Finds `name` in `dir`: the exact name first, then a case-insensitive match of the final
// component. Returns the full path of a regular file, or empty.
std::string FindFileNoCase(const std::string &dir, const std::string &name);

}  // namespace win::detail
