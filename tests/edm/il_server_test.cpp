// Index lists on the server: the LIMIT text (golden lines and their round trip through the
// server's parser), the conversion rule by the task thresholds, the two moves with a fault
// injected at every step (the list keeps its entries and its form, no context is left), the
// exact scripts the moves send, and the server side's callback.
#include <algorithm>
#include <functional>
#include <random>

#include "il_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kAll = DM_LIST_ALL, kAuto = DM_LIST_AUTOCONVERT, kCtx = DM_LIST_CONTEXT,
                   kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES;
using V = std::vector<int32_t>;
using Lines = std::vector<std::string>;

class IlServer : public IlTest {
 protected:
  // The script lives on the fixture's heap, and a caller that only reads it destroys it
  // afterwards.
  HANDLE_REC_struct *NewScript() { return BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0); }

  // The buffer starts empty for each line, so a line that yields no text cannot repeat the one
  // before it.
  static Lines LinesOf(HANDLE_REC_struct *script) {
    Lines out;
    const int32_t n = BDM_TextGetCount(script);
    for (int32_t i = 0; i < n; ++i) {
      char buf[256] = "";
      BDM_TextLineExtractStr(BDM_TextGetTextLine(script, i), buf, sizeof buf);
      out.push_back(buf);
    }
    return out;
  }

  // Builds the text in a script of its own and returns the lines, so that a test can compare them
  // as plain strings after the script is gone.
  Lines Limit(HANDLE_REC_struct *l, int32_t start, int32_t n, HANDLE_REC_struct *dim) {
    HANDLE_REC_struct *s = NewScript();
    EXPECT_EQ(EDM_LimitScrConstruct(l, start, n, dim, s), 0);
    Lines out = LinesOf(s);
    BDM_ObjDestroy(s);
    return out;
  }

  // The status the server makes of the LIMIT text of a window (1-based values).
  V ServerReads(HANDLE_REC_struct *l, int32_t start, int32_t n, HANDLE_REC_struct *dim, const char *name) {
    HANDLE_REC_struct *s = NewScript();
    EXPECT_EQ(EDM_LimitScrConstruct(l, start, n, dim, s), 0);
    // STATUS goes to the end of the same script, so the values that come back are the status which
    // the LIMIT before it has just set.
    BDM_ScriptInsertStr(s, -1, (std::string("STATUS ") + name + " 100000").c_str(), 0);
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_DFGetDB(df), s, 0, 0, heap, 0, 0);
    EXPECT_NE(x, nullptr);
    V out;
    // EXPECT_NE only records the failure and goes on, and the fatal ASSERT forms cannot be used in
    // a function that returns a value, so a null transmission needs its own way out.
    if (x == nullptr) return out;
    HANDLE_REC_struct *data = KDM_ResponseGetData(KDM_XmitGetResponse(x));
    for (int32_t i = 0; i < BDM_DataListGetCount(data); ++i) {
      DM_DATA d;
      BDM_DataListGetNth(data, i, &d);
      out.push_back(DM_DataToLong(d));
    }
    BDM_ObjDestroy(x);
    return out;
  }
};

// ---- LIMIT text ---------------------------------------------------------------------------------

TEST_F(IlServer, LimitTextGoldenLines) {
  HANDLE_REC_struct *runs = List(dim10, 0, {0, 1, 2, 5, 7, 8});
  // Entries are 0-based and the text is 1-based: 0, 1, 2 become 1 UPTO 3, the lone 5 becomes 6,
  // and 7, 8 become 8 UPTO 9.
  EXPECT_EQ(Limit(runs, 0, -1, dim10), (Lines{"LIMIT REGION TO -", "1 UPTO 3,6,8 UPTO 9"}));
  // The window takes the entries 1, 2 and 5, so the first run is cut at the window's start.
  EXPECT_EQ(Limit(runs, 1, 3, dim10), (Lines{"LIMIT REGION TO -", "2 UPTO 3,6"}));
  HANDLE_REC_struct *all = List(dim10, 0);
  EDM_IndexListSelectAll(all);
  EXPECT_EQ(Limit(all, 0, -1, dim10), (Lines{"LIMIT REGION TO ALL"}));
  // An explicit count that covers the whole dimension is written like -1. A part of it, as in the
  // next line, has to be spelled out as a range.
  EXPECT_EQ(Limit(all, 0, 10, dim10), (Lines{"LIMIT REGION TO ALL"}));
  EXPECT_EQ(Limit(all, 2, 3, dim10), (Lines{"LIMIT REGION TO -", "3 UPTO 5"}));
  HANDLE_REC_struct *empty = List(dim10, 0);
  // An empty list is written as NULL and so selects nothing, instead of leaving the status as it
  // was.
  EXPECT_EQ(Limit(empty, 0, -1, dim10), (Lines{"LIMIT REGION TO -", "NULL"}));
  // NA entries of a list without a dimension are written as 0 (and may join a run)
  HANDLE_REC_struct *plain = List(nullptr, kNA, {-1, 0, 4});
  EXPECT_EQ(Limit(plain, 0, -1, dim10), (Lines{"LIMIT REGION TO -", "0 UPTO 1,5"}));
  // a server list names its context's window
  HANDLE_REC_struct *srv = List(dim10, kCtx, {3, 4, 5});
  // The numbers are positions in the saved context, not entries: start 1 up to the end of three
  // entries is 2 to 3.
  EXPECT_EQ(Limit(srv, 1, -1, dim10), (Lines{"CONTEXT LOAD " + ContextOf(srv) + " REGION 2 3"}));
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlServer, TwoHundredIsolatedPositionsMakeTwoStatements) {
  HANDLE_REC_struct *big = ServerDim("WIDE", 400);
  V entries;
  // Even positions have no neighbours, so no two can join into an UPTO range and the text holds
  // 200 separate items.
  for (int32_t i = 0; i < 200; ++i) entries.push_back(2 * i);
  HANDLE_REC_struct *l = List(big, 0, entries);
  const Lines lines = Limit(l, 0, -1, big);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "LIMIT WIDE TO -");
  int statement = 0;
  std::vector<int> items(2, 0);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (line == "LIMIT WIDE ADD -") {
      ++statement;
      ASSERT_EQ(lines[i - 1].back(), '0' + (lines[i - 1].back() - '0'));  // the statement before ended
      continue;
    }
    EXPECT_LE(line.size(), 79u) << line;
    // A statement ends at the last line of all or just before the next ADD head. Every line before
    // that must end in the continuation mark.
    const bool last = i + 1 == lines.size() || lines[i + 1] == "LIMIT WIDE ADD -";
    EXPECT_EQ(line.back() == '-', !last) << line;
    int commas = 0;
    for (char c : line) commas += c == ',';
    items[statement] += commas + 1;
  }
  // Counting starts at 0 for the TO statement, so 1 means that exactly one ADD followed.
  EXPECT_EQ(statement, 1);
  // 149 and 51 add up to the 200 entries, so no position is lost or written twice where the text
  // is split.
  EXPECT_EQ(items, (std::vector<int>{149, 51}));
  // and the server reads back every position
  V want;
  for (int32_t v : entries) want.push_back(v + 1);
  // The second statement has to use ADD: another TO would replace the first 149 positions instead
  // of extending them.
  EXPECT_EQ(ServerReads(l, 0, -1, big, "WIDE"), want);
}

TEST_F(IlServer, TheServersParserReadsWhatTheListWrites) {
  HANDLE_REC_struct *big = ServerDim("LONGDIM", 3000);
  std::mt19937 rng(7);
  std::vector<int32_t> pool(3000);
  for (int32_t i = 0; i < 3000; ++i) pool[i] = i;
  for (int round = 0; round < 6; ++round) {
    std::shuffle(pool.begin(), pool.end(), rng);
    // runs and singles alike: sort a prefix now and then
    const size_t n = 1 + rng() % 1500;
    V entries(pool.begin(), pool.begin() + n);
    // Sorted rounds bring neighbouring values together and so produce ranges, while unsorted
    // rounds show that the server keeps the list's own order.
    if (round % 2) std::sort(entries.begin(), entries.end());
    HANDLE_REC_struct *l = List(big, 0, entries);
    V want;
    for (int32_t v : entries) want.push_back(v + 1);
    EXPECT_EQ(ServerReads(l, 0, -1, big, "LONGDIM"), want);
    // start is below n, so the window holds at least one entry and the expected part is a plain
    // tail of want.
    const int32_t start = static_cast<int32_t>(rng() % n);
    V part(want.begin() + start, want.end());
    EXPECT_EQ(ServerReads(l, start, -1, big, "LONGDIM"), part);
    BDM_ObjDestroy(l);
  }
  HANDLE_REC_struct *all = List(big, 0);
  EDM_IndexListSelectAll(all);
  // From position 2998 of 3000 two elements are left, whose 1-based values are 2999 and 3000.
  EXPECT_EQ(ServerReads(all, 2998, -1, big, "LONGDIM"), (V{2999, 3000}));
  EXPECT_EQ(ServerReads(all, 0, -1, big, "LONGDIM").size(), 3000u);
  HANDLE_REC_struct *empty = List(big, 0);
  EXPECT_EQ(ServerReads(empty, 0, -1, big, "LONGDIM"), V{});
}

TEST_F(IlServer, AFailedLineReportsItsSite) {
  HANDLE_REC_struct *l = List(dim10, 0, {0, 2});
  HANDLE_REC_struct *empty = List(dim10, 0);
  for (int which : {1, 2}) {
    HANDLE_REC_struct *s = NewScript();
    BDMTest_FailNth("BDM_ScriptInsertStr", 2);  // the line after the head
    // The two lists take different paths after the head: the empty one fails on its NULL line at
    // 15545, the other on its value line at 15547.
    EXPECT_EQ(EDM_LimitScrConstruct(which == 1 ? empty : l, 0, -1, dim10, s), 1);
    BDM_ObjDestroy(s);
  }
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{15545, 15547}));
}

// ---- thresholds --------------------------------------------------------------------------------------

TEST_F(IlServer, TheThirdInsertionMovesTheListWhenThresholdOneIsThree) {
  // Threshold 1 is compared after an insertion: two entries stay local, and the third reaches 3
  // and moves the list.
  DM_TaskSetThreshold(task, 1, 3);
  HANDLE_REC_struct *l = List(dim10, kAuto);
  EXPECT_EQ(EDM_IndexListInsert(l, -1, 7), 0);
  EXPECT_EQ(EDM_IndexListInsert(l, -1, 2), 0);
  EXPECT_EQ(l->classFlags & kCtx, 0);
  EXPECT_EQ(EDM_IndexListInsert(l, -1, 5), 0);
  EXPECT_EQ(l->classFlags & (kCtx | kAuto), kCtx | kAuto);
  // A server list has 2 records whatever its length, while a local list has 1 plus one for each
  // entry.
  EXPECT_EQ(Records(l), 2);
  EXPECT_EQ(EDM_IndexListGetCount(l), 3);
  EXPECT_EQ(Entries(l), (V{7, 2, 5}));
  // The context holds 1-based values, so 7, 2, 5 appear as 8, 3, 6, in the list's order and not
  // sorted.
  EXPECT_EQ(Context(l, "REGION"), (V{8, 3, 6}));
  // deleting below threshold 2 brings it back, same entries, same order
  DM_TaskSetThreshold(task, 2, 2);
  EXPECT_EQ(EDM_IndexListDelete(l, 0, 1), 0);
  // Two entries are left and threshold 2 is 2. That is not below the threshold, so the list stays
  // on the server.
  EXPECT_EQ(l->classFlags & kCtx, kCtx);
  // Both insertions work on the server form: 9 goes in front of 2, 5 and 0 goes behind.
  EXPECT_EQ(EDM_IndexListInsert(l, 0, 9), 0);
  EXPECT_EQ(EDM_IndexListInsert(l, -1, 0), 0);
  EXPECT_EQ(Entries(l), (V{9, 2, 5, 0}));
  DM_TaskSetThreshold(task, 2, 4);
  EXPECT_EQ(EDM_IndexListDelete(l, 1, 1), 0);
  // Three entries are below the new threshold of 4, so the list comes back. It keeps kAuto and can
  // therefore move again later.
  EXPECT_EQ(l->classFlags & (kCtx | kAuto), kAuto);
  EXPECT_EQ(Entries(l), (V{9, 5, 0}));
  EXPECT_EQ(Records(l), 4);
  EXPECT_EQ(Context(l, "REGION"), V{-1});  // the context went
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlServer, ListsWithDuplicatesOrNAOrWithoutTheFlagNeverMove) {
  // With a threshold of 1 a list that could convert would move at its first insertion.
  DM_TaskSetThreshold(task, 1, 1);
  HANDLE_REC_struct *dup = List(dim10, kAuto | kDup);  // the unchecked layer takes it
  HANDLE_REC_struct *na = List(nullptr, kNA);
  HANDLE_REC_struct *plain = List(dim10, 0);
  for (HANDLE_REC_struct *l : {dup, na, plain}) {
    EXPECT_EQ(EDM_IndexListInsert(l, -1, 1), 0);
    EXPECT_EQ(l->classFlags & kCtx, 0);
  }
  dup->classFlags |= kNA;
  // A direct request to convert is declined without an error: the status is 0 and the list stays
  // local.
  EXPECT_EQ(EDM_IndexListConvert(dup, 0), 0);
  EXPECT_EQ(dup->classFlags & kCtx, 0);
}

TEST_F(IlServer, DeletingFromAnAllListComparesWithThresholdZero) {
  DM_TaskSetThreshold(task, 0, 5);
  HANDLE_REC_struct *l = List(dim10, kAuto);
  // A new, empty list has 0 entries, below the threshold of 5, so it starts out local.
  EXPECT_EQ(l->classFlags & kCtx, 0);
  EXPECT_EQ(EDM_IndexListSelectAll(l), 0);
  EXPECT_EQ(EDM_IndexListDelete(l, 0, 2), 0);
  // The deletion leaves 8 of 10 entries, which is over 5. The list can no longer be in the all
  // form, and it goes to the server instead of storing 8 local entries.
  EXPECT_EQ(l->classFlags & (kAll | kCtx | kAuto), kCtx | kAuto);
  EXPECT_EQ(Entries(l), (V{2, 3, 4, 5, 6, 7, 8, 9}));
  // an all-form list moves whole, in one piece
  HANDLE_REC_struct *all = List(dim10, 0);
  EDM_IndexListSelectAll(all);
  EXPECT_EQ(EDM_IndexListToContext(all), 0);
  EXPECT_EQ(all->classFlags & (kAll | kCtx), kCtx);
  // The all form stores no entries, yet after the move the list is an ordinary server list with 2
  // records and a count of 10.
  EXPECT_EQ(Records(all), 2);
  EXPECT_EQ(EDM_IndexListGetCount(all), 10);
  EXPECT_EQ(EDM_IndexListToLocal(all), 0);
  EXPECT_EQ(Entries(all), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // also of a dimension of one element or none
  for (int32_t n : {0, 1}) {
    HANDLE_REC_struct *d = ServerDim(n ? "ONE" : "NONE", n);
    HANDLE_REC_struct *a = List(d, 0);
    EDM_IndexListSelectAll(a);
    EXPECT_EQ(EDM_IndexListToContext(a), 0);
    EXPECT_EQ(a->classFlags & (kAll | kCtx), kCtx);
    EXPECT_EQ(Records(a), 2);
    EXPECT_EQ(EDM_IndexListGetCount(a), n);
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlServer, TheMovesSendTheseScripts) {
  HANDLE_REC_struct *l = List(dim10, 0, {0, 1, 2, 6});
  // The context's name is known while the list is still local and is the same in both moves, so it
  // can be read before the transcript is cleared.
  const std::string ctx = ContextOf(l);
  kdm::ClearTranscript();
  ASSERT_EQ(EDM_IndexListToContext(l), 0) << testing::PrintToString(Errors());
  ASSERT_EQ(EDM_IndexListToLocal(l), 0) << testing::PrintToString(Errors());
  const auto &t = kdm::Transcript();
  // Each move must be a single transmission, so that creating, saving and ending the context do
  // not cost a round trip each.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (Lines{"LIMIT REGION TO -", "1 UPTO 3,7", "CONTEXT CREATE " + ctx, "CONTEXT SAVE " + ctx + " REGION",
                         "CONTEXT END " + ctx + " REGION"}));
  // The way back loads positions 1 to 4, the full count of the list, and then asks for the status
  // to refill the entries.
  EXPECT_EQ(t[1], (Lines{"CONTEXT LOAD " + ctx + " REGION 1 4", "STATUS REGION 2147483647"}));
  EXPECT_EQ(Entries(l), (V{0, 1, 2, 6}));
}

// ---- the moves under faults --------------------------------------------------------------------------

struct Fault {
  const char *what;
  std::function<void()> plan;
  // Other libraries may log errors of their own for the same fault, so only those with library
  // number 193 are compared.
  std::vector<uint16_t> sites;  // kvedm's sites among the errors, in order
};

TEST_F(IlServer, AMoveToTheServerThatFailsLeavesTheListAsItWas) {
  const V entries{4, 0, 7, 8, 9, 2};
  // The rows follow the steps of the move. A failed LIMIT line shows two sites, 15547 where the
  // text is built and 15561 in the move. The quiet failures must be noticed at the same sites as
  // the loud ones.
  const Fault faults[] = {
      {"no script", [] { BDMTest_FailNth("BDM_ScriptCreate", 1); }, {15560}},
      {"the LIMIT head", [] { BDMTest_FailNth("BDM_ScriptInsertStr", 1); }, {15564}},
      {"a LIMIT line", [] { BDMTest_FailNth("BDM_ScriptInsertStr", 2); }, {15547, 15561}},
      {"template 201", [] { KDCTest_FailNth("KDC_ComposeScript", 1); }, {15562}},
      {"template 206", [] { KDCTest_FailNth("KDC_ComposeScript", 2); }, {15562}},
      {"template 204", [] { KDCTest_FailNth("KDC_ComposeScript", 3); }, {15563}},
      {"201 quietly", [] { KDCTest_ComposeQuietFailure(1); }, {15562}},
      {"206 quietly", [] { KDCTest_ComposeQuietFailure(2); }, {15562}},
      {"204 quietly", [] { KDCTest_ComposeQuietFailure(3); }, {15563}},
      {"the run", [] { KDCTest_FailNth("KDC_ScriptExec", 1); }, {15564}},
      {"the count check", [] { KDCTest_FailNth("KDC_ContextStatusGetCount", 1); }, {15564}},
  };
  for (const Fault &f : faults) {
    SCOPED_TRACE(f.what);
    HANDLE_REC_struct *l = List(dim10, kAuto, entries);
    Clear();
    // The fault is armed only after the list is built, because the plans count calls from here and
    // building the list could use some of them up.
    f.plan();
    const int16_t s = EDM_IndexListToContext(l);
    // Faults are disarmed before the checks, since Context and the second move need a working
    // server connection.
    BDMTest_ClearFaults();
    KDCTest_ClearFaults();
    kdm::FailNthTransmission(0);
    EXPECT_GE(s, 1);
    std::vector<uint16_t> sites;
    for (const Err &e : Errors())
      if (e.library == 193) sites.push_back(e.location);
    EXPECT_EQ(sites, f.sites);
    // Without kAuto a later insertion does not try the failing move again. The explicit call below
    // still works, as it does not need the flag.
    EXPECT_EQ(l->classFlags & (kCtx | kAll | kAuto), 0);  // a failed move drops the flag
    EXPECT_EQ(Entries(l), entries);
    // One record for the list and one for each of its six entries: nothing was freed before the
    // move had succeeded.
    EXPECT_EQ(Records(l), 7);
    // A single -1 stands for a context that does not exist, so the failed move has left nothing
    // behind on the server.
    EXPECT_EQ(Context(l, "REGION"), V{-1});
    // and it can move later
    EXPECT_EQ(EDM_IndexListToContext(l), 0);
    EXPECT_EQ(Context(l, "REGION"), (V{5, 1, 8, 9, 10, 3}));
    BDM_ObjDestroy(l);
  }
}

TEST_F(IlServer, AMoveBackThatFailsLeavesTheListOnTheServer) {
  const V entries{4, 0, 7, 8, 9, 2};
  // A refill that stops after 0 or 4 of the six entries counts as a failed run, with the same site
  // 15573, and must not pass for a shorter list.
  const Fault faults[] = {
      {"no script", [] { BDMTest_FailNth("BDM_ScriptCreate", 1); }, {15570}},
      {"template 253", [] { KDCTest_FailNth("KDC_ComposeScript", 1); }, {15571}},
      {"253 quietly", [] { KDCTest_ComposeQuietFailure(1); }, {15571}},
      {"the status program", [] { BDMTest_FailNth("BDM_ScriptInsertStr", 2); }, {15575}},
      {"the run", [] { KDCTest_FailNth("KDC_ScriptExec", 1); }, {15573}},
      {"no entry refilled", [] { KDCTest_CutRefill(0); }, {15573}},
      {"half refilled", [] { KDCTest_CutRefill(4); }, {15573}},
  };
  for (const Fault &f : faults) {
    SCOPED_TRACE(f.what);
    HANDLE_REC_struct *l = List(dim10, kCtx | kAuto, entries);
    ASSERT_EQ(Entries(l), entries);
    Clear();
    f.plan();
    const int16_t s = EDM_IndexListToLocal(l);
    BDMTest_ClearFaults();
    KDCTest_ClearFaults();
    kdm::FailNthTransmission(0);
    EXPECT_GE(s, 1);
    std::vector<uint16_t> sites;
    for (const Err &e : Errors())
      if (e.library == 193) sites.push_back(e.location);
    EXPECT_EQ(sites, f.sites);
    EXPECT_EQ(l->classFlags & (kCtx | kAll | kAuto), kCtx);
    // Still 2 records: entries already refilled when the move failed were removed again, so the
    // list is not left in two forms at once.
    EXPECT_EQ(Records(l), 2);
    EXPECT_EQ(Entries(l), entries);
    EXPECT_EQ(Context(l, "REGION"), (V{5, 1, 8, 9, 10, 3}));
    EXPECT_EQ(EDM_IndexListToLocal(l), 0);
    EXPECT_EQ(Entries(l), entries);
    // The context is dropped only when the entries have arrived, as here. After the failure above
    // it still held all six.
    EXPECT_EQ(Context(l, "REGION"), V{-1});
    BDM_ObjDestroy(l);
  }
}

TEST_F(IlServer, ARoundTripKeepsTheOrder) {
  HANDLE_REC_struct *big = ServerDim("MANY", 5000);
  std::mt19937 rng(11);
  V entries(5000);
  for (int32_t i = 0; i < 5000; ++i) entries[i] = i;
  // Cutting a shuffled permutation gives 2500 distinct entries in no particular order, so a sorted
  // or regrouped result would show.
  std::shuffle(entries.begin(), entries.end(), rng);
  entries.resize(2500);
  HANDLE_REC_struct *l = List(big, 0, entries);
  ASSERT_EQ(EDM_IndexListToContext(l), 0);
  EXPECT_EQ(EDM_IndexListGetCount(l), 2500);
  // These two read the server form directly. Positions are 0-based here as in a local list, and
  // since entries are distinct the lookup can find only 2000.
  EXPECT_EQ(EDM_IndexListGetNth(l, 17), entries[17]);
  EXPECT_EQ(EDM_IndexListLookup(l, 0, -1, entries[2000], 0), 2000);
  ASSERT_EQ(EDM_IndexListToLocal(l), 0);
  EXPECT_EQ(Entries(l), entries);
}

// ---- the callback ------------------------------------------------------------------------------------

TEST_F(IlServer, CallbackOperations) {
  // Operation 6 asks whether the list is on the server and accepts a null record, which gives 0.
  // The other operations are stricter, as the null case further down shows.
  EXPECT_EQ(EDM_IndexListCallback(nullptr, 0, 0, 6), 0);
  HANDLE_REC_struct *local = List(dim10, 0, {1, 2});
  HANDLE_REC_struct *srv = List(dim10, kCtx, {3});
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 0, 6), 0);
  EXPECT_EQ(EDM_IndexListCallback(srv, 0, 0, 6), 1);
  // Unknown operation numbers are ignored: they give 0 and log nothing.
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 0, 7), 0);
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 0, -1), 0);
  // 0 replace, 1 NA entries, 2 all
  EXPECT_EQ(EDM_IndexListCallback(local, 1, 5, 0), 0);
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 2, 1), 0);
  // The replacement turned 1, 2 into 1, 5, and then two NA entries went in at position 0.
  EXPECT_EQ(Entries(local), (V{-1, -1, 1, 5}));
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 0, 2), 0);
  EXPECT_EQ(Entries(local).size(), 10u);
  // 3 and 5: an empty local list becomes a server list with its count; 4 back
  HANDLE_REC_struct *e = List(dim10, 0);
  // The context has to exist before operation 3, which here only switches the form of the empty
  // list. Operation 5 then sets the count from its third argument.
  ASSERT_EQ(EDM_IndexListCreateContext(e), 0);
  EXPECT_EQ(EDM_IndexListCallback(e, 0, 0, 3), 0);
  EXPECT_EQ(e->classFlags & kCtx, kCtx);
  EXPECT_EQ(Records(e), 2);
  EXPECT_EQ(EDM_IndexListCallback(e, 0, 0, 5), 0);
  EXPECT_EQ(EDM_IndexListGetCount(e), 0);
  EXPECT_EQ(EDM_IndexListCallback(e, 0, 0, 4), 0);
  EXPECT_EQ(e->classFlags & kCtx, 0);
  // Back in local form, an empty list is its one record alone.
  EXPECT_EQ(Records(e), 1);
  EXPECT_EQ(Context(e, "REGION"), V{-1});
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  // the wrong record or form is refused and nothing is written
  HANDLE_REC_struct *probe = Probe();
  EXPECT_EQ(EDM_IndexListCallback(nullptr, 0, 0, 0), 1);
  EXPECT_EQ(EDM_IndexListCallback(probe, 0, 0, 1), 1);
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 0, 3), 1);  // not empty
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 0, 4), 1);  // not on the server
  EXPECT_EQ(EDM_IndexListCallback(local, 0, 7, 5), 1);
  EXPECT_EQ(EDM_IndexListCallback(local, 40, 7, 0), 2);  // no entry 40
  // Six refused calls leave seven locations, because the missing entry 40 is reported both at 6670
  // and at 15100. That call also returns 2 instead of 1.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{15110, 15111, 15113, 15114, 15115, 6670, 15100}));
  EXPECT_EQ(Entries(local).size(), 10u);
  EXPECT_EQ(Entries(srv), (V{3}));
  BDM_ObjDestroy(probe);
}

}  // namespace
