// Every report site of the variable workers that a failing step of the object store or of
// the transport reaches: the call fails with that location and leaves nothing behind.
#include <functional>

#include "var_fixture.h"

namespace {
using namespace edmtest;

// Runs a table of calls, each with one step of the object store made to fail, and looks for that
// step's location among the recorded errors. The objects built first are shared by the cases, so a
// failed call must not use them up; live records are counted before and after to show that nothing
// leaks. A second table loses the transmission instead and expects exactly one location per call.
class VarFaults : public VarTest {};

TEST_F(VarFaults, EachFailedStepReportsItsSite) {
  HANDLE_REC_struct *r = ServerDim("REGION", 2);
  const uint32_t units = Create("UNITS", 2048, r);
  const uint32_t note = Create("NOTE", 3, r);
  // Apart from its name FLAG differs from UNITS only in the limits 0 and 1; the case for 5534 runs
  // on it.
  const uint32_t flag = Create("FLAG", 2048, r, Long(0), Long(1));
  // The formula cases need a variable that has a formula, since a stored one is refused before the
  // first script is built.
  const uint32_t f = Create("F", 2048, r, NA(), NA(), "UNITS");
  ASSERT_NE(f, 0u) << testing::PrintToString(Errors());
  // SRV is defined at the server alone, so DM_VarRegister has something to find that the task does
  // not hold yet.
  ASSERT_FALSE(Run({"USE SALES", "DEFINE SRV VARIABLE INTEGER <REGION>", "END SRV"}).refused);
  HANDLE_REC_struct *two = BDM_HandleListCreate(DM_CLASS_PAIREDLIST, 0, 0, heap, 0, 0);
  // Two empty entries, to match the two values 0 and 1 appended below.
  BDM_HandleListInsertNulls(two, 0, 2);
  HANDLE_REC_struct *values = BDM_DataListCreate(heap, 0, 0);
  for (int i = 0; i < 2; ++i) {
    const DM_DATA v = Long(i);
    BDM_DataListAppend(values, &v, 0);
  }
  HANDLE_REC_struct *formula = BDM_TextLineCreate("UNITS + 1", 0, heap, 0, 0, 0);
  struct Case {
    const char *fail;
    // Counts the calls of the named function from the moment the fault is armed, starting at 1. In
    // DM_VarRegister the second BDM_ScriptInsertStr leads to 4922 and the third to 4923.
    int nth;
    // The lambdas capture by reference, so the lists and the formula have to live until both loops
    // are done.
    std::function<void()> call;
    uint16_t location;
  };
  const Case cases[] = {
      {"BDM_ScriptCreate", 1, [&] { DM_VarGetValue(units, 0, heap); }, 4520},
      {"BDM_ScriptInsertStr", 1, [&] { DM_VarGetValue(units, 0, heap); }, 4532},
      {"BDM_ScriptCreate", 1, [&] { DM_VarGetValues(units, two->handle, heap); }, 4620},
      {"BDM_ScriptInsertStr", 2, [&] { DM_VarGetValues(units, two->handle, heap); }, 4632},
      {"BDM_ObjCopy", 1, [&] { DM_VarGetValues(units, two->handle, heap); }, 4623},
      {"BDM_ScriptCreate", 1, [&] { DM_VarSetValue(units, 0, Long(1), 0); }, 5520},
      {"BDM_ScriptInsertStr", 1, [&] { DM_VarSetValue(units, 0, Long(1), 0); }, 5542},
      {"BDM_ScriptInsertStr", 2, [&] { DM_VarSetValue(units, 0, Long(1), 0); }, 5538},
      {"BDM_ScriptInsertStr", 2, [&] { DM_VarSetValue(note, 0, DM_DataFromLong(0), 0); }, 5506},
      {"BDM_TextLineCreate", 1, [&] { DM_VarSetValue(flag, 0, Long(1), 0); }, 5534},
      {"BDM_ScriptCreate", 1, [&] { DM_VarSetValues(units, two->handle, values->handle, 0, 0); }, 4720},
      {"BDM_HandleListCreate", 1, [&] { DM_VarSetValues(units, two->handle, values->handle, 0, 0); }, 4721},
      {"BDM_HandleListInsert", 1, [&] { DM_VarSetValues(units, two->handle, values->handle, 0, 0); }, 4722},
      {"BDM_ScriptCreate", 1, [&] { DM_VarSetMin(units, Long(0)); }, 5320},
      {"BDM_ScriptCreate", 1, [&] { DM_VarSetMax(units, Long(9)); }, 5220},
      {"BDM_ScriptCreate", 1, [&] { DM_VarSetFormula(f, formula->handle, 0); }, 5426},
      {"BDM_ScriptInsertStr", 2, [&] { DM_VarSetFormula(f, formula->handle, 0); }, 5428},
      {"BDM_ScriptInsertText", 1, [&] { DM_VarSetFormula(f, formula->handle, 0); }, 5430},
      {"BDM_ScriptCreate", 1, [&] { DM_VarRegister(db, "SRV", 0); }, 4920},
      {"BDM_ScriptInsertStr", 2, [&] { DM_VarRegister(db, "SRV", 0); }, 4922},
      {"BDM_ScriptInsertStr", 3, [&] { DM_VarRegister(db, "SRV", 0); }, 4923},
      {"BDM_RecordListCreate", 1, [&] { DM_VarRegister(db, "SRV", 0); }, 4907},
      {"BDM_RecordListInsert", 1, [&] { DM_VarRegister(db, "SRV", 0); }, 4932},
      {"BDM_TextExtractText", 1, [&] { DM_VarRegister(db, "SRV", 0); }, 4925},
      {"BDM_HandleListCreate", 1, [&] { DM_VarRegister(db, "SRV\nUNITS", 0); }, 4904},
      {"BDM_HandleListInsert", 1, [&] { DM_VarRegister(db, "SRV\nUNITS", 0); }, 4905},
      {"BDM_HandleListInsert", 2, [&] { DM_VarRegister(db, "SRV\nUNITS", 0); }, 4906},
      {"BDM_ScriptCreate", 1, [&] { DM_ExprCreate(db, "UNITS", 0); }, 9620},
      {"BDM_ScriptInsertStr", 2, [&] { DM_ExprCreate(db, "UNITS", 0); }, 9622},
      {"BDM_ScriptInsertStr", 3, [&] { DM_ExprCreate(db, "UNITS", 0); }, 9623},
      {"BDM_ScriptInsertStr", 4, [&] { DM_ExprCreate(db, "UNITS", 0); }, 9626},
      {"BDM_HandleListCreate", 1, [&] { DM_ExprCreate(db, "UNITS\nUNITS", 0); }, 9621},
      {"BDM_NameCopy", 1, [&] { DM_ExprCreate(db, "1", 0); }, 9650},
      {"BDM_NameCopy", 2, [&] { DM_ExprCreate(db, "1", 0); }, 9651},
      {"BDM_ObjCopy", 1, [&] { DM_VarDestroy(units, 0); }, 3203},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fail) + " #" + std::to_string(c.nth) + " -> " + std::to_string(c.location));
    Clear();
    // Taken before the fault is armed: whatever the call builds until its failing step has to be
    // released again for the counts to match.
    const int32_t before = BDMTest_LiveRecords(task);
    BDMTest_FailNth(c.fail, c.nth);
    c.call();
    BDMTest_ClearFaults();
    const std::vector<uint16_t> at = Locations();
    // Searched for rather than compared, because outer steps may add a location of their own: a
    // failed DM_ExprCreate reports 9602 after the inner one.
    EXPECT_NE(std::find(at.begin(), at.end(), c.location), at.end()) << testing::PrintToString(Errors());
    EXPECT_EQ(BDMTest_LiveRecords(task), before);
    // Later cases register SRV again and rely on it being unknown to the task, so a failed
    // registration must not leave it behind.
    EXPECT_EQ(DM_ObjLookup(task, 8, "SRV", 0, 0), 0u);
  }
  // No transmission, for each kind of script.
  const struct {
    std::function<void()> call;
    uint16_t location;
  } lost[] = {
      {[&] { DM_VarGetValues(units, two->handle, heap); }, 4621},
      {[&] { DM_VarSetValue(units, 0, Long(1), 0); }, 5521},
      {[&] { DM_VarSetValues(units, two->handle, values->handle, 0, 0); }, 4723},
      {[&] { DM_VarSetFormula(f, formula->handle, 0); }, 5429},
  };
  // UNITS is still usable here: the last case above asks for its destruction, but the failed copy
  // stops that before the variable is touched.
  for (const auto &c : lost) {
    Clear();
    kdm::FailNthTransmission(1);
    c.call();
    // Here the list must match exactly, so a lost transmission may not draw a second report from
    // an outer step.
    EXPECT_EQ(Locations(), std::vector<uint16_t>{c.location});
  }
  BDM_ObjDestroy(two);
  BDM_ObjDestroy(values);
  BDM_ObjDestroy(formula);
}

}  // namespace
