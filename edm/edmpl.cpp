// Module EDMPL, unchecked layer: creation (also in place of a paired list that is replaced),
// the readers, and the changes of pairs, which keep the index list and an own dimension list
// of the same count. Records in, no argument checks beyond the class of the record (a
// record of another class gives the failure result, never a read of its data word as
// one of a paired list's); only failed steps are reported.
#include <cstdint>

#include "pl.h"

using namespace edm;
using namespace edm::pl;

namespace {

// Function ids of the locations (those of the matching DM_ functions).
constexpr uint16_t kInsert = 80, kLookup = 81, kReplace = 82, kSetNthIndex = 85;

}  // namespace

KVEDM_API HANDLE_REC_struct *EDM_IsPairedList(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  return IsPairedList(rec) ? rec : nullptr;
}

KVEDM_API HANDLE_REC_struct *EDM_PairedListCreate(HANDLE_REC_struct *source, HANDLE_REC_struct *il,
                                                  uint32_t listFlags, HANDLE_REC_struct *target) {
  if (!IsPairedList(target) && !IsClass(target, DM_CLASS_HEAP)) {
    NoteFailure();
    return nullptr;
  }
  const uint16_t flags = static_cast<uint16_t>(listFlags);
  uint16_t task = 0;
  int32_t request = -2;
  uint32_t heapValue = 0;
  // What the replaced list owns goes with it: a source or index list of its own is read
  // from a copy made before.
  HANDLE_REC_struct *keptIndex = nullptr;
  HANDLE_REC_struct *keptDims = nullptr;
  if (IsPairedList(target)) {
    heapValue = target->heap;
    task = TaskNumber(target->handle);
    request = static_cast<int32_t>(target->handle & DM_HANDLE_SLOT_MASK);
    const bool ownIndex = il != nullptr && il == Index(target);
    const bool ownDims = source != nullptr && source == OwnDims(target);
    if (ownIndex) il = keptIndex = EDM_IndexListCopy(il, 0xFFFF, heapValue);
    if (ownDims) source = keptDims = BDM_ObjCopy(source, heapValue, 1, 0, DM_OBJF_PRIVATE, 0, nullptr);
    (void)BDM_ObjDestroy(target);
    if ((ownIndex && keptIndex == nullptr) || (ownDims && keptDims == nullptr)) {
      if (keptIndex) (void)BDM_ObjDestroy(keptIndex);
      if (keptDims) (void)BDM_ObjDestroy(keptDims);
      NoteFailure();
      return nullptr;
    }
  } else {
    heapValue = target->handle;
    task = TaskNumber(heapValue);
  }
  auto *obj = new (task, request) DMPairedListObj(source, il, heapValue, 0, flags, 0);
  if (obj != nullptr && !IsPairedList(obj)) {
    obj->~DMPairedListObj();
    DMObj::operator delete(obj);
    obj = nullptr;
  }
  if (keptIndex) (void)BDM_ObjDestroy(keptIndex);
  if (keptDims) (void)BDM_ObjDestroy(keptDims);
  if (obj == nullptr) NoteFailure();
  return obj;
}

KVEDM_API int32_t EDM_PairedListGetCount(HANDLE_REC_struct *pl) {
  return IsPairedList(pl) ? EDM_IndexListGetCount(Index(pl)) : -1;
}

KVEDM_API HANDLE_REC_struct *EDM_PairedListGetDef(HANDLE_REC_struct *pl) { return IsPairedList(pl) ? Def(pl) : nullptr; }

KVEDM_API HANDLE_REC_struct *EDM_PairedListGetHL(HANDLE_REC_struct *pl) { return IsPairedList(pl) ? Dims(pl) : nullptr; }

KVEDM_API HANDLE_REC_struct *EDM_PairedListGetIL(HANDLE_REC_struct *pl) {
  return IsPairedList(pl) ? BDM_HndGetPtr(pl->handle + 1) : nullptr;
}

KVEDM_API int32_t EDM_PairedListGetNthIndex(HANDLE_REC_struct *pl, int32_t position) {
  return IsPairedList(pl) ? EDM_IndexListGetNth(Index(pl), position) : -2;
}

KVEDM_API int16_t EDM_PairedListInsert(HANDLE_REC_struct *pl, int32_t position, HANDLE_REC_struct *dim,
                                       int32_t elementPosition) {
  StatusScope status;
  HANDLE_REC_struct *il = IsPairedList(pl) ? Index(pl) : nullptr;
  if (il == nullptr) return 1;
  // 1. the position, where the index list's own rule puts it
  const int32_t count = EDM_IndexListGetCount(il);
  const int32_t place = (Has(il, kPos) && position >= 0 && position < count) ? position : count;
  if (EDM_IndexListInsert(il, position, elementPosition) > 0) {
    ReportCall(kind::Rule, 64, Loc(kInsert, 10));
    return status.Status();
  }
  // 2. the dimension at the same place; without it the position goes again
  if (BDM_HandleListInsert(OwnDims(pl), position, dim, 1) != 0) {
    ReportCall(kind::Bad, 41, Loc(kInsert, 11));
    (void)EDM_IndexListDelete(il, place, 1);
  }
  return status.Status();
}

KVEDM_API int16_t EDM_PairedListDelete(HANDLE_REC_struct *pl, int32_t position, int32_t n) {
  StatusScope status;
  HANDLE_REC_struct *il = IsPairedList(pl) ? Index(pl) : nullptr;
  if (il == nullptr) return 1;
  const int32_t count = EDM_IndexListGetCount(il);
  if (count <= 0) return status.Status();
  if (n < 0 || int64_t(position) + n > count) n = count - position;
  // The index list changes only once the dimensions went.
  if (BDM_HandleListDelete(OwnDims(pl), position, n, 1, 1) != 0) {
    NoteFailure();
    return status.Status();
  }
  (void)EDM_IndexListDelete(il, position, n);
  return status.Status();
}

KVEDM_API int16_t EDM_PairedListReplace(HANDLE_REC_struct *pl, int32_t position, HANDLE_REC_struct *dim,
                                        int32_t elementPosition) {
  StatusScope status;
  HANDLE_REC_struct *il = IsPairedList(pl) ? Index(pl) : nullptr;
  if (il == nullptr) return 1;
  if (Def(pl) != nullptr) {
    // 1. the dimension list stays; -1 names the first pair of the dimension
    if (position == -1) position = BDM_HandleListLookup(Dims(pl), 0, -1, dim, 0);
  } else if (BDM_HandleListReplace(OwnDims(pl), position, dim, 1, 1) != 0) {
    // 2.
    ReportCall(kind::Bad, 95, Loc(kReplace, 10));
    return status.Status();
  }
  // 3.
  if (EDM_IndexListReplace(il, position, elementPosition) > 0) ReportCall(kind::Rule, 66, Loc(kReplace, 11));
  return status.Status();
}

KVEDM_API int32_t EDM_PairedListLookup(HANDLE_REC_struct *pl, int32_t start, int32_t n, HANDLE_REC_struct *dim,
                                       int32_t elementPosition, int16_t report) {
  HANDLE_REC_struct *il = IsPairedList(pl) ? Index(pl) : nullptr;
  const int32_t count = il ? EDM_IndexListGetCount(il) : 0;
  int32_t found = -1;
  if (il != nullptr && start >= 0 && start < count) {
    if (n < 0 || int64_t(start) + n > count) n = count - start;
    // Only the first pair of the dimension in the window is looked at.
    const int32_t k = BDM_HandleListLookup(Dims(pl), start, n, dim, 0);
    if (k >= 0 && EDM_IndexListGetNth(il, k) == elementPosition) found = k;
  }
  if (found < 0 && report) Report(kind::Rule, 25, Loc(kLookup, 10), kClassInner, kSevWarning);
  return found;
}

KVEDM_API int16_t EDM_PairedListSetNthIndex(HANDLE_REC_struct *pl, int32_t position, int32_t elementPosition) {
  StatusScope status;
  HANDLE_REC_struct *il = IsPairedList(pl) ? Index(pl) : nullptr;
  if (il == nullptr) return 1;
  if (EDM_IndexListReplace(il, position, elementPosition) > 0) ReportCall(kind::Rule, 66, Loc(kSetNthIndex, 10));
  return status.Status();
}
