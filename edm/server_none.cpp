// The server calls of kvedm for a build without the server data manager: nothing can be
// sent, so every step that needs the server fails and is reported by its caller.
#include "server.h"

namespace edm::kdm {

HANDLE_REC_struct *DFGetDB(HANDLE_REC_struct *) { return nullptr; }
HANDLE_REC_struct *DFGetName(HANDLE_REC_struct *) { return nullptr; }
bool IsDB(const HANDLE_REC_struct *rec) { return rec && (rec->header & DM_OBJCLASS_MASK) == DM_CLASS_DB; }
HANDLE_REC_struct *XmitCreate(HANDLE_REC_struct *, HANDLE_REC_struct *, uint32_t) { return nullptr; }
bool Refused(HANDLE_REC_struct *) { return true; }
HANDLE_REC_struct *ReplyText(HANDLE_REC_struct *) { return nullptr; }
int16_t ConstructDimList(char *, HANDLE_REC_struct *, int16_t, int32_t) { return 1; }
HANDLE_REC_struct *DFRemap(HANDLE_REC_struct *, uint32_t, uint16_t) { return nullptr; }

HANDLE_REC_struct *DBOfHandle(uint32_t) { return nullptr; }
bool DBConnected(HANDLE_REC_struct *) { return false; }
HANDLE_REC_struct *ReplyData(HANDLE_REC_struct *) { return nullptr; }
HANDLE_REC_struct *DFLookupPath(HANDLE_REC_struct *) { return nullptr; }
uint32_t DFAttach(uint32_t, const char *) { return 0; }
int16_t DestroyAtServer(HANDLE_REC_struct *, uint32_t) { return 1; }

}  // namespace edm::kdm
