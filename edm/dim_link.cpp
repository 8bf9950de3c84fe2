// The registration of the dimensions that a described variable or expression uses, through
// the dimension interface.
#include "edmgen.h"
#include "objects.h"
#include "var_work.h"

namespace edm {

HANDLE_REC_struct *RegisterDimensions(HANDLE_REC_struct *db, const std::string &names) {
  if (db == nullptr) return nullptr;
  HANDLE_REC_struct *result = BDM_HndGetPtr(DM_DimRegister(db->handle, names.c_str(), 0));
  if (IsClass(result, DM_CLASS_HANDLELIST)) {
    // A name left unregistered would leave a hole among the dimensions: all or none.
    for (HANDLE_REC_struct *d : Entries(result)) {
      if (!IsClass(d, DM_CLASS_DIM)) {
        (void)BDM_ObjDestroy(result);
        return nullptr;
      }
    }
    return result;
  }
  return IsClass(result, DM_CLASS_DIM) ? result : nullptr;
}

}  // namespace edm
