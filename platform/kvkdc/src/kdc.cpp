// kvkdc: the context calls go straight to the session's server; scripts go through kvkdm's
// road (so they are recorded and a refusal is reported once); an index list is refilled
// through the data manager's callback from the status that the script reported.
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <kvkdc.h>
#include <kvkdc_test.h>
#include <kvkdm.h>
#include <kvkdm_session.h>
#include <kvserver.h>

namespace {

int g_failAlloc = 0;
int g_quietCompose = 0;
// -1 means no cut; 0 stops a refill before its first callback.
int32_t g_cutRefill = -1;

// Made on first use and not freed, so it stays usable while static objects are torn down at exit.
std::map<std::string, int32_t> &Plans() {
  static auto *m = new std::map<std::string, int32_t>();
  return *m;
}

// True when a test planned this call of `function` to fail.
bool Planned(const char *function) {
  auto &m = Plans();
  // The usual case without plans ends here, before find has to build a string from the name.
  if (m.empty()) return false;
  auto it = m.find(function);
  // With a plan of 2 the first call counts down to 1 and goes on; the second reaches 0, drops the
  // plan and fails.
  if (it == m.end() || --it->second > 0) return false;
  m.erase(it);
  return true;
}

// The one allocation gate of kvkdc: throws std::bad_alloc when a test asked for this one.
void CountAllocation() {
  if (g_failAlloc > 0 && --g_failAlloc == 0) throw std::bad_alloc();
}

// The dimension each context was made for, so that a discard finds its server again.
std::map<std::string, std::string> &ContextDims() {
  static auto *m = new std::map<std::string, std::string>();
  return *m;
}

// The server of a context that exists already, else the one the dimension leads to.
kdm::Route RouteFor(const char *ctx, const char *dim) {
  return kdm::RouteForContext(ctx ? ctx : "", dim ? dim : "");
}

// A usable name has 1 to 64 bytes; null and empty are refused.
bool Ok(const char *s) { return s && *s && std::strlen(s) <= 64; }

// The length of a name that passes Ok, 0 for one that does not: measured once.
size_t OkLength(const char *s) {
  // An empty name also gives 0, so callers need only test for 0.
  if (!s) return 0;
  const size_t n = std::strlen(s);
  return n <= 64 ? n : 0;
}

// A failure is swallowed because the server's work is already done or the script line already
// built. The context then simply has no entry, and KDC_ContextDiscard searches with an empty
// dimension. A later call for the same name replaces the dimension.
void Remember(const char *ctx, const char *dim) {
  try {
    CountAllocation();
    ContextDims()[ctx] = dim;
  } catch (...) {
  }
}

// The result type is that of f, found from an expression that is not evaluated, so the null server
// there is not used. A bad dimension, a missing server and an exception all give the failure
// value. The context name is not checked here: callers pass it through Ok first.
template <class F>
auto OnServer(const char *ctx, const char *dim, F f, decltype(f(nullptr, 0)) failure) -> decltype(f(nullptr, 0)) {
  try {
    if (!Ok(dim)) return failure;
    kdm::Route r = RouteFor(ctx, dim);
    if (!r.server) return failure;
    return f(r.server, r.session);
  } catch (...) {
    return failure;
  }
}

// The same for the reads a walk over a list makes once an entry (each answers -1 when the
// server holds no such context): the names are measured once, and the server the
// context most likely is on is asked first. An answer other than -1 shows that it holds the
// context (names are unique in the process), so it is the server the search would pick;
// -1 takes the search.
template <class F>
int32_t OnServerRead(std::string_view c, const char *dim, F f) {
  try {
    const size_t dn = OkLength(dim);
    if (c.empty() || c.size() > 64 || dn == 0) return -1;
    const std::string_view d(dim, dn);
    const kdm::Route last = kdm::RouteToTryFirst(c);
    if (last.server) {
      // Only -1 falls through to the search; 0 is an answer like any other and is returned.
      const int32_t v = f(last.server, last.session, c, d);
      if (v != -1) return v;
    }
    // The strings are built only on this slower path; the first try works on the views alone.
    kdm::Route r = kdm::RouteForContext(std::string(c), std::string(d));
    if (!r.server) return -1;
    // Asking the same server in the same session again would only repeat the -1.
    if (r.server == last.server && r.session == last.session) return -1;  // asked already
    return f(r.server, r.session, c, d);
  } catch (...) {
    return -1;
  }
}

// The same for a call that writes a result context: once it is made beside its source, no
// namesake may stay on another server, and a discard finds it by its dimension.
template <class F>
int16_t OnServerMaking(const char *source, const char *dim, const char *result, F f) {
  // The route follows the source context, so the result is made on the server that holds the
  // source. The callers check the names of source and result, this function the dimension.
  try {
    if (!Ok(dim)) return 1;
    kdm::Route r = RouteFor(source, dim);
    if (!r.server) return 1;
    int16_t res = f(r.server, r.session);
    // Namesakes elsewhere go for 0 and for negative results, while a positive result leaves them
    // as they were. Only 0 records the dimension.
    if (res <= 0) kdm::DiscardContextElsewhere(result, r.server);
    if (res == 0) Remember(result, dim);
    return res;
  } catch (...) {
    return 1;
  }
}

}  // namespace

KVKDC_API void KDCTest_FailNthAllocation(int32_t n) { g_failAlloc = n > 0 ? n : 0; }

// A second plan for the same function replaces the first count. The name is not checked, so a
// misspelt one simply waits until it is removed or cleared.
KVKDC_API void KDCTest_FailNth(const char *function, int32_t n) {
  if (!function) return;
  try {
    if (n <= 0) Plans().erase(function);
    else Plans()[function] = n;
  } catch (...) {
  }
}

KVKDC_API void KDCTest_ComposeQuietFailure(int32_t n) { g_quietCompose = n > 0 ? n : 0; }
KVKDC_API void KDCTest_CutRefill(int32_t m) { g_cutRefill = m; }
// Resets the test plans only; the remembered dimensions of contexts stay.
KVKDC_API void KDCTest_ClearFaults(void) {
  Plans().clear();
  g_quietCompose = 0;
  g_cutRefill = -1;
  g_failAlloc = 0;
}

// Gives 1 for success and 0 for failure, the reverse of the calls here that answer 0 for success.
// The id fixes how many arguments are read and of what type: 201 takes a context, 204 and 206 a
// context and a dimension, 253 those two and two integers. Any other id reads nothing and fails.
KVKDC_API int32_t KDC_ComposeScriptV(HANDLE_REC_struct *script, uint32_t, int32_t id, va_list args) {
  // Leaves before the error report below, which is what makes this failure quiet.
  if (g_quietCompose > 0 && --g_quietCompose == 0) return 0;
  try {
    std::string line;
    bool ok = false;
    if (!Planned("KDC_ComposeScript") && script && DM_IsScript(script->handle)) {
      if (id == 201) {
        const char *ctx = va_arg(args, const char *);
        ok = Ok(ctx) && kvserver::FillTemplate(201, {kvserver::QuoteName(ctx)}, line);
        // No dimension is known for this id, so an empty one is stored, replacing any that was
        // remembered for the name.
        if (ok) Remember(ctx, "");
      } else if (id == 204 || id == 206) {
        // Each argument is read in its own statement, because the order in which a call's
        // arguments are evaluated is not fixed and va_arg depends on it.
        const char *ctx = va_arg(args, const char *);
        const char *dim = va_arg(args, const char *);
        ok = Ok(ctx) && Ok(dim) &&
             kvserver::FillTemplate(static_cast<uint16_t>(id), {kvserver::QuoteName(ctx), kvserver::QuoteName(dim)}, line);
        // Of these two ids only 206 records the context. That happens before the line is inserted,
        // so the entry stays even if the insert fails.
        if (ok && id == 206) Remember(ctx, dim);
      } else if (id == 253) {
        const char *ctx = va_arg(args, const char *);
        const char *dim = va_arg(args, const char *);
        int32_t first = va_arg(args, int32_t);
        int32_t last = va_arg(args, int32_t);
        ok = Ok(ctx) && Ok(dim) &&
             kvserver::FillTemplate(253, {kvserver::QuoteName(ctx), kvserver::QuoteName(dim), first, last}, line);
      }
    }
    if (ok && BDM_ScriptInsertStr(script, -1, line.c_str(), 0) == 0) return 1;
  } catch (...) {
  }
  // Reached by planned failures, unknown ids, bad names, failed inserts and exceptions alike, so
  // each of them is reported in the same way.
  BDM_Error(1, KDC_MSG_COMPOSE, KDC_LIBRARY_ID, 2001, -1, 0x100);
  return 0;
}

KVKDC_API int32_t KDC_ComposeScript(HANDLE_REC_struct *script, uint32_t heap, int32_t id, ...) {
  va_list args;
  va_start(args, id);
  int32_t r = KDC_ComposeScriptV(script, heap, id, args);
  va_end(args);
  return r;
}

// Runs the script on the server its own statements point to, then feeds the reported status to the
// list through the callback. A null list means that the script is run for its effect only. The
// answer is 0 for success and 1 for failure, and a failure in the middle of the refill does not
// undo the callbacks already made.
KVKDC_API int16_t KDC_ScriptExec(HANDLE_REC_struct *script, HANDLE_REC_struct *list, uint32_t) {
  try {
    if (Planned("KDC_ScriptExec")) return 1;
    std::vector<std::string> lines;
    // The gate is handed along so that the allocations made while reading the lines can be failed
    // by a test too.
    if (!script || !kdm::ScriptLines(script, lines, CountAllocation)) return 1;
    std::vector<int32_t> status;
    CountAllocation();
    status.reserve(8);
    // The statements as the server will read them: quoted names may hold blanks.
    const kvserver::ScriptTarget target = kvserver::ReadScriptTarget(lines);
    kdm::Route route = kdm::RouteForContext(target.context, target.dimension);
    if (!route.endpoint) return 1;
    kvserver::Reply r = kdm::RunOn(route, lines, 2002);
    if (r.refused) return 1;
    if (!list) return 0;
    KDM_EDMCALLBACK cb = KDM_GetEDMCallback();
    if (!cb) return 1;
    // Only integers count as status values; anything else in the reply is skipped.
    for (const auto &v : r.data)
      if (v.kind == kvserver::Value::Kind::Long) status.push_back(v.integer);
    // Without integers the callback is not called at all, so the list keeps what it held.
    if (status.empty()) return 0;
    // The plan is taken only when a refill really starts; the returns above leave it armed for a
    // later script. Clearing it here limits it to this one refill.
    int32_t calls = g_cutRefill;
    g_cutRefill = -1;
    // A negative count means no limit. With a cut of 3 the opening call and the first two values
    // pass; the next attempt finds 0 and stops without reaching the callback.
    auto call = [&](int32_t a, int32_t b, int32_t op) {
      if (calls == 0) return false;
      if (calls > 0) --calls;
      return cb(list, a, b, op) == 0;
    };
    // The opening call carries the number of values with operation 1, before any value is sent.
    // When the cut has run down to 0, the stop is answered as success.
    if (!call(0, static_cast<int32_t>(status.size()), 1)) return calls == 0 ? 0 : 1;
    // Values follow in order with operation 0, each lowered by one from the server's count to the
    // list's: 5 is sent as 4, and 0 as -1.
    for (size_t i = 0; i < status.size(); ++i)
      if (!call(static_cast<int32_t>(i), status[i] - 1, 0)) return calls == 0 ? 0 : 1;
    return 0;
  } catch (...) {
    return 1;
  }
}

KVKDC_API int16_t KDC_ContextStatusCreate(const char *context, const char *dim) {
  // The name check stands before the plan, so a call with a bad context does not use up a planned
  // failure.
  if (!Ok(context)) return 1;
  if (Planned("KDC_ContextStatusCreate")) return 1;
  int16_t r = OnServer(context, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextCreate(id, context, dim));
  }, int16_t(1));
  // Recorded only on success, so that KDC_ContextDiscard can route by this dimension later.
  if (r == 0) Remember(context, dim);
  return r;
}

KVKDC_API int16_t KDC_ContextDiscard(const char *context) {
  try {
    if (Planned("KDC_ContextDiscard")) return 1;
    if (!Ok(context)) return 1;
    auto &m = ContextDims();
    // A context that was not recorded is still tried, with an empty dimension for the route.
    auto it = m.find(context);
    std::string dim = it == m.end() ? std::string() : it->second;
    kdm::Route r = kdm::RouteForContext(context, dim);
    if (!r.server) return 1;
    int16_t res = static_cast<int16_t>(r.server->ContextDiscard(r.session, context));
    // The entry goes only after a successful discard; after a failure it stays, so a repeated call
    // still has the dimension to route by.
    if (res == 0 && it != m.end()) m.erase(it);
    return res;
  } catch (...) {
    return 1;
  }
}

// Only the names are checked on this side; position and values go to the server as given.
KVKDC_API int16_t KDC_ContextStatusInsert(const char *context, const char *dim, int32_t pos, const int32_t *values) {
  if (!Ok(context)) return 1;
  if (Planned("KDC_ContextStatusInsert")) return 1;
  return OnServer(context, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextInsert(id, context, dim, pos, values));
  }, int16_t(1));
}

KVKDC_API int16_t KDC_ContextStatusDelete(const char *context, const char *dim, int32_t pos, int32_t n) {
  if (!Ok(context)) return 1;
  if (Planned("KDC_ContextStatusDelete")) return 1;
  return OnServer(context, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextDelete(id, context, dim, pos, n));
  }, int16_t(1));
}

// Made for walks that ask once per entry: the name is measured once and travels on as a view. A
// bad name, a planned failure and a missing server give the same -1 as a context the server does
// not hold.
KVKDC_API int32_t KDC_ContextStatusGetNth(const char *context, const char *dim, int32_t pos) {
  const size_t cn = OkLength(context);
  if (cn == 0) return -1;
  if (Planned("KDC_ContextStatusGetNth")) return -1;
  return OnServerRead(std::string_view(context, cn), dim, [&](kvserver::Server *s, kvserver::SessionId id, std::string_view c,
                                        std::string_view d) { return s->ContextGetNth(id, c, d, pos); });
}

KVKDC_API int32_t KDC_ContextStatusLookup(const char *context, const char *dim, int32_t value) {
  const size_t cn = OkLength(context);
  if (cn == 0) return -1;
  if (Planned("KDC_ContextStatusLookup")) return -1;
  return OnServerRead(std::string_view(context, cn), dim, [&](kvserver::Server *s, kvserver::SessionId id, std::string_view c,
                                        std::string_view d) { return s->ContextLookup(id, c, d, value); });
}

KVKDC_API int16_t KDC_ContextStatusReplace(const char *context, const char *dim, int32_t pos, int32_t value) {
  if (!Ok(context)) return 1;
  if (Planned("KDC_ContextStatusReplace")) return 1;
  return OnServer(context, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextReplace(id, context, dim, pos, value));
  }, int16_t(1));
}

KVKDC_API int16_t KDC_ContextStatusSelectAll(const char *context, const char *dim) {
  if (!Ok(context)) return 1;
  if (Planned("KDC_ContextStatusSelectAll")) return 1;
  return OnServer(context, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextSelectAll(id, context, dim));
  }, int16_t(1));
}

// The copy lands on the server of the source, and a context called like the target on another
// server is discarded.
KVKDC_API int16_t KDC_ContextStatusCopy(const char *from, const char *to, const char *dim) {
  if (!Ok(from) || !Ok(to) || Planned("KDC_ContextStatusCopy")) return 1;
  return OnServerMaking(from, dim, to, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextCopy(id, from, to, dim));
  });
}

// The first context alone decides the server, and the second is looked up there as well. The count
// is handed through to the server call, so it is left untouched when the call fails before
// reaching it.
KVKDC_API int16_t KDC_ContextStatusAnd(const char *c1, const char *c2, const char *dim, const char *result,
                                      int32_t *count) {
  if (!Ok(c1) || !Ok(c2) || !Ok(result) || Planned("KDC_ContextStatusAnd")) return 1;
  return OnServerMaking(c1, dim, result, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextAnd(id, c1, c2, dim, result, count));
  });
}

KVKDC_API int16_t KDC_ContextStatusOr(const char *c1, const char *c2, const char *dim, const char *result,
                                     int32_t *count) {
  if (!Ok(c1) || !Ok(c2) || !Ok(result) || Planned("KDC_ContextStatusOr")) return 1;
  return OnServerMaking(c1, dim, result, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextOr(id, c1, c2, dim, result, count));
  });
}

KVKDC_API int16_t KDC_ContextStatusExtractSave(const char *from, const char *dim, int32_t first, int32_t count,
                                              const char *result) {
  if (!Ok(from) || !Ok(result) || Planned("KDC_ContextStatusExtractSave")) return 1;
  return OnServerMaking(from, dim, result, [&](kvserver::Server *s, kvserver::SessionId id) -> int16_t {
    return static_cast<int16_t>(s->ContextExtractSave(id, from, dim, first, count, result));
  });
}

// Writes no result context, so it takes the plain route and records nothing.
KVKDC_API int32_t KDC_ContextStatusLookupSubset(const char *c1, const char *dim, int32_t first, int32_t count,
                                               const char *c2) {
  if (!Ok(c1) || !Ok(c2) || Planned("KDC_ContextStatusLookupSubset")) return -1;
  return OnServer(c1, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int32_t {
    return s->ContextLookupSubset(id, c1, dim, first, count, c2);
  }, int32_t(-1));
}

// Failure is 0 here, not the 1 or -1 of the neighbouring calls, so callers must not read 0 as
// success.
KVKDC_API int32_t KDC_ContextStatusExtractReplace(const char *full, const char *dim, int32_t first, int32_t count,
                                                 const char *extract) {
  if (!Ok(full) || !Ok(extract) || Planned("KDC_ContextStatusExtractReplace")) return 0;
  return OnServer(full, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int32_t {
    return s->ContextExtractReplace(id, full, dim, first, count, extract);
  }, int32_t(0));
}

// Unlike the two reads by position and by value, this one takes the full search for its server on
// each call.
KVKDC_API int32_t KDC_ContextStatusGetCount(const char *context, const char *dim) {
  if (!Ok(context)) return -1;
  if (Planned("KDC_ContextStatusGetCount")) return -1;
  return OnServer(context, dim, [&](kvserver::Server *s, kvserver::SessionId id) -> int32_t {
    return s->ContextGetCount(id, context, dim);
  }, int32_t(-1));
}
