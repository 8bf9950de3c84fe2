// The data manager's functions the wrapper calls. The checked element-name functions are
// found once by name in the process (the data manager is loaded with the wrapper): where
// the data manager that is loaded has no checked form, the names come from its unchecked
// layer.
#include <dlfcn.h>

#include <kvbdm.h>
#include <kvedm.h>

#include "wrap.h"

namespace dmw::edm {
namespace {

template <typename F>
F Find(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

#define DMW_SYM(var, type, name) static const auto var = Find<type>(name)

}  // namespace

int16_t IsIndexList(uint32_t h) { return DM_IsIndexList(h); }
uint32_t IndexListGetDim(uint32_t list) { return DM_IndexListGetDim(list); }
int32_t IndexListGetCount(uint32_t list) { return DM_IndexListGetCount(list); }
int32_t IndexListGetNth(uint32_t list, int32_t n) { return DM_IndexListGetNth(list, n); }
uint32_t IndexListToScript(uint32_t list, int32_t start, int32_t n, uint32_t dim, uint32_t heap) {
  return DM_IndexListToScript(list, start, n, dim, heap);
}

int16_t DimGetElType(uint32_t dim) {
  DMW_SYM(f, int16_t (*)(uint32_t), "DM_DimGetElType");
  if (f) return f(dim);
  HANDLE_REC_struct *d = EDM_IsDim(dim);
  return d ? EDM_DimGetElType(d) : -1;
}

uint32_t DimElGetName(uint32_t dim, int32_t el, uint32_t heap) {
  DMW_SYM(f, uint32_t (*)(uint32_t, int32_t, uint32_t), "DM_DimElGetName");
  if (f) return f(dim, el, heap);
  HANDLE_REC_struct *d = EDM_IsDim(dim);
  HANDLE_REC_struct *t = d ? EDM_DimElGetName(d, el, BDM_ObjDecodeHeap(heap)) : nullptr;
  return t ? t->handle : 0;
}

uint32_t DimElGetNames(uint32_t dim, uint32_t list, uint32_t heap) {
  DMW_SYM(f, uint32_t (*)(uint32_t, uint32_t, uint32_t), "DM_DimElGetNames");
  if (f) return f(dim, list, heap);
  HANDLE_REC_struct *l = EDM_IsIndexList(list);
  HANDLE_REC_struct *d = dim ? EDM_IsDim(dim) : (l ? EDM_IndexListGetDim(l) : nullptr);
  if (l == nullptr || d == nullptr) return 0;
  HANDLE_REC_struct *t = EDM_DimElGetNames(d, l, BDM_ObjDecodeHeap(heap));
  return t ? t->handle : 0;
}

int16_t IsPairedList(uint32_t h) { return DM_IsPairedList(h); }
uint32_t PairedListCreate(uint32_t source, uint32_t list, uint16_t flags, uint32_t heap) {
  return DM_PairedListCreate(source, list, flags, heap);
}
uint32_t PairedListGetHL(uint32_t pl) { return DM_PairedListGetHL(pl); }
int16_t PairedListSetNthIndex(uint32_t pl, int32_t pos, int32_t el) { return DM_PairedListSetNthIndex(pl, pos, el); }
int16_t PairedListDestroy(uint32_t pl) { return DM_PairedListDestroy(pl); }

}  // namespace dmw::edm
