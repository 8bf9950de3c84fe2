// The checks the dimension interface makes before it calls a worker, each reported once
// at its site with the kind and message of its failure; they read top to bottom in the
// order the functions make them.
#pragma once
#include <cstdint>

#include "edmdim.h"

namespace edm::dimcheck {

// Site n of a function: its location code.
struct Sites {
  uint16_t functionId;
  uint16_t operator()(uint16_t n) const { return Loc(functionId, n); }
};

// The dimension of a handle; reports (0, 8) at `site` when it is none.
HANDLE_REC_struct *Dim(uint32_t handle, uint16_t site);
// Each reports at `site` and gives false when the check fails.
bool NotPrivate(HANDLE_REC_struct *dim, uint16_t site);       // (0, 37)
bool NotLocked(HANDLE_REC_struct *dim, uint16_t site);        // (0, 39)
bool UsersNotLocked(HANDLE_REC_struct *dim, uint16_t site);   // (0, 40)
bool Position(HANDLE_REC_struct *dim, int32_t pos, uint16_t site);  // (0, 36)
bool Allowed(HANDLE_REC_struct *dim, uint16_t bits, uint16_t site);  // (2, 1)
// The heap of a heap or task handle; reports (0, 34) and gives 0 for a bad one.
uint32_t Heap(uint32_t heap, uint16_t site);

// The dimension an element function works on: the dimension argument, or with 0 the
// dimension that defines the element's paired list. Null when neither gives one.
HANDLE_REC_struct *ElementDim(uint32_t dim, uint32_t element);
// True when `element` is a paired list defined by a dimension, and by `dim` when one was
// given (dimArg nonzero).
bool IsDimPairedList(uint32_t element, uint32_t dimArg, HANDLE_REC_struct *dim);

}  // namespace edm::dimcheck
