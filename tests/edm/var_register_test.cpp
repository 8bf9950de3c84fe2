// Registration of server variables: one describe query for the names the task lacks, the
// dimensions they need registered on the way, the known list, and each refusal.
#include "var_fixture.h"

namespace {
using namespace edmtest;

// The server gets its objects by scripts run directly, behind the back of the client's task. A
// test then registers names and looks at what was asked, what was created and in which order.
class VarRegister : public VarTest {
 protected:
  void SetUp() override {
    VarTest::SetUp();
    // Made at the server by someone else: this task knows none of it.
    ASSERT_FALSE(Run({"USE SALES", "DEFINE B DIMENSION TEXT", "END B", "DEFINE C DIMENSION TEXT", "END C",
                      "DEFINE D DIMENSION TEXT", "END D", "ELEMENT ADD B 'B1'", "ELEMENT ADD C 'C1'",
                      "ELEMENT ADD D 'D1'", "DEFINE UNITS VARIABLE INTEGER <B C D>", "ALIAS Stueck", "END UNITS",
                      "BOUND UNITS -5 1", "BOUND UNITS 500 2", "DEFINE PRICE VARIABLE DECIMAL <B>", "END PRICE",
                      "DEFINE NOTE VARIABLE TEXT WIDTH 20", "END NOTE", "DEFINE TWICE FORMULA INTEGER <B C D>",
                      "FORMULA UNITS * 2", "END TWICE"})
                     .refused);
    // The setup's own scripts would otherwise sit at the front of the transcript, where the tests
    // expect the describe query.
    kdm::ClearTranscript();
    Clear();
  }
  // Keeps the order of the variable's dimension list, since several tests are about that order. It
  // is used for expressions too.
  std::vector<std::string> DimNames(uint32_t var) {
    std::vector<std::string> out;
    HANDLE_REC_struct *list = EDM_VarGetDimList(EDM_IsVar(var));
    for (int32_t i = 0; i < BDM_HandleListGetCount(list); ++i) out.push_back(Name(BDM_HandleListGetNth(list, i)->handle, 0));
    return out;
  }
};

TEST_F(VarRegister, OneNewNameWithItsDimensions) {
  const uint32_t v = DM_VarRegister(db, "units", 1);
  ASSERT_NE(v, 0u) << testing::PrintToString(Errors());
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_IsVar(v), 1);
  // The describe query is the first script and not the last, because registering the missing
  // dimensions B, C and D sends more after it. The name goes out as the caller typed it, in lower
  // case.
  EXPECT_EQ(kdm::Transcript().front(), (Lines{"DESCRIBE VARIABLES -", "units-", ";"}));
  EXPECT_EQ(DM_VarGetDataType(v), 2048);
  EXPECT_EQ(DM_VarGetDBObjClass(v), 1);
  EXPECT_EQ(DM_VarGetDF(v), dfh);
  // These come from the server's BOUND commands: -5 is the lower limit and 500 the upper one.
  EXPECT_EQ(DM_DataToLong(DM_VarGetMin(v)), -5);
  EXPECT_EQ(DM_DataToLong(DM_VarGetMax(v)), 500);
  EXPECT_EQ(Name(v, 1), "Stueck");
  EXPECT_EQ(DimNames(v), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(EDM_TestValidate(v), nullptr);
  // The variable's message is compared as the last one, so messages for dimensions created on the
  // way do not disturb the check.
  EXPECT_EQ(Messages().back(), DM_TASKMSG_VARCREATED);
  // Known now: no script, no message.
  Clear();
  const size_t sent = Sent();
  // The lookup among known names ignores case: "UNITS" finds the variable registered as "units"
  // and the same handle is returned.
  EXPECT_EQ(DM_VarRegister(db, "UNITS", 1), v);
  EXPECT_EQ(Sent(), sent);
  EXPECT_TRUE(Messages().empty());
  // Its values can be read and written.
  EXPECT_EQ(DM_VarSetValue(v, 0, Long(42), 0), 0);
  EXPECT_EQ(DM_DataToLong(DM_VarGetValue(v, 0, heap)), 42);
}

TEST_F(VarRegister, ThreeNamesOnlyTheSecondNew) {
  const uint32_t price = DM_VarRegister(db, "PRICE", 0);
  const uint32_t note = DM_VarRegister(db, "NOTE", 0);
  ASSERT_NE(note, 0u);
  EXPECT_EQ(static_cast<VARINFO *>(Heap_GetAddress(EDM_IsVar(note)->data))->width, 20);
  kdm::ClearTranscript();
  Clear();
  // Names may be separated by a real line break or by a backslash followed by n; this string uses
  // both. The trailing line break adds no fourth name.
  const uint32_t h = DM_VarRegister(db, "PRICE\\nTWICE\nNOTE\n", 1);
  ASSERT_NE(h, 0u) << testing::PrintToString(Errors());
  ASSERT_EQ(Sent(), 2u);  // the describe, and the registration of its dimensions C and D
  EXPECT_EQ(kdm::Transcript()[0], (Lines{"DESCRIBE VARIABLES -", "TWICE-", ";"}));
  HANDLE_REC_struct *list = BDM_IsHandleList(h);
  ASSERT_EQ(BDM_HandleListGetCount(list), 3);
  // Several names return a handle list in the order asked, with known and new variables mixed; a
  // single name returns the variable's handle itself.
  EXPECT_EQ(BDM_HandleListGetNth(list, 0)->handle, price);
  const uint32_t twice = BDM_HandleListGetNth(list, 1)->handle;
  EXPECT_EQ(BDM_HandleListGetNth(list, 2)->handle, note);
  // A formula at the server gives object class 2, where the stored variable UNITS gives 1.
  EXPECT_EQ(DM_VarGetDBObjClass(twice), 2);
  char buf[64];
  ASSERT_EQ(DM_TextExtractStr(DM_VarGetFormula(twice), 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "UNITS * 2");
  // B was known (from PRICE), C and D were registered now: known ones first.
  EXPECT_EQ(DimNames(twice), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(Messages().back(), DM_TASKMSG_VARSCREATED);
  BDM_ObjDestroy(list);
}

TEST_F(VarRegister, KnownDimensionsComeFirst) {
  // The server defines UNITS over B, C, D. With C already known the list becomes C, B, D: the
  // known dimension moves to the front and the others keep their order.
  ASSERT_NE(DM_DimRegister(db, "C", 0), 0u);
  const uint32_t v = DM_VarRegister(db, "UNITS", 0);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(DimNames(v), (std::vector<std::string>{"C", "B", "D"}));
}

TEST_F(VarRegister, UnknownNamesAndRefusals) {
  EXPECT_EQ(DM_VarRegister(db, "NOSUCH", 0), 0u);
  // An unknown name is reported at 4919 and the call returns 0. In a list the same error leaves a
  // null entry instead, so that entry n still belongs to name n.
  EXPECT_EQ(Errors(), (std::vector<Err>{{4919, 2, 32, -2, 0x100, 193}}));
  Clear();
  const uint32_t h = DM_VarRegister(db, "NOSUCH\nPRICE", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{4919});
  EXPECT_EQ(BDM_HandleListGetNth(BDM_IsHandleList(h), 0), nullptr);
  EXPECT_NE(BDM_HandleListGetNth(BDM_IsHandleList(h), 1), nullptr);
  const uint32_t price = BDM_HandleListGetNth(BDM_IsHandleList(h), 1)->handle;
  Clear();
  // The refusals in order: a DF where a database is needed (4900), no names (4901), a name of 19
  // characters (4902), an empty name (4903) and the long name again in second place (4902). In the
  // last two calls the names read before the bad one still count, so PRICE alone is returned, as a
  // handle and not as a list.
  EXPECT_EQ(DM_VarRegister(dfh, "PRICE", 0), 0u);
  EXPECT_EQ(DM_VarRegister(db, nullptr, 0), 0u);
  EXPECT_EQ(DM_VarRegister(db, "ABCDEFGHIJKLMNOPQRS", 0), 0u);
  EXPECT_EQ(DM_VarRegister(db, "PRICE\\n\\nNOTE", 0), price);  // an empty name ends the call
  EXPECT_EQ(DM_VarRegister(db, "PRICE\nABCDEFGHIJKLMNOPQRS", 0), price);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4900, 4901, 4902, 4903, 4902}));
  // A name that another kind of object has in the task.
  Clear();
  ASSERT_NE(DM_DimRegister(db, "B", 0), 0u);
  // ODD is new at the server and unknown to the task, so asking for it further down needs a
  // transmission. PRICE would not do, because a known name sends nothing.
  ASSERT_FALSE(Run({"USE SALES", "DEFINE ODD VARIABLE INTEGER", "END ODD"}).refused);
  Clear();
  EXPECT_EQ(DM_VarRegister(db, "B", 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4919}));
  // No transmission.
  Clear();
  kdm::FailNthTransmission(1);
  EXPECT_EQ(DM_VarRegister(db, "ODD", 0), 0u);
  // The failed transmission leaves two errors, 4924 and then 4908, and no 4919: the name was not
  // found missing, it could not be asked for.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4924, 4908}));
  BDM_ObjDestroy(BDM_IsHandleList(h));
}

TEST_F(VarRegister, ShortOrMalformedRepliesAreSafe) {
  auto responder = Responder();
  kvserver::Reply r;
  r.data = {kvserver::Value::Long(5), kvserver::Value::Long(1)};  // claims 5, holds nothing
  responder->Queue(r);
  // With no usable entry in the reply, both names are reported as not found, one error apiece.
  EXPECT_EQ(DM_VarRegister(db, "A1\nA2", 0), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4919, 4919}));
  // A DF path that is no text gives no DF.
  Clear();
  kvserver::Reply odd;
  odd.data = {kvserver::Value::Long(1), kvserver::Value::Long(1), kvserver::Value::Long(2048),
              kvserver::Value::Long(7), kvserver::Value::Long(0), kvserver::Value::NA(), kvserver::Value::NA(),
              kvserver::Value::NA(), kvserver::Value::Long(1), kvserver::Value::NA(), kvserver::Value::NA()};
  responder->Queue(odd);
  EXPECT_EQ(DM_VarRegister(db, "A3", 0), 0u);
  // The DF is reported first (4912), and then the name itself fails as not found (4919), so no
  // variable without its DF is left behind.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4912, 4919}));
}

TEST_F(VarRegister, ATakenAliasIsNotTaken) {
  ASSERT_FALSE(Run({"USE SALES", "DEFINE OTHER VARIABLE INTEGER", "END OTHER"}).refused);
  // A local variable already has the second name "Stueck".
  VARINFO info{};
  info.minimum = info.maximum = NA();
  info.auth = info.authMask = 0xFFFF;
  info.dbObjClass = 1;
  info.dataType = 3072;
  ASSERT_NE(DMVarObj::Create(task, &info, BDM_NameCopy("LOCAL", heap, 0), BDM_NameCopy("Stueck", heap, 1), nullptr,
                             0, 0, 0),
            nullptr);
  const uint32_t v = DM_VarRegister(db, "UNITS", 0);
  ASSERT_NE(v, 0u);
  // Its second name at the server is "Stueck", but that is in use, so the first name serves as the
  // second one too and the registration still succeeds.
  EXPECT_EQ(Name(v, 1), "UNITS");
}

TEST_F(VarRegister, ExpressionsRegisterTheirDimensionsAndAreQueried) {
  const uint32_t units = DM_VarRegister(db, "UNITS", 0);
  ASSERT_EQ(DM_VarSetValue(units, 0, Long(21), 0), 0);
  Clear();
  const uint32_t e = DM_ExprCreate(db, "UNITS * 2", 0);
  ASSERT_NE(e, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(DimNames(e), (std::vector<std::string>{"B", "C", "D"}));
  // The data type follows from the formula: UNITS * 2 stays an integer (2048), and with PRICE, a
  // decimal, it becomes 3072 below.
  EXPECT_EQ(DM_VarGetDataType(e), 2048);
  kdm::ClearTranscript();
  EXPECT_EQ(DM_DataToLong(DM_VarGetValue(e, 0, heap)), 42);
  // An expression has no name to query, so its formula is sent inside EXPR, followed by its
  // dimensions. They are all open, as no paired list was given.
  EXPECT_EQ(Last(), (Lines{"VALUE EXPR(-", "UNITS * 2-", "B OPEN(B) C OPEN(C) D OPEN(D))"}));
  // A formula change over fewer dimensions takes the new list.
  ASSERT_EQ(DM_VarRegister(db, "PRICE", 0) != 0, true);
  HANDLE_REC_struct *text = BDM_TextLineCreate("PRICE + 1", 0, heap, 0, 0, 0);
  EXPECT_EQ(DM_VarSetFormula(e, text->handle, 0), 0) << testing::PrintToString(Errors());
  // The old list B, C, D is replaced and not merged: PRICE runs over B alone.
  EXPECT_EQ(DimNames(e), (std::vector<std::string>{"B"}));
  EXPECT_EQ(DM_VarGetDataType(e), 3072);
  EXPECT_EQ(EDM_TestValidate(e), nullptr);
  BDM_ObjDestroy(text);
}

}  // namespace
