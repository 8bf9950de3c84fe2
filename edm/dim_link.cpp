// The registration of the dimensions that a described variable or expression uses, through
// the dimension interface.
#include "edmgen.h"
#include "var_work.h"

namespace edm {

HANDLE_REC_struct *RegisterDimensions(HANDLE_REC_struct *db, const std::string &names) {
  (void)db;
  (void)names;
  return nullptr;  // dimension registration is not built in yet
}

}  // namespace edm
