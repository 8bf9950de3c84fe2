// The viewer's table entries over files read from disk. Handles are ids into two maps, so a
// made-up or closed handle is refused rather than dereferenced; internal files share their
// help file's bytes. One lock guards everything (extensions may call from any thread).
#include <helpviewer/viewer.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "container.h"

namespace helpviewer {

namespace {

constexpr uintmax_t kLargestFile = 64u << 20;

struct OpenFileSystem {
  std::shared_ptr<const format::Container> container;
};

struct OpenFile {
  std::shared_ptr<const format::Container> container;
  format::Span span;
  size_t position = 0;
};

struct State {
  std::mutex lock;
  uintptr_t nextId = 0x100;
  std::map<uintptr_t, OpenFileSystem> systems;
  std::map<uintptr_t, OpenFile> files;
  Journal journal;
  int failAt[HELP_TABLE_SLOTS] = {};  // countdowns; 0 = off
  int32_t readLimit = 0;
};

State &state() {
  static State *s = new State();  // never destroyed: extensions may call at exit
  return *s;
}

// Counts the call; true when a fault switch makes it fail. Lock held.
bool enter(State &s, int entry) {
  ++s.journal.calls[entry];
  return s.failAt[entry] > 0 && --s.failAt[entry] == 0;
}

void refuse(State &s, std::string name, std::string reason) {
  try {
    s.journal.refusals.push_back({std::move(name), std::move(reason)});
  } catch (...) {
    // The journal is a record only.
  }
}

// The whole file at `path`, or why it cannot be read.
const char *readFile(const std::string &path, std::vector<uint8_t> &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be opened";
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return "cannot be read";
  if (static_cast<uintmax_t>(size) > kLargestFile) return "too large for a help file";
  out.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char *>(out.data()), size)) return "cannot be read";
  return nullptr;
}

HELP_HFS openFileSystem(const char *name, uint8_t mode) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    bool fail = enter(s, HELP_ENTRY_OPEN_FS);
    if (!name) return nullptr;
    s.journal.opened.push_back(name);
    if (fail) return nullptr;
    if (mode != HELP_OPEN_READ_ONLY) {
      refuse(s, name, "only reading is offered");
      return nullptr;
    }
    std::string path = name;
    for (char &c : path)
      if (c == '\\') c = '/';
    std::vector<uint8_t> image;
    if (const char *why = readFile(path, image)) {
      refuse(s, name, why);
      return nullptr;
    }
    auto container = std::make_shared<format::Container>();
    if (const char *why = format::ParseContainer(std::move(image), *container)) {
      refuse(s, name, why);
      return nullptr;
    }
    uintptr_t id = s.nextId++;
    s.systems[id] = OpenFileSystem{std::move(container)};
    return reinterpret_cast<HELP_HFS>(id);
  } catch (...) {
    return nullptr;
  }
}

int16_t closeFileSystem(HELP_HFS fs) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  bool fail = enter(s, HELP_ENTRY_CLOSE_FS);
  if (!s.systems.erase(reinterpret_cast<uintptr_t>(fs))) return -1;
  return fail ? -1 : 0;
}

HELP_HF openFile(HELP_HFS fs, const char *internalName, uint8_t mode) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    bool fail = enter(s, HELP_ENTRY_OPEN_FILE);
    if (!internalName) return nullptr;
    s.journal.internal.push_back(internalName);
    if (fail) return nullptr;
    auto it = s.systems.find(reinterpret_cast<uintptr_t>(fs));
    if (it == s.systems.end() || mode != HELP_OPEN_READ_ONLY) return nullptr;
    const auto &c = it->second.container;
    auto f = c->files.find(internalName);
    if (f == c->files.end()) return nullptr;
    const uint8_t *content = c->image.data() + f->second.offset;
    size_t size = f->second.size;
    if (size >= 2 && content[0] == (format::kBTreeMagic & 0xFF) && content[1] == (format::kBTreeMagic >> 8)) {
      if (const char *why = format::CheckBTree(content, size, format::RecordTailOf(internalName))) {
        refuse(s, std::string(internalName), why);
        return nullptr;
      }
    }
    uintptr_t id = s.nextId++;
    s.files[id] = OpenFile{c, f->second, 0};
    return reinterpret_cast<HELP_HF>(id);
  } catch (...) {
    return nullptr;
  }
}

int16_t closeFile(HELP_HF file) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  bool fail = enter(s, HELP_ENTRY_CLOSE_FILE);
  if (!s.files.erase(reinterpret_cast<uintptr_t>(file))) return -1;
  return fail ? -1 : 0;
}

int32_t readInternal(HELP_HF file, void *buf, int32_t count) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (enter(s, HELP_ENTRY_READ)) return -1;
  auto it = s.files.find(reinterpret_cast<uintptr_t>(file));
  if (it == s.files.end() || count < 0 || (!buf && count > 0)) return -1;
  OpenFile &f = it->second;
  size_t left = f.position < f.span.size ? f.span.size - f.position : 0;
  size_t n = std::min(left, static_cast<size_t>(count));
  if (s.readLimit > 0) n = std::min(n, static_cast<size_t>(s.readLimit));
  if (n) std::memcpy(buf, f.container->image.data() + f.span.offset + f.position, n);
  f.position += n;
  return static_cast<int32_t>(n);
}

int32_t seekFile(HELP_HF file, int32_t offset, int16_t origin) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (enter(s, HELP_ENTRY_SEEK)) return -1;
  auto it = s.files.find(reinterpret_cast<uintptr_t>(file));
  if (it == s.files.end()) return -1;
  OpenFile &f = it->second;
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(f.position)
                                 : origin == 2 ? static_cast<int64_t>(f.span.size) : -1;
  if (base < 0) return -1;
  int64_t to = base + offset;
  if (to < 0 || to > INT32_MAX) return -1;
  f.position = static_cast<size_t>(to);
  return static_cast<int32_t>(to);
}

int32_t sizeOfFile(HELP_HF file) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (enter(s, HELP_ENTRY_SIZE)) return -1;
  auto it = s.files.find(reinterpret_cast<uintptr_t>(file));
  if (it == s.files.end()) return -1;
  return static_cast<int32_t>(std::min<size_t>(it->second.span.size, INT32_MAX));
}

void reportError(int16_t error) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  enter(s, HELP_ENTRY_ERROR);
  try {
    s.journal.errors.push_back(error);
  } catch (...) {
  }
}

void helpCommand(const char *helpFile, uint16_t command, uintptr_t data) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  enter(s, HELP_ENTRY_COMMAND);
  try {
    HelpCommand c;
    c.file = helpFile ? helpFile : "";
    c.command = command;
    c.data = data;
    if (command == HELP_CMD_KEY && data) c.keyword = reinterpret_cast<const char *>(data);
    s.journal.commands.push_back(std::move(c));
  } catch (...) {
  }
}

template <int N>
void unexpected() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.journal.calls[N];
  try {
    s.journal.unexpected.push_back(N);
  } catch (...) {
  }
}

template <typename F>
HELP_ENTRY slot(F f) {
  return reinterpret_cast<HELP_ENTRY>(f);
}

const HELP_ENTRY kTable[HELP_TABLE_SLOTS] = {
    slot(unexpected<0>),     slot(openFileSystem), slot(closeFileSystem), slot(openFile),
    slot(closeFile),         slot(readInternal),       slot(unexpected<6>),   slot(seekFile),
    slot(unexpected<8>),     slot(sizeOfFile),     slot(unexpected<10>),  slot(unexpected<11>),
    slot(unexpected<12>),    slot(reportError),    slot(unexpected<14>),  slot(unexpected<15>),
    slot(helpCommand),
};

}  // namespace

const HELP_ENTRY *FunctionTable() { return kTable; }

Journal GetJournal() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.journal;
}

void Reset() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.journal = Journal{};
  for (int &f : s.failAt) f = 0;
  s.readLimit = 0;
}

size_t OpenHandles() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.systems.size() + s.files.size();
}

void FailCall(int entry, int n) {
  if (entry < 0 || entry >= HELP_TABLE_SLOTS) return;
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.failAt[entry] = n > 0 ? n : 0;
}

void LimitReads(int32_t bytes) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.readLimit = bytes > 0 ? bytes : 0;
}

}  // namespace helpviewer
