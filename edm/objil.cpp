// Module OBJIL: the index list class. It builds a list with its record array (and, for a
// list that starts on the server, its context), enters a top-level list in its task's class
// directory and its heap's object list and makes it a user of its dimension, copies lists
// between heaps, tasks and storage forms, renumbers the entries when the dimension's
// elements change (in place, in one pass), and destroys a list with its context.
#include <cstdint>

#include <kvkdc.h>

#include "il.h"
#include "server.h"

using namespace edm;
using namespace edm::il;

namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::OBJIL, n); }
constexpr int32_t kVersionForContext = 4805;

bool IsTopLevel(const HANDLE_REC_struct *rec) { return (rec->header & (DM_OBJF_PRIVATE | DM_OBJF_OWNED)) == 0; }

HANDLE_REC_struct *ClassDirectory(const HANDLE_REC_struct *rec) {
  return BDM_ClassGetDir(TaskNumber(rec->handle), DM_CLASS_INDEXLIST, -1);
}

void RemoveFrom(HANDLE_REC_struct *list, HANDLE_REC_struct *rec) {
  if (list == nullptr) return;
  const int32_t pos = BDM_HandleListLookup(list, 0, -1, rec, 1);
  if (pos >= 0) (void)BDM_HandleListDelete(list, pos, 1, 0, 1);
}

// Whether a list with DM_LIST_AUTOCONVERT starts on the server: threshold 0 of its task is 0
// and its dimension's server can hold contexts (else it starts local, as it may).
bool StartsOnServer(HANDLE_REC_struct *dim, uint32_t heapValue, uint16_t listFlags) {
  if (!(listFlags & kAuto) || !IsClass(dim, DM_CLASS_DIM)) return false;
  const int32_t *table = BDM_TaskGetTaskTable(heapValue & DM_HANDLE_TASK_MASK);
  if (table == nullptr || table[DM_TASKTABLE_THRESHOLD0] != 0) return false;
  return kdm::DBGetPCKVer(kdm::DFGetDB(EDM_DimGetDF(dim))) >= kVersionForContext;
}

// Everything the destructor undoes; safe to run twice.
void Teardown(DMIndexListObj *list) {
  const uint16_t task = TaskNumber(list->handle);
  HANDLE_REC_struct *dim = list->data ? EDM_IndexListGetDim(list) : nullptr;
  if (!IsTopLevel(list)) {
    BDM_DecCount(task, DM_CLASS_INDEXLIST);
    list->users = nullptr;
  } else {
    if (HANDLE_REC_struct *users = list->users) {
      (void)BDM_ObjDerefAll(list->handle, users->handle);
      if (list->users == users) {
        list->users = nullptr;
        (void)BDM_ObjDestroy(users);
      }
    }
    RemoveFrom(BDM_HndGetPtr(list->heap + 1), list);
    RemoveFrom(ClassDirectory(list), list);
    if (dim != nullptr) (void)BDM_ObjDropUser(dim, list);
  }
  DropEntryIndex(list);
  if (list->data && IsServerForm(list)) {
    (void)EDM_IndexListDestroyContext(list);
    list->classFlags &= static_cast<uint16_t>(~kContext);
  }
}

}  // namespace

// A construction that fails tears down at once and leaves class 0, so that the destructor
// (which then finds no index list) undoes nothing twice.
DMIndexListObj::DMIndexListObj(HANDLE_REC_struct *dim, uint32_t heapValue, uint16_t objFlags, uint16_t listFlags,
                               uint32_t parent)
    : DMObj() {
  if (!Build(dim, heapValue, objFlags, listFlags, parent)) {
    Teardown(this);
    header = DM_CLASS_NONE;
  }
}

DMIndexListObj::~DMIndexListObj() {
  if (IsList(this)) Teardown(this);
}

bool DMIndexListObj::Build(HANDLE_REC_struct *dim, uint32_t heapValue, uint16_t objFlags, uint16_t listFlags,
                           uint32_t parent) {
  if (!IsClass(dim, DM_CLASS_DIM)) dim = nullptr;
  classSpareHigh = 0;  // no entry index yet
  classSpareLow = 0;
  // 1. header and heap
  header = DM_CLASS_INDEXLIST | (objFlags & DM_OBJF_MASK & ~(DM_OBJF_DIRTY | 0x1000u));
  if (parent != 0) header |= DM_OBJF_OWNED;
  else header &= ~static_cast<uint32_t>(DM_OBJF_OWNED);
  heap = heapValue;
  // 2-3. list flags
  const bool server = (listFlags & kContext) || StartsOnServer(dim, heapValue, listFlags);
  uint16_t flags = static_cast<uint16_t>(listFlags & 0xF800);
  if (server) flags |= kContext;
  if (dim == nullptr) flags = static_cast<uint16_t>((flags | kDup) & ~(kAuto | kContext));
  else flags = static_cast<uint16_t>((flags & ~kNA) | kPos);
  if ((flags & kAuto) && (flags & kContext) && !server) flags &= static_cast<uint16_t>(~kContext);
  classFlags = flags;
  // 4. counted, or entered
  const uint16_t task = TaskNumber(handle);
  if (!IsTopLevel(this)) {
    users = parent != 0 ? BDM_HndGetPtr(parent) : nullptr;
    BDM_IncCount(task, DM_CLASS_INDEXLIST);
  } else {
    if (BDM_HandleListInsert(ClassDirectory(this), -1, this, 0) != 0) {
      ReportCall(kind::Bad, 41, Site(0));
      return false;
    }
    if (BDM_HandleListInsert(BDM_HndGetPtr(heap + 1), -1, this, 0) != 0) {
      ReportCall(kind::Bad, 41, Site(1));
      return false;
    }
    users = nullptr;
    // A failure here is reported by nobody further; without storage yet the teardown
    // drops no user that was never added.
    if (dim != nullptr && BDM_ObjAddUser(dim, this) != 0) return false;
  }
  // 5. the record array, record 1 the dimension
  data = Heap_RecordAlloc(BDM_HeapGetHMHeap(heap), server ? 2 : 1, kRecordSize, kBlockSize);
  if (data == 0) {
    ReportCall(kind::Memory, 13, Site(2));
    return false;
  }
  const uint32_t dimHandle = dim ? dim->handle : 0;
  (void)Heap_RecordSet(data, kDimRecord, &dimHandle);
  // 6. a list on the server has its context and an empty count
  if (server) {
    if (EDM_IndexListCreateContext(this) != 0) {
      classFlags &= static_cast<uint16_t>(~kContext);  // no context to discard
      return false;
    }
    (void)EDM_IndexListSetContextCount(this, 0);
  }
  return true;
}

// ---- class operations --------------------------------------------------------------------------

namespace {

// Renumbers the entries of a local list in one pass: `map(v)` gives the new value, or -2 to
// delete the entry.
struct Renumbered {
  bool changed = false;  // an entry took another value
  bool deleted = false;  // an entry went
};
template <class Map>
Renumbered Renumber(HANDLE_REC_struct *list, Map map) {
  int32_t *e = LocalEntries(list);
  const int32_t n = LocalCount(list);
  Renumbered out;
  if (e == nullptr) return out;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = e[i];
    const int32_t w = v < 0 ? v : map(v);  // NA entries never change
    if (w == -2) out.deleted = true;
    else if (w != v) out.changed = true;
    if (w != -2) e[kept++] = w;
  }
  if (kept < n) (void)Heap_RecordDelete(Array(list), kept + kFirstEntry, n - kept);
  return out;
}

// Moves a local source or copy to the server and remembers to bring it back.
struct Moved {
  HANDLE_REC_struct *list = nullptr;
  bool up = false;
};

bool MoveUp(Moved &m, HANDLE_REC_struct *list) {
  m.list = list;
  if (!IsLocalForm(list) && !IsAllForm(list)) return true;
  if (EDM_IndexListToContext(list) > 0 || !IsServerForm(list)) return false;
  m.up = true;
  return true;
}

bool MoveBack(Moved &m) {
  if (!m.up) return true;
  m.up = false;
  return EDM_IndexListToLocal(m.list) <= 0 && !IsServerForm(m.list);
}

}  // namespace

HANDLE_REC_struct *DMIndexListObj::ObjCopy(HANDLE_REC_struct *rec, uint32_t heapValue, int32_t request,
                                           uint16_t objFlags, uint16_t listFlags, HANDLE_REC_struct *owner) {
  if (!IsList(rec)) return nullptr;
  // 1. the target task
  const uint16_t targetTask = TaskNumber(heapValue);
  const uint32_t targetBase = static_cast<uint32_t>(targetTask) << DM_HANDLE_TASK_SHIFT;
  // 2.
  if (!ObjIsCopyable(rec, targetBase, kSevError)) {
    Report(kind::Bad, 55, Site(10), kClassCheck, kSevError);
    return nullptr;
  }
  // 3. a requested slot is cleared and reserved again
  if (request > 0) {
    HANDLE_REC_struct *old = BDM_HndGetPtr(targetBase + static_cast<uint32_t>(request));
    const uint32_t cls = ClassOf(old);
    if (old != nullptr && cls >= 1 && cls <= DM_CLASS_MAX) (void)BDM_ObjDestroy(old);
    (void)BDM_AllocHandle(targetTask, static_cast<uint32_t>(request));
  }
  // 4. the dimension goes along into another task
  HANDLE_REC_struct *dim = EDM_IndexListGetDim(rec);
  if (dim != nullptr && targetTask != TaskNumber(rec->handle)) {
    dim = DMDimObj::ObjCopy(dim, targetBase, 0, 0, 0, nullptr);
    if (dim == nullptr) {
      ReportCall(kind::Bad, 4, Site(11));
      return nullptr;
    }
  }
  // 5. the flags
  if (listFlags == 0xFFFF) {
    listFlags = static_cast<uint16_t>(rec->classFlags & ~kAll);
    if ((listFlags & kAuto) && (listFlags & kContext)) listFlags &= static_cast<uint16_t>(~kContext);
  }
  // 6. the copy
  auto *copy = new (targetTask, request) DMIndexListObj(dim, heapValue, objFlags, listFlags, owner ? owner->handle : 0);
  if (copy != nullptr && !IsList(copy)) {
    copy->~DMIndexListObj();
    DMObj::operator delete(copy);
    copy = nullptr;
  }
  if (copy == nullptr) {
    ReportCall(kind::Rule, 57, Site(12));
    return nullptr;
  }
  // 7. the entries
  bool ok = true;
  if (IsAllForm(rec)) {
    ok = MakeAll(copy, Site(17));
    if (ok) copy->classFlags = static_cast<uint16_t>((copy->classFlags | kPos) & ~(kDup | kNA));
  } else if (IsLocalForm(rec) && IsLocalForm(copy)) {
    if (LocalCount(rec) > 0 &&
        !Store(copy, Heap_RecordCopy(HeapOf(copy), Array(rec), kFirstEntry, -1, Array(copy), -1))) {
      ReportCall(kind::Memory, 30, Site(17));
      ok = false;
    }
  } else {
    const bool copyAuto = Has(copy, kAuto);
    Moved source, target;
    ok = MoveUp(source, rec) && MoveUp(target, copy);
    if (ok && EDM_IndexListCopyContext(rec, copy) != 0) {
      Report(kind::Rule, 55, Site(13), kClassInner, kSevInfo);
      ok = false;
    }
    if (ok) ok = EDM_IndexListSetContextCount(copy, EDM_IndexListGetCount(rec)) == 0;
    // The source goes back to the form it had whatever happened.
    if (!MoveBack(source)) ok = false;
    if (ok && !copyAuto && !MoveBack(target)) ok = false;
  }
  // 8.
  if (ok && Has(copy, kAuto) && EDM_IndexListConvert(copy, DM_THRESHOLD_CREATE) > 0) ok = false;
  // 9.
  if (!ok) {
    (void)ObjDestroy(copy);
    return nullptr;
  }
  return copy;
}

int16_t DMIndexListObj::ObjDestroy(HANDLE_REC_struct *rec) {
  StatusScope status;
  if (!IsList(rec)) return rec == nullptr ? 0 : 1;
  auto *list = static_cast<DMIndexListObj *>(rec);
  list->~DMIndexListObj();
  DMObj::operator delete(list);
  return status.Status();
}

int16_t DMIndexListObj::ObjDestroyOper(void *, HANDLE_REC_struct **record, int32_t) {
  const int16_t s = ObjDestroy(this);
  if (record != nullptr) *record = nullptr;
  return s;
}

int16_t DMIndexListObj::ObjDimUpdate(uint32_t h, uint32_t dimHandle, int32_t o, int32_t n, int16_t) {
  StatusScope status;
  HANDLE_REC_struct *list = EDM_IsIndexList(h);
  if (list == nullptr) return 1;
  DropEntryIndex(list);  // the entries are renumbered below
  bool changed = false;
  if (IsServerForm(list)) {
    // The server's context followed the change itself; only the count is read again.
    changed = true;
    ContextName ctx(list);
    DimName dim(EDM_IndexListGetDim(list));
    const int32_t c = dim ? KDC_ContextStatusGetCount(ctx.get(), dim.get()) : -1;
    if (c >= 0) (void)EDM_IndexListSetContextCount(list, c);
  } else if (o != -1 && o == n) {
    changed = false;
  } else if (IsAllForm(list) && !(o == -1 && n != -1)) {
    changed = true;  // a deletion or a move: still every element
  } else if (o == -1 && n != -1) {
    if (IsAllForm(list)) {
      HANDLE_REC_struct *dim = EDM_IsDim(dimHandle);
      if (dim == nullptr) dim = EDM_IndexListGetDim(list);
      int32_t old = dim ? EDM_DimGetCount(dim) - 1 : 0;
      if (old < 0) old = 0;
      // Written directly: the entries are the dimension's, so no conversion may run now.
      if (old > 0 && !Store(list, Heap_RecordExpand(HeapOf(list), Array(list), kFirstEntry, old, nullptr))) {
        ReportCall(kind::Rule, 87, Site(30));
        return status.Status();
      }
      list->classFlags &= static_cast<uint16_t>(~kAll);
      if (int32_t *e = LocalEntries(list))
        for (int32_t i = 0; i < old; ++i) e[i] = i < n ? i : i + 1;
    } else {
      (void)Renumber(list, [n](int32_t v) { return v >= n ? v + 1 : v; });
    }
  } else if (o != -1 && n == -1) {
    changed = Renumber(list, [o](int32_t v) { return v == o ? -2 : v > o ? v - 1 : v; }).deleted;
  } else if (o == -1 && n == -1) {
    if (EDM_IndexListGetCount(list) > 0) {
      (void)EDM_IndexListDelete(list, 0, -1);
      changed = true;
    }
  } else {
    changed = Renumber(list, [o, n](int32_t v) {
      if (v == o) return n;
      if (n < o && v >= n && v < o) return v + 1;
      if (n > o && v > o && v <= n) return v - 1;
      return v;
    }).changed;
  }
  if (changed) list->header |= DM_OBJF_DIRTY;
  else list->header &= ~static_cast<uint32_t>(DM_OBJF_DIRTY);
  return status.Status();
}

int16_t DMIndexListObj::ObjDimUpdateOper(void *operation, HANDLE_REC_struct **, int32_t notify) {
  const auto *op = static_cast<const DMIndexListDimUpdateOp *>(operation);
  if (op == nullptr) return 1;
  return ObjDimUpdate(handle, op->dim ? op->dim->handle : 0, op->oldPos, op->newPos, static_cast<int16_t>(notify));
}

int16_t DMIndexListObj::ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *, int16_t query) {
  if (query) return (!BDM_IsObjLocked(rec) && !BDM_AreUsersLocked(rec)) ? 1 : 0;
  return ObjDestroy(rec);
}

int32_t DMIndexListObj::ObjGetSize(HANDLE_REC_struct *rec, int16_t) {
  if (!IsList(rec)) return 0;
  // The whole array, not its size modulo 65536.
  const int64_t bytes = int64_t(Heap_RecordCount(Array(rec))) * Heap_RecordSize(Array(rec));
  const int64_t size = int64_t(sizeof(DMIndexListObj)) + bytes;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t DMIndexListObj::ObjGetSrcCnt(uint32_t h, uint16_t filter) {
  if (filter == 1) filter = 0;
  HANDLE_REC_struct *list = EDM_IsIndexList(h);
  return list && (filter == 0 || filter == DM_CLASS_DIM) && EDM_IndexListGetDim(list) ? 1 : 0;
}

uint32_t DMIndexListObj::ObjGetSrcList(uint32_t h, uint16_t filter, uint32_t heapValue) {
  if (filter == 1) filter = 0;
  HANDLE_REC_struct *list = EDM_IsIndexList(h);
  HANDLE_REC_struct *sources = BDM_HandleListCreate(filter, 0x4800, 0, heapValue, 0, 0);
  if (sources == nullptr) {
    ReportCall(kind::Bad, 33, Site(20));
    return 0;
  }
  HANDLE_REC_struct *dim = list ? EDM_IndexListGetDim(list) : nullptr;
  if (dim != nullptr && (filter == 0 || filter == DM_CLASS_DIM) && BDM_HandleListInsert(sources, -1, dim, 1) != 0) {
    ReportCall(kind::Bad, 41, Site(21));
    (void)BDM_ObjDestroy(sources);
    return 0;
  }
  return sources->handle;
}

int16_t DMIndexListObj::ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t target, uint16_t severity) {
  if (!IsList(rec)) return 0;
  HANDLE_REC_struct *dim = EDM_IndexListGetDim(rec);
  if (target == 0 || TaskNumber(target) == TaskNumber(rec->handle) || dim == nullptr) return 1;
  if (DMDimObj::ObjIsCopyable(dim, target, severity)) return 1;
  if (severity != 0) Report(kind::Bad, 55, Site(40), kClassCall, severity);
  return 0;
}

int16_t DMIndexListObj::ObjSetDirty(HANDLE_REC_struct *rec, int32_t a, int32_t b, int32_t c) {
  StatusScope status;
  if (rec == nullptr) return 1;
  if (!(rec->header & DM_OBJF_DIRTY)) {
    if (IsClass(rec->users, DM_CLASS_DIRTYPARENT)) (void)BDM_ObjSetDirty(rec->users->handle, a, b, c);
    rec->header |= DM_OBJF_DIRTY;
  }
  return status.Status();
}

KVEDM_API int16_t EDM_IndexListOperSetObjDirty(HANDLE_REC_struct *list, uint32_t handle, DM_INDEXLISTOPER oper,
                                               void *operation, int32_t value) {
  StatusScope status;
  if (!IsList(list) || oper == nullptr) return 1;
  const bool wasDirty = (list->header & DM_OBJF_DIRTY) != 0;
  HANDLE_REC_struct *record = list;
  const int16_t r = (static_cast<DMIndexListObj *>(list)->*oper)(operation, &record, value);
  if (r != 0 || record == nullptr) return status.Status();
  if (wasDirty) {
    list->header |= DM_OBJF_DIRTY;
  } else if (list->header & DM_OBJF_DIRTY) {
    list->header &= ~static_cast<uint32_t>(DM_OBJF_DIRTY);
    (void)BDM_ObjSetDirty(handle, value, 1, 1);
  }
  return status.Status();
}

KVEDM_API void EDM_IndexListInstallClass(void) {
  DM_CLASSOPS ops{};
  ops.ObjDestroy = DMIndexListObj::ObjDestroy;
  ops.ObjCopy = DMIndexListObj::ObjCopy;
  ops.ObjIsCopyable = DMIndexListObj::ObjIsCopyable;
  ops.ObjDropSource = DMIndexListObj::ObjDropSource;
  ops.ObjGetSrcCnt = DMIndexListObj::ObjGetSrcCnt;
  ops.ObjGetSrcList = DMIndexListObj::ObjGetSrcList;
  ops.ObjGetSize = DMIndexListObj::ObjGetSize;
  ops.ObjDimUpdate = DMIndexListObj::ObjDimUpdate;
  ops.ObjSetDirty = DMIndexListObj::ObjSetDirty;
  (void)BDM_ClassInit(DM_CLASS_INDEXLIST, &ops);
}
