// Module EDMDIM: sending one command script to a dimension's database (see edmdim.h).
#include <exception>

#include "edmdim.h"
#include "format.h"
#include "server.h"

namespace edm {

Command::~Command() {
  if (IsClass(xmit_, DM_CLASS_XMIT)) (void)BDM_ObjDestroy(xmit_);
}

// True means that the script reached an xmit record, even when the server refused it; refused_
// tells that apart.
bool Command::Send(HANDLE_REC_struct *db, uint32_t heap, const char *first, const std::vector<std::string> &lines,
                   const CommandSites &sites) {
  size_t next = 0;
  // Without `first` the opening line of `lines` starts the script and `next` moves past it: {"a",
  // "b"} creates the script from "a" and the loop appends only "b".
  if (first == nullptr && !lines.empty()) first = lines[next++].c_str();
  HANDLE_REC_struct *script = BDM_ScriptCreate(first, 0, heap, 0, 0, 0);
  if (script == nullptr) {
    ReportCall(kind::Bad, 122, sites.create);
    return false;
  }
  for (; next < lines.size(); ++next) {
    if (BDM_ScriptInsertStr(script, -1, lines[next].c_str(), 0) != 0) {
      ReportCall(kind::Bad, 60, sites.append);
      (void)BDM_ObjDestroy(script);
      return false;
    }
  }
  // SendScript takes over the script and destroys it on failure, so it must not be touched here
  // afterwards.
  return SendScript(db, heap, script, sites.transmit);
}

bool Command::SendScript(HANDLE_REC_struct *db, uint32_t heap, HANDLE_REC_struct *script, uint16_t transmitSite) {
  // Taken before the transmission, so that an error reported during it marks the command as
  // refused even if XmitRefused does not.
  const int16_t before = ErrorCount();
  xmit_ = kdm::XmitCreate(db, script, heap);
  if (xmit_ == nullptr) {
    (void)BDM_ObjDestroy(script);
    ReportCall(kind::Server, 43, transmitSite);
    return false;
  }
  refused_ = ErrorCount() != before || kdm::XmitRefused(xmit_);
  return true;
}

HANDLE_REC_struct *Command::Values() const { return kdm::ReplyData(xmit_); }

std::string CommandName(HANDLE_REC_struct *dim) {
  std::string word;
  if (dim != nullptr) (void)QuoteName(LineString(dim->handle + 1).c_str(), word);
  return word;
}

// `room` includes the terminating null: 64 leaves 63 characters. A missing template gives an empty
// string.
std::string Template(unsigned id, int room) {
  std::string buf(static_cast<size_t>(room), '\0');
  const int n = LoadTemplate(id, buf.data(), room);
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

}  // namespace edm
