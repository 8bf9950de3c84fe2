// kvkdm's own data, beside the object store's records: per database its server and flags,
// per DF its database and path, per transmission its script and response, per response its
// text and data list. All keyed by handle; the records themselves carry no pointers of ours.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <kvkdm.h>
#include <kvkdm_session.h>
#include <kvserver.h>

namespace kdm {

struct DbInfo {
  std::string name;
  bool connected = true;
  uint16_t version = 4805;
  std::shared_ptr<kvserver::Server> server;    // the embedded server of the name
  std::shared_ptr<kvserver::Endpoint> custom;  // a test's responder, when set
};

struct DfInfo {
  uint32_t db;
  std::string path;
  uint32_t nameText;  // text line owned by the DF
};

struct XmitInfo {
  uint32_t script;
  uint32_t response;
  bool refused;
};

struct RespInfo {
  uint32_t text;
  uint32_t data;
};

struct State {
  std::unordered_map<uint32_t, DbInfo> dbs;
  std::unordered_map<uint32_t, DfInfo> dfs;
  std::unordered_map<uint32_t, XmitInfo> xmits;
  std::unordered_map<uint32_t, RespInfo> responses;
  uint32_t lastDb = 0;
  // The database a context was last found on by RouteForContext (a walk over a page asks
  // for one context many times in a row), so that the search of every database is skipped.
  std::string routedContext;
  uint32_t routedDb = 0;
  // The record of lastDb's database as DbOf found it, kept while that database lives.
  uint32_t lastDbSeen = 0;
  DbInfo *lastDbInfo = nullptr;
  KDM_EDMCALLBACK callback = nullptr;
  int failAlloc = 0;
  int failXmit = 0;
  std::vector<std::vector<std::string>> transcript;
};

State &S();
// The one allocation gate of kvkdm: throws std::bad_alloc when a test asked for this one.
void CountAllocation();
HANDLE_REC_struct *LiveOfClass(uint32_t handle, uint32_t cls);
DbInfo *DbOf(const HANDLE_REC_struct *rec);
DfInfo *DfOf(const HANDLE_REC_struct *rec);
Route RouteOfInfo(DbInfo &d);
HANDLE_REC_struct *NewRecord(uint32_t heapValue, uint32_t cls);
void Release(HANDLE_REC_struct *r);
void PushError(uint16_t message, uint16_t location);
std::string UpperAscii(std::string s);
// With KV_TRACE_SCRIPTS=1 in the environment: writes the script and its reply to stderr.
void TraceRun(const std::vector<std::string> &lines, const kvserver::Reply &reply);
// The text of a text line; empty for any other record.
std::string LineText(HANDLE_REC_struct *line);

int16_t DestroyDbOp(HANDLE_REC_struct *rec);
int16_t DestroyDfOp(HANDLE_REC_struct *rec);
int16_t DestroyXmitOp(HANDLE_REC_struct *rec);
int16_t DestroyResponseOp(HANDLE_REC_struct *rec);
int16_t DfIsRemappable(HANDLE_REC_struct *rec, uint32_t heap);

}  // namespace kdm
