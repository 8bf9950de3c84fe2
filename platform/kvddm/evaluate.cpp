// Evaluation of a selection at its dimension's server: one script of the first text, the
// definition (a value list is written as LIMIT statements of its positions), the second
// text and the status report of the dimension, whose longs become a new index list.
#include <kvbdm.h>
#include <kvdmdata.h>
#include <kvddm.h>
#include <kvedm.h>
#include <kvkdm.h>

#include <string>
#include <vector>

#include "ddm.h"

namespace ddm {
namespace {

// The dimension's slot-0 name as an apostrophe literal of the server's language.
bool QuotedDimName(uint32_t dim, std::string &out) {
  std::string name;
  if (!TextOf(DM_ObjGetName(dim, 0), name) || name.empty()) return false;
  std::vector<char> buf(name.size() * 2 + 8, '\0');
  if (KDM_EscapeLiteral(name.c_str(), buf.data(), static_cast<int32_t>(buf.size())) < 0) return false;
  out = "'" + std::string(buf.data()) + "'";
  return true;
}

// A value list as LIMIT statements: "LIMIT d TO NULL" for an empty list, else the positions
// (0 for NA) in lines of at most about 70 characters continued with "-".
bool ValueListScript(HANDLE_REC_struct *list, const std::string &dim, std::string &out) {
  const int32_t n = EDM_IndexListGetCount(list);
  if (n < 0) return false;
  if (n == 0) {
    out = "LIMIT " + dim + " TO NULL";
    return true;
  }
  out = "LIMIT " + dim + " TO -\n";
  size_t lineStart = out.size();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = EDM_IndexListGetNth(list, i);
    if (e < -1) return false;
    if (i > 0) out += ',';
    if (out.size() - lineStart > 70) {
      out += "-\n";
      lineStart = out.size();
    }
    out += std::to_string(e < 0 ? 0 : e + 1);
  }
  return true;
}

bool AppendScript(uint32_t text, std::string &script) {
  if (text == 0) return true;
  std::string t;
  if (!TextOf(text, t)) return false;
  if (!t.empty()) script += t + "\n";
  return true;
}

}  // namespace
}  // namespace ddm

using namespace ddm;

KVDDM_API uint32_t DM_SelEvaluate(uint32_t sel, uint32_t script1, uint32_t script2, uint32_t heap) {
  try {
    SelInfo *info = InfoOf(sel);
    if (info == nullptr || Trip(S().failEvaluate)) return 0;
    const uint32_t heapValue = BDM_ObjDecodeHeap(heap);
    HANDLE_REC_struct *dim = EDM_IsDim(info->dim);
    if (heapValue == 0 || dim == nullptr) return 0;
    HANDLE_REC_struct *df = EDM_DimGetDF(dim);
    HANDLE_REC_struct *db = df ? KDM_DFGetDB(df) : nullptr;
    if (db == nullptr) return 0;  // a directory dimension has no server
    std::string name;
    if (!QuotedDimName(info->dim, name)) return 0;

    std::string script;
    if (!AppendScript(script1, script)) return 0;
    if (HANDLE_REC_struct *list = EDM_IsIndexList(info->def)) {
      std::string limit;
      if (!ValueListScript(list, name, limit)) return 0;
      script += limit + "\n";
    } else if (!AppendScript(info->def, script)) {
      return 0;
    }
    if (!AppendScript(script2, script)) return 0;
    script += "STATUS " + name + " -1";
    S().lastScript = script;

    HANDLE_REC_struct *text = BDM_ScriptCreate(script.c_str(), 0, heapValue, 0, 0, 0);
    if (text == nullptr) return 0;
    HANDLE_REC_struct *xmit = KDM_XmitCreate(db, text, 0, 0, heapValue, 0, 0);
    if (xmit == nullptr) {
      BDM_ObjDestroy(text);
      return 0;
    }
    uint32_t result = 0;
    if (KDM_XmitExecute(xmit) == 0) {
      HANDLE_REC_struct *data = KDM_ResponseGetData(KDM_XmitGetResponse(xmit));
      const int32_t n = data ? BDM_DataListGetCount(data) : -1;
      HANDLE_REC_struct *list =
          n >= 0 ? EDM_IndexListCreate(dim, DM_LIST_DUPLICATES | DM_LIST_NAALLOWED, heapValue, 0, 0, 0) : nullptr;
      bool ok = list != nullptr;
      for (int32_t i = 0; ok && i < n; ++i) {
        DM_DATA v;
        ok = BDM_DataListGetNth(data, i, &v) == 0 && DM_DataGetDataClass(v) == DM_DATACLASS_LONG;
        const int32_t p = ok ? DM_DataToLong(v) : -1;
        if (ok) ok = p == 0 ? EDM_IndexListInsertMissing(list, -1, 1) == 0 : EDM_IndexListInsert(list, -1, p - 1) == 0;
      }
      if (ok) {
        result = list->handle;
      } else if (list) {
        BDM_ObjDestroy(list);
      }
    }
    BDM_ObjDestroy(xmit);
    return result;
  } catch (...) {
    return 0;
  }
}
