// Module EDMDIM: the accessors of dimensions that the rest of kvedm builds on, and the
// definition of a new server dimension in its database.
#include <cstring>
#include <string>

#include "define_script.h"
#include "edmgen.h"
#include "objects.h"
#include "server.h"

using namespace edm;

namespace {
// Reads a dimension's properties from its DIMINFO and defines a new dimension at its server.
// Private dimensions answer differently from others, because their elements are the entries of the
// owning directory. EDM_DimDefineAtServer works in a fixed order: it composes a definition script
// line by line, hands it to a transmission, and then compares the reply with the expected
// acknowledgement. Failures are reported where they occur and reach the caller through the status
// scope.
DIMINFO *Info(HANDLE_REC_struct *dim) { return InfoOf<DIMINFO>(dim); }
}  // namespace

KVEDM_API int16_t DM_IsDim(uint32_t handle) {
  uint32_t slot = 0;
  const uint16_t task = BDM_HDecompose(handle, &slot);
  return handle != 0 && BDM_ObjGetClass(task, slot) == DM_CLASS_DIM ? 1 : 0;
}

KVEDM_API HANDLE_REC_struct *EDM_IsDim(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  return IsClass(rec, DM_CLASS_DIM) ? rec : nullptr;
}

KVEDM_API uint16_t EDM_DimGetAuth(HANDLE_REC_struct *dim) { return InfoField(dim, &DIMINFO::auth, 0); }

KVEDM_API HANDLE_REC_struct *EDM_DimGetBaseList(HANDLE_REC_struct *dim) {
  return InfoField(dim, &DIMINFO::baseList, nullptr);
}

KVEDM_API int32_t EDM_DimGetCount(HANDLE_REC_struct *dim) {
  DIMINFO *info = Info(dim);
  if (info == nullptr) return 0;
  // A private dimension's count is asked of its owner each time and not taken from elementCount. A
  // negative directory count becomes 0, so no position passes a range check against it.
  if (IsPrivate(dim)) {
    const int32_t n = BDM_DirGetCount(info->owner);
    return n < 0 ? 0 : n;
  }
  return info->elementCount;
}

KVEDM_API HANDLE_REC_struct *EDM_DimGetDF(HANDLE_REC_struct *dim) { return DMDimObj::ObjGetDF(dim); }

KVEDM_API int16_t EDM_DimGetElType(HANDLE_REC_struct *dim) {
  DIMINFO *info = Info(dim);
  if (info == nullptr) return 0;
  // The elementType field is not consulted for a private dimension.
  return IsPrivate(dim) ? int16_t{DM_ELTYPE_TEXT} : info->elementType;
}

KVEDM_API int EDM_StrCompareN(const char *a, const char *b, int n) { return StrCompareN(a, b, n); }

KVEDM_API int16_t EDM_DimDefineAtServer(HANDLE_REC_struct *dim, HANDLE_REC_struct *df,
                                        int16_t elementType, HANDLE_REC_struct *baseList) {
  StatusScope status;
  if (dim == nullptr) return 1;
  constexpr uint16_t f = fid::DimCreate;
  // Declared outside the try block so that the handler can still destroy it.
  HANDLE_REC_struct *script = nullptr;  // ours until a transmission takes it
  try {
    HANDLE_REC_struct *db = kdm::DFGetDB(df);
    const uint32_t heap = dim->heap;
    // The buffers start empty, so a name text that does not exist goes into the script as "".
    char dfName[DM_NAME_MAX + 1] = "", name0[DM_NAME_MAX + 1] = "", name1[DM_NAME_MAX + 1] = "";
    if (HANDLE_REC_struct *n = kdm::DFGetName(df)) (void)BDM_TextLineExtractStr(n, dfName, sizeof dfName);
    if (HANDLE_REC_struct *n = BDM_IsTextLine(dim->handle + 1)) (void)BDM_TextLineExtractStr(n, name0, sizeof name0);
    if (HANDLE_REC_struct *n = BDM_IsTextLine(dim->handle + 2)) (void)BDM_TextLineExtractStr(n, name1, sizeof name1);

    const TemplateLoader load = [](unsigned id, char *buf, int cch) { return LoadTemplate(id, buf, cch); };
    // The script is made with line 1 before anything else is composed.
    std::string line1;
    // Composing comes first in the condition, so when either half fails the script pointer is null
    // and nothing has to be destroyed.
    if (!ComposeLine1(load, dfName, line1) || (script = BDM_ScriptCreate(line1.c_str(), 0, heap, 0, 0, 0)) == nullptr) {
      ReportCall(kind::Bad, 122, Loc(f, 10));
      return status.Status();
    }
    // Usable only while the script is still ours, because it destroys it. The last use is the
    // failed transmission below.
    auto fail = [&](uint16_t site, uint16_t message, int16_t k) {
      ReportCall(k, message, Loc(f, site));
      (void)BDM_ObjDestroy(script);
      return status.Status();
    };
    // Taken before composing, so that a failed dimension list can be told apart by whether the
    // server data manager added an error of its own.
    const int16_t before = ErrorCount();
    // An empty base list counts as no bases.
    const bool hasBases = baseList != nullptr && BDM_HandleListGetCount(baseList) >= 1;
    DefinitionScript s = ComposeDefinition(load, dfName, name0, name1, elementType, hasBases,
                                           [&](char *end, int room) {
                                             return static_cast<int>(kdm::ConstructDimList(end, baseList, 0, room));
                                           });
    if (s.failure == DefineFailure::DimList) {
      // The server data manager reports its own failure; one that reported nothing must
      // not pass for a success.
      if (ErrorCount() == before) return fail(11, 60, kind::Bad);
      (void)BDM_ObjDestroy(script);
      return status.Status();
    }
    const uint16_t lineSite[] = {0, 11, 12, 13};
    if (s.failure == DefineFailure::Line2) return fail(11, 60, kind::Bad);
    if (s.failure == DefineFailure::Line3) return fail(12, 60, kind::Bad);
    if (s.failure == DefineFailure::Line4) return fail(13, 60, kind::Bad);
    const bool hasLine3 = s.lines.size() == 4;
    for (size_t i = 1; i < s.lines.size(); ++i) {
      if (BDM_ScriptInsertStr(script, -1, s.lines[i].c_str(), 0) != 0) {
        uint16_t site = lineSite[i];
        if (!hasLine3 && i == 2) site = 13;  // the last line is line 4 even without line 3
        return fail(site, 60, kind::Bad);
      }
    }
    HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
    if (xmit == nullptr) return fail(14, 43, kind::Server);
    // The transmission owns the script now. Clearing the pointer keeps the exception handler from
    // destroying it a second time.
    script = nullptr;

    char line[kLineRoom];
    HANDLE_REC_struct *reply = kdm::ReplyText(xmit);
    if (reply == nullptr || BDM_TextExtractStr(reply, 1, 1, line, sizeof line) != 0) {
      ReportCall(kind::Bad, 55, Loc(f, 15));
    } else {
      const std::string accepted = AcceptedAnswer(load);
      // A missing acknowledgement template would accept almost anything: it is a refusal.
      if (accepted.empty() || StrCompareN(line, accepted.c_str(), static_cast<int>(accepted.size())) != 0)
        Report(kind::Rule, 14, Loc(f, 16), kClassInner, kSevError);
    }
    if (IsClass(xmit, DM_CLASS_XMIT)) (void)BDM_ObjDestroy(xmit);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(f, 10), kClassCall, kSevInfo);
    (void)BDM_ObjDestroy(script);
  }
  // A refusal by the server shows only as the error reported above. DM_DimCreate takes any nonzero
  // result as a reason to destroy the new dimension.
  return status.Status();
}
