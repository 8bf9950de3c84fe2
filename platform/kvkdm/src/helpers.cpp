// kvkdm's script helpers (LIMIT heads, dimension lists, the status report, destroying an
// object at the server, literal escaping), the data manager's callback, and the load-time
// work: the class records of classes 15-18 and the module holding the command templates.
#include <cstring>
#include <string>
#include <vector>

#include <win/module.h>

#include "kdm_internal.h"

using namespace kdm;

namespace {

// Gives an empty string for a null object, an object without a name and a name that is no text
// line alike, so the caller has one case to test.
std::string SlotZeroName(HANDLE_REC_struct *obj) {
  uint32_t t = obj ? DM_ObjGetName(obj->handle, 0) : 0;
  return t ? LineText(BDM_HndGetPtr(t)) : std::string();
}

}  // namespace

// Mode 0 ends the line in " TO -", 1 in " TO ALL" and 2 in " ADD -". A mode outside these returns
// 1 before the script is touched.
KVKDM_API int16_t KDM_LimitDimStr(HANDLE_REC_struct *script, HANDLE_REC_struct *nameText, int16_t mode) {
  try {
    std::string name = LineText(nameText);
    if (name.empty() || !script) return 1;
    const char *tail = mode == 0 ? " TO -" : mode == 2 ? " ADD -" : mode == 1 ? " TO ALL" : nullptr;
    if (!tail) return 1;
    std::string line = "LIMIT " + kvserver::QuoteName(name) + tail;
    return BDM_ScriptInsertStr(script, -1, line.c_str(), 0) == 0 ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

// The list is built in a string of its own and copied in one go at the end, so `at` is left as it
// was on every failure.
KVKDM_API int16_t KDM_ConstructDimList(char *at, HANDLE_REC_struct *list, int16_t mode, int32_t room) {
  try {
    int32_t n = list ? BDM_HandleListGetCount(list) : -1;
    if (!at || n < 0 || room < 1) {
      PushError(KDM_MSG_BADARG, 1801);
      return 1;
    }
    std::string text = " <";
    // Mode 1 leaves out the first entry: from A, B and C it lists only B and C.
    for (int32_t i = mode == 1 ? 1 : 0; i < n; ++i) {
      std::string name = SlotZeroName(BDM_HandleListGetNth(list, i));
      if (name.empty()) {
        PushError(KDM_MSG_BADARG, 1802);
        return 1;
      }
      // The opening " <" is two characters long, so a longer text already holds a name and needs a
      // separating space.
      if (text.size() > 2) text += ' ';
      text += kvserver::QuoteName(name);
    }
    text += '>';
    // With mode 1 and one entry the result is the empty string, not " <>"; with mode 0 an empty
    // list does give " <>".
    if (mode == 1 && n <= 1) text.clear();  // a relation to its one dimension alone
    // `room` counts the closing NUL: a text of 6 characters needs a room of 7.
    if (static_cast<int64_t>(text.size()) + 1 > room) {
      PushError(KDM_MSG_NOROOM, 1803);
      return 1;
    }
    std::memcpy(at, text.c_str(), text.size() + 1);
    return 0;
  } catch (...) {
    PushError(KDM_MSG_NOROOM, 1804);
    return 1;
  }
}

KVKDM_API int16_t KDM_CallStatProg(HANDLE_REC_struct *script, const char *dim, const char *context, int32_t max) {
  try {
    if (!script || !dim || !*dim || !context) return 1;
    // A negative `max` is written as 0, so the line never carries a minus sign.
    std::string line = "STATUS " + kvserver::QuoteName(dim) + " " + std::to_string(max < 0 ? 0 : max);
    return BDM_ScriptInsertStr(script, -1, line.c_str(), 0) == 0 ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

// A handle that is no live DF gives a null record, hence a null database, and ends in the same
// error as an empty name. Past that check DfOf(dfRec) cannot be null.
KVKDM_API int16_t KDM_ObjDestroy(HANDLE_REC_struct *nameText, uint32_t df) {
  try {
    HANDLE_REC_struct *dfRec = KDM_IsDF(df);
    DbInfo *d = DbOf(KDM_DFGetDB(dfRec));
    std::string name = LineText(nameText);
    if (!d || name.empty()) {
      PushError(KDM_MSG_BADARG, 1901);
      return 1;
    }
    // Both lines go in one script, USE first, so that DESTROY acts on the DF given and not on
    // whichever was in use before.
    std::vector<std::string> lines = {"USE " + kvserver::QuoteName(DfOf(dfRec)->path),
                                      "DESTROY " + kvserver::QuoteName(name)};
    // RunOn has already pushed the error for a refusal, so only the return code is set here.
    return RunOn(RouteOfInfo(*d), lines, 1902).refused ? 1 : 0;
  } catch (...) {
    PushError(KDM_MSG_BADARG, 1903);
    return 1;
  }
}

// The buffer is made an empty string first, so it is readable even after -1. Success returns the
// length without the NUL; a null text counts as empty and returns 0.
KVKDM_API int32_t KDM_EscapeLiteral(const char *text, char *buf, int32_t size) {
  if (!buf || size < 1) return -1;
  buf[0] = '\0';
  if (!text) return 0;
  try {
    std::string e = kvserver::EscapeLiteral(text);
    if (static_cast<int64_t>(e.size()) + 1 > size) return -1;
    std::memcpy(buf, e.c_str(), e.size() + 1);
    return static_cast<int32_t>(e.size());
  } catch (...) {
    return -1;
  }
}

KVKDM_API int16_t KDM_RegisterEDM(KDM_EDMCALLBACK callback) {
  S().callback = callback;
  return 0;
}

KVKDM_API KDM_EDMCALLBACK KDM_GetEDMCallback(void) { return S().callback; }

// ---- load time ------------------------------------------------------------------------------

namespace {

// Built once and held in a static, so the data pointer given to RegisterModule does not dangle
// when KvkdmAttach returns.
const std::vector<win::StringEntry> &TemplateStrings() {
  static const std::vector<win::StringEntry> table = [] {
    std::vector<win::StringEntry> t;
    for (const auto &x : kvserver::Templates())
      if (std::strcmp(x.owner, "kvkdm") == 0) t.push_back(win::StringEntry{x.id, x.text});
    return t;
  }();
  return table;
}

__attribute__((constructor)) void KvkdmAttach() {
  try {
    const auto &t = TemplateStrings();
    win::RegisterModule("KVKDM.DLL", t.data(), t.size(), reinterpret_cast<const void *>(&KDM_XmitCreate));
    DM_CLASSOPS ops{};
    ops.ObjDestroy = DestroyDbOp;
    BDM_ClassInit(DM_CLASS_DB, &ops);
    // The block is cleared before each class; otherwise the remap operations set for DFs would
    // carry over to transmissions and responses.
    ops = DM_CLASSOPS{};
    ops.ObjDestroy = DestroyDfOp;
    ops.ObjIsRemappable = DfIsRemappable;
    ops.ObjRemap = DMDfObj::ObjRemap;
    BDM_ClassInit(DM_CLASS_DF, &ops);
    ops = DM_CLASSOPS{};
    ops.ObjDestroy = DestroyXmitOp;
    BDM_ClassInit(DM_CLASS_XMIT, &ops);
    ops = DM_CLASSOPS{};
    ops.ObjDestroy = DestroyResponseOp;
    BDM_ClassInit(DM_CLASS_RESPONSE, &ops);
  } catch (...) {
    // Start-up never fails; a missing table shows as templates that do not load.
  }
}

}  // namespace
