// Paired lists and index lists as the dimension functions read them (see dim_pairs.h).
#include "dim_pairs.h"

#include <cstdio>

#include <kvedm.h>

#include "objects.h"

namespace edm {

// Follows a paired list to the object that defines it and to its index list, and turns the index
// list's entries into text. The accessors check the class of what they find and give null for
// anything else, so their results can be chained: CompositeElementText hands PairedListIndexList's
// result straight to IndexListEntries, which answers false for null.
HANDLE_REC_struct *PairedListOf(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  return IsClass(rec, DM_CLASS_PAIREDLIST) ? rec : nullptr;
}

HANDLE_REC_struct *PairedListDefiner(HANDLE_REC_struct *pl) { return EDM_PairedListGetDef(pl); }

HANDLE_REC_struct *PairedListDim(HANDLE_REC_struct *pl) {
  HANDLE_REC_struct *def = PairedListDefiner(pl);
  return IsClass(def, DM_CLASS_DIM) ? def : nullptr;
}

HANDLE_REC_struct *PairedListIndexList(HANDLE_REC_struct *pl) {
  HANDLE_REC_struct *il = EDM_PairedListGetIL(pl);
  return IsClass(il, DM_CLASS_INDEXLIST) ? il : nullptr;
}

bool IndexListEntries(HANDLE_REC_struct *il, std::vector<int32_t> &out) {
  out.clear();
  if (il == nullptr) return false;
  const int32_t n = EDM_IndexListGetCount(il);
  if (n < 0) return false;
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = EDM_IndexListGetNth(il, i);
    // Entries read before the bad one stay in out, so a caller must go by the result and not by
    // the size.
    if (e < -1) return false;  // a server list that could not be read
    out.push_back(e);
  }
  return true;
}

bool CompositeElementText(HANDLE_REC_struct *pl, std::string &out) {
  out.clear();
  std::vector<int32_t> entries;
  if (!IndexListEntries(PairedListIndexList(pl), entries)) return false;
  out.assign(1, '<');
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ' ';
    char number[16];
    // Entries 0, 4 and -1 come out as "<1 5 0>". Widening before the addition keeps the largest
    // int32_t from overflowing.
    std::snprintf(number, sizeof number, "%lld", entries[i] < 0 ? 0LL : static_cast<long long>(entries[i]) + 1);
    out += number;
  }
  out += '>';
  return true;
}

}  // namespace edm
