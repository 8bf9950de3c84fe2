// The checked variable interface: each function's checks in their order with their
// locations, deregistration and destruction (at the server, vetoes, a failed server
// destroy), the limits (the NA rules, the command sent), the variable list and the getters.
#include "var_fixture.h"

namespace {
using namespace edmtest;

// Calls the checked functions with handles or object states that break one rule at a time and
// compares the recorded errors, in call order, with a list. Header flags, locks, rights and a
// vetoing listener serve as obstacles, and one is taken away before the next is set up. After
// successful calls the tests look at the script sent, the task messages and the record that
// EDM_IsVar finds. Veto refuses the two query messages and lets the others pass; it has to be
// removed after use or it would stop later calls as well.
class VarIface : public VarTest {
 protected:
  static int16_t Veto(void *, uint32_t, uint16_t msg, int32_t, uint32_t, int32_t) {
    return msg == DM_TASKMSG_VARQUERYDEREGISTER || msg == DM_TASKMSG_VARQUERYDESTROY ? 0 : 1;
  }
};

TEST_F(VarIface, GettersRefuseWhatIsNoVariable) {
  auto responder = Responder();
  kvserver::Reply expr;
  expr.data = {kvserver::Value::Long(1), kvserver::Value::Long(3072), kvserver::Value::Long(4), kvserver::Value::NA()};
  responder->Queue(expr);
  const uint32_t e = DM_ExprCreate(db, "1", 0);
  ASSERT_NE(e, 0u);
  Clear();
  EXPECT_EQ(DM_VarGetAuth(db), 0);
  EXPECT_EQ(DM_VarGetDataType(db), 0);
  EXPECT_EQ(DM_VarGetDBDataType(db), 0);
  EXPECT_EQ(DM_VarGetDimList(db), 0u);
  // A refused getter gives NODATA, which callers can tell from the NA that stands for a limit that
  // is not set.
  EXPECT_EQ(DM_DataToNan(DM_VarGetMax(db)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetMin(db)), DM_NODATA_CODE);
  // These two get an expression instead of the database handle. It does count as a variable, as
  // DM_VarGetDB below accepts it, but it is refused here all the same.
  EXPECT_EQ(DM_VarGetDF(e), 0u);
  EXPECT_EQ(DM_VarGetDBObjClass(e), 0);
  EXPECT_EQ(DM_VarGetFormula(db), 0u);
  EXPECT_EQ(DM_VarGetDB(db), 0u);
  EXPECT_EQ(DM_VarGetVarList(db), 0u);
  EXPECT_EQ(DM_VarGetAggType(e), -1);
  EXPECT_EQ(DM_VarSetAggType(e, 1), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{3300, 3400, 3500, 3600, 3800, 3900, 4100, 4200, 4300, 9400, 9700,
                                                10900, 11000}));
  EXPECT_EQ(Errors().back(), (Err{11000, 2, 53, -2, 0x100, 193}));
  Clear();
  // Both return what a refused call would, yet they record no error.
  EXPECT_EQ(DM_DataToNan(DM_VarGetFill()), DM_NODATA_CODE);
  EXPECT_EQ(DM_VarSetFill(), 1);
  EXPECT_EQ(DM_VarGetDB(e), db);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(VarIface, DeregisterChecksInOrder) {
  const uint32_t v = Create("V", 3072);
  ASSERT_NE(v, 0u);
  HANDLE_REC_struct *rec = EDM_IsVar(v);
  Clear();
  EXPECT_EQ(DM_VarDeregister(db, 0), 1);
  // The flag is set directly in the record's header to reach the check, and it is cleared again
  // before the next one.
  rec->header |= DM_OBJF_OWNED;
  EXPECT_EQ(DM_VarDeregister(v, 0), 1);
  rec->header &= ~DM_OBJF_OWNED;
  rec->header |= DM_OBJF_PRIVATE;
  EXPECT_EQ(DM_VarDeregister(v, 0), 1);
  rec->header &= ~DM_OBJF_PRIVATE;
  DM_ObjLock(v);
  EXPECT_EQ(DM_VarDeregister(v, 0), 1);
  DM_ObjUnlock(v);
  // This can come only after the private flag and the lock are gone, because DM_VarSetAuth itself
  // refuses private and locked variables.
  EXPECT_EQ(DM_VarSetAuth(v, 0, DM_VARAUTH_DEREGISTER), 0);
  EXPECT_EQ(DM_VarDeregister(v, 0), 1);
  EXPECT_EQ(DM_VarSetAuth(v, 0xFFFF, 0xFFFF), 0);
  DM_TaskAddListener(task, Veto, nullptr);
  EXPECT_EQ(DM_VarDeregister(v, 0), 1);
  DM_TaskRemoveListener(task, Veto, nullptr);
  EXPECT_EQ(Errors(), (std::vector<Err>{{3100, 0, 9, 8, 0x300, 193},
                                        {3101, 0, 38, 8, 0x300, 193},
                                        {3102, 0, 37, 8, 0x300, 193},
                                        {3103, 0, 39, 8, 0x300, 193},
                                        {3105, 2, 2, 8, 0x300, 193},
                                        {3106, 0, 120, -2, 0x300, 193}}));
  // Six refusals later the handle still leads to the same record, so none of them got as far as
  // removing it.
  EXPECT_EQ(EDM_IsVar(v), rec);
  Clear();
  const size_t sent = Sent();
  EXPECT_EQ(DM_VarDeregister(v, 1), 0);
  EXPECT_EQ(EDM_IsVar(v), nullptr);
  EXPECT_EQ(Sent(), sent);  // nothing goes to the server
  EXPECT_EQ(Messages(), (std::vector<uint16_t>{DM_TASKMSG_VARQUERYDEREGISTER, DM_TASKMSG_VARDEREGISTERED}));
}

TEST_F(VarIface, DestroyAtTheServer) {
  const uint32_t v = Create("GONE", 3072);
  ASSERT_NE(v, 0u);
  Clear();
  kdm::ClearTranscript();
  EXPECT_EQ(DM_VarDestroy(v, 1), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(EDM_IsVar(v), nullptr);
  // The script selects the DF before it names the variable to destroy.
  EXPECT_EQ(Last(), (Lines{"USE SALES", "DESTROY GONE"}));
  // Destruction contains a deregistration, so its messages are nested: both queries come first,
  // and the destruction is announced last, once the server has carried it out.
  EXPECT_EQ(Messages(), (std::vector<uint16_t>{DM_TASKMSG_VARQUERYDESTROY, DM_TASKMSG_VARQUERYDEREGISTER,
                                               DM_TASKMSG_VARDEREGISTERED, DM_TASKMSG_VARDESTROYED}));
  BDM_MSG_ENTRY m{};
  // Index 3 is the last of the four messages above; it identifies the variable by its name in
  // line0.
  BDMTest_GetMessage(3, &m);
  EXPECT_STREQ(m.line0, "GONE");
  // The name is free at the server again.
  EXPECT_NE(Create("GONE", 3072), 0u);
}

TEST_F(VarIface, AFailedServerDestroyIsReportedAndNotAnnounced) {
  const uint32_t v = Create("KEPT", 3072);
  ASSERT_NE(v, 0u);
  Clear();
  // Installed after the creation, so that the embedded server accepts KEPT and only the destroy
  // command meets the refusal.
  auto responder = Responder();
  responder->QueueRefusal("no");
  // The deregistration precedes the server command, so a refusal by the server comes too late to
  // bring the local variable back.
  EXPECT_GE(DM_VarDestroy(v, 1), 1);
  EXPECT_EQ(EDM_IsVar(v), nullptr);  // the local model is gone all the same
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), (Err{3205, 1, 43, -1, 0x100, 193}));
  for (uint16_t m : Messages()) EXPECT_NE(m, DM_TASKMSG_VARDESTROYED);
}

TEST_F(VarIface, DestroyRefusals) {
  const uint32_t v = Create("V", 3072);
  Clear();
  EXPECT_EQ(DM_VarDestroy(db, 0), 1);
  DM_VarSetAuth(v, 0, DM_VARAUTH_DESTROY);
  EXPECT_EQ(DM_VarDestroy(v, 0), 1);
  DM_VarSetAuth(v, 0xFFFF, 0xFFFF);
  // The destroy query is asked before the deregister query, so the veto shows up as 3202 and not
  // as 3106 from the inner deregistration.
  DM_TaskAddListener(0, Veto, nullptr);
  EXPECT_EQ(DM_VarDestroy(v, 0), 1);
  DM_TaskRemoveListener(0, Veto, nullptr);
  // The copy is made after the query and before the deregistration; when it fails, the variable is
  // intact and can serve the next call.
  BDMTest_FailNth("BDM_ObjCopy", 1);
  EXPECT_EQ(DM_VarDestroy(v, 0), 1);
  BDMTest_ClearFaults();
  DM_VarSetAuth(v, 0, DM_VARAUTH_DEREGISTER);
  kdm::ClearTranscript();
  // Only the right to deregister is missing, so the checks of the destruction pass and the inner
  // step fails. Two errors are recorded, 3105 and then 3204, and the result is 2.
  EXPECT_EQ(DM_VarDestroy(v, 0), 2);
  EXPECT_EQ(Sent(), 0u);  // a failed deregistration leaves the server variable
  EXPECT_EQ(Errors(), (std::vector<Err>{{3200, 0, 9, 8, 0x300, 193},
                                        {3201, 2, 2, 8, 0x300, 193},
                                        {3202, 0, 120, -2, 0x300, 193},
                                        {3203, 0, 4, -1, 0x100, 193},
                                        {3105, 2, 2, 8, 0x300, 193},
                                        {3204, 2, 31, -1, 0x100, 193}}));
  EXPECT_NE(EDM_IsVar(v), nullptr);
}

TEST_F(VarIface, ExpressionDestroySendsNothing) {
  auto responder = Responder();
  kvserver::Reply expr;
  expr.data = {kvserver::Value::Long(1), kvserver::Value::Long(3072), kvserver::Value::Long(4), kvserver::Value::NA()};
  responder->Queue(expr);
  const uint32_t e = DM_ExprCreate(db, "1", 0);
  ASSERT_NE(e, 0u);
  Clear();
  EXPECT_EQ(DM_VarDestroy(e, 1), 0);
  // The one script is the describe from the creation. The destroy adds none, although its second
  // argument is 1 as in the server case.
  EXPECT_EQ(responder->scripts.size(), 1u);
  // For an expression the destroy query and the destroy announcement are absent; only the pair
  // from the deregistration is sent.
  EXPECT_EQ(Messages(), (std::vector<uint16_t>{DM_TASKMSG_VARQUERYDEREGISTER, DM_TASKMSG_VARDEREGISTERED}));
}

TEST_F(VarIface, LimitsAndTheirCommands) {
  const uint32_t v = Create("L", 2048);
  ASSERT_NE(v, 0u);
  kdm::ClearTranscript();
  EXPECT_EQ(DM_VarSetMax(v, Long(10)), 0);
  // The last number selects the action: 2 sets the upper limit and 1 the lower one, 4 clears the
  // upper and 3 the lower, with 0 in the place of the value.
  EXPECT_EQ(Last(), (Lines{"BOUND L 10 2"}));
  EXPECT_EQ(DM_VarSetMin(v, Long(-10)), 0);
  EXPECT_EQ(Last(), (Lines{"BOUND L -10 1"}));
  EXPECT_EQ(DM_DataToLong(DM_VarGetMin(v)), -10);
  // Equal to the other limit, on the wrong side, or of the wrong kind: refused.
  EXPECT_EQ(DM_VarSetMax(v, Long(-10)), 1);
  // The upper limit is 10, so a lower limit of 11 would cross it. The call before fails on
  // equality: both limits would be -10.
  EXPECT_EQ(DM_VarSetMin(v, Long(11)), 1);
  // 12.5 lies above the lower limit -10, so the range cannot be the reason; a variable of type
  // 2048 takes whole-number limits only.
  EXPECT_EQ(DM_VarSetMax(v, 12.5), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{5205, 5305, 5205}));
  // NA clears a limit that is set, whatever the other one is.
  Clear();
  EXPECT_EQ(DM_VarSetMax(v, NA()), 0);
  EXPECT_EQ(Last(), (Lines{"BOUND L 0 4"}));
  EXPECT_EQ(DM_VarSetMin(v, NA()), 0);
  EXPECT_EQ(Last(), (Lines{"BOUND L 0 3"}));
  EXPECT_TRUE(IsNAValue(DM_VarGetMin(v)));
  EXPECT_TRUE(IsNAValue(DM_VarGetMax(v)));
  // Nothing to clear: nothing sent.
  const size_t sent = Sent();
  EXPECT_EQ(DM_VarSetMax(v, NA()), 0);
  EXPECT_EQ(Sent(), sent);
  // The server has the limits: registration would read them back.
  ASSERT_EQ(DM_VarSetMax(v, Long(7)), 0);
  kvserver::Reply r = Run({"DESCRIBE VARIABLES -", "L-", ";"});
  // One variable is described by 11 values; the last two are its lower and upper limit, here NA
  // and 7.
  ASSERT_EQ(r.data.size(), 11u);
  EXPECT_EQ(r.data[10], kvserver::Value::Long(7));
  EXPECT_EQ(r.data[9], kvserver::Value::NA());

  const uint32_t d = Create("D", 3072, nullptr, -1.0, 1.0);
  ASSERT_NE(d, 0u);
  EXPECT_EQ(DM_VarSetMax(d, 0.25), 0);
  EXPECT_EQ(Last(), (Lines{"BOUND D 0.25 2"}));
  // Zero lies between -1 and the upper limit 0.25, so it is refused for being a long where this
  // variable's limits are doubles.
  EXPECT_EQ(DM_VarSetMin(d, Long(0)), 1);
}

TEST_F(VarIface, LimitChecksInOrder) {
  const uint32_t v = Create("V", 2048);
  const uint32_t f = Create("F", 2048, nullptr, NA(), NA(), "1");
  HANDLE_REC_struct *rec = EDM_IsVar(v);
  Clear();
  EXPECT_EQ(DM_VarSetMin(db, Long(1)), 1);
  rec->header |= DM_OBJF_PRIVATE;
  EXPECT_EQ(DM_VarSetMin(v, Long(1)), 1);
  rec->header &= ~DM_OBJF_PRIVATE;
  DM_ObjLock(v);
  EXPECT_EQ(DM_VarSetMin(v, Long(1)), 1);
  DM_ObjUnlock(v);
  // A formula variable takes no limits and is refused before any command is built.
  EXPECT_EQ(DM_VarSetMin(f, Long(1)), 1);
  DM_VarSetAuth(v, 0, DM_VARAUTH_SETLIMITS);
  // The one call for the upper limit in this row, hence 5204 among the 53xx locations.
  EXPECT_EQ(DM_VarSetMax(v, Long(1)), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{5300, 0, 9, 8, 0x300, 193},
                                        {5301, 0, 37, 8, 0x300, 193},
                                        {5302, 0, 39, 8, 0x300, 193},
                                        {5303, 0, 9, 8, 0x300, 193},
                                        {5204, 2, 2, 8, 0x300, 193}}));
  // A failed command keeps the stored limit (and reports).
  DM_VarSetAuth(v, 0xFFFF, 0xFFFF);
  Clear();
  kdm::FailNthTransmission(1);
  EXPECT_EQ(DM_VarSetMin(v, Long(3)), 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{5321});
  // V had no lower limit before, so reading 3 shows that the value is in the local object although
  // the call returned 1.
  EXPECT_EQ(DM_DataToLong(DM_VarGetMin(v)), 3);
}

TEST_F(VarIface, VariableListAndDependencyChecks) {
  const uint32_t a = Create("A", 3072), b = Create("B", 3072);
  const uint32_t f = Create("F", 3072, nullptr, NA(), NA(), "A + B");
  const uint32_t stored = Create("S", 3072);
  ASSERT_NE(f, 0u);
  HANDLE_REC_struct *two = List({EDM_IsVar(a), EDM_IsVar(b)}, DM_CLASS_VAR);
  EXPECT_EQ(DM_VarSetVarList(f, two->handle), 0);
  HANDLE_REC_struct *vl = EDM_VarGetVarList(EDM_IsVar(f));
  ASSERT_NE(vl, nullptr);
  // The variable holds a list of its own, so the caller keeps ownership of the one passed in and
  // destroys it at the end.
  EXPECT_NE(vl, two);
  EXPECT_EQ(BDM_HandleListGetCount(vl), 2);
  // A single variable may be passed in place of a list; it replaces the former two entries by a
  // list of one. Passing 0 further down removes the list.
  EXPECT_EQ(DM_VarSetVarList(f, a), 0);
  EXPECT_EQ(BDM_HandleListGetCount(EDM_VarGetVarList(EDM_IsVar(f))), 1);
  EXPECT_EQ(DM_VarGetVarList(f), EDM_VarGetVarList(EDM_IsVar(f))->handle);
  EXPECT_EQ(DM_VarSetVarList(f, 0), 0);
  EXPECT_EQ(DM_VarGetVarList(f), 0u);
  Clear();
  // S has no formula, so there is nothing a variable list could belong to.
  EXPECT_EQ(DM_VarSetVarList(stored, a), 1);
  HANDLE_REC_struct *repeats = BDM_HandleListCreate(DM_CLASS_VAR, 0x4000, 0, heap, 0, 0);
  BDM_HandleListInsert(repeats, -1, EDM_IsVar(a), 0);
  // The empty entry sits between the two repeats, so they are found although they are not
  // neighbours.
  BDM_HandleListInsert(repeats, -1, nullptr, 0);
  BDM_HandleListInsert(repeats, -1, EDM_IsVar(a), 0);
  EXPECT_EQ(DM_VarSetVarList(f, repeats->handle), 1);
  EXPECT_EQ(DM_VarSetVarList(f, db), 1);
  HANDLE_REC_struct *dims = List({ServerDim("R")});
  EXPECT_EQ(DM_VarSetVarList(f, dims->handle), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{5603, 5613, 5614, 5611}));
  // Without bit 0x4000 repeats pass, and an empty entry sets the placeholder flag.
  int16_t placeholder = 0;
  repeats->classFlags &= ~0x4000;
  // The internal check is called directly because it hands the placeholder flag back through its
  // last argument.
  EXPECT_EQ(EDM_VarCheckDeps(repeats, 193, 100, &placeholder), 1);
  EXPECT_EQ(placeholder, 1);
  BDM_ObjDestroy(two);
  BDM_ObjDestroy(repeats);
  BDM_ObjDestroy(dims);
}

TEST_F(VarIface, SetAuthMixesByTheChangeableMask) {
  const uint32_t v = Create("V", 3072);
  HANDLE_REC_struct *rec = EDM_IsVar(v);
  static_cast<VARINFO *>(Heap_GetAddress(rec->data))->authMask = 0x00FF;
  // Only bits that are in both masks change: 0x0F0F & 0x00FF is 0x000F. Clearing those leaves
  // 0xFFF0, and the bits 0x0F00 stay set although the call named them.
  EXPECT_EQ(DM_VarSetAuth(v, 0x0000, 0x0F0F), 0);
  EXPECT_EQ(DM_VarGetAuth(v), 0xFFF0);
  Clear();
  // Refused: at least 1 even without an error stack.
  EH_Terminate();
  EXPECT_EQ(DM_VarSetAuth(db, 0, 0), 1);
  EH_Initialize();
  rec->header |= DM_OBJF_PRIVATE;
  EXPECT_EQ(DM_VarSetAuth(v, 0, 0), 1);
  rec->header &= ~DM_OBJF_PRIVATE;
  DM_ObjLock(v);
  EXPECT_EQ(DM_VarSetAuth(v, 0, 0), 1);
  DM_ObjUnlock(v);
  // 5000 stems from the call made while the error stack was terminated, so its location is
  // recorded in that state too.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{5000, 5001, 5002}));
}

}  // namespace
