// Value queries and assignments without paired lists (every dimension open): the exact
// lines, a set-then-get round trip of every data type through the embedded server, the
// value checks and writer refusals with their locations, and several cells in one script.
#include <cfloat>
#include <cmath>

#include "var_fixture.h"

namespace {
using namespace edmtest;

// Unlike the pair tests, these helpers mostly hand out records instead of handles. TextValue and
// LineValue differ on purpose, since the two text classes are checked differently when written.
class VarValues : public VarTest {
 protected:
  // A script splits its text at line breaks, so "two\nlines" becomes two lines and is a valid
  // value.
  DM_DATA TextValue(const char *text) {
    HANDLE_REC_struct *t = BDM_ScriptCreate(text, 0, heap, 0, 0, 0);
    DM_DATA v;
    DM_PDataFromHandle(t->handle, &v);
    return v;
  }
  // One line object holds the characters as given. A line break inside it is not a separator and
  // makes the value invalid, as the refusal table below shows.
  DM_DATA LineValue(const char *text) {
    HANDLE_REC_struct *t = BDM_TextLineCreate(text, 0, heap, 0, 0, 0);
    DM_DATA v;
    DM_PDataFromHandle(t->handle, &v);
    return v;
  }
  std::string TextOf(DM_DATA v) {
    char buf[2048] = "";
    EXPECT_EQ(DM_PDataGetDataClass(&v), DM_DATACLASS_HANDLE);
    EXPECT_EQ(DM_TextExtractStr(DM_PDataToHandle(&v), 0, -1, buf, sizeof buf), 0);
    return buf;
  }
  HANDLE_REC_struct *Values(std::initializer_list<DM_DATA> values) {
    HANDLE_REC_struct *l = BDM_DataListCreate(heap, 0, 0);
    for (DM_DATA v : values) BDM_DataListAppend(l, &v, 0);
    return l;
  }
  // A list of n null entries in place of paired lists. A null entry means no pairs, so with a
  // variable given its dimensions are all open; n of 0 gives an empty list.
  HANDLE_REC_struct *Nulls(int n) {
    HANDLE_REC_struct *l = BDM_HandleListCreate(DM_CLASS_PAIREDLIST, 0, 0, heap, 0, 0);
    BDM_HandleListInsertNulls(l, 0, n);
    return l;
  }
};

TEST_F(VarValues, RoundTripOfEveryType) {
  HANDLE_REC_struct *r = ServerDim("REGION", 2);
  const uint32_t units = Create("UNITS", 2048, r);
  const uint32_t price = Create("PRICE", 3072, r);
  const uint32_t note = Create("NOTE", 3, r);
  // Limits of 0 and 1 on data type 2048 turn the server's type into 3, which the next check
  // confirms before the values depend on it.
  const uint32_t flag = Create("FLAG", 2048, r, Long(0), Long(1));
  ASSERT_NE(flag, 0u) << testing::PrintToString(Errors());
  ASSERT_EQ(DM_VarGetDBDataType(flag), 3);

  for (int32_t v : {42, -7, 0, INT32_MAX, INT32_MIN + 1}) {
    ASSERT_EQ(DM_VarSetValue(units, 0, Long(v), 0), 0) << testing::PrintToString(Errors());
    const DM_DATA got = DM_VarGetValue(units, 0, heap);
    ASSERT_EQ(DM_DataGetDataClass(got), DM_DATACLASS_LONG);
    EXPECT_EQ(DM_DataToLong(got), v);
  }
  // The list includes values below the normal range (1e-310 and 5e-324, the smallest double above
  // 0), the largest double, and fractions with no exact decimal or short binary form.
  const double numbers[] = {10, 0.1, -0.75, 1 + std::ldexp(1.0, -15), 1e-310, 5e-324, M_PI, -1e300, 0.0, DBL_MAX};
  for (double x : numbers) {
    ASSERT_EQ(DM_VarSetValue(price, 0, x, 0), 0) << x << testing::PrintToString(Errors());
    const DM_DATA got = DM_VarGetValue(price, 0, heap);
    ASSERT_EQ(DM_DataGetDataClass(got), DM_DATACLASS_NUMBER);
    // Numbers travel with 14 decimals of a mantissa from 1 up to 2, an error of at most about
    // 5e-15, which the 1e-14 leaves room for. 0 can't be a divisor. DBL_MAX must be exact, since
    // its mantissa rounded to 14 decimals is 2, and 2 * 2**1023 is beyond a double.
    if (x == 0 || x == DBL_MAX) EXPECT_EQ(got, x);
    else EXPECT_NEAR(got / x, 1.0, 1e-14) << x;
  }
  // A quote and a backslash must survive quoting, the characters backslash and n must not turn
  // into a line break, and an empty text must stay a text and not become NA.
  for (const char *t : {"plain", "O'HARE", "A\\B \\n no break", "two\nlines", "it's\n\\ and '\nthird", ""}) {
    ASSERT_EQ(DM_VarSetValue(note, 0, TextValue(t), 0), 0) << t << testing::PrintToString(Errors());
    const DM_DATA got = DM_VarGetValue(note, 0, heap);
    // a cell's text comes back as one line object
    EXPECT_NE(BDM_IsTextLine(DM_DataToHandle(got)), nullptr);
    EXPECT_EQ(TextOf(got), t);
  }
  EXPECT_EQ(DM_VarSetValue(note, 0, LineValue("one line"), 0), 0);
  EXPECT_EQ(TextOf(DM_VarGetValue(note, 0, heap)), "one line");
  // Writing NA replaces the value left by the loops above, so reading NA shows that the cell was
  // really cleared.
  for (uint32_t v : {units, price, note}) {
    ASSERT_EQ(DM_VarSetValue(v, 0, NA(), 0), 0);
    EXPECT_TRUE(IsNAValue(DM_VarGetValue(v, 0, heap)));
  }
  ASSERT_EQ(DM_VarSetValue(flag, 0, Long(1), 0), 0);
  EXPECT_EQ(DM_DataToLong(DM_VarGetValue(flag, 0, heap)), 1);
  ASSERT_EQ(DM_VarSetValue(flag, 0, Long(0), 0), 0);
  EXPECT_EQ(DM_DataToLong(DM_VarGetValue(flag, 0, heap)), 0);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(VarValues, ExactLines) {
  HANDLE_REC_struct *b = ServerDim("B", 2), *c = ServerDim("C", 5);
  const uint32_t a = Create("A", 3072, List({b, c}));
  const uint32_t s = Create("S", 2048);
  const uint32_t t = Create("T", 3);
  const uint32_t flag = Create("FLAG", 2048, nullptr, Long(0), Long(1));
  ASSERT_NE(flag, 0u);
  // Installed after the variables exist: from here on scripts are recorded and answered from the
  // queue, so reads need a reply queued first.
  auto responder = Responder();
  kvserver::Reply one;
  one.data = {kvserver::Value::Number(1.5)};
  responder->Queue(one);
  EXPECT_EQ(DM_VarGetValue(a, 0, heap), 1.5);
  EXPECT_EQ(responder->scripts.back(), (Lines{"VALUE A(B OPEN(B) C OPEN(C))"}));
  responder->Queue(one);
  DM_VarGetValue(s, 0, task);  // a task stands for its heap
  EXPECT_EQ(responder->scripts.back(), (Lines{"VALUE S"}));

  struct Case {
    uint32_t var;
    DM_DATA value;
    Lines lines;
  };
  // 10 is 1.25 * 2**3. 1 + 2**-15 is 1.000030517578125, a tie at the 14th decimal that must go up
  // to ...813; rounding half to even would give ...812. The sign of -0.0 is dropped. Texts are
  // quoted, with a backslash put before quotes and backslashes, and a hyphen at the end of a line
  // continues the script, so the text line "a-" is sent as 'a--.
  const Case cases[] = {
      {a, 10.0, {"A(B OPEN(B) C OPEN(C))=-", "1.25000000000000*2**3"}},
      {a, 1 + std::ldexp(1.0, -15), {"A(B OPEN(B) C OPEN(C))=-", "1.00003051757813*2**0"}},
      {a, -0.0, {"A(B OPEN(B) C OPEN(C))=-", "0.0"}},
      {a, NA(), {"A(B OPEN(B) C OPEN(C))=-", "NA"}},
      {s, Long(42), {"S=-", "42"}},
      {s, Long(-7), {"S=-", "-7"}},
      {flag, Long(1), {"FLAG=-", "-", "YES"}},
      {flag, Long(0), {"FLAG=-", "-", "NO"}},
      {t, TextValue("it's\nA\\B"), {"T=-", "-", "'it\\'s-", "A\\\\B'"}},
      {t, TextValue("O'HARE"), {"T=-", "-", "'O\\'HARE'"}},
      {t, LineValue(""), {"T=-", "-", "''"}},
      {t, TextValue("a-\nb-"), {"T=-", "-", "'a--", "b-'"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.lines[0] + " " + k.lines.back());
    EXPECT_EQ(DM_VarSetValue(k.var, 0, k.value, 0), 0) << testing::PrintToString(Errors());
    EXPECT_EQ(responder->scripts.back(), k.lines);
  }
}

TEST_F(VarValues, RepliesAsTheyCame) {
  const uint32_t s = Create("S", 3);
  auto responder = Responder();
  kvserver::Reply r;
  // A code that means no data is the server's answer and not a failure: it reaches the caller
  // unchanged, and no error is reported.
  r.data = {kvserver::Value::NoData(0x7C05)};
  responder->Queue(r);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(s, 0, heap)), 0x7C05);
  EXPECT_TRUE(Errors().empty());
  // A text is copied into the caller's heap and outlives the transmission.
  const uint32_t scratch = DM_HeapCreate(task, 0);
  kvserver::Value text = kvserver::Value::Text({"kept", "lines"});
  text.cellText = true;
  r.data = {text};
  responder->Queue(r);
  const DM_DATA got = DM_VarGetValue(s, 0, scratch);
  EXPECT_EQ(TextOf(got), "kept\nlines");
  EXPECT_EQ(BDM_ObjGetHeap(DM_DataToHandle(got)), scratch);
  DM_HeapDestroy(scratch, 0);
  // An empty reply, and no transmission.
  responder->Queue(kvserver::Reply{});
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(s, 0, heap)), DM_NODATA_CODE);
  kdm::FailNthTransmission(1);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(s, 0, heap)), DM_NODATA_CODE);
  // Both cases return the same code, so the caller can tell them apart by the error alone: 4523
  // for a reply without data, 4521 for a failed transmission.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4523, 4521}));
  Clear();
  // The pair is checked before the heap; several values check the heap first.
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(0, 0, 0)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(s, 0, 0)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(db, 0, heap)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(s, s, heap)), DM_NODATA_CODE);
  EXPECT_EQ(DM_VarGetValues(0, 0, 0), 0u);
  EXPECT_EQ(DM_VarGetValues(s, 0, heap), 0u);
  EXPECT_EQ(DM_VarGetValues(s, Nulls(0)->handle, heap), 0u);
  EXPECT_EQ(DM_VarGetValues(0, Nulls(1)->handle, heap), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4501, 4511, 4501, 4500, 4610, 4611, 4611, 4601}));
}

TEST_F(VarValues, SeveralCellsInOneScript) {
  HANDLE_REC_struct *r = ServerDim("REGION", 3);
  const uint32_t units = Create("UNITS", 2048, r);
  // Three entries that name the same fully open cell range, so the assignments overwrite one
  // another in script order and the last one, 3, remains.
  HANDLE_REC_struct *three = Nulls(3);
  ASSERT_EQ(DM_VarSetValues(units, three->handle, Values({Long(1), Long(2), Long(3)})->handle, 0, 1), 0)
      << testing::PrintToString(Errors());
  EXPECT_EQ(Last(), (Lines{"UNITS(REGION OPEN(REGION))=-", "1", "UNITS(REGION OPEN(REGION))=-", "2",
                           "UNITS(REGION OPEN(REGION))=-", "3"}));
  // Three assignments to one variable in one call are announced by a single message.
  EXPECT_EQ(Messages(), std::vector<uint16_t>{DM_TASKMSG_VARCHANGED});
  const size_t sent = Sent();
  const uint32_t got = DM_VarGetValues(units, three->handle, heap);
  ASSERT_NE(got, 0u);
  EXPECT_EQ(Sent(), sent + 1);
  EXPECT_EQ(Last().size(), 3u);
  ASSERT_EQ(DM_DataListGetCount(got), 3);
  for (int i = 0; i < 3; ++i) {
    DM_DATA v;
    DM_DataListGetNth(got, i, &v);
    EXPECT_EQ(DM_DataToLong(v), 3);  // every open cell took the last value
  }
  // One refused cell sends nothing.
  Clear();
  // The second value, 2.5, does not fit an integer variable. The values are checked before the
  // script is sent, so the valid first one is not written either.
  EXPECT_GE(DM_VarSetValues(units, three->handle, Values({Long(1), 2.5, Long(3)})->handle, 0, 1), 1);
  // The one script counted here is the read above; the refused call added none.
  EXPECT_EQ(Sent(), sent + 1);
  EXPECT_EQ(Locations(), std::vector<uint16_t>{4706});
  // Argument checks.
  Clear();
  // In order: no list of cells (4711), a handle list where the values belong (4712), one value for
  // three cells (4714), and a database where the variable belongs (4715).
  EXPECT_EQ(DM_VarSetValues(units, 0, Values({})->handle, 0, 0), 1);
  EXPECT_EQ(DM_VarSetValues(units, three->handle, three->handle, 0, 0), 1);
  EXPECT_EQ(DM_VarSetValues(units, three->handle, Values({Long(1)})->handle, 0, 0), 1);
  EXPECT_EQ(DM_VarSetValues(db, three->handle, Values({Long(1), Long(1), Long(1)})->handle, 0, 0), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4711, 4712, 4714, 4715}));
  EXPECT_EQ(Sent(), sent + 1);
}

TEST_F(VarValues, ChecksAndWriterRefusals) {
  const uint32_t s = Create("S", 2048, nullptr, Long(-10), Long(10));
  // For a text variable the limits are numbers of characters, here 2 to 5.
  const uint32_t t = Create("T", 3, nullptr, Long(2), Long(5));
  const uint32_t t4 = Create("T4", 4);
  const uint32_t f = Create("F", 3072, nullptr, NA(), NA(), "1");
  auto responder = Responder();
  kvserver::Reply expr;
  // The expression is created after the responder took over, so the description of its formula has
  // to be queued by hand.
  expr.data = {kvserver::Value::Long(1), kvserver::Value::Long(3072), kvserver::Value::Long(4), kvserver::Value::NA()};
  responder->Queue(expr);
  const uint32_t e = DM_ExprCreate(db, "1", 0);
  ASSERT_NE(e, 0u);
  // Forgets the script that created the expression, so that the list staying empty proves no
  // refused value was sent.
  responder->scripts.clear();
  // Takes away the right to write NA to S, which is what makes the NA case below fail. Other
  // integers within the limits stay allowed.
  DM_VarSetAuth(s, 0, DM_VARAUTH_NAVALUE);
  Clear();
  struct Case {
    uint32_t var;
    DM_DATA value;
    Err error;
  };
  // "a" has 1 character and "sixsix" has 6, so they miss the limits 2 to 5 on either side. Long(3)
  // lies between the two numbers but is no text. "a\rb" has a permitted length of 3, so the
  // carriage return alone causes its refusal.
  const Case cases[] = {
      {e, 1.0, {5505, 2, 50, 8, 0x300, 193}},
      {s, NA(), {5506, 0, 60, 8, 0x300, 193}},
      {s, 1.5, {5506, 0, 60, 8, 0x300, 193}},
      {s, Long(-11), {5507, 2, 11, 8, 0x100, 193}},
      {s, Long(11), {5508, 2, 12, 8, 0x100, 193}},
      {t, TextValue("a"), {5507, 2, 11, 8, 0x100, 193}},
      {t, TextValue("sixsix"), {5508, 2, 12, 8, 0x100, 193}},
      {t, Long(3), {5506, 0, 60, 8, 0x300, 193}},
      {t, TextValue("a\rb"), {5537, 0, 60, -1, 0x100, 193}},
      {t, LineValue("a\nb"), {5537, 0, 60, -1, 0x100, 193}},
      {t4, TextValue("text"), {5535, 0, 60, 8, 0x300, 193}},
      {f, 1.0, {5539, 0, 9, 8, 0x300, 193}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error.location);
    // Each case is compared with exactly one error, so the errors of the case before must be gone.
    Clear();
    EXPECT_GE(DM_VarSetValue(c.var, 0, c.value, 0), 1);
    EXPECT_EQ(Errors(), std::vector<Err>{c.error});
  }
  EXPECT_TRUE(responder->scripts.empty());
  // Exactly the maximum number of characters is within the limits.
  EXPECT_EQ(DM_VarSetValue(t, 0, TextValue("fiveX"), 0), 0);
  EXPECT_EQ(DM_VarSetValue(t, 0, TextValue("ab"), 0), 0);
  // Refused even without an error stack.
  Clear();
  // Without the error stack there are no errors to count, and still a refused assignment has to
  // return 1 and not 0. The stack is put back before the test ends.
  EH_Terminate();
  EXPECT_EQ(DM_VarSetValue(s, 0, 1.5, 0), 1);
  EXPECT_EQ(DM_VarSetValue(0, 0, 1.5, 0), 1);
  EH_Initialize();
}

TEST_F(VarValues, PositionsOfAVariableOfDataTypeFive) {
  HANDLE_REC_struct *d = ServerDim("TEN", 10);
  // Builds the variable directly through its class. The DF has to be set, because the assignments
  // below are really sent.
  VARINFO info{};
  info.minimum = info.maximum = NA();
  info.dimList = d;
  info.df = df;
  info.auth = info.authMask = 0xFFFF;
  info.dbObjClass = 1;
  info.dataType = 5;
  DMVarObj *v = DMVarObj::Create(task, &info, BDM_NameCopy("POS", heap, 0), BDM_NameCopy("POS", heap, 1), nullptr, 0,
                                 0, 0);
  ASSERT_NE(v, nullptr);
  auto responder = Responder();
  // Values of data type 5 are positions that count from 0 for the client and from 1 at the server:
  // 0 is sent as 1 and 9 as 10. TEN has 10 elements, so 10 and -1 fall outside and are refused at
  // 5535.
  EXPECT_EQ(DM_VarSetValue(v->handle, 0, Long(0), 0), 0);
  EXPECT_EQ(responder->scripts.back(), (Lines{"POS(TEN OPEN(TEN))=-", "1"}));
  EXPECT_EQ(DM_VarSetValue(v->handle, 0, Long(9), 0), 0);
  EXPECT_EQ(responder->scripts.back(), (Lines{"POS(TEN OPEN(TEN))=-", "10"}));
  Clear();
  EXPECT_EQ(DM_VarSetValue(v->handle, 0, Long(10), 0), 1);
  EXPECT_EQ(DM_VarSetValue(v->handle, 0, Long(-1), 0), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{5535, 5535}));
  EXPECT_EQ(responder->scripts.size(), 2u);
}

TEST_F(VarValues, ExpressionQueries) {
  HANDLE_REC_struct *r = ServerDim("REGION", 2);
  ASSERT_NE(Create("UNITS", 2048, r), 0u);
  ASSERT_EQ(DM_VarSetValue(DM_ObjLookup(task, 8, "UNITS", 0, 0), 0, Long(21), 0), 0);
  // A dimensionless expression: its items reduced to the bracket.
  const uint32_t k = DM_ExprCreate(db, "2 + 3", 0);
  ASSERT_NE(k, 0u) << testing::PrintToString(Errors());
  kdm::ClearTranscript();
  EXPECT_EQ(DM_DataToLong(DM_VarGetValue(k, 0, heap)), 5);
  // With no dimensions to list, the line after the formula holds nothing but the closing bracket.
  EXPECT_EQ(Last(), (Lines{"VALUE EXPR(-", "2 + 3-", ")"}));
}

TEST_F(VarValues, AnAssignmentTheServerRefusesIsReportedAndNotAnnounced) {
  const uint32_t t = Create("T", 3, nullptr, Long(4), Long(4));  // a fixed width of 4
  ASSERT_NE(t, 0u);
  // The server keeps the width; the local check knows the limits too.
  auto responder = Responder();
  // "four" has exactly 4 characters and passes the local checks, so the refusal can come from the
  // server's reply alone.
  responder->QueueRefusal("too long");
  Clear();
  EXPECT_GE(DM_VarSetValue(t, 0, TextValue("four"), 1), 1);
  EXPECT_EQ(Errors().size(), 1u);
  // An error passed on from the server carries library 192; the local refusals in the tests above
  // carry 193.
  EXPECT_EQ(Errors()[0].library, 192);
  EXPECT_TRUE(Messages().empty());
  // Without an error stack the refusal still reads as one.
  EH_Terminate();
  responder->QueueRefusal("too long");
  EXPECT_EQ(DM_VarSetValue(t, 0, TextValue("four"), 1), 1);
  EH_Initialize();
}

}  // namespace
