// kvkdc through its exports: context calls on the session's server, kvkdc's templates, and
// the two moves of an index list (out with LIMIT text and templates 201/206/204, back with
// template 253 and the status report, refilling the list through the callback).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>
#include <kveh.h>
#include <kvkdc.h>
#include <kvkdc_test.h>
#include <kvkdm.h>
#include <kvkdm_session.h>
#include <kvserver.h>

namespace {

// Moves lists of dimension positions between a caller's record and named contexts held by an
// in-process server, and checks both ends. The fixture builds a database whose dimension DIM has
// 20 positions; tests compose scripts from numbered templates, run them with KDC_ScriptExec and
// read the contexts back through the context calls. When a script returns a list, the registered
// callback receives it piece by piece and records each call, so a test can compare the whole
// sequence. The later tests add a second database to check which server a call or script reaches.
struct Call {
  HANDLE_REC_struct *list;
  int32_t a, b, op;
  bool operator==(const Call &) const = default;
};
// Global because the callback signature carries no context pointer; SetUp empties it for each
// test.
std::vector<Call> g_calls;
// The 1-based number of the callback call that should fail; -1 matches none, as the count is at
// least 1 when compared.
int g_failAt = -1;

// Records the call before deciding the answer, so the size is the number of the current call. With
// g_failAt at 2, the second call is recorded and then reports failure.
int16_t Callback(HANDLE_REC_struct *list, int32_t a, int32_t b, int32_t op) {
  g_calls.push_back({list, a, b, op});
  return static_cast<int>(g_calls.size()) == g_failAt ? 1 : 0;
}

const char *const kCtx = "_DM_IL00C00005";

class Kdc : public ::testing::Test {
 protected:
  uint32_t task = 0, db = 0;
  // The store is reset and the servers are forgotten before the task and database are made,
  // because everything below hangs from these two.
  void SetUp() override {
    EH_Initialize();
    BDMTest_Reset();
    kvserver::ForgetServers();
    task = DM_TaskCreate();
    db = KDM_DBCreate(task, "LISTS");
    ASSERT_NE(DM_DFAttach(db, "L.DF", 0, 0, 0), 0u);
    // ELEMENT ADD with '20' gives positions 1 to 20. Later checks rest on that size: a full
    // selection counts 20, and position 21 is refused.
    HANDLE_REC_struct *x = KDM_XmitCreate(
        KDM_IsDB(db), BDM_ScriptCreate("USE L.DF\nDEFINE DIM DIMENSION INTEGER\nEND DIM\nELEMENT ADD DIM '20'", 0, task, 0, 0, 0),
        0, 0, task, 0, 0);
    ASSERT_NE(x, nullptr);
    BDM_ObjDestroy(x);
    KDM_RegisterEDM(Callback);
    g_calls.clear();
    g_failAt = -1;
    // Comes last so that a test's error count starts after the setup work.
    BDMTest_ClearErrors();
  }
  void TearDown() override {
    BDMTest_Reset();
    EH_Terminate();
  }
  HANDLE_REC_struct *Script() { return BDM_ScriptCreate(nullptr, 0, task, 0, 0, 0); }
  // Extraction truncates to the buffer, so a text over 1023 characters would come back cut.
  static std::string Text(HANDLE_REC_struct *t) {
    char buf[1024] = {0};
    BDM_TextExtractStr(t, 0, -1, buf, sizeof buf);
    return buf;
  }
  // Positions start at 1. A missing context reports a negative count, so the loop does not run and
  // the result is empty.
  std::vector<int32_t> Read(const char *ctx) {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= KDC_ContextStatusGetCount(ctx, "DIM"); ++i) v.push_back(KDC_ContextStatusGetNth(ctx, "DIM", i));
    return v;
  }
};

TEST_F(Kdc, ContextCallsWorkOnTheSessionsServer) {
  ASSERT_EQ(KDC_ContextStatusCreate("A", "DIM"), 0);
  // The 0 ends the list and is not stored: three values read back. This works because positions
  // start at 1.
  const int32_t vals[] = {5, 2, 9, 0};
  ASSERT_EQ(KDC_ContextStatusInsert("A", "DIM", 1, vals), 0);
  EXPECT_EQ(Read("A"), (std::vector<int32_t>{5, 2, 9}));
  // Returns the 1-based place of the value: 9 is third in {5, 2, 9}.
  EXPECT_EQ(KDC_ContextStatusLookup("A", "DIM", 9), 3);
  EXPECT_LE(KDC_ContextStatusLookup("A", "DIM", 4), 0);
  // Place 2 turns {5, 2, 9} into {5, 7, 9}; deleting one entry at place 1 then leaves {7, 9}.
  EXPECT_EQ(KDC_ContextStatusReplace("A", "DIM", 2, 7), 0);
  EXPECT_EQ(KDC_ContextStatusDelete("A", "DIM", 1, 1), 0);
  EXPECT_EQ(Read("A"), (std::vector<int32_t>{7, 9}));
  ASSERT_EQ(KDC_ContextStatusCopy("A", "B", "DIM"), 0);
  // Widens the copy to all 20 positions, so the And below yields A's {7, 9} and the Or yields 20.
  ASSERT_EQ(KDC_ContextStatusSelectAll("B", "DIM"), 0);
  int32_t count = 0;
  EXPECT_LE(KDC_ContextStatusAnd("B", "A", "DIM", "R", &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Read("R"), (std::vector<int32_t>{7, 9}));
  EXPECT_LE(KDC_ContextStatusOr("A", "B", "DIM", "R", &count), 0);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(KDC_ContextStatusExtractSave("B", "DIM", 3, 2, "E"), 0);
  EXPECT_EQ(Read("E"), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(KDC_ContextStatusLookupSubset("B", "DIM", 1, 20, "E"), 3);
  // Places 4 and 5 of B hold 4 and 5, while E holds {3, 4}. E becomes {3, 4, 5}, with the shared 4
  // kept once.
  EXPECT_EQ(KDC_ContextStatusExtractReplace("B", "DIM", 4, 2, "E"), 2);
  EXPECT_EQ(Read("E"), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(KDC_ContextDiscard("E"), 0);
  EXPECT_NE(KDC_ContextDiscard("E"), 0);
  // A discarded context gives a negative count, which tells it apart from an empty one.
  EXPECT_LT(KDC_ContextStatusGetCount("E", "DIM"), 0);
  EXPECT_NE(KDC_ContextStatusCreate("A", "NOSUCH"), 0);
  EXPECT_NE(KDC_ContextStatusCreate(nullptr, "DIM"), 0);
  EXPECT_NE(KDC_ContextStatusInsert("A", "DIM", 1, nullptr), 0);
}

TEST_F(Kdc, ComposeWritesItsTemplates) {
  HANDLE_REC_struct *s = Script();
  // Composing returns nonzero on success and 0 on failure, the reverse of the status calls around
  // it. Each success appends its line at the end of the script.
  EXPECT_NE(KDC_ComposeScript(s, task, 201, kCtx), 0);
  EXPECT_NE(KDC_ComposeScript(s, task, 206, kCtx, "DIM"), 0);
  EXPECT_NE(KDC_ComposeScript(s, task, 204, kCtx, "DIM"), 0);
  EXPECT_NE(KDC_ComposeScript(s, task, 253, kCtx, "DIM", int32_t(1), int32_t(4)), 0);
  EXPECT_EQ(Text(s), std::string("CONTEXT CREATE ") + kCtx + "\nCONTEXT SAVE " + kCtx + " DIM\nCONTEXT END " + kCtx +
                         " DIM\nCONTEXT LOAD " + kCtx + " DIM 1 4");
  EXPECT_EQ(BDMTest_ErrorCount(), 0);
  EXPECT_EQ(KDC_ComposeScript(s, task, 299, kCtx), 0);
  EXPECT_EQ(KDC_ComposeScript(s, task, 201, ""), 0);
  EXPECT_EQ(KDC_ComposeScript(nullptr, task, 201, kCtx), 0);
  // The three refused calls above each logged one error.
  EXPECT_EQ(BDMTest_ErrorCount(), 3);
  BDM_ObjDestroy(s);
}

TEST_F(Kdc, AListMovesToTheServerAndBack) {
  // Out: the LIMIT text of entries 2, 3, 4, 8 (0-based), then 201, 206, 204.
  HANDLE_REC_struct *s = Script();
  HANDLE_REC_struct *name = BDM_TextLineCreate("DIM", 0, task, 0, 0, 0);
  ASSERT_EQ(KDM_LimitDimStr(s, name, 0), 0);
  // The limit text counts from 1, so the 0-based entries 2, 3, 4 and 8 are written as 3 UPTO 5 and
  // 9.
  ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "3 UPTO 5,9", 0), 0);
  ASSERT_NE(KDC_ComposeScript(s, task, 201, kCtx), 0);
  ASSERT_NE(KDC_ComposeScript(s, task, 206, kCtx, "DIM"), 0);
  ASSERT_NE(KDC_ComposeScript(s, task, 204, kCtx, "DIM"), 0);
  // With a null list there is nothing to refill, so the callback must stay silent.
  ASSERT_EQ(KDC_ScriptExec(s, nullptr, task), 0);
  BDM_ObjDestroy(s);
  EXPECT_EQ(Read(kCtx), (std::vector<int32_t>{3, 4, 5, 9}));
  EXPECT_TRUE(g_calls.empty());

  // The names of the server list through a transmission (253 then 266).
  s = Script();
  // Loads places 2 to 3 of the saved {3, 4, 5, 9}, which are 4 and 5. It must precede ELEMENT
  // NAMES, which lists what is selected at that point.
  ASSERT_NE(KDC_ComposeScript(s, task, 253, kCtx, "DIM", int32_t(2), int32_t(3)), 0);
  ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "ELEMENT NAMES DIM", 0), 0);
  HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), s, 0, 0, task, 0, 0);
  DM_DATA v;
  ASSERT_EQ(BDM_DataListGetNth(KDM_ResponseGetData(KDM_XmitGetResponse(x)), 0, &v), 0);
  EXPECT_EQ(Text(BDM_HndGetPtr(DM_PDataToHandle(&v))), "4\n5");
  BDM_ObjDestroy(x);

  // Back: 253 and the status report, refilled through the callback.
  s = Script();
  ASSERT_NE(KDC_ComposeScript(s, task, 253, kCtx, "DIM", int32_t(1), int32_t(4)), 0);
  ASSERT_EQ(KDM_CallStatProg(s, "DIM", kCtx, 0x7FFFFFFF), 0);
  ASSERT_EQ(KDC_ScriptExec(s, name, task), 0);
  // The first call, with op 1, announces four entries. Then one call with op 0 follows per entry,
  // giving its 0-based index and 0-based position: server position 9 arrives as 8.
  std::vector<Call> want = {{name, 0, 4, 1}, {name, 0, 2, 0}, {name, 1, 3, 0}, {name, 2, 4, 0}, {name, 3, 8, 0}};
  EXPECT_EQ(g_calls, want);
  // A callback that fails ends the refill with a failure.
  g_calls.clear();
  // The record was just emptied, so 2 counts from this run: the announcement passes, the first
  // entry fails, and no third call may follow.
  g_failAt = 2;
  EXPECT_NE(KDC_ScriptExec(s, name, task), 0);
  EXPECT_EQ(g_calls.size(), 2u);
  BDM_ObjDestroy(s);
  EXPECT_EQ(KDC_ContextDiscard(kCtx), 0);
  BDM_ObjDestroy(name);
}

// Fails allocation 1, then 2 and so on with a fresh script each round, and expects the server's
// dump to match its earlier state whenever the script fails.
TEST_F(Kdc, AFailedAllocationRunsNothing) {
  kvserver::Server *server = kdm::RouteOf(db).server;
  for (int n = 1;; ++n) {
    HANDLE_REC_struct *s = Script();
    ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "LIMIT DIM TO -", 0), 0);
    ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "4,2", 0), 0);
    ASSERT_NE(KDC_ComposeScript(s, task, 201, "K"), 0);
    ASSERT_NE(KDC_ComposeScript(s, task, 206, "K", "DIM"), 0);
    // Taken and armed after composing, so that the injected failure falls within the execution.
    std::string before = server->Dump();
    KDCTest_FailNthAllocation(n);
    int16_t r = KDC_ScriptExec(s, nullptr, task);
    // Disarmed before the cleanup and the dump, which must not meet the injected failure.
    KDCTest_FailNthAllocation(0);
    BDM_ObjDestroy(s);
    if (r == 0) break;
    EXPECT_EQ(server->Dump(), before) << "allocation " << n;
    // Bounds the loop should no round ever succeed.
    ASSERT_LT(n, 50);
  }
  // The order of the limit text is kept: 4 before 2, not sorted.
  EXPECT_EQ(Read("K"), (std::vector<int32_t>{4, 2}));
}

TEST_F(Kdc, ARefusedScriptFailsWithOneError) {
  HANDLE_REC_struct *s = Script();
  ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "LIMIT DIM TO -", 0), 0);
  // One beyond DIM's 20 positions, so the server refuses the limit.
  ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "21", 0), 0);
  EXPECT_NE(KDC_ScriptExec(s, nullptr, task), 0);
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  EXPECT_NE(KDC_ScriptExec(nullptr, nullptr, task), 0);
  BDM_ObjDestroy(s);
}

TEST_F(Kdc, AContextIsFoundOnItsServerWhenTwoDatabasesShareADimensionName) {
  // A second database, on a server of its own, with a dimension of the same name; it sends
  // a script last, so a new context is made on its server.
  uint32_t db2 = KDM_DBCreate(task, "OTHER");
  ASSERT_NE(DM_DFAttach(db2, "O.DF", 0, 0, 0), 0u);
  HANDLE_REC_struct *x = KDM_XmitCreate(
      KDM_IsDB(db2), BDM_ScriptCreate("USE O.DF\nDEFINE DIM DIMENSION INTEGER\nEND DIM\nELEMENT ADD DIM '5'", 0, task, 0, 0, 0),
      0, 0, task, 0, 0);
  ASSERT_NE(x, nullptr);
  BDM_ObjDestroy(x);
  ASSERT_EQ(KDC_ContextStatusCreate(kCtx, "DIM"), 0);
  kvserver::Server *other = kdm::RouteOf(db2).server;
  kvserver::Server *first = kdm::RouteOf(db).server;
  ASSERT_TRUE(other->HasContext(0, kCtx));
  // Now the first database sends a script; the context calls still reach the context.
  x = KDM_XmitCreate(KDM_IsDB(db), BDM_ScriptCreate("ELEMENT COUNT DIM", 0, task, 0, 0, 0), 0, 0, task, 0, 0);
  ASSERT_NE(x, nullptr);
  BDM_ObjDestroy(x);
  const int32_t vals[] = {5, 0};
  ASSERT_EQ(KDC_ContextStatusInsert(kCtx, "DIM", 1, vals), 0);
  EXPECT_EQ(Read(kCtx), (std::vector<int32_t>{5}));
  // The entry reads ask the last database's server first, which has no such context.
  EXPECT_EQ(KDC_ContextStatusLookup(kCtx, "DIM", 5), 1);
  // An absent value gives 0, whereas reading a place beyond the single entry gives -1 below.
  EXPECT_EQ(KDC_ContextStatusLookup(kCtx, "DIM", 4), 0);
  EXPECT_EQ(KDC_ContextStatusGetNth(kCtx, "DIM", 2), -1);
  EXPECT_EQ(other->ContextGetCount(0, kCtx, "DIM"), 1);
  EXPECT_FALSE(first->HasContext(0, kCtx));
  // So does a script that loads it, and the discard.
  HANDLE_REC_struct *s = Script();
  ASSERT_NE(KDC_ComposeScript(s, task, 253, kCtx, "DIM", int32_t(1), int32_t(1)), 0);
  ASSERT_EQ(KDM_CallStatProg(s, "DIM", kCtx, 0x7FFFFFFF), 0);
  HANDLE_REC_struct *name = BDM_TextLineCreate("DIM", 0, task, 0, 0, 0);
  ASSERT_EQ(KDC_ScriptExec(s, name, task), 0);
  // One entry is announced, then server position 5 arrives as 4.
  EXPECT_EQ(g_calls, (std::vector<Call>{{name, 0, 1, 1}, {name, 0, 4, 0}}));
  BDM_ObjDestroy(s);
  BDM_ObjDestroy(name);
  // A result made empty first on the server the dimension leads to, then written beside its
  // source: it is found there alone.
  ASSERT_EQ(KDC_ContextStatusCreate("R", "DIM"), 0);
  ASSERT_TRUE(first->HasContext(0, "R"));
  // Starts at -1 so that the 1 checked below must have been written by the call.
  int32_t count = -1;
  ASSERT_LE(KDC_ContextStatusAnd(kCtx, kCtx, "DIM", "R", &count), 0);
  EXPECT_EQ(count, 1);
  // The empty R has to go from the first server; otherwise two contexts would share one name and a
  // read could find the wrong one.
  EXPECT_FALSE(first->HasContext(0, "R"));
  EXPECT_EQ(Read("R"), (std::vector<int32_t>{5}));
  EXPECT_EQ(KDC_ContextDiscard("R"), 0);
  EXPECT_EQ(KDC_ContextDiscard(kCtx), 0);
  EXPECT_FALSE(other->HasContext(0, kCtx));
}

// Names with blanks go into scripts quoted; the script still goes to the server that holds
// its dimension, even when another database sent a script last.
TEST_F(Kdc, ScriptsWithQuotedNamesReachTheirServer) {
  HANDLE_REC_struct *x = KDM_XmitCreate(
      KDM_IsDB(db), BDM_ScriptCreate("USE L.DF\nDEFINE 'SALES AREA' DIMENSION INTEGER\nEND 'SALES AREA'\n"
                                     "ELEMENT ADD 'SALES AREA' '6'", 0, task, 0, 0, 0),
      0, 0, task, 0, 0);
  ASSERT_EQ(KDM_XmitExecute(x), 0);
  BDM_ObjDestroy(x);
  const uint32_t db2 = KDM_DBCreate(task, "ELSEWHERE");
  ASSERT_NE(DM_DFAttach(db2, "E.DF", 0, 0, 0), 0u);
  const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  struct Row { const char *ctx, *dim; bool limit; std::vector<int32_t> saved; };
  // Blanks occur in the context name, in the dimension name, and in both together with single
  // quotes inside the name.
  const Row rows[] = {{"MY CTX", "DIM", false, all}, {"MY CTX", "DIM", true, {2, 3}},
                      {"PLAIN", "SALES AREA", true, {2, 3}}, {"A 'Q' C", "SALES AREA", false, {1, 2, 3, 4, 5, 6}}};
  for (const Row &r : rows) {
    // The other database speaks last.
    x = KDM_XmitCreate(KDM_IsDB(db2), BDM_ScriptCreate("USE E.DF", 0, task, 0, 0, 0), 0, 0, task, 0, 0);
    ASSERT_NE(x, nullptr);
    BDM_ObjDestroy(x);
    HANDLE_REC_struct *s = Script();
    ASSERT_NE(KDC_ComposeScript(s, task, 201, r.ctx), 0);
    HANDLE_REC_struct *name = BDM_TextLineCreate(r.dim, 0, task, 0, 0, 0);
    // The limit must come before template 206, which saves the selection in force at that moment.
    if (r.limit) {
      ASSERT_EQ(KDM_LimitDimStr(s, name, 0), 0);
      ASSERT_EQ(BDM_ScriptInsertStr(s, -1, "2,3", 0), 0);
    }
    ASSERT_NE(KDC_ComposeScript(s, task, 206, r.ctx, r.dim), 0);
    ASSERT_NE(KDC_ComposeScript(s, task, 204, r.ctx, r.dim), 0);
    BDMTest_ClearErrors();
    EXPECT_EQ(KDC_ScriptExec(s, nullptr, task), 0) << r.ctx << " " << Text(s);
    EXPECT_EQ(BDMTest_ErrorCount(), 0) << r.ctx;
    BDM_ObjDestroy(s);
    BDM_ObjDestroy(name);
    std::vector<int32_t> got;
    // Repeats the reading loop because Read is tied to DIM.
    for (int32_t i = 1; i <= KDC_ContextStatusGetCount(r.ctx, r.dim); ++i) got.push_back(KDC_ContextStatusGetNth(r.ctx, r.dim, i));
    EXPECT_EQ(got, r.saved) << r.ctx;
    // Frees the name, which the first two rows share.
    EXPECT_EQ(KDC_ContextDiscard(r.ctx), 0) << r.ctx;
  }
}

TEST_F(Kdc, WithoutADatabaseEveryCallFails) {
  // Destroying the database record leaves no server to send to, so status calls and scripts alike
  // must report failure.
  BDM_ObjDestroy(KDM_IsDB(db));
  EXPECT_NE(KDC_ContextStatusCreate("A", "DIM"), 0);
  EXPECT_LT(KDC_ContextStatusGetCount("A", "DIM"), 0);
  HANDLE_REC_struct *s = BDM_ScriptCreate("LIMIT DIM TO ALL", 0, task, 0, 0, 0);
  EXPECT_NE(KDC_ScriptExec(s, nullptr, task), 0);
  BDM_ObjDestroy(s);
}

}  // namespace
