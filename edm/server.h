// The calls kvedm makes into the server data manager, in one place: databases and DFs,
// transmissions and their replies, the list of base dimensions, and the remap of a DF.
#pragma once
#include <cstdint>

#include <dm_object.h>

namespace edm::kdm {

HANDLE_REC_struct *DFGetDB(HANDLE_REC_struct *df);
// The DF's name text line.
HANDLE_REC_struct *DFGetName(HANDLE_REC_struct *df);
bool IsDB(const HANDLE_REC_struct *rec);
// Sends the script to the database; the transmission (which then owns the script) or null
// (the script stays the caller's).
HANDLE_REC_struct *XmitCreate(HANDLE_REC_struct *db, HANDLE_REC_struct *script, uint32_t heap);
// True when the server refused the script the transmission carried (the server data
// manager has reported it), or for anything that is not a transmission.
bool Refused(HANDLE_REC_struct *xmit);
// The reply text of a transmission (its printed lines), or null.
HANDLE_REC_struct *ReplyText(HANDLE_REC_struct *xmit);
// Writes the list of base dimensions at `at` within `room` characters; 0 = done.
int16_t ConstructDimList(char *at, HANDLE_REC_struct *list, int16_t mode, int32_t room);
// The DF's counterpart in the heap's task, or null.
HANDLE_REC_struct *DFRemap(HANDLE_REC_struct *df, uint32_t heap, uint16_t severity);

// Registration and the element work of dimensions.
// The database record of a handle (null for anything else).
HANDLE_REC_struct *DBOfHandle(uint32_t db);
// True when the database is connected.
bool DBConnected(HANDLE_REC_struct *db);
// The reply data list of a transmission, or null.
HANDLE_REC_struct *ReplyData(HANDLE_REC_struct *xmit);
// The task's DF of the path the text holds, or null.
HANDLE_REC_struct *DFLookupPath(HANDLE_REC_struct *pathText);
// Attaches the DF of that path to the database: its handle, or 0.
uint32_t DFAttach(uint32_t db, const char *path);
// True when the server refused the script of the transmission (also when no error said so).
bool XmitRefused(HANDLE_REC_struct *xmit);
// Destroys the object named by the text line in the DF's database; 0 = done.
int16_t DestroyAtServer(HANDLE_REC_struct *nameText, uint32_t df);

// Index lists on the server.
// The server version of a database, read as unsigned 16 bits; 0 for null.
uint16_t DBGetPCKVer(HANDLE_REC_struct *db);
// Appends a LIMIT head for the dimension named by its slot-0 text line (mode 0 a statement,
// 2 a continuation, 1 the whole dimension). No result is used.
void LimitDimStr(HANDLE_REC_struct *script, HANDLE_REC_struct *nameText, int16_t mode);
// Appends the status report of the dimension for the context. Nonzero = failure.
int16_t CallStatProg(HANDLE_REC_struct *script, const char *dim, const char *context, int32_t max);
// Hands the index-list callback to the server data manager.
// Null takes the registration back. True when the server data manager took it.
bool RegisterIndexListCallback(int16_t (*callback)(HANDLE_REC_struct *, int32_t, int32_t, int32_t));

// Variables and values.
// The DF record of a handle, or null.
HANDLE_REC_struct *IsDF(uint32_t handle);

}  // namespace edm::kdm
