// Selection objects: creation with a copy of the definition, the readers, destruction, and
// the class record that lets the object store destroy a selection with its heap or task.
#include <kvbdm.h>
#include <kvddm_test.h>
#include <kvedm.h>

#include <new>
#include <vector>

#include "ddm.h"

namespace ddm {

State &S() {
  static State *s = new State();  // lives for the process: class operations may run at exit
  return *s;
}

// A count of 3 gives false, false, then true as it reaches 0. From there the hook stays off until
// it is set again, so one plan fails one call.
bool Trip(int32_t &counter) { return counter > 0 && --counter == 0; }

HANDLE_REC_struct *SelRecord(uint32_t handle) {
  HANDLE_REC_struct *r = handle ? BDM_HndGetPtr(handle) : nullptr;
  return DM_RecIsClass(r, DM_CLASS_SELECTION) ? r : nullptr;
}

// Needs both a live record of the class and a map entry. The pointer leads into the map and dies
// when DestroyOp erases the entry, so don't hold it across a destroy.
SelInfo *InfoOf(uint32_t handle) {
  if (!SelRecord(handle)) return nullptr;
  auto it = S().sels.find(handle);
  return it == S().sels.end() ? nullptr : &it->second;
}

// A text of length 0 counts as a failure too, and out is written only on success.
bool TextOf(uint32_t text, std::string &out) {
  if (!DM_IsText(text)) return false;
  const int32_t len = DM_TextGetLength(text, 0, -1);
  if (len < 1) return false;
  std::vector<char> buf(static_cast<size_t>(len) + 1, '\0');
  if (DM_TextExtractStr(text, 0, -1, buf.data(), len + 1) != 0) return false;
  out.assign(buf.data());
  return true;
}

namespace {

// Undoes the two-step making in DM_SelCreate: the destructor runs first, then the class's own
// operator delete gives the memory back.
void Release(HANDLE_REC_struct *r) {
  static_cast<DMObj *>(r)->~DMObj();
  DMObj::operator delete(r);
}

// The entry leaves the map before the users are told, so a user that asks about this handle
// meanwhile gets 0 from DM_IsSel. The definition's handle is saved first because the erase ends
// the iterator.
int16_t DestroyOp(HANDLE_REC_struct *rec) {
  uint32_t def = 0;
  auto it = S().sels.find(rec->handle);
  if (it != S().sels.end()) {
    def = it->second.def;
    S().sels.erase(it);
  }
  // Must come before Release, since BDM_ObjDerefAll looks the record up by its handle. Its result
  // is ignored: the destruction goes on regardless.
  BDM_ObjDerefAll(rec->handle, rec->users ? rec->users->handle : 0);
  Release(rec);
  // The copy may already be gone by now, hence the DM_IsObj check.
  if (def && DM_IsObj(def)) DM_ObjDestroy(def);
  return 0;
}

// Runs when the library is loaded. The table is static so that it outlives this call.
__attribute__((constructor)) void KvddmAttach() {
  static DM_CLASSOPS ops{};
  ops.ObjDestroy = DestroyOp;
  BDM_ClassInit(DM_CLASS_SELECTION, &ops);
}

}  // namespace
}  // namespace ddm

using namespace ddm;

KVDDM_API uint32_t DM_SelCreate(uint32_t dim, int32_t, uint32_t, uint32_t definition, int32_t, int32_t,
                                uint32_t heap) {
  try {
    if (Trip(S().failCreate)) return 0;
    if (!DM_IsDim(dim)) return 0;
    const uint32_t heapValue = BDM_ObjDecodeHeap(heap);
    if (heapValue == 0) return 0;
    // An index list must belong to the very dimension given; a text is accepted without such a
    // check.
    if (HANDLE_REC_struct *list = EDM_IsIndexList(definition)) {
      HANDLE_REC_struct *ld = EDM_IndexListGetDim(list);
      if (ld == nullptr || ld->handle != dim) return 0;
    } else if (!DM_IsText(definition)) {
      return 0;
    }
    const uint32_t copy = DM_ObjCopy(definition, heapValue);
    if (copy == 0) return 0;
    void *mem = DMObj::operator new(sizeof(DMObj), static_cast<uint16_t>(heapValue >> DM_HANDLE_TASK_SHIFT), 0);
    if (mem == nullptr) {
      DM_ObjDestroy(copy);
      return 0;
    }
    auto *rec = ::new (mem) DMObj();
    rec->header = DM_CLASS_SELECTION;
    rec->heap = heapValue;
    // Caught here and not by the outer handler, which knows neither the record nor the copy and
    // would leave both behind.
    try {
      S().sels[rec->handle] = SelInfo{dim, copy};
    } catch (...) {
      Release(rec);
      DM_ObjDestroy(copy);
      return 0;
    }
    const uint32_t sel = rec->handle;
    // The caller's definition is taken only once the selection stands; a failed create leaves it
    // alone.
    if (S().takeOver && DM_IsObj(definition)) DM_ObjDestroy(definition);
    return sel;
  } catch (...) {
    return 0;
  }
}

KVDDM_API int16_t DM_IsSel(uint32_t handle) { return InfoOf(handle) != nullptr ? 1 : 0; }

KVDDM_API uint32_t DM_SelGetDim(uint32_t sel) {
  SelInfo *i = InfoOf(sel);
  return i ? i->dim : 0;
}

KVDDM_API uint32_t DM_SelGetDef(uint32_t sel) {
  SelInfo *i = InfoOf(sel);
  return i ? i->def : 0;
}

KVDDM_API int16_t DM_SelDestroy(uint32_t sel, int16_t) {
  HANDLE_REC_struct *rec = SelRecord(sel);
  if (rec == nullptr) return 1;
  // Comes after the handle check, so a bad handle does not use up a planned failure.
  if (Trip(S().failDestroy)) return 1;
  return BDM_ObjDestroy(rec) == 0 ? 0 : 1;
}

KVDDM_API void DDMTest_FailNthCreate(int32_t n) { S().failCreate = n > 0 ? n : 0; }
KVDDM_API void DDMTest_FailNthEvaluate(int32_t n) { S().failEvaluate = n > 0 ? n : 0; }
KVDDM_API void DDMTest_FailNthDestroy(int32_t n) { S().failDestroy = n > 0 ? n : 0; }
KVDDM_API void DDMTest_TakeOverDefinition(int16_t on) { S().takeOver = on != 0; }
KVDDM_API int32_t DDMTest_LiveSelections(void) {
  int32_t n = 0;
  for (auto &[h, i] : S().sels)
    if (SelRecord(h)) ++n;
  return n;
}
// The pointer holds until the next DM_SelEvaluate stores its script.
KVDDM_API const char *DDMTest_LastScript(void) { return S().lastScript.c_str(); }
