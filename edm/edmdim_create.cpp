// Module EDMDIM: a dimension's life through the checked interface. Creation builds the
// record (a server dimension is defined at its server at once and goes again when the
// server refuses it); deregistration takes it out of its task only; destruction also
// removes it from its database.
#include <cstring>
#include <exception>
#include <string>

#include "edmdim_checks.h"
#include "server.h"

using namespace edm;
using namespace edm::dimcheck;

namespace {

// Creates, deregisters and destroys dimensions for callers that hold only handles. Create checks
// its arguments, copies the names, builds the record and, for a DF owner, defines it at the
// server, undoing the record if that fails. Destroy builds on DM_DimDeregister, so the dimension
// leaves its task first and its database second. Listeners are asked before either removal and can
// stop it by answering 0.
std::string BlockText(HMHandle block) {
  const char *p = block ? static_cast<const char *>(Heap_GetAddress(block)) : nullptr;
  return p ? std::string(p, strnlen(p, Heap_AllocSize(block))) : std::string();
}

uint32_t Create(uint32_t owner, const char *name, const char *name1, int16_t type, uint32_t base, int16_t notify) {
  const Sites site{fid::DimCreate};
  const uint16_t ownerClass = DM_ObjGetClass(owner);
  HANDLE_REC_struct *ownerRec = BDM_HndGetPtr(owner);
  if ((ownerClass != DM_CLASS_DF && ownerClass != DM_CLASS_DIRECTORY) || ownerRec == nullptr) {
    ReportCheck(kind::Bad, 17, site(0));
    return 0;
  }
  if (name == nullptr) {
    ReportCheck(kind::Bad, 27, site(1));
    return 0;
  }
  HANDLE_REC_struct *baseRec = nullptr;
  if (base != 0) {
    baseRec = EDM_IsDim(base);
    if (baseRec == nullptr) {
      HANDLE_REC_struct *list = BDM_IsHandleList(base);
      // A base is either one dimension or a list restricted to dimensions. A list without that
      // restriction is refused even if its entries happen to be dimensions.
      if (list != nullptr && BDM_HandleListGetRestrict(list) == DM_CLASS_DIM) baseRec = list;
    }
    if (baseRec == nullptr) {
      ReportCheck(kind::Bad, 25, site(2));
      return 0;
    }
  } else if (type != DM_ELTYPE_NAME && type != DM_ELTYPE_TEXT && type != DM_ELTYPE_INTEGER) {
    // The type is checked only without a base; with one, the caller's type is ignored and replaced
    // by composite below.
    ReportCheck(kind::Bad, 59, site(3));
    return 0;
  }

  const bool server = ownerClass == DM_CLASS_DF;
  const uint32_t taskHandle = TaskHandle(owner);
  // A server dimension lives in the heap of its task, a directory's dimension in the heap of that
  // directory.
  const uint32_t heap = server ? BDM_ObjDecodeHeap(taskHandle) : BDM_ObjGetHeap(owner);
  uint16_t classFlags = server ? DM_DIMF_SERVER : DM_DIMF_TEXT;
  if (baseRec != nullptr) {
    type = DM_ELTYPE_COMPOSITE;
    classFlags = static_cast<uint16_t>((classFlags | DM_DIMF_BASELIST) & ~DM_DIMF_TEXT);
  } else {
    classFlags &= static_cast<uint16_t>(~DM_DIMF_BASELIST);
  }

  // From here until the constructor takes them, the name blocks belong to this function, so each
  // early return has to free what has been copied.
  HMHandle copy0 = BDM_NameCopy(name, heap, server ? 0 : -1);
  if (copy0 == 0) {
    ReportCheck(kind::Bad, 29, site(4));
    return 0;
  }
  // Without a second name, the first one serves for both slots.
  HMHandle copy1 = BDM_NameCopy(name1 ? name1 : name, heap, server ? 1 : -1);
  if (copy1 == 0) {
    Heap_Free(copy0);
    ReportCheck(kind::Bad, 30, site(5));
    return 0;
  }
  if (server) {
    // The lookup uses the copied names and not the caller's strings, so it tests what will be
    // stored. The second name is tried only if the first is free: a clash of both reports 31 at
    // site 6, a clash of the second alone 32 at site 7.
    const bool taken0 = DM_ObjLookupNoUpper(taskHandle, DM_CLASS_TASK, BlockText(copy0).c_str(), 0, 0) != 0;
    const bool taken1 = !taken0 && DM_ObjLookupNoUpper(taskHandle, DM_CLASS_TASK, BlockText(copy1).c_str(), 1, 0) != 0;
    if (taken0 || taken1) {
      Heap_Free(copy0);
      Heap_Free(copy1);
      ReportCheck(kind::Bad, taken0 ? 31 : 32, site(taken0 ? 6 : 7));
      return 0;
    }
  }

  DIMINFO info{};
  info.baseList = baseRec;
  info.owner = ownerRec;
  info.elementCount = 0;
  info.elementType = type;
  // With all bits set, any mask given to Allowed is satisfied.
  info.auth = 0xFFFF;
  info.authMask = 0xFFFF;
  // The constructor takes over both name blocks whatever happens.
  DMDimObj *dim = DMDimObj::Create(heap, &info, copy0, copy1, classFlags, notify);
  if (dim == nullptr) return 0;
  // The record must exist by now, because the definition reads both names from the text lines at
  // the dimension's handle + 1 and + 2.
  if (server && EDM_DimDefineAtServer(dim, EDM_DimGetDF(dim), EDM_DimGetElType(dim), EDM_DimGetBaseList(dim)) != 0) {
    (void)BDM_ObjDestroy(dim);
    return 0;
  }
  // Read before the message goes out; the record is not touched afterwards, so a listener may even
  // destroy the dimension.
  const uint32_t h = dim->handle;
  if (notify) (void)BDM_ObjTaskMsg(taskHandle, DM_TASKMSG_DIMCREATED, 0, h, 0);
  return h;
}

int16_t Destroy(uint32_t dim, int16_t notify) {
  StatusScope status;
  const Sites site{fid::DimDestroy};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return status.RejectedStatus();
  if (!Allowed(rec, DM_DIMAUTH_DESTROY, site(1))) return status.Status();
  if (BDM_ObjTaskMsg(0, DM_TASKMSG_DIMQUERYDESTROY, 0, dim, 11) == 0) {
    Report(kind::Bad, 120, site(2), kClassInner, kSevError);
    return status.Status();
  }
  // The name is copied now because deregistering destroys the record, while the server still needs
  // the name afterwards.
  HANDLE_REC_struct *name = BDM_ObjCopy(BDM_HndGetPtr(dim + 1), rec->heap, 1, 0, 0, 0, nullptr);
  if (name == nullptr) {
    ReportCall(kind::Bad, 4, site(3));
    return status.Status();
  }
  HANDLE_REC_struct *df = EDM_DimGetDF(rec);
  // Kept as a handle for the same reason: the dimension can no longer be asked for its DF once it
  // is deregistered.
  const uint32_t dfHandle = df ? df->handle : 0;
  // Deregistering makes its own checks for private and locked dimensions and asks listeners again,
  // so it can still refuse here. The server is then left alone.
  if (DM_DimDeregister(dim, notify) != 0) {
    ReportCall(kind::Rule, 4, site(4));
  } else if (kdm::DestroyAtServer(name, dfHandle) != 0) {
    // The server data manager has said why; a caller without an error stack must still
    // see that the dimension stays in its database.
    (void)BDM_ObjDestroy(name);
    const int16_t s = status.Status();
    return s != 0 ? s : int16_t{1};
  } else if (notify) {
    (void)BDM_ObjTaskMsg(0, DM_TASKMSG_DIMDESTROYED, 0, name->handle, 10);
  }
  (void)BDM_ObjDestroy(name);
  return status.Status();
}

}  // namespace

KVEDM_API uint32_t DM_DimCreate(uint32_t owner, const char *name, const char *name1, int16_t type, uint32_t base,
                                int16_t notify) {
  // Building strings can throw; the exception ends here as a report and a 0 handle instead of
  // crossing the exported interface.
  try {
    return Create(owner, name, name1, type, base, notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(fid::DimCreate, 4), kClassCall, kSevInfo);
    return 0;
  }
}

KVEDM_API int16_t DM_DimDeregister(uint32_t dim, int16_t notify) {
  StatusScope status;
  const Sites site{fid::DimDeregister};
  HANDLE_REC_struct *rec = Dim(dim, site(0));
  if (rec == nullptr) return status.RejectedStatus();
  // The checks run left to right and stop at the first failure, so only one of them is reported.
  if (!NotPrivate(rec, site(1)) || !NotLocked(rec, site(2)) || !UsersNotLocked(rec, site(3)) ||
      !Allowed(rec, DM_DIMAUTH_DEREGISTER, site(4)))
    return status.Status();
  const uint32_t taskHandle = TaskHandle(dim);
  // Listeners are asked whether or not notify is set.
  if (BDM_ObjTaskMsg(taskHandle, DM_TASKMSG_DIMQUERYDEREGISTER, 0, dim, 7) == 0) {
    Report(kind::Bad, 120, site(5), kClassInner, kSevError);
    return status.Status();
  }
  // After this the record is gone; the message below uses the handle only as a number.
  if (BDM_ObjDestroy(rec) != 0) {
    ReportCall(kind::Bad, 6, site(6));
    return status.Status();
  }
  if (notify) (void)BDM_ObjTaskMsg(taskHandle, DM_TASKMSG_DIMDEREGISTERED, 0, dim, 0);
  return status.Status();
}

KVEDM_API int16_t DM_DimDestroy(uint32_t dim, int16_t notify) {
  try {
    return Destroy(dim, notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(fid::DimDestroy, 3), kClassCall, kSevInfo);
    // The status scope inside Destroy has ended by now, so failure is returned as a plain 1.
    return 1;
  }
}
