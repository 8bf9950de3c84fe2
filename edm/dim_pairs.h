// What the dimension functions read of paired lists and index lists: a paired list (class
// 6) holds the object that defines it in its data word and owns its index list at handle
// + 1; an index list's entries are 0-based positions, -1 for NA.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <kvbdm.h>

namespace edm {

// The paired list of a handle, or null.
HANDLE_REC_struct *PairedListOf(uint32_t handle);
// The dimension or variable that defines the paired list, or null.
HANDLE_REC_struct *PairedListDefiner(HANDLE_REC_struct *pl);
// The defining dimension, or null when a variable (or nothing) defines it.
HANDLE_REC_struct *PairedListDim(HANDLE_REC_struct *pl);
// The paired list's index list, or null.
HANDLE_REC_struct *PairedListIndexList(HANDLE_REC_struct *pl);
// The entries of an index list in order; false when they cannot all be read.
bool IndexListEntries(HANDLE_REC_struct *il, std::vector<int32_t> &out);

// The composite element text of a paired list: "<", each entry + 1 (NA as 0) and a blank,
// the last blank turned into ">"; "<>" without entries. False when the entries cannot be read.
bool CompositeElementText(HANDLE_REC_struct *pl, std::string &out);

}  // namespace edm
