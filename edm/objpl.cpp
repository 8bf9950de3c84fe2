// Module OBJPL: the paired list class. It builds a paired list from its source (a defining
// variable or composite dimension read in place, a private copy of a handle list of
// dimensions, or an empty list of its own) with its index list at the next handle, enters it
// in its task's class directory and its heap's object list, copies it within and across
// tasks, keeps its positions right when a dimension's elements change, and lets go of a
// dimension that goes.
#include <cstdint>
#include <vector>

#include "pl.h"

using namespace edm;
using namespace edm::pl;

namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::OBJPL, n); }

HANDLE_REC_struct *ClassDirectory(uint32_t heapValue) {
  return BDM_ClassGetDir(TaskNumber(heapValue), DM_CLASS_PAIREDLIST, -1);
}

void RemoveFrom(HANDLE_REC_struct *list, HANDLE_REC_struct *rec) {
  if (list == nullptr) return;
  const int32_t pos = BDM_HandleListLookup(list, 0, -1, rec, 1);
  if (pos >= 0) (void)BDM_HandleListDelete(list, pos, 1, 0, 1);
}

// Everything the destructor undoes; safe to run on a half-built list and to run twice.
void Teardown(DMPairedListObj *rec) {
  if (HANDLE_REC_struct *def = Def(rec)) (void)BDM_ObjDropUser(def, rec);
  if (Has(rec, kDefined)) rec->data = 0;
  if (HANDLE_REC_struct *users = rec->users) {
    (void)BDM_ObjDerefAll(rec->handle, users->handle);
    if (rec->users == users) {
      rec->users = nullptr;
      (void)BDM_ObjDestroy(users);
    }
  }
  RemoveFrom(BDM_HndGetPtr(rec->heap + 1), rec);
  RemoveFrom(ClassDirectory(rec->heap), rec);
  if (HANDLE_REC_struct *own = DataRecord(rec)) {
    rec->data = 0;
    (void)BDM_ObjDestroy(own);
  }
  if (HANDLE_REC_struct *il = Index(rec)) (void)BDM_ObjDestroy(il);
}

// The pairs' dimension list that a variable or composite dimension source gives.
HANDLE_REC_struct *SourceDims(HANDLE_REC_struct *source) {
  if (IsClass(source, DM_CLASS_VAR)) return EDM_VarGetDimList(source);
  if (IsClass(source, DM_CLASS_DIM)) return EDM_DimGetBaseList(source);
  return nullptr;
}

}  // namespace

DMPairedListObj::DMPairedListObj() : DMObj() {}

// A construction that fails tears down at once and leaves class 0, so that the destructor
// (which then finds no paired list) undoes nothing twice.
DMPairedListObj::DMPairedListObj(HANDLE_REC_struct *source, HANDLE_REC_struct *il, uint32_t heapValue,
                                 uint16_t objFlags, uint16_t listFlags, uint32_t)
    : DMObj() {
  if (!Build(source, il, heapValue, objFlags, listFlags)) {
    Teardown(this);
    header = DM_CLASS_NONE;
  }
}

DMPairedListObj::~DMPairedListObj() {
  if (IsPairedList(this)) Teardown(this);
  data = 0;  // a record, never a block of the heap manager
}

bool DMPairedListObj::Build(HANDLE_REC_struct *source, HANDLE_REC_struct *il, uint32_t heapValue,
                            uint16_t objFlags, uint16_t listFlags) {
  if (!IsClass(il, DM_CLASS_INDEXLIST)) il = nullptr;
  const bool defined = IsClass(source, DM_CLASS_VAR) || IsClass(source, DM_CLASS_DIM);
  const bool fromList = !defined && IsClass(source, DM_CLASS_HANDLELIST);
  // 1. header, flags, heap
  header = DM_CLASS_PAIREDLIST | (objFlags & DM_OBJF_MASK);
  uint16_t flags = static_cast<uint16_t>(listFlags & kKept);
  heap = heapValue;
  users = nullptr;
  // 2. the source
  if (defined) {
    flags = static_cast<uint16_t>((flags | kPos | kDefined) & ~kDup);
    if (IsClass(source, DM_CLASS_DIM)) flags &= static_cast<uint16_t>(~kNA);
  } else {
    if (fromList) flags |= static_cast<uint16_t>(source->classFlags & kDup);
    flags &= static_cast<uint16_t>(~kDefined);
  }
  // 3. open positions
  if (il == nullptr) flags |= kNA;
  else flags |= static_cast<uint16_t>(il->classFlags & kNA);
  classFlags = flags;
  // 4. the index list at h + 1
  const int32_t slot = static_cast<int32_t>(handle & DM_HANDLE_SLOT_MASK);
  HANDLE_REC_struct *own = EDM_IndexListCreate(nullptr, static_cast<uint16_t>((flags & (kPos | kNA)) | kDup),
                                               heapValue, DM_OBJF_PRIVATE, slot + 1, handle);
  if (own == nullptr) {
    ReportCall(kind::Rule, 57, Site(0));
    return false;
  }
  // 5. the dimensions and positions
  if (defined) {
    data = reinterpret_cast<uintptr_t>(source);
    const bool var = IsClass(source, DM_CLASS_VAR);
    const int32_t n = BDM_HandleListGetCount(SourceDims(source));
    if (il != nullptr) {
      for (int32_t i = 0; i < n; ++i)
        if (EDM_IndexListInsert(own, -1, EDM_IndexListGetNth(il, i)) > 0) {
          ReportCall(kind::Rule, 64, Site(var ? 3 : 5));
          return false;
        }
    } else if (n > 0 && EDM_IndexListInsertMissing(own, 0, n) > 0) {
      ReportCall(kind::Rule, 64, Site(var ? 2 : 4));
      return false;
    }
  } else if (fromList) {
    // A private copy of the same dimensions, keeping positions as the index list does (its
    // element class stays that of the source).
    const uint16_t copyFlags =
        static_cast<uint16_t>(OwnListFlags(flags) | (source->classFlags & DM_LIST_ELEMCLASS_MASK));
    HANDLE_REC_struct *copy = BDM_ObjCopy(source, heapValue, 1, 0, DM_OBJF_PRIVATE, copyFlags, this);
    if (copy == nullptr) {
      ReportCall(kind::Bad, 4, Site(6));
      return false;
    }
    data = reinterpret_cast<uintptr_t>(copy);
    const int32_t n = BDM_HandleListGetCount(copy);
    if (n > 0 && EDM_IndexListInsertMissing(own, 0, n) > 0) {
      ReportCall(kind::Rule, 64, Site(il ? 8 : 7));
      return false;
    }
    for (int32_t i = 0; il != nullptr && i < n; ++i)
      if (EDM_IndexListReplace(own, i, EDM_IndexListGetNth(il, i)) > 0) {
        ReportCall(kind::Rule, 66, Site(9));
        return false;
      }
  } else {
    // Flags joined bit by bit: the positional bit must survive as itself.
    HANDLE_REC_struct *list = BDM_HandleListCreate(DM_CLASS_DIM, OwnListFlags(flags), DM_OBJF_PRIVATE, heapValue,
                                                   handle, 0);
    if (list == nullptr) {
      ReportCall(kind::Bad, 33, Site(1));
      return false;
    }
    data = reinterpret_cast<uintptr_t>(list);
  }
  // 6. registration
  if (BDM_HandleListInsert(ClassDirectory(heapValue), -1, this, 0) != 0) {
    ReportCall(kind::Bad, 41, Site(10));
    return false;
  }
  if (BDM_HandleListInsert(BDM_HndGetPtr(heapValue + 1), -1, this, 0) != 0) {
    ReportCall(kind::Bad, 41, Site(11));
    return false;
  }
  // 7. a user of the defining object (the store says nothing of a failure)
  if (defined && BDM_ObjAddUser(source, this) != 0) {
    // Never added: nothing to drop in the teardown.
    data = 0;
    classFlags &= static_cast<uint16_t>(~kDefined);
    NoteFailure();
    return false;
  }
  return true;
}

// ---- class operations --------------------------------------------------------------------------

HANDLE_REC_struct *DMPairedListObj::ObjCopy(HANDLE_REC_struct *rec, uint32_t heapValue, int32_t request,
                                            uint16_t objFlags, uint16_t listFlags, HANDLE_REC_struct *owner) {
  if (!IsPairedList(rec)) return nullptr;
  // 1. the target task
  const uint16_t targetTask = TaskNumber(heapValue);
  const uint32_t targetBase = static_cast<uint32_t>(targetTask) << DM_HANDLE_TASK_SHIFT;
  // 2.
  if (!ObjIsCopyable(rec, targetBase, kSevError)) {
    Report(kind::Bad, 55, Site(11), kClassCheck, kSevError);
    return nullptr;
  }
  // 3. a requested pair of slots is cleared and reserved again; the source's own pair can
  // never be the target, since clearing it would destroy what is to be copied.
  if (request > 0) {
    const uint32_t target = targetBase + static_cast<uint32_t>(request);
    if (target == rec->handle || target == rec->handle + 1 || target + 1 == rec->handle) {
      Report(kind::Bad, 55, Site(11), kClassCheck, kSevError);
      return nullptr;
    }
    HANDLE_REC_struct *old = BDM_HndGetPtr(target);
    const uint32_t cls = ClassOf(old);
    if (old != nullptr && cls >= 1 && cls <= DM_CLASS_MAX) (void)BDM_ObjDestroy(old);
    (void)BDM_AllocHandle(targetTask, static_cast<uint32_t>(request));
    (void)BDM_AllocHandle(targetTask, static_cast<uint32_t>(request) + 1);
  } else {
    request = -2;
  }
  // 4. a defining object goes along into another task; an own list the constructor copies
  HANDLE_REC_struct *source = DataRecord(rec);
  if (HANDLE_REC_struct *def = Def(rec); def != nullptr && targetTask != TaskNumber(rec->handle)) {
    source = BDM_ObjCopy(def, targetBase, 1, 0, 0, 0, nullptr);
    if (source == nullptr) {
      ReportCall(kind::Bad, 4, Site(12));
      return nullptr;
    }
  }
  // 5. the copy
  auto *copy = new (targetTask, request)
      DMPairedListObj(source, Index(rec), heapValue, objFlags, listFlags, owner ? owner->handle : 0);
  if (copy != nullptr && !IsPairedList(copy)) {
    copy->~DMPairedListObj();
    DMObj::operator delete(copy);
    copy = nullptr;
  }
  if (copy == nullptr) NoteFailure();
  return copy;
}

int16_t DMPairedListObj::ObjDestroy(HANDLE_REC_struct *rec) {
  StatusScope status;
  if (!IsPairedList(rec)) return rec == nullptr ? 0 : 1;
  auto *list = static_cast<DMPairedListObj *>(rec);
  list->~DMPairedListObj();
  DMObj::operator delete(list);
  return status.Status();
}

namespace {

// The new value of a position v after a change (o, n) of its dimension's elements.
int32_t Renumbered(int32_t v, int32_t o, int32_t n) {
  if (v < 0) return v;  // an open position stays open
  if (o == -1 && n == -1) return -1;
  if (o == -1) return v >= n ? v + 1 : v;
  if (n == -1) return v == o ? -1 : v > o ? v - 1 : v;
  if (v == o) return n;
  if (n < o && v >= n && v < o) return v + 1;
  if (n > o && v > o && v <= n) return v - 1;
  return v;
}

}  // namespace

int16_t DMPairedListObj::ObjDimUpdate(uint32_t h, uint32_t dimHandle, int32_t o, int32_t n, int16_t) {
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsPairedList(h);
  if (rec == nullptr) return 1;
  HANDLE_REC_struct *dim = BDM_HndGetPtr(dimHandle);
  // 1. a composite that defines the list changing its own elements
  if (dim == nullptr || (Has(rec, kDefined) && DataRecord(rec) == dim)) return status.Status();
  // 2. a move to where it was
  if (o != -1 && o == n) return status.Status();
  // 3. only the first pair of the dimension follows the change
  const int32_t g = BDM_HandleListLookup(Dims(rec), 0, -1, dim, 1);
  HANDLE_REC_struct *il = Index(rec);
  if (g < 0 || il == nullptr) return status.Status();
  // 4-5.
  const int32_t v = EDM_IndexListGetNth(il, g);
  const int32_t w = Renumbered(v, o, n);
  if (w == v) return status.Status();
  if (w == -1 && !Has(rec, kNA)) {
    (void)BDM_ObjDestroy(rec);
  } else if (EDM_IndexListReplace(il, g, w) > 0) {
    ReportCall(kind::Rule, 66, Site(12));
  }
  return status.Status();
}

int16_t DMPairedListObj::ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query) {
  if (!IsPairedList(rec)) return query ? 1 : 0;
  const bool definer = Has(rec, kDefined) || IsClass(source, DM_CLASS_VAR);
  if (query) {
    if (definer) return (!BDM_IsObjLocked(rec) && !BDM_AreUsersLocked(rec)) ? 1 : 0;
    return BDM_IsObjLocked(rec) ? 0 : 1;
  }
  StatusScope status;
  if (definer) {
    (void)BDM_ObjDestroy(rec);
    return status.Status();
  }
  // A dimension of the own list takes every pair of it along: a pair left behind would
  // name a dimension that is gone.
  HANDLE_REC_struct *own = OwnDims(rec);
  HANDLE_REC_struct *il = Index(rec);
  if (own == nullptr || il == nullptr || source == nullptr) return status.Status();
  for (int32_t place = BDM_HandleListLookup(own, 0, -1, source, 1); place >= 0;
       place = BDM_HandleListLookup(own, place, -1, source, 1)) {
    if (BDM_HandleListDelete(own, place, 1, 1, 1) != 0) {
      NoteFailure();
      break;
    }
    (void)EDM_IndexListDelete(il, place, 1);
  }
  return status.Status();
}

int32_t DMPairedListObj::ObjGetSize(HANDLE_REC_struct *rec, int16_t deep) {
  if (!IsPairedList(rec)) return 0;
  int64_t size = sizeof(DMPairedListObj);
  if (deep) {
    auto add = [&size](HANDLE_REC_struct *part, int16_t d) {
      if (part == nullptr) return;
      const int32_t s = BDM_ObjGetSize(part, d);
      if (s > 0) size += s;
    };
    add(OwnDims(rec), 1);
    add(Index(rec), 1);
    add(rec->users, 0);
  }
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

namespace {

// The sources a class filter sees: the defining variable (8) or dimension (7), or the
// dimensions of the own list (7) that are neither private nor owned. Filter 1 is 0 (all).
std::vector<HANDLE_REC_struct *> SourcesOf(HANDLE_REC_struct *rec, uint16_t filter) {
  std::vector<HANDLE_REC_struct *> out;
  if (filter == 1) filter = 0;
  if (!IsPairedList(rec)) return out;
  if (HANDLE_REC_struct *def = Def(rec)) {
    const uint16_t cls = IsClass(def, DM_CLASS_VAR) ? DM_CLASS_VAR : DM_CLASS_DIM;
    if (filter == 0 || filter == cls) out.push_back(def);
    return out;
  }
  if (filter != 0 && filter != DM_CLASS_DIM) return out;
  for (HANDLE_REC_struct *d : Entries(OwnDims(rec)))
    if (d != nullptr && (d->header & (DM_OBJF_PRIVATE | DM_OBJF_OWNED)) == 0) out.push_back(d);
  return out;
}

}  // namespace

int32_t DMPairedListObj::ObjGetSrcCnt(uint32_t h, uint16_t filter) {
  try {
    return static_cast<int32_t>(SourcesOf(EDM_IsPairedList(h), filter).size());
  } catch (...) {
    return 0;
  }
}

uint32_t DMPairedListObj::ObjGetSrcList(uint32_t h, uint16_t filter, uint32_t heapValue) {
  if (filter == 1) filter = 0;
  HANDLE_REC_struct *rec = EDM_IsPairedList(h);
  HANDLE_REC_struct *list = BDM_HandleListCreate(filter, 0x4800, 0, heapValue, 0, 0);
  if (list == nullptr) {
    ReportCall(kind::Bad, 33, Site(20));
    return 0;
  }
  try {
    const uint16_t site = rec == nullptr ? 23 : Has(rec, kDefined) ? (IsClass(Def(rec), DM_CLASS_VAR) ? 21 : 22) : 23;
    for (HANDLE_REC_struct *s : SourcesOf(rec, filter))
      if (BDM_HandleListInsert(list, -1, s, 1) != 0) {
        ReportCall(kind::Bad, 41, Site(site));
        (void)BDM_ObjDestroy(list);
        return 0;
      }
  } catch (...) {
    Report(kind::Memory, 2, Site(23), kClassCall, kSevInfo);
    (void)BDM_ObjDestroy(list);
    return 0;
  }
  return list->handle;
}

int16_t DMPairedListObj::ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t target, uint16_t severity) {
  if (!IsPairedList(rec)) return 0;
  if (target == 0 || TaskNumber(target) == TaskNumber(rec->handle)) return 1;
  HANDLE_REC_struct *data = DataRecord(rec);
  if (data == nullptr || !BDM_IsObjCopyable(data, target, severity)) {
    if (severity != 0) Report(kind::Bad, 55, Site(40), kClassCall, severity);
    return 0;
  }
  if (!DMIndexListObj::ObjIsCopyable(Index(rec), target, severity)) {
    if (severity != 0) Report(kind::Bad, 55, Site(41), kClassCall, severity);
    return 0;
  }
  return 1;
}

KVEDM_API void EDM_PairedListInstallClass(void) {
  DM_CLASSOPS ops{};
  ops.ObjDestroy = DMPairedListObj::ObjDestroy;
  ops.ObjCopy = DMPairedListObj::ObjCopy;
  ops.ObjIsCopyable = DMPairedListObj::ObjIsCopyable;
  ops.ObjDropSource = DMPairedListObj::ObjDropSource;
  ops.ObjGetSrcCnt = DMPairedListObj::ObjGetSrcCnt;
  ops.ObjGetSrcList = DMPairedListObj::ObjGetSrcList;
  ops.ObjGetSize = DMPairedListObj::ObjGetSize;
  ops.ObjDimUpdate = DMPairedListObj::ObjDimUpdate;
  (void)BDM_ClassInit(DM_CLASS_PAIREDLIST, &ops);
}
