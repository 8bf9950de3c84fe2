// Paired-list reading for the value workers (see pairs.h), through the unchecked layer.
#include "pairs.h"

#include "kvedm.h"

namespace edm::pairs {

HANDLE_REC_struct *Def(HANDLE_REC_struct *pl) { return EDM_PairedListGetDef(pl); }
HANDLE_REC_struct *Dims(HANDLE_REC_struct *pl) { return EDM_PairedListGetHL(pl); }
int32_t NthIndex(HANDLE_REC_struct *pl, int32_t n) {
  if (pl == nullptr || n < 0 || n >= EDM_PairedListGetCount(pl)) return -1;
  const int32_t v = EDM_PairedListGetNthIndex(pl, n);
  return v < 0 ? -1 : v;
}

}  // namespace edm::pairs
