// The checked interface of index lists: each DM_IndexList function takes handles, runs its
// checks in their fixed order (the first that fails is reported once, with the function's
// id and the check's site, and ends the call with the function's failure result), and then
// calls the unchecked layer. The flag check completes the caller's flag word.
#include <vector>

#include "il.h"

using namespace edm;
using namespace edm::il;

namespace {

// Guards the index-list functions: handles become records, arguments are checked, and the work
// goes to the EDM_ function of the same purpose. Insert, Expand, Delete, Replace and SelectAll
// open with ChangeableList and return a status; functions that make an object return its handle,
// or 0 when a check fails. CheckFlags settles which flags go with a dimension, and creation, copy
// and the set operations all pass through it. ValidValue and HoldsAgain judge the values that go
// into a list. These constants are the function ids that reports carry, next to a site number for
// the check that failed.
constexpr uint16_t kCreate = 57, kChildCreate = 58, kDelete = 59, kDestroy = 60, kGetCount = 61, kGetDim = 62,
                   kGetNth = 63, kInsert = 64, kLookup = 65, kReplace = 66, kSelectAll = 67, kToScript = 86,
                   kExpand = 87, kCopy = 98;



// A value the list may hold: NA, or a position of its dimension (any number from 0 without one).
bool ValidValue(HANDLE_REC_struct *list, int32_t v) {
  // NA passes here whatever the list's flags are. Insert, Expand and Replace test kNA on their own
  // afterwards, while Lookup lets a search for NA through.
  if (v == -1) return true;
  if (v < 0) return false;
  HANDLE_REC_struct *dim = EDM_IndexListGetDim(list);
  // Positions count from 0, so a dimension of 5 elements takes the values 0 to 4.
  return dim == nullptr || v < EDM_DimGetCount(dim);
}

// The checks a changing function opens with: a list, not private, not locked. Sites 0-2.
HANDLE_REC_struct *ChangeableList(uint32_t h, uint16_t fid) {
  // Null from this function means the report is already made; the caller just returns its rejected
  // status.
  HANDLE_REC_struct *list = EDM_IsIndexList(h);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, fid, 0);
    return nullptr;
  }
  if (IsPrivate(list)) {
    ReportCheckAt(kind::Bad, 37, fid, 1);
    return nullptr;
  }
  if (BDM_IsObjLocked(list)) {
    ReportCheckAt(kind::Bad, 39, fid, 2);
    return nullptr;
  }
  return list;
}

// The dimension argument of a creation: 0, or a dimension. False after the report.
bool DimArgument(uint32_t dim, HANDLE_REC_struct *&rec, uint16_t fid, uint16_t site) {
  // rec is null both for a dim of 0, which is accepted, and for a bad handle, so the caller has to
  // go by the return value and not by rec.
  rec = nullptr;
  if (dim == 0) return true;
  rec = EDM_IsDim(dim);
  if (rec == nullptr) ReportCheckAt(kind::Bad, 8, fid, site);
  return rec != nullptr;
}

// Whether the list holds the value already: its entry index answers when it can.
bool HoldsAgain(HANDLE_REC_struct *list, int32_t value) {
  // The first question to a local list of 32 or more entries may scan it and build the index;
  // later ones read a single bit. The value must not be negative, as IndexHolds gives -1 for that,
  // the same answer as for a list it has no index for, and the search below then decides.
  const int held = IndexHolds(list, value);
  if (held >= 0) return held == 1;
  return EDM_IndexListGetCount(list) > 0 && EDM_IndexListLookup(list, 0, -1, value, 0) >= 0;
}


}  // namespace

// The flag check: completes `flags` in place (the bits it sets stay, accepted or not).
namespace edm::il {
bool CheckFlags(uint16_t &flags, HANDLE_REC_struct *dim) {
  // The all form is not something a flag word may ask for; a list takes it on through
  // EDM_IndexListSelectAll.
  if (flags & kAll) return false;
  if (IsClass(dim, DM_CLASS_DIM)) {
    // With a dimension the list is positional and holds no NA. Automatic conversion and a context
    // exclude each other, and either one also rules out duplicates and a private dimension.
    flags |= kPos;
    if (flags & kNA) return false;
    if ((flags & kAuto) && (flags & kContext)) return false;
    if ((flags & (kAuto | kContext)) && ((flags & kDup) || IsPrivate(dim))) return false;
    return true;
  }
  // Without a dimension duplicates are switched on, so flags of 0 come back as kDup and are
  // accepted. A list without kDup therefore has a dimension, which the repeat check in
  // DM_IndexListCopy relies on.
  flags |= kDup;
  return (flags & (kAuto | kContext)) == 0;
}
}  // namespace edm::il

KVEDM_API int16_t DM_IsIndexList(uint32_t handle) {
  // Compares the class found for the handle's task and slot and makes no report of its own, so it
  // can be used to ask about a handle of any class.
  uint32_t slot = 0;
  const uint16_t task = BDM_HDecompose(handle, &slot);
  return BDM_ObjGetClass(task, slot) == DM_CLASS_INDEXLIST ? 1 : 0;
}

KVEDM_API int16_t EDM_IndexListCheckFlags(uint16_t *flags, HANDLE_REC_struct *dim) {
  // The caller's word is completed in place even when the answer is 0; a null pointer gives 0 at
  // once.
  return flags != nullptr && CheckFlags(*flags, dim) ? 1 : 0;
}

KVEDM_API uint32_t DM_IndexListCreate(uint32_t dim, uint16_t flags, uint32_t heap) {
  const uint32_t h = BDM_ObjDecodeHeap(heap);
  if (h == 0) {
    ReportCheckAt(kind::Bad, 34, kCreate, 0);
    return 0;
  }
  HANDLE_REC_struct *d = nullptr;
  // The heap was judged first, so when both arguments are bad only the heap is reported. The
  // dimension has to be resolved before CheckFlags, whose rules depend on it.
  if (!DimArgument(dim, d, kCreate, 1)) return 0;
  if (!CheckFlags(flags, d)) {
    ReportCheckAt(kind::Rule, 39, kCreate, 2);
    return 0;
  }
  return HandleOf(EDM_IndexListCreate(d, flags, h, 0, 0, 0));
}

KVEDM_API uint32_t DM_IndexListChildCreate(uint32_t dim, uint16_t flags, uint32_t handleList, int32_t position) {
  HANDLE_REC_struct *hl = BDM_IsHandleList(handleList);
  if (hl == nullptr) {
    ReportCheckAt(kind::Bad, 5, kChildCreate, 0);
    return 0;
  }
  if (IsPrivate(hl)) {
    ReportCheckAt(kind::Bad, 37, kChildCreate, 1);
    return 0;
  }
  if (BDM_IsObjLocked(hl)) {
    ReportCheckAt(kind::Bad, 39, kChildCreate, 2);
    return 0;
  }
  if (!DM_IsObjEligible(handleList, DM_CLASS_INDEXLIST)) {
    ReportCheckAt(kind::Bad, 49, kChildCreate, 3);
    return 0;
  }
  HANDLE_REC_struct *d = nullptr;
  if (!DimArgument(dim, d, kChildCreate, 4)) return 0;
  // -1 is let through to the insertion. There is no upper bound here: a position the handle list
  // refuses shows up as a failed insertion below.
  if (position < -1) {
    ReportCheckAt(kind::Bad, 36, kChildCreate, 5);
    return 0;
  }
  if (!CheckFlags(flags, d)) {
    ReportCheckAt(kind::Rule, 39, kChildCreate, 6);
    return 0;
  }
  // The child is made in the handle list's own heap and marked as owned, with the handle list's
  // handle passed along as its owner.
  HANDLE_REC_struct *list = EDM_IndexListCreate(d, flags, hl->heap, DM_OBJF_OWNED, 0, hl->handle);
  if (list == nullptr) {
    ReportCall(kind::Rule, 57, Loc(kChildCreate, 7));
    return 0;
  }
  // The list exists before it is inserted. If the insertion fails it must be destroyed here,
  // because the caller gets 0 and would have no handle to free it by.
  if (BDM_HandleListInsert(hl, position, list, 1) != 0) {
    ReportCall(kind::Bad, 41, Loc(kChildCreate, 8));
    (void)BDM_ObjDestroy(list);
    return 0;
  }
  return list->handle;
}

KVEDM_API uint32_t DM_IndexListCopy(uint32_t listHandle, uint16_t flags, uint32_t heap) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kCopy, 0);
    return 0;
  }
  const uint32_t h = BDM_ObjDecodeHeap(heap);
  if (h == 0) {
    ReportCheckAt(kind::Bad, 34, kCopy, 1);
    return 0;
  }
  // The flags are judged against the source list's dimension, since the caller names no other for
  // the copy.
  if (!CheckFlags(flags, EDM_IndexListGetDim(list))) {
    ReportCheckAt(kind::Rule, 39, kCopy, 2);
    return 0;
  }
  // The content must fit the copy's flags. An all-form list holds each element once.
  if (Has(list, kDup) && !(flags & kDup) && !IsAllForm(list)) {
    // Only a list with a dimension can lack DM_LIST_DUPLICATES: its entries are positions,
    // so one mark per position finds a repeat in one pass.
    const int32_t n = EDM_IndexListGetCount(list);
    HANDLE_REC_struct *dim = EDM_IndexListGetDim(list);
    const int32_t positions = dim ? EDM_DimGetCount(dim) : 0;
    try {
      std::vector<bool> seen(static_cast<size_t>(positions > 0 ? positions : 0));
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = EDM_IndexListGetNth(list, i);
        // A value outside the dimension has no mark, and using it as an index would run past the
        // vector. With 4 positions and the entries 2, 0, 2, the first 2 sets its mark and the
        // third entry finds it set, so the copy is refused.
        if (v < 0 || v >= positions) continue;
        if (seen[static_cast<size_t>(v)]) {
          ReportCheckAt(kind::Rule, 29, kCopy, 3);
          return 0;
        }
        seen[static_cast<size_t>(v)] = true;
      }
    } catch (...) {
      ReportCall(kind::Memory, 2, Loc(kCopy, 3));
      return 0;
    }
  }
  // Dropping kNA is fine as long as no entry is NA; a result of 0 or more is the position of one
  // that is.
  if (Has(list, kNA) && !(flags & kNA) && EDM_IndexListLookup(list, 0, -1, -1, 0) >= 0) {
    ReportCheckAt(kind::Rule, 30, kCopy, 4);
    return 0;
  }
  return HandleOf(EDM_IndexListCopy(list, flags, h));
}

KVEDM_API int16_t DM_IndexListDestroy(uint32_t listHandle) {
  StatusScope status;
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kDestroy, 0);
    return status.RejectedStatus();
  }
  DestroyUnlessHeld(list, kDestroy);
  return status.Status();
}

KVEDM_API int32_t DM_IndexListGetCount(uint32_t listHandle) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kGetCount, 0);
    // 0 is the count of an empty list, so a bad handle needs a different answer.
    return -1;
  }
  return EDM_IndexListGetCount(list);
}

KVEDM_API uint32_t DM_IndexListGetDim(uint32_t listHandle) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kGetDim, 0);
    return 0;
  }
  return HandleOf(EDM_IndexListGetDim(list));
}

KVEDM_API int32_t DM_IndexListGetNth(uint32_t listHandle, int32_t position) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kGetNth, 0);
    // -1 is a proper result here, an NA entry, so failures use -2.
    return -2;
  }
  if (position < 0 || position >= EDM_IndexListGetCount(list)) {
    ReportCheckAt(kind::Bad, 36, kGetNth, 1);
    return -2;
  }
  return EDM_IndexListGetNth(list, position);
}

KVEDM_API int16_t DM_IndexListInsert(uint32_t listHandle, int32_t position, int32_t value) {
  StatusScope status;
  HANDLE_REC_struct *list = ChangeableList(listHandle, kInsert);
  if (list == nullptr) return status.RejectedStatus();
  // One chain holds all the checks, so at most one of them reports and the insertion runs only
  // when none did. The search for a repeat comes last because it may have to read the whole list.
  if (IsAllForm(list)) {
    ReportCheckAt(kind::Rule, 27, kInsert, 3);
  } else if (Has(list, kPos) && position < -1) {
    // The position counts only for a positional list. Any other list gets -1 below whatever the
    // caller gave, so a position of 7 is neither checked nor used there.
    ReportCheckAt(kind::Bad, 36, kInsert, 4);
  } else if (!ValidValue(list, value)) {
    ReportCheckAt(kind::Bad, 36, kInsert, 5);
  } else if (value == -1 && !Has(list, kNA)) {
    ReportCheckAt(kind::Rule, 30, kInsert, 6);
  } else if (value != -1 && !Has(list, kDup) && HoldsAgain(list, value)) {
    ReportCheckAt(kind::Rule, 29, kInsert, 7);
  } else {
    (void)EDM_IndexListInsert(list, Has(list, kPos) ? position : -1, value);
  }
  return status.Status();
}

KVEDM_API int16_t DM_IndexListExpand(uint32_t listHandle, int32_t position, int32_t n, int32_t value) {
  StatusScope status;
  HANDLE_REC_struct *list = ChangeableList(listHandle, kExpand);
  if (list == nullptr) return status.RejectedStatus();
  if (IsAllForm(list)) {
    // Unlike in Insert, the position check that follows applies to every list, positional or not,
    // because Expand passes the position on unchanged.
    ReportCheckAt(kind::Rule, 27, kExpand, 3);
  } else if (position < -1) {
    ReportCheckAt(kind::Bad, 36, kExpand, 4);
  } else if (!ValidValue(list, value)) {
    ReportCheckAt(kind::Bad, 36, kExpand, 5);
  } else if (value == -1 && !Has(list, kNA)) {
    ReportCheckAt(kind::Rule, 30, kExpand, 6);
  } else if (value != -1 && !Has(list, kDup) && (n > 1 || HoldsAgain(list, value))) {
    // More than one copy of a value is a repeat in itself, so n > 1 is refused without a search.
    // As n <= 0 is tested later, a count of 0 with a value already held is reported as a repeat,
    // not as a bad count.
    ReportCheckAt(kind::Rule, 29, kExpand, 7);
  } else if (n <= 0) {
    ReportCheckAt(kind::Bad, 42, kExpand, 8);
  } else {
    (void)EDM_IndexListExpand(list, position, n, value);
  }
  return status.Status();
}

KVEDM_API int16_t DM_IndexListDelete(uint32_t listHandle, int32_t position, int32_t n) {
  StatusScope status;
  HANDLE_REC_struct *list = ChangeableList(listHandle, kDelete);
  if (list == nullptr) return status.RejectedStatus();
  // The position must be that of an existing entry, so an empty list refuses every position. Of
  // the counts only 0 is refused; a negative one goes on to EDM_IndexListDelete as it is.
  if (position < 0 || position >= EDM_IndexListGetCount(list)) {
    ReportCheckAt(kind::Bad, 36, kDelete, 3);
  } else if (n == 0) {
    ReportCheckAt(kind::Bad, 42, kDelete, 4);
  } else {
    (void)EDM_IndexListDelete(list, position, n);
  }
  return status.Status();
}

KVEDM_API int16_t DM_IndexListReplace(uint32_t listHandle, int32_t position, int32_t value) {
  StatusScope status;
  HANDLE_REC_struct *list = ChangeableList(listHandle, kReplace);
  if (list == nullptr) return status.RejectedStatus();
  if (IsAllForm(list)) {
    ReportCheckAt(kind::Rule, 27, kReplace, 3);
  } else if (position < 0 || position >= EDM_IndexListGetCount(list)) {
    ReportCheckAt(kind::Bad, 36, kReplace, 4);
  } else if (!ValidValue(list, value)) {
    ReportCheckAt(kind::Bad, 36, kReplace, 5);
  } else if (value == -1 && !Has(list, kNA)) {
    ReportCheckAt(kind::Rule, 30, kReplace, 6);
  } else if (value != -1 && !Has(list, kDup) && [&] {
               // Only an index that already exists is asked: replacing an entry drops the index,
               // so building one now would be wasted. A 0 settles the matter, but a 1 does not say
               // where the value stands, so the list is searched for the position.
               if (IndexHolds(list, value, false) == 0) return false;
               const int32_t at = EDM_IndexListLookup(list, 0, -1, value, 0);
               // Writing a value over itself is no repeat. With the entries 4, 7, 9, putting 7 at
               // position 1 finds it at 1 and passes, while putting 9 there finds it at 2 and is
               // refused.
               return at >= 0 && at != position;
             }()) {
    ReportCheckAt(kind::Rule, 29, kReplace, 7);
  } else {
    (void)EDM_IndexListReplace(list, position, value);
  }
  return status.Status();
}

KVEDM_API int16_t DM_IndexListSelectAll(uint32_t listHandle) {
  StatusScope status;
  HANDLE_REC_struct *list = ChangeableList(listHandle, kSelectAll);
  if (list == nullptr) return status.RejectedStatus();
  // The all form stands for the elements of the dimension, so a list without one has nothing to
  // select.
  if (EDM_IndexListGetDim(list) == nullptr) ReportCheckAt(kind::Bad, 28, kSelectAll, 3);
  else (void)EDM_IndexListSelectAll(list);
  return status.Status();
}

KVEDM_API int32_t DM_IndexListLookup(uint32_t listHandle, int32_t start, int32_t n, int32_t value, int16_t report) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kLookup, 0);
    return -2;
  }
  // Just the lower bound is checked here; a start past the last entry goes on to
  // EDM_IndexListLookup.
  if (start < 0) {
    ReportCheckAt(kind::Bad, 36, kLookup, 1);
    return -2;
  }
  if (n == 0) {
    ReportCheckAt(kind::Bad, 42, kLookup, 2);
    return -2;
  }
  if (!ValidValue(list, value)) {
    ReportCheckAt(kind::Bad, 36, kLookup, 3);
    return -2;
  }
  return EDM_IndexListLookup(list, start, n, value, report);
}

KVEDM_API uint32_t DM_IndexListToScript(uint32_t listHandle, int32_t start, int32_t n, uint32_t dim, uint32_t heap) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kToScript, 0);
    return 0;
  }
  HANDLE_REC_struct *own = EDM_IndexListGetDim(list);
  HANDLE_REC_struct *d = dim ? EDM_IsDim(dim) : own;
  // A list with a dimension accepts that one alone, named by the caller or left out as 0. A list
  // without one needs the caller to name it.
  if (d == nullptr || (own != nullptr && d != own)) {
    ReportCheckAt(kind::Bad, 8, kToScript, 2);
    return 0;
  }
  const int32_t count = EDM_IndexListGetCount(list);
  // start must be an existing entry, except that an empty list accepts 0 and so still yields a
  // script.
  if (start < 0 || (start >= count && !(count == 0 && start == 0))) {
    ReportCheckAt(kind::Bad, 36, kToScript, 3);
    return 0;
  }
  if (n == 0) {
    ReportCheckAt(kind::Bad, 42, kToScript, 4);
    return 0;
  }
  // The sum is taken in 64 bits because start + n can pass the 32-bit range. With 12 entries, a
  // start of 10 and n of 0x7FFFFFFF leave n at 2.
  if (n < 0 || int64_t(start) + n > count) n = count - start;
  const uint32_t h = BDM_ObjDecodeHeap(heap);
  if (h == 0) {
    ReportCheckAt(kind::Bad, 34, kToScript, 5);
    return 0;
  }
  HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, h, 0, 0, 0);
  if (script == nullptr) {
    ReportCall(kind::Bad, 122, Loc(kToScript, 6));
    return 0;
  }
  // The whole of an all-form list keeps its short form: the window rule above cut n.
  const bool whole = start == 0 && n == count;
  // With 12 entries, a start of 0 and n of 50 have been cut to 12 by now, count as whole and go on
  // as -1. An empty list counts as whole too, since n and count are both 0.
  if (EDM_LimitScrConstruct(list, start, whole ? -1 : n, d, script) != 0) {
    (void)BDM_ObjDestroy(script);
    return 0;
  }
  return script->handle;
}

// ---- set operations ------------------------------------------------------------------------------

namespace {

constexpr uint16_t kAnd = 88, kOr = 89, kExtract = 90;

// 0xFFFF: list 1's flags without DM_LIST_ALL, and without DM_LIST_CONTEXT when it converts.
uint16_t DerivedFlags(const HANDLE_REC_struct *l1, uint16_t flags) {
  if (flags != 0xFFFF) return flags;
  // kAll has to go because CheckFlags would refuse it, and so would it refuse kAuto together with
  // kContext; of those two kAuto is kept. The result is still checked like a word given by the
  // caller.
  flags = static_cast<uint16_t>(l1->classFlags & ~kAll);
  if ((flags & kAuto) && (flags & kContext)) flags &= static_cast<uint16_t>(~kContext);
  return flags;
}

uint32_t CombineChecked(uint32_t h1, uint32_t h2, uint16_t flags, uint32_t heap, bool isAnd) {
  const uint16_t fid = isAnd ? kAnd : kOr;
  HANDLE_REC_struct *l1 = EDM_IsIndexList(h1);
  if (l1 == nullptr) {
    ReportCheckAt(kind::Bad, 6, fid, 0);
    return 0;
  }
  HANDLE_REC_struct *l2 = EDM_IsIndexList(h2);
  if (l2 == nullptr) {
    ReportCheckAt(kind::Bad, 6, fid, 1);
    return 0;
  }
  // Records are compared, not handles, so two handles that lead to one list are caught as well.
  if (l1 == l2) {
    ReportCheckAt(isAnd ? kind::Bad : kind::Rule, isAnd ? 6 : 9, fid, 2);
    return 0;
  }
  const uint32_t h = BDM_ObjDecodeHeap(heap);
  // Two lists without a dimension count as having the same one, since null equals null.
  const bool sameDim = EDM_IndexListGetDim(l1) == EDM_IndexListGetDim(l2);
  // The two functions check the heap and the dimensions in opposite orders.
  if (isAnd) {
    if (h == 0) {
      ReportCheckAt(kind::Bad, 34, fid, 3);
      return 0;
    }
    if (!sameDim) {
      ReportCheckAt(kind::Rule, 35, fid, 4);
      return 0;
    }
  } else {
    if (!sameDim) {
      ReportCheckAt(kind::Rule, 35, fid, 3);
      return 0;
    }
    if (h == 0) {
      ReportCheckAt(kind::Bad, 34, fid, 4);
      return 0;
    }
  }
  flags = DerivedFlags(l1, flags);
  // Both lists share a dimension by now, so checking against list 1's covers both.
  if (!CheckFlags(flags, EDM_IndexListGetDim(l1))) {
    ReportCheckAt(kind::Rule, 39, fid, 5);
    return 0;
  }
  return HandleOf(isAnd ? EDM_IndexListAnd(l1, l2, flags, h) : EDM_IndexListOr(l1, l2, flags, h));
}

}  // namespace

KVEDM_API uint32_t DM_IndexListAnd(uint32_t list1, uint32_t list2, uint16_t flags, uint32_t heap) {
  return CombineChecked(list1, list2, flags, heap, true);
}

KVEDM_API uint32_t DM_IndexListOr(uint32_t list1, uint32_t list2, uint16_t flags, uint32_t heap) {
  return CombineChecked(list1, list2, flags, heap, false);
}

KVEDM_API uint32_t DM_IndexListExtract(uint32_t listHandle, int32_t start, int32_t n, uint32_t heap) {
  HANDLE_REC_struct *list = EDM_IsIndexList(listHandle);
  if (list == nullptr) {
    ReportCheckAt(kind::Bad, 6, kExtract, 0);
    return 0;
  }
  // The count is judged before the start, the reverse of DM_IndexListLookup: a start of -1 with n
  // of 0 is reported with message 42 here and with 36 there.
  if (n == 0) {
    ReportCheckAt(kind::Bad, 42, kExtract, 1);
    return 0;
  }
  if (start < 0) {
    ReportCheckAt(kind::Bad, 36, kExtract, 2);
    return 0;
  }
  const uint32_t h = BDM_ObjDecodeHeap(heap);
  if (h == 0) {
    ReportCheckAt(kind::Bad, 3, kExtract, 3);
    return 0;
  }
  return HandleOf(EDM_IndexListExtract(list, start, n, h));
}
