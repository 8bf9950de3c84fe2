// The data manager's checked functions the wrapper calls, found once by name in the
// process (the data manager is loaded with the wrapper). Where a checked function is
// missing from the data manager that is loaded, the index-list readers fall back on the
// unchecked layer of the same library; the others fail their step.
#include <dlfcn.h>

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

int16_t IsIndexList(uint32_t h) {
  DMW_SYM(f, int16_t (*)(uint32_t), "DM_IsIndexList");
  return f ? f(h) : (EDM_IsIndexList(h) != nullptr ? 1 : 0);
}

uint32_t IndexListGetDim(uint32_t list) {
  DMW_SYM(f, uint32_t (*)(uint32_t), "DM_IndexListGetDim");
  if (f) return f(list);
  HANDLE_REC_struct *d = EDM_IndexListGetDim(EDM_IsIndexList(list));
  return d ? d->handle : 0;
}

int32_t IndexListGetCount(uint32_t list) {
  DMW_SYM(f, int32_t (*)(uint32_t), "DM_IndexListGetCount");
  if (f) return f(list);
  HANDLE_REC_struct *l = EDM_IsIndexList(list);
  return l ? EDM_IndexListGetCount(l) : -1;
}

int32_t IndexListGetNth(uint32_t list, int32_t n) {
  DMW_SYM(f, int32_t (*)(uint32_t, int32_t), "DM_IndexListGetNth");
  if (f) return f(list, n);
  HANDLE_REC_struct *l = EDM_IsIndexList(list);
  if (l == nullptr || n < 0 || n >= EDM_IndexListGetCount(l)) return -2;
  return EDM_IndexListGetNth(l, n);
}

uint32_t IndexListToScript(uint32_t list, int32_t start, int32_t n, uint32_t dim, uint32_t heap) {
  DMW_SYM(f, uint32_t (*)(uint32_t, int32_t, int32_t, uint32_t, uint32_t), "DM_IndexListToScript");
  return f ? f(list, start, n, dim, heap) : 0;
}

int16_t DimGetElType(uint32_t dim) {
  DMW_SYM(f, int16_t (*)(uint32_t), "DM_DimGetElType");
  if (f) return f(dim);
  HANDLE_REC_struct *d = EDM_IsDim(dim);
  return d ? EDM_DimGetElType(d) : -1;
}

uint32_t DimElGetName(uint32_t dim, int32_t el, uint32_t heap) {
  DMW_SYM(f, uint32_t (*)(uint32_t, int32_t, uint32_t), "DM_DimElGetName");
  return f ? f(dim, el, heap) : 0;
}

uint32_t DimElGetNames(uint32_t dim, uint32_t list, uint32_t heap) {
  DMW_SYM(f, uint32_t (*)(uint32_t, uint32_t, uint32_t), "DM_DimElGetNames");
  return f ? f(dim, list, heap) : 0;
}

int16_t IsPairedList(uint32_t h) {
  DMW_SYM(f, int16_t (*)(uint32_t), "DM_IsPairedList");
  return f ? f(h) : 0;
}

uint32_t PairedListCreate(uint32_t source, uint32_t list, uint16_t flags, uint32_t heap) {
  DMW_SYM(f, uint32_t (*)(uint32_t, uint32_t, uint16_t, uint32_t), "DM_PairedListCreate");
  return f ? f(source, list, flags, heap) : 0;
}

uint32_t PairedListGetHL(uint32_t pl) {
  DMW_SYM(f, uint32_t (*)(uint32_t), "DM_PairedListGetHL");
  return f ? f(pl) : 0;
}

int16_t PairedListSetNthIndex(uint32_t pl, int32_t pos, int32_t el) {
  DMW_SYM(f, int16_t (*)(uint32_t, int32_t, int32_t), "DM_PairedListSetNthIndex");
  return f ? f(pl, pos, el) : 1;
}

int16_t PairedListDestroy(uint32_t pl) {
  DMW_SYM(f, int16_t (*)(uint32_t), "DM_PairedListDestroy");
  return f ? f(pl) : 1;
}

}  // namespace dmw::edm
