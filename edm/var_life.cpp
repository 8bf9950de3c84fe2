// Module EDMVAR: the end of a variable. Deregistration ends the local model only;
// destruction also removes a variable of a DF from the server, and tells of it only when
// the server did.
#include "edmgen.h"
#include "objects.h"
#include "server.h"
#include "var_common.h"

using namespace edm;

KVEDM_API int16_t DM_VarDeregister(uint32_t var, int16_t notify) {
  constexpr uint16_t f = 31;
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsVar(var);
  if (rec == nullptr) return ReportCheck(kind::Bad, 9, Loc(f, 0)), status.RejectedStatus();
  auto refuse = [&](int16_t k, uint16_t message, uint16_t site, int32_t cls = kClassCheck, uint16_t sev = kSevError) {
    Report(k, message, Loc(f, site), cls, sev);
    return status.RejectedStatus();
  };
  if (rec->header & DM_OBJF_OWNED) return refuse(kind::Bad, 38, 1);
  if (IsPrivateObj(rec)) return refuse(kind::Bad, 37, 2);
  if (BDM_IsObjLocked(rec)) return refuse(kind::Bad, 39, 3);
  if (BDM_AreUsersLocked(rec)) return refuse(kind::Bad, 40, 4);
  if (!(EDM_VarGetAuth(rec) & DM_VARAUTH_DEREGISTER)) return refuse(kind::Rule, 2, 5);
  const uint32_t task = TaskHandle(var);
  if (BDM_ObjTaskMsg(task, DM_TASKMSG_VARQUERYDEREGISTER, 0, var, 7) == 0)
    return refuse(kind::Bad, 120, 6, kClassInner);
  if (BDM_ObjDestroy(rec) != 0) return refuse(kind::Bad, 6, 7, kClassCall, kSevInfo);
  if (notify) (void)BDM_ObjTaskMsg(task, DM_TASKMSG_VARDEREGISTERED, 0, var, 0);
  return status.Status();
}

KVEDM_API int16_t DM_VarDestroy(uint32_t var, int16_t notify) {
  constexpr uint16_t f = 32;
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsVar(var);
  if (rec == nullptr) return ReportCheck(kind::Bad, 9, Loc(f, 0)), status.RejectedStatus();
  if (!(EDM_VarGetAuth(rec) & DM_VARAUTH_DESTROY))
    return ReportCheck(kind::Rule, 2, Loc(f, 1)), status.RejectedStatus();
  HANDLE_REC_struct *df = EDM_VarGetDF(rec);
  const bool atServer = IsClass(df, DM_CLASS_DF);
  const uint32_t dfHandle = atServer ? df->handle : 0;
  HANDLE_REC_struct *nameCopy = nullptr;
  if (atServer) {
    if (BDM_ObjTaskMsg(0, DM_TASKMSG_VARQUERYDESTROY, 0, var, 11) == 0)
      return Report(kind::Bad, 120, Loc(f, 2), kClassInner, kSevError), status.RejectedStatus();
    nameCopy = BDM_ObjCopy(BDM_HndGetPtr(var + 1), rec->heap, 1, 0, 0, 0, nullptr);
    if (nameCopy == nullptr) return ReportCall(kind::Bad, 4, Loc(f, 3)), status.RejectedStatus();
  }
  if (DM_VarDeregister(var, notify) != 0) {
    ReportCall(kind::Rule, 31, Loc(f, 4));
  } else if (atServer) {
    // The local model is gone either way; a server that kept the variable is told of as a
    // failure, and nobody hears that it was destroyed.
    if (kdm::DestroyAtServer(nameCopy, dfHandle) != 0)
      ReportCall(kind::Server, 43, Loc(f, 5));
    else if (notify)
      (void)BDM_ObjTaskMsg(0, DM_TASKMSG_VARDESTROYED, 0, nameCopy->handle, 10);
  }
  if (nameCopy != nullptr) (void)BDM_ObjDestroy(nameCopy);
  const int16_t s = status.Status();
  return s;
}
