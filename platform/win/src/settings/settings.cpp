// Settings files: reading keys into bounded buffers and rewriting files in place. Files are
// read whole on every call (they are small, and another process may have changed them).
// A write reads the file, changes the lines it must, writes the result to a temporary
// file in the same directory and renames it over the original, under a lock on the
// directory, so a crash leaves either the old file or the new one and two writers never
// lose each other's change; the next write removes what a crashed writer left.
#include "win/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/internal.h"
#include "settings/file_replace.h"
#include "settings/profile_text.h"

namespace win {
namespace {

using detail::LineKind;
using detail::ProfileLine;

constexpr size_t kMaxFileBytes = 64u << 20;  // a larger "settings file" is not one

std::mutex &WriteLock() {
  static std::mutex lock;
  return lock;
}

// The settings directory: KV_WINDIR, else the per-user configuration directory.
std::string SettingsDirectory(bool *isDefault) {
  *isDefault = false;
  std::string dir = detail::Setting("KV_WINDIR");
  if (!dir.empty()) return dir;
  *isDefault = true;
  std::string base = detail::Setting("XDG_CONFIG_HOME");
  if (base.empty() || base[0] != '/') {
    std::string home = detail::Setting("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/kvsystem";
}

struct Resolved {
  std::string path;     // the file to read or replace
  bool createDefaultDir = false;
};

// Where `file` lives: a name without '/' in the settings directory; the final component
// matched without regard to case when the exact name is not there.
std::optional<Resolved> Resolve(const char *file) {
  if (!file || !*file) return std::nullopt;
  std::string name = file;
  std::string dir;
  bool isDefault = false;
  if (name.find('/') == std::string::npos) {
    dir = SettingsDirectory(&isDefault);
    if (dir.empty()) return std::nullopt;
  } else {
    dir = detail::DirectoryOf(name);
    name = name.substr(name.rfind('/') + 1);
    if (name.empty()) return std::nullopt;
  }
  Resolved r;
  r.createDefaultDir = isDefault;
  std::string found = detail::FindFileNoCase(dir, name);
  r.path = found.empty() ? (dir.back() == '/' ? dir : dir + "/") + name : found;
  return r;
}

std::string WinIniPath() {
  std::string path = detail::Setting("KV_WIN_INI");
  if (!path.empty()) return path;
  return "win.ini";
}

// The file's bytes; nullopt when it is missing, unreadable, not a file or too large.
std::optional<std::string> ReadWhole(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // never hang on a FIFO
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxFileBytes) {
    close(fd);
    return std::nullopt;
  }
  std::string text;
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, size_t(n));
    if (text.size() > kMaxFileBytes) {
      close(fd);
      return std::nullopt;
    }
  }
  close(fd);
  return text;
}

// Copies `value` cut to size-1 bytes and a terminator; returns the bytes copied.
uint32_t CopyValue(std::string_view value, char *buf, uint32_t size) {
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return uint32_t(n);
}

// Copies names, each terminated, and a final terminator. A list that does not fit is cut
// and ends in two terminators; the result is then size-2.
uint32_t CopyList(const std::vector<std::string_view> &names, char *buf, uint32_t size) {
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  size_t room = size - 2;  // keeps space for the two final terminators
  size_t used = 0;
  for (std::string_view name : names) {
    if (used + name.size() + 1 > room + 1) {
      if (used <= room) {  // the cut name fills up to size-2
        std::memcpy(buf + used, name.data(), room - used);
      }  // else the name before ends at size-1 and loses its last byte
      buf[room] = '\0';
      buf[room + 1] = '\0';
      return uint32_t(room);
    }
    std::memcpy(buf + used, name.data(), name.size());
    used += name.size();
    buf[used++] = '\0';
  }
  buf[used] = '\0';
  if (used == 0) buf[1] = '\0';  // an empty list still ends in two terminators
  return uint32_t(used);
}

// The section's line range [first, last) after its header, or nullopt.
struct SectionRange {
  size_t header, first, last;
};

std::optional<SectionRange> FindSection(const std::vector<ProfileLine> &lines,
                                        std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Section || !detail::EqualsNoCase(lines[i].name, section))
      continue;
    size_t j = i + 1;
    while (j < lines.size() && lines[j].kind != LineKind::Section) ++j;
    return SectionRange{i, i + 1, j};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<ProfileLine> &lines, const SectionRange &s,
                              std::string_view key) {
  for (size_t i = s.first; i < s.last; ++i)
    if (lines[i].kind == LineKind::Entry && detail::EqualsNoCase(lines[i].name, key)) return i;
  return std::nullopt;
}

// A caller's section or key name without its surrounding blanks, as names in files are.
std::optional<std::string> TrimmedName(const char *name) {
  if (!name) return std::nullopt;
  std::string_view v(name);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v);
}

uint32_t ReadProfile(const char *sectionArg, const char *keyArg, const char *def, char *buf,
                     uint32_t size, const std::optional<Resolved> &where) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  std::optional<std::string> sectionName = TrimmedName(sectionArg), keyName = TrimmedName(keyArg);
  const char *section = sectionName ? sectionName->c_str() : nullptr;
  const char *key = keyName ? keyName->c_str() : nullptr;
  std::optional<std::string> text;
  if (where) text = ReadWhole(where->path);
  std::vector<ProfileLine> lines;
  if (text) lines = detail::SplitProfile(*text);

  if (!section) {  // every section name
    std::vector<std::string_view> names;
    for (const ProfileLine &l : lines)
      if (l.kind == LineKind::Section) names.push_back(l.name);
    return CopyList(names, buf, size);
  }
  std::optional<SectionRange> range = FindSection(lines, section);
  if (!key) {  // every key of the section
    std::vector<std::string_view> names;
    if (range)
      for (size_t i = range->first; i < range->last; ++i)
        if (lines[i].kind == LineKind::Entry) names.push_back(lines[i].name);
    return CopyList(names, buf, size);
  }
  if (range) {
    if (std::optional<size_t> at = FindKey(lines, *range, key))
      return CopyValue(lines[*at].value, buf, size);
  }
  std::string_view fallback = def ? def : "";
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
    fallback.remove_suffix(1);
  return CopyValue(fallback, buf, size);
}

// A name or value that would change the file's structure when written.
bool Writable(const char *text, bool isKey, bool isSection) {
  if (!text) return true;
  for (const char *p = text; *p; ++p) {
    if (*p == '\n' || *p == '\r') return false;
    if (isKey && *p == '=') return false;
    if (isSection && *p == ']') return false;
  }
  if (isKey) {
    std::string_view k(text);
    while (!k.empty() && (k.front() == ' ' || k.front() == '\t')) k.remove_prefix(1);
    if (k.empty() || k.front() == ';' || k.front() == '[') return false;
  }
  return true;
}

// Ends an unfinished last line, so the line added after it stays a line of its own; a
// lone CR gets just the LF that makes it a CRLF, so the line's value stays as it was.
void EndLine(std::string &out, const std::string &eol) {
  if (out.empty() || out.back() == '\n') return;
  out += out.back() == '\r' ? "\n" : eol;
}

// The new text of the file, or nullopt when nothing changes.
std::optional<std::string> Rewrite(const std::string &text, const char *section,
                                   const char *key, const char *value) {
  std::vector<ProfileLine> lines = detail::SplitProfile(text);
  std::string eol = detail::UsesCrLf(text) ? "\r\n" : "\n";
  std::optional<SectionRange> range = FindSection(lines, section);
  std::string out;
  if (!key) {  // delete the section: its header and its lines
    if (!range) return std::nullopt;
    out = text.substr(0, lines[range->header].start);
    if (range->last < lines.size()) out += text.substr(lines[range->last].start);
    return out;
  }
  std::string entry = std::string(key) + "=" + (value ? value : "");
  if (range) {
    std::optional<size_t> at = FindKey(lines, *range, key);
    if (at) {
      const ProfileLine &l = lines[*at];
      out = text.substr(0, l.start);
      if (value) out += entry + text.substr(l.end, l.next - l.end);
      out += text.substr(l.next);
      return out;
    }
    if (!value) return std::nullopt;
    // After the last entry of the section (or its header), so blank lines and comments
    // that lead into the next section stay where they are.
    size_t after = range->header;
    for (size_t i = range->first; i < range->last; ++i)
      if (lines[i].kind == LineKind::Entry) after = i;
    const ProfileLine &l = lines[after];
    out = text.substr(0, l.next);
    EndLine(out, eol);
    out += entry + eol;
    out += text.substr(l.next);
    return out;
  }
  if (!value) return std::nullopt;
  out = text;
  EndLine(out, eol);
  out += "[" + std::string(section) + "]" + eol + entry + eol;
  return out;
}

// The settings directory opened for the write lock, closed (and so unlocked) however the
// write ends.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string &dir)
      : fd_(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~DirectoryLock() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryLock(const DirectoryLock &) = delete;
  DirectoryLock &operator=(const DirectoryLock &) = delete;
  int fd() const { return fd_; }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Whether `path` is itself a link (one that realpath could not follow to a file).
bool IsLink(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int WriteProfile(const char *sectionArg, const char *keyArg, const char *value,
                 const std::optional<Resolved> &where) {
  if (!sectionArg || !where) return 0;
  std::optional<std::string> sectionName = TrimmedName(sectionArg), keyName = TrimmedName(keyArg);
  const char *section = sectionName->c_str();
  const char *key = keyName ? keyName->c_str() : nullptr;
  if (!Writable(section, false, true) || !Writable(key, true, false) ||
      !Writable(value, false, false))
    return 0;
  try {
    std::lock_guard<std::mutex> hold(WriteLock());
    std::string path = where->path;
    std::string dir = detail::DirectoryOf(path);
    if (where->createDefaultDir && !dir.empty()) {
      // The per-user directory is ours to create; a directory named by a setting is not.
      std::string parent = detail::DirectoryOf(dir);
      if (!parent.empty()) mkdir(parent.c_str(), 0700);
      mkdir(dir.c_str(), 0700);
    }
    // A link is followed, so the file it names is replaced and the link kept. A link that
    // leads nowhere (a loop, a missing target) is refused: replacing it would turn the
    // link itself into a regular file.
    char real[PATH_MAX];
    if (realpath(path.c_str(), real))
      path = real;
    else if (IsLink(path))
      return 0;
    dir = detail::DirectoryOf(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    DirectoryLock lock(dir);
    if (lock.fd() < 0) return 0;
    // Only under the lock can a temporary be known to be no live writer's.
    if (lock.locked()) detail::RemoveStaleTemporaries(lock.fd(), name);
    int result = 0;
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    std::optional<std::string> text = exists ? ReadWhole(path) : std::string();
    if (exists && !S_ISREG(st.st_mode)) text.reset();
    if (text && detail::AllocationAllowed()) {
      std::optional<std::string> changed = Rewrite(*text, section, key, value);
      if (!changed) {
        result = 1;  // nothing to delete, or nothing to change
      } else {
        mode_t mode = exists ? (st.st_mode & 07777) : mode_t(0666);
        if (!exists) {
          mode_t mask = umask(0);
          umask(mask);
          mode &= ~mask;
        }
        result = detail::ReplaceFile(lock.fd(), dir, name, *changed, mode) ? 1 : 0;
      }
    }
    return result;
  } catch (...) {
    return 0;
  }
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char *section, const char *key, const char *def,
                                  char *buf, uint32_t size, const char *file) {
  try {
    return ReadProfile(section, key, def, buf, size, Resolve(file));
  } catch (...) {
    if (buf && size) buf[0] = '\0';
    return 0;
  }
}

int WritePrivateProfileStringA(const char *section, const char *key, const char *value,
                               const char *file) {
  try {
    return WriteProfile(section, key, value, Resolve(file));
  } catch (...) {
    return 0;
  }
}

uint32_t GetProfileStringA(const char *section, const char *key, const char *def, char *buf,
                           uint32_t size) {
  try {
    return ReadProfile(section, key, def, buf, size, Resolve(WinIniPath().c_str()));
  } catch (...) {
    if (buf && size) buf[0] = '\0';
    return 0;
  }
}

int WriteProfileStringA(const char *section, const char *key, const char *value) {
  try {
    return WriteProfile(section, key, value, Resolve(WinIniPath().c_str()));
  } catch (...) {
    return 0;
  }
}

}  // namespace win
