// Modules and string resources: one registry of module records, built on first use and
// never torn down, so that load-time constructors and exit-time code of other libraries
// may call in. A handle is only ever compared against the registry before it is used, so
// a stale or made-up handle fails instead of being followed. Records of resource libraries
// are kept after their last FreeLibrary (marked unloaded) so a freed handle stays invalid
// rather than naming some later allocation.
#include "win/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/internal.h"
#include "module/resource_file.h"
#include "text/codepage.h"
#include "win/test_hooks.h"
#include "win/text.h"

namespace win {

struct ModuleRecord {
  std::string name;  // as registered, or the final component of a resource library's path
  std::string path;  // the absolute file path
  std::map<uint16_t, std::string> strings;
  bool resourceLibrary = false;
  unsigned loads = 0;  // LoadLibraryA count of a resource library; 0 = unloaded
};

namespace {

struct Registry {
  std::mutex lock;
  std::vector<std::unique_ptr<ModuleRecord>> modules;
  std::map<uint16_t, std::string> programStrings;
  unsigned errorMode = 0;
  std::vector<LibraryLoadRecord> loadLog;

  ModuleRecord *find(HMODULE m) {
    for (auto &r : modules)
      if (r.get() == m) return r.get();
    return nullptr;
  }
};

Registry &TheRegistry() {
  static detail::Forever<Registry> registry;
  return registry.get();
}

std::string AbsolutePath(const char *path) {
  if (!path || !*path) return {};
  char resolved[PATH_MAX];
  if (realpath(path, resolved)) return resolved;
  return path;
}

// The file of the library that holds `anchor`, or the program's own file.
std::string FileOfAddress(const void *anchor) {
  Dl_info info{};
  if (anchor && dladdr(anchor, &info) && info.dli_fname && *info.dli_fname) {
    std::string p = AbsolutePath(info.dli_fname);
    if (!p.empty()) return p;
  }
  return detail::ProgramPath();
}

// Copies at most cch-1 bytes of `text` and a terminator, never ending on a lone lead byte.
int CopyCut(const std::string &text, char *buf, int cch) {
  size_t n = detail::CutToCharacters(text.data(), text.size(), size_t(cch) - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return int(n);
}

uint32_t CopyPath(const std::string &path, char *buf, uint32_t size) {
  size_t n = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buf, path.data(), n);
  buf[n] = '\0';
  return uint32_t(n);
}

// Loads the resource library at `path` (an existing file) or counts one more load of it.
HMODULE LoadResourceFile(Registry &reg, const std::string &path) {
  std::string absolute = AbsolutePath(path.c_str());
  for (auto &r : reg.modules) {
    if (r->resourceLibrary && r->path == absolute && r->loads > 0) {
      ++r->loads;
      return r.get();
    }
  }
  std::map<uint16_t, std::string> strings;
  if (!detail::ReadResourceFile(absolute, strings)) return nullptr;
  if (!detail::AllocationAllowed()) return nullptr;
  for (auto &r : reg.modules) {
    if (r->resourceLibrary && r->path == absolute) {  // reloaded after its last free
      r->strings = std::move(strings);
      r->loads = 1;
      return r.get();
    }
  }
  auto rec = std::make_unique<ModuleRecord>();
  rec->path = absolute;
  rec->name = absolute.substr(absolute.rfind('/') + 1);
  rec->strings = std::move(strings);
  rec->resourceLibrary = true;
  rec->loads = 1;
  reg.modules.push_back(std::move(rec));
  return reg.modules.back().get();
}

HMODULE FindAndLoad(Registry &reg, const std::string &name) {
  if (name.find('/') != std::string::npos) {
    std::string dir = detail::DirectoryOf(name);
    std::string found = detail::FindFileNoCase(dir, name.substr(name.rfind('/') + 1));
    return found.empty() ? nullptr : LoadResourceFile(reg, found);
  }
  // Never the current directory: a file planted there must not become our resources.
  std::vector<std::string> dirs;
  dirs.push_back(detail::DirectoryOf(detail::ProgramPath()));
  std::string list = detail::Setting("KV_LIBPATH");
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string dir = list.substr(start, colon - start);
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);  // relative entries would be cwd
    start = colon + 1;
  }
  for (const std::string &dir : dirs) {
    std::string found = detail::FindFileNoCase(dir, name);
    if (found.empty()) continue;
    if (HMODULE m = LoadResourceFile(reg, found)) return m;
  }
  return nullptr;
}

}  // namespace

HMODULE RegisterModule(const char *name, const StringEntry *table, size_t count,
                       const void *anchor) {
  if (!name || !*name) return nullptr;
  try {
    Registry &reg = TheRegistry();
    std::lock_guard<std::mutex> hold(reg.lock);
    for (auto &r : reg.modules)
      if (!r->resourceLibrary && detail::EqualsNoCase(r->name, name)) return r.get();
    if (!detail::AllocationAllowed()) return nullptr;
    auto rec = std::make_unique<ModuleRecord>();
    rec->name = name;
    rec->path = FileOfAddress(anchor);
    for (size_t i = 0; table && i < count; ++i)
      if (table[i].text) rec->strings.emplace(table[i].id, table[i].text);  // first one wins
    reg.modules.push_back(std::move(rec));
    return reg.modules.back().get();
  } catch (...) {
    return nullptr;
  }
}

HMODULE GetModuleHandleA(const char *name) {
  if (!name) return nullptr;
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  for (auto &r : reg.modules)
    if (!r->resourceLibrary && detail::EqualsNoCase(r->name, name)) return r.get();
  for (auto &r : reg.modules)
    if (r->resourceLibrary && r->loads > 0 && detail::EqualsNoCase(r->name, name))
      return r.get();
  return nullptr;
}

void SetProgramStrings(const StringEntry *table, size_t count) {
  try {
    std::map<uint16_t, std::string> strings;
    for (size_t i = 0; table && i < count; ++i)
      if (table[i].text) strings.emplace(table[i].id, table[i].text);
    Registry &reg = TheRegistry();
    std::lock_guard<std::mutex> hold(reg.lock);
    reg.programStrings = std::move(strings);
  } catch (...) {
  }
}

int LoadStringA(HMODULE module, unsigned id, char *buf, int cch) {
  if (!buf || cch <= 0) return 0;
  buf[0] = '\0';
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  const std::map<uint16_t, std::string> *strings = &reg.programStrings;
  if (module) {
    ModuleRecord *rec = reg.find(module);
    if (!rec || (rec->resourceLibrary && rec->loads == 0)) return 0;
    strings = &rec->strings;
  }
  auto it = strings->find(uint16_t(id & 0xFFFF));
  if (it == strings->end()) return 0;
  return CopyCut(it->second, buf, cch);
}

uint32_t GetModuleFileNameA(HMODULE module, char *buf, uint32_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  try {
    std::string path;
    if (!module) {
      path = detail::ProgramPath();
    } else {
      Registry &reg = TheRegistry();
      std::lock_guard<std::mutex> hold(reg.lock);
      ModuleRecord *rec = reg.find(module);
      if (!rec || (rec->resourceLibrary && rec->loads == 0)) return 0;
      path = rec->path;
    }
    return CopyPath(path, buf, size);
  } catch (...) {
    return 0;
  }
}

namespace {
uint32_t &LastError() {
  thread_local uint32_t code = 0;
  return code;
}
}  // namespace

uint32_t GetLastError() { return LastError(); }
void SetLastError(uint32_t code) { LastError() = code; }

HMODULE LoadLibraryA(const char *fileName) {
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  HMODULE result = nullptr;
  try {
    if (fileName && *fileName) result = FindAndLoad(reg, fileName);
    reg.loadLog.push_back({fileName ? fileName : "", reg.errorMode, result != nullptr});
  } catch (...) {
  }
  if (!result) SetLastError(ERROR_MOD_NOT_FOUND);
  return result;
}

int FreeLibrary(HMODULE module) {
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  ModuleRecord *rec = reg.find(module);
  if (!rec || !rec->resourceLibrary || rec->loads == 0) return 0;
  if (--rec->loads == 0) rec->strings.clear();
  return 1;
}

unsigned SetErrorMode(unsigned mode) {
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  unsigned previous = reg.errorMode;
  reg.errorMode = mode;
  return previous;
}

std::vector<LibraryLoadRecord> TestLibraryLoads() {
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  return reg.loadLog;
}

const char *TestValidateModules() {
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  for (size_t i = 0; i < reg.modules.size(); ++i) {
    const ModuleRecord &a = *reg.modules[i];
    if (a.name.empty()) return "a module without a name";
    if (a.path.empty() && a.resourceLibrary) return "a resource library without a path";
    if (!a.resourceLibrary && a.loads != 0) return "a built-in module with a load count";
    if (a.resourceLibrary && a.loads == 0 && !a.strings.empty())
      return "an unloaded library that keeps its strings";
    for (size_t j = i + 1; j < reg.modules.size(); ++j) {
      const ModuleRecord &b = *reg.modules[j];
      if (!a.resourceLibrary && !b.resourceLibrary && detail::EqualsNoCase(a.name, b.name))
        return "two built-in modules of one name";
      if (a.resourceLibrary && b.resourceLibrary && a.path == b.path)
        return "two records for one resource file";
    }
  }
  return nullptr;
}

void TestClearLibraryLoads() {
  Registry &reg = TheRegistry();
  std::lock_guard<std::mutex> hold(reg.lock);
  reg.loadLog.clear();
}

}  // namespace win
