// The entry index of local index lists (see il_entry_index.h): a bitmap over the values a
// list's entries hold, kept behind the list's record in its 48-bit spare word, with the
// stamp of the array it was made from. The duplicate checks of DM_IndexListInsert and its
// kin ask it instead of scanning the list, so that building a list one insertion at a time
// stays linear in all.
#include "il_entry_index.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "il.h"

namespace edm::il {
namespace {

// Shorter lists are scanned: the scan is as quick and needs no memory.
constexpr int32_t kMinIndexed = 32;
// A bitmap may hold at most this many bits per entry (with a floor for short lists), so
// that a few entries of a huge dimension never take a huge bitmap.
constexpr uint64_t kBitsPerEntry = 64;
constexpr uint64_t kMinBits = 64 * 1024;

struct EntryIndex {
  HMHandle array = 0;    // the array it describes
  uint32_t records = 0;  // the array's record count then
  std::vector<uint64_t> words;

  bool Holds(int32_t v) const {
    const size_t w = size_t(v) >> 6;
    return w < words.size() && ((words[w] >> (v & 63)) & 1) != 0;
  }
  void Set(int32_t v) { words[size_t(v) >> 6] |= uint64_t(1) << (v & 63); }
  bool Fits(const HANDLE_REC_struct *list) const { return array == Array(list) && records == uint32_t(Records(list)); }
};

uint64_t BitLimit(int32_t count) { return std::max<uint64_t>(kMinBits, uint64_t(count) * kBitsPerEntry); }

EntryIndex *IndexOf(const HANDLE_REC_struct *list) {
  const uint64_t word = (uint64_t(list->classSpareHigh) << 32) | list->classSpareLow;
  return reinterpret_cast<EntryIndex *>(static_cast<uintptr_t>(word));
}

void SetIndexWord(HANDLE_REC_struct *list, uint64_t word) {
  list->classSpareHigh = static_cast<uint16_t>(word >> 32);
  list->classSpareLow = static_cast<uint32_t>(word);
}

// Takes the index over into the list's spare word; false (the index freed) when its address
// does not fit in 48 bits.
bool Attach(HANDLE_REC_struct *list, std::unique_ptr<EntryIndex> index) {
  const uint64_t word = reinterpret_cast<uintptr_t>(index.get());
  if ((word >> 48) != 0) return false;
  SetIndexWord(list, word);
  (void)index.release();  // owned by the list now; DropEntryIndex frees it
  return true;
}

// Adds v (>= 0) to the index, growing it within its limit. False when it cannot.
bool Add(EntryIndex &ix, int32_t v, int32_t count) {
  const size_t need = (size_t(v) >> 6) + 1;
  if (need > ix.words.size()) {
    if (uint64_t(need) * 64 > BitLimit(count)) return false;
    try {
      ix.words.resize(std::max(need, std::min<size_t>(ix.words.size() * 2, size_t(BitLimit(count) / 64))));
    } catch (const std::bad_alloc &) {
      return false;
    }
  }
  ix.Set(v);
  return true;
}

// Scans the list once: answers the question, and makes the index when the entries are dense
// enough for one (memory short: none, the answer stands).
bool ScanAndIndex(HANDLE_REC_struct *list, int32_t value) {
  const int32_t n = LocalCount(list);
  const int32_t *e = LocalEntries(list);
  bool held = false;
  int32_t top = -1;
  for (int32_t i = 0; i < n; ++i) {
    held |= e[i] == value;
    top = std::max(top, e[i]);
  }
  if (top >= 0 && uint64_t(top) + 1 > BitLimit(n)) return held;
  try {
    auto ix = std::make_unique<EntryIndex>();
    ix->array = Array(list);
    ix->records = Records(list);
    ix->words.assign((size_t(std::max(top, 0)) >> 6) + 1, 0);
    for (int32_t i = 0; i < n; ++i)
      if (e[i] >= 0) ix->Set(e[i]);
    (void)Attach(list, std::move(ix));
  } catch (const std::bad_alloc &) {
  }
  return held;
}

}  // namespace

void FreeEntryIndex(HANDLE_REC_struct *list) {
  if (list == nullptr) return;
  std::unique_ptr<EntryIndex> gone(IndexOf(list));
  SetIndexWord(list, 0);
}

const char *ValidateEntryIndex(const HANDLE_REC_struct *list) {
  const EntryIndex *ix = IndexOf(list);
  if (ix == nullptr || !ix->Fits(list)) return nullptr;
  if (!IsLocalForm(list)) return "entry index kept on a list that is not local";
  const int32_t n = LocalCount(list);
  const int32_t *e = LocalEntries(list);
  try {
    std::vector<uint64_t> held(ix->words.size(), 0);
    for (int32_t i = 0; i < n; ++i) {
      if (e[i] < 0) continue;
      if (!ix->Holds(e[i])) return "entry index misses an entry";
      held[size_t(e[i]) >> 6] |= uint64_t(1) << (e[i] & 63);
    }
    if (held != ix->words) return "entry index holds a value no entry has";
  } catch (const std::bad_alloc &) {
    return "no memory to check the entry index";
  }
  return nullptr;
}

int IndexHolds(HANDLE_REC_struct *list, int32_t value, bool mayMake) {
  if (!IsList(list) || !IsLocalForm(list) || value < 0) return -1;
  EntryIndex *ix = IndexOf(list);
  if (ix != nullptr && !ix->Fits(list)) {
    DropEntryIndex(list);
    ix = nullptr;
  }
  if (ix != nullptr) return ix->Holds(value) ? 1 : 0;
  if (!mayMake || LocalCount(list) < kMinIndexed) return -1;
  return ScanAndIndex(list, value) ? 1 : 0;
}

EntriesChange::EntriesChange(HANDLE_REC_struct *list) : list_(list), index_(nullptr) {
  if (!IsList(list)) return;
  EntryIndex *ix = IndexOf(list);
  if (ix == nullptr) return;
  if (!ix->Fits(list)) {
    DropEntryIndex(list);
    return;
  }
  index_ = ix;
  records_ = ix->records;
}

EntriesChange::~EntriesChange() {
  if (index_ == nullptr) return;
  auto *ix = static_cast<EntryIndex *>(index_);
  if (IndexOf(list_) != ix) return;  // dropped on the way
  const bool inStep = added_ > 0 && IsList(list_) && IsLocalForm(list_) &&
                      uint64_t(Records(list_)) == uint64_t(records_) + uint64_t(added_) &&
                      (value_ < 0 || Add(*ix, value_, LocalCount(list_)));
  if (!inStep) {
    DropEntryIndex(list_);
    return;
  }
  ix->array = Array(list_);
  ix->records = Records(list_);
}

}  // namespace edm::il
