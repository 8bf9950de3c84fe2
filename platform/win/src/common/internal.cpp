// The shared helpers of internal.h: the allocation countdown, settings and path lookups.
#include "common/internal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

#include "win/test_hooks.h"

namespace win {
namespace {
// Supplies the fault countdown, C-style allocation, environment settings and file lookup. One
// atomic counter is shared by all threads: the test hook sets it, and AllocateBytes asks
// AllocationAllowed to count it down before calling malloc.
std::atomic<long> &FailCountdown() {
  static std::atomic<long> countdown{0};
  return countdown;
}
}  // namespace

void TestFailAllocation(long n) { FailCountdown().store(n < 0 ? 0 : n); }

namespace detail {

// With a countdown of 3, two calls succeed (3 to 2, 2 to 1), the third takes 1 to 0 and fails, and
// later ones succeed. A failed exchange reloads `v`, so concurrent calls each use up their own
// step.
bool AllocationAllowed() {
  std::atomic<long> &c = FailCountdown();
  long v = c.load();
  while (v > 0) {
    if (c.compare_exchange_weak(v, v - 1)) return v != 1;
  }
  return true;
}

void *AllocateBytes(size_t size) {
  if (!AllocationAllowed()) return nullptr;
  // malloc(0) may return null, which callers would take for exhaustion.
  return std::malloc(size == 0 ? 1 : size);
}

void FreeBytes(void *block) { std::free(block); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string Setting(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string ProgramPath() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length comes from `n`.
  return std::string(buf.data(), size_t(n));
}

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and "x" gives empty.
std::string DirectoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static bool IsRegularFile(const std::string &path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindFileNoCase(const std::string &dir, const std::string &name) {
  if (dir.empty() || name.empty() || name.find('/') != std::string::npos || name == "." ||
      name == "..")
    return {};
  std::string base = dir.back() == '/' ? dir : dir + "/";
  if (IsRegularFile(base + name)) return base + name;
  DIR *d = opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (struct dirent *e = readdir(d)) {
    // Several names that differ only in case: take the smallest, so the pick is stable.
    std::string candidate = e->d_name;
    // Byte order decides: of "ReadMe" and "README", the latter wins, whatever order readdir
    // returns them in.
    if (EqualsNoCase(candidate, name) && IsRegularFile(base + candidate) &&
        (found.empty() || candidate < found))
      found = candidate;
  }
  closedir(d);
  return found.empty() ? found : base + found;
}

}  // namespace detail
}  // namespace win
