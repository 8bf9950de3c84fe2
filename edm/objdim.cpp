// Module OBJDIM: the dimension class. It builds and tears down dimension records (the
// DIMINFO block, the private copy of the base list, the names, the user link to the DF)
// and answers the class operations the base data manager calls for dimensions.
#include <exception>

#include "edmgen.h"
#include "objclass.h"
#include "objects.h"
#include "objname.h"
#include "server.h"

namespace edm {
namespace {

constexpr uint16_t kFid = fid::OBJDIM;
constexpr uint16_t Site(uint16_t n) { return Loc(kFid, n); }

DIMINFO *Info(const HANDLE_REC_struct *rec) { return InfoOf<DIMINFO>(rec); }

// Everything the destructor undoes; safe to run twice, so that a failed construction can
// run it at once and the destructor later finds nothing left to do.
void Teardown(DMDimObj *dim) {
  if (DIMINFO *info = Info(dim)) {
    if (IsClass(info->owner, DM_CLASS_DF)) (void)BDM_ObjDropUser(info->owner, dim);
    info->owner = nullptr;
    if (HANDLE_REC_struct *base = info->baseList) {
      info->baseList = nullptr;
      (void)BDM_ObjDestroy(base);
    }
  }
  RemoveNames(dim);
  ReleaseUsersAndHeapEntry(dim);
  DestroyNameTexts(dim);
  // A task's directory dimension that goes leaves no stale handle in the task table.
  if (int32_t *table = BDM_TaskGetTaskTable(TaskHandle(dim->handle))) {
    if (static_cast<uint32_t>(table[DM_TASKTABLE_DIMDIM]) == dim->handle) table[DM_TASKTABLE_DIMDIM] = 0;
    if (static_cast<uint32_t>(table[DM_TASKTABLE_VARDIM]) == dim->handle) table[DM_TASKTABLE_VARDIM] = 0;
  }
}

uint16_t DimAuth(HANDLE_REC_struct *rec) { return EDM_DimGetAuth(rec); }
// A directory dimension has no database to tell: its renames stay local (still under its
// rename permissions).
bool DimSendsToServer(HANDLE_REC_struct *rec) {
  return !(rec->header & DM_OBJF_PRIVATE) && IsClass(EDM_DimGetDF(rec), DM_CLASS_DF);
}
HANDLE_REC_struct *DimDatabase(HANDLE_REC_struct *rec) { return kdm::DFGetDB(EDM_DimGetDF(rec)); }
HANDLE_REC_struct *DimDirectoryDim(HANDLE_REC_struct *rec) {
  // Read without the checked task function: during a task's teardown there is no task to
  // report about. While "_DIMENSIONS_" itself is being made the entry is still 0 and the
  // dimension itself is told; a stale entry tells nobody.
  const int32_t *table = BDM_TaskGetTaskTable(TaskHandle(rec->handle));
  const uint32_t entry = table ? static_cast<uint32_t>(table[DM_TASKTABLE_DIMDIM]) : 0;
  if (entry == 0) return (rec->header & DM_OBJF_PRIVATE) ? rec : nullptr;
  return EDM_IsDim(entry);
}

constexpr RenameProfile kDimRename{
    Site(40), 1, Site(51), DM_TASKMSG_DIMRENAMED, false, DimAuth, DimSendsToServer, true, DimDatabase,
    DimDirectoryDim};

}  // namespace
}  // namespace edm

using namespace edm;

DMDimObj::DMDimObj(uint32_t heapValue, const DIMINFO *info, HMHandle name0, HMHandle name1,
                   uint16_t classFlags, int16_t notify)
    : DMObj() {
  if (!Build(heapValue, info, name0, name1, classFlags, notify)) {
    Teardown(this);
    header = DM_CLASS_NONE;  // the creator sees a record no longer of its class
  }
}

DMDimObj::~DMDimObj() { Teardown(this); }

bool DMDimObj::Build(uint32_t heapValue, const DIMINFO *src, HMHandle name0, HMHandle name1,
                     uint16_t classFlags, int16_t notify) {
  auto freeBlocks = [&] {
    if (name0) Heap_Free(name0);
    if (name1) Heap_Free(name1);
    name0 = name1 = 0;
  };
  if (src == nullptr) {
    freeBlocks();
    return false;
  }
  HANDLE_REC_struct *const owner = src->owner;
  HANDLE_REC_struct *const base = src->baseList;
  const bool dfOwner = IsClass(owner, DM_CLASS_DF);

  // 1. header and class flags
  header = DM_CLASS_DIM;
  this->classFlags = classFlags;
  if (base) this->classFlags |= DM_DIMF_BASELIST;
  else this->classFlags &= ~DM_DIMF_BASELIST;
  if (src->elementType == 3 || src->elementType == 5) this->classFlags |= DM_DIMF_TEXT;
  else this->classFlags &= ~DM_DIMF_TEXT;
  if (dfOwner) {
    this->classFlags |= DM_DIMF_SERVER;
  } else {
    this->classFlags &= ~DM_DIMF_SERVER;
    header |= DM_OBJF_PRIVATE | DM_OBJF_DIRDIM;
  }
  heap = heapValue;

  // 2. the heap's object list
  if (BDM_HandleListInsert(BDM_HndGetPtr(heap + 1), -1, this, 0) != 0) {
    ReportCall(kind::Bad, 41, Site(0));
    freeBlocks();
    return false;
  }
  users = nullptr;

  // 3. names; the store owns each block from the call on
  HMHandle b1 = name1;
  name1 = 0;
  if (BDM_ObjSetName(this, -1, b1, notify) != 0) {
    ReportCall(kind::Bad, 118, Site(1));
    freeBlocks();
    return false;
  }
  HMHandle b0 = name0;
  name0 = 0;
  if (BDM_ObjSetName(this, -2, b0, notify) != 0) {
    ReportCall(kind::Bad, 118, Site(2));
    return false;
  }

  // 4. the info block; the caller's base list is not ours, so it is not copied in
  const HMHandle block = AllocBlock(BDM_HeapGetHMHeap(heap), sizeof(DIMINFO));
  if (block == 0) {
    Report(kind::Memory, 2, Site(3), kClassCall, kSevInfo);
    return false;
  }
  auto *info = static_cast<DIMINFO *>(Heap_Lock(block));
  *info = *src;
  info->baseList = nullptr;
  data = block;
  bool ok = true;

  // 5. a private base list
  if (IsClass(base, DM_CLASS_DIM)) {
    HANDLE_REC_struct *list = BDM_HandleListCreate(DM_CLASS_DIM, 0x8800, DM_OBJF_PRIVATE, heap, handle, 0);
    if (list == nullptr) {
      ReportCall(kind::Bad, 33, Site(4));
      ok = false;
    } else {
      info->baseList = list;
      if (BDM_HandleListInsert(list, 0, base, 1) != 0) {
        ReportCall(kind::Bad, 41, Site(5));
        ok = false;
      }
    }
  } else if (IsClass(base, DM_CLASS_HANDLELIST)) {
    HANDLE_REC_struct *copy = BDM_ObjCopy(base, heap, 1, 0, DM_OBJF_PRIVATE, 0x8807, this);
    if (copy == nullptr) {
      ReportCall(kind::Bad, 4, Site(6));
      ok = false;
    } else {
      info->baseList = copy;
    }
  }

  // 6. a server dimension uses its DF for its whole life
  if (ok && dfOwner && BDM_ObjAddUser(owner, this) != 0) ok = false;
  if (ok == false && dfOwner) info->owner = nullptr;  // never added as a user: nothing to drop

  Heap_Unlock(block);
  return ok;
}

DMDimObj *DMDimObj::Create(uint32_t heapValue, const DIMINFO *info, HMHandle name0, HMHandle name1,
                           uint16_t classFlags, int16_t notify) {
  DMDimObj *dim = new (TaskNumber(heapValue), -3) DMDimObj(heapValue, info, name0, name1, classFlags, notify);
  return FinishCreate(dim, DM_CLASS_DIM, name0, name1);
}

// ---- class operations --------------------------------------------------------------------------

int16_t DMDimObj::ClassInit(uint32_t task, uint16_t) {
  return CreateNameDirectories(task, DM_CLASS_DIM, Site(50));
}

int16_t DMDimObj::ObjDestroy(HANDLE_REC_struct *rec) {
  return DestroyAs<DMDimObj>(rec, DM_CLASS_DIM);
}

int16_t DMDimObj::ObjIsRemappable(HANDLE_REC_struct *, uint32_t) { return 1; }

int16_t DMDimObj::ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t heapValue, uint16_t) {
  return CopyableToOtherTask(rec, heapValue) && ObjIsRemappable(rec, heapValue) ? 1 : 0;
}

HANDLE_REC_struct *DMDimObj::ObjCopy(HANDLE_REC_struct *rec, uint32_t heapValue, int32_t, uint16_t,
                                     uint16_t, HANDLE_REC_struct *) {
  heapValue &= DM_HANDLE_TASK_MASK;
  if (ObjIsCopyable(rec, heapValue, 0)) return ObjRemap(rec, heapValue, kSevError);
  Report(kind::Bad, 55, Site(20), kClassCheck, kSevError);
  return nullptr;
}

HANDLE_REC_struct *DMDimObj::ObjRemap(HANDLE_REC_struct *rec, uint32_t heapValue, uint16_t severity) {
  return RemapWithDF(rec, heapValue, severity, Site(33));
}

int16_t DMDimObj::ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *, int16_t query) {
  if (query) return (!BDM_IsObjLocked(rec) && !BDM_AreUsersLocked(rec)) ? 1 : 0;
  StatusScope status;
  (void)BDM_ObjDestroy(rec);
  return status.Status();
}

int32_t DMDimObj::ObjGetSrcCnt(uint32_t h, uint16_t filter) {
  HANDLE_REC_struct *rec = EDM_IsDim(h);
  if (rec == nullptr) return 0;
  if (filter == 1) filter = 0;
  int32_t n = 0;
  if ((filter == 0 || filter == DM_CLASS_DF) && EDM_DimGetDF(rec)) ++n;
  if (filter == 0 || filter == DM_CLASS_DIM)
    if (HANDLE_REC_struct *base = EDM_DimGetBaseList(rec)) n += BDM_HandleListGetCount(base);
  return n;
}

uint32_t DMDimObj::ObjGetSrcList(uint32_t h, uint16_t filter, uint32_t heapValue) {
  HANDLE_REC_struct *rec = EDM_IsDim(h);
  if (rec == nullptr) return 0;
  if (filter == 1) filter = 0;
  HANDLE_REC_struct *list = BDM_HandleListCreate(filter, 0x4800, 0, heapValue, 0, 0);
  if (list == nullptr) {
    ReportCall(kind::Bad, 33, Site(30));
    return 0;
  }
  try {
    if (filter == 0 || filter == DM_CLASS_DF) {
      if (HANDLE_REC_struct *owner = EDM_DimGetDF(rec); owner && BDM_HandleListInsert(list, -1, owner, 1) != 0) {
        ReportCall(kind::Bad, 41, Site(31));
        (void)BDM_ObjDestroy(list);
        return 0;
      }
    }
    if (filter == 0 || filter == DM_CLASS_DIM) {
      for (HANDLE_REC_struct *b : Entries(EDM_DimGetBaseList(rec))) {
        if (BDM_HandleListInsert(list, -1, b, 1) != 0) {
          ReportCall(kind::Bad, 41, Site(32));
          (void)BDM_ObjDestroy(list);
          return 0;
        }
      }
    }
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Site(32), kClassCall, kSevInfo);
    (void)BDM_ObjDestroy(list);
    return 0;
  }
  return list->handle;
}

int16_t DMDimObj::ObjSetName(uint32_t h, DM_SLTYPE slot, HMHandle nameBlock, int16_t notify) {
  try {
    return RenameObject(kDimRename, h, slot, nameBlock, notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Site(40), kClassCall, kSevInfo);
    return 1;
  }
}

int32_t DMDimObj::ObjGetSize(HANDLE_REC_struct *rec, int16_t deep) {
  if (rec == nullptr) return 0;
  int32_t size = static_cast<int32_t>(sizeof(DMDimObj));
  if (rec->data) size += Heap_AllocSize(rec->data);
  if (deep) {
    auto add = [&](HANDLE_REC_struct *r, int16_t d) {
      if (r == nullptr) return;
      const int32_t s = BDM_ObjGetSize(r, d);
      if (s > 0) size += s;
    };
    add(EDM_DimGetBaseList(rec), 1);
    add(BDM_HndGetPtr(rec->handle + 1), 1);
    add(BDM_HndGetPtr(rec->handle + 2), 1);
    add(rec->users, 0);
  }
  return size;
}

int16_t DMDimObj::ObjDimUpdate(uint32_t h, uint32_t dimHandle, int32_t oldPos, int32_t newPos,
                               int16_t notify) {
  StatusScope status;
  HANDLE_REC_struct *rec = BDM_HndGetPtr(h);
  if (rec == nullptr || rec->users == nullptr) return status.Status();
  HANDLE_REC_struct *copy = BDM_ObjCopy(rec->users, rec->users->heap, 1, 0, DM_OBJF_PRIVATE, 0, nullptr);
  if (copy == nullptr) {
    ReportCall(kind::Bad, 4, Site(10));
    return status.Status();
  }
  HANDLE_REC_struct *dim = BDM_HndGetPtr(dimHandle);
  try {
    for (HANDLE_REC_struct *entry : Entries(copy))
      if (IsClass(entry, DM_CLASS_PAIREDLIST)) (void)BDM_DimUpdate(entry, dim, oldPos, newPos, notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Site(10), kClassCall, kSevInfo);
  }
  (void)BDM_ObjDestroy(copy);
  return status.Status();
}

uint32_t DMDimObj::ObjGetViewList(uint32_t h, uint32_t viewList, uint16_t viewId, int32_t value) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(h);
  if (rec == nullptr || !WalkStep(rec, viewId)) return viewList;
  try {
    for (HANDLE_REC_struct *user : Entries(rec->users)) {
      if (!IsClass(user, DM_CLASS_VIEWOWNER)) continue;
      if (uint32_t v = BDM_ObjGetViews(user->handle, viewList, viewId, value)) viewList = v;
    }
  } catch (const std::exception &) {
  }
  return viewList;
}

HANDLE_REC_struct *DMDimObj::ObjGetDF(HANDLE_REC_struct *rec) {
  DIMINFO *info = Info(rec);
  return info ? info->owner : nullptr;
}

KVEDM_API void EDM_DimInstallClass(void) {
  DM_CLASSOPS ops{};
  ops.ClassInit = DMDimObj::ClassInit;
  ops.ObjDestroy = DMDimObj::ObjDestroy;
  ops.ObjCopy = DMDimObj::ObjCopy;
  ops.ObjIsCopyable = DMDimObj::ObjIsCopyable;
  ops.ObjIsRemappable = DMDimObj::ObjIsRemappable;
  ops.ObjRemap = DMDimObj::ObjRemap;
  ops.ObjDropSource = DMDimObj::ObjDropSource;
  ops.ObjGetSrcCnt = DMDimObj::ObjGetSrcCnt;
  ops.ObjGetSrcList = DMDimObj::ObjGetSrcList;
  ops.ObjSetName = DMDimObj::ObjSetName;
  ops.ObjGetSize = DMDimObj::ObjGetSize;
  ops.ObjDimUpdate = DMDimObj::ObjDimUpdate;
  ops.ObjGetViewList = DMDimObj::ObjGetViewList;
  (void)BDM_ClassInit(DM_CLASS_DIM, &ops);
}
