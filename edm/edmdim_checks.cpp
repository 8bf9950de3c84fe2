// The checks of the dimension interface (see edmdim_checks.h).
#include "edmdim_checks.h"

#include "dim_pairs.h"

namespace edm::dimcheck {

// Makes the argument checks that dimension functions run before doing any work. The checks report
// their own failure at the site they are given, so callers can join them with || and simply
// return. ElementDim and IsDimPairedList report nothing and leave that to the caller.
HANDLE_REC_struct *Dim(uint32_t handle, uint16_t site) {
  HANDLE_REC_struct *dim = EDM_IsDim(handle);
  if (dim == nullptr) ReportCheck(kind::Bad, 8, site);
  return dim;
}

bool NotPrivate(HANDLE_REC_struct *dim, uint16_t site) {
  if (!IsPrivateDim(dim)) return true;
  ReportCheck(kind::Bad, 37, site);
  return false;
}

bool NotLocked(HANDLE_REC_struct *dim, uint16_t site) {
  if (!BDM_IsObjLocked(dim)) return true;
  ReportCheck(kind::Bad, 39, site);
  return false;
}

bool UsersNotLocked(HANDLE_REC_struct *dim, uint16_t site) {
  if (!BDM_AreUsersLocked(dim)) return true;
  ReportCheck(kind::Bad, 40, site);
  return false;
}

bool Position(HANDLE_REC_struct *dim, int32_t pos, uint16_t site) {
  // With a count of 0 no position passes, not even 0.
  if (pos >= 0 && pos < EDM_DimGetCount(dim)) return true;
  ReportCheck(kind::Bad, 36, site);
  return false;
}

bool Allowed(HANDLE_REC_struct *dim, uint16_t bits, uint16_t site) {
  // All requested bits must be present: asking for 6 with an authority of 2 leaves 2 and fails.
  if ((EDM_DimGetAuth(dim) & bits) == bits) return true;
  ReportCheck(kind::Rule, 1, site);
  return false;
}

uint32_t Heap(uint32_t heap, uint16_t site) {
  const uint32_t h = BDM_ObjDecodeHeap(heap);
  if (h == 0) ReportCheck(kind::Bad, 34, site);
  return h;
}

HANDLE_REC_struct *ElementDim(uint32_t dim, uint32_t element) {
  // A nonzero dimension argument decides alone. If it names no dimension the result is null,
  // without falling back on the element.
  if (dim != 0) return EDM_IsDim(dim);
  return PairedListDim(PairedListOf(element));
}

bool IsDimPairedList(uint32_t element, uint32_t dimArg, HANDLE_REC_struct *dim) {
  HANDLE_REC_struct *def = PairedListDim(PairedListOf(element));
  // The records are compared by address, so a paired list of another dimension fails even if its
  // elements look the same.
  return def != nullptr && (dimArg == 0 || def == dim);
}

}  // namespace edm::dimcheck
