// What the files of module EDMDIM share: the function ids of the dimension functions (their
// location codes), reading a dimension's names and texts, sending a one-script command to
// a dimension's database, and reading values of a reply.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvdmdata.h>

#include "edmgen.h"
#include "objects.h"

namespace edm {

namespace fid {
constexpr uint16_t DimDeregister = 4;
constexpr uint16_t DimDestroy = 5;
constexpr uint16_t DimElDelete = 6;
constexpr uint16_t DimElGetName = 7;
constexpr uint16_t DimElInsert = 8;
constexpr uint16_t DimElLookup = 9;
constexpr uint16_t DimElSetName = 10;
constexpr uint16_t DimGetAuth = 11;
constexpr uint16_t DimGetBaseList = 12;
constexpr uint16_t DimGetCount = 13;
constexpr uint16_t DimGetDF = 14;
constexpr uint16_t DimElDeleteAll = 15;
constexpr uint16_t DimGetElType = 16;
constexpr uint16_t DimElGetNames = 17;
constexpr uint16_t DimGetVarList = 20;
constexpr uint16_t DimRegister = 23;
constexpr uint16_t DimSetAuth = 25;
constexpr uint16_t DimUpdateAdd = 26;
}  // namespace fid

inline DIMINFO *DimInfo(const HANDLE_REC_struct *dim) { return InfoOf<DIMINFO>(dim); }
inline bool IsPrivateDim(const HANDLE_REC_struct *dim) { return dim && (dim->header & DM_OBJF_PRIVATE) != 0; }

// The whole text of a text or text line (its lines joined by line feeds); false when it is
// neither.
bool TextString(HANDLE_REC_struct *text, std::string &out);
// The text of the line at `handle` (a dimension's name texts are handle + 1 and + 2); ""
// when there is none.
std::string LineString(uint32_t handle);

// Value i of a data list into `out`; false when there is none.
bool ValueAt(HANDLE_REC_struct *list, int32_t i, DM_DATA &out);
// The object a handle value names, or null.
HANDLE_REC_struct *ValueObject(const DM_DATA &value);

// The database a server dimension's commands go to (its DF's), or null.
HANDLE_REC_struct *DimDatabase(HANDLE_REC_struct *dim);
// True when that database is connected.
bool DimConnected(HANDLE_REC_struct *dim);

// Where a command's failures are reported: the script cannot be made (0, 122) or a line
// after the first cannot be appended (0, 60), and no transmission came back (1, 43).
struct CommandSites {
  uint16_t create;
  uint16_t append;
  uint16_t transmit;
};

// One command script on its way to the server. The transmission goes with the object.
class Command {
 public:
  Command() = default;
  Command(const Command &) = delete;
  Command &operator=(const Command &) = delete;
  ~Command();
  // Makes the script in `heap` from `first` (a text that may hold several lines; null for
  // none) and the further `lines`, and sends it to `db`. False, after reporting at `sites`,
  // when it could not be made or sent (the script is then gone again).
  bool Send(HANDLE_REC_struct *db, uint32_t heap, const char *first, const std::vector<std::string> &lines,
            const CommandSites &sites);
  // Sends a script the caller made (it goes with the transmission, or is destroyed when
  // none came back: reported at `transmitSite`).
  bool SendScript(HANDLE_REC_struct *db, uint32_t heap, HANDLE_REC_struct *script, uint16_t transmitSite);
  // True when the server refused the script (known from its errors or the transmission).
  bool Refused() const { return refused_; }
  // The reply's data list, or null.
  HANDLE_REC_struct *Values() const;

 private:
  HANDLE_REC_struct *xmit_ = nullptr;
  bool refused_ = false;
};

// The status of a worker that sent a command: the errors its call added, at least 1 when
// the server refused without an error to show for it (no error stack).
inline int16_t CommandStatus(const StatusScope &status, const Command &command) {
  const int16_t s = status.Status();
  return s != 0 ? s : (command.Refused() ? int16_t{1} : int16_t{0});
}

// The slot-0 name of a dimension as it goes into a command (one word, or a literal).
std::string CommandName(HANDLE_REC_struct *dim);
// Loads template `id` into `room` characters; "" when it is missing.
std::string Template(unsigned id, int room);

}  // namespace edm
