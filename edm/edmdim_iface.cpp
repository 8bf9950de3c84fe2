// Module EDMDIM: the checked dimension interface for elements, permissions and readers.
// Each function checks its arguments in a fixed order, reports the first failed check
// once, and only then calls its worker; a status is the errors the call added, at least 1
// when the first handle was refused.
#include <exception>

#include "dim_pairs.h"
#include "edmdim_checks.h"

using namespace edm;
using namespace edm::dimcheck;

namespace {

bool IsTextDimType(int16_t type) { return type == DM_ELTYPE_NAME || type == DM_ELTYPE_TEXT; }

// A names dimension takes names of at most 8 characters.
bool FitsNames(HANDLE_REC_struct *line) {
  // A negative count fails like a count that is too large, so 0 to 8 characters pass while 9 or -1
  // do not.
  const int32_t n = BDM_TextLineGetCharCount(line);
  return n >= 0 && n <= 8;
}

}  // namespace

KVEDM_API int16_t DM_DimElDelete(uint32_t dim, int32_t pos, int16_t notify) {
  // Opened ahead of the first check, so errors reported by the checks and by the worker both fall
  // inside it. The worker's own return value can therefore be dropped.
  StatusScope status;
  const Sites site{fid::DimElDelete};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return status.RejectedStatus();
  if (!NotPrivate(rec, site(1)) || !NotLocked(rec, site(2)) || !UsersNotLocked(rec, site(3)) ||
      !Position(rec, pos, site(4)))
    return status.Status();
  // The position has been checked by now, and the count is still the one before the deletion. With
  // 5 elements, position 4 needs the delete-last permission and position 2 the general delete
  // permission, each with its own report site.
  const bool last = pos == EDM_DimGetCount(rec) - 1;
  if (last ? !Allowed(rec, DM_DIMAUTH_DELETELAST, site(5)) : !Allowed(rec, DM_DIMAUTH_DELETE, site(6)))
    return status.Status();
  (void)EDM_DimElDelete(rec, pos, notify);
  return status.Status();
}

KVEDM_API int16_t DM_DimElDeleteAll(uint32_t dim, int16_t notify) {
  StatusScope status;
  const Sites site{fid::DimElDeleteAll};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return status.RejectedStatus();
  // These checks also run for an empty dimension; the worker then returns without a server
  // statement or a message.
  if (!NotPrivate(rec, site(1)) || !NotLocked(rec, site(2)) || !UsersNotLocked(rec, site(3)) ||
      !Allowed(rec, DM_DIMAUTH_DELETELAST, site(4)))
    return status.Status();
  (void)EDM_DimElDeleteAll(rec, notify);
  return status.Status();
}

KVEDM_API uint32_t DM_DimElGetName(uint32_t dim, int32_t pos, uint32_t heap) {
  const Sites site{fid::DimElGetName};
  // The heap is decoded first but its failure reported last.
  const uint32_t hv = BDM_ObjDecodeHeap(heap);
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr || !Position(rec, pos, site(1))) return 0;
  if (hv == 0) {
    ReportCheck(kind::Bad, 34, site(2));
    return 0;
  }
  // The worker hands back a copy made in hv, whether the name came from the owning directory or
  // from the server's reply, so the caller's handle is not the directory's own entry.
  HANDLE_REC_struct *line = EDM_DimElGetName(rec, pos, hv);
  return line ? line->handle : 0;
}

KVEDM_API uint32_t DM_DimElGetNames(uint32_t dim, uint32_t list, uint32_t heap) {
  const Sites site{fid::DimElGetNames};
  // Here the heap is checked before the dimension, so with several bad arguments the heap is the
  // one reported.
  const uint32_t hv = Heap(heap, site(0));
  if (hv == 0) return 0;
  HANDLE_REC_struct *il = EDM_IsIndexList(list);
  if (il == nullptr) {
    ReportCheck(kind::Bad, 6, site(1));
    return 0;
  }
  HANDLE_REC_struct *given = dim ? EDM_IsDim(dim) : nullptr;
  HANDLE_REC_struct *own = EDM_IndexListGetDim(il);
  // The given dimension wins over the list's own one. Without a usable given handle the list's
  // dimension is taken, and the call is refused when neither exists.
  HANDLE_REC_struct *rec = given ? given : own;
  if (rec == nullptr) {
    ReportCheck(kind::Bad, 8, site(2));
    return 0;
  }
  if (own == nullptr) {
    // The entries of a list without a dimension must be positions of this one.
    const int32_t n = EDM_IndexListGetCount(il), count = EDM_DimGetCount(rec);
    // One bad entry refuses the whole selection before a name is asked for: with 5 elements,
    // entries 0 to 4 pass, while 5 or -1 end the call.
    for (int32_t i = 0; i < n; ++i) {
      const int32_t e = EDM_IndexListGetNth(il, i);
      if (e < 0 || e >= count) {
        ReportCheck(kind::Bad, 6, site(3));
        return 0;
      }
    }
  } else if (given != nullptr && own != given) {
    // The list's entries are positions in its own dimension, so they would pick unrelated names in
    // another one.
    ReportCheck(kind::Rule, 35, site(4));
    return 0;
  }
  // The result has one line per entry, in the list's order. A server reply with a different number
  // of lines is refused by the worker, which gives 0 here.
  HANDLE_REC_struct *names = EDM_DimElGetNames(rec, il, hv);
  return names ? names->handle : 0;
}

KVEDM_API int16_t DM_DimElInsert(uint32_t dim, int32_t pos, uint32_t element, int16_t notify) {
  StatusScope status;
  const Sites site{fid::DimElInsert};
  HANDLE_REC_struct *rec = ElementDim(dim, element);
  if (rec == nullptr) {
    ReportCheck(kind::Bad, 8, site(0));
    return status.RejectedStatus();
  }
  if (!NotPrivate(rec, site(1)) || !NotLocked(rec, site(2)) || !UsersNotLocked(rec, site(3))) return status.Status();
  // -1 is the mark for an append, so refusal starts at -2. A position beyond the end is not
  // refused but turned into an append below.
  if (pos < -1) {
    ReportCheck(kind::Bad, 36, site(4));
    return status.Status();
  }
  // With 5 elements, positions -1, 5 and 9 all append and need the append permission, while 0 to 4
  // need the insert permission. The worker gets -1 for an append, because any other position may
  // be written into the server statement.
  const bool append = pos == -1 || pos >= EDM_DimGetCount(rec);
  if (append ? !Allowed(rec, DM_DIMAUTH_APPEND, site(5)) : !Allowed(rec, DM_DIMAUTH_INSERT, site(6)))
    return status.Status();
  const int16_t type = EDM_DimGetElType(rec);
  HANDLE_REC_struct *el = nullptr;
  // The start values stand for a type that is neither text nor composite: an integer dimension
  // needs no element object, since the worker writes a fixed "1" for it.
  bool suits = true;
  if (IsTextDimType(type)) {
    el = BDM_IsTextLine(element);
    suits = el != nullptr && (type != DM_ELTYPE_NAME || FitsNames(el));
  } else if (type == DM_ELTYPE_COMPOSITE) {
    suits = IsDimPairedList(element, dim, rec);
    el = suits ? PairedListOf(element) : nullptr;
  }
  if (!suits) {
    ReportCheck(kind::Bad, 25, site(8));
    return status.Status();
  }
  (void)EDM_DimElInsert(rec, append ? -1 : pos, el, notify);
  return status.Status();
}

// Two negative results must be kept apart: -1 says the element was not found, -2 that the question
// was refused or could not be answered.
KVEDM_API int32_t DM_DimElLookup(uint32_t dim, uint32_t element, int16_t report) {
  const Sites site{fid::DimElLookup};
  HANDLE_REC_struct *rec = ElementDim(dim, element);
  if (rec == nullptr) {
    ReportCheck(kind::Bad, 8, site(0));
    return -2;
  }
  const int16_t type = EDM_DimGetElType(rec);
  if (type == DM_ELTYPE_COMPOSITE) {
    if (!IsDimPairedList(element, dim, rec)) {
      ReportCheck(kind::Bad, 25, site(1));
      return -2;
    }
  } else if (BDM_IsTextLine(element) == nullptr) {
    ReportCheck(kind::Bad, 25, site(2));
    return -2;
  }
  // This comes after the check of the element's class, so a wrong element is reported first even
  // for an integer dimension.
  if (type == DM_ELTYPE_INTEGER) {
    ReportCheck(kind::Rule, 16, site(4));
    return -2;
  }
  HANDLE_REC_struct *el = BDM_HndGetPtr(element);
  int32_t pos = -1;
  if (IsPrivateDim(rec)) {
    // Any negative search result becomes -1, so a directory's own code cannot be mistaken for the
    // -2 of a refused call.
    const int32_t p = BDM_DirSearch(DimInfo(rec) ? DimInfo(rec)->owner : nullptr, el);
    pos = p < 0 ? -1 : p;
  } else {
    pos = EDM_DimElLookup(rec, el, report);
  }
  // A -2 from the worker gets no such warning, because a failed question does not show that the
  // element is absent.
  if (pos == -1 && report) Report(kind::Bad, 107, site(5), kClassInner, kSevWarning);
  return pos;
}

KVEDM_API int16_t DM_DimElSetName(uint32_t dim, int32_t pos, uint32_t name, int16_t notify) {
  StatusScope status;
  const Sites site{fid::DimElSetName};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return status.RejectedStatus();
  if (!NotLocked(rec, site(1)) || !UsersNotLocked(rec, site(2)) || !Position(rec, pos, site(3))) return status.Status();
  HANDLE_REC_struct *line = BDM_IsTextLine(name);
  const int16_t type = EDM_DimGetElType(rec);
  // The first matching case reports and ends the chain, and the worker runs when none matches. The
  // null test must stay first, as FitsNames reads the line. The length limit holds for a names
  // dimension alone.
  if (line == nullptr) ReportCheck(kind::Bad, 4, site(4));
  else if (IsPrivateDim(rec)) ReportCheck(kind::Rule, 18, site(5));
  else if (type == DM_ELTYPE_INTEGER) ReportCheck(kind::Rule, 16, site(6));
  else if (type == DM_ELTYPE_COMPOSITE) ReportCheck(kind::Rule, 17, site(7));
  else if (type == DM_ELTYPE_NAME && !FitsNames(line)) ReportCheck(kind::Rule, 38, site(8));
  else (void)EDM_DimElSetName(rec, pos, line, notify);
  return status.Status();
}

KVEDM_API int16_t DM_DimUpdateAdd(uint32_t dim, const char *text, int16_t notify) {
  StatusScope status;
  const Sites site{fid::DimUpdateAdd};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return status.RejectedStatus();
  // A null text is refused here although the worker would send it as an empty one; an empty string
  // passes.
  if (text == nullptr) {
    ReportCheck(kind::Bad, 8, site(1));
    return status.RejectedStatus();
  }
  if (!NotPrivate(rec, site(2)) || !NotLocked(rec, site(3)) || !UsersNotLocked(rec, site(4)) ||
      !Allowed(rec, DM_DIMAUTH_INSERT, site(5)))
    return status.Status();
  (void)EDM_DimUpdateAddAtServer(rec, text, notify);
  return status.Status();
}

// ---- readers and permissions -----------------------------------------------------------------

KVEDM_API uint16_t DM_DimGetAuth(uint32_t dim) {
  HANDLE_REC_struct *rec = Dim(dim, Loc(fid::DimGetAuth, 0));
  // A refused handle gives 0, which by value alone looks like a dimension without permissions.
  return rec ? EDM_DimGetAuth(rec) : 0;
}

KVEDM_API uint32_t DM_DimGetBaseList(uint32_t dim) {
  HANDLE_REC_struct *rec = Dim(dim, Loc(fid::DimGetBaseList, 0));
  HANDLE_REC_struct *bases = rec ? EDM_DimGetBaseList(rec) : nullptr;
  return bases ? bases->handle : 0;
}

KVEDM_API int32_t DM_DimGetCount(uint32_t dim) {
  HANDLE_REC_struct *rec = Dim(dim, Loc(fid::DimGetCount, 0));
  // -1 marks a refused handle, since 0 is the count of an empty dimension.
  return rec ? EDM_DimGetCount(rec) : -1;
}

KVEDM_API uint32_t DM_DimGetDF(uint32_t dim) {
  HANDLE_REC_struct *rec = EDM_IsDim(dim);
  // A directory dimension gets the same message as a handle that is no dimension.
  if (rec == nullptr || IsPrivateDim(rec)) {
    ReportCheck(kind::Bad, 8, Loc(fid::DimGetDF, 0));
    return 0;
  }
  HANDLE_REC_struct *df = EDM_DimGetDF(rec);
  return df ? df->handle : 0;
}

KVEDM_API int16_t DM_DimGetElType(uint32_t dim) {
  HANDLE_REC_struct *rec = Dim(dim, Loc(fid::DimGetElType, 0));
  return rec ? EDM_DimGetElType(rec) : int16_t{-1};
}

KVEDM_API uint32_t DM_DimGetVarList(uint32_t dim, uint16_t value, uint16_t mask, uint32_t heap) {
  const Sites site{fid::DimGetVarList};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return 0;
  const uint32_t hv = Heap(heap, site(1));
  if (hv == 0) return 0;
  HANDLE_REC_struct *list = EDM_DimGetVarList(rec, value, mask, hv);
  return list ? list->handle : 0;
}

KVEDM_API HANDLE_REC_struct *EDM_DimGetVarList(HANDLE_REC_struct *dim, uint16_t value, uint16_t mask, uint32_t heap) {
  const Sites site{fid::DimGetVarList};
  HANDLE_REC_struct *list = BDM_HandleListCreate(DM_CLASS_VAR, 0x0800, 0, heap, 0, 0);
  if (list == nullptr) {
    ReportCall(kind::Bad, 33, site(10));
    return nullptr;
  }
  // Bits of value outside the mask are dropped, otherwise the comparison below could never match.
  value &= mask;
  try {
    for (HANDLE_REC_struct *user : Entries(dim ? dim->users : nullptr)) {
      // A zero mask takes every non-null user. With mask 6 and value 2, flags 0x13 match (0x13 & 6
      // is 2) and flags 7 do not (7 & 6 is 6).
      if (user == nullptr || (mask != 0 && (user->classFlags & mask) != value)) continue;
      if (BDM_HandleListInsert(list, -1, user, 1) != 0) {
        ReportCall(kind::Bad, 41, site(11));
        (void)BDM_ObjDestroy(list);
        // A partly filled list is destroyed, so the caller gets a complete list or null.
        return nullptr;
      }
    }
  } catch (const std::exception &) {
    ReportCall(kind::Bad, 41, site(11));
    (void)BDM_ObjDestroy(list);
    return nullptr;
  }
  // The list may be empty when no user matches; that is a result, not a failure.
  return list;
}

KVEDM_API int16_t DM_DimSetAuth(uint32_t dim, uint16_t bits, uint16_t mask) {
  StatusScope status;
  const Sites site{fid::DimSetAuth};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  // At least 1 like every status function whose first handle is refused.
  if (rec == nullptr) return status.RejectedStatus();
  if (!NotLocked(rec, site(1))) return status.Status();
  (void)EDM_DimSetAuth(rec, bits, mask);
  return status.Status();
}

KVEDM_API int16_t EDM_DimSetAuth(HANDLE_REC_struct *dim, uint16_t bits, uint16_t mask) {
  DIMINFO *info = DimInfo(dim);
  if (info == nullptr) return 0;
  // authMask limits which bits can change; the others keep their value. With authMask 0x0F, mask
  // 0x3C, bits 0x08 and auth 0x05, m is 0x0C and next becomes 0x08 | 0x01 = 0x09.
  const uint16_t m = mask & info->authMask;
  uint16_t next = static_cast<uint16_t>((bits & m) | (info->auth & ~m));
  // Whoever may destroy a dimension may deregister it.
  if (next & DM_DIMAUTH_DESTROY) next |= DM_DIMAUTH_DEREGISTER;
  // The deregister bit is added after masking, so it is set even where authMask does not cover it,
  // and clearing it alone has no effect while the destroy bit stays.
  info->auth = next;
  return 0;
}

KVEDM_API int16_t DM_DimReshape(void) { return 1; }
