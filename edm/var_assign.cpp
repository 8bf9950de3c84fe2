// Module EDMVAR1: value assignment. Each cell becomes its query line ended by "=-" and the
// value's text on the lines after it: template 300 for NA, a decimal long, the number text,
// or a text ("-" alone, then its lines, quoted and escaped unless the variable's storage
// code is 3). All cells of one call go in one script; a refused cell sends nothing.
#include <string>
#include <vector>

#include "edmgen.h"
#include "format.h"
#include "number_text.h"
#include "objects.h"
#include "query_line.h"
#include "server.h"
#include "var_common.h"
#include "var_work.h"

using namespace edm;

namespace {

// Measured on the raw line, before EscapeLiteral and the quotes lengthen it: 498 characters pass,
// 499 are refused.
constexpr size_t kLongestTextLine = 498;


// Holds a text line that VarWriteValue makes itself, so that it is destroyed on every way out. A
// text that came in with the value belongs to the caller and must never be put in rec.
struct OwnedLine {
  HANDLE_REC_struct *rec = nullptr;
  ~OwnedLine() {
    if (rec) (void)BDM_ObjDestroy(rec);
  }
};

// Appends the text form of a text value; 0 or the failed site (6 the "-" line, 7 a line).
uint16_t WriteText(HANDLE_REC_struct *script, HANDLE_REC_struct *text, bool quote) {
  // All lines are read before the first is appended, so a text that cannot be read adds nothing to
  // the script.
  std::vector<std::string> lines;
  if (!TextLines(text, lines)) return 7;
  if (!AppendLine(script, "-")) return 6;
  // An empty text is an empty literal: a lone "-" would continue into the next statement.
  if (lines.empty() || (lines.size() == 1 && lines[0].empty())) return AppendLine(script, quote ? "''" : "") ? 0 : 7;
  // A refusal in this loop leaves the "-" line and earlier text lines in the script. The callers
  // therefore have to discard the whole script on failure and may not go on appending to it.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    // A line break would start a statement of its own; a longer line would be cut.
    if (l.find_first_of("\r\n") != std::string::npos || l.size() > kLongestTextLine) return 7;
    // The opening quote goes on the first line only and the closing one on the last, with "-"
    // continuing each line before it. The quoted lines ab and cd become "'ab-" and "cd'"; a single
    // line ab becomes "'ab'".
    std::string out = (i == 0 && quote ? "'" : "") + (quote ? EscapeLiteral(l.c_str()) : l);
    out += i + 1 < lines.size() ? "-" : (quote ? "'" : "");
    if (!AppendLine(script, out)) return 7;
  }
  return 0;
}

}  // namespace

namespace edm {

// Appends one cell to the script and sends nothing; the script stays the caller's. All checks of
// the variable and the value come before the first append, but a later failure can leave a partial
// statement, so any nonzero result means the script must not be sent. The argument b is the base
// to which the site numbers of the reports are added.
int16_t VarWriteValue(HANDLE_REC_struct *var, HANDLE_REC_struct *pl, DM_DATA value, HANDLE_REC_struct *script,
                      uint16_t b, int16_t, bool quote, QueryParts &parts) {
  StatusScope status;
  auto at = [&](uint16_t site) { return static_cast<uint16_t>(b + site); };
  auto refuse = [&](int16_t k, uint16_t message, uint16_t site) {
    ReportCheck(k, message, at(site));
    return status.RejectedStatus();
  };
  auto failCall = [&](int16_t k, uint16_t message, uint16_t site) {
    ReportCall(k, message, at(site));
    return status.RejectedStatus();
  };
  if (IsFormulaVar(var)) return refuse(kind::Bad, 9, 9);
  if (IsPrivateObj(var)) return refuse(kind::Bad, 37, 0);
  if (BDM_IsObjLocked(var)) return refuse(kind::Bad, 39, 1);
  if (!(EDM_VarGetAuth(var) & DM_VARAUTH_SETVALUES)) return refuse(kind::Rule, 2, 2);
  const int cls = DM_PDataGetDataClass(&value);
  int16_t type = EDM_VarGetDataType(var);
  // A type 5 variable of class 3, the kind DM_VarCreate makes, is checked by the value it is
  // given: a text as type 3, a number as 3072, a long as 2048. Type 5 thus reaches the branch for
  // longs below only for variables of another class.
  if (type == 5 && EDM_VarGetDBObjClass(var) == 3) {
    if (cls == DM_DATACLASS_HANDLE) type = 3;
    else if (cls == DM_DATACLASS_NUMBER) type = 3072;
    else if (cls == DM_DATACLASS_LONG) type = 2048;
  }
  // Declared at this level because WriteText reads the text near the end of the method; in an
  // inner block the line would be gone by then.
  OwnedLine made;
  HANDLE_REC_struct *text = nullptr;
  std::string one;  // the one-line value, when not a text
  // This data class holds more than NA. The no-data value that SetValues starts each cell with
  // also lands here and is refused.
  if (cls == DM_DATACLASS_NAN) {
    if (!IsNA(value)) return refuse(kind::Bad, 60, 5);
    if (!TemplateLine(300, 20, one)) return failCall(kind::Bad, 60, 8);
  } else if (cls == DM_DATACLASS_HANDLE) {
    if (!DM_PIsDataText(&value) || type != 3) return refuse(kind::Bad, 60, 5);
    text = BDM_HndGetPtr(DM_PDataToHandle(&value));
  } else if (cls == DM_DATACLASS_NUMBER) {
    // A number is taken only by type 3072, while a long is also accepted there and written as a
    // decimal by the last branch for longs.
    if (type != 3072 || !NumberText(value, one)) return refuse(kind::Bad, 60, 5);
  } else if (cls == DM_DATACLASS_LONG) {
    const int32_t v = DM_PDataToLong(&value);
    if (type == 5) {
      HANDLE_REC_struct *dims = EDM_VarGetDimList(var);
      // A position has a meaning only along one dimension, so a variable with none or several
      // leaves dim null and the value is refused.
      HANDLE_REC_struct *dim = BDM_HandleListGetCount(dims) == 1 ? BDM_HandleListGetNth(dims, 0) : nullptr;
      if (dim == nullptr || v < 0 || v >= EDM_DimGetCount(dim)) return refuse(kind::Bad, 60, 5);
      // Positions count from 0 here and from 1 in the script. With 10 positions, 0 is written as 1
      // and 9 as 10, while 10 is refused above.
      one = Decimal(static_cast<int64_t>(v) + 1);
    } else if (type == 3) {
      // A long given to a text variable goes through WriteText like any other text, so it gets the
      // same quoting: 12 becomes the line "-" and then "'12'".
      if ((made.rec = text = BDM_TextLineCreate(Decimal(v).c_str(), 0, script->heap, 0, 0, 0)) == nullptr)
        return failCall(kind::Bad, 48, 3);
    } else if (type == 2048 && EDM_VarGetDBDataType(var) == 3) {
      std::string word;
      // Zero takes template 334 and every other long, negative ones included, takes 333. The
      // callers pass quote as false for storage code 3, so the word is written without quotes.
      if (!TemplateLine(v == 0 ? 334 : 333, 20, word) ||
          (made.rec = text = BDM_TextLineCreate(word.c_str(), 0, script->heap, 0, 0, 0)) == nullptr)
        return failCall(kind::Bad, 48, 4);
    } else {
      one = Decimal(v);
    }
  } else {
    return refuse(kind::Bad, 60, 5);
  }
  // Placed after all conversions of the value, so a refused value leaves no query line behind. The
  // "=-" at its end makes the value's first line part of the same statement.
  if (MakeQueryLine(parts, HandleOf(pl), script, nullptr, "=-", var->handle, kLibEDM, at(10)) != 0)
    return status.RejectedStatus();
  if (text != nullptr) {
    if (const uint16_t site = WriteText(script, text, quote)) return failCall(kind::Bad, 60, site);
  } else if (!AppendLine(script, one)) {
    return failCall(kind::Bad, 60, 8);
  }
  return status.Status();
}

}  // namespace edm

namespace {

// Writes and sends one cell. It reports each failure where it happens and hands back only the
// status.
int16_t SetValue(HANDLE_REC_struct *var, HANDLE_REC_struct *pl, DM_DATA value, int16_t notify) {
  constexpr uint16_t f = 55;
  StatusScope status;
  // The variable is passed by address and may be null on entry, as DM_VarSetValue gives null for
  // handle 0. Everything below uses what this call leaves in var, so nothing may read var before
  // it.
  if (EDM_ValidQDRandVar(&var, pl, kLibEDM, f, value, 1) != 0) return status.RejectedStatus();
  HANDLE_REC_struct *script = NewScript(nullptr, var->heap);
  if (script == nullptr) return ReportCall(kind::Bad, 122, Loc(f, 20)), status.RejectedStatus();
  QueryParts parts;
  if (VarWriteValue(var, pl, value, script, Loc(f, 30), notify, EDM_VarGetDBDataType(var) != 3, parts) != 0) {
    (void)BDM_ObjDestroy(script);
    return status.RejectedStatus();
  }
  // Once this succeeds the transmission owns the script, so only xmit is destroyed from here on.
  // When it gives null the script is still ours and has to be destroyed here.
  HANDLE_REC_struct *xmit = kdm::XmitCreate(EDM_VarGetDB(var), script, var->heap);
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    return ReportCall(kind::Server, 43, Loc(f, 21)), status.RejectedStatus();
  }
  // Read while xmit still exists, because both the message and the returned status depend on it
  // after that.
  const bool refused = kdm::Refused(xmit);
  if (notify && !refused) (void)BDM_ObjTaskMsg(TaskHandle(var->handle), DM_TASKMSG_VARCHANGED, 0, var->handle, 14);
  (void)BDM_ObjDestroy(xmit);
  return refused ? status.RejectedStatus() : status.Status();
}

// Gathers all cells in one script and sends it once. An error in any cell discards the script, so
// the cells before it do not reach the server either.
int16_t SetValues(HANDLE_REC_struct *var, HANDLE_REC_struct *list, HANDLE_REC_struct *values, uint32_t heap,
                  int16_t notify) {
  constexpr uint16_t f = 47;
  StatusScope status;
  HANDLE_REC_struct *script = NewScript(nullptr, heap);
  if (script == nullptr) return ReportCall(kind::Bad, 122, Loc(f, 20)), status.RejectedStatus();
  // Collects each changed variable once, for the message at the end.
  HANDLE_REC_struct *changed = BDM_HandleListCreate(DM_CLASS_VAR, 0, DM_OBJF_PRIVATE, heap, 0, 0);
  if (changed == nullptr) {
    (void)BDM_ObjDestroy(script);
    return ReportCall(kind::Bad, 33, Loc(f, 21)), status.RejectedStatus();
  }
  // For use only until XmitCreate has succeeded: after that the script belongs to the
  // transmission, and destroying it here would destroy it twice.
  auto fail = [&]() {
    (void)BDM_ObjDestroy(script);
    (void)BDM_ObjDestroy(changed);
    return status.RejectedStatus();
  };
  HANDLE_REC_struct *db = nullptr, *last = nullptr;
  QueryParts parts;
  const int32_t n = BDM_HandleListGetCount(list);
  for (int32_t i = 0; i < n; ++i) {
    HANDLE_REC_struct *pl = BDM_HandleListGetNth(list, i);
    // The result of the read below is ignored. Starting from the no-data value means that a failed
    // read leaves a defined value, which VarWriteValue refuses, and not the value of the cell
    // before.
    DM_DATA value = NoDataValue();
    (void)BDM_DataListGetNth(values, i, &value);
    // Set again for every cell, since the next call may change it. Without this, a call with no
    // variable of its own would carry one cell's variable into the next.
    HANDLE_REC_struct *v = var;
    if (EDM_ValidQDRandVar(&v, pl, kLibEDM, f, value, 1) != 0) return fail();
    // One script reaches one database: cells of another would be written into the wrong one.
    if (v != last) {
      HANDLE_REC_struct *its = EDM_VarGetDB(v);
      // The first cell only sets db, as there is nothing yet to compare it with.
      if (i > 0 && its != db) return ReportCheck(kind::Rule, 34, Loc(f, 24)), fail();
      db = its;
    }
    if (VarWriteValue(v, pl, value, script, Loc(f, 30), notify, EDM_VarGetDBDataType(v) != 3, parts) != 0)
      return fail();
    // Comparing with last spares the search for runs of the same variable, and the lookup catches
    // one that returns later. Cells of A, A, B, A leave the list A, B.
    if (v != last && BDM_HandleListLookup(changed, 0, -1, v, 0) < 0 && BDM_HandleListInsert(changed, -1, v, 1) != 0)
      return ReportCall(kind::Bad, 41, Loc(f, 22)), fail();
    last = v;
  }
  // The whole script goes to db, the one database that every cell was held to in the loop.
  HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
  if (xmit == nullptr) {
    ReportCall(kind::Server, 43, Loc(f, 23));
    return fail();
  }
  const bool refused = kdm::Refused(xmit);
  // last is null only when the list held no cells, and then there is no variable to tell about.
  if (notify && !refused && last != nullptr) {
    // Several variables are announced by the handle of the list, a single one by its own handle
    // and the message for one variable, just as SetValue does.
    if (BDM_HandleListGetCount(changed) > 1)
      (void)BDM_ObjTaskMsg(TaskHandle(changed->handle), DM_TASKMSG_VARSCHANGED, 0, changed->handle, 14);
    else
      (void)BDM_ObjTaskMsg(TaskHandle(last->handle), DM_TASKMSG_VARCHANGED, 0, last->handle, 14);
  }
  (void)BDM_ObjDestroy(xmit);
  (void)BDM_ObjDestroy(changed);
  return refused ? status.RejectedStatus() : status.Status();
}

}  // namespace

// Handles of 0 become null records and are left to the checks in SetValue. The strings and vectors
// used below can throw, and the handler turns that into a report and a status so that no exception
// leaves the exported function.
KVEDM_API int16_t DM_VarSetValue(uint32_t var, uint32_t pairedList, DM_DATA value, int16_t notify) {
  StatusScope status;
  try {
    return SetValue(var ? BDM_HndGetPtr(var) : nullptr, pairedList ? BDM_HndGetPtr(pairedList) : nullptr, value,
                    notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(55, 20), kClassCall, kSevInfo);
    return status.RejectedStatus();
  }
}

KVEDM_API int16_t DM_VarSetValues(uint32_t var, uint32_t pairedLists, uint32_t values, uint32_t, int16_t notify) {
  constexpr uint16_t f = 47;
  StatusScope status;
  try {
    HANDLE_REC_struct *list = BDM_IsHandleList(pairedLists);
    if (list == nullptr) return ReportCheck(kind::Bad, 5, Loc(f, 11)), status.RejectedStatus();
    HANDLE_REC_struct *data = BDM_IsDataList(values);
    if (data == nullptr) return ReportCheck(kind::Bad, 26, Loc(f, 12)), status.RejectedStatus();
    // SetValues takes its cell count from the list and reads the values by the same index, so the
    // two must be equally long.
    if (BDM_HandleListGetCount(list) != BDM_DataListGetCount(data))
      return ReportCheck(kind::Rule, 36, Loc(f, 14)), status.RejectedStatus();
    HANDLE_REC_struct *v = nullptr;
    // Handle 0 is allowed and leaves v null; the variable is then settled cell by cell from the
    // paired lists. A handle other than 0 has to name a variable.
    if (var != 0 && (v = EDM_IsVar(var)) == nullptr)
      return ReportCheck(kind::Bad, 9, Loc(f, 15)), status.RejectedStatus();
    return SetValues(v, list, data, BDM_ObjGetHeap(TaskHandle(pairedLists)), notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(f, 20), kClassCall, kSevInfo);
    return status.RejectedStatus();
  }
}
