// What the paired-list modules share: the list flags a paired list keeps, the three forms
// of its dimension list (a defining variable's, a defining composite dimension's base list,
// or a private handle list of its own), and the index list at the handle after its own.
#pragma once
#include <cstdint>

#include <kvbdm.h>

#include "edmgen.h"
#include "kvedm.h"
#include "objects.h"

namespace edm::pl {

constexpr uint16_t kPos = DM_LIST_POSITIONAL;
constexpr uint16_t kDup = DM_LIST_DUPLICATES;
constexpr uint16_t kNA = DM_LIST_NAALLOWED;
constexpr uint16_t kDefined = 0x0001;  // the data word names a defining variable or dimension
constexpr uint16_t kKept = 0xE001;     // the list flags a paired list keeps
// Flag of a handle list of dimensions that says nothing about order (as the classes set it).
constexpr uint16_t kDimListMark = 0x0800;

inline bool IsPairedList(const HANDLE_REC_struct *rec) { return IsClass(rec, DM_CLASS_PAIREDLIST); }
inline bool Has(const HANDLE_REC_struct *rec, uint16_t flag) { return (rec->classFlags & flag) != 0; }

// The record the data word names (defining object or own dimension list), or null.
inline HANDLE_REC_struct *DataRecord(const HANDLE_REC_struct *rec) {
  return reinterpret_cast<HANDLE_REC_struct *>(rec->data);
}
// The defining variable or composite dimension, or null for a list of its own dimensions.
inline HANDLE_REC_struct *Def(const HANDLE_REC_struct *rec) {
  if (!Has(rec, kDefined)) return nullptr;
  HANDLE_REC_struct *d = DataRecord(rec);
  return (IsClass(d, DM_CLASS_VAR) || IsClass(d, DM_CLASS_DIM)) ? d : nullptr;
}
// The own dimension list, or null for a list with a defining object.
inline HANDLE_REC_struct *OwnDims(const HANDLE_REC_struct *rec) {
  if (Has(rec, kDefined)) return nullptr;
  HANDLE_REC_struct *d = DataRecord(rec);
  return IsClass(d, DM_CLASS_HANDLELIST) ? d : nullptr;
}
// The dimension list of the pairs, whatever its form.
inline HANDLE_REC_struct *Dims(const HANDLE_REC_struct *rec) {
  if (HANDLE_REC_struct *own = OwnDims(rec)) return own;
  HANDLE_REC_struct *d = Def(rec);
  if (IsClass(d, DM_CLASS_DIM)) return EDM_DimGetBaseList(d);
  return d ? EDM_VarGetDimList(d) : nullptr;
}
// The index list at h + 1, only while it is this list's own.
inline HANDLE_REC_struct *Index(const HANDLE_REC_struct *rec) {
  HANDLE_REC_struct *il = BDM_HndGetPtr(rec->handle + 1);
  return IsClass(il, DM_CLASS_INDEXLIST) && il->users == rec ? il : nullptr;
}

// The flags of an own dimension list made for a paired list with list flags `flags`: it
// keeps positions exactly when the index list does, so that the two stay aligned.
inline uint16_t OwnListFlags(uint16_t flags) {
  return static_cast<uint16_t>((flags & (kPos | kNA | kDup)) | kDimListMark);
}

}  // namespace edm::pl
