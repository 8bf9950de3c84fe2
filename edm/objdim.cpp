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
Sources SourcesOf(HANDLE_REC_struct *rec) { return {EDM_DimGetDF(rec), EDM_DimGetBaseList(rec), nullptr}; }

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
  if (src == nullptr) {
    ReportCall(kind::Bad, 2, Site(3));
    FreeNameBlocks(name0, name1);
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

  // 2-3. the heap's object list, then the names
  if (!JoinHeapAndName(this, name0, name1, notify, Site)) return false;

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

  // 5. a private base list
  bool ok = PrivateDimList(this, base, 0x8800, 0x8807, info->baseList, Site);

  // 6. a server dimension uses its DF for its whole life; the store says nothing of a
  // failure, so it is reported here
  if (ok && dfOwner && BDM_ObjAddUser(owner, this) != 0) {
    ReportCall(kind::Bad, 41, Site(7));
    ok = false;
  }
  if (ok == false && dfOwner) info->owner = nullptr;  // never added as a user: nothing to drop

  Heap_Unlock(block);
  return ok;
}

DMDimObj *DMDimObj::Create(uint32_t heapValue, const DIMINFO *info, HMHandle name0, HMHandle name1,
                           uint16_t classFlags, int16_t notify) {
  DMDimObj *dim = new (TaskNumber(heapValue), -3) DMDimObj(heapValue, info, name0, name1, classFlags, notify);
  return FinishCreate(dim, DM_CLASS_DIM, name0, name1, Site(3));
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
  return CopyByRemap<DMDimObj>(rec, heapValue, Site(20));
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
  return rec ? CountSources(SourcesOf(rec), filter) : 0;
}

uint32_t DMDimObj::ObjGetSrcList(uint32_t h, uint16_t filter, uint32_t heapValue) {
  HANDLE_REC_struct *rec = EDM_IsDim(h);
  return rec ? ListSources(SourcesOf(rec), filter, heapValue, Site, 32) : 0;
}

int16_t DMDimObj::ObjSetName(uint32_t h, DM_SLTYPE slot, HMHandle nameBlock, int16_t notify) {
  return RenameObject(kDimRename, h, slot, nameBlock, notify);
}

int32_t DMDimObj::ObjGetSize(HANDLE_REC_struct *rec, int16_t deep) {
  return ObjectSize<DMDimObj>(rec, deep, [&](auto add) { add(EDM_DimGetBaseList(rec), 1); });
}

int16_t DMDimObj::ObjDimUpdate(uint32_t h, uint32_t dimHandle, int32_t oldPos, int32_t newPos,
                               int16_t notify) {
  return UpdatePairedListUsers(h, dimHandle, oldPos, newPos, notify, Site(10));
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

HANDLE_REC_struct *DMDimObj::ObjGetDF(HANDLE_REC_struct *rec) { return InfoField(rec, &DIMINFO::owner, nullptr); }

KVEDM_API void EDM_DimInstallClass(void) { InstallClass<DMDimObj>(DM_CLASS_DIM); }
