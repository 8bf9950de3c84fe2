// The class table and dispatch: the default record that answers every empty slot, the class
// records of the store's own classes (tasks, heaps, lines, lists, directories), and the
// generic BDM_ operations that run the slot of an object's class.
#include <cstring>
#include <unordered_set>

#include "store.h"

namespace bdm {
namespace {

// ---- default record (the store's own; the data manager exports its public twins) -----------
int16_t DefDestroy(HANDLE_REC_struct *rec) {
  DropUsersOnDestroy(rec);
  static_cast<DMObj *>(rec)->~DMObj();
  DMObj::operator delete(rec);
  return 0;
}
HANDLE_REC_struct *DefCopy(HANDLE_REC_struct *, uint32_t, int32_t, uint16_t, uint16_t,
                           HANDLE_REC_struct *) {
  return nullptr;
}
int16_t DefIsCopyable(HANDLE_REC_struct *, uint32_t, uint16_t) { return 1; }
int16_t DefIsRemappable(HANDLE_REC_struct *, uint32_t) { return 0; }
HANDLE_REC_struct *DefRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t sev) {
  return DMObj::ObjRemap(rec, heap, sev);
}
int16_t DefDropSource(HANDLE_REC_struct *, HANDLE_REC_struct *, int16_t query) { return query ? 1 : 0; }
int32_t DefGetSrcCnt(uint32_t, uint16_t) { return 0; }
uint32_t DefGetSrcList(uint32_t, uint16_t, uint32_t heap) {
  ListObj *l = NewList(0, 0, 0, heap, 0);
  return l ? l->handle : 0;
}
int16_t DefChange(uint32_t, uint32_t, int16_t, int16_t) { return 0; }
int16_t DefCurFilled(uint32_t, int16_t) { return 0; }
int16_t DefSetName(uint32_t h, DM_SLTYPE slot, HMHandle block, int16_t notify) {
  return DMObj::ObjSetName(h, slot, block, notify);
}
int32_t DefGetSize(HANDLE_REC_struct *rec, int16_t) { return RecordBytes(rec); }
int16_t DefDimUpdate(uint32_t, uint32_t, int32_t, int32_t, int16_t) { return 0; }
uint32_t DefGetViewList(uint32_t, uint32_t viewList, uint16_t, int32_t) { return viewList; }
int16_t DefSetDirty(HANDLE_REC_struct *rec, int32_t, int32_t, int32_t) {
  rec->header |= DM_OBJF_DIRTY;
  return 0;
}
HANDLE_REC_struct *DefAggLabel(HANDLE_REC_struct *, uint16_t, HANDLE_REC_struct *) { return nullptr; }
int16_t DefAggLabels(HANDLE_REC_struct *, HANDLE_REC_struct *, HANDLE_REC_struct *) { return 0; }
DM_NANCTRL DefAggNANCtrl(HANDLE_REC_struct *, HANDLE_REC_struct *) { return 2; }
HANDLE_REC_struct *DefAggSpec(HANDLE_REC_struct *, int16_t, int32_t) { return nullptr; }
uint16_t DefAggType(HANDLE_REC_struct *, HANDLE_REC_struct *) { return 0; }

const DM_CLASSOPS kDefaults = [] {
  DM_CLASSOPS d{};
  d.ObjDestroy = DefDestroy;
  d.ObjCopy = DefCopy;
  d.ObjIsCopyable = DefIsCopyable;
  d.ObjIsRemappable = DefIsRemappable;
  d.ObjRemap = DefRemap;
  d.ObjDropSource = DefDropSource;
  d.ObjGetSrcCnt = DefGetSrcCnt;
  d.ObjGetSrcList = DefGetSrcList;
  d.ObjChange = DefChange;
  d.CurFilled = DefCurFilled;
  d.ObjSetName = DefSetName;
  d.ObjGetSize = DefGetSize;
  d.ObjDimUpdate = DefDimUpdate;
  d.ObjGetViewList = DefGetViewList;
  d.ObjSetDirty = DefSetDirty;
  d.ObjGetAggLabel = DefAggLabel;
  d.ObjGetAggLabels = DefAggLabels;
  d.ObjGetAggNANCtrl = DefAggNANCtrl;
  d.ObjGetAggSpec = DefAggSpec;
  d.ObjGetAggType = DefAggType;
  return d;
}();

bool IsStoreClass(uint32_t cls) {
  return cls == DM_CLASS_TASK || cls == DM_CLASS_HEAP || cls == DM_CLASS_TEXTLINE ||
         cls == DM_CLASS_HANDLELIST || cls == DM_CLASS_DATALIST || cls == DM_CLASS_RECORDLIST ||
         cls == DM_CLASS_DIRECTORY;
}

// ---- the store's classes ----------------------------------------------------------------------
int16_t RefuseDestroy(HANDLE_REC_struct *) { return 1; }

int16_t HeapDestroyOp(HANDLE_REC_struct *rec) {
  return DM_HeapDestroy(rec->handle, 0);
}

int16_t LineDestroy(HANDLE_REC_struct *rec) {
  DropUsersOnDestroy(rec);
  DirRemoveLine(static_cast<TextLineObj *>(rec));
  Unmake(rec);
  return 0;
}

int16_t ListDestroy(HANDLE_REC_struct *rec) {
  auto *list = static_cast<ListObj *>(rec);
  DropUsersOnDestroy(rec);
  std::vector<ListEntry> entries = list->entries.Take();
  for (ListEntry &e : entries) {
    // A child the list owns (an index list made for it) goes with it.
    HANDLE_REC_struct *child = EntryRec(e);
    const bool ownedChild = child && !e.owned && (child->header & DM_OBJF_OWNED) && child->users == rec;
    ListDropEntry(list, e, true);
    if (ownedChild && Live(e.handle) == child) (void)Destroy(child);
  }
  Unmake(rec);
  return 0;
}

int16_t DataListDestroy(HANDLE_REC_struct *rec) {
  auto *list = static_cast<DataListObj *>(rec);
  DropUsersOnDestroy(rec);
  std::vector<DataEntry> values;
  values.swap(list->values);
  for (const DataEntry &e : values)
    if (e.owned) Destroy(Live(DM_PDataToHandle(&e.value)));
  Unmake(rec);
  return 0;
}

int16_t PlainDestroy(HANDLE_REC_struct *rec) {
  DropUsersOnDestroy(rec);
  Unmake(rec);
  return 0;
}

int16_t DirDestroy(HANDLE_REC_struct *rec) {
  auto *dir = static_cast<DirObj *>(rec);
  for (DirEntry &e : dir->names)
    if (IsLive(e.line)) e.line->dir = nullptr;
  dir->names.clear();
  dir->prefixes.clear();
  dir->hash.Clear();
  DropUsersOnDestroy(rec);
  Unmake(rec);
  return 0;
}

HANDLE_REC_struct *StoreCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request, uint16_t objFlags,
                             uint16_t listFlags, HANDLE_REC_struct *owner) {
  return Copy(rec, heap, request, objFlags, listFlags, owner);
}

int32_t StoreSize(HANDLE_REC_struct *rec, int16_t deep) {
  int32_t bytes = RecordBytes(rec);
  if (auto *list = AsList(rec)) {
    bytes += int32_t(list->entries.capacity() * sizeof(ListEntry));
    if (deep)
      for (const ListEntry &e : list->entries)
        if (HANDLE_REC_struct *r = EntryRec(e); r && e.owned) bytes += BDM_ObjGetSize(r, 1);
  } else if (auto *dl = AsDataList(rec)) {
    bytes += int32_t(dl->values.capacity() * sizeof(DataEntry));
    if (deep)
      for (const DataEntry &e : dl->values)
        if (e.owned)
          if (HANDLE_REC_struct *r = Live(DM_PDataToHandle(&e.value))) bytes += BDM_ObjGetSize(r, 1);
  } else if (auto *rl = AsRecordList(rec)) {
    bytes += int32_t(rl->bytes.size());
  } else if (auto *line = AsLine(rec)) {
    if (line->data) bytes += Heap_AllocSize(line->data);
  }
  return bytes;
}

int16_t ListDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query) {
  if (query) return 1;
  auto *list = static_cast<ListObj *>(rec);
  for (std::size_t i = 0; i < list->entries.size(); ++i)
    if (list->entries[i].rec == source) list->entries.Set(i, ListEntry{nullptr, 0, nullptr, false});  // the source's list goes too
  return 0;
}

DM_CLASSOPS Ops(int16_t (*destroy)(HANDLE_REC_struct *), bool copy) {
  DM_CLASSOPS o{};
  o.ObjDestroy = destroy;
  if (copy) o.ObjCopy = StoreCopy;
  o.ObjGetSize = StoreSize;
  return o;
}

}  // namespace

const DM_CLASSOPS &Defaults() { return kDefaults; }

const DM_CLASSOPS kTextLineOps = Ops(LineDestroy, true);
const DM_CLASSOPS kListOps = [] {
  DM_CLASSOPS o = Ops(ListDestroy, true);
  o.ObjDropSource = ListDropSource;
  return o;
}();
const DM_CLASSOPS kDataListOps = Ops(DataListDestroy, true);
const DM_CLASSOPS kRecordListOps = Ops(PlainDestroy, true);
const DM_CLASSOPS kDirOps = Ops(DirDestroy, false);
const DM_CLASSOPS kHeapOps = Ops(HeapDestroyOp, false);
const DM_CLASSOPS kTaskOps = Ops(RefuseDestroy, false);

void InstallStoreClasses(Store &s) {
  s.table[0] = kDefaults;
  s.table[DM_CLASS_TASK] = kTaskOps;
  s.table[DM_CLASS_HEAP] = kHeapOps;
  s.table[DM_CLASS_TEXTLINE] = kTextLineOps;
  s.table[DM_CLASS_HANDLELIST] = kListOps;
  s.table[DM_CLASS_DATALIST] = kDataListOps;
  s.table[DM_CLASS_RECORDLIST] = kRecordListOps;
  s.table[DM_CLASS_DIRECTORY] = kDirOps;
}

const DM_CLASSOPS &OpsFor(const HANDLE_REC_struct *rec) {
  uint32_t cls = rec ? ClassOf(rec) : 0;
  if (cls == 0 || cls > DM_CLASS_MAX) return S().table[0];
  return S().table[cls];
}

// The slot of the record's class, or the default record's when it is empty.
template <class F>
F SlotOf(const HANDLE_REC_struct *rec, F DM_CLASSOPS::*member) {
  F f = OpsFor(rec).*member;
  if (!f) f = S().table[0].*member;
  if (!f) f = kDefaults.*member;
  return f;
}

int32_t RecordBytes(const HANDLE_REC_struct *rec) {
  return int32_t(PrefixOf(rec)->size + sizeof(RecPrefix));
}

int16_t Destroy(HANDLE_REC_struct *rec) {
  if (!IsLive(rec)) return 0;
  RecPrefix *pf = PrefixOf(rec);
  if (pf->flags & kDestroying) return 0;  // already going (a user of itself, a cascade)
  pf->flags |= kDestroying;
  int16_t status = SlotOf(rec, &DM_CLASSOPS::ObjDestroy)(rec);
  if (IsLive(rec)) pf->flags &= uint8_t(~kDestroying);
  return status;
}

void DropUsersOnDestroy(HANDLE_REC_struct *rec) {
  ListObj *ul = UsersListOf(rec);
  if (!ul) return;
  BDM_ObjDerefAll(rec->handle, ul->handle);
  if (IsLive(ul) && rec->users == ul) {
    rec->users = nullptr;
    Unmake(ul);
  }
}

// Dispatch helpers for the other files.
int16_t CallDropSource(HANDLE_REC_struct *user, HANDLE_REC_struct *source, int16_t query) {
  return SlotOf(user, &DM_CLASSOPS::ObjDropSource)(user, source, query);
}
int16_t CallIsRemappable(HANDLE_REC_struct *rec, uint32_t heap) {
  return SlotOf(rec, &DM_CLASSOPS::ObjIsRemappable)(rec, heap);
}
HANDLE_REC_struct *CallRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t sev) {
  return SlotOf(rec, &DM_CLASSOPS::ObjRemap)(rec, heap, sev);
}
HANDLE_REC_struct *CallCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request, uint16_t objFlags,
                            uint16_t listFlags, HANDLE_REC_struct *owner) {
  return SlotOf(rec, &DM_CLASSOPS::ObjCopy)(rec, heap, request, objFlags, listFlags, owner);
}
uint32_t CallGetSrcList(HANDLE_REC_struct *rec, uint16_t filter, uint32_t heap) {
  return SlotOf(rec, &DM_CLASSOPS::ObjGetSrcList)(rec->handle, filter, heap);
}

}  // namespace bdm

using namespace bdm;

// ---- exports ----------------------------------------------------------------------------------
KVBDM_API int16_t BDM_ClassInit(uint16_t cls, const DM_CLASSOPS *ops) {
  if (Fault("BDM_ClassInit")) return 1;
  if (!ops || cls == 0 || cls > DM_CLASS_MAX || IsStoreClass(cls)) return 1;
  std::memcpy(&S().table[cls], ops, sizeof(DM_CLASSOPS));
  return 0;
}

KVBDM_API DM_CLASSOPS *BDM_GetObjTable(void) { return S().table.data(); }

KVBDM_API int16_t BDM_ObjDestroy(HANDLE_REC_struct *rec) {
  try {
    if (!rec) return 0;
    if (Fault("BDM_ObjDestroy")) return 1;
    return Destroy(rec);
  } catch (...) {
    return 1;
  }
}

KVBDM_API HANDLE_REC_struct *BDM_ObjCopy(HANDLE_REC_struct *rec, uint32_t heap, int16_t, int32_t request,
                                         uint16_t objFlags, uint16_t listFlags, HANDLE_REC_struct *owner) {
  try {
    if (!IsLive(rec) || Fault("BDM_ObjCopy")) return nullptr;
    return CallCopy(rec, heap, request, objFlags, listFlags, owner);
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int32_t BDM_ObjGetSize(HANDLE_REC_struct *rec, int16_t deep) {
  if (!IsLive(rec)) return -1;
  return SlotOf(rec, &DM_CLASSOPS::ObjGetSize)(rec, deep);
}

KVBDM_API int16_t BDM_IsObjCopyable(HANDLE_REC_struct *rec, uint32_t target, uint16_t severity) {
  if (!IsLive(rec)) return 0;
  uint32_t heap = BDM_ObjDecodeHeap(target);
  return SlotOf(rec, &DM_CLASSOPS::ObjIsCopyable)(rec, heap ? heap : target, severity) ? 1 : 0;
}

KVBDM_API HANDLE_REC_struct *BDM_ObjGetDF(HANDLE_REC_struct *rec) {
  try {
    if (!IsLive(rec) || Fault("BDM_ObjGetDF")) return nullptr;
    uint32_t heap = BDM_ObjDecodeHeap(rec->heap);
    if (!heap) heap = BDM_ObjDecodeHeap(rec->handle & DM_HANDLE_TASK_MASK);
    uint32_t listH = CallGetSrcList(rec, DM_CLASS_DF, heap);
    ListObj *list = AsList(Live(listH));
    if (!list) return nullptr;
    HANDLE_REC_struct *df = nullptr;
    for (const ListEntry &e : list->entries)
      if (HANDLE_REC_struct *r = EntryRec(e); r && ClassOf(r) == DM_CLASS_DF) {
        df = r;
        break;
      }
    Destroy(list);
    return df;
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int16_t BDM_DimUpdate(HANDLE_REC_struct *entry, HANDLE_REC_struct *dim, int32_t oldPos,
                                int32_t newPos, int16_t notify) {
  if (!IsLive(entry) || !IsLive(dim)) return 1;
  return SlotOf(entry, &DM_CLASSOPS::ObjDimUpdate)(entry->handle, dim->handle, oldPos, newPos, notify);
}

KVBDM_API int16_t BDM_ObjChange(HANDLE_REC_struct *entry, HANDLE_REC_struct *object, int16_t code,
                                int16_t notify) {
  if (!IsLive(entry)) return 0;  // nothing left to tell
  return SlotOf(entry, &DM_CLASSOPS::ObjChange)(entry->handle, object ? object->handle : 0, code, notify);
}

KVBDM_API uint32_t BDM_ObjGetViews(uint32_t handle, uint32_t viewList, uint16_t viewId, int32_t value) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return viewList;
  return SlotOf(rec, &DM_CLASSOPS::ObjGetViewList)(handle, viewList, viewId, value);
}

KVBDM_API int16_t BDM_ObjSetDirty(uint32_t handle, int32_t a, int32_t b, int32_t c) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return 1;
  return SlotOf(rec, &DM_CLASSOPS::ObjSetDirty)(rec, a, b, c);
}
