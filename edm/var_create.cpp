// Module EDMVAR: creation of a new variable of a DF (checks of its DF, names, dimensions,
// data type and limits; the storage code and width its limits give; the object; its
// definition at the server) and the check of a formula's list of variables.
#include <cstring>

#include "edmgen.h"
#include "objclass.h"
#include "objects.h"
#include "server.h"
#include "var_common.h"
#include "var_work.h"

using namespace edm;

namespace {

constexpr uint16_t f = 30;
// The same length that VarWriteValue allows for one line of a text, here the highest maximum a
// text variable may have.
constexpr int32_t kLongestText = 498;

// What DeriveKind works on: the limits go in, the storage code and width come out. DM_VarCreate
// sets both limits before the call, as they have no default here.
struct Kind {
  int32_t dbClass = 1;
  int32_t storage = 0;
  int16_t width = 0;
  DM_DATA minimum, maximum;
};

// Steps 4.2 to 4.5 of a creation: the storage code and width of types 3, 4, 2048 and 3072
// from the limits, or the site of the refusal (0 = accepted).
uint16_t DeriveKind(int16_t type, Kind &k) {
  const DM_DATA &mn = k.minimum, &mx = k.maximum;
  // These codes stand unless both limits of a 2048 variable allow a narrower one below. Width 0
  // means that the limits gave no width.
  k.storage = type == 2048 ? 1 : type == 3072 ? 4 : 6;
  k.width = 0;
  if (!IsNA(mn)) {
    if (type == 3072 ? !IsNumber(mn) : !IsLong(mn)) return 13;
    // For types 3 and 4 the limits are lengths of text, so a negative minimum is refused.
    if ((type == 3 || type == 4) && DM_PDataToLong(&mn) < 0) return 13;
  }
  // Without a maximum no range is known, so the defaults stay even when a minimum was given.
  if (IsNA(mx)) return 0;
  if (type == 3072) {
    if (!IsNumber(mx)) return 14;
    if (IsNumber(mn) && mn > mx) return 14;
    // Testing one end of each limit is enough, because the line above has ensured that the minimum
    // is not greater than the maximum.
    if (IsNumber(mn) && mn >= -1e38 && mx <= 1e38) k.width = 4;
    return 0;
  }
  // A maximum that is no long could never be compared with a value: refused as for 3072.
  if (!IsLong(mx)) return 14;
  const int32_t hi = DM_PDataToLong(&mx);
  const bool lowLong = IsLong(mn);
  // The 0 is only a filler for a missing minimum; each use of lo below is reached only when
  // lowLong is true.
  const int32_t lo = lowLong ? DM_PDataToLong(&mn) : 0;
  if (lowLong && lo > hi) return 14;
  if (type == 3 || type == 4) {
    if (hi > kLongestText) return 14;
    // Only equal limits fix the width: 10 to 10 gives width 10, while 0 to 10 leaves it 0.
    if (lowLong && lo == hi) k.width = static_cast<int16_t>(hi);
    return 0;
  }
  if (!lowLong) return 0;
  // The ranges are tested from narrow to wide, as 0 to 1 would also fit the next one. 0 to 1 gives
  // storage 3, 0 to 100 gives storage 1 with width 1, and -1 to 200 gives storage 2 with width 2.
  // 0 to 40000 fits none and keeps storage 1 with width 0, so storage 1 alone does not tell a
  // one-byte range; the width does.
  if (lo == 0 && hi == 1) {
    k.storage = 3;
  } else if (lo >= -128 && hi <= 127) {
    k.storage = 1;
    k.width = 1;
  } else if (lo >= -32768 && hi <= 32767) {
    k.storage = 2;
    k.width = 2;
  }
  return 0;
}

bool SameDF(HANDLE_REC_struct *dim, HANDLE_REC_struct *df) { return EDM_DimGetDF(dim) == df; }

// Step 3.3: the relation's list, last entry first. 0 or the refusal's message.
uint16_t CheckRelationDims(HANDLE_REC_struct *list, HANDLE_REC_struct *df) {
  const int32_t n = BDM_HandleListGetCount(list);
  for (int32_t i = n - 1; i >= 0; --i) {
    HANDLE_REC_struct *e = BDM_HandleListGetNth(list, i);
    if (!IsClass(e, DM_CLASS_DIM)) return 7;
    // Each entry is searched for only among those after it, which covers every pair once. The last
    // entry has none after it and skips the search.
    if (i < n - 1 && BDM_HandleListLookup(list, i + 1, -1, e, 0) >= 0) return 7;
    if (!SameDF(e, df)) return 6;
  }
  return 0;
}

}  // namespace

// Returns 1 for an accepted list and 0 for a refused one, the reverse of the status codes used
// elsewhere. The refusal is already reported under the caller's library and base, so a caller only
// has to stop.
KVEDM_API int16_t EDM_VarCheckDeps(HANDLE_REC_struct *list, uint16_t library, uint16_t base, int16_t *placeholder) {
  if (placeholder) *placeholder = 0;
  // No list is accepted, since a variable need not depend on others.
  if (list == nullptr) return 1;
  auto refuse = [&](int16_t k, uint16_t message, uint16_t site) {
    Report(k, message, static_cast<uint16_t>(base + site), kClassCheck, kSevError, library);
    return int16_t{0};
  };
  // A single variable may stand in place of a list. Variables with both the formula and the
  // expression flag are refused here as well as in a list.
  if (IsClass(list, DM_CLASS_VAR)) return IsExprVar(list) ? refuse(kind::Rule, 51, 0) : int16_t{1};
  if (!IsClass(list, DM_CLASS_HANDLELIST)) return refuse(kind::Bad, 25, 4);
  const int32_t n = BDM_HandleListGetCount(list);
  for (int32_t i = 0; i < n; ++i) {
    HANDLE_REC_struct *e = BDM_HandleListGetNth(list, i);
    // A null entry is allowed and only noted in placeholder; the entries after it are still
    // checked.
    if (e == nullptr) {
      if (placeholder) *placeholder = 1;
      continue;
    }
    if (!IsClass(e, DM_CLASS_VAR)) return refuse(kind::Bad, 25, 1);
    if (IsExprVar(e)) return refuse(kind::Rule, 51, 2);
    // Duplicates are refused only in lists carrying the class flag 0x4000; in other lists a
    // variable may appear more than once.
    if ((list->classFlags & 0x4000) && i > 0 && BDM_HandleListLookup(list, 0, i, e, 0) >= 0)
      return refuse(kind::Rule, 9, 3);
  }
  return 1;
}

// Gives the new variable's handle, or 0 after a failure. The arguments are checked before anything
// is allocated; then come the names, the object, its definition at the server and last the
// message.
KVEDM_API uint32_t DM_VarCreate(uint32_t dfHandle, const char *name, const char *name2, int16_t type, uint32_t dims,
                                const char *formula, uint32_t varList, uint32_t, uint32_t, DM_DATA minimum,
                                DM_DATA maximum, int16_t notify) {
  // Declared outside the try block so that the handler can free them. Zero means that there is no
  // block to free, or that it has been given away.
  HMHandle name0 = 0, name1 = 0;
  try {
    HANDLE_REC_struct *df = kdm::IsDF(dfHandle);
    if (df == nullptr) return ReportCheck(kind::Bad, 17, Loc(f, 0)), 0u;
    if (name == nullptr) return ReportCheck(kind::Bad, 27, Loc(f, 2)), 0u;
    HANDLE_REC_struct *dimRec = nullptr;
    if (dims != 0) {
      // One dimension and a list of dimensions are both accepted here. What a list holds is
      // checked further down, because the rules depend on the type.
      dimRec = EDM_IsDim(dims);
      if (dimRec == nullptr) dimRec = BDM_IsHandleList(dims);
      if (dimRec == nullptr) return ReportCheck(kind::Bad, 25, Loc(f, 3)), 0u;
    }
    if (varList != 0 && formula == nullptr) return ReportCheck(kind::Bad, 27, Loc(f, 4)), 0u;
    HANDLE_REC_struct *varRec = varList ? BDM_HndGetPtr(varList) : nullptr;
    int16_t placeholder = 0;
    if (!EDM_VarCheckDeps(varRec, kLibEDM, Loc(f, 40), &placeholder)) return 0;

    Kind k;
    k.minimum = minimum;
    k.maximum = maximum;
    if (type == 5) {
      if (varList != 0) return ReportCheck(kind::Bad, 25, Loc(f, 5)), 0u;
      if (formula != nullptr) return ReportCheck(kind::Bad, 72, Loc(f, 6)), 0u;
      // A relation needs at least two dimensions, so a single dimension is refused even though it
      // passed the test above.
      if (!IsClass(dimRec, DM_CLASS_HANDLELIST) || BDM_HandleListGetCount(dimRec) < 2)
        return ReportCheck(kind::Rule, 5, Loc(f, 7)), 0u;
      if (const uint16_t m = CheckRelationDims(dimRec, df)) return ReportCheck(kind::Rule, m, Loc(f, 8)), 0u;
      k.dbClass = 3;
      k.storage = 0;
      k.width = 0;
      // The limits the caller gave are dropped without a report, as this type does not use
      // DeriveKind.
      k.minimum = k.maximum = NAValue();
    } else if (type == 3 || type == 4 || type == 2048 || type == 3072) {
      // For these types there may be no dimension, one, or a list without duplicates, all of the
      // same DF as the variable.
      if (IsClass(dimRec, DM_CLASS_DIM)) {
        if (!SameDF(dimRec, df)) return ReportCheck(kind::Rule, 6, Loc(f, 11)), 0u;
      } else if (dimRec != nullptr) {
        const int32_t n = BDM_HandleListGetCount(dimRec);
        for (int32_t i = 0; i < n; ++i) {
          HANDLE_REC_struct *e = BDM_HandleListGetNth(dimRec, i);
          if (!IsClass(e, DM_CLASS_DIM) || BDM_HandleListLookup(dimRec, i + 1, -1, e, 0) >= 0)
            return ReportCheck(kind::Bad, 25, Loc(f, 10)), 0u;
          if (!SameDF(e, df)) return ReportCheck(kind::Rule, 6, Loc(f, 11)), 0u;
        }
      }
      k.dbClass = formula != nullptr ? 2 : 1;
      // DeriveKind returns the site itself: 13 for a bad minimum, reported with message 11, and 14
      // for a bad maximum, with message 12.
      if (const uint16_t site = DeriveKind(type, k))
        return ReportCheck(kind::Rule, site == 13 ? 11 : 12, Loc(f, site)), 0u;
    } else {
      return ReportCheck(kind::Bad, 59, Loc(f, 15)), 0u;
    }

    const uint32_t task = TaskHandle(df->handle);
    const uint32_t heap = BDM_ObjGetHeap(task);
    if ((name0 = BDM_NameCopy(name, heap, 0)) == 0) return ReportCheck(kind::Bad, 29, Loc(f, 16)), 0u;
    // Without a second name the first is used for slot 1 too, so both slots get a name.
    if ((name1 = BDM_NameCopy(name2 ? name2 : name, heap, 1)) == 0) {
      FreeNameBlocks(name0, name1);
      return ReportCheck(kind::Bad, 30, Loc(f, 17)), 0u;
    }
    // The lookups use the text of the copied blocks, the same blocks the object is created with.
    // Each slot is looked up on its own, so a name has to be free in the slot it is meant for.
    const std::string text0 = NameBlockText(name0), text1 = NameBlockText(name1);
    if (DM_ObjLookupNoUpper(task, 1, text0.c_str(), 0, 0) != 0) {
      FreeNameBlocks(name0, name1);
      return ReportCheck(kind::Bad, 31, Loc(f, 18)), 0u;
    }
    if (DM_ObjLookupNoUpper(task, 1, text1.c_str(), 1, 0) != 0) {
      FreeNameBlocks(name0, name1);
      return ReportCheck(kind::Bad, 32, Loc(f, 19)), 0u;
    }

    VARINFO info{};
    info.minimum = k.minimum;
    info.maximum = k.maximum;
    info.extra = 0.0;
    info.dimList = dimRec;
    info.varList = varRec;
    info.df = df;
    info.auth = info.authMask = 0xFFFF;
    info.dbObjClass = k.dbClass;
    info.dataType = type;
    info.storage = k.storage;
    info.width = k.width;
    // The constructor owns the name blocks from here on, whatever happens.
    const HMHandle give0 = name0, give1 = name1;
    // Cleared before the call and not after it: if Create throws, the handler must not free blocks
    // that the constructor has already taken.
    name0 = name1 = 0;
    DMVarObj *var = DMVarObj::Create(task, &info, give0, give1, formula, 0, placeholder, notify);
    if (var == nullptr) return 0;
    const uint32_t h = var->handle;
    // The definition is built from what the object now holds, not from the arguments. If the
    // server step fails, the object is destroyed again, so no handle is returned for a variable
    // that was not defined.
    if (VarDefine(var, EDM_VarGetDF(var), EDM_VarGetDataType(var), EDM_VarGetDimList(var), EDM_VarGetFormula(var),
                  InfoField(var, &VARINFO::width, int16_t{0})) != 0) {
      (void)BDM_ObjDestroy(var);
      return 0;
    }
    // Sent only after the definition has succeeded, so a receiver is not told of a variable that
    // is then taken back.
    if (notify) (void)BDM_ObjTaskMsg(task, DM_TASKMSG_VARCREATED, 0, h, 0);
    return h;
  } catch (const std::exception &) {
    FreeNameBlocks(name0, name1);
    Report(kind::Memory, 2, Loc(f, 16), kClassCall, kSevInfo);
    return 0;
  }
}
