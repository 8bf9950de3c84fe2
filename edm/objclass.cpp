// The construction steps and class operations that dimensions and variables share (see
// objclass.h); every report goes to the location codes the class passes in.
#include "objclass.h"

#include <exception>

namespace edm {

bool JoinHeapAndName(HANDLE_REC_struct *rec, HMHandle &name0, HMHandle &name1, int16_t notify,
                     SiteFn site) {
  if (BDM_HandleListInsert(BDM_HndGetPtr(rec->heap + 1), -1, rec, 0) != 0) {
    ReportCall(kind::Bad, 41, site(0));
    FreeNameBlocks(name0, name1);
    return false;
  }
  rec->users = nullptr;

  // The store owns the block from the call on, so name1 is zeroed first. If the call fails,
  // FreeNameBlocks then finds only name0 left to free; with name1 still set, the same block would
  // be released twice.
  HMHandle b1 = name1;
  name1 = 0;
  if (BDM_ObjSetName(rec, -1, b1, notify) != 0) {
    ReportCall(kind::Bad, 118, site(1));
    FreeNameBlocks(name0, name1);
    return false;
  }
  HMHandle b0 = name0;
  name0 = 0;
  if (BDM_ObjSetName(rec, -2, b0, notify) != 0) {
    // No FreeNameBlocks here: both references are already 0, since both blocks have been handed
    // on.
    ReportCall(kind::Bad, 118, site(2));
    return false;
  }
  return true;
}

bool PrivateDimList(HANDLE_REC_struct *rec, HANDLE_REC_struct *src, uint16_t createFlags,
                    uint16_t copyFlags, HANDLE_REC_struct *&out, SiteFn site) {
  // A null src, or one of another class, falls through both branches and returns true with out
  // untouched, so the caller must set out to null beforehand.
  if (IsClass(src, DM_CLASS_DIM)) {
    HANDLE_REC_struct *list =
        BDM_HandleListCreate(DM_CLASS_DIM, createFlags, DM_OBJF_PRIVATE, rec->heap, rec->handle, 0);
    if (list == nullptr) {
      ReportCall(kind::Bad, 33, site(4));
      return false;
    }
    // Handed out before the insert, so that when the insert fails the caller's teardown still
    // finds the list and destroys it.
    out = list;
    if (BDM_HandleListInsert(list, 0, src, 1) != 0) {
      ReportCall(kind::Bad, 41, site(5));
      return false;
    }
  } else if (IsClass(src, DM_CLASS_HANDLELIST)) {
    if ((out = BDM_ObjCopy(src, rec->heap, 1, 0, DM_OBJF_PRIVATE, copyFlags, rec)) == nullptr) {
      ReportCall(kind::Bad, 4, site(6));
      return false;
    }
  }
  return true;
}

// With a DF and a list of three dimensions, filter 0 gives 4, DM_CLASS_DIM gives 3 and DM_CLASS_DF
// gives 1.
int32_t CountSources(const Sources &sources, uint16_t filter) {
  if (filter == 1) filter = 0;
  int32_t n = 0;
  if ((filter == 0 || filter == DM_CLASS_DF) && sources.df) ++n;
  if ((filter == 0 || filter == DM_CLASS_DIM) && sources.dims) n += BDM_HandleListGetCount(sources.dims);
  if ((filter == 0 || filter == DM_CLASS_VAR) && sources.vars) n += BDM_HandleListGetCount(sources.vars);
  return n;
}

uint32_t ListSources(const Sources &sources, uint16_t filter, uint32_t heapValue, SiteFn site,
                     uint16_t memorySite) {
  // Folded before the list is made, because filter is also the class the new list is created with.
  if (filter == 1) filter = 0;
  HANDLE_REC_struct *list = BDM_HandleListCreate(filter, 0x4800, 0, heapValue, 0, 0);
  if (list == nullptr) {
    ReportCall(kind::Bad, 33, site(30));
    return 0;
  }
  // A failed append destroys the list itself, so the loops below just return 0 and must not touch
  // list again.
  auto append = [&](HANDLE_REC_struct *e, uint16_t n) {
    if (BDM_HandleListInsert(list, -1, e, 1) == 0) return true;
    ReportCall(kind::Bad, 41, site(n));
    (void)BDM_ObjDestroy(list);
    return false;
  };
  // Entries builds a vector and may throw; the handler then destroys the partly filled list.
  try {
    if (filter == 0 || filter == DM_CLASS_DF)
      if (sources.df && !append(sources.df, 31)) return 0;
    if (filter == 0 || filter == DM_CLASS_DIM)
      for (HANDLE_REC_struct *d : Entries(sources.dims))
        if (!append(d, 32)) return 0;
    if (filter == 0 || filter == DM_CLASS_VAR)
      for (HANDLE_REC_struct *v : Entries(sources.vars))
        if (!append(v, 33)) return 0;
  } catch (const std::exception &) {
    Report(kind::Memory, 2, site(memorySite), kClassCall, kSevInfo);
    (void)BDM_ObjDestroy(list);
    return 0;
  }
  // A filter that matches no source still gives the handle of an empty list, so 0 always means
  // failure.
  return list->handle;
}

int16_t UpdatePairedListUsers(uint32_t h, uint32_t dimHandle, int32_t oldPos, int32_t newPos,
                              int16_t notify, uint16_t site) {
  StatusScope status;
  HANDLE_REC_struct *rec = BDM_HndGetPtr(h);
  if (rec == nullptr || rec->users == nullptr) return status.Status();
  // The walk runs over a private copy because an update may change the live users list.
  HANDLE_REC_struct *copy = BDM_ObjCopy(rec->users, rec->users->heap, 1, 0, DM_OBJF_PRIVATE, 0, nullptr);
  if (copy == nullptr) {
    ReportCall(kind::Bad, 4, site);
    return status.Status();
  }
  HANDLE_REC_struct *dim = BDM_HndGetPtr(dimHandle);
  try {
    // Null entries fail the class test, and a failed update does not stop the remaining ones.
    for (HANDLE_REC_struct *entry : Entries(copy))
      if (IsClass(entry, DM_CLASS_PAIREDLIST)) (void)BDM_DimUpdate(entry, dim, oldPos, newPos, notify);
  } catch (const std::exception &) {
    // No return here: the copy must still be destroyed below.
    Report(kind::Memory, 2, site, kClassCall, kSevInfo);
  }
  (void)BDM_ObjDestroy(copy);
  return status.Status();
}

}  // namespace edm
