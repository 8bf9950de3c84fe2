// Module EDMDIM: element names and positions. A server dimension keeps no names, so each
// question is one statement to its server (sent whether or not the database is connected),
// and the names of a whole selection come back in one reply: the selection's LIMIT text,
// then the names question. A directory dimension answers from its owning directory.
#include <exception>
#include <string>
#include <vector>

#include "dim_pairs.h"
#include "edmdim.h"
#include "format.h"
#include "server.h"

using namespace edm;

namespace {

HANDLE_REC_struct *OwnerDir(HANDLE_REC_struct *dim) {
  DIMINFO *info = DimInfo(dim);
  return info ? info->owner : nullptr;
}

// The text that value 0 of a reply names, or null.
HANDLE_REC_struct *FirstText(const Command &command) {
  DM_DATA v{};
  if (!ValueAt(command.Values(), 0, v) || !DM_PIsDataText(&v)) return nullptr;
  return ValueObject(v);
}

HANDLE_REC_struct *GetName(HANDLE_REC_struct *dim, int32_t pos, uint32_t heap) {
  constexpr uint16_t f = fid::DimElGetName;
  if (IsPrivateDim(dim)) {
    HANDLE_REC_struct *copy = BDM_ObjCopy(BDM_DirGetNth(OwnerDir(dim), pos), heap, 1, 0, 0, 0, nullptr);
    if (copy == nullptr) ReportCall(kind::Bad, 4, Loc(f, 10));
    return copy;
  }
  const std::string name = CommandName(dim);
  std::string line;
  if (name.empty() || !FormatTemplate(line, Template(284, 100).c_str(), {name.c_str(), name.c_str(), pos + 1})) {
    ReportCall(kind::Bad, 122, Loc(f, 11));
    return nullptr;
  }
  Command command;
  if (!command.Send(DimDatabase(dim), heap, nullptr, {line}, {Loc(f, 11), Loc(f, 11), Loc(f, 12)})) return nullptr;
  // A refusal has been reported by the server data manager already.
  if (command.Refused()) return nullptr;
  HANDLE_REC_struct *text = FirstText(command);
  HANDLE_REC_struct *copy = nullptr;
  if (HANDLE_REC_struct *line0 = text ? BDM_TextGetTextLine(text, 0) : nullptr)
    copy = BDM_ObjCopy(line0, heap, 1, 0, 0, 0, nullptr);
  if (copy == nullptr) ReportCall(kind::Bad, 4, Loc(f, 13));
  return copy;
}

// The names of a directory dimension's selection: one line per entry, an empty one for NA
// and for an entry that names no element.
bool PrivateNames(HANDLE_REC_struct *dim, HANDLE_REC_struct *list, HANDLE_REC_struct *result) {
  HANDLE_REC_struct *dir = OwnerDir(dim);
  const int32_t n = EDM_IndexListGetCount(list);
  const int32_t count = EDM_DimGetCount(dim);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = EDM_IndexListGetNth(list, i);
    HANDLE_REC_struct *entry = e >= 0 && e < count ? BDM_DirGetNth(dir, e) : nullptr;
    if (BDM_ScriptInsertText(result, -1, entry) != 0) {
      ReportCall(kind::Bad, 61, Loc(fid::DimElGetNames, 11));
      return false;
    }
  }
  return true;
}

bool ServerNames(HANDLE_REC_struct *dim, HANDLE_REC_struct *list, uint32_t heap, HANDLE_REC_struct *result) {
  constexpr uint16_t f = fid::DimElGetNames;
  const int32_t n = EDM_IndexListGetCount(list);
  if (n == 0) return true;  // nothing to ask
  HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  if (script == nullptr || EDM_LimitScrConstruct(list, 0, -1, dim, script) != 0) {
    (void)BDM_ObjDestroy(script);
    Report(kind::Rule, 86, Loc(f, 12), kClassCall, kSevInfo);
    return false;
  }
  const std::string name = CommandName(dim);
  std::string line;
  if (name.empty() || !FormatTemplate(line, Template(266, 200).c_str(), {name.c_str()}) ||
      BDM_ScriptInsertStr(script, -1, line.c_str(), 0) != 0) {
    (void)BDM_ObjDestroy(script);
    ReportCall(kind::Bad, 60, Loc(f, 13));
    return false;
  }
  Command command;
  if (!command.SendScript(DimDatabase(dim), heap, script, Loc(f, 14))) return false;
  if (command.Refused()) return false;
  // One line per entry, in the list's order: anything else is not the names asked for.
  HANDLE_REC_struct *text = FirstText(command);
  if (text == nullptr || BDM_TextGetCount(text) != n || BDM_ScriptInsertText(result, -1, text) != 0) {
    ReportCall(kind::Bad, 61, Loc(f, 15));
    return false;
  }
  return true;
}

HANDLE_REC_struct *GetNames(HANDLE_REC_struct *dim, HANDLE_REC_struct *list, uint32_t heap) {
  HANDLE_REC_struct *result = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  if (result == nullptr) {
    ReportCall(kind::Bad, 122, Loc(fid::DimElGetNames, 10));
    return nullptr;
  }
  const bool ok = IsPrivateDim(dim) ? PrivateNames(dim, list, result) : ServerNames(dim, list, heap, result);
  if (!ok) {
    (void)BDM_ObjDestroy(result);
    return nullptr;
  }
  return result;
}

int32_t Lookup(HANDLE_REC_struct *dim, HANDLE_REC_struct *element) {
  constexpr uint16_t f = fid::DimElLookup;
  if (IsPrivateDim(dim)) {
    const int32_t p = BDM_DirSearch(OwnerDir(dim), element);
    return p < 0 ? -1 : p;
  }
  std::string text;
  const char *quote = "'";
  bool readable = false;
  if (EDM_DimGetElType(dim) == DM_ELTYPE_COMPOSITE) {
    quote = " ";
    readable = CompositeElementText(element, text);
  } else if (IsClass(element, DM_CLASS_TEXTLINE) && TextString(element, text)) {
    text = EscapeLiteral(text.c_str());
    readable = true;
  }
  const std::string name = CommandName(dim);
  std::string line;
  if (!readable || name.empty() ||
      !FormatTemplate(line, Template(285, 50).c_str(), {name.c_str(), name.c_str(), quote, text.c_str(), quote})) {
    ReportCall(kind::Bad, 122, Loc(f, 11));
    return -2;
  }
  Command command;
  if (!command.Send(DimDatabase(dim), dim->heap, nullptr, {line}, {Loc(f, 11), Loc(f, 11), Loc(f, 12)})) return -2;
  // A server that failed did not say the element is absent.
  if (command.Refused()) return -2;
  DM_DATA v{};
  if (!ValueAt(command.Values(), 0, v) || DM_PDataGetDataClass(&v) != DM_DATACLASS_LONG) return -1;
  const int32_t pos = DM_PDataToLong(&v);
  if (pos < 0 || pos >= EDM_DimGetCount(dim)) {
    // No position of this dimension: the answer cannot be used as one.
    ReportCall(kind::Server, 55, Loc(f, 13));
    return -2;
  }
  return pos;
}

}  // namespace

KVEDM_API HANDLE_REC_struct *EDM_DimElGetName(HANDLE_REC_struct *dim, int32_t pos, uint32_t heap) {
  if (dim == nullptr) return nullptr;
  try {
    return GetName(dim, pos, heap);
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(fid::DimElGetName, 11));
    return nullptr;
  }
}

KVEDM_API HANDLE_REC_struct *EDM_DimElGetNames(HANDLE_REC_struct *dim, HANDLE_REC_struct *list, uint32_t heap) {
  if (dim == nullptr || list == nullptr) return nullptr;
  try {
    return GetNames(dim, list, heap);
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(fid::DimElGetNames, 10));
    return nullptr;
  }
}

KVEDM_API int32_t EDM_DimElLookup(HANDLE_REC_struct *dim, HANDLE_REC_struct *element, int16_t) {
  if (dim == nullptr) return -2;
  try {
    return Lookup(dim, element);
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(fid::DimElLookup, 10));
    return -2;
  }
}
