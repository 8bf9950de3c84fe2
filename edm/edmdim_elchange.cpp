// Module EDMDIM: the element changes of a server dimension. The server takes each change
// first (while the database is connected); only then does the local element count change,
// the users learn which positions moved, and the task's listeners get their message. A
// refused command changes nothing here. Element texts go into the commands only through
// the one escaping rule, so no text can end a literal or start another statement.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "edmdim.h"
#include "format.h"
#include "dim_pairs.h"
#include "server.h"

using namespace edm;

namespace {

constexpr int32_t kLastArg = 14;  // the last argument of every element-change message

CommandSites SitesOf(uint16_t functionId) {
  return {Loc(functionId, 10), Loc(functionId, 10), Loc(functionId, 12)};
}

void Tell(HANDLE_REC_struct *dim, uint16_t message, int32_t param) {
  (void)BDM_ObjTaskMsg(TaskHandle(dim->handle), message, param, dim->handle, kLastArg);
}

// After the count changed: the users, then (when they took it and notify is set) the task.
int16_t Follow(HANDLE_REC_struct *dim, int32_t oldPos, int32_t newPos, int16_t notify, int32_t param) {
  const int16_t users = EDM_DimUpdateUsers(dim, oldPos, newPos, notify);
  if (users == 0 && notify) Tell(dim, DM_TASKMSG_DIMELCHANGED, param);
  return users;
}

// The element text of an insertion: "1" for an integer dimension, the composite text of a
// paired list, else the text line's text escaped for the inside of a literal.
bool ElementText(HANDLE_REC_struct *dim, HANDLE_REC_struct *element, std::string &out) {
  const int16_t type = EDM_DimGetElType(dim);
  if (type == DM_ELTYPE_INTEGER) {
    out.assign(1, '1');
    return true;
  }
  if (type == DM_ELTYPE_COMPOSITE) return CompositeElementText(element, out);
  std::string text;
  if (!IsClass(element, DM_CLASS_TEXTLINE) || !TextString(element, text)) return false;
  out = EscapeLiteral(text.c_str());
  return true;
}

int16_t DeleteAtServer(HANDLE_REC_struct *dim, int32_t pos, int16_t functionId) {
  StatusScope status;
  const uint16_t f = functionId == fid::DimElDeleteAll ? fid::DimElDeleteAll : fid::DimElDelete;
  const std::string name = CommandName(dim);
  std::string line;
  const bool made = f == fid::DimElDeleteAll
                        ? FormatTemplate(line, Template(296, 100).c_str(), {name.c_str()})
                        : FormatTemplate(line, Template(287, 100).c_str(), {name.c_str(), pos + 1});
  if (!made || name.empty()) {
    ReportCall(kind::Bad, 122, Loc(f, 10));
    return status.Status();
  }
  Command command;
  (void)command.Send(DimDatabase(dim), dim->heap, nullptr, {line}, SitesOf(f));
  return CommandStatus(status, command);
}

int16_t InsertAtServer(HANDLE_REC_struct *dim, HANDLE_REC_struct *element, int32_t pos) {
  StatusScope status;
  const std::string name = CommandName(dim);
  std::string text, line;
  const bool integer = EDM_DimGetElType(dim) == DM_ELTYPE_INTEGER;
  bool made = !name.empty() && ElementText(dim, element, text);
  if (made && integer) {
    // The server adds integer elements at the end only: no position is written.
    made = FormatTemplate(line, Template(288, 200).c_str(), {name.c_str(), "1"});
  } else if (made) {
    made = FormatTemplate(line, Template(288, 200).c_str(), {name.c_str(), text.c_str(), "%s"});
    if (made && pos != -1) {
      std::string before;
      made = FormatTemplate(before, Template(289, 100).c_str(), {line.c_str(), pos + 1});
      line = std::move(before);
    }
  }
  if (!made) {
    ReportCall(kind::Bad, 122, Loc(fid::DimElInsert, 10));
    return status.Status();
  }
  Command command;
  (void)command.Send(DimDatabase(dim), dim->heap, nullptr, {line}, SitesOf(fid::DimElInsert));
  return CommandStatus(status, command);
}

}  // namespace

KVEDM_API int16_t EDM_DimElDeleteAtServer(HANDLE_REC_struct *dim, int32_t pos, int16_t functionId) {
  if (dim == nullptr) return 1;
  try {
    return DeleteAtServer(dim, pos, functionId);
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(functionId == fid::DimElDeleteAll ? fid::DimElDeleteAll : fid::DimElDelete, 10));
    return 1;
  }
}

KVEDM_API int16_t EDM_DimElInsertAtServer(HANDLE_REC_struct *dim, HANDLE_REC_struct *element, int32_t pos) {
  if (dim == nullptr) return 1;
  try {
    return InsertAtServer(dim, element, pos);
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(fid::DimElInsert, 10));
    return 1;
  }
}

KVEDM_API int16_t EDM_DimElDelete(HANDLE_REC_struct *dim, int32_t pos, int16_t notify) {
  StatusScope status;
  DIMINFO *info = DimInfo(dim);
  if (info == nullptr) return 1;
  if (DimConnected(dim)) {
    if (const int16_t s = EDM_DimElDeleteAtServer(dim, pos, fid::DimElDelete)) return s;
  }
  info = DimInfo(dim);
  info->elementCount -= 1;
  (void)Follow(dim, pos, -1, notify, 1);
  return status.Status();
}

KVEDM_API int16_t EDM_DimElDeleteAll(HANDLE_REC_struct *dim, int16_t notify) {
  StatusScope status;
  DIMINFO *info = DimInfo(dim);
  if (info == nullptr) return 1;
  if (EDM_DimGetCount(dim) == 0) return 0;
  if (DimConnected(dim)) {
    if (const int16_t s = EDM_DimElDeleteAtServer(dim, 0, fid::DimElDeleteAll)) return s;
  }
  DimInfo(dim)->elementCount = 0;
  (void)Follow(dim, -1, -1, notify, 2);
  return status.Status();
}

KVEDM_API int16_t EDM_DimElInsert(HANDLE_REC_struct *dim, int32_t pos, HANDLE_REC_struct *element, int16_t notify) {
  StatusScope status;
  DIMINFO *info = DimInfo(dim);
  if (info == nullptr) return 1;
  if (DimConnected(dim)) {
    if (const int16_t s = EDM_DimElInsertAtServer(dim, element, pos)) return s;
  }
  info = DimInfo(dim);
  info->elementCount += 1;
  // An append is told as an insertion at the new count. An integer dimension's element
  // always goes to the end at the server, so its users are told of an append too.
  const bool append = pos == -1 || info->elementType == DM_ELTYPE_INTEGER;
  (void)Follow(dim, -1, append ? info->elementCount : pos, notify, 0);
  return status.Status();
}

KVEDM_API int16_t EDM_DimElSetName(HANDLE_REC_struct *dim, int32_t pos, HANDLE_REC_struct *name, int16_t notify) {
  StatusScope status;
  if (dim == nullptr) return 1;
  constexpr uint16_t f = fid::DimElSetName;
  try {
    if (DimConnected(dim)) {
      std::string text;
      if (!IsClass(name, DM_CLASS_TEXTLINE) || !TextString(name, text) || text.empty()) {
        ReportCheck(kind::Bad, 4, Loc(f, 9));
        return status.Status();
      }
      const std::string word = CommandName(dim);
      std::string line;
      if (word.empty() ||
          !FormatTemplate(line, Template(290, 100).c_str(), {word.c_str(), pos + 1, EscapeLiteral(text.c_str()).c_str()})) {
        ReportCall(kind::Bad, 122, Loc(f, 10));
        return status.Status();
      }
      Command command;
      // A refused rename is no rename: no message follows it.
      if (!command.Send(DimDatabase(dim), dim->heap, nullptr, {line}, {Loc(f, 10), Loc(f, 10), Loc(f, 10)}) ||
          command.Refused())
        return CommandStatus(status, command);
    }
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(f, 10));
    return status.Status() ? status.Status() : int16_t{1};
  }
  if (notify) (void)BDM_ObjTaskMsg(TaskHandle(dim->handle), DM_TASKMSG_DIMELRENAMED, pos > 32767 ? -1 : pos,
                                   dim->handle, kLastArg);
  return status.Status();
}

KVEDM_API int16_t EDM_DimUpdateAddAtServer(HANDLE_REC_struct *dim, const char *text, int16_t notify) {
  StatusScope status;
  DIMINFO *info = DimInfo(dim);
  if (info == nullptr) return 1;
  constexpr uint16_t f = fid::DimUpdateAdd;
  try {
    const uint32_t heap = BDM_ObjDecodeHeap(TaskHandle(dim->handle));
    const std::string word = CommandName(dim);
    std::string line;
    if (word.empty() || !FormatTemplate(line, Template(286, 200).c_str(), {word.c_str()})) {
      ReportCall(kind::Bad, 60, Loc(f, 21));
      return status.Status();
    }
    Command command;
    // Sent whether or not the database is connected.
    if (!command.Send(DimDatabase(dim), heap, text ? text : "", {line}, {Loc(f, 20), Loc(f, 21), Loc(f, 22)}) ||
        command.Refused())
      return CommandStatus(status, command);
    // The count is the last value: the client's own statements may have given values before it.
    HANDLE_REC_struct *values = command.Values();
    DM_DATA last{};
    const int32_t n = values ? BDM_DataListGetCount(values) : 0;
    const bool read = n > 0 && ValueAt(values, n - 1, last) && DM_PDataGetDataClass(&last) == DM_DATACLASS_LONG &&
                      DM_PDataToLong(&last) >= 0;
    if (!read) {
      ReportCall(kind::Server, 55, Loc(f, 23));
      return status.Status();
    }
    DimInfo(dim)->elementCount = DM_PDataToLong(&last);
  } catch (const std::exception &) {
    ReportCall(kind::Memory, 2, Loc(f, 20));
    return status.Status() ? status.Status() : int16_t{1};
  }
  if (notify) Tell(dim, DM_TASKMSG_DIMELCHANGED, 0);
  return status.Status();
}

KVEDM_API void EDM_DimCompositeElText(HANDLE_REC_struct *pl, char *buf) {
  if (buf == nullptr) return;
  buf[0] = '\0';
  try {
    std::string text;
    // The buffer holds the Part of the command it was made for: 100 characters.
    if (CompositeElementText(pl, text) && text.size() < 100) std::memcpy(buf, text.c_str(), text.size() + 1);
  } catch (const std::exception &) {
  }
}
