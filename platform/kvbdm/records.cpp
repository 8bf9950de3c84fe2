// Records and handles: the process-wide store, the one allocation path, the fault plan, the
// per-task slot tables behind every handle, DMObj's operator new and delete with their
// tombstones, the base constructor and destructor, and the handle exports.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store.h"

namespace bdm {

// ---- allocation and faults -------------------------------------------------------------
void *Allocate(std::size_t bytes) {
  // The "alloc" entry of the fault plan makes this look like exhausted memory, so callers take the
  // same path for a planned failure as for a real one.
  if (Fault("alloc")) return nullptr;
  // The memory must come zeroed: NewRecord fills in only some fields of the prefix, and its flags
  // have to start without kReleased for operator delete to work.
  return std::calloc(1, bytes);
}

void Release(void *p) { std::free(p); }

// Counts down the first plan entry with this name and reports a failure when the count reaches
// zero. An entry with 3 lets two calls pass, fires on the third and is then removed, so a further
// entry of the same name starts counting only after that.
bool Fault(const char *name) {
  Store &s = S();
  if (s.faults.empty()) return false;
  auto it = s.faults.begin();
  while (it != s.faults.end() && it->first != name) ++it;
  if (it == s.faults.end()) return false;
  if (--it->second > 0) return false;
  s.faults.erase(it);
  ++s.faultsFired;
  return true;
}

HMHandle AllocBlock(HMHeap hm, uint32_t bytes) {
  // A zero heap is refused before the plan is asked, so such a call uses up no count.
  if (!hm || Fault("Heap_Alloc")) return 0;
  return Heap_Alloc(hm, bytes);
}

// ---- the store -----------------------------------------------------------------------------

// At process end only memory goes back: no class operation runs any more (the libraries
// that registered them may be gone).
Store::~Store() {
  for (auto &t : tasks) {
    if (!t) continue;
    // Heaps go first, because their HeapObj records are released with the other slots in the next
    // loop.
    for (uint32_t h : t->heaps) {
      HeapObj *heap = nullptr;
      uint32_t slot = h & DM_HANDLE_SLOT_MASK;
      if (slot < t->slots.size() && t->slots[slot].state == SlotState::Live)
        heap = static_cast<HeapObj *>(t->slots[slot].rec);
      if (heap && heap->hm) Heap_Destroy(heap->hm);
    }
    // Containers are destroyed by hand instead of through the record destructors: ~DMObj would
    // free data blocks into heaps that are already destroyed.
    for (Slot &sl : t->slots) {
      if (sl.state != SlotState::Live || !sl.rec) continue;
      RecPrefix *pf = PrefixOf(sl.rec);
      switch (pf->kind) {
        case Kind::List: static_cast<ListObj *>(sl.rec)->entries.~EntryList(); break;
        case Kind::DataList: static_cast<DataListObj *>(sl.rec)->values.~vector(); break;
        case Kind::RecordList: static_cast<RecordListObj *>(sl.rec)->bytes.~vector(); break;
        case Kind::Directory:
          static_cast<DirObj *>(sl.rec)->names.~vector();
          static_cast<DirObj *>(sl.rec)->prefixes.~vector();
          static_cast<DirObj *>(sl.rec)->hash.~DirHash();
          break;
        default: break;
      }
      Release(pf);
    }
    // These records were already deleted, so nothing but their memory is left.
    for (void *p : t->quarantine) Release(p);
  }
}


// Accepts a task number or a task handle. Small values count as numbers; anything else must have
// empty slot bits, so an object's handle is not taken for its task.
Task *TaskOf(uint32_t v) {
  if (v >= 1 && v <= DM_MAX_TASKS) return TaskByNumber(v);
  if ((v & DM_HANDLE_SLOT_MASK) != 0) return nullptr;
  return TaskByNumber(v >> DM_HANDLE_TASK_SHIFT);
}


// ---- slots ---------------------------------------------------------------------------------
namespace {

inline uint32_t SlotLimit() { return S().slotLimit; }  // highest usable slot

// Makes slot `last` addressable, at least doubling the table: with 100 slots, asking for 100 gives
// 200 and asking for 300 gives 301. The size stops at the limit plus one, since slot 0 counts too,
// and a slot beyond it yields false. Growth may move the table, so a Slot reference must not be
// held across this call.
bool Ensure(Task &t, uint32_t last) {
  if (last < t.slots.size()) return true;
  std::size_t want = std::max<std::size_t>(std::size_t(last) + 1, t.slots.size() * 2);
  want = std::min<std::size_t>(want, std::size_t(SlotLimit()) + 1);
  try {
    t.slots.resize(want);
  } catch (...) {
    return false;
  }
  return last < t.slots.size();
}

// A Reserved slot counts as taken here, which keeps the rest of another object's run out of reach.
bool RunFree(Task &t, uint32_t first, uint32_t len) {
  if (first + len - 1 > SlotLimit()) return false;  // a run never spills into the task bits
  if (!Ensure(t, first + len - 1)) return false;
  for (uint32_t i = 0; i < len; ++i)
    if (t.slots[first + i].state != SlotState::Free) return false;
  return true;
}

// Finds `len` consecutive free slots: new slots first, so that released handles are not
// reused until the task has gone through all of them once; then a cursor sweeps the table
// round and round (first fit from where it stopped).
bool FindRun(Task &t, uint32_t len, uint32_t &first) {
  for (uint64_t scanned = 0; scanned <= uint64_t(SlotLimit()); ++scanned) {
    // The search hands out no slot below 3. With a limit of 10 and a run of 3, a cursor at 9 would
    // end at 11, so it goes back to 3.
    if (t.next < 3 || t.next + len - 1 > SlotLimit()) {
      t.next = 3;
      t.wrapped = true;
      ++t.wraps;
    }
    if (RunFree(t, t.next, len)) {
      first = t.next;
      t.next += len;
      return true;
    }
    ++t.next;
  }
  return false;
}

}  // namespace

void *NewRecord(std::size_t size, uint16_t taskNumber, int64_t request, Kind kind) {
  Task *t = TaskByNumber(taskNumber);
  if (!t || size < sizeof(HANDLE_REC_struct) || size > (std::size_t(1) << 24)) return nullptr;
  uint32_t first = 0, len = 1;
  // A request at or above kSlotExact names a slot, 0 included, as the excess over it; a smaller
  // positive request is the slot itself. 0 and -1 ask for one slot anywhere, -2 for two in a row
  // and -3 for three.
  bool exact = request >= kSlotExact;
  if (exact || request > 0) {
    int64_t n = exact ? request - kSlotExact : request;
    if (n < (exact ? 0 : 1) || n > SlotLimit()) return nullptr;
    first = uint32_t(n);
    // Only a Live slot is refused: Reserved ones are filled through this path, such as those held
    // by a run or by BDM_AllocHandle.
    if (!Ensure(*t, first) || t->slots[first].state == SlotState::Live) return nullptr;
  } else if (request == -3 || request == -2 || request == -1 || request == 0) {
    len = request == -3 ? 3 : request == -2 ? 2 : 1;
  } else {
    return nullptr;
  }
  // Memory comes before the search, so a failed allocation leaves the cursor where it was. FindRun
  // marks nothing; slots change state only below, where no step can fail any more.
  auto *mem = static_cast<char *>(Allocate(sizeof(RecPrefix) + size));
  if (!mem) return nullptr;
  if (!(exact || request > 0) && !FindRun(*t, len, first)) {
    Release(mem);
    return nullptr;
  }
  auto *pf = reinterpret_cast<RecPrefix *>(mem);
  auto *rec = reinterpret_cast<HANDLE_REC_struct *>(mem + sizeof(RecPrefix));
  uint32_t handle = t->Handle() | first;
  // The prefix must be complete before the constructor runs, because DMObj() takes the handle from
  // it.
  pf->magic = kMagic;
  pf->handle = handle;
  pf->size = uint32_t(size);
  pf->task = taskNumber;
  pf->kind = kind;
  rec->handle = handle;
  Slot &head = t->slots[first];
  if (head.state == SlotState::Free) head.head = first;  // a reserved slot keeps its run
  head.state = SlotState::Live;
  head.rec = rec;
  // For a run of 3 at slot 10, slots 11 and 12 become Reserved with head 10, which ReleaseSlot
  // uses to find them again.
  for (uint32_t i = 1; i < len; ++i) {
    Slot &r = t->slots[first + i];
    r.state = SlotState::Reserved;
    r.head = first;
    r.rec = nullptr;
  }
  ++t->live;
  // One past the highest slot handed out: a run of 3 at 10 gives 13.
  t->highWater = std::max(t->highWater, first + len);
  if ((exact || request > 0) && kind == Kind::Foreign) {
    t->lowForeignExplicit = std::min(t->lowForeignExplicit, first);
    t->highForeignExplicit = std::max(t->highForeignExplicit, first);
  }
  return rec;
}

namespace {

void ReleaseSlot(Task &t, uint32_t slot) {
  if (BDM_NEVER(slot >= t.slots.size() || t.live <= 0)) return;
  Slot &sl = t.slots[slot];
  uint32_t head = sl.head;
  sl.rec = nullptr;
  // If slot 11 belongs to a live object at 10, deleting the object in 11 leaves it Reserved. Were
  // it Free, the search could give it to a stranger.
  if (head != slot && head < t.slots.size() && t.slots[head].state == SlotState::Live) {
    sl.state = SlotState::Reserved;  // the head still owns its run
  } else {
    sl.state = SlotState::Free;
    sl.head = slot;
  }
  // Two slots are enough, as a run has at most three. Live ones among them stay, and become Free
  // at their own release if the head is still gone.
  for (uint32_t i = slot + 1; i <= slot + 2 && i < t.slots.size(); ++i) {
    Slot &r = t.slots[i];
    if (r.state == SlotState::Reserved && r.head == slot) {
      r.state = SlotState::Free;
      r.head = i;
    }
  }
  --t.live;
}

}  // namespace

// The kind in the prefix selects the destructor, and the memory then goes through operator delete,
// which also handles the slot and the tombstone.
void Unmake(HANDLE_REC_struct *rec) {
  if (!rec) return;
  switch (PrefixOf(rec)->kind) {
    case Kind::TextLine: static_cast<TextLineObj *>(rec)->~TextLineObj(); break;
    case Kind::List: static_cast<ListObj *>(rec)->~ListObj(); break;
    case Kind::DataList: static_cast<DataListObj *>(rec)->~DataListObj(); break;
    case Kind::RecordList: static_cast<RecordListObj *>(rec)->~RecordListObj(); break;
    case Kind::Directory: static_cast<DirObj *>(rec)->~DirObj(); break;
    case Kind::Heap: static_cast<HeapObj *>(rec)->~HeapObj(); break;
    default: static_cast<DMObj *>(rec)->~DMObj(); break;
  }
  DMObj::operator delete(rec);
}

}  // namespace bdm

using namespace bdm;

// ---- DMObj -----------------------------------------------------------------------------------
void *DMObj::operator new(std::size_t size, uint16_t task, int32_t request) noexcept {
  try {
    if (Fault("DMObj::operator new")) return nullptr;
    return NewRecord(size, task, request, Kind::Foreign);
  } catch (...) {
    // Null from this noexcept operator makes the new expression skip the constructor and yield
    // null.
    return nullptr;
  }
}

void DMObj::operator delete(void *p) noexcept {
  if (!p) return;
  RecPrefix *pf = PrefixOf(p);
  // A second delete of a record whose tombstone is still kept stops here.
  if (pf->magic != kMagic || (pf->flags & kReleased)) return;
  auto *rec = static_cast<HANDLE_REC_struct *>(p);
  Task *t = TaskByNumber(pf->task);
  // A users list left behind by a class that did not drop it goes with its object.
  if (pf->kind != Kind::List || !(pf->flags & kUsersList)) {
    if (ListObj *ul = UsersListOf(rec)) {
      // Unhooked first, so the object no longer points at the list while that is destroyed.
      rec->users = nullptr;
      Unmake(ul);
    }
  }
  rec->header = 0;  // no longer of its class, but still readable
  pf->flags |= kReleased;
  if (!t) {
    Release(pf);
    return;
  }
  uint32_t slot = pf->handle & DM_HANDLE_SLOT_MASK;
  // The slot is given up only if it still holds this very record.
  if (slot < t->slots.size() && t->slots[slot].rec == rec && t->slots[slot].state == SlotState::Live)
    ReleaseSlot(*t, slot);
  try {
    t->quarantine.push_back(pf);
  } catch (...) {
    Release(pf);
    return;
  }
  // The oldest tombstones go first: with a cap of 2, the third deletion releases the first record,
  // which may not be read from then on.
  while (int32_t(t->quarantine.size()) > S().quarantineCap) {
    Release(t->quarantine.front());
    t->quarantine.pop_front();
  }
}

void DMObj::operator delete(void *p, uint16_t, int32_t) noexcept { DMObj::operator delete(p); }

DMObj::DMObj() noexcept {
  const RecPrefix *pf = PrefixOf(this);
  // Taken from the prefix because the value NewRecord stored in the record cannot be relied on
  // once construction has begun.
  uint32_t own = pf->magic == kMagic ? pf->handle : 0;
  header = 0;
  classFlags = 0;
  data = 0;
  heap = 0;
  users = nullptr;
  handle = own;
  viewId = 0;
}

DMObj::~DMObj() noexcept {
  uintptr_t d = data;
  if (!d) return;
  data = 0;
  if (Heap_RecordHandle(d)) {
    HeapObj *h = HeapOf(heap);
    if (!h) {
      // The object's own heap may be gone already; the task's default heap then stands in for it.
      Task *t = TaskByNumber(handle >> DM_HANDLE_TASK_SHIFT);
      h = t ? HeapOf(t->DefaultHeap()) : nullptr;
    }
    if (h && h->hm) Heap_RecordFree(h->hm, d);
  } else {
    Heap_Free(d);  // a value that is no block (a record pointer) is refused harmlessly
  }
}

// ---- handle exports ----------------------------------------------------------------------------
KVBDM_API HANDLE_REC_struct *BDM_HndGetPtr(uint32_t handle) { return Live(handle); }

KVBDM_API uint16_t BDM_HDecompose(uint32_t handle, uint32_t *slot) {
  if (slot) *slot = handle & DM_HANDLE_SLOT_MASK;
  return uint16_t(handle >> DM_HANDLE_TASK_SHIFT);
}

KVBDM_API uint16_t BDM_ObjGetClass(uint16_t task, uint32_t slot) {
  // A larger slot would spill into the task bits and address another task's object.
  if (slot > DM_HANDLE_SLOT_MASK) return 0;
  HANDLE_REC_struct *rec = Live((uint32_t(task) << DM_HANDLE_TASK_SHIFT) | slot);
  if (!rec || task == 0 || task > DM_MAX_TASKS) return 0;
  uint32_t cls = ClassOf(rec);
  return cls <= 0x3FF ? uint16_t(cls) : 0;
}

KVBDM_API HANDLE_REC_struct *BDM_IsObj(uint32_t handle) { return Live(handle); }

// Sets a slot aside so that the search passes over it until NewRecord is asked for it by number.
// Repeating the call on a Reserved slot succeeds; a Live one is refused. Once an object placed
// there is deleted, a slot reserved this way becomes Free, not Reserved.
KVBDM_API int16_t BDM_AllocHandle(uint16_t task, uint32_t slot) {
  try {
    if (Fault("BDM_AllocHandle")) return 1;
    Task *t = TaskByNumber(task);
    if (!t || slot < 3 || slot > DM_HANDLE_SLOT_MASK || !Ensure(*t, slot)) return 1;
    Slot &sl = t->slots[slot];
    if (sl.state == SlotState::Live) return 1;
    if (sl.state == SlotState::Free) {
      sl.state = SlotState::Reserved;
      sl.head = slot;
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API void BDM_IncCount(uint16_t task, uint16_t cls) {
  Task *t = TaskByNumber(task);
  if (t && cls < DM_CLASS_TABLE_SIZE) ++t->crt[cls].objects;
}

KVBDM_API void BDM_DecCount(uint16_t task, uint16_t cls) {
  Task *t = TaskByNumber(task);
  if (t && cls < DM_CLASS_TABLE_SIZE) --t->crt[cls].objects;
}
