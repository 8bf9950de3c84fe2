// Module EDMVAR1: the check of a variable against a paired list (and of a value against
// the variable), and the query line of a cell: the prefix, the name, and each dimension of
// the variable with its 1-based position or template 281 for an open one; an expression
// is written as template 257 and its formula lines, each continued, then the items.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "edmgen.h"
#include "objects.h"
#include "pairs.h"
#include "query_line.h"
#include "var_common.h"

using namespace edm;

namespace {

// The length of a text value in characters (its terminator not counted).
int32_t TextLength(const DM_DATA &v) {
  const int32_t n = DM_TextGetLength(DM_PDataToHandle(&v), 0, -1);
  // A returned length of 4 means 3 characters; zero or a negative result counts as an empty text.
  return n > 0 ? n - 1 : 0;
}

// The position of the variable's j-th dimension in the paired list, -1 for open.
int32_t PositionOf(HANDLE_REC_struct *pl, HANDLE_REC_struct *def, HANDLE_REC_struct *dim, int32_t j) {
  if (pl == nullptr) return -1;
  // A paired list with a defining variable is read by the dimension's own index j. Without one,
  // its dimensions may stand in another order, so the dimension is looked up first, and one that
  // is not found counts as open.
  if (def != nullptr) return pairs::NthIndex(pl, j);
  const int32_t k = BDM_HandleListLookup(pairs::Dims(pl), 0, -1, dim, 0);
  return k < 0 ? -1 : pairs::NthIndex(pl, k);
}

}  // namespace

// Checks the paired list against the variable and, when check is set, the value against the
// variable's type and limits. The variable is both input and output: a null *var is filled from
// the paired list's definition, and it stays filled even if a later check refuses.
KVEDM_API int16_t EDM_ValidQDRandVar(HANDLE_REC_struct **var, HANDLE_REC_struct *pl, uint16_t library,
                                     int16_t functionId, DM_DATA value, int16_t check) {
  StatusScope status;
  const uint16_t f = static_cast<uint16_t>(functionId);
  auto at = [&](uint16_t site) { return Loc(f, site); };
  auto refuse = [&](int16_t k, uint16_t message, uint16_t site, uint16_t severity = kSevError) {
    Report(k, message, at(site), kClassCheck, severity, library);
    return status.RejectedStatus();
  };
  if (var == nullptr) return 1;
  HANDLE_REC_struct *def = nullptr;
  if (pl != nullptr) {
    if (!pairs::IsPairedList(pl)) return refuse(kind::Bad, 7, 0);
    def = pairs::Def(pl);
  }
  if (*var == nullptr) *var = def;
  HANDLE_REC_struct *v = *var;
  if (!IsClass(v, DM_CLASS_VAR)) return refuse(kind::Bad, 9, 1);
  if (def != nullptr && def != v) return refuse(kind::Rule, 34, 2);
  HANDLE_REC_struct *dims = EDM_VarGetDimList(v);
  if (pl != nullptr && dims == nullptr) return refuse(kind::Rule, 37, 3);
  // Without a defining variable the dimensions must match as a set: equal counts, and each one of
  // the list found in the variable. A list of (B, A) therefore passes for a variable of (A, B),
  // and PositionOf sorts out the order.
  if (pl != nullptr && def == nullptr) {
    HANDLE_REC_struct *own = pairs::Dims(pl);
    const int32_t n = BDM_HandleListGetCount(own);
    bool same = n == BDM_HandleListGetCount(dims);
    for (int32_t i = 0; same && i < n; ++i) same = BDM_HandleListLookup(dims, 0, -1, BDM_HandleListGetNth(own, i), 0) >= 0;
    if (!same) return refuse(kind::Bad, 7, 4);
  }
  // With check at 0 the value is never looked at, so the caller may pass anything there.
  if (!check) return status.Status();
  if (IsExprVar(v)) return refuse(kind::Rule, 50, 5);
  (void)Heap_Lock(v->data);
  int16_t result = 0;
  // The loop runs once; each break leaves through the Heap_Unlock below. A return from inside
  // would keep the heap locked, since info points into it.
  do {
    const VARINFO *info = InfoOf<VARINFO>(v);
    int16_t type = info->dataType;
    const int cls = DM_PDataGetDataClass(&value);
    // Here the variable's own type does not settle the kind of value, so the type is taken from
    // the value's class: a handle is checked as text, a long as 2048, and the rest as 3072, which
    // must then be a number.
    if (type == 5 && info->dbObjClass == 3)
      type = cls == DM_DATACLASS_HANDLE ? 3 : cls == DM_DATACLASS_LONG ? 2048 : 3072;
    // NA is settled before the type and limit tests; it needs the permission bit and is not
    // compared with the limits.
    if (IsNA(value)) {
      if (!(info->auth & DM_VARAUTH_NAVALUE)) result = refuse(kind::Bad, 60, 6);
      break;
    }
    const bool text = type == 3 || type == 4;
    if ((type == 2048 && cls != DM_DATACLASS_LONG) || (text && !DM_PIsDataText(&value)) ||
        (type == 3072 && cls != DM_DATACLASS_NUMBER)) {
      result = refuse(kind::Bad, 60, 6);
      break;
    }
    // Both limits are inclusive. For text the length counts: with a minimum of 4, a text of 3
    // characters is below and one of 4 is accepted. An NA limit, or one whose class does not fit
    // the type, does not restrict the value.
    auto below = [&](const DM_DATA &limit) {
      if (IsNA(limit)) return false;
      if (text) return IsLong(limit) && TextLength(value) < DM_PDataToLong(&limit);
      if (type == 2048) return IsLong(limit) && DM_PDataToLong(&value) < DM_PDataToLong(&limit);
      if (type == 3072) return IsNumber(limit) && value < limit;
      return false;
    };
    auto above = [&](const DM_DATA &limit) {
      if (IsNA(limit)) return false;
      if (text) return IsLong(limit) && TextLength(value) > DM_PDataToLong(&limit);
      if (type == 2048) return IsLong(limit) && DM_PDataToLong(&value) > DM_PDataToLong(&limit);
      if (type == 3072) return IsNumber(limit) && value > limit;
      return false;
    };
    if (below(info->minimum)) result = refuse(kind::Rule, 11, 7, kSevInfo);
    else if (above(info->maximum)) result = refuse(kind::Rule, 12, 8, kSevInfo);
  } while (false);
  Heap_Unlock(v->data);
  return result ? result : status.Status();
}

namespace edm {

// Fills the quoted names of the variable and its dimensions, and keeps them while the same record
// is asked for again. The record pointer is the only key, so a QueryParts must not be kept across
// a change of the variable's name or dimensions.
void QueryParts::For(HANDLE_REC_struct *v) {
  if (v == var) return;
  // If an allocation throws below, var stays null and the next call fills everything anew instead
  // of using half a set.
  var = nullptr;  // half filled until the end
  name.clear();
  dims.clear();
  (void)QuoteName(SlotName(v, 0).c_str(), name);
  HANDLE_REC_struct *list = EDM_VarGetDimList(v);
  const int32_t n = list ? BDM_HandleListGetCount(list) : 0;
  dims.reserve(static_cast<size_t>(n > 0 ? n : 0));
  // The room is an estimate used only to reserve memory; a longer line still grows as needed.
  room = name.size() + 2;
  for (int32_t j = 0; j < n; ++j) {
    Dim d{BDM_HandleListGetNth(list, j), {}};
    if (d.rec != nullptr) (void)QuoteName(SlotName(d.rec, 0).c_str(), d.name);
    room += d.name.size() + 13;
    dims.push_back(std::move(d));
  }
  var = v;
}

// Appends the query for one cell to the script. An explicit varHandle wins over the paired list's
// defining variable. On failure, lines already appended stay in the script, so the caller must not
// send it as a complete query.
int16_t MakeQueryLine(QueryParts &parts, uint32_t plHandle, HANDLE_REC_struct *script, const char *prefix,
                      const char *suffix, uint32_t varHandle, uint16_t library, uint16_t base) {
  StatusScope status;
  auto fail = [&](uint16_t site) {
    // The caller's base is added to the site, so that reports point to the calling function.
    Report(kind::Bad, 60, static_cast<uint16_t>(base + site), kClassCall, kSevInfo, library);
    return status.Status() ? status.Status() : int16_t{1};
  };
  try {
    HANDLE_REC_struct *pl = plHandle ? BDM_HndGetPtr(plHandle) : nullptr;
    HANDLE_REC_struct *def = pl ? pairs::Def(pl) : nullptr;
    HANDLE_REC_struct *var = varHandle ? BDM_HndGetPtr(varHandle) : def;
    if (!IsClass(var, DM_CLASS_VAR) || script == nullptr) return fail(2);
    parts.For(var);
    std::string line;
    // Room for the whole line at once: the name, each dimension's name and a position.
    line.reserve(parts.room + (prefix ? std::min<size_t>(std::strlen(prefix), 497) : 0) + (suffix ? std::strlen(suffix) : 0));
    // Only the first 497 bytes of the prefix are used; the suffix is taken whole.
    if (prefix) line.assign(prefix, std::min<size_t>(std::strlen(prefix), 497));
    const bool expr = IsExprVar(var);
    if (!expr) {
      line += parts.name;
    } else {
      // Head, then each formula line continued; an expression without dimensions closes
      // its items at once, so that the server reads one form of query.
      std::string head;
      if (!TemplateLine(257, 20, head) || !AppendLine(script, line + head + "-")) return fail(0);
      std::vector<std::string> lines;
      (void)TextLines(EDM_VarGetFormula(var), lines);
      for (const std::string &l : lines)
        if (!AppendLine(script, l + "-")) return fail(1);
      // The prefix has already gone out with the head, so the items of an expression start on an
      // empty line.
      line.clear();
    }
    const size_t n = parts.dims.size();
    if (n > 0) {
      // For a variable SALES with TIME at position 4 and GEOG open, the line reads SALES(TIME 5
      // GEOG, then the text of template 281 and the closing bracket, leaving aside any quoting of
      // names. An expression gets only the closing bracket here.
      if (!expr) line += "(";
      for (size_t j = 0; j < n; ++j) {
        const QueryParts::Dim &d = parts.dims[j];
        if (d.rec == nullptr) return fail(2);
        const int32_t pos = PositionOf(pl, def, d.rec, static_cast<int32_t>(j));
        if (j > 0) line += ' ';
        line += d.name;
        line += ' ';
        if (pos >= 0) {
          // Positions in the paired list count from 0 and those in the query from 1, so 0 is
          // written as 1.
          AppendDecimal(line, static_cast<int64_t>(pos) + 1);
        } else {
          std::string open;
          if (!TemplateLine(281, 20, open, {d.name.c_str()})) return fail(2);
          line += open;
        }
      }
      line += ")";
    } else if (expr) {
      line += ")";
    }
    if (suffix) line += suffix;
    if (!line.empty() && !AppendLine(script, line)) return fail(2);
  } catch (const std::exception &) {
    // An exception, such as failed memory, ends as an ordinary failure and does not leave through
    // the exported function.
    return fail(2);
  }
  return status.Status();
}

}  // namespace edm

KVEDM_API int16_t EDM_MakeQDR(uint32_t plHandle, HANDLE_REC_struct *script, const char *prefix, const char *suffix,
                              uint32_t varHandle, uint16_t library, uint16_t base) {
  // The parts live for this one call. Code that writes many lines for the same variable can call
  // MakeQueryLine with one QueryParts and have the names quoted once.
  QueryParts parts;
  return MakeQueryLine(parts, plHandle, script, prefix, suffix, varHandle, library, base);
}
