// Modules EDMVAR and EDMVAR1: the limits of a variable (checked against its data type and
// the other limit, stored, and sent as one command, template 200 with codes 1-4) and its
// list of variables (local only).
#include "edmgen.h"
#include "objects.h"
#include "server.h"
#include "var_common.h"
#include "var_work.h"

using namespace edm;

namespace edm {

// Stores the limit and sends it to the server. The function number f does double duty: it marks
// the place in reports, and 53 selects the minimum while any other value selects the maximum. Type
// and order of the limits are not checked here; SetLimit does that before calling.
int16_t VarSendLimit(HANDLE_REC_struct *var, DM_DATA limit, uint16_t f) {
  StatusScope status;
  VARINFO *info = InfoOf<VARINFO>(var);
  if (info == nullptr) return 1;
  const bool minimum = f == 53;
  // The local model keeps the limit whatever happens to its command.
  (minimum ? info->minimum : info->maximum) = limit;
  const bool na = IsNA(limit);
  // An NA limit is sent as a clearing command, with 0.0 only filling the number's place in the
  // template. A minimum of 5 gives 5.0 with code 1, and an NA maximum gives 0.0 with code 4.
  const double number = na ? 0.0 : IsLong(limit) ? static_cast<double>(DM_PDataToLong(&limit)) : limit;
  const int32_t code = na ? (minimum ? 3 : 4) : (minimum ? 1 : 2);
  std::string name, line;
  (void)QuoteName(SlotName(var, 0).c_str(), name);
  HANDLE_REC_struct *script = nullptr;
  if (!TemplateLine(200, 100, line, {name.c_str(), number, code}) || (script = NewScript(line.c_str(), var->heap)) == nullptr) {
    ReportCall(kind::Bad, 122, Loc(f, 20));
    return status.Status() ? status.Status() : int16_t{1};
  }
  HANDLE_REC_struct *xmit = kdm::XmitCreate(EDM_VarGetDB(var), script, var->heap);
  // The script is destroyed here only when no transmission was made; after a successful XmitCreate
  // this function no longer touches it.
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    ReportCall(kind::Server, 43, Loc(f, 21));
    return status.Status() ? status.Status() : int16_t{1};
  }
  // The answer has to be read before the transmission object is destroyed.
  const bool refused = kdm::Refused(xmit);
  (void)BDM_ObjDestroy(xmit);
  const int16_t s = status.Status();
  // A refusal that left no status of its own still returns 1, so that the caller does not take it
  // for success.
  return refused && s < 1 ? int16_t{1} : s;
}

}  // namespace edm

namespace {

// Checks the handle, the state of the object and the permission before the value, so nothing is
// stored or sent for a refused call. As in VarSendLimit, f equal to 53 means the minimum.
int16_t SetLimit(uint32_t var, DM_DATA limit, uint16_t f) {
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsVar(var);
  if (rec == nullptr) return ReportCheck(kind::Bad, 9, Loc(f, 0)), status.RejectedStatus();
  auto refuse = [&](int16_t k, uint16_t message, uint16_t site) {
    ReportCheck(k, message, Loc(f, site));
    return status.RejectedStatus();
  };
  if (IsPrivateObj(rec)) return refuse(kind::Bad, 37, 1);
  if (BDM_IsObjLocked(rec)) return refuse(kind::Bad, 39, 2);
  // A formula variable takes no limits and is refused with the same message as a bad handle; only
  // the site differs.
  if (IsFormulaVar(rec)) return refuse(kind::Bad, 9, 3);
  if (!(EDM_VarGetAuth(rec) & DM_VARAUTH_SETLIMITS)) return refuse(kind::Rule, 2, 4);
  const bool minimum = f == 53;
  const DM_DATA current = minimum ? EDM_VarGetMin(rec) : EDM_VarGetMax(rec);
  const DM_DATA other = minimum ? EDM_VarGetMax(rec) : EDM_VarGetMin(rec);
  const uint16_t refusal = minimum ? 11 : 12;
  if (!IsNA(limit)) {
    const int16_t type = EDM_VarGetDataType(rec);
    // Text types take whole-number limits because EDM_ValidQDRandVar compares them with the length
    // of the text, not with its content.
    const bool longs = type == 3 || type == 4 || type == 2048;
    if (longs ? !IsLong(limit) : !IsNumber(limit)) return refuse(kind::Rule, refusal, 5);
    if (!IsNA(other)) {
      bool ordered;
      if (longs) {
        const int32_t v = DM_PDataToLong(&limit), o = DM_PDataToLong(&other);
        // The order is strict: with a maximum of 10, a minimum of 9 passes and a minimum of 10 is
        // refused. An existing other limit that is not a long also refuses the new one.
        ordered = IsLong(other) && (minimum ? v < o : v > o);
      } else {
        ordered = IsNumber(other) && (minimum ? limit < other : limit > other);
      }
      if (!ordered) return refuse(kind::Rule, refusal, 5);
    }
  } else if (IsNA(current)) {
    return status.Status();  // nothing to clear
  }
  (void)VarSendLimit(rec, limit, f);
  return status.Status();
}

}  // namespace

// The EDM_ setters go straight to VarSendLimit without the checks of SetLimit, so their callers
// must have checked the variable and the limit.
KVEDM_API int16_t EDM_VarSetMin(HANDLE_REC_struct *var, DM_DATA limit) { return VarSendLimit(var, limit, 53); }
KVEDM_API int16_t EDM_VarSetMax(HANDLE_REC_struct *var, DM_DATA limit) { return VarSendLimit(var, limit, 52); }
KVEDM_API int16_t DM_VarSetMin(uint32_t var, DM_DATA limit) { return SetLimit(var, limit, 53); }
KVEDM_API int16_t DM_VarSetMax(uint32_t var, DM_DATA limit) { return SetLimit(var, limit, 52); }

// Replaces the variable list in the local model. The new list is complete before the old one is
// touched, so a failed creation, insertion or copy leaves the old list in place. A null list
// clears it.
KVEDM_API int16_t EDM_VarSetVarList(HANDLE_REC_struct *var, HANDLE_REC_struct *list) {
  constexpr uint16_t f = 56;
  StatusScope status;
  VARINFO *info = InfoOf<VARINFO>(var);
  if (info == nullptr) return 1;
  HANDLE_REC_struct *made = nullptr;
  // A single variable is wrapped in a private list of one, so that varList holds a list in this
  // case too.
  if (IsClass(list, DM_CLASS_VAR)) {
    made = BDM_HandleListCreate(DM_CLASS_VAR, 0x1800, DM_OBJF_PRIVATE, var->heap, var->handle, 0);
    if (made == nullptr) return ReportCall(kind::Bad, 33, Loc(f, 20)), status.Status();
    if (BDM_HandleListInsert(made, 0, list, 1) != 0) {
      (void)BDM_ObjDestroy(made);
      return ReportCall(kind::Bad, 41, Loc(f, 21)), status.Status();
    }
  } else if (list != nullptr) {
    made = BDM_ObjCopy(list, var->heap, 1, 0, DM_OBJF_PRIVATE, 0x1800, var);
    if (made == nullptr) return ReportCall(kind::Bad, 4, Loc(f, 22)), status.Status();
  }
  // The new list goes in before the old one is destroyed, so varList never points to a destroyed
  // object.
  HANDLE_REC_struct *old = info->varList;
  info->varList = made;
  if (old != nullptr) (void)BDM_ObjDestroy(old);
  return status.Status();
}

KVEDM_API int16_t DM_VarSetVarList(uint32_t var, uint32_t list) {
  constexpr uint16_t f = 56;
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsVar(var);
  if (rec == nullptr) return ReportCheck(kind::Bad, 9, Loc(f, 0)), status.RejectedStatus();
  auto refuse = [&](int16_t k, uint16_t message, uint16_t site) {
    ReportCheck(k, message, Loc(f, site));
    return status.RejectedStatus();
  };
  if (IsPrivateObj(rec)) return refuse(kind::Bad, 37, 1);
  if (BDM_IsObjLocked(rec)) return refuse(kind::Bad, 39, 2);
  if (!IsFormulaVar(rec)) return refuse(kind::Rule, 13, 3);
  if (!(EDM_VarGetAuth(rec) & DM_VARAUTH_SETVARLIST)) return refuse(kind::Rule, 2, 4);
  // Handle 0 becomes a null list, which clears the variable's list if EDM_VarCheckDeps accepts it.
  HANDLE_REC_struct *listRec = list ? BDM_HndGetPtr(list) : nullptr;
  if (!EDM_VarCheckDeps(listRec, kLibEDM, Loc(f, 10), nullptr)) return status.RejectedStatus();
  (void)EDM_VarSetVarList(rec, listRec);
  return status.Status();
}
