// Expressions (one describe for all pieces, their names from one counter, a list with an
// entry per piece) and formula changes of formula variables and expressions.
#include "var_fixture.h"

namespace {
using namespace edmtest;

// Drives DM_ExprCreate and DM_VarSetFormula through their public handles and compares the script
// sent, the error locations and the resulting object with what is expected. Most tests put a
// scripted responder in place of the server, so a reply has to be queued before the call that
// consumes it. Valid builds such replies; NameOf and Number reduce an expression's name to its
// counter value, so names can be compared wherever the counter stands. Clear separates the errors
// and messages of the setup from those of the step under test.
class VarExpr : public VarTest {
 protected:
  // A pair becomes a group of four values: the valid flag 1, the data type, the database data type
  // and an NA. {{3072, 4}, {2048, 1}} gives eight values, in the order of the pieces.
  static kvserver::Reply Valid(std::initializer_list<std::pair<int32_t, int32_t>> typesAndStorage) {
    kvserver::Reply r;
    for (auto [t, s] : typesAndStorage) {
      r.data.push_back(kvserver::Value::Long(1));
      r.data.push_back(kvserver::Value::Long(t));
      r.data.push_back(kvserver::Value::Long(s));
      r.data.push_back(kvserver::Value::NA());
    }
    return r;
  }
  static std::string NameOf(HANDLE_REC_struct *rec) { return Name(rec->handle, 0); }
  // Skips a five-character prefix and reads the digits behind it. std::stoi throws if no digit
  // follows, so this is for names of expressions only.
  static int Number(const std::string &exprName) { return std::stoi(exprName.substr(5)); }
};

TEST_F(VarExpr, ThreeExpressionsOneDescribeAListAndConsecutiveNames) {
  auto responder = Responder();
  responder->Queue(Valid({{3072, 4}, {2048, 1}, {3, 6}}));
  // The first separator is a real line break, the second the two characters backslash and n. Both
  // have to split the text, or fewer than three expressions come out.
  const uint32_t h = DM_ExprCreate(db, "A + 1\nB * 2\\nC", 1);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  ASSERT_EQ(responder->scripts.size(), 1u);
  // A piece goes out as its line count followed by its text, with a dash continuing the script
  // until the lone semicolon. The script count of 1 above shows that the three pieces share one
  // describe.
  EXPECT_EQ(responder->scripts[0],
            (Lines{"DESCRIBE EXPRESSIONS -", "1-", "A + 1-", "1-", "B * 2-", "1-", "C-", ";"}));
  HANDLE_REC_struct *list = BDM_IsHandleList(h);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(BDM_HandleListGetCount(list), 3);
  // The counter is taken where it stands; only the distances from this first number are checked.
  const int first = Number(NameOf(BDM_HandleListGetNth(list, 0)));
  for (int i = 0; i < 3; ++i) {
    HANDLE_REC_struct *e = BDM_HandleListGetNth(list, i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(DM_IsExpr(e->handle), 1);
    EXPECT_EQ(Number(NameOf(e)), first + i);
    // The internal getter gives -1 for an expression, while the public DM_VarGetDBObjClass refuses
    // it and returns 0.
    EXPECT_EQ(EDM_VarGetDBObjClass(e), -1);
    EXPECT_EQ(EDM_VarGetDB(e), KDM_IsDB(db));
    EXPECT_EQ(EDM_VarGetDimList(e), nullptr);
    EXPECT_EQ(EDM_TestValidate(e->handle), nullptr);
  }
  EXPECT_EQ(EDM_VarGetDataType(BDM_HandleListGetNth(list, 1)), 2048);
  // Five characters of prefix and at least four digits: 9999 still gives a name of 9 characters,
  // 10000 one of 10.
  EXPECT_EQ(NameOf(BDM_HandleListGetNth(list, 0)).size(), first < 10000 ? 9u : 10u);
  // One message stands for the three expressions and carries the handle of the list, not that of
  // an entry.
  ASSERT_EQ(BDMTest_MessageCount(), 1);
  BDM_MSG_ENTRY m{};
  BDMTest_GetMessage(0, &m);
  EXPECT_EQ(m.message, DM_TASKMSG_VARSCREATED);
  EXPECT_EQ(m.handle, h);
  BDM_ObjDestroy(list);
}

TEST_F(VarExpr, OneExpressionIsTheVariableItselfAndItsDescribeIsReal) {
  // PRICE is defined by a script sent straight to the embedded server, so the type checked below
  // comes from the server's own answer to the describe and not from a queued reply.
  ASSERT_FALSE(Run({"USE SALES", "DEFINE PRICE VARIABLE DECIMAL", "END PRICE"}).refused);
  const uint32_t h = DM_ExprCreate(db, "PRICE * 2", 1);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_IsExpr(h), 1);
  EXPECT_EQ(DM_VarGetDataType(h), 3072);
  EXPECT_EQ(DM_VarGetDB(h), db);
  ASSERT_EQ(BDMTest_MessageCount(), 1);
  Clear();
  // An expression has a database but no DF, so these two getters refuse it and leave one location
  // each.
  EXPECT_EQ(DM_VarGetDF(h), 0u);
  EXPECT_EQ(DM_VarGetDBObjClass(h), 0);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4100, 4200}));
}

TEST_F(VarExpr, AnInvalidPieceLeavesAnEmptyEntryAndUsesUpItsNumber) {
  auto responder = Responder();
  // The reply is put together by hand because an invalid piece takes two values, the flag 0 and a
  // line of text, where a valid one takes four. The reader has to advance by 4, 2 and 4 over these
  // ten values; a fixed step of four would misread the third piece.
  kvserver::Reply r = Valid({{3072, 4}});
  r.data.push_back(kvserver::Value::Long(0));
  r.data.push_back(kvserver::Value::Line("no such variable"));
  for (auto &v : Valid({{3072, 4}}).data) r.data.push_back(v);
  responder->Queue(r);
  const uint32_t h = DM_ExprCreate(db, "A\nNOPE\nC", 0);
  ASSERT_NE(h, 0u);
  // The bad piece is reported, but with several pieces the call still succeeds, so 9602 does not
  // follow as it does for a single invalid expression.
  EXPECT_EQ(Locations(), std::vector<uint16_t>{9630});
  HANDLE_REC_struct *list = BDM_IsHandleList(h);
  ASSERT_EQ(BDM_HandleListGetCount(list), 3);
  EXPECT_NE(BDM_HandleListGetNth(list, 0), nullptr);
  // The empty entry keeps the positions aligned: entry i belongs to piece i, so C is found at 2.
  EXPECT_EQ(BDM_HandleListGetNth(list, 1), nullptr);
  ASSERT_NE(BDM_HandleListGetNth(list, 2), nullptr);
  // The numbers of the two valid pieces are adjacent: if A has 1000, C has 1001.
  EXPECT_EQ(Number(NameOf(BDM_HandleListGetNth(list, 2))), Number(NameOf(BDM_HandleListGetNth(list, 0))) + 1);
  BDM_ObjDestroy(list);
}

TEST_F(VarExpr, Refusals) {
  auto responder = Responder();
  // A DF handle is refused where a database is wanted; empty and null text end at the same
  // location, 9601.
  EXPECT_EQ(DM_ExprCreate(dfh, "A", 0), 0u);
  EXPECT_EQ(DM_ExprCreate(db, "", 0), 0u);
  EXPECT_EQ(DM_ExprCreate(db, nullptr, 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9600, 9601, 9601}));
  // A piece of 496 characters ends the call before anything is sent.
  Clear();
  EXPECT_EQ(DM_ExprCreate(db, std::string(496, 'A').c_str(), 0), 0u);
  // The inner step reports first and 9602 closes the failed creation, the same pair of inner and
  // closing location as in the cases below.
  EXPECT_EQ(Errors(), (std::vector<Err>{{9621, 0, 48, 8, 0x300, 193}, {9602, 2, 49, -2, 0x300, 193}}));
  EXPECT_TRUE(responder->scripts.empty());
  // An invalid expression.
  Clear();
  kvserver::Reply bad;
  // With a single piece there is no list that could hold an empty entry, so an invalid expression
  // fails the whole call.
  bad.data = {kvserver::Value::Long(0), kvserver::Value::Line("why")};
  responder->Queue(bad);
  EXPECT_EQ(DM_ExprCreate(db, "NOPE", 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9630, 9602}));
  // A reply whose valid flag is no long is not trusted.
  Clear();
  kvserver::Reply odd;
  // The types in this group are well formed and only the flag is NA, so the refusal can come from
  // nothing but the flag. It ends at the same locations as a flag of 0.
  odd.data = {kvserver::Value::NA(), kvserver::Value::Long(3072), kvserver::Value::Long(4), kvserver::Value::NA()};
  responder->Queue(odd);
  EXPECT_EQ(DM_ExprCreate(db, "X", 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9630, 9602}));
  // No transmission.
  Clear();
  // Arms the fault for the next transmission. The fixture's TearDown resets it with 0, so an armed
  // fault cannot reach a later test.
  kdm::FailNthTransmission(1);
  EXPECT_EQ(DM_ExprCreate(db, "X", 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9620, 9602}));
}

TEST_F(VarExpr, FormulaChangeOfAFormulaVariable) {
  const uint32_t v = Create("F", 3072, nullptr, NA(), NA(), "1");
  ASSERT_NE(v, 0u) << testing::PrintToString(Errors());
  kdm::ClearTranscript();
  HANDLE_REC_struct *text = BDM_ScriptCreate("1 +\n2 +\n3", 0, heap, 0, 0, 0);
  EXPECT_EQ(DM_VarSetFormula(v, text->handle, 1), 0) << testing::PrintToString(Errors());
  // The lines of a formula are joined by continuation dashes and the last one has none. Unlike the
  // describe of an expression, the command sends no line count.
  EXPECT_EQ(Last(), (Lines{"CHANGE F", "FORMULA 1 +-", "2 +-", "3"}));
  std::vector<std::string> lines;
  char buf[64];
  ASSERT_EQ(DM_TextExtractStr(DM_VarGetFormula(v), 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "1 +\n2 +\n3");
  // A change the server refuses keeps the old formula.
  Clear();
  HANDLE_REC_struct *bad = BDM_TextLineCreate("(", 0, heap, 0, 0, 0);
  (void)bad;
  // The responder comes in only now, because the creation and the first change were to be answered
  // by the embedded server.
  auto responder = Responder();
  responder->QueueRefusal("bad formula");
  EXPECT_GE(DM_VarSetFormula(v, bad->handle, 0), 1);
  ASSERT_EQ(DM_TextExtractStr(DM_VarGetFormula(v), 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "1 +\n2 +\n3");
  BDM_ObjDestroy(text);
  BDM_ObjDestroy(bad);
}

TEST_F(VarExpr, FormulaChangeOfAnExpressionDescribesItAgain) {
  auto responder = Responder();
  responder->Queue(Valid({{3072, 4}}));
  const uint32_t e = DM_ExprCreate(db, "A", 0);
  ASSERT_NE(e, 0u);
  // Replies are consumed in the order they were queued: the first served the creation, this one
  // serves the describe that the formula change sends.
  responder->Queue(Valid({{2048, 1}}));
  HANDLE_REC_struct *text = BDM_ScriptCreate("B +\n1", 0, heap, 0, 0, 0);
  EXPECT_EQ(DM_VarSetFormula(e, text->handle, 0), 0);
  ASSERT_EQ(responder->scripts.size(), 2u);
  // The two-line text remains one expression with a line count of 2, whereas DM_ExprCreate would
  // split it at the line break into two.
  EXPECT_EQ(responder->scripts[1], (Lines{"DESCRIBE EXPRESSIONS -", "2-", "B +-", "1-", ";"}));
  EXPECT_EQ(DM_VarGetDataType(e), 2048);
  EXPECT_EQ(DM_VarGetDBDataType(e), 1);
  // An invalid reply leaves the expression untouched.
  kvserver::Reply bad;
  bad.data = {kvserver::Value::Long(0), kvserver::Value::Line("why")};
  responder->Queue(bad);
  HANDLE_REC_struct *other = BDM_TextLineCreate("NOPE", 0, heap, 0, 0, 0);
  EXPECT_GE(DM_VarSetFormula(e, other->handle, 0), 1);
  // Type and text are both checked, since a change applied halfway would leave one of them new.
  EXPECT_EQ(DM_VarGetDataType(e), 2048);
  char buf[64];
  ASSERT_EQ(DM_TextExtractStr(DM_VarGetFormula(e), 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "B +\n1");
  BDM_ObjDestroy(text);
  BDM_ObjDestroy(other);
}

TEST_F(VarExpr, FormulaChecksInOrder) {
  // S has no formula and F has one: S is there to be refused as the target at 5401 and, further
  // down, as something that is no text at 5403.
  const uint32_t stored = Create("S", 3072);
  const uint32_t f = Create("F", 3072, nullptr, NA(), NA(), "1");
  HANDLE_REC_struct *line = BDM_TextLineCreate("2", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *empty = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  Clear();
  EXPECT_EQ(DM_VarSetFormula(db, line->handle, 0), 1);
  EXPECT_EQ(DM_VarSetFormula(stored, line->handle, 0), 1);
  // The second argument holds the new bits and the third selects the bits to change, so this takes
  // away one right only.
  EXPECT_EQ(DM_VarSetAuth(f, 0, DM_VARAUTH_SETFORMULA), 0);
  EXPECT_EQ(DM_VarSetFormula(f, line->handle, 0), 1);
  // Obstacles are removed before the next call, so that an error in the list below has a single
  // cause.
  EXPECT_EQ(DM_VarSetAuth(f, 0xFFFF, 0xFFFF), 0);
  DM_ObjLock(f);
  EXPECT_EQ(DM_VarSetFormula(f, line->handle, 0), 1);
  DM_ObjUnlock(f);
  EXPECT_EQ(DM_VarSetFormula(f, empty->handle, 0), 1);
  EXPECT_EQ(DM_VarSetFormula(f, stored, 0), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{5400, 0, 9, 8, 0x300, 193},
                                        {5401, 2, 13, 8, 0x300, 193},
                                        {5402, 2, 2, 8, 0x300, 193},
                                        {5604, 0, 39, 8, 0x300, 193},
                                        {5403, 0, 23, 8, 0x300, 193},
                                        {5403, 0, 23, 8, 0x300, 193}}));
  BDM_ObjDestroy(line);
  BDM_ObjDestroy(empty);
}

TEST_F(VarExpr, AFailedExpressionUsesUpItsNumberAndTakesNoLimits) {
  auto responder = Responder();
  responder->Queue(Valid({{3072, 4}}));
  const uint32_t first = DM_ExprCreate(db, "1", 0);
  ASSERT_NE(first, 0u);
  responder->Queue(Valid({{3072, 4}}));
  // The server has accepted the expression and only the second name copy fails, at a point where
  // the number is already drawn. That is why the third expression is 2 above the first.
  BDMTest_FailNth("BDM_NameCopy", 2);
  EXPECT_EQ(DM_ExprCreate(db, "2", 0), 0u);
  BDMTest_ClearFaults();
  responder->Queue(Valid({{3072, 4}}));
  const uint32_t third = DM_ExprCreate(db, "3", 0);
  ASSERT_NE(third, 0u);
  EXPECT_EQ(Number(Name(third, 0)), Number(Name(first, 0)) + 2);
  Clear();
  // Expressions are refused limits at 5303, the location that formula variables get as well.
  EXPECT_EQ(DM_VarSetMin(third, 1.0), 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{5303});
}

}  // namespace
