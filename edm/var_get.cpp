// Module EDMVAR1: the checked getters of variables, the aggregation-type and fill
// placeholders, and the permission setter.
#include "edmgen.h"
#include "objects.h"
#include "var_common.h"

using namespace edm;

namespace {

// The variable of the handle, or null after reporting (0, 9) at the function's site 0; an
// expression is refused too where it has no DF.
HANDLE_REC_struct *Checked(uint32_t h, uint16_t f, bool noExpr = false) {
  HANDLE_REC_struct *rec = EDM_IsVar(h);
  // The null test comes first, so IsExprVar only sees a record that EDM_IsVar accepted.
  if (rec == nullptr || (noExpr && IsExprVar(rec))) {
    ReportCheck(kind::Bad, 9, Loc(f, 0));
    return nullptr;
  }
  return rec;
}


}  // namespace

// The second argument of Checked is the function number that goes into Loc, so a new getter needs
// a number of its own for its reports to be told apart. The 0 for a refused handle also reads as a
// variable with no permission bits.
KVEDM_API uint16_t DM_VarGetAuth(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 33);
  return rec ? EDM_VarGetAuth(rec) : 0;
}
KVEDM_API int16_t DM_VarGetDataType(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 34);
  return rec ? EDM_VarGetDataType(rec) : 0;
}
KVEDM_API int32_t DM_VarGetDBDataType(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 35);
  return rec ? EDM_VarGetDBDataType(rec) : 0;
}
KVEDM_API uint32_t DM_VarGetDimList(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 36);
  return rec ? HandleOf(EDM_VarGetDimList(rec)) : 0;
}
// A refused handle yields NoDataValue() instead of 0, because 0 can be a real limit.
KVEDM_API DM_DATA DM_VarGetMax(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 38);
  return rec ? EDM_VarGetMax(rec) : NoDataValue();
}
KVEDM_API DM_DATA DM_VarGetMin(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 39);
  return rec ? EDM_VarGetMin(rec) : NoDataValue();
}
// Passing true refuses an expression in the same way as a bad handle: message 9 is reported and 0
// comes back.
KVEDM_API uint32_t DM_VarGetDF(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 41, true);
  return rec ? HandleOf(EDM_VarGetDF(rec)) : 0;
}
KVEDM_API int32_t DM_VarGetDBObjClass(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 42, true);
  return rec ? EDM_VarGetDBObjClass(rec) : 0;
}
KVEDM_API uint32_t DM_VarGetFormula(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 43);
  return rec ? HandleOf(EDM_VarGetFormula(rec)) : 0;
}
KVEDM_API uint32_t DM_VarGetDB(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 94);
  return rec ? HandleOf(EDM_VarGetDB(rec)) : 0;
}
KVEDM_API uint32_t DM_VarGetVarList(uint32_t var) {
  HANDLE_REC_struct *rec = Checked(var, 97);
  return rec ? HandleOf(EDM_VarGetVarList(rec)) : 0;
}

// The handle is not examined; the call reports rule 53 whatever it is given and then returns the
// constant -1.
KVEDM_API int16_t DM_VarGetAggType(uint32_t) {
  Report(kind::Rule, 53, Loc(109, 0), kClassInner, kSevInfo);
  return EDM_VarGetAggType();
}
// Nothing is stored. The result 1 tells the caller that the type was not set, while
// EDM_VarSetAggType returns 0 without a report.
KVEDM_API int16_t DM_VarSetAggType(uint32_t, int16_t) {
  Report(kind::Rule, 53, Loc(110, 0), kClassInner, kSevInfo);
  return 1;
}
KVEDM_API int16_t EDM_VarGetAggType(void) { return -1; }
KVEDM_API int16_t EDM_VarSetAggType(void) { return 0; }

KVEDM_API DM_DATA DM_VarGetFill(void) { return NoDataValue(); }
KVEDM_API int16_t DM_VarSetFill(void) { return 1; }

// Changes only the bits that are set both in mask and in the variable's authMask; the others keep
// their value. With authMask 0x0F, mask 0x06, bits 0x02 and auth 0x05, m is 0x06, the new part is
// 0x02, the kept part is 0x01, and auth becomes 0x03.
KVEDM_API int16_t EDM_VarSetAuth(HANDLE_REC_struct *var, uint16_t bits, uint16_t mask) {
  VARINFO *info = InfoOf<VARINFO>(var);
  if (info == nullptr) return 0;
  const uint16_t m = mask & info->authMask;
  info->auth = static_cast<uint16_t>((m & bits) | (~m & info->auth));
  return 0;
}

// No permission bit is asked for here; what may change is bounded by authMask in EDM_VarSetAuth.
KVEDM_API int16_t DM_VarSetAuth(uint32_t var, uint16_t bits, uint16_t mask) {
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsVar(var);
  // A refused call never reads as done, even without an error stack.
  if (rec == nullptr) return ReportCheck(kind::Bad, 9, Loc(50, 0)), status.RejectedStatus();
  if (IsPrivateObj(rec)) return ReportCheck(kind::Bad, 37, Loc(50, 1)), status.RejectedStatus();
  if (BDM_IsObjLocked(rec)) return ReportCheck(kind::Bad, 39, Loc(50, 2)), status.RejectedStatus();
  (void)EDM_VarSetAuth(rec, bits, mask);
  return status.Status();
}
