// Module EDMVAR1: value queries. Every cell asked in one call goes in one script of query
// lines to the server; a value that is data is copied into the caller's heap (a text
// outlives the transmission), a not-data code comes back as it came.
#include <string>
#include <vector>

#include "edmgen.h"
#include "objects.h"
#include "query_line.h"
#include "server.h"
#include "var_common.h"

using namespace edm;

namespace {


// Used for single and multiple queries alike, so the lines of both start with the same text.
bool QueryPrefix(std::string &prefix) { return TemplateLine(278, 100, prefix); }

// The result starts as no data and is replaced only when a value was read, so each failure returns
// no data after its clean-up.
DM_DATA GetValue(HANDLE_REC_struct *var, HANDLE_REC_struct *pl, uint32_t heap) {
  constexpr uint16_t f = 45;
  DM_DATA result = NoDataValue();
  HANDLE_REC_struct *script = NewScript(nullptr, heap);
  if (script == nullptr) return ReportCall(kind::Bad, 122, Loc(f, 20)), result;
  std::string prefix;
  (void)QueryPrefix(prefix);
  if (EDM_MakeQDR(HandleOf(pl), script, prefix.c_str(), nullptr, var->handle, kLibEDM, Loc(f, 30)) != 0) {
    (void)BDM_ObjDestroy(script);
    return result;
  }
  HANDLE_REC_struct *xmit = kdm::XmitCreate(EDM_VarGetDB(var), script, heap);
  // The script is destroyed here only if no transmission was made from it; after that, destroying
  // the transmission is all the clean-up there is.
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    return ReportCall(kind::Server, 43, Loc(f, 21)), result;
  }
  HANDLE_REC_struct *data = kdm::ReplyData(xmit);
  DM_DATA v;
  if (data == nullptr) {
    ReportCall(kind::Server, 53, Loc(f, 22));
  } else if (BDM_DataListGetNth(data, 0, &v) != 0) {
    ReportCall(kind::Bad, 135, Loc(f, 23));
  } else {
    // The copy must be made before the transmission is destroyed, since the value may refer to a
    // text inside the reply.
    result = DM_PIsDataData(&v) ? DM_DataCopy(v, heap) : v;
  }
  (void)BDM_ObjDestroy(xmit);
  return result;
}

// Returns a copy of the whole reply, made in the caller's heap, or null. One cell that fails its
// check or cannot be turned into a query line ends the call before anything is sent.
HANDLE_REC_struct *GetValues(HANDLE_REC_struct *var, HANDLE_REC_struct *list, uint32_t heap) {
  constexpr uint16_t f = 46;
  HANDLE_REC_struct *script = NewScript(nullptr, heap);
  if (script == nullptr) return ReportCall(kind::Bad, 122, Loc(f, 20)), nullptr;
  std::string prefix;
  (void)QueryPrefix(prefix);
  HANDLE_REC_struct *db = nullptr, *seen = nullptr;
  QueryParts parts;
  const int32_t n = BDM_HandleListGetCount(list);
  for (int32_t i = 0; i < n; ++i) {
    HANDLE_REC_struct *pl = BDM_HandleListGetNth(list, i);
    HANDLE_REC_struct *v = var;
    // The check gets the address of v and may settle which variable the cell belongs to, so v
    // starts again from `var` for every cell.
    bool ok = EDM_ValidQDRandVar(&v, pl, kLibEDM, f, NoDataValue(), 0) == 0;
    // One script reaches one database: cells of another would be asked of the wrong one.
    if (ok && v != seen) {
      // The database is looked up only when the variable differs from the previous cell's. For
      // cells of X, X and Y that is at the first and third cell, and the call fails if Y's
      // database is not X's. The first cell has nothing to be compared with, hence i > 0.
      HANDLE_REC_struct *its = EDM_VarGetDB(v);
      if (i > 0 && its != db) {
        ReportCheck(kind::Rule, 34, Loc(f, 24));
        ok = false;
      }
      db = its;
      seen = v;
    }
    if (!ok || MakeQueryLine(parts, HandleOf(pl), script, prefix.c_str(), nullptr, v->handle, kLibEDM, Loc(f, 30)) != 0) {
      (void)BDM_ObjDestroy(script);
      return nullptr;
    }
  }
  // All cells passed the comparison above, so the database of the last one stands for them all.
  HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    return ReportCall(kind::Server, 43, Loc(f, 21)), nullptr;
  }
  HANDLE_REC_struct *copy = nullptr;
  if (HANDLE_REC_struct *data = kdm::ReplyData(xmit); data == nullptr)
    ReportCall(kind::Server, 53, Loc(f, 22));
  else if ((copy = BDM_ObjCopy(data, heap, 1, 0, 0, 0, nullptr)) == nullptr)
    ReportCall(kind::Bad, 4, Loc(f, 23));
  (void)BDM_ObjDestroy(xmit);
  return copy;
}

}  // namespace

KVEDM_API DM_DATA DM_VarGetValue(uint32_t var, uint32_t pairedList, uint32_t heapArg) {
  try {
    HANDLE_REC_struct *v = var ? BDM_HndGetPtr(var) : nullptr;
    HANDLE_REC_struct *pl = pairedList ? BDM_HndGetPtr(pairedList) : nullptr;
    // May fill in v, so it has to run before GetValue, which uses the variable's handle without a
    // test.
    if (EDM_ValidQDRandVar(&v, pl, kLibEDM, 45, NoDataValue(), 0) != 0) return NoDataValue();
    const uint32_t heap = BDM_ObjDecodeHeap(heapArg);
    if (heap == 0) return ReportCheck(kind::Bad, 34, Loc(45, 11)), NoDataValue();
    return GetValue(v, pl, heap);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(45, 20), kClassCall, kSevInfo);
    return NoDataValue();
  }
}

KVEDM_API uint32_t DM_VarGetValues(uint32_t var, uint32_t pairedLists, uint32_t heapArg) {
  try {
    const uint32_t heap = BDM_ObjDecodeHeap(heapArg);
    if (heap == 0) return ReportCheck(kind::Bad, 34, Loc(46, 10)), 0u;
    HANDLE_REC_struct *list = BDM_IsHandleList(pairedLists);
    // An empty list is refused because GetValues learns the database from the cells.
    if (list == nullptr || BDM_HandleListGetCount(list) < 1) return ReportCheck(kind::Bad, 5, Loc(46, 11)), 0u;
    // A zero variable handle is passed on as null, leaving the variable to be settled cell by
    // cell.
    HANDLE_REC_struct *copy = GetValues(var ? BDM_HndGetPtr(var) : nullptr, list, heap);
    return copy ? copy->handle : 0;
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(46, 20), kClassCall, kSevInfo);
    return 0;
  }
}
