// Helpers every class of kvedm uses on object records: the class test, reading the info
// block and its fields, snapshots of handle lists (a callee may change the live list), the
// dispatch of slots 21-25 through the object table, and the step of the view walk.
#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

#include <KVHEAP32.h>
#include <kvbdm.h>

namespace edm {

inline uint32_t ClassOf(const HANDLE_REC_struct *rec) {
  return rec ? (rec->header & DM_OBJCLASS_MASK) : 0;
}
inline bool IsClass(const HANDLE_REC_struct *rec, uint32_t cls) { return rec && ClassOf(rec) == cls; }
inline uint16_t TaskNumber(uint32_t handle) { return static_cast<uint16_t>(handle >> DM_HANDLE_TASK_SHIFT); }
inline uint32_t TaskHandle(uint32_t handle) { return handle & DM_HANDLE_TASK_MASK; }

// The info block behind the data word, or null.
template <class Info>
Info *InfoOf(const HANDLE_REC_struct *rec) {
  if (rec == nullptr || rec->data == 0) return nullptr;
  return static_cast<Info *>(Heap_GetAddress(rec->data));
}

// One field of the info block, or `otherwise` when there is no block.
template <class Info, class T>
T InfoField(const HANDLE_REC_struct *rec, T Info::*field, std::type_identity_t<T> otherwise) {
  const Info *info = InfoOf<Info>(rec);
  return info ? info->*field : otherwise;
}

// The entries of a handle list as they stand now (nulls kept); empty for no list.
std::vector<HANDLE_REC_struct *> Entries(HANDLE_REC_struct *list);

// The class record that answers for `rec`: the record of its class, or the default record
// when the class lies outside the table (bits 16-31 set, or above 24).
inline const DM_CLASSOPS *ClassRecord(const HANDLE_REC_struct *rec) {
  DM_CLASSOPS *table = BDM_GetObjTable();
  if (table == nullptr) return nullptr;
  const uint32_t cls = ClassOf(rec);
  return cls < DM_CLASS_TABLE_SIZE ? &table[cls] : &table[0];
}

// Slot `member` of the record's class, or that of the default record when empty.
template <class Fn>
Fn ClassSlot(const HANDLE_REC_struct *rec, Fn DM_CLASSOPS::*member) {
  const DM_CLASSOPS *own = ClassRecord(rec);
  if (own != nullptr && own->*member != nullptr) return own->*member;
  const DM_CLASSOPS *table = BDM_GetObjTable();
  return table ? table[0].*member : nullptr;
}

// The view walk step shared by dimensions and variables: true when the object is to be
// walked. View id 0 enters an object not yet marked on the task's walk list (marking it
// only once it is there); another id walks it once per id.
bool WalkStep(HANDLE_REC_struct *rec, uint16_t viewId);

}  // namespace edm
