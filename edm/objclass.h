// The parts of a class's construction and operations that dimensions and variables answer
// alike: the first construction steps and the private list of dimensions, finishing a
// construction that may have failed, the two name directories of a task, destroying a
// record of the class, copying across tasks by remapping, the remap that must bring the DF
// along, the sources, the size, the update of paired-list users and the installer. Each
// class keeps its own location codes: a helper is given the class's site function (site n
// of the class's function id) or the codes themselves.
#pragma once
#include <cstdint>

#include <kvbdm.h>

#include "edmgen.h"
#include "objects.h"
#include "server.h"

namespace edm {

// Site n of a class's function id (function id x 100 + n).
using SiteFn = uint16_t (*)(uint16_t n);

// Releases the name blocks a construction still holds (0 once handed on).
inline void FreeNameBlocks(HMHandle &name0, HMHandle &name1) {
  if (name0) Heap_Free(name0);
  if (name1) Heap_Free(name1);
  name0 = name1 = 0;
}

// The construction steps after the header (its heap already set): the record goes on its
// heap's object list (site 0), then takes its slot-1 and its slot-0 name (sites 1 and 2);
// the store owns each block from the call on. False when a step failed; the blocks are
// released or handed on either way.
bool JoinHeapAndName(HANDLE_REC_struct *rec, HMHandle &name0, HMHandle &name1, int16_t notify,
                     SiteFn site);

// The private list of dimensions `rec` makes of the caller's `src`: a lone dimension goes
// into a new list with flags `createFlags` (sites 4 and 5), a handle list is copied with
// `copyFlags` (site 6); anything else gives no list. False when a step failed; `out` holds
// whatever was made, for the teardown.
bool PrivateDimList(HANDLE_REC_struct *rec, HANDLE_REC_struct *src, uint16_t createFlags,
                    uint16_t copyFlags, HANDLE_REC_struct *&out, SiteFn site);

// The object a non-throwing `new` gave, or null: a failed allocation is reported at
// `memorySite` and releases the name blocks it would have taken over, and a record left
// without its class (a constructor that failed reported and tore itself down) is destroyed
// here. A null result has always been reported.
template <class Obj>
Obj *FinishCreate(Obj *obj, uint32_t cls, HMHandle name0, HMHandle name1, uint16_t memorySite) {
  if (obj == nullptr) {
    Report(kind::Memory, 2, memorySite, kClassCall, kSevInfo);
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

// ObjCopy of a class copied only as its counterpart in another task, which the remap finds;
// a copy it refuses is reported at `site`.
template <class Obj>
HANDLE_REC_struct *CopyByRemap(HANDLE_REC_struct *rec, uint32_t heapValue, uint16_t site) {
  heapValue &= DM_HANDLE_TASK_MASK;
  if (Obj::ObjIsCopyable(rec, heapValue, 0)) return Obj::ObjRemap(rec, heapValue, kSevError);
  Report(kind::Bad, 55, site, kClassCheck, kSevError);
  return nullptr;
}

// What ObjGetSrcCnt and ObjGetSrcList see of an object: its DF (class filter 16), then the
// entries of its list of dimensions (7) and, for a variable, of variables (8). Filter 0 or
// 1 takes all of them.
struct Sources {
  HANDLE_REC_struct *df;
  HANDLE_REC_struct *dims;
  HANDLE_REC_struct *vars;
};
int32_t CountSources(const Sources &sources, uint16_t filter);
// A new handle list of the sources in `heapValue`: its handle, or 0 after reporting a list
// not made at site 30, a failed insert of the DF, a dimension or a variable at sites 31, 32
// and 33, and an allocation failure at site `memorySite`.
uint32_t ListSources(const Sources &sources, uint16_t filter, uint32_t heapValue, SiteFn site,
                     uint16_t memorySite);

// ObjGetSize of a class: the record and its info block; deep, also what only the class
// knows it owns (`ownParts(add)` adds each part with add(part, deep)), then the two name
// texts and the users list. A missing part, or one whose size is not known, adds nothing.
template <class Obj, class OwnParts>
int32_t ObjectSize(HANDLE_REC_struct *rec, int16_t deep, OwnParts ownParts) {
  if (rec == nullptr) return 0;
  int32_t size = static_cast<int32_t>(sizeof(Obj));
  if (rec->data) size += Heap_AllocSize(rec->data);
  if (deep) {
    auto add = [&](HANDLE_REC_struct *r, int16_t d) {
      if (r == nullptr) return;
      const int32_t s = BDM_ObjGetSize(r, d);
      if (s > 0) size += s;
    };
    ownParts(add);
    add(BDM_HndGetPtr(rec->handle + 1), 1);
    add(BDM_HndGetPtr(rec->handle + 2), 1);
    add(rec->users, 0);
  }
  return size;
}

// ObjDimUpdate of a class: the paired lists among the users of the object of handle `h`
// (over a snapshot of its users list) learn that the dimension's elements moved. A failed
// snapshot, or an allocation failure, is reported at `site`. Status.
int16_t UpdatePairedListUsers(uint32_t h, uint32_t dimHandle, int32_t oldPos, int32_t newPos,
                              int16_t notify, uint16_t site);

// Hands the class operation record of class `cls`, every operation Obj's, to the base data
// manager; the result is ignored.
template <class Obj>
void InstallClass(uint16_t cls) {
  DM_CLASSOPS ops{};
  ops.ClassInit = Obj::ClassInit;
  ops.ObjDestroy = Obj::ObjDestroy;
  ops.ObjCopy = Obj::ObjCopy;
  ops.ObjIsCopyable = Obj::ObjIsCopyable;
  ops.ObjIsRemappable = Obj::ObjIsRemappable;
  ops.ObjRemap = Obj::ObjRemap;
  ops.ObjDropSource = Obj::ObjDropSource;
  ops.ObjGetSrcCnt = Obj::ObjGetSrcCnt;
  ops.ObjGetSrcList = Obj::ObjGetSrcList;
  ops.ObjSetName = Obj::ObjSetName;
  ops.ObjGetSize = Obj::ObjGetSize;
  ops.ObjDimUpdate = Obj::ObjDimUpdate;
  ops.ObjGetViewList = Obj::ObjGetViewList;
  (void)BDM_ClassInit(cls, &ops);
}

}  // namespace edm
