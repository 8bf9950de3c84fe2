// What the index-list modules share: the list flags by name, the record array behind a list
// (record 1 the dimension's handle, then the entries or the server count), the three
// storage forms, the names a list gives the context library (its context, its dimension's
// slot-0 name locked for the length of a call), and the one normaliser of the all form.
#pragma once
#include <cstdint>

#include <KVHEAP32.h>
#include <kvbdm.h>

#include "edmgen.h"
#include "il_entry_index.h"
#include "kvedm.h"
#include "objects.h"

namespace edm::il {

constexpr uint16_t kAll = DM_LIST_ALL;
constexpr uint16_t kAuto = DM_LIST_AUTOCONVERT;
constexpr uint16_t kContext = DM_LIST_CONTEXT;
constexpr uint16_t kNA = DM_LIST_NAALLOWED;
constexpr uint16_t kDup = DM_LIST_DUPLICATES;
constexpr uint16_t kPos = DM_LIST_POSITIONAL;

// Entry counts stay below this, so that positions and "record n + 2" fit in 32 bits.
constexpr int64_t kMaxEntries = 0x7FFFFFFD;
// Record size and block size of a list's record array.
constexpr uint16_t kRecordSize = 4;
constexpr uint16_t kBlockSize = 32;
// Record indexes: the dimension, the server count, the first entry.
constexpr int32_t kDimRecord = 1;
constexpr int32_t kCountRecord = 2;
constexpr int32_t kFirstEntry = 2;

// Context names have 14 characters; buffers hold 16.
constexpr int kContextNameSize = 16;

inline bool IsList(const HANDLE_REC_struct *rec) { return IsClass(rec, DM_CLASS_INDEXLIST); }
inline bool Has(const HANDLE_REC_struct *list, uint16_t flag) { return (list->classFlags & flag) != 0; }
inline bool IsAllForm(const HANDLE_REC_struct *list) { return Has(list, kAll); }
inline bool IsServerForm(const HANDLE_REC_struct *list) { return Has(list, kContext) && !Has(list, kAll); }
inline bool IsLocalForm(const HANDLE_REC_struct *list) { return !Has(list, kAll) && !Has(list, kContext); }

inline HMHandle Array(const HANDLE_REC_struct *list) { return static_cast<HMHandle>(list->data); }
inline HMHeap HeapOf(const HANDLE_REC_struct *list) { return BDM_HeapGetHMHeap(list->heap); }
inline int32_t Records(const HANDLE_REC_struct *list) {
  return static_cast<int32_t>(Heap_RecordCount(Array(list)));
}
// The entries of a local list as one run of records (null when there is none). Valid until
// the array changes.
inline int32_t *LocalEntries(const HANDLE_REC_struct *list) {
  return Records(list) > 1 ? static_cast<int32_t *>(Heap_RecordGetAddress(Array(list), kFirstEntry)) : nullptr;
}
inline int32_t LocalCount(const HANDLE_REC_struct *list) {
  const int32_t r = Records(list);
  return r > 0 ? r - 1 : 0;
}
// The count record of a server list, -1 when it is missing.
inline int32_t CountRecord(const HANDLE_REC_struct *list) {
  int32_t c = -1;
  return Heap_RecordGet(Array(list), kCountRecord, &c) ? c : -1;
}
// Stores a new array handle from a call that may move it; false (the old one kept) for 0.
inline bool Store(HANDLE_REC_struct *list, HMHandle moved) {
  if (moved == 0) return false;
  list->data = moved;
  return true;
}

// The dimension's slot-0 name, locked for as long as this lives.
class DimName {
 public:
  explicit DimName(HANDLE_REC_struct *dim);
  ~DimName();
  DimName(const DimName &) = delete;
  DimName &operator=(const DimName &) = delete;
  const char *get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  HMHandle block_ = 0;
  const char *text_ = nullptr;
};

// The context name of a list.
struct ContextName {
  char text[kContextNameSize] = {};
  explicit ContextName(const HANDLE_REC_struct *list);
  const char *get() const { return text; }
};

// Makes the list stand for all elements: a context it holds is discarded, the array keeps
// only record 1, DM_LIST_CONTEXT goes and DM_LIST_ALL is set. False (the list as it was)
// when the array could not be cut.
bool MakeAll(HANDLE_REC_struct *list, uint16_t resizeSite);
// Writes the entries of an all-form list into its records (0..N-1) and clears DM_LIST_ALL;
// a memory failure is reported at `site` and leaves the list as it was.
bool MakeExplicit(HANDLE_REC_struct *list, uint16_t site);

// The flag check of the checked functions (see EDM_IndexListCheckFlags).
bool CheckFlags(uint16_t &flags, HANDLE_REC_struct *dim);

// Site n of module EDMIL and of the callback's module EDM.
constexpr uint16_t Site(uint16_t functionId, uint16_t n) { return Loc(functionId, n); }

}  // namespace edm::il
