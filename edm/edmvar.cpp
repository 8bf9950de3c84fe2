// Modules EDMVAR and EDMVAR1: the accessors of variables and expressions that
// the rest of kvedm builds on.
#include "edmgen.h"
#include "objects.h"
#include "server.h"

using namespace edm;

namespace {
// Both flags must be set. A variable with just one of them is not an expression; EDM_ExprCreate
// sets the two together.
bool IsExprRec(const HANDLE_REC_struct *rec) {
  return IsClass(rec, DM_CLASS_VAR) && (rec->classFlags & (DM_VARF_FORMULA | DM_VARF_EXPR)) ==
                                           (DM_VARF_FORMULA | DM_VARF_EXPR);
}
// Used for a missing minimum or maximum, where 0 could be mistaken for a real limit.
DM_DATA NotData() { return DM_DataFromNan(DM_NODATA_CODE); }
}  // namespace

// Expressions give 1 as well, since they share the variable class and differ only in their flags.
KVEDM_API int16_t DM_IsVar(uint32_t handle) {
  uint32_t slot = 0;
  const uint16_t task = BDM_HDecompose(handle, &slot);
  return handle != 0 && BDM_ObjGetClass(task, slot) == DM_CLASS_VAR ? 1 : 0;
}

KVEDM_API int16_t DM_IsExpr(uint32_t handle) { return EDM_IsExpr(handle) ? 1 : 0; }

KVEDM_API HANDLE_REC_struct *EDM_IsVar(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  return IsClass(rec, DM_CLASS_VAR) ? rec : nullptr;
}

// A record returned here would also be returned by EDM_IsVar, so it can go to the variable
// accessors below.
KVEDM_API HANDLE_REC_struct *EDM_IsExpr(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  return IsExprRec(rec) ? rec : nullptr;
}

// The fields of the info block; without one, 0, null or the not-data value.
KVEDM_API uint16_t EDM_VarGetAuth(HANDLE_REC_struct *var) { return InfoField(var, &VARINFO::auth, 0); }
KVEDM_API int16_t EDM_VarGetDataType(HANDLE_REC_struct *var) { return InfoField(var, &VARINFO::dataType, 0); }
KVEDM_API int32_t EDM_VarGetDBObjClass(HANDLE_REC_struct *var) { return InfoField(var, &VARINFO::dbObjClass, 0); }
KVEDM_API int32_t EDM_VarGetDBDataType(HANDLE_REC_struct *var) { return InfoField(var, &VARINFO::storage, 0); }
// DM_PairedListCreate refuses a variable as its source when this gives null.
KVEDM_API HANDLE_REC_struct *EDM_VarGetDimList(HANDLE_REC_struct *var) {
  return InfoField(var, &VARINFO::dimList, nullptr);
}
KVEDM_API HANDLE_REC_struct *EDM_VarGetVarList(HANDLE_REC_struct *var) {
  return InfoField(var, &VARINFO::varList, nullptr);
}
KVEDM_API HANDLE_REC_struct *EDM_VarGetFormula(HANDLE_REC_struct *var) {
  return InfoField(var, &VARINFO::formula, nullptr);
}
KVEDM_API DM_DATA EDM_VarGetMin(HANDLE_REC_struct *var) { return InfoField(var, &VARINFO::minimum, NotData()); }
KVEDM_API DM_DATA EDM_VarGetMax(HANDLE_REC_struct *var) { return InfoField(var, &VARINFO::maximum, NotData()); }
// The result may be a database instead of a DF record, so test its class before use, as
// EDM_VarGetDB does.
KVEDM_API HANDLE_REC_struct *EDM_VarGetDF(HANDLE_REC_struct *var) { return DMVarObj::ObjGetDF(var); }

// A DF record leads on to its database; anything else is tested as a database itself. That second
// case matters for expressions, whose df field EDM_ExprCreate fills with the database. The final
// class test also turns a missing record into null.
KVEDM_API HANDLE_REC_struct *EDM_VarGetDB(HANDLE_REC_struct *var) {
  HANDLE_REC_struct *df = EDM_VarGetDF(var);
  HANDLE_REC_struct *db = IsClass(df, DM_CLASS_DF) ? kdm::DFGetDB(df) : df;
  return IsClass(db, DM_CLASS_DB) ? db : nullptr;
}
