// What the value queries and assignments read of a paired list: its defining object, its
// own list of dimensions and the element position of each pair (-1 for an open position).
#pragma once
#include <cstdint>

#include <kvbdm.h>

namespace edm::pairs {

inline bool IsPairedList(const HANDLE_REC_struct *rec) {
  return rec && (rec->header & DM_OBJCLASS_MASK) == DM_CLASS_PAIREDLIST;
}
// The variable or dimension that defines the list, or null for a list of its own dimensions.
HANDLE_REC_struct *Def(HANDLE_REC_struct *pl);
// The handle list of the dimensions the list pairs, or null.
HANDLE_REC_struct *Dims(HANDLE_REC_struct *pl);
// The 0-based element position of pair n, -1 when open or outside.
int32_t NthIndex(HANDLE_REC_struct *pl, int32_t n);

}  // namespace edm::pairs
