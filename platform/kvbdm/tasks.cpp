// Tasks and heaps: creating a task (its record, default heap, walk list and task table, then
// the registered class and task initialisations), object heaps over the heap manager, and
// tearing a heap or task down in an order that lets every class's destroy run.
#include <algorithm>

#include "store.h"

namespace bdm {

HeapObj *HeapOf(uint32_t heapValue) {
  HANDLE_REC_struct *rec = Live(heapValue);
  if (!rec) return nullptr;
  if (ClassOf(rec) == DM_CLASS_TASK && (heapValue & DM_HANDLE_SLOT_MASK) == 0) {
    Task *t = TaskByNumber(heapValue >> DM_HANDLE_TASK_SHIFT);
    rec = t ? Live(t->DefaultHeap()) : nullptr;
    if (!rec) return nullptr;
  }
  return As<HeapObj>(rec, DM_CLASS_HEAP, Kind::Heap);
}

namespace {

// A heap record at slot s and its object list at s + 1; exact slots for the default heap.
HeapObj *NewHeap(Task &t, bool isDefault) {
  HMHeap hm = Heap_Create(0);
  if (!hm) return nullptr;
  int64_t req = isDefault ? kSlotExact + 1 : -2;
  void *mem = NewRecord(sizeof(HeapObj), t.number, req, Kind::Heap);
  if (!mem) {
    Heap_Destroy(hm);
    return nullptr;
  }
  auto *heap = ::new (mem) HeapObj();
  heap->header = DM_CLASS_HEAP | DM_OBJF_PRIVATE;
  heap->heap = heap->handle;
  heap->hm = hm;
  heap->isDefault = isDefault;
  heap->scanFrom = heap->handle & DM_HANDLE_SLOT_MASK;
  heap->wraps = t.wraps;
  PrefixOf(heap)->flags |= kInfra;
  try {
    t.heaps.push_back(heap->handle);
  } catch (...) {
    Unmake(heap);
    Heap_Destroy(hm);
    return nullptr;
  }
  ListObj *objects = Make<ListObj>(heap->handle, DM_CLASS_HANDLELIST, DM_OBJF_PRIVATE, heap->handle,
                                   kSlotExact + (heap->handle & DM_HANDLE_SLOT_MASK) + 1);
  if (!objects) {
    t.heaps.pop_back();
    Unmake(heap);
    Heap_Destroy(hm);
    return nullptr;
  }
  PrefixOf(objects)->flags |= kInfra;
  return heap;
}

// The live records of the heap (every record of the task with `all`). Unless the slot cursor
// went round since the heap was made, its records stand between its own slot and the cursor,
// apart from those the store or a client placed by request, whose bounds are kept.
std::vector<uint32_t> LiveHandles(Task &t, const HeapObj *h, bool all) {
  std::vector<uint32_t> out;
  uint32_t heap = h->handle;
  uint32_t from = 1;
  uint32_t to = std::min<uint32_t>(t.highWater, uint32_t(t.slots.size()));
  if (!all && h->wraps == t.wraps) {
    from = std::max<uint32_t>(1, std::min(h->scanFrom, t.lowForeignExplicit));
    uint32_t top = std::max({t.next, t.highForeignExplicit + 1, h->scanTo});
    to = std::min(to, top);
  }
  for (uint32_t s = from; s < to; ++s) {
    const Slot &sl = t.slots[s];
    if (sl.state != SlotState::Live) continue;
    if (all || sl.rec->heap == heap) out.push_back(t.Handle() | s);
  }
  std::sort(out.rbegin(), out.rend());  // descending slots: owned parts after their owners
  return out;
}

bool Owned(const HANDLE_REC_struct *rec) {
  uint32_t owner = PrefixOf(rec)->owner;
  return (rec->header & DM_OBJF_OWNED) || (owner && Live(owner)) ||
         (PrefixOf(rec)->flags & kUsersList);
}

// Destroys, in turn, each still-live record of `handles` that `pick` accepts; true when one went.
template <class Pick>
bool Pass(const std::vector<uint32_t> &handles, Pick pick) {
  bool progress = false;
  for (uint32_t h : handles) {
    HANDLE_REC_struct *rec = Live(h);
    if (!rec || !pick(rec)) continue;
    Destroy(rec);
    if (!Live(h) || Live(h) != rec) progress = true;
  }
  return progress;
}

// Releases a record whose class refused to go: memory and data word only.
void Force(HANDLE_REC_struct *rec) {
  if (PrefixOf(rec)->kind == Kind::Foreign || PrefixOf(rec)->kind == Kind::Plain) {
    static_cast<DMObj *>(rec)->~DMObj();
    DMObj::operator delete(rec);
  } else {
    if (auto *line = AsLine(rec)) DirRemoveLine(line);
    Unmake(rec);
  }
}

// Everything of the heap but the heap record and its object list.
void TearDown(Task &t, HeapObj *heap, bool everything) {
  uint32_t hh = heap->handle;
  uint32_t listH = hh + 1;
  auto keep = [&](const HANDLE_REC_struct *r) { return r->handle == hh || r->handle == listH; };
  // 1. The heap's object list, newest first (the directory dimensions were made first). The
  //    list is emptied before the walk, so that each destructor's search for itself in it is
  //    short; what the destructors append meanwhile is walked in the next round.
  for (int round = 0; round < 64; ++round) {
    ListObj *objs = AsList(Live(listH));
    if (!objs || objs->entries.empty()) break;
    std::vector<ListEntry> entries = objs->entries.Take();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (HANDLE_REC_struct *r = EntryRec(*it)) Destroy(r);
  }
  // 2. Top-level records of other classes, then owned ones, then the store's bookkeeping.
  for (int round = 0; round < 64; ++round) {
    auto handles = LiveHandles(t, heap, everything);
    if (!Pass(handles, [&](HANDLE_REC_struct *r) {
          return !keep(r) && !(PrefixOf(r)->flags & kInfra) && !Owned(r) && ClassOf(r) != DM_CLASS_TASK;
        }))
      break;
  }
  for (int round = 0; round < 64; ++round) {
    auto handles = LiveHandles(t, heap, everything);
    if (!Pass(handles, [&](HANDLE_REC_struct *r) {
          return !keep(r) && !(PrefixOf(r)->flags & kInfra) && ClassOf(r) != DM_CLASS_TASK;
        }))
      break;
  }
  Pass(LiveHandles(t, heap, everything), [&](HANDLE_REC_struct *r) {
    return !keep(r) && ClassOf(r) != DM_CLASS_TASK && PrefixOf(r)->kind != Kind::Heap;
  });
  // 3. Whatever refused to go.
  for (uint32_t h : LiveHandles(t, heap, everything)) {
    HANDLE_REC_struct *r = Live(h);
    if (!r || keep(r) || ClassOf(r) == DM_CLASS_TASK || PrefixOf(r)->kind == Kind::Heap) continue;
    Force(r);
  }
}

int16_t DestroyHeap(Task &t, HeapObj *heap, bool everything) {
  TearDown(t, heap, everything);
  HMHeap hm = heap->hm;
  if (HANDLE_REC_struct *objs = Live(heap->handle + 1)) Unmake(objs);
  t.heaps.erase(std::remove(t.heaps.begin(), t.heaps.end(), heap->handle), t.heaps.end());
  Unmake(heap);
  if (hm) Heap_Destroy(hm);
  return 0;
}

}  // namespace

void DestroyTask(Task *t) {
  if (!t) return;
  t->dying = true;
  // Scratch heaps first (newest first), then the default heap with everything left.
  while (t->heaps.size() > 1) {
    HeapObj *heap = HeapOf(t->heaps.back());
    if (!heap) {
      t->heaps.pop_back();
      continue;
    }
    DestroyHeap(*t, heap, false);
  }
  if (HeapObj *heap = HeapOf(t->DefaultHeap())) DestroyHeap(*t, heap, true);
  for (uint32_t s = 0; s < t->slots.size(); ++s)
    if (t->slots[s].state == SlotState::Live) Force(t->slots[s].rec);
  for (void *p : t->quarantine) Release(p);
  t->quarantine.clear();
  Store &st = S();
  uint32_t th = t->Handle();
  st.listeners.erase(std::remove_if(st.listeners.begin(), st.listeners.end(),
                                    [&](const Listener &l) { return l.task == th; }),
                     st.listeners.end());
  st.tasks[t->number].reset();
}

}  // namespace bdm

using namespace bdm;

namespace {

// The store's part of a new task: its record, default heap and walk list. False when one of
// them could not be made (what was made then stays for the caller to destroy).
bool BuildTask(Task &t) {
  void *mem = NewRecord(sizeof(DMObj), t.number, kSlotExact + 0, Kind::Plain);
  if (!mem) return false;
  auto *task = ::new (mem) DMObj();
  task->header = DM_CLASS_TASK;
  t.next = 3;
  HeapObj *heap = NewHeap(t, true);
  if (!heap) return false;
  task->heap = heap->handle;
  ListObj *walk = NewList(0, 0, DM_OBJF_PRIVATE, heap->handle, 0);
  if (!walk) return false;
  PrefixOf(walk)->flags |= kInfra;
  t.walkList = walk->handle;
  return true;
}

// The class initialisations, then the task initialisation. A step fails with a nonzero
// status, or when it reported anything: a process without an error stack reads every
// status 0, but every failure of the data manager goes through BDM_Error.
bool InitialiseTask(Store &s, uint32_t th) {
  const uint32_t reports = s.errorCalls;
  for (uint16_t c = 1; c <= DM_CLASS_MAX; ++c)
    if (s.table[c].ClassInit && (s.table[c].ClassInit(th, c) != 0 || s.errorCalls != reports)) return false;
  if (s.taskInit && (s.taskInit(th) != 0 || s.errorCalls != reports)) return false;
  return true;
}

}  // namespace

// All or nothing: a task whose record, heap, walk list, class set-up or task set-up could
// not be made is destroyed again, with everything made for it, and the result is 0.
KVBDM_API uint32_t DM_TaskCreate(void) {
  Store &s = S();
  uint16_t number = 0;
  try {
    if (Fault("DM_TaskCreate")) return 0;
    for (int i = 0; i < DM_MAX_TASKS; ++i) {
      uint16_t n = uint16_t((s.nextTask - 1 + i) % DM_MAX_TASKS + 1);
      if (!s.tasks[n]) {
        number = n;
        break;
      }
    }
    if (!number) return 0;
    s.tasks[number] = std::make_unique<Task>();
    Task &t = *s.tasks[number];
    t.number = number;
    s.nextTask = uint16_t(number % DM_MAX_TASKS + 1);
    if (BuildTask(t) && InitialiseTask(s, t.Handle())) return t.Handle();
  } catch (...) {
  }
  if (number && s.tasks[number]) {
    try {
      DestroyTask(s.tasks[number].get());
    } catch (...) {
      s.tasks[number].reset();
    }
  }
  return 0;
}

KVBDM_API int16_t DM_TaskDestroy(uint32_t task) {
  try {
    if (Fault("DM_TaskDestroy")) return 1;
    Task *t = TaskOf(task);
    if (!t || task < (1u << DM_HANDLE_TASK_SHIFT) || t->dying) return 1;
    DestroyTask(t);
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API uint32_t DM_HeapCreate(uint32_t task, uint32_t flags) {
  try {
    if (flags != 0 || Fault("DM_HeapCreate")) return 0;
    Task *t = TaskOf(task);
    if (!t || task < (1u << DM_HANDLE_TASK_SHIFT) || t->dying) return 0;
    HeapObj *heap = NewHeap(*t, false);
    return heap ? heap->handle : 0;
  } catch (...) {
    return 0;
  }
}

KVBDM_API int16_t DM_HeapDestroy(uint32_t heap, uint32_t) {
  try {
    if (Fault("DM_HeapDestroy")) return 1;
    HeapObj *h = As<HeapObj>(Live(heap), DM_CLASS_HEAP, Kind::Heap);
    if (!h || h->isDefault) return 1;
    Task *t = TaskByNumber(heap >> DM_HANDLE_TASK_SHIFT);
    if (!t) return 1;
    return DestroyHeap(*t, h, false);
  } catch (...) {
    return 1;
  }
}

KVBDM_API HANDLE_REC_struct *DM_IsTask(uint32_t handle) {
  if ((handle & DM_HANDLE_SLOT_MASK) != 0) return nullptr;
  HANDLE_REC_struct *rec = Live(handle);
  return rec && ClassOf(rec) == DM_CLASS_TASK ? rec : nullptr;
}

KVBDM_API int16_t DM_IsHeap(uint32_t handle) {
  return As<HeapObj>(Live(handle), DM_CLASS_HEAP, Kind::Heap) ? 1 : 0;
}

KVBDM_API uint32_t BDM_ObjDecodeHeap(uint32_t handle) {
  HeapObj *h = HeapOf(handle);
  return h ? h->handle : 0;
}

KVBDM_API uint32_t BDM_ObjGetHeap(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return 0;
  if (HeapObj *h = HeapOf(handle)) return h->handle;
  return HeapOf(rec->heap) ? rec->heap : 0;
}

KVBDM_API HMHeap BDM_HeapGetHMHeap(uint32_t heap) {
  HeapObj *h = HeapOf(heap);
  return h ? h->hm : 0;
}

KVBDM_API int32_t *BDM_TaskGetTaskTable(uint32_t task) {
  Task *t = TaskOf(task);
  return t ? t->table.data() : nullptr;
}

KVBDM_API HANDLE_REC_struct *BDM_TaskGetWalkList(uint32_t task) {
  Task *t = TaskOf(task);
  return t ? AsList(Live(t->walkList)) : nullptr;
}

KVBDM_API int16_t DM_TaskClearWalk(uint32_t task) {
  Task *t = TaskOf(task);
  ListObj *walk = t ? AsList(Live(t->walkList)) : nullptr;
  if (!walk) return 1;
  for (const ListEntry &e : walk->entries)
    if (HANDLE_REC_struct *r = EntryRec(e)) r->header &= ~uint32_t(DM_OBJF_WALKED);
  walk->entries.Clear();
  return 0;
}

KVBDM_API uint32_t DM_ObjGetTask(uint32_t handle) {
  return Live(handle) ? (handle & DM_HANDLE_TASK_MASK) : 0;
}

KVBDM_API int16_t BDM_RegisterEDM(win::HMODULE module, int32_t, BDM_TASKINITPROC taskInit, int32_t) {
  if (Fault("BDM_RegisterEDM")) return 1;
  Store &s = S();
  s.edm = module;
  s.taskInit = taskInit;
  return 0;
}

KVBDM_API win::HMODULE BDM_GetEDMInstance(void) { return S().edm; }

KVBDM_API win::HMODULE BDM_GetKDMInstance(void) { return win::GetModuleHandleA("KVKDM.DLL"); }

KVBDM_API BDM_CRT *BDM_ClassGetCRT(uint32_t task, uint16_t cls) {
  Task *t = TaskOf(task);
  if (!t || cls == 0 || cls > DM_CLASS_MAX) return nullptr;
  return &t->crt[cls];
}
