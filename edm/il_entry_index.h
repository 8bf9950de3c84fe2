// The entry index of a local index list: a bitmap of the values from 0 up that its entries
// hold, so that the duplicate checks of the checked insertions answer without a scan of the
// list. It is made on the first such question to a list long enough to gain from it, lives
// behind the list's record (in the record's spare word, so a list that never asks costs
// nothing more) and is stamped with the array it describes (its handle and record count).
// Insertions keep it in step; every other change of the entries drops it, and a stamp that
// no longer fits the array also drops it, so an index can be missing but never stale.
#pragma once
#include <cstdint>

#include <kvbdm.h>

namespace edm::il {

// Whether a local list holds `value` (>= 0) among its entries: 1 held, 0 not held, -1 when
// the index cannot answer (a short or sparse list, another form, memory short); the caller
// then asks the list itself. Without `mayMake` only an index the list has already answers.
int IndexHolds(HANDLE_REC_struct *list, int32_t value, bool mayMake = true);

// Whether the list keeps an index (its spare word is set): the cheap test of hot paths.
inline bool HasEntryIndex(const HANDLE_REC_struct *list) { return (list->classSpareHigh | list->classSpareLow) != 0; }

// Drops the list's index (nothing when it has none).
void FreeEntryIndex(HANDLE_REC_struct *list);
inline void DropEntryIndex(HANDLE_REC_struct *list) {
  if (list != nullptr && HasEntryIndex(list)) FreeEntryIndex(list);
}

// For the structural checks: null when the list has no index, or one that is about to be
// dropped (its stamp no longer fits), or one that says exactly which values the entries
// hold; else the reason.
const char *ValidateEntryIndex(const HANDLE_REC_struct *list);

// Opened before a change of a list's entries and closed after it: the index is dropped
// unless the change was only the insertion of `n` copies of one value reported by Added(),
// the list is local, and the records grew by exactly those n.
class EntriesChange {
 public:
  explicit EntriesChange(HANDLE_REC_struct *list);
  ~EntriesChange();
  EntriesChange(const EntriesChange &) = delete;
  EntriesChange &operator=(const EntriesChange &) = delete;
  void Added(int32_t value, int32_t n = 1) {
    value_ = value;
    added_ = n;
  }

 private:
  HANDLE_REC_struct *list_;
  void *index_;          // the index at the opening (null: nothing to keep in step)
  uint32_t records_ = 0;  // the record count then
  int32_t value_ = -1;
  int32_t added_ = 0;
};

}  // namespace edm::il
