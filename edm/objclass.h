// The parts of a class's operations that dimensions and variables answer alike: finishing a
// construction that may have failed, the two name directories of a task, destroying a
// record of the class, copying across tasks by remapping, and the remap that must bring
// the DF along. Each class keeps its own location codes.
#pragma once
#include <cstdint>

#include <kvbdm.h>

#include "edmgen.h"
#include "objects.h"
#include "server.h"

namespace edm {

// The object a non-throwing `new` gave, or null: a failed allocation releases the name
// blocks it would have taken over, and a record left without its class (a constructor that
// failed tore itself down) is destroyed here.
template <class Obj>
Obj *FinishCreate(Obj *obj, uint32_t cls, HMHandle name0, HMHandle name1) {
  if (obj == nullptr) {
    if (name0) Heap_Free(name0);
    if (name1) Heap_Free(name1);
    return nullptr;
  }
  if (!IsClass(obj, cls)) {
    obj->~Obj();
    DMObj::operator delete(obj);
    return nullptr;
  }
  return obj;
}

// Creates the slot-0 and slot-1 name directories of class `cls` in `task`; without both no
// object of the class could be named, which is reported at `site`.
inline int16_t CreateNameDirectories(uint32_t task, uint32_t cls, uint16_t site) {
  StatusScope status;
  BDM_CRT *crt = BDM_ClassGetCRT(task, cls);
  if (crt != nullptr) {
    crt->dir[0] = BDM_DirCreate(task, 0);
    crt->dir[1] = BDM_DirCreate(task, 1);
    crt->count = 0;
  }
  if (crt == nullptr || crt->dir[0] == nullptr || crt->dir[1] == nullptr) ReportCall(kind::Bad, 33, site);
  return status.Status();
}

// Runs the destructor of a record of class `cls` and releases it; 1 for any other record.
template <class Obj>
int16_t DestroyAs(HANDLE_REC_struct *rec, uint32_t cls) {
  StatusScope status;
  if (!IsClass(rec, cls)) return 1;
  auto *obj = static_cast<Obj *>(rec);
  obj->~Obj();
  DMObj::operator delete(obj);
  return status.Status();
}

// A copy goes to another task only: within its own task the object is already there.
inline int16_t CopyableToOtherTask(HANDLE_REC_struct *rec, uint32_t heapValue) {
  if (rec == nullptr || heapValue == 0) return 0;
  return TaskNumber(heapValue) == TaskNumber(rec->handle) ? 0 : 1;
}

// The base remap, kept only when the object's DF remaps to the counterpart's DF; otherwise
// reported at `site` (unless quiet, severity 0) and null.
inline HANDLE_REC_struct *RemapWithDF(HANDLE_REC_struct *rec, uint32_t heapValue, uint16_t severity,
                                      uint16_t site) {
  HANDLE_REC_struct *counterpart = DMObj::ObjRemap(rec, heapValue, severity);
  if (counterpart == nullptr) return nullptr;
  HANDLE_REC_struct *df = BDM_ObjGetDF(rec);
  HANDLE_REC_struct *otherDf = BDM_ObjGetDF(counterpart);
  if (df && otherDf && kdm::DFRemap(df, heapValue, severity) == otherDf) return counterpart;
  if (severity != 0) Report(kind::Rule, 44, site, kClassCall, severity);
  return nullptr;
}

}  // namespace edm
