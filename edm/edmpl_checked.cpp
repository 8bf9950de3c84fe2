// Module EDMPL, checked layer: every DM_PairedList function checks its handles and values
// in a fixed order, reports the first failed check (class 8, severity 0x300) and does
// nothing else, then hands the records to the unchecked layer.
#include <cstdint>
#include <unordered_set>

#include "pl.h"

using namespace edm;
using namespace edm::pl;

namespace {

// Function ids (string ids of the DM_ names).
constexpr uint16_t kCreate = 71, kDelete = 72, kDestroy = 73, kGetCount = 74, kGetHL = 75, kGetIL = 76,
                   kGetNthDim = 77, kGetNthIndex = 78, kGetDef = 79, kInsert = 80, kLookup = 81, kReplace = 82,
                   kSetNthIndex = 85;



bool IsOwned(const HANDLE_REC_struct *rec) { return (rec->header & DM_OBJF_OWNED) != 0; }

// A handle list fit to be a paired list's dimensions: of dimensions only, each once, no
// empty entry.
bool IsDimensionList(HANDLE_REC_struct *list) {
  // The flags only tell what the list is declared to hold. The element class must be exactly the
  // dimension class, and either bit of 0x6000 is enough to refuse the list.
  if ((list->classFlags & DM_LIST_ELEMCLASS_MASK) != DM_CLASS_DIM || (list->classFlags & 0x6000)) return false;
  std::unordered_set<const HANDLE_REC_struct *> seen;
  // Each entry is tested as well, because the flags do not rule out an empty or repeated one. For
  // entries A, B, A the second insert of A gives false and the list fails. An empty list passes.
  for (HANDLE_REC_struct *d : Entries(list))
    if (!IsClass(d, DM_CLASS_DIM) || !seen.insert(d).second) return false;
  return true;
}

// The dimension of pair n, or null.
HANDLE_REC_struct *NthDim(HANDLE_REC_struct *pl, int32_t n) {
  // n is not checked here; the callers compare it with the pair count first. The class test turns
  // an entry that is no dimension into null.
  HANDLE_REC_struct *d = BDM_HandleListGetNth(Dims(pl), n);
  return IsClass(d, DM_CLASS_DIM) ? d : nullptr;
}

// With 0 for a null dimension, DM_PairedListSetNthIndex refuses every position from 0 up for a
// pair that has none.
int32_t ElementCount(HANDLE_REC_struct *dim) { return dim ? EDM_DimGetCount(dim) : 0; }

}  // namespace

KVEDM_API int16_t DM_IsPairedList(uint32_t handle) {
  uint32_t slot = 0;
  const uint16_t task = BDM_HDecompose(handle, &slot);
  // Handle 0 is refused whatever task and slot it decomposes to. The answer comes from the class
  // of the slot, without fetching the record.
  return handle != 0 && BDM_ObjGetClass(task, slot) == DM_CLASS_PAIREDLIST ? 1 : 0;
}

KVEDM_API uint32_t DM_PairedListCreate(uint32_t source, uint32_t indexList, uint32_t listFlags, uint32_t target) {
  try {
    const uint16_t flags = static_cast<uint16_t>(listFlags);
    // 1. where it goes
    HANDLE_REC_struct *replaced = EDM_IsPairedList(target);
    // A target that is a paired list is replaced within its own heap; any other target is decoded
    // as a heap. heapRec then carries the old list itself, and by its class the unchecked layer
    // tells replacing from plain creation.
    const uint32_t heapValue = replaced ? replaced->heap : BDM_ObjDecodeHeap(target);
    HANDLE_REC_struct *heapRec = replaced ? replaced : BDM_HndGetPtr(heapValue);
    if (heapValue == 0 || heapRec == nullptr) {
      ReportCheckAt(kind::Bad, 25, kCreate, 0);
      return 0;
    }
    // 2-5. the source and its dimension list
    HANDLE_REC_struct *src = nullptr;
    HANDLE_REC_struct *dims = nullptr;
    // The kind of source decides which flags are allowed: a handle list takes any, a variable
    // refuses kDup, a dimension refuses kDup and kNA. dims is what the positions are checked
    // against, while src is what the new list is made from. Source 0 leaves both null, for a list
    // that starts without a source.
    if (HANDLE_REC_struct *list = source ? BDM_IsHandleList(source) : nullptr) {
      if (!IsDimensionList(list)) {
        ReportCheckAt(kind::Rule, 19, kCreate, 1);
        return 0;
      }
      src = dims = list;
    } else if (HANDLE_REC_struct *var = EDM_IsVar(source)) {
      if ((dims = EDM_VarGetDimList(var)) == nullptr) {
        ReportCheckAt(kind::Rule, 20, kCreate, 3);
        return 0;
      }
      if (flags & kDup) {
        ReportCheckAt(kind::Rule, 45, kCreate, 4);
        return 0;
      }
      src = var;
    } else if (HANDLE_REC_struct *dim = EDM_IsDim(source)) {
      if ((dims = EDM_DimGetBaseList(dim)) == nullptr) {
        ReportCheckAt(kind::Bad, 25, kCreate, 5);
        return 0;
      }
      if (flags & (kDup | kNA)) {
        ReportCheckAt(kind::Rule, 45, kCreate, 6);
        return 0;
      }
      src = dim;
    } else if (source != 0) {
      ReportCheckAt(kind::Bad, 25, kCreate, 7);
      return 0;
    }
    // 6-9. the positions
    HANDLE_REC_struct *il = nullptr;
    if (indexList == 0) {
      // Leaving out the positions of a given source needs kNA, the same flag that an open position
      // (-1) needs below.
      if (src != nullptr && !(flags & kNA)) {
        ReportCheckAt(kind::Bad, 6, kCreate, 8);
        return 0;
      }
    } else {
      il = EDM_IsIndexList(indexList);
      // An index list tied to one dimension is refused, since here each position belongs to the
      // dimension of its own pair. Positions without a source are refused too, as there is nothing
      // to pair them with; this also keeps dims from being null below.
      if (il == nullptr || EDM_IndexListGetDim(il) != nullptr || src == nullptr) {
        ReportCheckAt(kind::Bad, 6, kCreate, 9);
        return 0;
      }
      const int32_t n = EDM_IndexListGetCount(il);
      // Pair i is entry i of both lists, so the counts must agree, and the order flag must be set
      // in both or in neither. EDM_PairedListInsert honours a position only if the index list has
      // kPos.
      if (n != BDM_HandleListGetCount(dims) || (il->classFlags & kPos) != (dims->classFlags & 0x8000)) {
        ReportCheckAt(kind::Rule, 21, kCreate, 10);
        return 0;
      }
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = EDM_IndexListGetNth(il, i);
        HANDLE_REC_struct *d = BDM_HandleListGetNth(dims, i);
        const bool open = v == -1;
        // For a dimension of 4 elements, 0 to 3 pass, 4 fails, and -1 passes only with kNA. The
        // class test stands before EDM_DimGetCount so that an empty entry is never counted. The
        // dimension of an open pair is not looked at.
        if ((open && !(flags & kNA)) || (!open && (v < 0 || !IsClass(d, DM_CLASS_DIM) || v >= EDM_DimGetCount(d)))) {
          ReportCheckAt(kind::Rule, 22, kCreate, 11);
          return 0;
        }
      }
    }
    // A list that is replaced passes the checks of any other change first.
    if (replaced != nullptr) {
      // These refusals must come before the call below: the unchecked layer destroys the old list
      // before it builds the new one, so a later failure could not bring it back.
      if (IsPrivate(replaced)) {
        ReportCheckAt(kind::Bad, 37, kCreate, 12);
        return 0;
      }
      if (IsOwned(replaced)) {
        ReportCheckAt(kind::Bad, 38, kCreate, 13);
        return 0;
      }
      if (BDM_IsObjLocked(replaced)) {
        ReportCheckAt(kind::Bad, 39, kCreate, 14);
        return 0;
      }
      if (BDM_AreUsersLocked(replaced)) {
        ReportCheckAt(kind::Bad, 40, kCreate, 15);
        return 0;
      }
    }
    return HandleOf(EDM_PairedListCreate(src, il, flags, heapRec));
  } catch (...) {
    // The set in IsDimensionList allocates and may throw; the exception ends here as a report and
    // handle 0 instead of reaching the caller.
    Report(kind::Memory, 2, Loc(kCreate, 0), kClassCall, kSevInfo);
    return 0;
  }
}

// A negative n, or one that reaches past the end, is no error: the unchecked layer cuts it to the
// rest of the list. With 5 pairs and position 3, both n = -1 and n = 4 delete 2 pairs. Only n = 0
// is refused. A list with kDefined is refused because the deletion works on the list's own
// dimension list.
KVEDM_API int16_t DM_PairedListDelete(uint32_t h, int32_t position, int32_t n) {
  StatusScope status;
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kDelete, 0);
    return status.RejectedStatus();
  }
  // The lock is asked before the private flag here.
  if (BDM_IsObjLocked(pl)) ReportCheckAt(kind::Bad, 39, kDelete, 1);
  else if (IsPrivate(pl)) ReportCheckAt(kind::Bad, 37, kDelete, 2);
  else if (position < 0 || position >= EDM_PairedListGetCount(pl)) ReportCheckAt(kind::Bad, 36, kDelete, 3);
  else if (n == 0) ReportCheckAt(kind::Bad, 42, kDelete, 4);
  else if (Has(pl, kDefined)) ReportCheckAt(kind::Rule, 24, kDelete, 5);
  else (void)EDM_PairedListDelete(pl, position, n);
  return status.Status();
}

KVEDM_API int16_t DM_PairedListDestroy(uint32_t h) {
  StatusScope status;
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kDestroy, 0);
    return status.RejectedStatus();
  }
  DestroyUnlessHeld(pl, kDestroy);
  return status.Status();
}

KVEDM_API int32_t DM_PairedListGetCount(uint32_t h) {
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kGetCount, 0);
    // -1 and not 0, which is the count of an empty list.
    return -1;
  }
  return EDM_PairedListGetCount(pl);
}

KVEDM_API uint32_t DM_PairedListGetHL(uint32_t h) {
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kGetHL, 0);
    return 0;
  }
  return HandleOf(EDM_PairedListGetHL(pl));
}

KVEDM_API uint32_t DM_PairedListGetIL(uint32_t h) {
  if (!DM_IsPairedList(h)) {
    ReportCheckAt(kind::Bad, 7, kGetIL, 0);
    return 0;
  }
  // The index list always has the handle after that of its paired list; EDM_PairedListGetIL relies
  // on the same rule.
  return h + 1;
}

KVEDM_API uint32_t DM_PairedListGetNthDim(uint32_t h, int32_t n) {
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kGetNthDim, 0);
    return 0;
  }
  if (n < 0 || n >= EDM_PairedListGetCount(pl)) {
    ReportCheckAt(kind::Bad, 36, kGetNthDim, 1);
    return 0;
  }
  return HandleOf(NthDim(pl, n));
}

KVEDM_API int32_t DM_PairedListGetNthIndex(uint32_t h, int32_t n) {
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kGetNthIndex, 0);
    // -2 marks the failure, because -1 is a valid result: the position of an open pair.
    return -2;
  }
  if (n < 0 || n >= EDM_PairedListGetCount(pl)) {
    ReportCheckAt(kind::Bad, 36, kGetNthIndex, 1);
    return -2;
  }
  return EDM_PairedListGetNthIndex(pl, n);
}

KVEDM_API uint32_t DM_PairedListGetDef(uint32_t h) {
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kGetDef, 0);
    return 0;
  }
  return HandleOf(EDM_PairedListGetDef(pl));
}

// position has no upper limit here. -1, or a position at or past the count, is taken as the end,
// so with 3 pairs both -1 and 7 count as place 3.
KVEDM_API int16_t DM_PairedListInsert(uint32_t h, int32_t position, uint32_t dimHandle, int32_t elementPosition) {
  StatusScope status;
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kInsert, 0);
    return status.RejectedStatus();
  }
  // The chain below sets dim on its way, so the tests after that step may use it. Moving a test
  // changes which error is reported when several apply, and one that needs dim must stay behind
  // it.
  HANDLE_REC_struct *dim = nullptr;
  if (IsPrivate(pl)) ReportCheckAt(kind::Bad, 37, kInsert, 1);
  else if (BDM_IsObjLocked(pl)) ReportCheckAt(kind::Bad, 39, kInsert, 2);
  else if (Has(pl, kDefined)) ReportCheckAt(kind::Rule, 24, kInsert, 3);
  else if (position < -1) ReportCheckAt(kind::Bad, 36, kInsert, 4);
  else if ((dim = EDM_IsDim(dimHandle)) == nullptr) ReportCheckAt(kind::Bad, 8, kInsert, 5);
  else if (elementPosition < -1 || elementPosition >= EDM_DimGetCount(dim)) ReportCheckAt(kind::Bad, 36, kInsert, 6);
  else if (elementPosition == -1 && !Has(pl, kNA)) ReportCheckAt(kind::Rule, 30, kInsert, 7);
  // A dimension twice would leave a list that allows no duplicates holding one.
  else if (!Has(pl, kDup) && BDM_HandleListLookup(OwnDims(pl), 0, -1, dim, 0) >= 0)
    ReportCheckAt(kind::Bad, 8, kInsert, 8);
  else (void)EDM_PairedListInsert(pl, position, dim, elementPosition);
  return status.Status();
}

// -2 means a failed check, -1 that the pair was not found. A start at or past the count is not a
// failed check but gives -1, and a negative n searches to the end. report governs only the warning
// for a pair not found; failed checks are reported regardless.
KVEDM_API int32_t DM_PairedListLookup(uint32_t h, int32_t start, int32_t n, uint32_t dimHandle,
                                      int32_t elementPosition, int16_t report) {
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  HANDLE_REC_struct *dim = nullptr;
  if (pl == nullptr) ReportCheckAt(kind::Bad, 7, kLookup, 0);
  else if (start < 0) ReportCheckAt(kind::Bad, 36, kLookup, 1);
  else if (n == 0) ReportCheckAt(kind::Bad, 42, kLookup, 2);
  else if ((dim = EDM_IsDim(dimHandle)) == nullptr) ReportCheckAt(kind::Bad, 8, kLookup, 3);
  else return EDM_PairedListLookup(pl, start, n, dim, elementPosition, report);
  return -2;
}

KVEDM_API int16_t DM_PairedListReplace(uint32_t h, int32_t position, uint32_t dimHandle, int32_t elementPosition) {
  StatusScope status;
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kReplace, 0);
    return status.RejectedStatus();
  }
  const bool defined = Has(pl, kDefined);
  const int32_t count = EDM_PairedListGetCount(pl);
  // A bad dimension is only noted as null here. Its report waits until the private flag, the lock,
  // the open position and the pair position have been checked.
  HANDLE_REC_struct *dim = DM_IsDim(dimHandle) ? EDM_IsDim(dimHandle) : nullptr;
  // The comma makes the report come first and the status be read after it, so that the returned
  // status can reflect the report.
  if (IsPrivate(pl)) return ReportCheckAt(kind::Bad, 37, kReplace, 1), status.Status();
  if (BDM_IsObjLocked(pl)) return ReportCheckAt(kind::Bad, 39, kReplace, 2), status.Status();
  if (elementPosition == -1 && !Has(pl, kNA)) return ReportCheckAt(kind::Rule, 30, kReplace, 3), status.Status();
  // -1 stands for "the pair of this dimension" and is allowed only with kDefined;
  // EDM_PairedListReplace looks the pair up. Elsewhere a real position is needed, as the dimension
  // may be new to the list.
  if ((position == -1 && !defined) || position < -1 || position >= count)
    return ReportCheckAt(kind::Bad, 36, kReplace, 4), status.Status();
  if (dim == nullptr) return ReportCheckAt(kind::Bad, 8, kReplace, 5), status.Status();
  if (elementPosition < -1 || elementPosition >= EDM_DimGetCount(dim))
    return ReportCheckAt(kind::Bad, 36, kReplace, 6), status.Status();
  // Take pairs of A, B, C. With kDefined, B passes at position 1 or -1, but B at 2 and an unknown
  // D are refused, since only the element position may change. Without it, B or D may be put at 1,
  // while A is refused there because it is found at 0.
  const int32_t first = BDM_HandleListLookup(Dims(pl), 0, -1, dim, 0);
  if (defined) {
    if (first < 0 || (position != -1 && first != position))
      return ReportCheckAt(kind::Bad, 8, kReplace, 8), status.Status();
  } else if (first >= 0 && first != position) {
    // Only a dimension found at another place is refused; one not in the list may come.
    return ReportCheckAt(kind::Bad, 8, kReplace, 9), status.Status();
  }
  (void)EDM_PairedListReplace(pl, position, dim, elementPosition);
  return status.Status();
}

// There is no test of kDefined, unlike in insert and delete: only the index list changes and the
// dimensions stay as they are.
KVEDM_API int16_t DM_PairedListSetNthIndex(uint32_t h, int32_t n, int32_t elementPosition) {
  StatusScope status;
  HANDLE_REC_struct *pl = EDM_IsPairedList(h);
  if (pl == nullptr) {
    ReportCheckAt(kind::Bad, 7, kSetNthIndex, 0);
    return status.RejectedStatus();
  }
  if (DM_IsObjPrivate(h)) return ReportCheckAt(kind::Bad, 37, kSetNthIndex, 1), status.Status();
  if (DM_IsObjLocked(h)) return ReportCheckAt(kind::Bad, 39, kSetNthIndex, 2), status.Status();
  if (n < 0 || n >= DM_PairedListGetCount(h)) return ReportCheckAt(kind::Bad, 36, kSetNthIndex, 3), status.Status();
  // The upper limit comes from the dimension of pair n itself: with 5 elements, 0 to 4 pass. -1
  // needs kNA.
  if ((elementPosition == -1 && !Has(pl, kNA)) || elementPosition < -1 ||
      (elementPosition >= 0 && elementPosition >= ElementCount(NthDim(pl, n))))
    return ReportCheckAt(kind::Bad, 36, kSetNthIndex, 4), status.Status();
  // The index list is changed directly and not through EDM_PairedListSetNthIndex, so a failure is
  // reported once, at this function's own site 5.
  if (EDM_IndexListReplace(Index(pl), n, elementPosition) > 0)
    Report(kind::Rule, 66, Loc(kSetNthIndex, 5), kClassCall, kSevInfo);
  return status.Status();
}
