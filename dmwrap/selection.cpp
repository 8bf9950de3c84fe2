// Selections: the LIMIT text of an index list, selections defined by a script, and their
// evaluation through the selection library.
#include <kvbdm.h>
#include <kvddm.h>
#include <kvdmwrap.h>
#include <kvedm.h>

#include <cstring>

#include "wrap.h"

using namespace dmw;

namespace {

// A script object of the task made from narrow text, destroyed on every path unless kept.
// It is destroyed only while its handle still names a text: a handle whose text a library
// destroyed may name another object by then.
class Script {
 public:
  Script(const char *text, uint32_t task) : h_(DM_ScriptCreate(text, 0, task)) {}
  ~Script() { Destroy(); }
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;
  uint32_t get() const { return h_; }
  // 0 = gone (also when it was gone already); nonzero when the store refused.
  int16_t Destroy() {
    int16_t status = 0;
    if (h_ && DM_IsText(h_)) status = DM_TextDestroy(h_);
    h_ = 0;
    return status;
  }

 private:
  uint32_t h_;
};

// The whole LIMIT text of the list, narrow; nullopt on failure.
std::optional<std::string> ListLimitText(uint32_t list) {
  if (!edm::IsIndexList(list)) return std::nullopt;
  const uint32_t task = DM_ObjGetTask(list);
  if (task == 0 || edm::IndexListGetDim(list) == 0) return std::nullopt;
  const uint32_t script = edm::IndexListToScript(list, 0, -1, 0, task);
  if (script == 0) return std::nullopt;
  std::optional<std::string> out;
  if (DM_IsText(script)) {
    const int32_t length = DM_TextGetLength(script, 0, -1);
    if (length >= 1) {
      std::string buf(static_cast<size_t>(length), '\0');
      if (DM_TextExtractStr(script, 0, -1, buf.data(), length) == 0) {
        buf.resize(static_cast<size_t>(length) - 1);
        out = std::move(buf);
      }
    }
    DM_TextDestroy(script);
  } else if (DM_IsObj(script)) {
    DM_ObjDestroy(script);
  }
  return out;
}

}  // namespace

namespace dmw {

uint32_t CreateScriptSel(const std::string &text, uint32_t dim, uint32_t task) {
  if (!DM_IsDim(dim) || task == 0) return 0;
  Script script(text.c_str(), task);
  if (!DM_IsObj(script.get())) return 0;
  const uint32_t sel = DM_SelCreate(dim, 0, 0, script.get(), 0, 0, task);
  if (!DM_IsSel(sel)) return 0;
  if (script.Destroy() != 0) {
    DM_SelDestroy(sel, 1);  // no orphan: the caller is told of no selection
    return 0;
  }
  return sel;
}

}  // namespace dmw

KVDMWRAP_API win::BSTR DMListToScript(uint32_t list) {
  try {
    auto text = ListLimitText(list);
    return text ? ToBstr(*text) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

KVDMWRAP_API uint32_t DMCreateScriptSel(const char *script, const char *dimName, uint32_t task) {
  try {
    const uint32_t dim = DimNamed(dimName, task);
    if (!DM_IsDim(dim)) return 0;
    return CreateScriptSel(script ? script : "", dim, task);
  } catch (...) {
    return 0;
  }
}

KVDMWRAP_API uint32_t DMRunSelection(uint32_t sel, const char *text1, const char *text2) {
  try {
    const uint32_t dim = DM_SelGetDim(sel);
    if (!DM_IsDim(dim)) return 0;
    const uint32_t task = DM_ObjGetTask(sel);
    if (task == 0) return 0;
    auto name = ObjNameNarrow(dim, 0);
    if (!name || name->empty()) return 0;
    Script first(text1, task);
    if (first.get() == 0) return 0;
    Script second(text2, task);
    if (second.get() == 0) return 0;

    const uint32_t def = DM_SelGetDef(sel);
    uint32_t result = 0;
    bool owned = true;  // the result is new, and goes again when a later step fails
    if (!edm::IsIndexList(def)) {
      result = DM_SelEvaluate(sel, first.get(), second.get(), task);
      if (result == 0) return 0;
    } else if (std::strcmp(name->c_str(), "_VARIABLES_") == 0) {
      result = def;  // the selection's own list: never destroyed here
      owned = false;
    } else {
      auto limit = ListLimitText(def);
      if (!limit || limit->empty()) return 0;
      // The selection's own dimension, not one found again by name.
      const uint32_t temp = CreateScriptSel(*limit, dim, task);
      if (temp == 0) return 0;
      result = DM_SelEvaluate(temp, first.get(), second.get(), task);
      const int16_t gone = DM_IsSel(temp) ? DM_SelDestroy(temp, 1) : 0;
      if (result == 0) return 0;
      if (gone != 0) {
        if (DM_IsSel(temp)) DM_ObjDestroy(temp);  // no orphan of the call's own
        DM_ObjDestroy(result);
        return 0;
      }
    }
    if (first.Destroy() != 0 || second.Destroy() != 0) {
      if (owned) DM_ObjDestroy(result);
      return 0;
    }
    return result;
  } catch (...) {
    return 0;
  }
}
