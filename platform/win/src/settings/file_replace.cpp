// The temporary-and-rename step of a settings write, and the clean-up of temporaries that
// writers left when they were killed between the two.
#include "settings/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace win::detail {
namespace {

constexpr size_t kUniqueLength = 6;  // the letters mkstemp puts in place of "XXXXXX"

bool WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool IsTemporaryOf(std::string_view entry, const std::string &name) {
  const size_t prefix = name.size() + 2;  // "." name "."
  if (entry.size() != prefix + kUniqueLength || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[prefix - 1] != '.')
    return false;
  for (char c : entry.substr(prefix)) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Removes one candidate when it is a leftover: opened without following a link, a regular
// file of ours with one link, its lock free (its writer is gone), and still the same file
// under that name when it is unlinked.
void RemoveIfStale(int dirFd, const std::string &entry) {
  int fd = openat(dirFd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
      held.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dirFd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    unlinkat(dirFd, entry.c_str(), 0);
  close(fd);
}

}  // namespace

bool ReplaceFile(int dirFd, const std::string &dir, const std::string &name,
                 const std::string &text, mode_t mode) {
  const std::string prefix = (dir == "/" ? "" : dir) + "/";
  std::string temp = prefix + "." + name + ".XXXXXX";
  std::vector<char> tmpl(temp.begin(), temp.end());
  tmpl.push_back('\0');
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const char *created = tmpl.data() + prefix.size();  // its name in the directory
  // The lock marks the temporary as in use until this writer closes it or dies.
  bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && fchmod(fd, mode) == 0 && WriteAll(fd, text) &&
            fsync(fd) == 0;
  if (ok) ok = renameat(dirFd, created, dirFd, name.c_str()) == 0;
  if (!ok) unlinkat(dirFd, created, 0);
  close(fd);
  return ok;
}

void RemoveStaleTemporaries(int dirFd, const std::string &name) {
  int scanFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scanFd < 0) return;
  DIR *scan = fdopendir(scanFd);
  if (!scan) {
    close(scanFd);
    return;
  }
  std::vector<std::string> candidates;
  try {
    while (struct dirent *e = readdir(scan))
      if (IsTemporaryOf(e->d_name, name)) candidates.emplace_back(e->d_name);
  } catch (...) {
    candidates.clear();  // out of memory: leave them for the next write
  }
  closedir(scan);
  for (const std::string &entry : candidates) RemoveIfStale(dirFd, entry);
}

}  // namespace win::detail
