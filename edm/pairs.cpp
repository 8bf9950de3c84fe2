// Paired-list reading for the value workers (see pairs.h). Paired lists are not built yet:
// no record of their class exists, so nothing here is reached through a live list.
#include "pairs.h"

namespace edm::pairs {

HANDLE_REC_struct *Def(HANDLE_REC_struct *) { return nullptr; }
HANDLE_REC_struct *Dims(HANDLE_REC_struct *) { return nullptr; }
int32_t NthIndex(HANDLE_REC_struct *, int32_t) { return -1; }

}  // namespace edm::pairs
