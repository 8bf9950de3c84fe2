// Dimensions and variables of a DF on the embedded server: definition at the server (and a
// refused definition), renames in slot 0 and slot 1 (the server hears first; permissions;
// taken names), copies into another task, and the loss of a DF.
#include <kvkdm.h>
#include <kvkdm_session.h>

#include <atomic>
#include <string>

#include "edm_fixture.h"

namespace {
using namespace edmtest;

// Fixture with one task and one DF attached on an embedded server of its own. SetUp leaves the
// server without dimensions or variables, so a test defines what it needs through ServerDim or
// Run, bases before the composites over them.
class EdmServer : public EdmTest {
 protected:
  void SetUp() override {
    EdmTest::SetUp();
    // The counter outlives the single test, so each SetUp in the process takes a new server name:
    // EDMSRV0, EDMSRV1 and so on. Many tests define TIME, and a server refuses a name it already
    // holds, so a shared server would let one test break the next.
    static std::atomic<int> serial{0};
    server = "EDMSRV" + std::to_string(serial++);
    db = KDM_DBCreate(task, server.c_str());
    ASSERT_NE(db, 0u);
    dfh = DM_DFAttach(db, "SALES", 0, 0, 0);
    ASSERT_NE(dfh, 0u);
    df = KDM_IsDF(dfh);
    // Drops what the setup itself recorded, so that a test can compare Errors() and the messages
    // with exact lists.
    Clear();
  }

  // A server dimension of the DF, built and defined at the server as a client's creation
  // does it; null when either step failed (then it is gone again).
  HANDLE_REC_struct *ServerDim(const char *name, int16_t type = DM_ELTYPE_TEXT, const char *name1 = nullptr,
                               HANDLE_REC_struct *base = nullptr, uint16_t auth = 0xFFFF, int16_t *status = nullptr) {
    // ServerDim works in two steps that can fail apart: Create builds the local record, and
    // EDM_DimDefineAtServer makes the server know it. Null alone does not tell which one failed; a
    // status that was written means the second step was reached.
    DIMINFO info{};
    info.owner = df;
    info.baseList = base;
    // A base list overrides the type argument, even when it is empty. Callers that pass bases
    // therefore give 0 as the type, as for MARKET.
    info.elementType = base ? DM_ELTYPE_COMPOSITE : type;
    info.auth = auth;
    info.authMask = 0xFFFF;
    // Without a second name slot 1 gets the same text as slot 0, and the definition then has no
    // ALIAS line. A test that wants that line must pass a name1 that differs, if only in case.
    DMDimObj *d = DMDimObj::Create(heap, &info, BDM_NameCopy(name, heap, 0), BDM_NameCopy(name1 ? name1 : name, heap, 1),
                                   DM_DIMF_SERVER, 0);
    if (d == nullptr) return nullptr;
    // The arguments are read back from the built dimension, not from info, so the definition uses
    // what the record really holds. The result is the number of errors reported, with 0 for
    // success.
    const int16_t s = EDM_DimDefineAtServer(d, EDM_DimGetDF(d), EDM_DimGetElType(d), EDM_DimGetBaseList(d));
    // Not reached when Create fails, so callers set their variable beforehand: -1 in the answer
    // test shows whether a value was written at all.
    if (status) *status = s;
    if (s != 0) {
      // The server did not accept the name, so the local record must go too; otherwise it would
      // keep the name occupied in this task.
      BDM_ObjDestroy(d);
      return nullptr;
    }
    return Sound(d);
  }

  // Runs lines on the DF's server; the error count it added.
  int Run(std::initializer_list<const char *> lines) {
    // The count is taken as a difference, so earlier errors do not disturb the result and callers
    // need not clear first. The new errors stay in the list for the test to look at.
    const int before = static_cast<int>(Errors().size());
    HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
    for (const char *l : lines) BDM_ScriptInsertStr(script, -1, l, 0);
    // When no transmission comes back, the script is still ours and is destroyed here with -1 as
    // the result. After a success only the transmission is destroyed and the script is not touched
    // again.
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_DFGetDB(df), script, 0, 0, heap, 0, 0);
    if (x == nullptr) {
      BDM_ObjDestroy(script);
      return -1;
    }
    BDM_ObjDestroy(x);
    return static_cast<int>(Errors().size()) - before;
  }

  // Run and ServerDim both go through df, so a test can send them to another DF by assigning it,
  // as the path quoting test does. After df has been destroyed neither may be called.
  std::string server;
  uint32_t db = 0, dfh = 0;
  HANDLE_REC_struct *df = nullptr;
};

TEST_F(EdmServer, DefineAtServerThenTheNameIsTakenThere) {
  HANDLE_REC_struct *d = ServerDim("TIME", DM_ELTYPE_TEXT, "Zeit");
  ASSERT_NE(d, nullptr) << testing::PrintToString(Errors());
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(d->header, DM_CLASS_DIM);
  EXPECT_TRUE(d->classFlags & DM_DIMF_SERVER);
  EXPECT_EQ(EDM_DimGetDF(d), df);
  EXPECT_EQ(BDM_ObjGetDF(d), df);
  // Filter 16 leaves one source, the DF. The dimension has no bases, so nothing else could be
  // counted.
  EXPECT_EQ(DMDimObj::ObjGetSrcCnt(d->handle, 16), 1);
  // The server holds it: defining it again in another task of the same server is refused.
  const uint32_t other = DM_TaskCreate();
  // The second task attaches its own record for the same path on the same server. The local
  // records are separate, but the definitions at the server are shared.
  HANDLE_REC_struct *odf = KDM_IsDF(DM_DFAttach(KDM_DBCreate(other, server.c_str()), "SALES", 0, 0, 0));
  ASSERT_NE(odf, nullptr);
  DIMINFO info{};
  info.owner = odf;
  info.elementType = DM_ELTYPE_TEXT;
  info.auth = info.authMask = 0xFFFF;
  const uint32_t oheap = BDM_ObjDecodeHeap(other);
  // Building succeeds although TIME exists, because local names are kept per task. The clash can
  // only show up in the definition that follows.
  DMDimObj *again = DMDimObj::Create(oheap, &info, BDM_NameCopy("TIME", oheap, 0), BDM_NameCopy("TIME", oheap, 1),
                                     DM_DIMF_SERVER, 0);
  ASSERT_NE(again, nullptr);
  Clear();
  const int16_t s = EDM_DimDefineAtServer(again, odf, DM_ELTYPE_TEXT, nullptr);
  EXPECT_GE(s, 2);  // the server's error and the refused answer
  // The return value counts the errors that were reported, so here it must match the length of the
  // list, which was cleared just before.
  EXPECT_EQ(s, static_cast<int16_t>(Errors().size()));
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors()[0].library, 192);
  const uint16_t last = Errors().back().location;
  EXPECT_TRUE(last == 315 || last == 316) << last;
  // Copying TIME into the other task finds the counterpart there: same name, same DF path.
  Clear();
  // The copy makes no new record but returns the one already there, even though its own definition
  // was refused. The second names differ, Zeit here and TIME there, and that does not prevent the
  // match.
  EXPECT_EQ(BDM_ObjCopy(d, oheap, 1, 0, 0, 0, nullptr), again);
  EXPECT_TRUE(Errors().empty());
  DM_TaskDestroy(other);
}

TEST_F(EdmServer, TypesAndComposite) {
  EXPECT_NE(ServerDim("YEARS", DM_ELTYPE_INTEGER), nullptr);
  HANDLE_REC_struct *p = ServerDim("PRODUCT", DM_ELTYPE_NAME);
  HANDLE_REC_struct *r = ServerDim("REGION", DM_ELTYPE_TEXT);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(r, nullptr);
  // The bases go in by position, with -1 appending, so the list order is PRODUCT, REGION. Both
  // already exist at the server, which has to know them before it can take a composite over them.
  HANDLE_REC_struct *bases = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(bases, -1, p, 0);
  BDM_HandleListInsert(bases, -1, r, 0);
  HANDLE_REC_struct *c = ServerDim("MARKET", 0, nullptr, bases);
  ASSERT_NE(c, nullptr) << testing::PrintToString(Errors());
  // With filter 0 the DF counts together with the bases: 1 + 2 = 3.
  EXPECT_EQ(DMDimObj::ObjGetSrcCnt(c->handle, 0), 3);
  // A composite without bases is defined with no type at all, which the server refuses.
  HANDLE_REC_struct *none = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  int16_t status = 0;
  // The list is empty but not null, so ServerDim still asks for a composite. The status shows that
  // the refusal came from the definition and not from building the record.
  EXPECT_EQ(ServerDim("EMPTYC", 0, nullptr, none, 0xFFFF, &status), nullptr);
  EXPECT_GE(status, 1);
  BDM_ObjDestroy(bases);
  BDM_ObjDestroy(none);
}

TEST_F(EdmServer, ABaseListTooLongForItsLineIsTheServerDataManagersError) {
  HANDLE_REC_struct *bases = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  for (int i = 0; i < 24; ++i) {
    // Starting at 100 makes each name 10 characters long. The list alone then needs 24 * 10
    // characters, 23 blanks and 2 brackets, 265 in all, before the words in front of it are added.
    const std::string n = "BASEDIM" + std::to_string(100 + i);
    HANDLE_REC_struct *b = ServerDim(n.c_str());
    ASSERT_NE(b, nullptr);
    BDM_HandleListInsert(bases, -1, b, 0);
  }
  // The 24 definitions above succeeded and left their scripts in the transcript, so both records
  // are emptied before the one attempt that matters.
  Clear();
  kdm::ClearTranscript();
  int16_t status = 0;
  EXPECT_EQ(ServerDim("WIDE", 0, nullptr, bases, 0xFFFF, &status), nullptr);
  // The failure is counted once although it was reported by the other library. Together with the
  // empty transcript this shows that the line was refused while the script was being built, before
  // a transmission.
  EXPECT_EQ(status, 1);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].library, 192);  // reported by the server data manager, not again here
  EXPECT_TRUE(kdm::Transcript().empty());
  BDM_ObjDestroy(bases);
}

TEST_F(EdmServer, RenameSlotZeroTellsTheServerFirst) {
  // ServerDim puts TIME in both slots and the rename changes slot 0 only. Slot 1 keeps TIME, which
  // is why the new dimension at the end of the test brings TIME2 as its second name.
  HANDLE_REC_struct *d = ServerDim("TIME");
  ASSERT_NE(d, nullptr);
  HANDLE_REC_struct *user = Probe();
  // The user has to be attached before the rename, or there would be nobody to receive the change
  // notice checked below.
  BDM_ObjAddUser(d, user);
  Clear();
  EXPECT_EQ(BDM_ObjSetName(d, 0, BDM_NameCopy("PERIOD", heap, 0), 1), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(Name(d->handle, 0), "PERIOD");
  ASSERT_EQ(BDMTest_MessageCount(), 1);
  BDM_MSG_ENTRY m{};
  BDMTest_GetMessage(0, &m);
  EXPECT_EQ(m.message, DM_TASKMSG_DIMRENAMED);
  EXPECT_EQ(m.task, 0u);
  // The message carries the slot in param, the old name in line0 and the new one in line1; a slot
  // 1 rename gives 1 here.
  EXPECT_EQ(m.param, 0);
  EXPECT_EQ(m.last, 10);
  EXPECT_STREQ(m.line0, "TIME");
  EXPECT_STREQ(m.line1, "PERIOD");
  ASSERT_FALSE(Notices().empty());
  EXPECT_EQ(Notices().back().a, 0x3403);
  // The server knows it as PERIOD now: TIME is free again there.
  EXPECT_NE(ServerDim("TIME", DM_ELTYPE_TEXT, "TIME2"), nullptr) << testing::PrintToString(Errors());
}

TEST_F(EdmServer, RenameSlotOne) {
  HANDLE_REC_struct *d = ServerDim("TIME", DM_ELTYPE_TEXT, "Zeit");
  ASSERT_NE(d, nullptr);
  Clear();
  EXPECT_EQ(BDM_ObjSetName(d, 1, BDM_NameCopy("Period", heap, 1), 1), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(Name(d->handle, 1), "Period");
  BDM_MSG_ENTRY m{};
  // Asserted, because m would stay all zero without a message and the checks below would then
  // compare empty names.
  ASSERT_EQ(BDMTest_GetMessage(0, &m), 0);
  EXPECT_EQ(m.param, 1);
  EXPECT_STREQ(m.line0, "Zeit");
  EXPECT_STREQ(m.line1, "Period");
}

TEST_F(EdmServer, RenameRefusalsChangeNothing) {
  // Takes one permission bit away and leaves the others, so slot 0 may still be renamed. The
  // second row below can thus only fail because its name is taken.
  HANDLE_REC_struct *d = ServerDim("LOCKED", DM_ELTYPE_TEXT, nullptr, nullptr, 0xFFFF & ~DM_DIMAUTH_RENAME1);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(ServerDim("OTHER"), nullptr);
  struct Row { DM_SLTYPE slot; const char *name; uint16_t loc; int16_t kind; uint16_t msg; };
  // The first row is stopped by the missing permission, the second by OTHER, which another
  // dimension of the task holds. Both slots hold LOCKED, so one expected name serves both rows.
  for (Row r : {Row{1, "NEWALIAS", 16341, 2, 1}, Row{0, "OTHER", 16351, 0, 31}}) {
    Clear();
    EXPECT_NE(BDM_ObjSetName(d, r.slot, BDM_NameCopy(r.name, heap, r.slot), 1), 0);
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.loc, r.kind, r.msg, -1, 0x100, 193}}));
    EXPECT_EQ(Name(d->handle, r.slot), "LOCKED");
    EXPECT_EQ(BDMTest_MessageCount(), 0);
  }
  // Nothing reached the server: LOCKED is still its name there.
  EXPECT_EQ(ServerDim("LOCKED"), nullptr);
}

TEST_F(EdmServer, VariableOfADfGoesWithIt) {
  HANDLE_REC_struct *t = ServerDim("TIME");
  ASSERT_NE(t, nullptr);
  // The server's side of the variable is made by a script of its own and the local record is built
  // afterwards. TIME must already be defined there, since the DEFINE line names it.
  ASSERT_EQ(Run({"USE SALES", "DEFINE UNITS VARIABLE DECIMAL <TIME>", "END UNITS"}), 0);
  VARINFO info{};
  // The NA code is carried as the payload of a NaN, so the three limits start out as NA values
  // rather than as numbers.
  info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
  info.dimList = t;
  info.df = df;
  info.auth = info.authMask = 0xFFFF;
  info.dbObjClass = 1;
  info.dataType = 3072;
  DMVarObj *v = DMVarObj::Create(task, &info, BDM_NameCopy("UNITS", heap, 0), BDM_NameCopy("UNITS", heap, 1), nullptr, 0, 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(EDM_VarGetDF(v), df);
  EXPECT_EQ(EDM_VarGetDB(v), KDM_DFGetDB(df));
  // The two sources are the dimension TIME and the DF.
  EXPECT_EQ(DMVarObj::ObjGetSrcCnt(v->handle, 0), 2);
  Clear();
  EXPECT_EQ(BDM_ObjSetName(v, 0, BDM_NameCopy("PIECES", heap, 0), 1), 0) << testing::PrintToString(Errors());
  BDM_MSG_ENTRY m{};
  ASSERT_EQ(BDMTest_GetMessage(0, &m), 0);
  EXPECT_EQ(m.message, DM_TASKMSG_VARRENAMED);
  EXPECT_STREQ(m.line1, "PIECES");
  // The server took the rename: UNITS is free there again.
  EXPECT_EQ(Run({"USE SALES", "DEFINE UNITS VARIABLE DECIMAL <TIME>", "END UNITS"}), 0);
  // The handle is saved first because destroying the DF takes the variable with it, and v may not
  // be read after that. The handle can still be looked up and must then give null.
  const uint32_t vh = v->handle;
  EXPECT_EQ(BDM_ObjDestroy(df), 0);
  EXPECT_EQ(EDM_IsVar(vh), nullptr);
}

// The last script sent, as lines.
std::vector<std::string> LastScript() {
  // Calling back() on an empty transcript would be undefined, so no traffic yields an empty list,
  // and a comparison with an expected script then simply fails.
  const auto &t = kdm::Transcript();
  return t.empty() ? std::vector<std::string>{} : t.back();
}

TEST_F(EdmServer, BuildingAServerDimensionSendsNothing) {
  HANDLE_REC_struct *dims = EDM_IsDim(DM_TaskGetDimDim(task));
  // The probe watches the task's dimension of dimensions, so the notice expected below comes from
  // that one and not from the new dimension.
  ASSERT_EQ(BDM_ObjAddUser(dims, Probe()), 0);
  kdm::ClearTranscript();
  Clear();
  DIMINFO info{};
  info.owner = df;
  info.elementType = DM_ELTYPE_TEXT;
  info.auth = info.authMask = 0xFFFF;
  // Only Create is called here, without EDM_DimDefineAtServer. That separates what the local
  // construction does from what the definition sends.
  DMDimObj *d = DMDimObj::Create(heap, &info, BDM_NameCopy("QUIET", heap, 0), BDM_NameCopy("QUIET", heap, 1),
                                 DM_DIMF_SERVER, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(kdm::Transcript().empty());
  EXPECT_EQ(BDMTest_MessageCount(), 0);
  // The naming in slot 0 told the users of "_DIMENSIONS_" that an element came in.
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].a, -1);
  EXPECT_EQ(Notices()[0].b, DM_ObjGetClassIndex(d->handle, 0));
  EXPECT_EQ(BDMTest_UserCount(df) >= 1, true);
  // Counted while the dimension is alive, so the check after its destruction proves that it was a
  // user of the DF exactly once and released that place.
  const int32_t dfUsers = BDMTest_UserCount(df);
  BDM_ObjDestroy(d);
  EXPECT_EQ(BDMTest_UserCount(df), dfUsers - 1);
}

TEST_F(EdmServer, DefinitionScriptText) {
  struct Row { const char *name, *name1; int16_t type; std::vector<std::string> lines; };
  // Only the row whose two names differ gets an ALIAS line. The dimensions stay in the task and at
  // the server from row to row, so each row needs names of its own.
  const Row rows[] = {
      {"TIME", "TIME", DM_ELTYPE_TEXT, {"USE SALES", "DEFINE TIME DIMENSION TEXT", "END TIME"}},
      {"YEAR", "year", DM_ELTYPE_INTEGER, {"USE SALES", "DEFINE YEAR DIMENSION INTEGER", "ALIAS year", "END YEAR"}},
      {"CODE", "CODE", DM_ELTYPE_NAME, {"USE SALES", "DEFINE CODE DIMENSION NAME8", "END CODE"}},
  };
  for (const Row &r : rows) {
    kdm::ClearTranscript();
    ASSERT_NE(ServerDim(r.name, r.type, r.name1), nullptr) << r.name << testing::PrintToString(Errors());
    EXPECT_EQ(LastScript(), r.lines) << r.name;
  }
}

// An endpoint that ignores the script and replies with whatever lines the test put in printed,
// with no error added. The client's check of the answer is then the only thing that can refuse a
// definition.
struct Scripted : kvserver::Endpoint {
  std::vector<std::string> printed;
  kvserver::Reply Run(const std::vector<std::string> &, kvserver::SessionId) override {
    kvserver::Reply r;
    r.printed = printed;
    return r;
  }
};

TEST_F(EdmServer, AnswerMustBeginWithTheAcknowledgementAndABlank) {
  auto responder = std::make_shared<Scripted>();
  // The test keeps its own shared pointer to the responder, so it can change printed between two
  // definitions while the server goes on using the same object.
  ASSERT_EQ(kdm::SetEndpoint(db, responder), 0);
  struct Row { std::vector<std::string> printed; std::vector<uint16_t> errors; };
  const Row rows[] = {
      {{"USING SALES", "DEFINED TIME"}, {}},
      {{"DEFINED TIME", "DEFINEDTIME"}, {316}},       // line 0 is never examined
      {{"USING SALES", "DEFINED"}, {316}},            // no blank after it
      {{"USING SALES"}, {315}},                       // no line 1 at all
  };
  int i = 0;
  for (const Row &r : rows) {
    responder->printed = r.printed;
    // The accepted row leaves its dimension in the task, so a fixed name would make a later row
    // fail in Create before any answer was read.
    const std::string name = "DIM" + std::to_string(i++);
    Clear();
    int16_t status = -1;
    HANDLE_REC_struct *d = ServerDim(name.c_str(), DM_ELTYPE_TEXT, nullptr, nullptr, 0xFFFF, &status);
    EXPECT_EQ(Locations(), r.errors) << name;
    // An accepted answer gives 0 and a refused one 1, the same number as the errors listed in the
    // row.
    EXPECT_EQ(status, static_cast<int16_t>(r.errors.size())) << name;
    EXPECT_EQ(d != nullptr, r.errors.empty()) << name;
    if (!r.errors.empty()) {
      const Err e = Errors()[0];
      if (e.location == 316) {
        EXPECT_EQ(e, (Err{316, 2, 14, -2, 0x300, 193}));
      } else {
        EXPECT_EQ(e, (Err{315, 0, 55, -1, 0x100, 193}));
      }
    }
  }
  // The database outlives this block, so the scripted endpoint is taken off again before the
  // fixture is torn down.
  kdm::SetEndpoint(db, nullptr);
}

TEST_F(EdmServer, DefinitionFailureSites) {
  struct Row { const char *fn; int n; uint16_t loc; };
  // Each row breaks one step, in the order in which the definition takes them. The names SITES and
  // Sites differ in case, so the script being built includes its ALIAS line.
  const Row rows[] = {{"BDM_ScriptCreate", 1, 310}, {"BDM_ScriptInsertStr", 1, 311}, {"BDM_ScriptInsertStr", 2, 312},
                      {"BDM_ScriptInsertStr", 3, 313}, {"transmission", 1, 314}};
  for (const Row &r : rows) {
    DIMINFO info{};
    info.owner = df;
    info.elementType = DM_ELTYPE_TEXT;
    info.auth = info.authMask = 0xFFFF;
    DMDimObj *d = DMDimObj::Create(heap, &info, BDM_NameCopy("SITES", heap, 0), BDM_NameCopy("Sites", heap, 1),
                                   DM_DIMF_SERVER, 0);
    ASSERT_NE(d, nullptr);
    // Taken after the dimension is built, so the count covers it and any surplus at the end must
    // come from the definition's own script or transmission.
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    // Transmissions have their own fault switch, apart from the one for named library functions,
    // and both have to be reset after the call.
    if (std::string(r.fn) == "transmission") kdm::FailNthTransmission(r.n);
    else BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(EDM_DimDefineAtServer(d, df, DM_ELTYPE_TEXT, nullptr), 1) << r.loc;
    BDMTest_ClearFaults();
    kdm::FailNthTransmission(0);
    ASSERT_EQ(Errors().size(), 1u) << r.loc;
    EXPECT_EQ(Errors()[0].location, r.loc);
    EXPECT_EQ(Errors()[0].kind, r.loc == 314 ? 1 : 0);
    EXPECT_EQ(Errors()[0].message, r.loc == 314 ? 43 : (r.loc == 310 ? 122 : 60));
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.loc;  // the unsent script is gone
    // The definition leaves a failed dimension alone, so the test destroys it here; the next row
    // could not use the name SITES otherwise.
    BDM_ObjDestroy(d);
  }
}

TEST_F(EdmServer, RenameScripts) {
  HANDLE_REC_struct *d = ServerDim("TIME", DM_ELTYPE_TEXT, "Zeit");
  ASSERT_NE(d, nullptr);
  kdm::ClearTranscript();
  // The alias is changed first, while TIME is still the name in slot 0: the script addresses the
  // dimension by that name whichever slot is being changed.
  ASSERT_EQ(BDM_ObjSetName(d, 1, BDM_NameCopy("Period", heap, 1), 0), 0);
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"CHANGE TIME", "ALIAS Period"}));
  ASSERT_EQ(BDM_ObjSetName(d, 0, BDM_NameCopy("PERIOD", heap, 0), 0), 0);
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"RENAME TIME PERIOD"}));
  // Without notify no task message goes out.
  EXPECT_EQ(BDMTest_MessageCount(), 0);
  // A transmission that cannot be made: 16349, and the local name stays.
  Clear();
  kdm::FailNthTransmission(1);
  // Notify is 1 this time, so the message count of 0 below really shows that a failed rename
  // announces nothing.
  EXPECT_EQ(BDM_ObjSetName(d, 0, BDM_NameCopy("EPOCH", heap, 0), 1), 1);
  kdm::FailNthTransmission(0);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16349, 1, 43, -1, 0x100, 193}}));
  EXPECT_EQ(Name(d->handle, 0), "PERIOD");
  EXPECT_EQ(BDMTest_MessageCount(), 0);
}

TEST_F(EdmServer, RenameFailureSitesBeforeTheServer) {
  HANDLE_REC_struct *d = ServerDim("TIME", DM_ELTYPE_TEXT, "Zeit");
  ASSERT_NE(d, nullptr);
  struct Row { DM_SLTYPE slot; const char *fn; int n; uint16_t loc; uint16_t msg; };
  // The numbers follow the order of work. In slot 1, for example, the first script creation fails
  // as 16340 and the second as 16343, so a failure at the second has to release the first script
  // as well.
  const Row rows[] = {
      {1, "BDM_ScriptCreate", 1, 16340, 122}, {1, "BDM_ScriptInsertText", 1, 16342, 122},
      {1, "BDM_ScriptCreate", 2, 16343, 122}, {1, "BDM_ScriptInsertStr", 1, 16344, 60},
      {0, "BDM_ScriptInsertText", 1, 16346, 122}, {0, "BDM_ScriptCreate", 2, 16347, 122},
      {0, "BDM_ScriptInsertStr", 1, 16348, 122},
  };
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    kdm::ClearTranscript();
    // The name text is made before the fault is armed, so the fault can only strike inside the
    // rename. It is also made after live was counted, and name texts count as records, so a failed
    // rename has to release the block it was given.
    HMHandle block = BDM_NameCopy(r.slot ? "Other" : "OTHER", heap, r.slot);
    BDMTest_FailNth(r.fn, r.n);
    EXPECT_NE(BDM_ObjSetName(d, r.slot, block, 1), 0) << r.loc;
    BDMTest_ClearFaults();
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.loc, 0, r.msg, -1, 0x100, 193}}));
    EXPECT_TRUE(kdm::Transcript().empty()) << r.loc;
    EXPECT_EQ(Name(d->handle, 0), "TIME");
    EXPECT_EQ(Name(d->handle, 1), "Zeit");
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.loc;
  }
}

TEST_F(EdmServer, VariableRenameToATakenNameNeverReachesTheServer) {
  ASSERT_NE(ServerDim("TIME"), nullptr);
  ASSERT_EQ(Run({"USE SALES", "DEFINE UNITS VARIABLE DECIMAL <TIME>", "END UNITS"}), 0);
  VARINFO info{};
  info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
  info.df = df;
  info.auth = info.authMask = 0xFFFF;
  DMVarObj *v = DMVarObj::Create(task, &info, BDM_NameCopy("UNITS", heap, 0), BDM_NameCopy("UNITS", heap, 1), nullptr, 0, 0, 0);
  ASSERT_NE(v, nullptr);
  // The script and the definition of TIME above would otherwise still stand in the transcript, and
  // its emptiness is what proves that the local check comes before any traffic.
  kdm::ClearTranscript();
  Clear();
  // A dimension's name is taken for a variable too: the server keeps one space of names.
  EXPECT_NE(BDM_ObjSetName(v, 0, BDM_NameCopy("TIME", heap, 0), 1), 0);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16661, 0, 31, -1, 0x100, 193}}));
  EXPECT_TRUE(kdm::Transcript().empty());
  EXPECT_EQ(Name(v->handle, 0), "UNITS");
  EXPECT_EQ(EDM_TestValidate(v->handle), nullptr);
}

TEST_F(EdmServer, VariableCopiesToItsCounterpartInAnotherTask) {
  HANDLE_REC_struct *t = ServerDim("TIME");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(Run({"USE SALES", "DEFINE UNITS VARIABLE DECIMAL <TIME>", "END UNITS"}), 0);
  // The heap is derived from the task that is passed in, and the DF and dimension must belong to
  // that same task. The name UNITS is fixed, so a task can hold only one result of this helper at
  // a time.
  auto makeVar = [](uint32_t tk, HANDLE_REC_struct *vdf, HANDLE_REC_struct *dim) {
    const uint32_t h = BDM_ObjDecodeHeap(tk);
    VARINFO info{};
    info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
    info.dimList = dim;
    info.df = vdf;
    info.auth = info.authMask = 0xFFFF;
    return DMVarObj::Create(tk, &info, BDM_NameCopy("UNITS", h, 0), BDM_NameCopy("UNITS", h, 1), nullptr, 0, 0, 0);
  };
  DMVarObj *v = makeVar(task, df, t);
  ASSERT_NE(v, nullptr);
  const uint32_t other = DM_TaskCreate();
  HANDLE_REC_struct *odf = KDM_IsDF(DM_DFAttach(KDM_DBCreate(other, server.c_str()), "SALES", 0, 0, 0));
  // The counterpart is built without a dimension although v has TIME. The copy still finds it, so
  // differing dimension lists do not rule out a match.
  DMVarObj *counterpart = makeVar(other, odf, nullptr);
  ASSERT_NE(counterpart, nullptr);
  Clear();
  EXPECT_EQ(BDM_ObjCopy(v, BDM_ObjDecodeHeap(other), 1, 0, 0, 0, nullptr), counterpart);
  EXPECT_TRUE(Errors().empty());
  // A counterpart of another DF is no counterpart.
  HANDLE_REC_struct *df2 = KDM_IsDF(DM_DFAttach(KDM_DBCreate(other, server.c_str()), "OTHERDF", 0, 0, 0));
  // UNITS has to be free in the other task before a variable of the second DF can take it.
  // Afterwards the name matches and only the DF differs, which isolates the reason for the
  // refusal.
  BDM_ObjDestroy(counterpart);
  ASSERT_NE(makeVar(other, df2, nullptr), nullptr);
  Clear();
  EXPECT_EQ(DMVarObj::ObjRemap(v, BDM_ObjDecodeHeap(other), 0x100), nullptr);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16640, 2, 44, -1, 0x100, 193}}));
  DM_TaskDestroy(other);
}

}  // namespace

namespace {
using namespace edmtest;

// The tests run with the same setup as EdmServer; the derived class only gives them a suite name
// of their own.
class EdmServerOom : public EdmServer {};

// Fails the 1st, 2nd, ... store allocation of a server rename in turn: no record is left
// behind, the dimension stays sound, and its name is the old or the new one.
TEST_F(EdmServerOom, RenameUnderFailingAllocations) {
  HANDLE_REC_struct *d = ServerDim("TIME", DM_ELTYPE_TEXT, "Zeit");
  ASSERT_NE(d, nullptr);
  for (const char *what : {"alloc", "Heap_Alloc"}) {
    // Each round lets the fault strike one allocation later. The loop ends with the first rename
    // in which nothing fired, since n is then beyond the number of allocations the rename makes;
    // 99 is only an upper bound.
    for (int n = 1; n < 100; ++n) {
      const std::string before = Name(d->handle, 1);
      // A round may have renamed the dimension, so the target alternates: from Zeit it is Periode,
      // from Periode it is Zeit. Without this a later round could rename to the name already held
      // and test nothing.
      const std::string next = before == "Zeit" ? "Periode" : "Zeit";
      const int32_t live = BDMTest_LiveRecords(task);
      HMHandle block = BDM_NameCopy(next.c_str(), heap, 1);
      ASSERT_NE(block, 0u);
      BDMTest_FailNth(what, n);
      const int16_t s = BDM_ObjSetName(d, 1, block, 0);
      const bool fired = BDMTest_FaultsFired() > 0;
      BDMTest_ClearFaults();
      // The count was taken before block existed. After a success the new text has replaced the
      // old one, after a failure the new text must be gone, so the number is the same either way.
      EXPECT_EQ(BDMTest_LiveRecords(task), live) << what << " " << n;
      EXPECT_EQ(EDM_TestValidate(d->handle), nullptr) << what << " " << n;
      const std::string after = Name(d->handle, 1);
      EXPECT_TRUE(after == before || after == next) << after;
      // Success must mean the new name is in place. A nonzero result says less: the check above
      // accepts either name for it.
      if (s == 0) {
        EXPECT_EQ(after, next);
      }
      if (!fired) break;
    }
  }
}

}  // namespace

namespace {
using namespace edmtest;

// Line 2 of a composite: the base list that the server data manager writes, or, without
// bases, template 279 and the name alone.
TEST_F(EdmServer, CompositeDefinitionLines) {
  HANDLE_REC_struct *p = ServerDim("PRODUCT", DM_ELTYPE_NAME);
  HANDLE_REC_struct *r = ServerDim("REGION");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(r, nullptr);
  HANDLE_REC_struct *bases = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(bases, -1, p, 0);
  BDM_HandleListInsert(bases, -1, r, 0);
  kdm::ClearTranscript();
  ASSERT_NE(ServerDim("MARKET", 0, nullptr, bases), nullptr) << testing::PrintToString(Errors());
  std::vector<std::string> lines = LastScript();
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 is a test for the beginning of the line. The base list is looked for
  // separately, so the test does not fix what else the line may hold.
  EXPECT_EQ(lines[1].rfind("DEFINE MARKET DIMENSION ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("<PRODUCT REGION>"), std::string::npos) << lines[1];
  HANDLE_REC_struct *none = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  kdm::ClearTranscript();
  (void)ServerDim("EMPTYC", 0, nullptr, none);
  // The server refuses this definition, but the script was sent and can still be compared. The
  // blank after DIMENSION stays although no type follows it.
  EXPECT_EQ(LastScript(), (std::vector<std::string>{"USE SALES", "DEFINE EMPTYC DIMENSION ", "END EMPTYC"}));
  BDM_ObjDestroy(bases);
  BDM_ObjDestroy(none);
}

// A DF path that is not one word (a backslash) goes into the script as a literal, and the
// definition goes through.
TEST_F(EdmServer, DfPathThatIsNotOneWordIsQuoted) {
  struct Row { const char *path, *use; };
  // Backslashes are doubled once more inside the literal: the path C:\KV\SALES.DF is sent as
  // 'C:\\KV\\SALES.DF'. The path with forward slashes counts as one word and goes out unquoted.
  const Row rows[] = {
      {"C:\\KV\\SALES.DF", "USE 'C:\\\\KV\\\\SALES.DF'"},
      {"D:\\X\\Y.DF", "USE 'D:\\\\X\\\\Y.DF'"},
      {"/data/sales.df", "USE /data/sales.df"},
  };
  int i = 0;
  for (const Row &r : rows) {
    const uint32_t other = DM_DFAttach(db, r.path, 0, 0, 0);
    ASSERT_NE(other, 0u) << r.path << testing::PrintToString(Errors());
    // ServerDim takes its DF from this member, so assigning it is what sends the next definition
    // to the new path.
    df = KDM_IsDF(other);
    const std::string name = "QDIM" + std::to_string(i++);
    kdm::ClearTranscript();
    Clear();
    ASSERT_NE(ServerDim(name.c_str()), nullptr) << r.path << testing::PrintToString(Errors());
    EXPECT_EQ(LastScript(), (std::vector<std::string>{r.use, "DEFINE " + name + " DIMENSION TEXT", "END " + name}));
    EXPECT_TRUE(Errors().empty());
  }
}

// The three name-related edge cases of a definition, as a table: same names (no line 3), a
// slot-1 name that differs only in case (line 3), and the type words.
TEST_F(EdmServer, DefinitionLineThreeFollowsCaseSensitiveComparison) {
  struct Row { const char *name0, *name1; size_t lines; };
  // Equal names give USE, DEFINE and END, which is 3 lines. CASED and cased are different texts,
  // so an ALIAS line goes in before END and makes it 4.
  const Row rows[] = {{"SAME", "SAME", 3}, {"CASED", "cased", 4}, {"CASED2", "Cased2", 4}};
  for (const Row &r : rows) {
    kdm::ClearTranscript();
    ASSERT_NE(ServerDim(r.name0, DM_ELTYPE_TEXT, r.name1), nullptr) << r.name0;
    const std::vector<std::string> lines = LastScript();
    ASSERT_EQ(lines.size(), r.lines) << r.name0;
    if (r.lines == 4) {
      EXPECT_EQ(lines[2], std::string("ALIAS ") + r.name1);
    }
  }
}

}  // namespace

namespace {
using namespace edmtest;

// A variable of the DF, known at the server as UNITS (second name Units) over TIME.
class EdmServerVar : public EdmServer {
 protected:
  // The base setup must run first, since ServerDim and Run need its DF. UNITS is defined at the
  // server here because the rename scripts of the tests address a variable that has to exist
  // there.
  void SetUp() override {
    EdmServer::SetUp();
    time = ServerDim("TIME");
    ASSERT_NE(time, nullptr);
    ASSERT_EQ(Run({"USE SALES", "DEFINE UNITS VARIABLE DECIMAL <TIME>", "ALIAS Units", "END UNITS"}), 0);
  }
  // Builds only the local record, with the same two names and the same dimension that the script
  // in SetUp gave the server. The two sides agree only as long as both places are changed
  // together.
  DMVarObj *ServerVar(uint16_t auth = 0xFFFF) {
    VARINFO info{};
    info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
    info.dimList = time;
    info.df = df;
    info.auth = auth;
    info.authMask = 0xFFFF;
    info.dbObjClass = 1;
    info.dataType = 3072;
    return DMVarObj::Create(task, &info, BDM_NameCopy("UNITS", heap, 0), BDM_NameCopy("Units", heap, 1), nullptr, 0,
                            0, 0);
  }
  HANDLE_REC_struct *time = nullptr;
};

// Slot 1: templates 282 and 275; slot 0: template 283; each with the two-line rename text
// in the variable task message and the change code to the variable's users.
TEST_F(EdmServerVar, RenameScriptsMessagesAndNotices) {
  DMVarObj *v = ServerVar();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(BDM_ObjAddUser(v, Probe()), 0);
  struct Row { DM_SLTYPE slot; const char *name; std::vector<std::string> script; const char *old; int32_t code; };
  // Slot 1 comes first because its CHANGE line names the variable by slot 0, which is still UNITS
  // at that point. After the second row it would be PIECES.
  const Row rows[] = {
      {1, "Pieces", {"CHANGE UNITS", "ALIAS Pieces"}, "Units", 0x3404},
      {0, "PIECES", {"RENAME UNITS PIECES"}, "UNITS", 0x3403},
  };
  for (const Row &r : rows) {
    kdm::ClearTranscript();
    Clear();
    EXPECT_EQ(BDM_ObjSetName(v, r.slot, BDM_NameCopy(r.name, heap, r.slot), 1), 0) << testing::PrintToString(Errors());
    EXPECT_EQ(LastScript(), r.script) << r.slot;
    EXPECT_EQ(Name(v->handle, r.slot), r.name);
    ASSERT_EQ(BDMTest_MessageCount(), 1);
    BDM_MSG_ENTRY m{};
    BDMTest_GetMessage(0, &m);
    EXPECT_EQ(m.message, DM_TASKMSG_VARRENAMED);
    EXPECT_EQ(m.task, 0u);
    EXPECT_EQ(m.param, r.slot);
    EXPECT_EQ(m.last, 10);
    EXPECT_STREQ(m.line0, r.old);
    EXPECT_STREQ(m.line1, r.name);
    // Notices of other kinds or about other objects may be in the list, so it is filtered by both.
    // If several match, the last one decides.
    bool told = false;
    for (const Notice &n : Notices())
      if (n.kind == Notice::Change && n.object == v->handle) told = n.a == r.code;
    EXPECT_TRUE(told) << r.slot;
    EXPECT_TRUE(Errors().empty());
  }
}

// Every failure site of a variable rename before and at the transmission: one report, the
// local names unchanged, no record left behind.
TEST_F(EdmServerVar, RenameFailureSites) {
  DMVarObj *v = ServerVar();
  ASSERT_NE(v, nullptr);
  struct Row { DM_SLTYPE slot; const char *fn; int n; Err error; };
  // The last line of the script is inserted at one place for both slots: 16658 is the second
  // string insert in slot 1, where the ALIAS line comes before it, and the first in slot 0. A
  // failed transmission is likewise 16659 for both.
  const Row rows[] = {
      {1, "BDM_ScriptCreate", 1, {16650, 0, 122, -1, 0x100, 193}},
      {1, "BDM_ScriptInsertText", 1, {16652, 0, 122, -1, 0x100, 193}},
      {1, "BDM_ScriptCreate", 2, {16653, 0, 122, -1, 0x100, 193}},
      {1, "BDM_ScriptInsertStr", 1, {16654, 0, 60, -1, 0x100, 193}},
      {1, "BDM_ScriptInsertStr", 2, {16658, 0, 122, -1, 0x100, 193}},
      {0, "BDM_ScriptCreate", 1, {16650, 0, 122, -1, 0x100, 193}},
      {0, "BDM_ScriptInsertText", 1, {16656, 0, 122, -1, 0x100, 193}},
      {0, "BDM_ScriptCreate", 2, {16657, 0, 122, -1, 0x100, 193}},
      {0, "BDM_ScriptInsertStr", 1, {16658, 0, 122, -1, 0x100, 193}},
      {0, "transmission", 1, {16659, 1, 43, -1, 0x100, 193}},
      {1, "transmission", 1, {16659, 1, 43, -1, 0x100, 193}},
  };
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    kdm::ClearTranscript();
    HMHandle block = BDM_NameCopy(r.slot ? "Other" : "OTHER", heap, r.slot);
    if (std::string(r.fn) == "transmission") kdm::FailNthTransmission(r.n);
    else BDMTest_FailNth(r.fn, r.n);
    // Notify is on in each row, so the message count checked below would reveal an announcement
    // made too early.
    EXPECT_EQ(BDM_ObjSetName(v, r.slot, block, 1), 1) << r.error.location;
    BDMTest_ClearFaults();
    kdm::FailNthTransmission(0);
    EXPECT_EQ(Errors(), (std::vector<Err>{r.error})) << r.error.location;
    EXPECT_EQ(Name(v->handle, 0), "UNITS");
    EXPECT_EQ(Name(v->handle, 1), "Units");
    EXPECT_EQ(BDMTest_MessageCount(), 0);
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.error.location;
  }
}

// The sources of a variable of a DF, by class filter; and its source list's failure sites.
TEST_F(EdmServerVar, SourcesByFilter) {
  DMVarObj *v = ServerVar();
  ASSERT_NE(v, nullptr);
  // Filters 0 and 1 let both sources through, TIME and the DF. 16 and 7 pass one each, and 8 and
  // 15 match neither.
  struct { uint16_t filter; int32_t count; } counts[] = {{0, 2}, {1, 2}, {16, 1}, {7, 1}, {8, 0}, {15, 0}};
  for (auto c : counts) EXPECT_EQ(DMVarObj::ObjGetSrcCnt(v->handle, c.filter), c.count) << c.filter;
  // The list is a new record that belongs to the caller, so the test destroys it before it starts
  // counting live records.
  const uint32_t list = DMVarObj::ObjGetSrcList(v->handle, 16, heap);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(DM_HandleListGetCount(list), 1);
  DM_ObjDestroy(list);
  struct Row { uint16_t filter; const char *fn; int n; uint16_t loc; uint16_t msg; };
  // Filter 0 is used throughout because it needs two inserts, one per source. When the second one
  // fails, the list already holds an entry and still has to be released, which the record count
  // checks.
  const Row rows[] = {{0, "BDM_HandleListCreate", 1, 16630, 33}, {0, "BDM_HandleListInsert", 1, 16631, 41},
                      {0, "BDM_HandleListInsert", 2, 16632, 41}};
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    Clear();
    BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(DMVarObj::ObjGetSrcList(v->handle, r.filter, heap), 0u) << r.loc;
    BDMTest_ClearFaults();
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.loc, 0, r.msg, -1, 0x100, 193}}));
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.loc;
  }
}

// A dimension renamed in slot 0 without permission 0x0004: 16345, nothing at the server.
TEST_F(EdmServer, RenameSlotZeroWithoutPermission) {
  // The two slots have separate permission bits. Clearing the one for slot 0 leaves the one for
  // slot 1 set, and the last call of the test depends on that.
  HANDLE_REC_struct *d = ServerDim("FIXED", DM_ELTYPE_TEXT, nullptr, nullptr, 0xFFFF & ~DM_DIMAUTH_RENAME0);
  ASSERT_NE(d, nullptr);
  kdm::ClearTranscript();
  Clear();
  EXPECT_EQ(BDM_ObjSetName(d, 0, BDM_NameCopy("MOVED", heap, 0), 1), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16345, 2, 1, -1, 0x100, 193}}));
  EXPECT_EQ(Name(d->handle, 0), "FIXED");
  EXPECT_TRUE(kdm::Transcript().empty());
  EXPECT_EQ(BDMTest_MessageCount(), 0);
  // Slot 1 still may be renamed.
  EXPECT_EQ(BDM_ObjSetName(d, 1, BDM_NameCopy("Moved", heap, 1), 0), 0);
}

}  // namespace
