// Inside the object store: the memory layout of a record (a private prefix before every
// HANDLE_REC_struct), the per-task slot table, the store's own record kinds (heaps, texts,
// lists, directories), the process-wide state, and the helpers every part of the store
// shares. Nothing here is visible outside libkvbdm.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>

#include "dirhash.h"
#include "large_array.h"
#include "entry_list.h"

namespace bdm {

// ---- allocation and faults -------------------------------------------------------------
// The one way the store takes memory for records; fails when the "alloc" fault fires.
void *Allocate(std::size_t bytes);
void Release(void *p);
// True when a planned failure of `name` fires now.
bool Fault(const char *name);
// Heap manager block of `bytes` in `hm` (fault "Heap_Alloc"); 0 on failure.
HMHandle AllocBlock(HMHeap hm, uint32_t bytes);

// Can't-happen branches: assert in debug builds, keep the check in release builds.
#ifdef NDEBUG
#define BDM_NEVER(x) (x)
#else
#define BDM_NEVER(x) ((x) ? (__builtin_trap(), true) : false)
#endif

// ---- record prefix ---------------------------------------------------------------------
enum class Kind : uint8_t { Foreign, Plain, TextLine, List, DataList, RecordList, Directory, Heap };

enum PrefixFlags : uint8_t {
  kInfra = 0x01,       // store bookkeeping: torn down after everything else of its heap
  kUsersList = 0x02,   // the users list of `owner`
  kNamed = 0x04,       // the object carries names at handle + 1 / + 2
  kDestroying = 0x08,  // its destroy operation is running
  kReleased = 0x10,    // operator delete ran: a tombstone
};

constexpr uint32_t kMagic = 0x4B564244;  // "KVBD"

// Lies just before the record. The last 16 bytes are always zero, so that a record pointer
// handed to the heap manager never resolves as one of its blocks.
struct alignas(16) RecPrefix {
  uint32_t magic;
  uint32_t handle;     // own handle, read back by DMObj::DMObj
  uint32_t owner;      // handle of the object this one belongs to, 0 = none
  uint32_t size;       // bytes asked for by operator new
  int32_t locks;       // DM_ObjLock count
  uint16_t task;
  Kind kind;
  uint8_t flags;
  uint64_t guard[2];   // always zero
};
static_assert(sizeof(RecPrefix) % 16 == 0);

inline RecPrefix *PrefixOf(const void *rec) {
  return reinterpret_cast<RecPrefix *>(const_cast<char *>(static_cast<const char *>(rec)) -
                                       sizeof(RecPrefix));
}

// ---- the store's own record kinds ----------------------------------------------------------
struct TextLineObj : DMObj {          // class 3; data word = block with the NUL-ended text
  HANDLE_REC_struct *dir = nullptr;   // the directory that holds it as a name, if any
};

constexpr uint16_t kPositionalList = 0x8000;  // handle-list flag: inserts keep their position
constexpr int64_t kMaxListEntries = int64_t(1) << 24;  // far beyond any list the system makes

struct ListObj : DMObj {              // class 4: handle lists and texts of lines
  EntryList entries;
};

struct DataEntry {
  DM_DATA value;
  bool owned;  // the object the value names belongs to the list
};

struct DataListObj : DMObj {          // class 9
  std::vector<DataEntry> values;
};

struct RecordListObj : DMObj {        // class 10
  uint16_t recordSize = 0;
  std::vector<unsigned char> bytes;
};

struct DirEntry {
  std::string key;                    // the name upper-cased: directory order
  TextLineObj *line;
  // The line's handle and its owner's (neither ever changes): a lookup proves both live in
  // the slot table without reading the line's record.
  uint32_t lineHandle;
  uint32_t owner;
};

struct DirObj : DMObj {               // class 21
  int16_t slot = 0;
  std::vector<DirEntry> names;        // sorted by key: the order readers see
  // Beside it, entry by entry, the first 8 bytes of each key as one number (KeyPrefix): a
  // search runs over this dense array and reads a key only where the prefixes agree.
  std::vector<uint64_t> prefixes;
  // And the same entries by a hash of their keys, for lookups by name at any size.
  DirHash hash;
};

struct HeapObj : DMObj {              // class 2; heap value = its handle, + 1 its object list
  HMHeap hm = 0;
  bool isDefault = false;
  uint32_t scanFrom = 0;   // lowest slot that can hold one of its records
  uint32_t scanTo = 0;     // one past the highest slot the store placed one of its records in
  uint32_t wraps = 0;      // the task's slot sweeps when it was made
};

// ---- tasks ------------------------------------------------------------------------------
enum class SlotState : uint8_t { Free, Reserved, Live };

struct Slot {
  HANDLE_REC_struct *rec = nullptr;
  uint32_t head = 0;  // first slot of the run it belongs to (itself when alone)
  SlotState state = SlotState::Free;
};

struct Listener {
  uint32_t task;  // 0 = every task
  DM_TASKLISTENER fn;
  void *ctx;
};

struct Task {
  uint16_t number = 0;
  std::vector<Slot, LargeArrayAllocator<Slot>> slots;  // huge pages once large: every lookup reads it
  uint32_t next = 0;                        // bump position for new slots
  bool wrapped = false;                     // the bump reached the end once: recycle
  std::vector<uint32_t> heaps;              // handles of its heaps, default first
  std::array<BDM_CRT, DM_CLASS_TABLE_SIZE> crt{};
  std::array<uint32_t, DM_CLASS_TABLE_SIZE> classLists{};  // handles of the -1 lists
  std::array<int32_t, DM_TASKTABLE_SIZE> table{};
  uint32_t walkList = 0;
  std::deque<RecPrefix *> quarantine;          // released records kept readable
  bool dying = false;
  int32_t live = 0;                         // live records
  uint32_t wraps = 0;                       // times the slot cursor went round
  uint32_t highWater = 0;                   // one past the highest slot handed out
  uint32_t lowForeignExplicit = UINT32_MAX; // lowest slot a client took by request
  uint32_t highForeignExplicit = 0;         // highest slot a client took by request

  uint32_t Handle() const { return uint32_t(number) << DM_HANDLE_TASK_SHIFT; }
  uint32_t DefaultHeap() const { return heaps.empty() ? 0 : heaps.front(); }
};

struct Store {
  std::array<std::unique_ptr<Task>, DM_MAX_TASKS + 1> tasks;
  uint16_t nextTask = 1;
  std::array<DM_CLASSOPS, DM_CLASS_TABLE_SIZE> table{};
  win::HMODULE edm = nullptr;
  BDM_TASKINITPROC taskInit = nullptr;
  std::vector<Listener> listeners;
  std::vector<BDM_ERROR_ENTRY> errors;
  uint32_t errorCalls = 0;  // BDM_Error calls ever made (wrapping); the journal may be cleared
  std::vector<BDM_MSG_ENTRY> messages;
  std::vector<std::pair<std::string, int32_t>> faults;  // function name, countdown
  int32_t faultsFired = 0;
  int32_t quarantineCap = 16384;
  uint32_t slotLimit = DM_HANDLE_SLOT_MASK;  // highest slot handed out (lowered by tests)
  ~Store();
};

void InstallStoreClasses(Store &store);
// The one store, built on first use. Inline, with the lookups below: every handle a call
// touches passes through them, often several times per call.
inline Store &S() {
  static Store store;
  static const bool installed = (InstallStoreClasses(store), true);
  (void)installed;
  return store;
}

// ---- lookups -------------------------------------------------------------------------------
inline Task *TaskByNumber(uint32_t number) {
  if (number == 0 || number > DM_MAX_TASKS) return nullptr;
  return S().tasks[number].get();
}
// A task handle (slot 0) or a bare task number (1..1023).
Task *TaskOf(uint32_t taskOrNumber);
// The live record of a handle, or null.
inline HANDLE_REC_struct *Live(uint32_t handle) {
  if (handle == 0) return nullptr;
  Task *t = TaskByNumber(handle >> DM_HANDLE_TASK_SHIFT);
  if (!t) return nullptr;
  uint32_t slot = handle & DM_HANDLE_SLOT_MASK;
  if (slot >= t->slots.size()) return nullptr;
  const Slot &sl = t->slots[slot];
  return sl.state == SlotState::Live ? sl.rec : nullptr;
}
// True when rec is a live record of the store (its handle maps back to it).
inline bool IsLive(const HANDLE_REC_struct *rec) { return rec && Live(rec->handle) == rec; }
inline uint32_t ClassOf(const HANDLE_REC_struct *rec) { return rec->header & DM_OBJCLASS_MASK; }
// rec when it is live, of class `cls` and of the store's kind `kind`.
template <class T>
T *As(const HANDLE_REC_struct *rec, uint32_t cls, Kind kind) {
  if (!IsLive(rec) || ClassOf(rec) != cls || PrefixOf(rec)->kind != kind) return nullptr;
  return static_cast<T *>(const_cast<HANDLE_REC_struct *>(rec));
}
inline ListObj *AsList(const HANDLE_REC_struct *r) { return As<ListObj>(r, DM_CLASS_HANDLELIST, Kind::List); }
inline TextLineObj *AsLine(const HANDLE_REC_struct *r) { return As<TextLineObj>(r, DM_CLASS_TEXTLINE, Kind::TextLine); }
inline DataListObj *AsDataList(const HANDLE_REC_struct *r) { return As<DataListObj>(r, DM_CLASS_DATALIST, Kind::DataList); }
inline RecordListObj *AsRecordList(const HANDLE_REC_struct *r) { return As<RecordListObj>(r, DM_CLASS_RECORDLIST, Kind::RecordList); }
inline DirObj *AsDir(const HANDLE_REC_struct *r) { return As<DirObj>(r, DM_CLASS_DIRECTORY, Kind::Directory); }
HeapObj *HeapOf(uint32_t heapValue);  // a heap handle or a task handle (its default heap)
// The object's own users list, or null. An owned object's users field holds its parent (or
// the aggregated object), which is not looked at.
inline ListObj *UsersListOf(const HANDLE_REC_struct *object) {
  if (!object || (object->header & DM_OBJF_OWNED) || !object->users) return nullptr;
  ListObj *ul = AsList(object->users);
  if (!ul || !(PrefixOf(ul)->flags & kUsersList) || PrefixOf(ul)->owner != object->handle) return nullptr;
  return ul;
}
inline bool IsText(const ListObj *l) { return l && (l->classFlags & DM_LIST_ELEMCLASS_MASK) == DM_CLASS_TEXTLINE; }

// ---- records -------------------------------------------------------------------------------
// Raw record of `size` bytes in the task at the requested handle (as operator new); with
// request kSlotExact + n the exact slot n (the store's own slots 0..2). Null on failure.
constexpr int64_t kSlotExact = int64_t(1) << 40;
void *NewRecord(std::size_t size, uint16_t task, int64_t request, Kind kind);
// Builds one of the store's own records in the heap; null on failure.
template <class T>
T *Make(uint32_t heapValue, uint32_t cls, uint16_t objFlags, uint32_t owner, int64_t request = 0) {
  HeapObj *heap = HeapOf(heapValue);
  if (!heap) return nullptr;
  Kind kind = std::is_same_v<T, TextLineObj>     ? Kind::TextLine
              : std::is_same_v<T, ListObj>       ? Kind::List
              : std::is_same_v<T, DataListObj>   ? Kind::DataList
              : std::is_same_v<T, RecordListObj> ? Kind::RecordList
              : std::is_same_v<T, DirObj>        ? Kind::Directory
              : std::is_same_v<T, HeapObj>       ? Kind::Heap
                                                 : Kind::Plain;
  void *mem = NewRecord(sizeof(T), uint16_t(heap->handle >> DM_HANDLE_TASK_SHIFT), request, kind);
  if (!mem) return nullptr;
  T *obj = ::new (mem) T();
  uint32_t slot = obj->handle & DM_HANDLE_SLOT_MASK;
  if (slot < heap->scanFrom) heap->scanFrom = slot;
  if (slot + 1 > heap->scanTo) heap->scanTo = slot + 1;
  obj->header = cls | (objFlags & DM_OBJF_MASK);
  obj->heap = heap->handle;
  PrefixOf(obj)->owner = owner;
  return obj;
}
// Runs the destructor of one of the store's own records and releases it.
void Unmake(HANDLE_REC_struct *rec);
// Tells the users and drops the users list of a record that is going (store classes and the
// default destroy).
void DropUsersOnDestroy(HANDLE_REC_struct *rec);

struct Store;
// ---- dispatch --------------------------------------------------------------------------------
const DM_CLASSOPS &OpsFor(const HANDLE_REC_struct *rec);  // class record (default for > 24)
const DM_CLASSOPS &Defaults();
void InstallStoreClasses(Store &store);

// ---- pieces other files provide ------------------------------------------------------------------
// Text lines.
TextLineObj *NewLine(const char *text, uint32_t heap, uint32_t owner, uint16_t objFlags,
                     int64_t request = 0);
const char *LineText(const TextLineObj *line);  // never null ("" for an empty line)
void LineSetEmpty(TextLineObj *line);
// Lists.
ListObj *NewList(uint16_t elemClass, uint16_t listFlags, uint16_t objFlags, uint32_t heap,
                 uint32_t owner);
int16_t ListInsert(ListObj *list, int32_t pos, HANDLE_REC_struct *entry, bool link, bool owned);
HANDLE_REC_struct *EntryRec(const ListEntry &e);  // null for empty or stale entries
void ListDropEntry(ListObj *list, ListEntry &e, bool dropLink);  // undoes link / ownership
// False when the object's users field is not its own (an owned object's holds its parent, an
// aggregation's its object): such an object can have no users.
bool CanCarryUsers(const HANDLE_REC_struct *object);
int16_t AddUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user);
int16_t DropUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user);
// Directories.
void DirRemoveLine(TextLineObj *line);
bool KeyLess(const std::string &a, const std::string &b);
std::string Key(const char *text);
// The first 8 bytes of a key, big-endian and padded with zeros: prefixes order as the keys do.
uint64_t KeyPrefix(std::string_view key);
// Destroys one of the store's class records through its class.
int16_t Destroy(HANDLE_REC_struct *rec);
HANDLE_REC_struct *Copy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request, uint16_t objFlags,
                        uint16_t listFlags, HANDLE_REC_struct *owner);
// The class record operations of the store's classes.
extern const DM_CLASSOPS kTextLineOps, kListOps, kDataListOps, kRecordListOps, kDirOps,
    kHeapOps, kTaskOps;
int32_t RecordBytes(const HANDLE_REC_struct *rec);
int16_t CallDropSource(HANDLE_REC_struct *user, HANDLE_REC_struct *source, int16_t query);
int16_t CallIsRemappable(HANDLE_REC_struct *rec, uint32_t heap);
HANDLE_REC_struct *CallRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t sev);
HANDLE_REC_struct *CallCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request, uint16_t objFlags,
                            uint16_t listFlags, HANDLE_REC_struct *owner);
uint32_t CallGetSrcList(HANDLE_REC_struct *rec, uint16_t filter, uint32_t heap);
// Tears a task's records down (every heap), for DM_TaskDestroy and the reset.
void DestroyTask(Task *task);
// Captures the journal line texts of a message's handle.
void CaptureLines(uint32_t handle, BDM_MSG_ENTRY &entry);

}  // namespace bdm
