// Module EDM, the index-list callback: what the server side asks of a list while it runs a
// script for it (the refill of a move back, and the moves it makes on its own). Each
// operation first checks that the record is an index list in the form the operation
// works on, so that no request can write into the wrong records.
#include "il.h"

using namespace edm;
using namespace edm::il;

namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::EDM, n); }

void Failed(int16_t k, uint16_t message, uint16_t n) { ReportCall(k, message, Site(n)); }

bool FormFits(const HANDLE_REC_struct *list, int32_t op) {
  if (!IsList(list)) return false;
  switch (op) {
    case 0:
    case 1:
    case 2: return !Has(list, kContext) || IsServerForm(list);
    case 3: return IsLocalForm(list) && LocalCount(list) == 0;
    case 4:
    case 5: return IsServerForm(list) && Records(list) == 2;
    default: return true;
  }
}

}  // namespace

KVEDM_API int16_t EDM_IndexListCallback(HANDLE_REC_struct *list, int32_t a, int32_t b, int32_t op) {
  if (op == 6) return IsList(list) && IsServerForm(list) ? 1 : 0;
  if (op < 0 || op > 5) return 0;
  StatusScope status;
  if (!FormFits(list, op)) {
    Failed(kind::Bad, 6, static_cast<uint16_t>(10 + op));
    return status.RejectedStatus();
  }
  // The server side writes the entries: an index of them would not follow.
  DropEntryIndex(list);
  switch (op) {
    case 0:
      if (EDM_IndexListReplace(list, a, b) != 0) Failed(kind::Rule, 66, 0);
      break;
    case 1:
      if (EDM_IndexListExpand(list, a, b, -1) != 0) Failed(kind::Rule, 87, 1);
      break;
    case 2:
      if (EDM_IndexListSelectAll(list) != 0) Failed(kind::Rule, 67, 2);
      break;
    case 3:
      // The count record follows (operation 5); the form changes only once it is there.
      if (EDM_IndexListExpand(list, 0, 1, -1) != 0) Failed(kind::Rule, 87, 1);
      else list->classFlags |= kContext;
      break;
    case 4:
      (void)EDM_IndexListDestroyContext(list);
      list->classFlags &= static_cast<uint16_t>(~kContext);
      (void)EDM_IndexListDelete(list, 0, 1);
      break;
    case 5:
      (void)EDM_IndexListSetContextCount(list, b);
      break;
    default:
      break;
  }
  return status.Status();
}
