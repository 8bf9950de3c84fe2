// Module EDM: the notices that pass a change on to an
// object's users, the dispatch helpers over the object table, the view walk step, and the
// default constructors and default operations of the object base class that kvedm exports.
#include <exception>
#include <unordered_set>

#include "edmgen.h"
#include "objects.h"
#include "server.h"

namespace edm {

std::vector<HANDLE_REC_struct *> Entries(HANDLE_REC_struct *list) {
  std::vector<HANDLE_REC_struct *> out;
  if (list == nullptr) return out;
  const int32_t n = BDM_HandleListGetCount(list);
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out.push_back(BDM_HandleListGetNth(list, i));
  return out;
}

bool WalkStep(HANDLE_REC_struct *rec, uint16_t viewId) {
  if (viewId == 0) {
    if (rec->header & DM_OBJF_WALKED) return false;
    HANDLE_REC_struct *walk = BDM_TaskGetWalkList(TaskHandle(rec->handle));
    // Marked only once it is on the list, so that ending the walk clears the mark again.
    if (walk != nullptr && BDM_HandleListInsert(walk, -1, rec, 0) == 0) rec->header |= DM_OBJF_WALKED;
    return true;
  }
  if (viewId == rec->viewId) return false;
  rec->viewId = viewId;
  return true;
}

}  // namespace edm

using edm::ClassOf;

KVEDM_API int16_t EDM_DimUpdateUsers(HANDLE_REC_struct *dim, int32_t oldPos, int32_t newPos,
                                     int16_t notify) {
  edm::StatusScope status;
  if (dim == nullptr || dim->users == nullptr) return status.Status();
  HANDLE_REC_struct *users = dim->users;
  // The users may change the live list while they react: work on a copy of it.
  HANDLE_REC_struct *copy = BDM_ObjCopy(users, users->heap, 1, 0, DM_OBJF_PRIVATE, 0, nullptr);
  if (copy == nullptr) {
    edm::ReportCall(edm::kind::Bad, 4, edm::Loc(edm::fid::EDM, 3));
    return status.Status();
  }
  try {
    // A user registered more than once (a list naming the dimension twice) hears a change
    // once: a second notice would renumber its positions twice.
    std::unordered_set<const HANDLE_REC_struct *> told;
    for (HANDLE_REC_struct *entry : edm::Entries(copy)) {
      const uint32_t cls = ClassOf(entry);
      if (entry != nullptr && cls >= 1 && cls <= DM_CLASS_MAX && told.insert(entry).second)
        (void)BDM_DimUpdate(entry, dim, oldPos, newPos, notify);
    }
  } catch (const std::exception &) {
    edm::ReportCall(edm::kind::Memory, 2, edm::Loc(edm::fid::EDM, 3));
  }
  (void)BDM_ObjDestroy(copy);
  return status.Status();
}

KVEDM_API int16_t EDM_ObjChangeUsers(HANDLE_REC_struct *obj, int16_t code, int16_t notify) {
  edm::StatusScope status;
  if (obj == nullptr || obj->users == nullptr) return status.Status();
  try {
    // A user's reaction may add or drop users: go over the list as it stood, skipping an
    // entry that has left the live list meanwhile.
    for (HANDLE_REC_struct *entry : edm::Entries(obj->users)) {
      if (entry == nullptr || obj->users == nullptr) continue;
      if (BDM_HandleListLookup(obj->users, 0, -1, entry, 0) < 0) continue;
      (void)BDM_ObjChange(entry, obj, code, notify);
    }
  } catch (const std::exception &) {
    edm::ReportCall(edm::kind::Memory, 2, edm::Loc(edm::fid::EDM, 4));
  }
  return status.Status();
}

// ---- default operations of the object base class ---------------------------------------------

int16_t DMObj::CurFilled(uint32_t, int16_t) { return 0; }
int16_t DMObj::ObjChange(uint32_t, uint32_t, int16_t, int16_t) { return 0; }
int16_t DMObj::ObjDimUpdate(uint32_t, uint32_t, int32_t, int32_t, int16_t) { return 0; }
int16_t DMObj::ObjDropSource(HANDLE_REC_struct *, HANDLE_REC_struct *, int16_t) { return 0; }
int32_t DMObj::ObjGetSrcCnt(uint32_t, uint16_t) { return 0; }
uint32_t DMObj::ObjGetViewList(uint32_t, uint32_t viewList, uint16_t, int32_t) { return viewList; }
int16_t DMObj::ObjSetDirty(HANDLE_REC_struct *rec, int32_t, int32_t, int32_t) {
  if (rec != nullptr) rec->header |= DM_OBJF_DIRTY;
  return 0;
}

// ---- default constructors: each runs only the base constructor ----------------------------------

DMTextLineObj::DMTextLineObj() : DMObj() {}
DMDimObj::DMDimObj() : DMObj() {}
DMVarObj::DMVarObj() : DMObj() {}
DMIndexListObj::DMIndexListObj() : DMObj() {}
DMAggSpecObj::DMAggSpecObj() : DMObj() {}
