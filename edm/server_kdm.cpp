// The server calls of kvedm over the server data manager (see server.h), and the default
// constructor of its DF class, which kvedm exports.
#include <kvkdm.h>

#include "server.h"

namespace edm::kdm {

HANDLE_REC_struct *DFGetDB(HANDLE_REC_struct *df) { return df ? KDM_DFGetDB(df) : nullptr; }
HANDLE_REC_struct *DFGetName(HANDLE_REC_struct *df) { return df ? KDM_DFGetName(df) : nullptr; }
bool IsDB(const HANDLE_REC_struct *rec) { return rec && (rec->header & DM_OBJCLASS_MASK) == DM_CLASS_DB; }

HANDLE_REC_struct *XmitCreate(HANDLE_REC_struct *db, HANDLE_REC_struct *script, uint32_t heap) {
  if (db == nullptr || script == nullptr) return nullptr;
  return KDM_XmitCreate(db, script, 0, 0, heap, 0, 0);
}

bool Refused(HANDLE_REC_struct *xmit) { return xmit == nullptr || KDM_XmitExecute(xmit) != 0; }

HANDLE_REC_struct *ReplyText(HANDLE_REC_struct *xmit) {
  HANDLE_REC_struct *response = xmit ? KDM_XmitGetResponse(xmit) : nullptr;
  return response ? KDM_ResponseGetText(response) : nullptr;
}

int16_t ConstructDimList(char *at, HANDLE_REC_struct *list, int16_t mode, int32_t room) {
  return KDM_ConstructDimList(at, list, mode, room);
}

HANDLE_REC_struct *DFRemap(HANDLE_REC_struct *df, uint32_t heap, uint16_t severity) {
  return df ? DMDfObj::ObjRemap(df, heap, severity) : nullptr;
}

HANDLE_REC_struct *DBOfHandle(uint32_t db) { return KDM_IsDB(db); }
bool DBConnected(HANDLE_REC_struct *db) { return db != nullptr && KDM_DBGetConnect(db) != 0; }

HANDLE_REC_struct *IsDF(uint32_t handle) { return handle ? KDM_IsDF(handle) : nullptr; }

HANDLE_REC_struct *ReplyData(HANDLE_REC_struct *xmit) {
  HANDLE_REC_struct *response = xmit ? KDM_XmitGetResponse(xmit) : nullptr;
  return response ? KDM_ResponseGetData(response) : nullptr;
}

HANDLE_REC_struct *DFLookupPath(HANDLE_REC_struct *pathText) {
  return pathText ? KDM_DFLookupPath(pathText) : nullptr;
}
uint32_t DFAttach(uint32_t db, const char *path) { return path ? DM_DFAttach(db, path, 0, 0, 0) : 0; }
bool XmitRefused(HANDLE_REC_struct *xmit) { return xmit == nullptr || KDM_XmitExecute(xmit) != 0; }
int16_t DestroyAtServer(HANDLE_REC_struct *nameText, uint32_t df) { return KDM_ObjDestroy(nameText, df); }

uint16_t DBGetPCKVer(HANDLE_REC_struct *db) { return db ? static_cast<uint16_t>(KDM_DBGetPCKVer(db)) : 0; }

void LimitDimStr(HANDLE_REC_struct *script, HANDLE_REC_struct *nameText, int16_t mode) {
  (void)KDM_LimitDimStr(script, nameText, mode);
}

int16_t CallStatProg(HANDLE_REC_struct *script, const char *dim, const char *context, int32_t max) {
  return KDM_CallStatProg(script, dim, context, max);
}

bool RegisterIndexListCallback(int16_t (*callback)(HANDLE_REC_struct *, int32_t, int32_t, int32_t)) {
  return KDM_RegisterEDM(callback) == 0;
}

}  // namespace edm::kdm

DMDfObj::DMDfObj() : DMObj() {}
