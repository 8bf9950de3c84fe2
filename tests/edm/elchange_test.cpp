// Element changes of a server dimension: the exact command of each kind, the same change
// on the embedded server read back, the order in which the count, the users and the task
// hear of it, the not-connected path, refusals that leave both sides as they were, element
// texts that must survive the command language, and every failure site.
#include <functional>
#include <string>
#include <vector>

#include "dim_fixture.h"

namespace {
using namespace edmtest;
using kvserver::Reply;
using kvserver::Value;

// These tests work on object records and call the EDM_ functions directly, without the checks of
// the DM_ layer. They compare the task's count, the notices to users, the messages to the task and
// the server's own contents after one change.
class EdmDimElChange : public DimServerTest {
 protected:
  // The count the task keeps, set as a registration after a change behind its back would.
  static void DimInfoCount(HANDLE_REC_struct *dim, int32_t n) {
    // Writes straight into the dimension's DIMINFO block, so no command is sent and no user is
    // told. Tests call it after adding elements through Run, so that positions are judged against
    // the count the server really has.
    auto *info = static_cast<DIMINFO *>(Heap_GetAddress(dim->data));
    info->elementCount = n;
  }
  uint32_t TaskOf(HANDLE_REC_struct *dim) const { return dim->handle & DM_HANDLE_TASK_MASK; }
  // A dimension defined at the server with these elements and registered in the task.
  HANDLE_REC_struct *Dim(const std::string &name, const std::string &type = "TEXT",
                         std::vector<std::string> elements = {}) {
    // The server must know the name before DM_DimRegister asks for it. The checks are EXPECT
    // because ASSERT needs a function returning void, so a caller gets null when registration
    // fails.
    EXPECT_TRUE(Define(name, type, elements));
    HANDLE_REC_struct *d = EDM_IsDim(DM_DimRegister(db, name.c_str(), 0));
    EXPECT_NE(d, nullptr) << testing::PrintToString(Errors());
    kdm::ClearTranscript();
    Clear();
    return d;
  }
  HANDLE_REC_struct *Line(const std::string &text) {
    return BDM_TextLineCreate(text.c_str(), 0, heap, 0, 0, 0);
  }
  // The element names as the server holds them.
  std::vector<std::string> ServerNames(const std::string &dim) {
    Reply r = kvserver::ServerNamed(server)->Run({"ELEMENT NAMES " + dim}, 0);
    // Guards r.data[0] against an empty reply. The single marker entry equals no list the tests
    // expect, so a refusal shows up as a failed comparison.
    if (r.refused || r.data.empty()) return {"<refused>"};
    return r.data[0].lines;
  }
  // A probe object made a user of the dimension, recording what it is told.
  HANDLE_REC_struct *Watch(HANDLE_REC_struct *dim) {
    HANDLE_REC_struct *p = Probe();
    EXPECT_EQ(BDM_ObjAddUser(dim, p), 0);
    return p;
  }
  // Reduces the journal to old/new position pairs in order of arrival. (-1, n) is an insertion,
  // (n, -1) a deletion and (-1, -1) the deletion of all elements; Change notices are skipped.
  static std::vector<std::pair<int32_t, int32_t>> Told() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Notice &n : Notices())
      if (n.kind == Notice::DimUpdate) out.emplace_back(n.a, n.b);
    return out;
  }
};

TEST_F(EdmDimElChange, CommandOfEachKind) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"N", "S", "E"});
  HANDLE_REC_struct *years = Dim("YEARS", "INTEGER");
  // For an integer dimension the quoted value is a number of elements to add, not a name, so YEARS
  // now has three.
  ASSERT_TRUE(Run({"ELEMENT ADD YEARS '3'"}));
  DimInfoCount(years, 3);
  auto responder = Responder();
  HANDLE_REC_struct *w = Line("W");
  struct Row { const char *what; std::function<int16_t()> op; std::vector<std::string> script; };
  // Positions are zero-based in the calls and one-based in the commands: deleting 1 sends 2,
  // inserting at 0 sends BEFORE 1. The GEOG rows depend on their order, as the count runs 3, 2, 0,
  // 1, 2.
  const Row rows[] = {
      {"delete", [&] { return EDM_DimElDelete(geog, 1, 0); }, {"ELEMENT DELETE GEOG 2"}},
      {"delete all", [&] { return EDM_DimElDeleteAll(geog, 0); }, {"ELEMENT DELETE GEOG ALL"}},
      {"append", [&] { return EDM_DimElInsert(geog, -1, w, 0); }, {"ELEMENT ADD GEOG 'W'"}},
      {"insert before", [&] { return EDM_DimElInsert(geog, 0, w, 0); }, {"ELEMENT ADD GEOG 'W' BEFORE 1"}},
      {"integer before", [&] { return EDM_DimElInsert(years, 1, nullptr, 0); }, {"ELEMENT ADD YEARS '1'"}},
      {"rename", [&] { return EDM_DimElSetName(geog, 0, w, 0); }, {"ELEMENT RENAME GEOG 1 'W'"}},
  };
  for (const Row &r : rows) {
    responder->scripts.clear();
    Clear();
    EXPECT_EQ(r.op(), 0) << r.what << testing::PrintToString(Errors());
    ASSERT_EQ(responder->scripts.size(), 1u) << r.what;
    EXPECT_EQ(responder->scripts[0], r.script) << r.what;
  }
  // Update-add: the client's lines, then the count question.
  responder->scripts.clear();
  // GEOG has two elements here and the text adds two, so a count worked out in the task would be
  // 4. Reading 7 afterwards shows that the number comes from the reply.
  Reply count;
  count.data.push_back(Value::Long(7));
  responder->Queue(count);
  EXPECT_EQ(EDM_DimUpdateAddAtServer(geog, "ELEMENT ADD GEOG 'A'\nELEMENT ADD GEOG 'B'", 0), 0);
  ASSERT_EQ(responder->scripts.size(), 1u);
  EXPECT_EQ(responder->scripts[0],
            (std::vector<std::string>{"ELEMENT ADD GEOG 'A'", "ELEMENT ADD GEOG 'B'", "ELEMENT COUNT GEOG"}));
  EXPECT_EQ(EDM_DimGetCount(geog), 7);
  BDM_ObjDestroy(w);
}

TEST_F(EdmDimElChange, OnTheServerReadBack) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"N", "S", "E"});
  HANDLE_REC_struct *w = Line("W");
  ASSERT_EQ(EDM_DimElInsert(geog, 1, w, 0), 0);
  EXPECT_EQ(ServerNames("GEOG"), (std::vector<std::string>{"N", "W", "S", "E"}));
  ASSERT_EQ(EDM_DimElInsert(geog, -1, Line("X"), 0), 0);
  ASSERT_EQ(EDM_DimElDelete(geog, 0, 0), 0);
  // Positions have moved with the deletion of N: the list is W, S, E, X by now, so 2 is E.
  ASSERT_EQ(EDM_DimElSetName(geog, 2, Line("EAST"), 0), 0);
  EXPECT_EQ(ServerNames("GEOG"), (std::vector<std::string>{"W", "S", "EAST", "X"}));
  EXPECT_EQ(EDM_DimGetCount(geog), 4);
  ASSERT_EQ(EDM_DimUpdateAddAtServer(geog, "ELEMENT ADD GEOG 'Y'", 0), 0);
  EXPECT_EQ(EDM_DimGetCount(geog), 5);
  ASSERT_EQ(EDM_DimElDeleteAll(geog, 0), 0);
  EXPECT_EQ(EDM_DimGetCount(geog), 0);
  // 0 means the dimension is still defined but empty; a dimension the server does not know reads
  // as -1.
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("GEOG"), 0);
  // Nothing to delete: nothing sent.
  const size_t sent = Scripts();
  // Notify is set, yet with a count of 0 the call succeeds without a script and without a message.
  EXPECT_EQ(EDM_DimElDeleteAll(geog, 1), 0);
  EXPECT_EQ(Scripts(), sent);
  EXPECT_TRUE(Messages().empty());
  BDM_ObjDestroy(w);
}

TEST_F(EdmDimElChange, CountThenUsersThenTask) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"A", "B", "C", "D", "E"});
  HANDLE_REC_struct *years = Dim("YEARS", "INTEGER");
  ASSERT_TRUE(Run({"ELEMENT ADD YEARS '5'"}));
  DimInfoCount(years, 5);
  Watch(geog);
  Watch(years);
  HANDLE_REC_struct *n = Line("NEW");
  struct Row {
    const char *what;
    std::function<int16_t()> op;
    int32_t count;
    std::pair<int32_t, int32_t> told;
    uint16_t msg;
    int32_t param;
    HANDLE_REC_struct *dim;
  };
  // The rows build on each other, GEOG's count running 5, 6, 7, 6, 0. An append tells users the
  // new count, 6, as the position, while an insertion at 2 tells 2. The message parameter gives
  // the kind of change: 0 inserted, 1 deleted, 2 all deleted.
  const Row rows[] = {
      {"append", [&] { return EDM_DimElInsert(geog, -1, n, 1); }, 6, {-1, 6}, DM_TASKMSG_DIMELCHANGED, 0, geog},
      {"insert at 2", [&] { return EDM_DimElInsert(geog, 2, Line("M"), 1); }, 7, {-1, 2}, DM_TASKMSG_DIMELCHANGED, 0, geog},
      {"delete at 3", [&] { return EDM_DimElDelete(geog, 3, 1); }, 6, {3, -1}, DM_TASKMSG_DIMELCHANGED, 1, geog},
      {"delete all", [&] { return EDM_DimElDeleteAll(geog, 1); }, 0, {-1, -1}, DM_TASKMSG_DIMELCHANGED, 2, geog},
      // The server appends an integer element whatever the position: the users hear so.
      {"integer at 2", [&] { return EDM_DimElInsert(years, 2, nullptr, 1); }, 6, {-1, 6}, DM_TASKMSG_DIMELCHANGED, 0, years},
  };
  for (const Row &r : rows) {
    Clear();
    EXPECT_EQ(r.op(), 0) << r.what << testing::PrintToString(Errors());
    EXPECT_EQ(EDM_DimGetCount(r.dim), r.count) << r.what;
    // One pair per change is expected, also for "delete all", which is not told element by
    // element.
    EXPECT_EQ(Told(), (std::vector<std::pair<int32_t, int32_t>>{r.told})) << r.what;
    EXPECT_EQ(Messages(), (std::vector<Msg>{{TaskOf(r.dim), r.msg, r.param, r.dim->handle, 14}})) << r.what;
  }
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("YEARS"), 6);
  // A rename tells no user; its message carries the position, -1 above 32767.
  Clear();
  // "delete all" left GEOG empty, so the rename at 0 first needs an element. The Clear that
  // follows drops the notice this insertion causes.
  ASSERT_EQ(EDM_DimElInsert(geog, -1, Line("Z"), 0), 0);
  Clear();
  EXPECT_EQ(EDM_DimElSetName(geog, 0, Line("ZZ"), 1), 0);
  EXPECT_TRUE(Told().empty());
  EXPECT_EQ(Messages(), (std::vector<Msg>{{TaskOf(geog), DM_TASKMSG_DIMELRENAMED, 0, geog->handle, 14}}));
  // Without notify: users told, no message.
  Clear();
  ASSERT_EQ(EDM_DimElInsert(geog, -1, Line("Y"), 0), 0);
  EXPECT_EQ(Told().size(), 1u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EdmDimElChange, NotConnectedChangesOnlyTheLocalModel) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"A", "B"});
  Watch(geog);
  ASSERT_EQ(KDM_DBSetConnect(db, 0), 0);
  const size_t sent = Scripts();
  // Positions are judged against the local count, which goes 2, 3, 2: deleting at 2 is valid
  // because this insertion raised the count to 3.
  EXPECT_EQ(EDM_DimElInsert(geog, 0, Line("X"), 1), 0);
  EXPECT_EQ(EDM_DimElDelete(geog, 2, 1), 0);
  EXPECT_EQ(EDM_DimElSetName(geog, 0, Line("Y"), 1), 0);
  EXPECT_EQ(Scripts(), sent);
  EXPECT_EQ(EDM_DimGetCount(geog), 2);
  EXPECT_EQ(Told(), (std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {2, -1}}));
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_EQ(Messages()[2].message, DM_TASKMSG_DIMELRENAMED);
  EXPECT_EQ(ServerNames("GEOG"), (std::vector<std::string>{"A", "B"}));
  // Adding by script goes to the server regardless.
  EXPECT_EQ(EDM_DimUpdateAddAtServer(geog, "ELEMENT ADD GEOG 'C'", 0), 0);
  EXPECT_EQ(EDM_DimGetCount(geog), 3);
  KDM_DBSetConnect(db, 1);
}

TEST_F(EdmDimElChange, ARefusalLeavesBothSidesAsTheyWere) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"A", "B"});
  HANDLE_REC_struct *code = Dim("CODE", "NAME8", {"C1"});
  Watch(geog);
  const std::string before = kvserver::ServerNamed(server)->Dump();
  struct Row { const char *what; std::function<int16_t()> op; HANDLE_REC_struct *dim; int32_t count; };
  // Passed on as it stands, the text with the line break would form a second command; the
  // unchanged dump shows that no ELEMENT DELETE ran. NINECHARS is one character too long for the
  // NAME8 dimension.
  const Row rows[] = {
      {"duplicate", [&] { return EDM_DimElInsert(geog, -1, Line("A"), 1); }, geog, 2},
      {"empty name", [&] { return EDM_DimElInsert(geog, 0, Line(""), 1); }, geog, 2},
      {"line break", [&] { return EDM_DimElInsert(geog, -1, Line("X\nELEMENT DELETE GEOG ALL"), 1); }, geog, 2},
      {"names of 8", [&] { return EDM_DimElInsert(code, -1, Line("NINECHARS"), 1); }, code, 1},
      {"rename to a taken name", [&] { return EDM_DimElSetName(geog, 0, Line("B"), 1); }, geog, 2},
      {"update-add refused", [&] { return EDM_DimUpdateAddAtServer(geog, "ELEMENT ADD GEOG 'B'", 1); }, geog, 2},
  };
  for (const Row &r : rows) {
    Clear();
    const int16_t s = r.op();
    EXPECT_GE(s, 1) << r.what;
    // The status is the number of entries on the error stack, so a refusal reported at several
    // levels returns more than 1.
    EXPECT_EQ(s, static_cast<int16_t>(Errors().size())) << r.what;
    EXPECT_EQ(EDM_DimGetCount(r.dim), r.count) << r.what;
    EXPECT_TRUE(Told().empty()) << r.what;
    EXPECT_TRUE(Messages().empty()) << r.what;
    EXPECT_EQ(kvserver::ServerNamed(server)->Dump(), before) << r.what;
  }
  // Without an error stack the refusal still reads as one.
  EH_Terminate();
  // With no stack there are no entries to count, so the failure must come back as 1; a 0 would
  // read as success.
  EXPECT_EQ(EDM_DimElInsert(geog, -1, Line("A"), 1), 1);
  EXPECT_EQ(EDM_DimGetCount(geog), 2);
  EH_Initialize();
}

TEST_F(EdmDimElChange, ElementTextsSurviveTheCommandLanguage) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT");
  // Names travel inside single quotes, so a quote in the text must not end the literal. The byte
  // 0x5C is also the ASCII backslash, which is why the code page 932 text can suffer where
  // "back\slash" does.
  const std::vector<std::string> texts = {
      "O'Brien",  "ends with -", "back\\slash", "'",       "a'b'c-",
      "tab\there", std::string(10000, 'x') + "'-",
      "\x83\x5c\x83\x65\x83\x58\x83\x67",  // code page 932: a trail byte 0x5C among them
      "caf\xc3\xa9",
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    Clear();
    EXPECT_EQ(EDM_DimElInsert(geog, -1, Line(texts[i]), 0), 0) << i << testing::PrintToString(Errors());
  }
  EXPECT_EQ(ServerNames("GEOG"), texts);
  // A rename with the same texts, reversed.
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(EDM_DimElSetName(geog, static_cast<int32_t>(i), Line(texts[texts.size() - 1 - i] + "2"), 0), 0) << i;
  // The added "2" keeps a new name from colliding with an old one still present, since renaming to
  // a taken name is refused: element 0 gets the last text while element 8 still holds it.
  std::vector<std::string> want;
  for (size_t i = 0; i < texts.size(); ++i) want.push_back(texts[texts.size() - 1 - i] + "2");
  EXPECT_EQ(ServerNames("GEOG"), want);
}

TEST_F(EdmDimElChange, UpdateAddReadsOnlyALongCount) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"A"});
  auto responder = Responder();
  struct Row { const char *what; std::vector<Value> data; int32_t count; std::vector<uint16_t> locs; };
  // The count is the last value of the reply: 99 followed by 5 gives 5. The three rows after that
  // report location 2623, keep the 5 and send no message, so they rely on the second row having
  // run.
  const Row rows[] = {
      {"count", {Value::Long(4)}, 4, {}},
      {"the client's value first", {Value::Long(99), Value::Long(5)}, 5, {}},
      {"no value", {}, 5, {2623}},
      {"NA", {Value::NA()}, 5, {2623}},
      {"negative", {Value::Long(-1)}, 5, {2623}},
  };
  for (const Row &r : rows) {
    Reply reply;
    reply.data = r.data;
    responder->Queue(reply);
    Clear();
    (void)EDM_DimUpdateAddAtServer(geog, "ELEMENT ADD GEOG 'X'", 1);
    EXPECT_EQ(EDM_DimGetCount(geog), r.count) << r.what;
    EXPECT_EQ(Locations(), r.locs) << r.what;
    EXPECT_EQ(Messages().size(), r.locs.empty() ? 1u : 0u) << r.what;
  }
  responder->QueueRefusal("no");
  Clear();
  EXPECT_GE(EDM_DimUpdateAddAtServer(geog, "ELEMENT ADD GEOG 'X'", 1), 1);
  EXPECT_EQ(EDM_DimGetCount(geog), 5);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EdmDimElChange, FailureSites) {
  HANDLE_REC_struct *geog = Dim("GEOG", "TEXT", {"A", "B", "C"});
  HANDLE_REC_struct *x = Line("X");
  struct Row { const char *fn; int n; std::function<int16_t()> op; Err err; };
  // Both rename faults report location 1010 and differ in kind and message: 0 and 122 for the
  // script, 1 and 43 for the transmission.
  const Row rows[] = {
      {"BDM_ScriptCreate", 1, [&] { return EDM_DimElDelete(geog, 0, 1); }, {610, 0, 122, -1, 0x100, 193}},
      {"transmission", 1, [&] { return EDM_DimElDelete(geog, 0, 1); }, {612, 1, 43, -1, 0x100, 193}},
      {"BDM_ScriptCreate", 1, [&] { return EDM_DimElDeleteAll(geog, 1); }, {1510, 0, 122, -1, 0x100, 193}},
      {"transmission", 1, [&] { return EDM_DimElDeleteAll(geog, 1); }, {1512, 1, 43, -1, 0x100, 193}},
      {"BDM_ScriptCreate", 1, [&] { return EDM_DimElInsert(geog, -1, x, 1); }, {810, 0, 122, -1, 0x100, 193}},
      {"transmission", 1, [&] { return EDM_DimElInsert(geog, 0, x, 1); }, {812, 1, 43, -1, 0x100, 193}},
      {"none", 0, [&] { return EDM_DimElSetName(geog, 0, Line(""), 1); }, {1009, 0, 4, 8, 0x300, 193}},
      {"BDM_ScriptCreate", 1, [&] { return EDM_DimElSetName(geog, 0, x, 1); }, {1010, 0, 122, -1, 0x100, 193}},
      {"transmission", 1, [&] { return EDM_DimElSetName(geog, 0, x, 1); }, {1010, 1, 43, -1, 0x100, 193}},
      {"BDM_ScriptCreate", 1, [&] { return EDM_DimUpdateAddAtServer(geog, "", 1); }, {2620, 0, 122, -1, 0x100, 193}},
      {"BDM_ScriptInsertStr", 1, [&] { return EDM_DimUpdateAddAtServer(geog, "", 1); }, {2621, 0, 60, -1, 0x100, 193}},
      {"transmission", 1, [&] { return EDM_DimUpdateAddAtServer(geog, "", 1); }, {2622, 1, 43, -1, 0x100, 193}},
  };
  Watch(geog);
  for (const Row &r : rows) {
    // Taken before the operation, so a text line the operation itself makes counts as new. That is
    // the one extra record allowed for location 1009, whose row creates its empty line inside the
    // call.
    const int32_t live = BDMTest_LiveRecords(task);
    const std::string server0 = kvserver::ServerNamed(server)->Dump();
    Clear();
    // "transmission" is no kvbdm function and has its own switch in kdm. The "none" row has n
    // equal to 0 and arms nothing, because its empty name is enough to fail.
    if (std::string(r.fn) == "transmission") kdm::FailNthTransmission(r.n);
    else if (r.n > 0) BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(r.op(), 1) << r.err;
    // Both faults are disarmed before the checks, so that reading the count or the server cannot
    // run into one that is still waiting.
    BDMTest_ClearFaults();
    kdm::FailNthTransmission(0);
    EXPECT_EQ(Errors(), std::vector<Err>{r.err});
    EXPECT_EQ(EDM_DimGetCount(geog), 3) << r.err;
    EXPECT_TRUE(Told().empty()) << r.err;
    EXPECT_TRUE(Messages().empty()) << r.err;
    EXPECT_LE(BDMTest_LiveRecords(task), live + (r.err.location == 1009 ? 1 : 0)) << r.err;  // no script left behind
    EXPECT_EQ(kvserver::ServerNamed(server)->Dump(), server0) << r.err;
  }
}

}  // namespace
