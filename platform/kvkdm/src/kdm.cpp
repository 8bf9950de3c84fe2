// kvkdm's objects and transmissions: databases, DFs, transmissions and responses live as
// records of the object store (classes 15-18) with their own data kept here, keyed by
// handle; a transmission reads its script's lines, runs them on the database's route and
// turns the reply into a text of printed lines and a data list of DM_DATA values.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "kdm_internal.h"

namespace kdm {

constexpr size_t kTranscriptLimit = 4096;  // scripts kept for tests; older ones are dropped

State &S() {
  static State *s = new State();  // lives for the process: class operations may run at exit
  return *s;
}

// Fires once: with failAlloc at 2 the first call lowers it to 1, the second reaches 0 and throws,
// and later calls pass because 0 means off.
void CountAllocation() {
  State &s = S();
  if (s.failAlloc > 0 && --s.failAlloc == 0) throw std::bad_alloc();
}

void FailNthAllocation(int n) { S().failAlloc = n > 0 ? n : 0; }
void FailNthTransmission(int n) { S().failXmit = n > 0 ? n : 0; }
const std::vector<std::vector<std::string>> &Transcript() { return S().transcript; }
void ClearTranscript() { S().transcript.clear(); }

// Changes only a to z, whatever the locale; bytes above 0x7F stay as they are. FindDf compares
// paths in this form.
std::string UpperAscii(std::string s) {
  for (auto &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The maps and infos keep handles instead of record pointers, so a stored handle goes through here
// before use. Zero, a dead handle and a record of another class all give null.
HANDLE_REC_struct *LiveOfClass(uint32_t handle, uint32_t cls) {
  HANDLE_REC_struct *r = handle ? BDM_HndGetPtr(handle) : nullptr;
  return DM_RecIsClass(r, cls) ? r : nullptr;
}

// Needs both the right class and an entry in the map. The result points into the map and is
// invalid once DestroyDbOp erases the entry.
DbInfo *DbOf(const HANDLE_REC_struct *rec) {
  if (!DM_RecIsClass(rec, DM_CLASS_DB)) return nullptr;
  auto it = S().dbs.find(rec->handle);
  return it == S().dbs.end() ? nullptr : &it->second;
}
DfInfo *DfOf(const HANDLE_REC_struct *rec) {
  if (!DM_RecIsClass(rec, DM_CLASS_DF)) return nullptr;
  auto it = S().dfs.find(rec->handle);
  return it == S().dfs.end() ? nullptr : &it->second;
}

// Can fail in two ways, by throwing from the allocation gate or by returning null, and callers
// must handle both. The task part of the heap value tells the allocator which task the record
// belongs to.
HANDLE_REC_struct *NewRecord(uint32_t heapValue, uint32_t cls) {
  CountAllocation();
  void *mem = DMObj::operator new(sizeof(DMObj), static_cast<uint16_t>(heapValue >> DM_HANDLE_TASK_SHIFT), 0);
  if (!mem) return nullptr;
  auto *r = ::new (mem) DMObj();
  r->header = cls;
  r->heap = heapValue;
  return r;
}

// Mirrors NewRecord: the object was built by placement new, so its destructor is called by hand
// before the memory goes back. The maps are not touched, so whoever calls this must drop the
// record's entry as well.
void Release(HANDLE_REC_struct *r) {
  if (!r) return;
  static_cast<DMObj *>(r)->~DMObj();
  DMObj::operator delete(r);
}

void PushError(uint16_t message, uint16_t location) {
  BDM_Error(1, message, KDM_LIBRARY_ID, location, -1, 0x100);
}

// `server` stays null behind a responder. RunScript relies on this to tell whether the embedded
// server is the one that runs the script.
Route RouteOfInfo(DbInfo &d) {
  Route r;
  if (d.custom) {
    r.endpoint = d.custom.get();
  } else {
    r.endpoint = d.server.get();
    r.server = d.server.get();
  }
  r.session = 0;
  return r;
}

Route RouteOf(uint32_t db) {
  DbInfo *d = DbOf(LiveOfClass(db, DM_CLASS_DB));
  return d ? RouteOfInfo(*d) : Route{};
}

// A negative DimensionCount means the server does not know the dimension.
Route RouteForDimension(const std::string &dim) {
  State &s = S();
  DbInfo *last = DbOf(LiveOfClass(s.lastDb, DM_CLASS_DB));
  // A responder cannot be asked about dimensions, so when the last database has one it is taken as
  // it is.
  if (last && (last->custom || last->server->DimensionCount(dim) >= 0)) return RouteOfInfo(*last);
  for (auto &[h, d] : s.dbs)
    if (!d.custom && d.server->DimensionCount(dim) >= 0) return RouteOfInfo(d);
  // No server knows the dimension: the script still gets a route, to the last database if it
  // lives, else to the first in the map.
  if (last) return RouteOfInfo(*last);
  if (!s.dbs.empty()) return RouteOfInfo(s.dbs.begin()->second);
  return Route{};
}

// DbOf(lastDb), without the search once it was found: the context calls ask it every time.
DbInfo *LastDbInfo(State &s) {
  HANDLE_REC_struct *rec = LiveOfClass(s.lastDb, DM_CLASS_DB);
  // Liveness is tested on every call; only the map search is saved.
  if (rec == nullptr) return nullptr;
  // The kept pointer counts only while lastDbSeen equals lastDb, so switching databases forces a
  // new search. DestroyDbOp clears it when the entry goes.
  if (s.lastDbSeen == s.lastDb && s.lastDbInfo != nullptr) return s.lastDbInfo;
  DbInfo *d = DbOf(rec);
  // A failed search stores 0 and is thus not remembered as an answer.
  s.lastDbSeen = d ? s.lastDb : 0;
  s.lastDbInfo = d;
  return d;
}

Route RouteToTryFirst(std::string_view ctx) {
  State &s = S();
  // The remembered database is taken without asking its server for the context, which keeps this
  // cheap; only its record is checked to be alive.
  if (s.routedDb != 0 && s.routedContext == ctx)
    if (DbInfo *d = DbOf(LiveOfClass(s.routedDb, DM_CLASS_DB))) return RouteOfInfo(*d);
  DbInfo *last = LastDbInfo(s);
  return last ? RouteOfInfo(*last) : Route{};
}

Route RouteForContext(const std::string &ctx, const std::string &dim) {
  State &s = S();
  if (!ctx.empty()) {
    DbInfo *last = LastDbInfo(s);
    // A database behind a responder is passed over here and in the search below, since its
    // embedded server is not the one that receives its scripts.
    if (last && !last->custom && last->server->HasContext(0, ctx)) return RouteOfInfo(*last);
    // Context names are unique in the process, so the database it was found on before
    // answers as the search would.
    if (s.routedDb != 0 && s.routedContext == ctx) {
      DbInfo *d = DbOf(LiveOfClass(s.routedDb, DM_CLASS_DB));
      if (d && !d->custom && d->server->HasContext(0, ctx)) return RouteOfInfo(*d);
    }
    for (auto &[h, d] : s.dbs)
      if (!d.custom && d.server->HasContext(0, ctx)) {
        try {
          s.routedContext = ctx;
          s.routedDb = h;
        } catch (...) {
          s.routedDb = 0;  // not remembered: the next call searches again
        }
        return RouteOfInfo(d);
      }
  }
  return RouteForDimension(dim);
}

// Goes by `server` and not by the route: the embedded server keeps its contexts while a responder
// stands in front of it, and they would show again once it is restored. With a null `keep` no
// server is spared.
void DiscardContextElsewhere(const std::string &ctx, const kvserver::Server *keep) {
  for (auto &[h, d] : S().dbs)
    if (d.server && d.server.get() != keep && d.server->HasContext(0, ctx)) d.server->ContextDiscard(0, ctx);
}

kvserver::Reply RunOn(const Route &route, const std::vector<std::string> &lines, uint16_t location) {
  kvserver::Reply r;
  // Without an endpoint the refusal is traced, but it enters neither the transcript nor the error
  // list.
  if (!route.endpoint) {
    r.refused = true;
    r.error = "no server";
    TraceRun(lines, r);
    return r;
  }
  auto &t = S().transcript;
  // At 4096 scripts the oldest 2048 go at once, so the costly shift of the rest happens once in
  // about two thousand calls and not on each.
  if (t.size() >= kTranscriptLimit) t.erase(t.begin(), t.begin() + kTranscriptLimit / 2);  // bounded
  t.push_back(lines);
  r = route.endpoint->Run(lines, route.session);
  TraceRun(lines, r);
  if (r.refused) PushError(KDM_MSG_REFUSED, location);
  return r;
}

namespace {

// RunOn for a script whose lines the caller has no more use for. The embedded server never
// calls back into kvkdm, so its script is run first and then moved into the transcript: the
// transcript reads the same, without a copy of every line. A responder may look at the
// transcript while it runs: its script goes in first, as RunOn does.
kvserver::Reply RunScript(const Route &route, std::vector<std::string> &&lines, uint16_t location) {
  // The short way is only for the embedded server itself. A missing endpoint also goes to RunOn,
  // which builds the refusal.
  if (!route.endpoint || !route.server || route.endpoint != route.server) return RunOn(route, lines, location);
  kvserver::Reply r = route.endpoint->Run(lines, route.session);
  TraceRun(lines, r);
  auto &t = S().transcript;
  if (t.size() >= kTranscriptLimit) t.erase(t.begin(), t.begin() + kTranscriptLimit / 2);  // bounded
  // The move has to follow both Run and TraceRun, which still read the lines.
  t.push_back(std::move(lines));
  if (r.refused) PushError(KDM_MSG_REFUSED, location);
  return r;
}

}  // namespace

int16_t SetEndpoint(uint32_t db, std::shared_ptr<kvserver::Endpoint> endpoint) {
  DbInfo *d = DbOf(LiveOfClass(db, DM_CLASS_DB));
  if (!d) return 1;
  // Only the responder changes; `server` stays in place, which is why a null endpoint brings it
  // back. A Route holds bare pointers, so one fetched earlier may point at a responder that is now
  // gone.
  d->custom = std::move(endpoint);
  return 0;
}

int16_t SetVersion(uint32_t db, uint16_t version) {
  DbInfo *d = DbOf(LiveOfClass(db, DM_CLASS_DB));
  if (!d) return 1;
  d->version = version;
  return 0;
}

// Checks that map entries and records agree, and stops at the first break. Any code that destroys
// a record must keep these pairs together: entry with record, DF with its database and name,
// transmission with its response.
const char *Validate() {
  State &s = S();
  for (auto &[h, d] : s.dbs) {
    if (!LiveOfClass(h, DM_CLASS_DB)) return "a database entry without its record";
    if (!d.server) return "a database without a server";
  }
  for (auto &[h, f] : s.dfs) {
    if (!LiveOfClass(h, DM_CLASS_DF)) return "a DF entry without its record";
    if (!s.dbs.count(f.db)) return "a DF of a gone database";
    if (!LiveOfClass(f.nameText, DM_CLASS_TEXTLINE)) return "a DF without its name";
  }
  for (auto &[h, x] : s.xmits) {
    if (!LiveOfClass(h, DM_CLASS_XMIT)) return "a transmission entry without its record";
    if (!LiveOfClass(x.response, DM_CLASS_RESPONSE)) return "a transmission without its response";
  }
  return nullptr;
}

// ---- class operations ----------------------------------------------------------------------

void DestroyDf(HANDLE_REC_struct *rec) {
  State &s = S();
  auto it = s.dfs.find(rec->handle);
  uint32_t name = 0;
  if (it != s.dfs.end()) {
    // The name's handle is copied out first because erasing the entry ends it->second.
    name = it->second.nameText;
    s.dfs.erase(it);
  }
  // Needs the record's handle and users, so it comes before Release.
  BDM_ObjDerefAll(rec->handle, rec->users ? rec->users->handle : 0);
  if (HANDLE_REC_struct *n = LiveOfClass(name, DM_CLASS_TEXTLINE)) BDM_ObjDestroy(n);
  Release(rec);
}

int16_t DestroyDbOp(HANDLE_REC_struct *rec) {
  try {
    State &s = S();
    // The handles are collected first: destroying a DF erases it from `dfs`, which would
    // invalidate the iterator of a loop over that map.
    std::vector<uint32_t> dfs;
    for (auto &[h, f] : s.dfs)
      if (f.db == rec->handle) dfs.push_back(h);
    // The DFs go while the database entry still exists, so KDM_DFGetDB works during their
    // destruction and no DF is left with a gone database.
    for (uint32_t h : dfs)
      if (HANDLE_REC_struct *df = LiveOfClass(h, DM_CLASS_DF)) BDM_ObjDestroy(df);
    s.dbs.erase(rec->handle);
    if (s.lastDb == rec->handle) s.lastDb = 0;
    // The erase above freed the DbInfo that lastDbInfo may point at; left set, it would dangle.
    if (s.lastDbSeen == rec->handle) {
      s.lastDbSeen = 0;
      s.lastDbInfo = nullptr;
    }
    BDM_ObjDerefAll(rec->handle, rec->users ? rec->users->handle : 0);
    Release(rec);
    return 0;
  } catch (...) {
    return 1;
  }
}

int16_t DestroyDfOp(HANDLE_REC_struct *rec) {
  try {
    DestroyDf(rec);
    return 0;
  } catch (...) {
    return 1;
  }
}

int16_t DestroyResponseOp(HANDLE_REC_struct *rec) {
  State &s = S();
  auto it = s.responses.find(rec->handle);
  if (it != s.responses.end()) {
    // Copied and erased before the text and data list are destroyed, so nothing run by their
    // destruction can find this response in the map.
    RespInfo info = it->second;
    s.responses.erase(it);
    if (HANDLE_REC_struct *t = LiveOfClass(info.text, DM_CLASS_HANDLELIST)) BDM_ObjDestroy(t);
    if (HANDLE_REC_struct *d = LiveOfClass(info.data, DM_CLASS_DATALIST)) BDM_ObjDestroy(d);
  }
  Release(rec);
  return 0;
}

// A transmission owns its script: once KDM_XmitCreate has succeeded, the script dies here with it
// and the caller must not destroy it separately. The response in turn takes its text and data list
// along.
int16_t DestroyXmitOp(HANDLE_REC_struct *rec) {
  State &s = S();
  auto it = s.xmits.find(rec->handle);
  if (it != s.xmits.end()) {
    XmitInfo info = it->second;
    s.xmits.erase(it);
    if (HANDLE_REC_struct *sc = LiveOfClass(info.script, DM_CLASS_HANDLELIST)) BDM_ObjDestroy(sc);
    if (HANDLE_REC_struct *r = LiveOfClass(info.response, DM_CLASS_RESPONSE)) BDM_ObjDestroy(r);
  }
  Release(rec);
  return 0;
}

// Any DF may be asked to remap; whether the target task has a counterpart is decided by
// DMDfObj::ObjRemap.
int16_t DfIsRemappable(HANDLE_REC_struct *, uint32_t) { return 1; }

// A line's data word is the heap block of its NUL-ended bytes: read in place, once (every
// line of every script comes through here).
std::string LineText(HANDLE_REC_struct *line) {
  // The class test comes first and also stops a null record before its handle is read. A bad
  // record and an empty line both give an empty string, so callers cannot tell them apart.
  if (!DM_RecIsClass(line, DM_CLASS_TEXTLINE) || BDM_IsTextLine(line->handle) != line || line->data == 0) return {};
  const char *p = static_cast<const char *>(Heap_GetAddress(line->data));
  return p ? std::string(p) : std::string();
}

namespace {

// ScriptLines at a nesting depth.
bool ReadLines(HANDLE_REC_struct *text, std::vector<std::string> &out, int depth, void (*countAllocation)()) {
  // The script itself is depth 0, so nine levels are read at most; the limit also ends the
  // recursion if a text contains itself.
  if (depth > 8 || !DM_RecIsClass(text, DM_CLASS_HANDLELIST)) return false;
  int32_t n = BDM_TextGetCount(text);
  if (n < 0) return false;
  // Only the outermost level reserves; exact reservations for each nested text could force a
  // reallocation every time.
  if (depth == 0) out.reserve(out.size() + static_cast<size_t>(n));  // one line per entry, mostly
  for (int32_t i = 0; i < n; ++i) {
    HANDLE_REC_struct *e = BDM_TextGetTextLine(text, i);
    // Empty entries and nested texts count too. Three entries, the second a text of two lines,
    // give 4 lines and 5 gate calls.
    countAllocation();
    if (!e)
      out.emplace_back();
    else if (DM_RecIsClass(e, DM_CLASS_TEXTLINE))
      out.push_back(LineText(e));
    else if (!ReadLines(e, out, depth + 1, countAllocation))
      return false;
  }
  return true;
}

}  // namespace

// On false, `out` may already hold the lines read before the bad entry, so a caller has to discard
// them.
bool ScriptLines(HANDLE_REC_struct *script, std::vector<std::string> &out, void (*countAllocation)()) {
  return ReadLines(script, out, 0, countAllocation);
}

namespace {

// A reply value as a DM_DATA; texts become texts of lines owned by the data list.
bool AppendValue(HANDLE_REC_struct *list, uint32_t heap, uint32_t owner, const kvserver::Value &v) {
  // True means the value is in the list. On false an object made for it has been destroyed again
  // here, as no list refers to it.
  DM_DATA d;
  using K = kvserver::Value::Kind;
  switch (v.kind) {
    case K::Long: DM_PDataFromLong(v.integer, &d); break;
    case K::Number: d = v.number; break;
    // Both empty kinds travel as a NaN with a code: NA has the fixed DM_NA_CODE, NoData brings its
    // own.
    case K::NA: DM_PDataFromNan(DM_NA_CODE, &d); break;
    case K::NoData: DM_PDataFromNan(v.code, &d); break;
    case K::Text: {
      if (v.cellText) {
        // A cell's text is one line object, its lines joined by line feeds.
        std::string joined;
        // The feed goes before each line but the first: "a" and "b" become "a\nb", with none at
        // the end.
        for (size_t i = 0; i < v.lines.size(); ++i) joined += (i ? "\n" : "") + v.lines[i];
        HANDLE_REC_struct *l = BDM_TextLineCreate(joined.c_str(), 0, heap, owner, 0, 0);
        if (!l) return false;
        DM_PDataFromHandle(l->handle, &d);
        if (BDM_DataListAppend(list, &d, 1) != 0) {
          BDM_ObjDestroy(l);
          return false;
        }
        return true;
      }
      // A text that is not a cell's keeps one entry per line; a value without lines gives an empty
      // text and not a failure.
      HANDLE_REC_struct *t = BDM_ScriptCreate(nullptr, 0, heap, owner, 0, 0);
      if (!t) return false;
      for (const auto &l : v.lines)
        if (BDM_ScriptInsertStr(t, -1, l.c_str(), 0) != 0) {
          BDM_ObjDestroy(t);
          return false;
        }
      DM_PDataFromHandle(t->handle, &d);
      if (BDM_DataListAppend(list, &d, 1) != 0) {
        BDM_ObjDestroy(t);
        return false;
      }
      return true;
    }
  }
  // Only the plain kinds get here, as the text case returns by itself.
  return BDM_DataListAppend(list, &d, 0) == 0;
}

}  // namespace

}  // namespace kdm

using namespace kdm;

// ---- databases -----------------------------------------------------------------------------------

KVKDM_API uint32_t KDM_DBCreate(uint32_t task, const char *name) {
  try {
    if (!DM_IsTask(task) || !name) return 0;
    size_t len = std::strlen(name);
    // Names of 1 to 64 bytes are accepted.
    if (len == 0 || len > 64) return 0;
    auto server = kvserver::ServerNamed(name);
    if (!server) return 0;
    uint32_t heap = BDM_ObjDecodeHeap(task & DM_HANDLE_TASK_MASK);
    if (!heap) return 0;
    HANDLE_REC_struct *rec = NewRecord(heap, DM_CLASS_DB);
    if (!rec) return 0;
    // An inner try, because the outer handler cannot see `rec` and the record would leak if
    // storing the entry threw.
    try {
      CountAllocation();
      DbInfo info;
      info.name = name;
      info.server = server;
      S().dbs.insert_or_assign(rec->handle, std::move(info));
    } catch (...) {
      Release(rec);
      return 0;
    }
    // The newest database becomes the first choice for routes that name no database, even before
    // it sends a script.
    S().lastDb = rec->handle;
    return rec->handle;
  } catch (...) {
    return 0;
  }
}

KVKDM_API int16_t KDM_DBSetConnect(uint32_t db, int16_t connected) {
  DbInfo *d = DbOf(LiveOfClass(db, DM_CLASS_DB));
  if (!d) return 1;
  // Only a flag for KDM_DBGetConnect; the server is not contacted, and KDM_XmitCreate runs scripts
  // whatever its value.
  d->connected = connected != 0;
  return 0;
}

KVKDM_API HANDLE_REC_struct *KDM_IsDB(uint32_t handle) {
  HANDLE_REC_struct *r = LiveOfClass(handle, DM_CLASS_DB);
  return DbOf(r) ? r : nullptr;
}

KVKDM_API int16_t KDM_DBGetConnect(HANDLE_REC_struct *db) {
  DbInfo *d = DbOf(db);
  return d && d->connected ? 1 : 0;
}

KVKDM_API uint16_t KDM_DBGetPCKVer(HANDLE_REC_struct *db) {
  DbInfo *d = DbOf(db);
  return d ? d->version : 0;
}

// ---- DFs ------------------------------------------------------------------------------------------

static bool PathIsWritable(const char *path) {
  size_t len = std::strlen(path);
  if (len == 0 || len > 255) return false;
  for (size_t i = 0; i < len; ++i) {
    // Read as unsigned, so bytes from 0x80 up are accepted; as signed values they would be below
    // 0x20 and fail as control characters.
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c <= 0x20 || c == 0x7F || std::strchr("'(),<>=;", c)) return false;
  }
  // A closing dash is refused, one inside is not: "a-b" passes, "ab-" does not.
  return path[len - 1] != '-';
}

// A match needs the same task and the same path without regard to ASCII case, so "Sales" finds
// "SALES". The database is not compared; DM_DFAttach does that itself.
static HANDLE_REC_struct *FindDf(uint32_t taskBits, const std::string &path) {
  std::string key = UpperAscii(path);
  for (auto &[h, f] : S().dfs)
    if ((h & DM_HANDLE_TASK_MASK) == taskBits && UpperAscii(f.path) == key) return LiveOfClass(h, DM_CLASS_DF);
  return nullptr;
}

KVKDM_API uint32_t DM_DFAttach(uint32_t db, const char *path, int32_t, int32_t, int32_t) {
  try {
    HANDLE_REC_struct *dbRec = KDM_IsDB(db);
    DbInfo *d = DbOf(dbRec);
    if (!d || !path) return 0;
    if (!PathIsWritable(path)) {
      PushError(KDM_MSG_BADARG, 1601);
      return 0;
    }
    if (HANDLE_REC_struct *old = FindDf(db & DM_HANDLE_TASK_MASK, path)) {
      // Attaching the same path again gives the existing handle without a second ATTACH; a match
      // on another database is not reused.
      if (DfOf(old)->db == db) return old->handle;
    }
    // The server is asked before any record exists, so a refusal leaves nothing to undo.
    kvserver::Reply r = RunOn(RouteOfInfo(*d), {"ATTACH " + kvserver::QuoteName(path)}, 1602);
    if (r.refused) return 0;
    HANDLE_REC_struct *rec = NewRecord(dbRec->heap, DM_CLASS_DF);
    if (!rec) return 0;
    HANDLE_REC_struct *name = BDM_TextLineCreate(path, 0, dbRec->heap, rec->handle, DM_OBJF_PRIVATE, 0);
    if (!name) {
      Release(rec);
      return 0;
    }
    try {
      CountAllocation();
      S().dfs.insert_or_assign(rec->handle, DfInfo{db, path, name->handle});
    } catch (...) {
      // The name is owned by the DF's handle, so it goes before the record.
      BDM_ObjDestroy(name);
      Release(rec);
      return 0;
    }
    return rec->handle;
  } catch (...) {
    return 0;
  }
}

KVKDM_API HANDLE_REC_struct *KDM_IsDF(uint32_t handle) {
  HANDLE_REC_struct *r = LiveOfClass(handle, DM_CLASS_DF);
  return DfOf(r) ? r : nullptr;
}

KVKDM_API HANDLE_REC_struct *KDM_DFGetDB(HANDLE_REC_struct *df) {
  DfInfo *f = DfOf(df);
  return f ? KDM_IsDB(f->db) : nullptr;
}

KVKDM_API HANDLE_REC_struct *KDM_DFGetName(HANDLE_REC_struct *df) {
  DfInfo *f = DfOf(df);
  return f ? LiveOfClass(f->nameText, DM_CLASS_TEXTLINE) : nullptr;
}

KVKDM_API HANDLE_REC_struct *KDM_DFLookupPath(HANDLE_REC_struct *pathText) {
  try {
    if (!pathText || !BDM_HndGetPtr(pathText->handle)) return nullptr;
    // Large enough for the longest path DM_DFAttach accepts, 255 bytes and the NUL.
    char buf[260] = {0};
    if (DM_RecIsClass(pathText, DM_CLASS_TEXTLINE)) {
      if (BDM_TextLineExtractStr(pathText, buf, sizeof buf) != 0) return nullptr;
    } else if (BDM_TextExtractStr(pathText, 0, 1, buf, sizeof buf) != 0) {
      return nullptr;
    }
    if (!buf[0]) return nullptr;
    // The task of the record holding the path decides whose DFs are searched.
    return FindDf(pathText->handle & DM_HANDLE_TASK_MASK, buf);
  } catch (...) {
    return nullptr;
  }
}

// Finds the DF of the same path already attached in the target task. It attaches nothing itself,
// so null means the task has no such DF.
HANDLE_REC_struct *DMDfObj::ObjRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t) {
  try {
    DfInfo *f = DfOf(rec);
    uint32_t hv = BDM_ObjDecodeHeap(heap);
    if (!f || !hv) return nullptr;
    return FindDf(hv & DM_HANDLE_TASK_MASK, f->path);
  } catch (...) {
    return nullptr;
  }
}

// ---- transmissions ------------------------------------------------------------------------------------

KVKDM_API HANDLE_REC_struct *KDM_XmitCreate(HANDLE_REC_struct *db, HANDLE_REC_struct *script, int32_t,
                                            int32_t, uint32_t heap, int32_t, int32_t) {
  HANDLE_REC_struct *xmit = nullptr, *resp = nullptr, *text = nullptr, *data = nullptr;
  // Works from any stage, since pointers not reached yet are null. The records are released
  // directly, not through DestroyXmitOp, because that would destroy the script, which still
  // belongs to the caller.
  auto undo = [&]() {
    if (text) BDM_ObjDestroy(text);
    if (data) BDM_ObjDestroy(data);
    if (resp) {
      S().responses.erase(resp->handle);
      Release(resp);
    }
    if (xmit) Release(xmit);
    return nullptr;
  };
  try {
    State &s = S();
    DbInfo *d = DbOf(db);
    uint32_t hv = heap ? BDM_ObjDecodeHeap(heap) : 0;
    if (!d || !script || !hv || !DM_IsScript(script->handle)) return nullptr;
    std::vector<std::string> lines;
    if (!ScriptLines(script, lines, CountAllocation)) return nullptr;
    // Counted only after the arguments and script were found good, so malformed calls do not use
    // up the count. With 2 set, this transmission passes and the next returns null.
    if (s.failXmit > 0 && --s.failXmit == 0) return nullptr;
    // Everything the reply needs exists before the script runs, so that a failure to
    // hold the reply can never lose a script the server carried out.
    xmit = NewRecord(hv, DM_CLASS_XMIT);
    // Each step is skipped once an earlier one gave null, so a single test after the chain covers
    // them all.
    resp = xmit ? NewRecord(hv, DM_CLASS_RESPONSE) : nullptr;
    if (!resp) return undo();
    text = BDM_ScriptCreate(nullptr, 0, hv, resp->handle, 0, 0);
    data = text ? BDM_DataListCreate(hv, resp->handle, 0) : nullptr;
    HMHandle block = data ? Heap_Alloc(BDM_HeapGetHMHeap(hv), sizeof(KDM_RESPONSE_BLOCK)) : 0;
    if (!block) return undo();
    resp->data = block;
    auto *b = static_cast<KDM_RESPONSE_BLOCK *>(Heap_Lock(block));
    if (!b) return undo();
    b->text = text;
    b->data = data;
    Heap_Unlock(block);
    CountAllocation();
    s.responses.insert_or_assign(resp->handle, RespInfo{text->handle, data->handle});
    // The script's handle is stored here, which is what passes its ownership to the transmission.
    s.xmits.insert_or_assign(xmit->handle, XmitInfo{script->handle, resp->handle, false});
    // Set before the run, so later routes prefer this database even if it refuses the script.
    s.lastDb = db->handle;

    kvserver::Reply r = RunScript(RouteOfInfo(*d), std::move(lines), 1701);
    // Kept for KDM_XmitExecute, which reports it later.
    s.xmits[xmit->handle].refused = r.refused;
    bool kept = true;
    // After the first failed insert nothing more is added, so the text holds an unbroken beginning
    // of the output. Printed lines are kept for a refused script too, data values are not.
    for (const auto &p : r.printed) kept = kept && BDM_ScriptInsertStr(text, -1, p.c_str(), 0) == 0;
    if (!r.refused)
      for (const auto &v : r.data) kept = kept && AppendValue(data, hv, resp->handle, v);
    // The transmission is still returned, because the script has run and null would suggest it had
    // not. A refusal has its own error from RunScript.
    if (!kept && !r.refused) PushError(KDM_MSG_REPLYLOST, 1702);
    return xmit;
  } catch (...) {
    // Only bookkeeping before the run can throw; the script stays the caller's.
    if (xmit) S().xmits.erase(xmit->handle);
    return undo();
  }
}

// Runs nothing: the script ran inside KDM_XmitCreate, and this reports the stored outcome, so
// repeated calls have no further effect. An unknown transmission counts as failed.
KVKDM_API int16_t KDM_XmitExecute(HANDLE_REC_struct *xmit) {
  if (!DM_RecIsClass(xmit, DM_CLASS_XMIT)) return 1;
  auto it = S().xmits.find(xmit->handle);
  return it == S().xmits.end() || it->second.refused ? 1 : 0;
}

KVKDM_API HANDLE_REC_struct *KDM_XmitGetResponse(HANDLE_REC_struct *xmit) {
  if (!DM_RecIsClass(xmit, DM_CLASS_XMIT)) return nullptr;
  auto it = S().xmits.find(xmit->handle);
  // Still owned by the transmission: the response ends when that is destroyed.
  return it == S().xmits.end() ? nullptr : LiveOfClass(it->second.response, DM_CLASS_RESPONSE);
}

KVKDM_API HANDLE_REC_struct *KDM_ResponseGetData(HANDLE_REC_struct *response) {
  if (!DM_RecIsClass(response, DM_CLASS_RESPONSE)) return nullptr;
  auto it = S().responses.find(response->handle);
  // Looked up by handle and checked to be alive, so a list destroyed in the meantime gives null
  // and not a stale pointer.
  return it == S().responses.end() ? nullptr : LiveOfClass(it->second.data, DM_CLASS_DATALIST);
}

KVKDM_API HANDLE_REC_struct *KDM_ResponseGetText(HANDLE_REC_struct *response) {
  if (!DM_RecIsClass(response, DM_CLASS_RESPONSE)) return nullptr;
  auto it = S().responses.find(response->handle);
  return it == S().responses.end() ? nullptr : LiveOfClass(it->second.text, DM_CLASS_HANDLELIST);
}
