// Cell values as text and as integers: the cell that a set of (dimension, position) pairs
// names, and the cells along an index list, read in one value query.
#include <kvbdm.h>
#include <kvdmwrap.h>
#include <kvedm.h>

#include "wrap.h"

using dmw::ScratchHeap;

using namespace dmw;

namespace {

constexpr uint16_t kNAAllowed = 0x2000;  // a paired list whose unnamed dimensions stay open

// Sets the n fixed pairs on a paired list of the variable. False for a null array, a
// dimension 0 or not the variable's, a position below 1, or a refused element.
bool SetPairs(uint32_t pl, const uint32_t *dims, const int32_t *positions, int16_t n) {
  if (n <= 0) return true;
  if (dims == nullptr || positions == nullptr) return false;
  const uint32_t hl = edm::PairedListGetHL(pl);
  if (!DM_IsHandleList(hl)) return false;
  for (int16_t i = 0; i < n; ++i) {
    if (dims[i] == 0) return false;
    const int32_t pos = DM_HandleListLookup(hl, 0, -1, dims[i], 1);
    if (pos < 0 || positions[i] < 1) return false;
    if (edm::PairedListSetNthIndex(pl, pos, positions[i] - 1) != 0) return false;
  }
  return true;
}

// One cell read: the value, with what the query made released when it goes.
class CellRead {
 public:
  // False when a step fails (the value is then not read).
  bool Read(uint32_t var, const uint32_t *dims, const int32_t *positions, int16_t n) {
    if (!DM_IsVar(var)) return false;
    const uint32_t task = DM_ObjGetTask(var);
    if (task == 0) return false;
    if (n > 0) {
      if (dims == nullptr || positions == nullptr) return false;
      pl_ = edm::PairedListCreate(var, 0, kNAAllowed, task);
      if (!edm::IsPairedList(pl_)) {
        pl_ = 0;
        return false;
      }
      if (!SetPairs(pl_, dims, positions, n)) return false;
    }
    value_ = DM_VarGetValue(var, pl_, task);
    read_ = true;
    return true;
  }
  DM_DATA value() const { return value_; }
  ~CellRead() {
    if (read_ && DM_DataGetDataClass(value_) == DM_DATACLASS_HANDLE) {
      const uint32_t copy = DM_DataToHandle(value_);
      if (copy) DM_ObjDestroy(copy);
    }
    if (pl_) edm::PairedListDestroy(pl_);
  }

 private:
  uint32_t pl_ = 0;
  DM_DATA value_ = 0;
  bool read_ = false;
};

}  // namespace

KVDMWRAP_API win::BSTR DMVectorGetVal(uint32_t var, const uint32_t *dims, const int32_t *positions, int16_t n) {
  try {
    CellRead cell;
    if (!cell.Read(var, dims, positions, n)) return nullptr;
    auto text = DataToNarrow(cell.value());
    return ToBstr(text ? *text : std::string());
  } catch (...) {
    return nullptr;
  }
}

KVDMWRAP_API int32_t DMVectorGetLongVal(uint32_t var, const uint32_t *dims, const int32_t *positions, int16_t n) {
  try {
    CellRead cell;
    if (!cell.Read(var, dims, positions, n)) return 0;
    if (!DM_IsDataNumeric(cell.value())) return -1;
    return DM_DataToLong(cell.value());
  } catch (...) {
    return 0;
  }
}

KVDMWRAP_API int32_t DMVectorGetList(uint32_t var, uint32_t list, const uint32_t *dims, const int32_t *positions,
                                     CPtrArray *array, int16_t n) {
  try {
    if (array == nullptr) return 0;
    if (n > 0 && (dims == nullptr || positions == nullptr)) return 0;
    if (!edm::IsIndexList(list)) return 0;
    const uint32_t listDim = edm::IndexListGetDim(list);
    if (!DM_IsDim(listDim)) return 0;
    const uint32_t task = DM_ObjGetTask(list);
    const int32_t count = edm::IndexListGetCount(list);
    if (task == 0 || count < 0) return 0;
    // The caller's array must hold every entry: a smaller one is refused, never overrun.
    if (array->GetSize() < count) return 0;
    if (!DM_IsVar(var)) return 0;
    ScratchHeap scratch(task);
    if (!DM_IsHeap(scratch.get())) return 0;
    const uint32_t heap = scratch.get();
    const uint32_t base = edm::PairedListCreate(var, 0, kNAAllowed, heap);
    if (!edm::IsPairedList(base)) return 0;
    const uint32_t hl = edm::PairedListGetHL(base);
    if (hl == 0) return 0;
    if (!SetPairs(base, dims, positions, n)) return 0;
    const int32_t pos = DM_HandleListLookup(hl, 0, -1, listDim, 1);
    if (pos < 0) return 0;
    const uint32_t cells = DM_HandleListCreate(DM_CLASS_PAIREDLIST, kNAAllowed, heap);
    if (cells == 0) return 0;
    for (int32_t j = 0; j < count; ++j) {
      const uint32_t copy = DM_ObjCopy(base, heap);
      if (!edm::IsPairedList(copy)) return 0;
      const int32_t element = edm::IndexListGetNth(list, j);
      if (element < 0) return 0;
      if (edm::PairedListSetNthIndex(copy, pos, element) != 0) return 0;
      if (DM_HandleListInsert(cells, -1, copy) != 0) return 0;
    }
    const uint32_t values = DM_VarGetValues(var, cells, heap);
    if (!DM_IsDataList(values) || DM_DataListGetCount(values) != count) return 0;
    for (int32_t j = 0; j < count; ++j) {
      DM_DATA v;
      if (DM_DataListGetNth(values, j, &v) != 0) return 0;
      auto text = DataToNarrow(v);
      if (!text || text->empty()) return 0;
      win::BSTR b = ToBstr(*text);
      if (b == nullptr) return 0;
      array->SetAt(j, b);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}
