// Names and class directories. A name is a text line at handle + 1 (slot 0) or + 2 (slot 1)
// whose data word is the block BDM_NameCopy made; each class has, per task, one directory per
// slot, kept sorted by the upper-cased name, so that positions (DM_ObjGetClassIndex,
// BDM_DirGetNth, BDM_DirSearch) follow name order. A search for a position runs over a dense
// array of key prefixes beside the entries and compares whole keys only where prefixes
// agree; a lookup by name goes to the hash of the keys beside both, whose cost does not grow
// with the directory. All three change together at every insert and removal.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "store.h"

namespace bdm {

namespace {
// ASCII only and locale-free: a client's setlocale must not reorder a directory or change
// which names are valid.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string Key(const char *text) {
  std::string k(text ? text : "");
  for (char &c : k) c = UpperAscii(c);
  return k;
}

bool KeyLess(const std::string &a, const std::string &b) { return a < b; }

uint64_t KeyPrefix(std::string_view key) {
  uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i) p = p << 8 | (i < key.size() ? uint64_t(static_cast<unsigned char>(key[i])) : 0);
  return p;
}

namespace {

using KeyBuffer = std::array<char, DM_NAME_MAX>;

// The key of a name of at most DM_NAME_MAX bytes, folded into `buffer`; false for a longer one.
bool FoldKey(const char *text, KeyBuffer &buffer, std::string_view &key) {
  std::size_t len = strnlen(text, DM_NAME_MAX + 1);
  if (len > DM_NAME_MAX) return false;
  for (std::size_t i = 0; i < len; ++i) buffer[i] = UpperAscii(text[i]);
  key = std::string_view(buffer.data(), len);
  return true;
}

// Room for one more element, growing geometrically: reserving exactly one more each time
// would copy the whole array at every insert.
template <class T>
void RoomForOne(std::vector<T> &v) {
  if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(16, v.capacity() * 2));
}

// Where the key is or would go: the prefixes narrow it down, whole keys decide among equal
// prefixes.
std::vector<DirEntry>::iterator LowerBound(DirObj *dir, std::string_view key) {
  uint64_t p = KeyPrefix(key);
  // A branching search: its speculation fetches the next steps ahead, which a branch-free
  // one cannot.
  std::size_t at = std::size_t(std::lower_bound(dir->prefixes.begin(), dir->prefixes.end(), p) - dir->prefixes.begin());
  while (at < dir->names.size() && dir->prefixes[at] == p && std::string_view(dir->names[at].key) < key) ++at;
  return dir->names.begin() + std::ptrdiff_t(at);
}

std::vector<DirEntry>::iterator Find(DirObj *dir, std::string_view key) {
  auto it = LowerBound(dir, key);
  if (it != dir->names.end() && it->key == key) return it;
  return dir->names.end();
}

// Removes the entry at `at` with its prefix and its hash entry.
void EraseEntry(DirObj *dir, std::vector<DirEntry>::iterator at) {
  dir->hash.Erase(at->key, at->line);
  dir->prefixes.erase(dir->prefixes.begin() + (at - dir->names.begin()));
  dir->names.erase(at);
}

// Position of the line in its directory, or -1.
int32_t IndexOf(const TextLineObj *line) {
  DirObj *dir = AsDir(line->dir);
  if (!dir) return -1;
  std::string key = Key(LineText(line));
  auto it = std::lower_bound(dir->names.begin(), dir->names.end(), key,
                             [](const DirEntry &e, const std::string &k) { return e.key < k; });
  for (; it != dir->names.end() && it->key == key; ++it)
    if (it->line == line) return int32_t(it - dir->names.begin());
  for (std::size_t i = 0; i < dir->names.size(); ++i)  // a key that no longer matches its text
    if (dir->names[i].line == line) return int32_t(i);
  return -1;
}

bool DirInsert(DirObj *dir, TextLineObj *line) {
  std::string key = Key(LineText(line));
  std::size_t at = std::size_t(LowerBound(dir, key) - dir->names.begin());
  const uint32_t owner = PrefixOf(line)->owner;
  std::string hashedKey;
  try {
    // Room first in all three, and the key's copy made, so that no insertion below can fail.
    RoomForOne(dir->names);
    RoomForOne(dir->prefixes);
    hashedKey = key;
  } catch (...) {
    return false;
  }
  if (!dir->hash.Reserve()) return false;
  uint64_t prefix = KeyPrefix(key);
  dir->hash.Insert(std::move(hashedKey), DirHash::Entry{line, Live(owner), line->handle, owner});
  dir->names.insert(dir->names.begin() + std::ptrdiff_t(at),
                    DirEntry{std::move(key), line, line->handle, owner});
  dir->prefixes.insert(dir->prefixes.begin() + std::ptrdiff_t(at), prefix);
  line->dir = dir;
  return true;
}

// The text of a name block, or null when the value is no terminated block.
const char *BlockText(HMHandle block) {
  if (!block) return nullptr;
  uint16_t size = Heap_AllocSize(block);
  auto *p = static_cast<const char *>(Heap_GetAddress(block));
  if (!p || size == 0 || !std::memchr(p, 0, size)) return nullptr;
  return p;
}

TextLineObj *NameLine(uint32_t handle, int16_t slot) {
  if (slot != 0 && slot != 1) return nullptr;
  uint32_t s = (handle & DM_HANDLE_SLOT_MASK) + 1 + uint32_t(slot);
  if (s > DM_HANDLE_SLOT_MASK) return nullptr;
  TextLineObj *line = AsLine(Live((handle & DM_HANDLE_TASK_MASK) | s));
  return line && PrefixOf(line)->owner == handle ? line : nullptr;
}

DirObj *ClassDir(uint32_t handle, uint32_t cls, int16_t slot) {
  Task *t = TaskByNumber(handle >> DM_HANDLE_TASK_SHIFT);
  if (!t || cls == 0 || cls > DM_CLASS_MAX || (slot != 0 && slot != 1)) return nullptr;
  return AsDir(t->crt[cls].dir[slot]);
}

HANDLE_REC_struct *LookupText(uint16_t task, uint16_t cls, int16_t slot, const char *text) {
  Task *t = TaskByNumber(task);
  if (!t || !text || (slot != 0 && slot != 1)) return nullptr;
  KeyBuffer buffer;  // the key without an allocation: lookups are the hot path
  std::string_view key;
  if (!FoldKey(text, buffer, key)) return nullptr;
  auto search = [&](uint32_t c) -> HANDLE_REC_struct * {
    DirObj *dir = AsDir(t->crt[c].dir[slot]);
    if (!dir) return nullptr;
    const DirHash::Entry *e = dir->hash.Find(key);
    if (!e) return nullptr;
    // The owner's class is read next; its record is fetched while the slots are checked.
    __builtin_prefetch(e->record);
    if (Live(e->lineHandle) != e->line) return nullptr;
    return Live(e->owner);
  };
  if (cls == DM_CLASS_TASK) {
    for (uint32_t c = 1; c <= DM_CLASS_MAX; ++c)
      if (HANDLE_REC_struct *r = search(c)) return r;
    return nullptr;
  }
  if (cls == 0 || cls > DM_CLASS_MAX) return nullptr;
  HANDLE_REC_struct *r = search(cls);
  return r && ClassOf(r) == cls ? r : nullptr;
}

}  // namespace

void DirRemoveLine(TextLineObj *line) {
  DirObj *dir = AsDir(line->dir);
  line->dir = nullptr;
  if (!dir) return;
  // Found by its key (folded without an allocation: this runs while objects are destroyed),
  // unless its text changed since it was entered.
  KeyBuffer buffer;
  std::string_view key;
  if (FoldKey(LineText(line), buffer, key)) {
    auto at = Find(dir, key);
    if (at != dir->names.end() && at->line == line) {
      EraseEntry(dir, at);
      return;
    }
  }
  for (auto it = dir->names.begin(); it != dir->names.end(); ++it)
    if (it->line == line) {
      EraseEntry(dir, it);
      return;
    }
}

}  // namespace bdm

using namespace bdm;

int16_t DMObj::ObjSetName(uint32_t handle, DM_SLTYPE slot, HMHandle block, int16_t) {
  auto refuse = [&]() -> int16_t {
    if (block) Heap_Free(block);
    return 1;
  };
  try {
    if (Fault("DMObj::ObjSetName")) return refuse();
    HANDLE_REC_struct *rec = Live(handle);
    if (!rec) return refuse();
    if (slot == -1) slot = 1;
    if (slot == -2) slot = 0;
    if (slot != 0 && slot != 1) return refuse();
    DirObj *dir = ClassDir(handle, ClassOf(rec), slot);
    if (!dir) return refuse();
    TextLineObj *line = NameLine(handle, slot);
    if (!block) {
      if (line) {
        DirRemoveLine(line);
        LineSetEmpty(line);
      }
      return 0;
    }
    const char *text = BlockText(block);
    if (!text || !*text) return refuse();
    const DirHash::Entry *dup = dir->hash.Find(Key(text));
    if (dup && dup->line != line) return refuse();
    if (line) {
      DirRemoveLine(line);
      uintptr_t old = line->data;
      line->data = block;
      if (old) Heap_Free(old);
    } else {
      uint32_t heap = HeapOf(rec->heap) ? rec->heap : BDM_ObjDecodeHeap(handle & DM_HANDLE_TASK_MASK);
      uint32_t nameSlot = (handle & DM_HANDLE_SLOT_MASK) + 1 + uint32_t(slot);
      line = Make<TextLineObj>(heap, DM_CLASS_TEXTLINE, DM_OBJF_PRIVATE, handle, nameSlot);
      if (!line) return refuse();
      line->data = block;
    }
    if (!DirInsert(dir, line)) return 1;  // the line keeps the block; it goes with the object
    PrefixOf(rec)->flags |= kNamed;
    return 0;
  } catch (...) {
    return 1;
  }
}

HANDLE_REC_struct *DMObj::ObjRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t) {
  try {
    if (!IsLive(rec)) return nullptr;
    uint32_t h = BDM_ObjDecodeHeap(heap);
    uint16_t task = uint16_t((h ? h : heap) >> DM_HANDLE_TASK_SHIFT);
    TextLineObj *name = NameLine(rec->handle, 0);
    if (!name) return nullptr;
    return LookupText(task, uint16_t(ClassOf(rec)), 0, LineText(name));
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int16_t BDM_ObjSetName(HANDLE_REC_struct *rec, DM_SLTYPE slot, HMHandle block, int16_t notify) {
  try {
    if (!IsLive(rec) || Fault("BDM_ObjSetName")) {
      if (block) Heap_Free(block);
      return 1;
    }
    const DM_CLASSOPS &ops = OpsFor(rec);
    auto fn = ops.ObjSetName ? ops.ObjSetName : Defaults().ObjSetName;
    return fn(rec->handle, slot, block, notify);
  } catch (...) {
    return 1;
  }
}

KVBDM_API HMHandle BDM_ObjGetName(HANDLE_REC_struct *rec, DM_SLTYPE slot) {
  if (!IsLive(rec)) return 0;
  TextLineObj *line = NameLine(rec->handle, slot);
  if (!line || !*LineText(line)) return 0;
  return line->data;
}

KVBDM_API HMHandle BDM_NameCopy(const char *text, uint32_t heap, int16_t mode) {
  try {
    if (!text || Fault("BDM_NameCopy")) return 0;
    std::size_t len = strnlen(text, DM_NAME_MAX + 1);
    if (mode == 0 || mode == 1) {
      if (!DM_IsNameValid(0, text, 0)) return 0;
    } else if (mode == -1) {
      if (len == 0 || len > DM_NAME_MAX) return 0;
      for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return 0;
    } else {
      return 0;
    }
    HeapObj *h = HeapOf(heap);
    if (!h) return 0;
    HMHandle block = AllocBlock(h->hm, uint32_t(len + 1));
    if (!block) return 0;
    std::memcpy(Heap_GetAddress(block), text, len + 1);
    return block;
  } catch (...) {
    return 0;
  }
}

// The names of server objects. Their callers cut names at 18 characters ("shorter than 19")
// and check them upper-cased, so case does not matter here. A letter first keeps the names
// the system makes for itself ("_DIMENSIONS_", "_VARIABLES_", the "_EXPR" expressions, made
// with mode -1, and the "_DM_IL" server contexts) out of reach of clients, so that a client's
// object can never take the name of the next expression; the characters allowed are those
// that stand in a server command without quoting. ASCII tests only: no locale may widen it.
KVBDM_API int16_t DM_IsNameValid(uint32_t, const char *name, int16_t) {
  if (!name) return 0;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t len = strnlen(name, DM_SERVER_NAME_MAX + 1);
  if (len == 0 || len > DM_SERVER_NAME_MAX || !letter(name[0])) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    char c = name[i];
    if (!(letter(c) || digit(c) || c == '_' || c == '.' || c == '$')) return 0;
  }
  return 1;
}

KVBDM_API HANDLE_REC_struct *BDM_ObjLookup(uint16_t task, uint16_t cls, DM_SLTYPE slot, HMHandle nameBlock) {
  try {
    const char *text = BlockText(nameBlock);
    return text ? LookupText(task, cls, slot, text) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API uint32_t DM_ObjLookupNoUpper(uint32_t task, uint16_t cls, const char *name, DM_SLTYPE slot, int16_t) {
  try {
    if (!DM_IsTask(task) || !name || strnlen(name, DM_NAME_MAX + 1) > DM_NAME_MAX) return 0;
    HANDLE_REC_struct *r = LookupText(uint16_t(task >> DM_HANDLE_TASK_SHIFT), cls, slot, name);
    return r ? r->handle : 0;
  } catch (...) {
    return 0;
  }
}

KVBDM_API uint32_t DM_ObjLookup(uint32_t task, uint16_t cls, const char *name, DM_SLTYPE slot, int16_t flags) {
  // Keys are upper-cased already, so upper-casing the argument changes nothing.
  return DM_ObjLookupNoUpper(task, cls, name, slot, flags);
}

KVBDM_API int16_t DM_IsObjNamed(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  return rec && (PrefixOf(rec)->flags & kNamed) ? 1 : 0;
}

KVBDM_API uint32_t DM_ObjGetName(uint32_t handle, DM_SLTYPE slot) {
  if (!Live(handle)) return 0;
  TextLineObj *line = NameLine(handle, slot);
  return line ? line->handle : 0;
}

KVBDM_API int32_t DM_ObjGetClassIndex(uint32_t handle, DM_SLTYPE slot) {
  try {
    if (!Live(handle)) return -1;
    TextLineObj *line = NameLine(handle, slot);
    return line ? IndexOf(line) : -1;
  } catch (...) {
    return -1;
  }
}

KVBDM_API HANDLE_REC_struct *BDM_ClassGetDir(uint16_t task, uint16_t cls, int16_t slot) {
  try {
    Task *t = TaskByNumber(task);
    if (!t || cls == 0 || cls > DM_CLASS_MAX) return nullptr;
    if (slot == 0 || slot == 1) return AsDir(t->crt[cls].dir[slot]);
    if (slot != -1) return nullptr;
    if (ListObj *l = AsList(Live(t->classLists[cls]))) return l;
    if (t->dying || Fault("BDM_ClassGetDir")) return nullptr;
    ListObj *l = NewList(cls, 0, DM_OBJF_PRIVATE, t->DefaultHeap(), 0);
    if (!l) return nullptr;
    PrefixOf(l)->flags |= kInfra;
    t->classLists[cls] = l->handle;
    return l;
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API HANDLE_REC_struct *BDM_DirCreate(uint32_t task, int16_t slot) {
  try {
    if (Fault("BDM_DirCreate")) return nullptr;
    Task *t = TaskOf(task);
    if (!t || (slot != 0 && slot != 1)) return nullptr;
    DirObj *dir = Make<DirObj>(t->DefaultHeap(), DM_CLASS_DIRECTORY, DM_OBJF_PRIVATE, 0);
    if (!dir) return nullptr;
    dir->slot = slot;
    PrefixOf(dir)->flags |= kInfra;
    return dir;
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int32_t BDM_DirGetCount(HANDLE_REC_struct *dir) {
  DirObj *d = AsDir(dir);
  return d ? int32_t(d->names.size()) : -1;
}

KVBDM_API HANDLE_REC_struct *BDM_DirGetNth(HANDLE_REC_struct *dir, int32_t i) {
  DirObj *d = AsDir(dir);
  if (!d || i < 0 || std::size_t(i) >= d->names.size()) return nullptr;
  return d->names[std::size_t(i)].line;
}

KVBDM_API int32_t BDM_DirSearch(HANDLE_REC_struct *dir, HANDLE_REC_struct *textLine) {
  try {
    DirObj *d = AsDir(dir);
    TextLineObj *line = AsLine(textLine);
    if (!d || !line) return -1;
    auto it = Find(d, Key(LineText(line)));
    return it == d->names.end() ? -1 : int32_t(it - d->names.begin());
  } catch (...) {
    return -1;
  }
}
