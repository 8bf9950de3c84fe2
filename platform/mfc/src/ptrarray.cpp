// The pointer array: the framework's growth rule over a std::vector.
#include <limits>
#include <new>

#include "mfc/afx.h"

namespace {
// Every growth goes through SetSize: Add hands the current size to SetAtGrow, which calls SetSize,
// and Reserve picks the capacity before the vector is resized.
constexpr INT_PTR kMaxElements = std::numeric_limits<INT_PTR>::max() / static_cast<INT_PTR>(sizeof(void *)) / 2;
}

void CPtrArray::Reserve(INT_PTR nMin) {
  const INT_PTR cap = GetCapacity();
  if (nMin <= cap) return;
  INT_PTR grow = growBy_;
  if (grow <= 0) {
    grow = GetSize() / 8;
    grow = grow < 4 ? 4 : (grow > 1024 ? 1024 : grow);
  }
  // With 100 elements filling a capacity of 100 and no step set, grow is 12, so room for 112 is
  // requested.
  INT_PTR want = cap + grow;
  if (want < nMin) want = nMin;
  if (want > kMaxElements) want = nMin;
  data_.reserve(static_cast<size_t>(want));
}

void CPtrArray::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
  if (nNewSize < 0 || nNewSize > kMaxElements) throw std::bad_alloc();
  // A negative step keeps the earlier one, so calls from SetAtGrow and RemoveAll don't reset it.
  if (nGrowBy >= 0) growBy_ = nGrowBy;
  if (nNewSize == 0) {
    data_.clear();
    data_.shrink_to_fit();
    return;
  }
  Reserve(nNewSize);
  // Shrinking to a nonzero size keeps the capacity; new elements become null.
  data_.resize(static_cast<size_t>(nNewSize), nullptr);
}

void CPtrArray::RemoveAll() { SetSize(0); }

void CPtrArray::FreeExtra() { data_.shrink_to_fit(); }

void *CPtrArray::GetAt(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= GetSize()) return nullptr;
  return data_[static_cast<size_t>(nIndex)];
}

bool CPtrArray::SetAt(INT_PTR nIndex, void *newElement) {
  if (nIndex < 0 || nIndex >= GetSize()) return false;
  data_[static_cast<size_t>(nIndex)] = newElement;
  return true;
}

void CPtrArray::SetAtGrow(INT_PTR nIndex, void *newElement) {
  if (nIndex < 0) return;
  if (nIndex >= GetSize()) SetSize(nIndex + 1);
  data_[static_cast<size_t>(nIndex)] = newElement;
}

INT_PTR CPtrArray::Add(void *newElement) {
  const INT_PTR at = GetSize();
  SetAtGrow(at, newElement);
  return at;
}

void CPtrArray::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
  if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize()) return;
  // Clamps to the tail: index 3 of 5 with nCount 10 removes 2. Subtracting avoids overflow in
  // nIndex + nCount.
  if (nCount > GetSize() - nIndex) nCount = GetSize() - nIndex;
  data_.erase(data_.begin() + nIndex, data_.begin() + nIndex + nCount);
}
