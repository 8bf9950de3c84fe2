// The data manager's checked functions the wrapper calls, in one place.
#include <kvedm.h>

#include "wrap.h"

namespace dmw::edm {

// Passes each call straight to the matching DM_ function, with arguments and result unchanged and
// no check of its own. The callers therefore do the testing: handles go through IsIndexList or
// IsPairedList, and a nonzero status is taken as a refusal.
int16_t IsIndexList(uint32_t h) { return DM_IsIndexList(h); }
uint32_t IndexListGetDim(uint32_t list) { return DM_IndexListGetDim(list); }
int32_t IndexListGetCount(uint32_t list) { return DM_IndexListGetCount(list); }
int32_t IndexListGetNth(uint32_t list, int32_t n) { return DM_IndexListGetNth(list, n); }
uint32_t IndexListToScript(uint32_t list, int32_t start, int32_t n, uint32_t dim, uint32_t heap) {
  return DM_IndexListToScript(list, start, n, dim, heap);
}
int16_t DimGetElType(uint32_t dim) { return DM_DimGetElType(dim); }
uint32_t DimElGetName(uint32_t dim, int32_t el, uint32_t heap) { return DM_DimElGetName(dim, el, heap); }
uint32_t DimElGetNames(uint32_t dim, uint32_t list, uint32_t heap) { return DM_DimElGetNames(dim, list, heap); }
int16_t IsPairedList(uint32_t h) { return DM_IsPairedList(h); }
uint32_t PairedListCreate(uint32_t source, uint32_t list, uint16_t flags, uint32_t heap) {
  return DM_PairedListCreate(source, list, flags, heap);
}
uint32_t PairedListGetHL(uint32_t pl) { return DM_PairedListGetHL(pl); }
// The wrapper's callers count both pos and el from 0: SetPairs turns a caller's position 1 into el
// 0.
int16_t PairedListSetNthIndex(uint32_t pl, int32_t pos, int32_t el) { return DM_PairedListSetNthIndex(pl, pos, el); }
// Needed for a list created directly on a task; one made on a ScratchHeap goes with that heap.
int16_t PairedListDestroy(uint32_t pl) { return DM_PairedListDestroy(pl); }

}  // namespace dmw::edm
