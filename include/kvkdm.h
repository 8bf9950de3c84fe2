// kvkdm, the server data manager: databases (class 15), DFs (class 16) and transmissions
// (class 17, with their responses, class 18) in the object store, and the string table of
// command templates (module "KVKDM.DLL"). A transmission takes over a script, runs it on the
// database's server (the embedded server of the database's name unless a test replaced it)
// and holds the reply: the printed text and the data list of DM_DATA values. A script the
// server refuses is reported with exactly one BDM_Error of kind 1 and changes nothing there.
// With KV_TRACE_SCRIPTS=1 in the environment (read at every run), each script kvkdm runs is
// written to stderr as it runs, a line "kvkdm script> ..." per script line, then its reply:
// "kvkdm reply < ..." per printed line, "kvkdm value < ..." per value, or "kvkdm error < ..."
// for a refusal.
#pragma once
#include <cstdint>

#include <kvbdm.h>

#define KVKDM_API extern "C" __attribute__((visibility("default")))
#define KVKDM_CLASS __attribute__((visibility("default")))

// The library id of kvkdm's name in the data manager's string table, used in its errors.
#define KDM_LIBRARY_ID 192
// Messages of kvkdm's errors (kind 1).
#define KDM_MSG_REFUSED 44     // the server refused the script (one error per script)
#define KDM_MSG_NOROOM 45      // a dimension list does not fit its room
#define KDM_MSG_BADARG 46      // a name or path that cannot be written into a script
#define KDM_MSG_REPLYLOST 47   // the server answered, but the reply could not be kept whole

// The block a response's data word holds (a heap manager block): the reply text (a text of
// lines, one per printed line) and the reply data list. Prefer the two accessors below.
struct KDM_RESPONSE_BLOCK {
  HANDLE_REC_struct *text;
  HANDLE_REC_struct *data;
};

// ---- databases -------------------------------------------------------------------------------
// A connected database of server version 4805 in the task, on the embedded server of that
// name (made on first use, shared by every database of that name in the process); 0 when
// the task or the name (1..64 bytes) is bad or memory fails.
KVKDM_API uint32_t KDM_DBCreate(uint32_t task, const char *name);
// Sets the connected flag (nonzero = connected). 0 = done; nonzero for a non-database.
KVKDM_API int16_t KDM_DBSetConnect(uint32_t db, int16_t connected);
// The database record, or null.
KVKDM_API HANDLE_REC_struct *KDM_IsDB(uint32_t handle);
// 0 when not connected (also for a non-database).
KVKDM_API int16_t KDM_DBGetConnect(HANDLE_REC_struct *db);
// The server version (4805 unless a test set another); 0 for a non-database.
KVKDM_API uint16_t KDM_DBGetPCKVer(HANDLE_REC_struct *db);

// ---- DFs ---------------------------------------------------------------------------------------
// Attaches the database file of that path to the database, in the database's task: the
// server learns the path ("ATTACH path"); an already attached path gives its DF again. The
// DF handle, or 0 (a bad database, a path of 0 or more than 255 bytes or holding blanks,
// quotes or control characters, a refusal of the server, memory).
KVKDM_API uint32_t DM_DFAttach(uint32_t db, const char *path, int32_t reserved1, int32_t reserved2,
                               int32_t reserved3);
// The DF record, or null.
KVKDM_API HANDLE_REC_struct *KDM_IsDF(uint32_t handle);
// The DF's database record; null for anything that is not a DF.
KVKDM_API HANDLE_REC_struct *KDM_DFGetDB(HANDLE_REC_struct *df);
// The DF's name (its path) as a text line record owned by the DF; null for a non-DF.
KVKDM_API HANDLE_REC_struct *KDM_DFGetName(HANDLE_REC_struct *df);
// The DF of the path (a text line or the first line of a text) in the text's task; null
// when the task has none.
KVKDM_API HANDLE_REC_struct *KDM_DFLookupPath(HANDLE_REC_struct *pathText);

class KVKDM_CLASS DMDfObj : public DMObj {
 public:
  DMDfObj();  // the data manager's export; kvkdm never runs it
  // The DF of the same path in the heap's task (null when none). Reports nothing.
  static HANDLE_REC_struct *ObjRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);
};

// ---- transmissions ---------------------------------------------------------------------------------
// Runs the script on the database's server and returns the transmission (made in `heap`, a
// heap or task handle), which from then on owns the script and holds the reply. Null, with
// the script left to the caller and no error pushed, for a null or non-database `db`, a
// script that is no text, a bad heap, a failed transport or memory. A script the server
// refuses still gives the transmission (with an empty data list) and pushes exactly one
// error (kind 1, KDM_MSG_REFUSED, library KDM_LIBRARY_ID). A reply that memory cannot hold
// whole pushes one error (KDM_MSG_REPLYLOST) and keeps what it could.
KVKDM_API HANDLE_REC_struct *KDM_XmitCreate(HANDLE_REC_struct *db, HANDLE_REC_struct *script,
                                            int32_t reserved1, int32_t reserved2, uint32_t heap,
                                            int32_t reserved3, int32_t reserved4);
// The two-call form of the 16-bit builds: the script ran inside KDM_XmitCreate already, so
// this answers 0 for a transmission whose script the server took and 1 otherwise.
KVKDM_API int16_t KDM_XmitExecute(HANDLE_REC_struct *xmit);
// The transmission's response (class 18), null for a non-transmission.
KVKDM_API HANDLE_REC_struct *KDM_XmitGetResponse(HANDLE_REC_struct *xmit);
// The response's data list (class 9) and its reply text (class 4); null when bad.
KVKDM_API HANDLE_REC_struct *KDM_ResponseGetData(HANDLE_REC_struct *response);
KVKDM_API HANDLE_REC_struct *KDM_ResponseGetText(HANDLE_REC_struct *response);

// ---- script helpers ----------------------------------------------------------------------------------
// Appends a LIMIT head for the dimension named by the text line (its slot-0 name): mode 0
// "LIMIT d TO -", mode 2 "LIMIT d ADD -", mode 1 "LIMIT d TO ALL". 0 = appended.
KVKDM_API int16_t KDM_LimitDimStr(HANDLE_REC_struct *script, HANDLE_REC_struct *nameText, int16_t mode);
// Writes " <d1 d2 ...>" (the slot-0 names of the list's dimensions; mode 1, a relation's
// list, leaves out the first, which the definition names) at `at`, within `room` bytes with
// the terminator. 0 = written; nonzero (with one error pushed) when it does not fit or the
// list is bad.
KVKDM_API int16_t KDM_ConstructDimList(char *at, HANDLE_REC_struct *list, int16_t mode, int32_t room);
// Appends the status report of the dimension ("STATUS d max"), whose reply lists the
// dimension's status as longs. 0 = appended.
KVKDM_API int16_t KDM_CallStatProg(HANDLE_REC_struct *script, const char *dim, const char *context,
                                   int32_t max);
// Destroys the object of that name (text line) in the DF's database, connected or not.
// 0 = done; nonzero (with one error pushed) when the server refuses or the arguments are bad.
KVKDM_API int16_t KDM_ObjDestroy(HANDLE_REC_struct *nameText, uint32_t df);
// Writes `text` escaped for the inside of an apostrophe literal (backslash before a
// backslash or an apostrophe, \n \r \t for line breaks and tabs) into buf, terminated.
// Returns the length written, or -1 when it does not fit (buf then holds "").
KVKDM_API int32_t KDM_EscapeLiteral(const char *text, char *buf, int32_t size);

// ---- the data manager's callback ------------------------------------------------------------------------
// EDM_IndexListCallback(list record, a, b, operation): kvkdc calls it while it runs a
// script for an index list.
typedef int16_t (*KDM_EDMCALLBACK)(HANDLE_REC_struct *list, int32_t a, int32_t b, int32_t op);
// Keeps the callback (null forgets it). 0 = done.
KVKDM_API int16_t KDM_RegisterEDM(KDM_EDMCALLBACK callback);
// The callback kept, or null.
KVKDM_API KDM_EDMCALLBACK KDM_GetEDMCallback(void);
