// The checked dimension interface: a client builds a dimension with elements through DM_
// functions alone and reads it back from the server; each function's checks in their
// order with kind, message and location; the status rule with and without an error stack;
// the directory dimensions; permissions; the users list; life and death of a dimension.
#include <functional>
#include <string>
#include <vector>

#include "dim_fixture.h"

namespace {
using namespace edmtest;

// These tests act as a client does, passing handles to the DM_ functions. The helpers therefore
// return handles, with 0 for failure, and go down to the records just where a test needs an object
// or a state the interface calls do not give it.
class EdmDimIface : public DimServerTest {
 protected:
  uint32_t Line(const std::string &text) {
    HANDLE_REC_struct *l = BDM_TextLineCreate(text.c_str(), 0, heap, 0, 0, 0);
    return l ? l->handle : 0;
  }
  static std::vector<std::string> Lines(uint32_t text) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < DM_TextGetCount(text); ++i) {
      char buf[256] = "";
      DM_TextExtractStr(text, i, 1, buf, sizeof buf);
      out.emplace_back(buf);
    }
    return out;
  }
  static std::string One(uint32_t line) {
    char buf[256] = "";
    DM_TextLineExtractStr(line, buf, sizeof buf);
    return buf;
  }
  // A dimension of five elements A..E made through the interface.
  uint32_t Five(const char *name = "FIVE", int16_t type = DM_ELTYPE_TEXT) {
    const uint32_t d = DM_DimCreate(dfh, name, nullptr, type, 0, 0);
    EXPECT_NE(d, 0u) << testing::PrintToString(Errors());
    // Position -1 appends, so A to E get positions 0 to 4. The dimension must be filled before a
    // test locks it or takes its permissions away, since later insertions would be refused.
    for (const char *e : {"A", "B", "C", "D", "E"}) EXPECT_EQ(DM_DimElInsert(d, -1, Line(e), 0), 0);
    Clear();
    return d;
  }
  // The elements of this dimension are the task's own dimensions, so its count grows by one when a
  // dimension is created.
  uint32_t DirDims() { return DM_TaskGetDimDim(task); }
  uint32_t List(uint32_t dim, std::vector<int32_t> entries) {
    // The flags let a list hold NA (-1) and repeated entries, so that lists DM_DimElGetNames must
    // refuse can be built at all. A dim of 0 gives a list without a dimension, and its entries are
    // then judged against the dimension passed to the call.
    HANDLE_REC_struct *l = EDM_IndexListCreate(EDM_IsDim(dim), DM_LIST_NAALLOWED | DM_LIST_DUPLICATES | DM_LIST_POSITIONAL,
                                               heap, 0, 0, 0);
    for (int32_t e : entries) EDM_IndexListInsert(l, -1, e);
    Clear();
    return l ? l->handle : 0;
  }
};

TEST_F(EdmDimIface, AClientBuildsAndReadsADimensionThroughTheInterface) {
  const uint32_t d = DM_DimCreate(dfh, "REGION", "Gebiet", DM_ELTYPE_TEXT, 0, 1);
  ASSERT_NE(d, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(Messages(), (std::vector<Msg>{{task, DM_TASKMSG_DIMCREATED, 0, d, 0}}));
  EXPECT_EQ(DM_IsDim(d), 1);
  EXPECT_EQ(DM_DimGetDF(d), dfh);
  EXPECT_EQ(DM_DimGetElType(d), DM_ELTYPE_TEXT);
  EXPECT_EQ(DM_DimGetAuth(d), 0xFFFF);
  EXPECT_EQ(DM_DimGetBaseList(d), 0u);
  for (const char *e : {"NORTH", "SOUTH", "WEST"}) ASSERT_EQ(DM_DimElInsert(d, -1, Line(e), 1), 0);
  // Position 2 is before WEST, giving NORTH, SOUTH, EAST, WEST. The rename and the deletion at 1
  // then leave NORD, EAST, WEST, which the reads below rely on.
  ASSERT_EQ(DM_DimElInsert(d, 2, Line("EAST"), 1), 0);
  ASSERT_EQ(DM_DimElSetName(d, 0, Line("NORD"), 1), 0);
  ASSERT_EQ(DM_DimElDelete(d, 1, 1), 0);
  EXPECT_EQ(DM_DimGetCount(d), 3);
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("REGION"), 3);
  EXPECT_EQ(One(DM_DimElGetName(d, 0, heap)), "NORD");
  // The names come back in the order of the list's entries, not in that of the dimension: 2, 1, 0
  // gives WEST first.
  EXPECT_EQ(Lines(DM_DimElGetNames(d, List(d, {2, 1, 0}), heap)), (std::vector<std::string>{"WEST", "EAST", "NORD"}));
  EXPECT_EQ(DM_DimElLookup(d, Line("EAST"), 1), 1);
  // With the last argument 0, a name that is absent gives -1 and leaves no error, which the check
  // for an empty error stack confirms.
  EXPECT_EQ(DM_DimElLookup(d, Line("SOUTH"), 0), -1);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_DimUpdateAdd(d, "ELEMENT ADD REGION 'UP'", 0), 0);
  EXPECT_EQ(DM_DimGetCount(d), 4);
  ASSERT_EQ(DM_DimElDeleteAll(d, 0), 0);
  EXPECT_EQ(DM_DimGetCount(d), 0);
  // A composite over two of them, by a handle list of bases.
  const uint32_t p = DM_DimCreate(dfh, "PROD", nullptr, DM_ELTYPE_NAME, 0, 0);
  ASSERT_NE(p, 0u);
  const uint32_t bases = DM_HandleListCreate(DM_CLASS_DIM, 0, heap);
  DM_HandleListInsert(bases, -1, d);
  DM_HandleListInsert(bases, -1, p);
  const uint32_t c = DM_DimCreate(dfh, "MARKET", nullptr, DM_ELTYPE_NAME, bases, 0);
  ASSERT_NE(c, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_DimGetElType(c), DM_ELTYPE_COMPOSITE);
  EXPECT_EQ(DM_HandleListGetCount(DM_DimGetBaseList(c)), 2);
  // Destroyed: gone in the task and at the server.
  Clear();
  // Destroying includes deregistering, so four messages are expected in a fixed order: both
  // queries come first, while a listener can still object, then the two reports of what was done.
  EXPECT_EQ(DM_DimDestroy(c, 1), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_IsDim(c), 0);
  // -1 means the server no longer knows the name. PROD, which is deregistered below, still reads 0
  // there: defined, without elements.
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("MARKET"), -1);
  std::vector<uint16_t> msgs;
  for (const Msg &m : Messages()) msgs.push_back(m.message);
  EXPECT_EQ(msgs, (std::vector<uint16_t>{DM_TASKMSG_DIMQUERYDESTROY, DM_TASKMSG_DIMQUERYDEREGISTER,
                                         DM_TASKMSG_DIMDEREGISTERED, DM_TASKMSG_DIMDESTROYED}));
  // Deregistered: gone in the task only, and registered again by name.
  Clear();
  EXPECT_EQ(DM_DimDeregister(p, 0), 0);
  EXPECT_EQ(DM_IsDim(p), 0);
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("PROD"), 0);
  EXPECT_NE(DM_DimRegister(db, "PROD", 0), 0u);
  DM_ObjDestroy(bases);
}

TEST_F(EdmDimIface, CreateChecksInOrder) {
  const uint32_t known = DM_DimCreate(dfh, "KNOWN", "Known1", DM_ELTYPE_TEXT, 0, 0);
  ASSERT_NE(known, 0u);
  const uint32_t textList = DM_HandleListCreate(DM_CLASS_TEXTLINE, 0, heap);
  struct Row { const char *what; uint32_t owner; const char *name, *name1; int16_t type; uint32_t base; Err err; };
  // Each row passes the checks of the rows above it and fails at its own, so the locations rise
  // from 300 to 307. "known" against KNOWN and "KNOWN1" against Known1 show that names are
  // compared without regard to case.
  const Row rows[] = {
      {"owner", task, "X", nullptr, 3, 0, {300, 0, 17, 8, 0x300, 193}},
      {"no name", dfh, nullptr, nullptr, 3, 0, {301, 0, 27, 8, 0x300, 193}},
      {"base", dfh, "X", nullptr, 3, textList, {302, 0, 25, 8, 0x300, 193}},
      {"type 6 without base", dfh, "X", nullptr, 6, 0, {303, 0, 59, 8, 0x300, 193}},
      {"type 5", dfh, "X", nullptr, 5, 0, {303, 0, 59, 8, 0x300, 193}},
      {"slot-0 copy", dfh, "1BAD", nullptr, 3, 0, {304, 0, 29, 8, 0x300, 193}},
      {"slot-1 copy", dfh, "GOOD", "1BAD", 3, 0, {305, 0, 30, 8, 0x300, 193}},
      {"slot-0 taken", dfh, "known", nullptr, 3, 0, {306, 0, 31, 8, 0x300, 193}},
      {"slot-1 taken", dfh, "OTHER", "KNOWN1", 3, 0, {307, 0, 32, 8, 0x300, 193}},
  };
  for (const Row &r : rows) {
    // The later rows fail after work has begun: "slot-1 copy" is refused when the slot-0 name has
    // already been copied. An equal number of live records shows that such copies are released.
    const int32_t live = BDMTest_LiveRecords(task);
    const size_t sent = Scripts();
    Clear();
    EXPECT_EQ(DM_DimCreate(r.owner, r.name, r.name1, r.type, r.base, 1), 0u) << r.what;
    EXPECT_EQ(Errors(), std::vector<Err>{r.err}) << r.what;
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.what;
    EXPECT_EQ(Scripts(), sent) << r.what;
    EXPECT_TRUE(Messages().empty()) << r.what;
  }
  // A base forces type 6 whatever the type says; a slot-0 name equal to another's slot-1
  // name is allowed.
  Clear();
  // The base is a single dimension handle here, which is accepted as well as a handle list of
  // dimensions. A list of text lines was refused above with location 302.
  const uint32_t c = DM_DimCreate(dfh, "Known1", "K2", DM_ELTYPE_INTEGER, known, 0);
  ASSERT_NE(c, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_DimGetElType(c), DM_ELTYPE_COMPOSITE);
  // The server refuses (the name is known there from another task): nothing stays.
  const uint32_t other = DM_TaskCreate();
  // A second task is needed to reach the server's refusal. In the first task the name check at
  // location 306 would stop the call before anything was sent.
  const uint32_t odf = DM_DFAttach(KDM_DBCreate(other, server.c_str()), "SALES", 0, 0, 0);
  const int32_t live = BDMTest_LiveRecords(other);
  Clear();
  EXPECT_EQ(DM_DimCreate(odf, "KNOWN", nullptr, DM_ELTYPE_TEXT, 0, 1), 0u);
  EXPECT_FALSE(Errors().empty());
  EXPECT_LE(BDMTest_LiveRecords(other), live + 1);  // at most the DF's users list, made on first use
  EXPECT_EQ(DM_ObjLookup(other, DM_CLASS_DIM, "KNOWN", 0, 0), 0u);
  DM_TaskDestroy(other);
  DM_ObjDestroy(textList);
}

TEST_F(EdmDimIface, DirectoryDimensions) {
  const uint32_t dims = DirDims();
  ASSERT_NE(dims, 0u);
  EXPECT_EQ(DM_DimGetElType(dims), DM_ELTYPE_TEXT);
  // The difference is compared, not a fixed number, because the directory already lists the
  // dimensions that the fixture and the task have made.
  const uint32_t before = static_cast<uint32_t>(DM_DimGetCount(dims));
  ASSERT_NE(DM_DimCreate(dfh, "ONE", nullptr, DM_ELTYPE_TEXT, 0, 0), 0u);
  EXPECT_EQ(DM_DimGetCount(dims), static_cast<int32_t>(before + 1));
  Clear();
  EXPECT_EQ(DM_DimElInsert(dims, -1, Line("X"), 0), 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{801});
  Clear();
  EXPECT_EQ(DM_DimGetDF(dims), 0u);
  EXPECT_EQ(Errors(), (std::vector<Err>{{1400, 0, 8, 8, 0x300, 193}}));
  Clear();
  const size_t sent = Scripts();
  // Destruction runs into the deregistration check, which refuses private dimensions with 401, and
  // then adds its own entry, 504. Two entries make the status 2, and nothing has been sent to the
  // server.
  EXPECT_EQ(DM_DimDestroy(dims, 0), 2);
  EXPECT_EQ(Errors(), (std::vector<Err>{{401, 0, 37, 8, 0x300, 193}, {504, 2, 4, -1, 0x100, 193}}));
  EXPECT_EQ(Scripts(), sent);
  ASSERT_FALSE(Messages().empty());
  // The query goes out although notify is 0, and before the deregistration step refuses.
  EXPECT_EQ(Messages()[0].message, DM_TASKMSG_DIMQUERYDESTROY);
  // A directory dimension made through the interface sends nothing and is private.
  HANDLE_REC_struct *dir = BDM_ClassGetDir(taskNo, DM_CLASS_DIM, 0);
  const uint32_t own = DM_DimCreate(dir->handle, "_MINE_", nullptr, DM_ELTYPE_TEXT, 0, 0);
  ASSERT_NE(own, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(Scripts(), sent);
  EXPECT_EQ(DM_IsObjPrivate(own) != 0, true);
  // Names and positions come from the directory.
  EXPECT_EQ(DM_DimElLookup(dims, Line("ONE"), 0), DM_ObjGetClassIndex(DM_ObjLookup(task, 7, "ONE", 0, 0), 0));
}

TEST_F(EdmDimIface, ElementChecksInOrder) {
  const uint32_t d = Five();
  const uint32_t codes = DM_DimCreate(dfh, "CODES", nullptr, DM_ELTYPE_NAME, 0, 0);
  const uint32_t years = DM_DimCreate(dfh, "YEARS", nullptr, DM_ELTYPE_INTEGER, 0, 0);
  const uint32_t locked = Five("LOCKD");
  ASSERT_EQ(DM_ObjLock(locked), 0);
  const uint32_t userLocked = Five("ULOCK");
  // Here the dimension itself stays unlocked and one of its users is locked. That is a check of
  // its own, with a location one above that of the dimension's lock: 603 after 602, 803 after 802.
  HANDLE_REC_struct *user = Probe();
  ASSERT_EQ(BDM_ObjAddUser(EDM_IsDim(userLocked), user), 0);
  ASSERT_EQ(DM_ObjLock(user->handle), 0);
  const uint32_t noAppend = Five("NOAPP");
  // Bits 0 under this mask clear both permissions and leave the others. Of five elements, the last
  // can then not be deleted and nothing can be appended, while changes before the end stay
  // allowed.
  ASSERT_EQ(DM_DimSetAuth(noAppend, 0, DM_DIMAUTH_APPEND | DM_DIMAUTH_DELETELAST), 0);
  const uint32_t noInsert = Five("NOINS");
  ASSERT_EQ(DM_DimSetAuth(noInsert, 0, DM_DIMAUTH_INSERT | DM_DIMAUTH_DELETE), 0);
  const uint32_t dims = DirDims();
  const uint32_t x = Line("X"), nine = Line("NINECHARS"), eight = Line("EIGHTCHR");
  struct Row { const char *what; std::function<int32_t()> op; int32_t result; std::vector<uint16_t> locs; };
  // A location is the function's base plus the step that failed, so 605 is step 5 of the deletion.
  // On failure a status function gives 1, a function returning a handle gives 0, and a lookup
  // gives -2, because -1 already means absent. Any insertion position from the count upwards is an
  // append: with five elements, 5 and 6 both need 0x0020.
  const std::vector<Row> rows = {
      {"delete: not a dimension", [&] { return DM_DimElDelete(x, 0, 0); }, 1, {600}},
      {"delete: private", [&] { return DM_DimElDelete(dims, 0, 0); }, 1, {601}},
      {"delete: locked", [&] { return DM_DimElDelete(locked, 0, 0); }, 1, {602}},
      {"delete: a user locked", [&] { return DM_DimElDelete(userLocked, 0, 0); }, 1, {603}},
      {"delete: at the count", [&] { return DM_DimElDelete(d, 5, 0); }, 1, {604}},
      {"delete: the last without 0x0040", [&] { return DM_DimElDelete(noAppend, 4, 0); }, 1, {605}},
      {"delete: another without 0x0100", [&] { return DM_DimElDelete(noInsert, 0, 0); }, 1, {606}},
      {"delete all: private", [&] { return DM_DimElDeleteAll(dims, 0); }, 1, {1501}},
      {"delete all: without 0x0040", [&] { return DM_DimElDeleteAll(noAppend, 0); }, 1, {1504}},
      {"insert: no dimension", [&] { return DM_DimElInsert(0, -1, x, 0); }, 1, {800}},
      {"insert: locked", [&] { return DM_DimElInsert(locked, -1, x, 0); }, 1, {802}},
      {"insert: a user locked", [&] { return DM_DimElInsert(userLocked, -1, x, 0); }, 1, {803}},
      {"insert: at -2", [&] { return DM_DimElInsert(noAppend, -2, x, 0); }, 1, {804}},
      {"insert: at -1 without 0x0020", [&] { return DM_DimElInsert(noAppend, -1, x, 0); }, 1, {805}},
      {"insert: at the count without 0x0020", [&] { return DM_DimElInsert(noAppend, 5, x, 0); }, 1, {805}},
      {"insert: past the count without 0x0020", [&] { return DM_DimElInsert(noAppend, 6, x, 0); }, 1, {805}},
      {"insert: before the end without 0x0080", [&] { return DM_DimElInsert(noInsert, 0, x, 0); }, 1, {806}},
      {"insert: not a text line", [&] { return DM_DimElInsert(d, -1, d, 0); }, 1, {808}},
      {"insert: 9 characters into names", [&] { return DM_DimElInsert(codes, -1, nine, 0); }, 1, {808}},
      {"lookup: no dimension", [&] { return DM_DimElLookup(0, x, 0); }, -2, {900}},
      {"lookup: not a text line", [&] { return DM_DimElLookup(d, d, 0); }, -2, {902}},
      {"lookup: integer", [&] { return DM_DimElLookup(years, x, 0); }, -2, {904}},
      {"lookup: absent, reported", [&] { return DM_DimElLookup(d, x, 1); }, -1, {905}},
      {"lookup: absent, quiet", [&] { return DM_DimElLookup(d, x, 0); }, -1, {}},
      {"set name: not a dimension", [&] { return DM_DimElSetName(x, 0, x, 0); }, 1, {1000}},
      {"set name: locked", [&] { return DM_DimElSetName(locked, 0, x, 0); }, 1, {1001}},
      {"set name: a user locked", [&] { return DM_DimElSetName(userLocked, 0, x, 0); }, 1, {1002}},
      {"set name: position", [&] { return DM_DimElSetName(d, 5, x, 0); }, 1, {1003}},
      {"set name: not a text line", [&] { return DM_DimElSetName(d, 0, d, 0); }, 1, {1004}},
      {"set name: private", [&] { return DM_DimElSetName(dims, 0, x, 0); }, 1, {1005}},
      {"update-add: not a dimension", [&] { return DM_DimUpdateAdd(x, "", 0); }, 1, {2600}},
      {"update-add: null text", [&] { return DM_DimUpdateAdd(d, nullptr, 0); }, 1, {2601}},
      {"update-add: private", [&] { return DM_DimUpdateAdd(dims, "", 0); }, 1, {2602}},
      {"update-add: locked", [&] { return DM_DimUpdateAdd(locked, "", 0); }, 1, {2603}},
      {"update-add: a user locked", [&] { return DM_DimUpdateAdd(userLocked, "", 0); }, 1, {2604}},
      {"update-add: without 0x0080", [&] { return DM_DimUpdateAdd(noInsert, "", 0); }, 1, {2605}},
      {"get name: not a dimension", [&] { return static_cast<int32_t>(DM_DimElGetName(x, 0, heap)); }, 0, {700}},
      {"get name: position", [&] { return static_cast<int32_t>(DM_DimElGetName(d, -1, heap)); }, 0, {701}},
      {"get name: heap last", [&] { return static_cast<int32_t>(DM_DimElGetName(d, 0, x)); }, 0, {702}},
      {"get names: heap first", [&] { return static_cast<int32_t>(DM_DimElGetNames(x, x, x)); }, 0, {1700}},
      {"get names: not a list", [&] { return static_cast<int32_t>(DM_DimElGetNames(d, x, heap)); }, 0, {1701}},
      {"get names: no dimension", [&] { return static_cast<int32_t>(DM_DimElGetNames(x, List(0, {0}), heap)); }, 0, {1702}},
      {"get names: entry outside", [&] { return static_cast<int32_t>(DM_DimElGetNames(d, List(0, {0, 5}), heap)); }, 0, {1703}},
      {"get names: NA without a dimension", [&] { return static_cast<int32_t>(DM_DimElGetNames(d, List(0, {-1}), heap)); }, 0, {1703}},
      {"get names: another dimension", [&] { return static_cast<int32_t>(DM_DimElGetNames(d, List(codes, {}), heap)); }, 0, {1704}},
  };
  for (const Row &r : rows) {
    Clear();
    EXPECT_EQ(r.op(), r.result) << r.what;
    EXPECT_EQ(Locations(), r.locs) << r.what << testing::PrintToString(Errors());
    // d must keep its five elements through the whole table, since rows use position 5 as the
    // first one outside it.
    EXPECT_EQ(DM_DimGetCount(d), 5) << r.what;
  }
  // Names of 8 characters are taken; a dimension with every bit cleared still renames.
  Clear();
  EXPECT_EQ(DM_DimElInsert(codes, -1, eight, 0), 0);
  // Renaming checks the length just as inserting does, under its own location: nine characters are
  // refused where eight were accepted.
  EXPECT_EQ(DM_DimElSetName(codes, 0, nine, 0), 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{1008});
  ASSERT_EQ(DM_DimSetAuth(d, 0, 0xFFFF), 0);
  EXPECT_EQ(DM_DimGetAuth(d), 0);
  EXPECT_EQ(DM_DimElSetName(d, 4, Line("LAST"), 0), 0);
  // Integer and composite elements have no names to set.
  ASSERT_EQ(DM_DimElInsert(years, -1, 0, 0), 0);
  Clear();
  EXPECT_EQ(DM_DimElSetName(years, 0, x, 0), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{1006, 2, 16, 8, 0x300, 193}}));
  DM_ObjUnlock(locked);
  DM_ObjUnlock(user->handle);
}

TEST_F(EdmDimIface, LifeChecksInOrder) {
  const uint32_t d = Five();
  const uint32_t noDestroy = Five("NODES");
  ASSERT_EQ(DM_DimSetAuth(noDestroy, 0, DM_DIMAUTH_DESTROY | DM_DIMAUTH_DEREGISTER), 0);
  const uint32_t locked = Five("LOCKD");
  DM_ObjLock(locked);
  const uint32_t x = Line("X");
  struct Row { const char *what; std::function<int16_t()> op; std::vector<uint16_t> locs; };
  // noDestroy lacks both permissions, so its two rows show that destruction tests its own bit
  // first and stops at 501. The locked dimension passes that test and is refused by the
  // deregistration inside, which gives two entries and a status of 2.
  const std::vector<Row> rows = {
      {"deregister: not a dimension", [&] { return DM_DimDeregister(x, 0); }, {400}},
      {"deregister: private", [&] { return DM_DimDeregister(DirDims(), 0); }, {401}},
      {"deregister: locked", [&] { return DM_DimDeregister(locked, 0); }, {402}},
      {"deregister: without 0x0002", [&] { return DM_DimDeregister(noDestroy, 0); }, {404}},
      {"destroy: not a dimension", [&] { return DM_DimDestroy(x, 0); }, {500}},
      {"destroy: without 0x0001", [&] { return DM_DimDestroy(noDestroy, 0); }, {501}},
      {"destroy: locked, from deregistration", [&] { return DM_DimDestroy(locked, 0); }, {402, 504}},
  };
  for (const Row &r : rows) {
    Clear();
    EXPECT_EQ(r.op(), static_cast<int16_t>(r.locs.size())) << r.what;
    EXPECT_EQ(Locations(), r.locs) << r.what;
  }
  // The refused destruction of the locked dimension ended before the server was asked: its five
  // elements are still there.
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("LOCKD"), 5);
  // The veto of a listener.
  auto veto = [](void *ctx, uint32_t, uint16_t msg, int32_t, uint32_t, int32_t) -> int16_t {
    // Returning 0 objects and 1 agrees. The lambda captures nothing; the message it must refuse
    // reaches it through ctx, the pointer given when the listener was added.
    return msg == *static_cast<uint16_t *>(ctx) ? 0 : 1;
  };
  for (uint16_t query : {uint16_t(DM_TASKMSG_DIMQUERYDEREGISTER), uint16_t(DM_TASKMSG_DIMQUERYDESTROY)}) {
    ASSERT_EQ(DM_TaskAddListener(task, veto, &query), 0);
    Clear();
    // Destruction also asks the deregistration query, so each query is tested with the operation
    // that asks it first. The last error entry then names that operation's own step, 502 or 405.
    const int16_t s = query == DM_TASKMSG_DIMQUERYDESTROY ? DM_DimDestroy(d, 1) : DM_DimDeregister(d, 1);
    EXPECT_GE(s, 1);
    EXPECT_EQ(Errors().back(), (query == DM_TASKMSG_DIMQUERYDESTROY ? Err{502, 0, 120, -2, 0x300, 193}
                                                                    : Err{405, 0, 120, -2, 0x300, 193}));
    EXPECT_EQ(DM_IsDim(d), 1);
    // The listener holds the address of the loop variable, so it must be removed, with the same
    // pair of arguments, before this pass ends and the variable is gone.
    DM_TaskRemoveListener(task, veto, &query);
  }
  // Failure sites of the steps.
  Clear();
  // The copy is made before deregistration starts, so when it fails the dimension is still whole
  // in the task.
  BDMTest_FailNth("BDM_ObjCopy", 1);
  EXPECT_EQ(DM_DimDestroy(d, 0), 1);
  BDMTest_ClearFaults();
  EXPECT_EQ(Errors(), (std::vector<Err>{{503, 0, 4, -1, 0x100, 193}}));
  EXPECT_EQ(DM_IsDim(d), 1);
  // The server refuses the destruction (a variable uses the dimension there): the dimension
  // is gone from the task, the status says it failed.
  ASSERT_TRUE(Run({"USE SALES", "DEFINE V VARIABLE INTEGER <FIVE>", "END V"}));
  Clear();
  EXPECT_GE(DM_DimDestroy(d, 1), 1);
  // Deregistration has finished by the time the server refuses, and it is not undone. The client
  // loses its handle while the server keeps all five elements.
  EXPECT_EQ(DM_IsDim(d), 0);
  EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount("FIVE"), 5);
  for (const Msg &m : Messages()) EXPECT_NE(m.message, DM_TASKMSG_DIMDESTROYED);
  DM_ObjUnlock(locked);
}

TEST_F(EdmDimIface, StatusRuleWithoutAnErrorStack) {
  // The objects are made while the error stack is still running, because the helper Five checks
  // its steps and prints errors.
  const uint32_t d = Five();
  const uint32_t x = Line("X");
  EH_Terminate();
  EXPECT_EQ(DM_DimElDelete(x, 0, 0), 1);
  EXPECT_EQ(DM_DimElDeleteAll(x, 0), 1);
  EXPECT_EQ(DM_DimElInsert(x, -1, x, 0), 1);
  EXPECT_EQ(DM_DimElSetName(x, 0, x, 0), 1);
  EXPECT_EQ(DM_DimDeregister(x, 0), 1);
  EXPECT_EQ(DM_DimDestroy(x, 0), 1);
  EXPECT_EQ(DM_DimSetAuth(x, 0, 0), 1);
  EXPECT_EQ(DM_DimUpdateAdd(x, "", 0), 1);
  EXPECT_EQ(DM_DimUpdateAdd(d, nullptr, 0), 1);
  // Later checks read 0 without an error stack, as every status does.
  EXPECT_EQ(DM_DimElDelete(d, 9, 0), 0);
  EXPECT_EQ(DM_DimReshape(), 1);
  EH_Initialize();
  Clear();
  // The result is 1 with a running stack too, and no entry is made, so this 1 is not a count of
  // errors.
  EXPECT_EQ(DM_DimReshape(), 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EdmDimIface, SetAuthTable) {
  const uint32_t d = DM_DimCreate(dfh, "AUTH", nullptr, DM_ELTYPE_TEXT, 0, 0);
  auto *info = static_cast<DIMINFO *>(Heap_GetAddress(EDM_IsDim(d)->data));
  struct Row { uint16_t old, changeable, bits, mask, want; };
  // Bits change where both the mask and changeable allow it. In the fifth row that is 0x000F:
  // 0x00FF loses its low four bits, 0xFF00 supplies none there, and 0x00F0 remains. Whenever
  // 0x0001 is set in the result, 0x0002 is added, so the right to destroy brings the right to
  // deregister, even in the third row, where nothing is changeable.
  const Row rows[] = {
      {0x0000, 0xFFFF, 0x0001, 0x0001, 0x0003},
      {0x0000, 0x0000, 0x0001, 0x0001, 0x0000},
      {0x0001, 0x0000, 0x0000, 0xFFFF, 0x0003},
      {0xFFFF, 0xFFFF, 0x0000, 0x00F0, 0xFF0F},
      {0x00FF, 0x000F, 0xFF00, 0xFFFF, 0x00F0},
      {0x0000, 0xFFFF, 0x0002, 0x0002, 0x0002},
  };
  for (const Row &r : rows) {
    info->auth = r.old;
    info->authMask = r.changeable;
    // The status is 0 even when no bit could be changed, so a caller must read the permissions
    // back to learn the outcome.
    EXPECT_EQ(EDM_DimSetAuth(EDM_IsDim(d), r.bits, r.mask), 0);
    EXPECT_EQ(DM_DimGetAuth(d), r.want) << std::hex << r.old << " " << r.changeable << " " << r.bits << " " << r.mask;
  }
  DM_ObjLock(d);
  Clear();
  EXPECT_EQ(DM_DimSetAuth(d, 0, 0xFFFF), 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{2501});
  DM_ObjUnlock(d);
}

TEST_F(EdmDimIface, ReadersAndTheUsersList) {
  const uint32_t d = Five();
  const uint32_t x = Line("X");
  struct Row { const char *what; std::function<int64_t()> op; int64_t result; uint16_t loc; };
  // The results are held in 64 bits so that unsigned handles and the -1 of count and type fit in
  // one column. A handle that is no dimension gives message 8, a wrong heap gives 34.
  const Row rows[] = {
      {"auth", [&] { return DM_DimGetAuth(x); }, 0, 1100},
      {"base list", [&] { return DM_DimGetBaseList(x); }, 0, 1200},
      {"count", [&] { return DM_DimGetCount(x); }, -1, 1300},
      {"DF", [&] { return DM_DimGetDF(x); }, 0, 1400},
      {"type", [&] { return DM_DimGetElType(x); }, -1, 1600},
      {"users", [&] { return DM_DimGetVarList(x, 0, 0, heap); }, 0, 2000},
      {"users, heap", [&] { return DM_DimGetVarList(d, 0, 0, x); }, 0, 2001},
  };
  for (const Row &r : rows) {
    Clear();
    EXPECT_EQ(r.op(), r.result) << r.what;
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.loc, 0, static_cast<uint16_t>(r.loc == 2001 ? 34 : 8), 8, 0x300, 193}}))
        << r.what;
  }
  // Users: an index list, a probe, a variable-like probe with class flags 0x0041.
  HANDLE_REC_struct *il = EDM_IndexListCreate(EDM_IsDim(d), 0, heap, 0, 0, 0);
  ASSERT_NE(il, nullptr);
  HANDLE_REC_struct *p1 = Probe();
  HANDLE_REC_struct *p2 = Probe();
  p2->classFlags = 0x0041;
  ASSERT_EQ(BDM_ObjAddUser(EDM_IsDim(d), p1), 0);
  ASSERT_EQ(BDM_ObjAddUser(EDM_IsDim(d), p2), 0);
  Clear();
  // Zero for both flag arguments lets every user through, in the order they were added. Passing
  // 0x0041 twice below keeps p2 alone, the one probe given those class flags.
  const uint32_t all = DM_DimGetVarList(d, 0, 0, heap);
  ASSERT_NE(all, 0u) << testing::PrintToString(Errors());
  std::vector<uint32_t> users;
  for (int32_t i = 0; i < DM_HandleListGetCount(all); ++i) users.push_back(DM_HandleListGetNth(all, i));
  EXPECT_EQ(users, (std::vector<uint32_t>{il->handle, p1->handle, p2->handle}));
  const uint32_t chosen = DM_DimGetVarList(d, 0x0041, 0x0041, heap);
  ASSERT_EQ(DM_HandleListGetCount(chosen), 1);
  EXPECT_EQ(DM_HandleListGetNth(chosen, 0), p2->handle);
  Clear();
  BDMTest_FailNth("BDM_HandleListCreate", 1);
  EXPECT_EQ(DM_DimGetVarList(d, 0, 0, heap), 0u);
  BDMTest_ClearFaults();
  EXPECT_EQ(Errors(), (std::vector<Err>{{2010, 0, 33, -1, 0x100, 193}}));
  Clear();
  // The second insertion fails when the result list already holds one user. The equal number of
  // live records shows that the partly filled list is destroyed before 0 is returned.
  BDMTest_FailNth("BDM_HandleListInsert", 2);
  const int32_t live = BDMTest_LiveRecords(task);
  EXPECT_EQ(DM_DimGetVarList(d, 0, 0, heap), 0u);
  BDMTest_ClearFaults();
  EXPECT_EQ(Errors(), (std::vector<Err>{{2011, 0, 41, -1, 0x100, 193}}));
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
  DM_ObjDestroy(all);
  DM_ObjDestroy(chosen);
}

}  // namespace
