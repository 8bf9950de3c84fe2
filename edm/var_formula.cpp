// Module EDMVAR1: the change of a variable's formula. A formula variable's new formula goes
// to the server (template 282, then 274 with the first line and the others continuing it);
// an expression is described again and takes the data type, storage code and dimensions
// of the reply. The local formula changes only once the server has it.
#include <string>
#include <vector>

#include "edmgen.h"
#include "objects.h"
#include "server.h"
#include "var_common.h"
#include "var_work.h"

using namespace edm;

namespace {

constexpr uint16_t f = 54;

// Replaces the lines of the variable's formula by those of `formula`. The new lines go in
// behind the old ones first, so that a failed insertion leaves the old formula whole
// (false); a failed deletion of the old lines keeps the old text, unreported.
bool ReplaceFormulaText(HANDLE_REC_struct *var, HANDLE_REC_struct *formula) {
  HANDLE_REC_struct *text = EDM_VarGetFormula(var);
  if (text == nullptr) return false;
  const int32_t old = BDM_TextGetCount(text);
  if (old < 0) return false;
  if (BDM_ScriptInsertText(text, -1, formula) != 0) {
    if (BDM_TextGetCount(text) > old) (void)BDM_TextDelete(text, old, -1);
    return false;
  }
  if (old > 0 && BDM_TextDelete(text, 0, old) != 0) (void)BDM_TextDelete(text, old, -1);
  return true;
}

// The new dimension list of an expression (null for none); false when it could not be made.
bool NewDimList(HANDLE_REC_struct *var, HANDLE_REC_struct *dims, HANDLE_REC_struct *&out) {
  out = nullptr;
  if (dims == nullptr) return true;
  if (IsClass(dims, DM_CLASS_DIM)) {
    out = BDM_HandleListCreate(DM_CLASS_DIM, 0xC800, DM_OBJF_PRIVATE, var->heap, var->handle, 0);
    if (out == nullptr) return ReportCall(kind::Bad, 33, Loc(f, 22)), false;
    if (BDM_HandleListInsert(out, 0, dims, 1) != 0) {
      (void)BDM_ObjDestroy(out);
      out = nullptr;
      return ReportCall(kind::Bad, 41, Loc(f, 23)), false;
    }
    return true;
  }
  out = BDM_ObjCopy(dims, var->heap, 1, 0, DM_OBJF_PRIVATE, 0xC807, var);
  if (out == nullptr) return ReportCall(kind::Bad, 4, Loc(f, 24)), false;
  return true;
}

void ChangeExpression(HANDLE_REC_struct *var, HANDLE_REC_struct *formula, int16_t notify) {
  HANDLE_REC_struct *db = EDM_VarGetDB(var);
  HANDLE_REC_struct *script = nullptr;
  if (FormulaDescribeScript(nullptr, formula, &script, f, var->heap) != 0 || script == nullptr) {
    ReportCall(kind::Rule, 54, Loc(f, 20));
    return;
  }
  HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, var->heap);
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    ReportCall(kind::Server, 43, Loc(f, 21));
    return;
  }
  int32_t pos = 0;
  bool inStep = true;
  ExprDescription d;
  // A formula the server does not accept leaves the expression as it was.
  if (FormulaParseReply(db, kdm::ReplyData(xmit), f, &pos, d, inStep) == 0 && d.valid) {
    HANDLE_REC_struct *list = nullptr;
    const bool made = NewDimList(var, d.dims, list);
    if (IsClass(d.dims, DM_CLASS_HANDLELIST)) (void)BDM_ObjDestroy(d.dims);
    if (made) {
      VARINFO *info = InfoOf<VARINFO>(var);
      (void)Heap_Lock(var->data);
      HANDLE_REC_struct *old = info->dimList;
      info->dimList = list;
      info->dataType = d.type;
      info->storage = d.storage;
      Heap_Unlock(var->data);
      if (old != nullptr) (void)BDM_ObjDestroy(old);
      if (!ReplaceFormulaText(var, formula)) ReportCall(kind::Bad, 61, Loc(f, 25));
      if (notify) (void)BDM_ObjTaskMsg(TaskHandle(var->handle), DM_TASKMSG_VARCHANGED, 0, var->handle, 14);
    }
  }
  (void)BDM_ObjDestroy(xmit);
}

void ChangeFormulaVariable(HANDLE_REC_struct *var, HANDLE_REC_struct *formula, int16_t notify) {
  std::string name, line;
  (void)QuoteName(SlotName(var, 0).c_str(), name);
  HANDLE_REC_struct *script = nullptr;
  if (!TemplateLine(282, 50, line, {name.c_str()}) || (script = NewScript(line.c_str(), var->heap)) == nullptr) {
    ReportCall(kind::Bad, 122, Loc(f, 26));
    return;
  }
  std::vector<std::string> lines;
  if (!TextLines(formula, lines) || lines.empty()) lines.assign(1, "");
  bool ok = TemplateLine(274, 50, line, {lines[0].c_str()});
  for (size_t i = 1; ok && i < lines.size(); ++i) {
    line += "-";
    ok = AppendLine(script, line);
    line = lines[i];
  }
  if (!ok) {
    ReportCall(kind::Bad, 60, Loc(f, 27));
    (void)BDM_ObjDestroy(script);
    return;
  }
  if (!AppendLine(script, line)) {
    ReportCall(kind::Bad, 60, Loc(f, 28));
    (void)BDM_ObjDestroy(script);
    return;
  }
  HANDLE_REC_struct *xmit = kdm::XmitCreate(EDM_VarGetDB(var), script, var->heap);
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    ReportCall(kind::Server, 43, Loc(f, 29));
    return;
  }
  // A formula the server refused stays out of the local model too.
  if (!kdm::Refused(xmit)) {
    if (!ReplaceFormulaText(var, formula)) ReportCall(kind::Bad, 61, Loc(f, 30));
    if (notify) (void)BDM_ObjTaskMsg(TaskHandle(var->handle), DM_TASKMSG_VARCHANGED, 0, var->handle, 14);
  }
  (void)BDM_ObjDestroy(xmit);
}

}  // namespace

KVEDM_API int16_t EDM_VarSetFormula(HANDLE_REC_struct *var, HANDLE_REC_struct *formula, int16_t notify) {
  StatusScope status;
  if (var == nullptr || formula == nullptr) return 1;
  try {
    if (IsExprVar(var))
      ChangeExpression(var, formula, notify);
    else
      ChangeFormulaVariable(var, formula, notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(f, 20), kClassCall, kSevInfo);
  }
  return status.Status();
}

KVEDM_API int16_t DM_VarSetFormula(uint32_t var, uint32_t formula, int16_t notify) {
  StatusScope status;
  HANDLE_REC_struct *rec = EDM_IsVar(var);
  if (rec == nullptr) return ReportCheck(kind::Bad, 9, Loc(f, 0)), status.RejectedStatus();
  auto refuse = [&](int16_t k, uint16_t message, uint16_t location) {
    ReportCheck(k, message, location);
    return status.RejectedStatus();
  };
  if (!IsFormulaVar(rec)) return refuse(kind::Rule, 13, Loc(f, 1));
  if (!(EDM_VarGetAuth(rec) & DM_VARAUTH_SETFORMULA)) return refuse(kind::Rule, 2, Loc(f, 2));
  if (IsPrivateObj(rec)) return refuse(kind::Bad, 37, Loc(f, 3));
  if (BDM_IsObjLocked(rec)) return refuse(kind::Bad, 39, 5604);
  HANDLE_REC_struct *text = BDM_HndGetPtr(formula);
  const bool line = IsClass(text, DM_CLASS_TEXTLINE);
  const bool lines = IsClass(text, DM_CLASS_HANDLELIST) && text->classFlags == DM_TEXT_CLASSFLAGS &&
                     BDM_HandleListGetCount(text) >= 1;
  if (!line && !lines) return refuse(kind::Bad, 23, Loc(f, 3));
  (void)EDM_VarSetFormula(rec, text, notify);
  const int16_t s = status.Status();
  return s < 1 ? int16_t{0} : s;
}
