// Every request kind the data manager sends, built from the template table the way the data
// manager builds it, with the reply the data manager reads; and refusals that leave the
// server exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

using Lines = std::vector<std::string>;

// Looks the template up and dereferences the result directly, so the id has to be one the table
// holds.
std::string T(uint16_t id) { return FindTemplate(id)->text; }

// Builds one script line by filling a template. The check is an EXPECT because gtest's ASSERT
// macros need a void function; a failed fill is reported with its id and the test goes on with
// whatever text is in out.
std::string F(uint16_t id, std::initializer_list<TemplateArg> args) {
  std::string out;
  EXPECT_TRUE(FillTemplate(id, args, out)) << id;
  return out;
}
// Gives a std::string the view form that the argument lists take. The view doesn't own its text:
// in calls such as F(271, {"UNITS", S(T(307))}) the temporary string lives until the end of the
// full expression, which is long enough for the fill. Don't keep the view beyond that.
std::string_view S(const std::string &s) { return s; }

// gtest builds a new fixture, and so a new server, for each test. Tests can rely on the positions
// SetUp creates: REGION holds NORTH, SOUTH, EAST, WEST at 1 to 4, MONTH holds 1 to 12, and UNITS
// is an integer variable over both with no cell filled.
class ServerRequests : public ::testing::Test {
 protected:
  Server server;

  // Runs the lines as one script in session 0 and then has the server check its own structures,
  // whether the script was accepted or refused. Validate answers null when it finds nothing wrong.
  Reply Run(const Lines &lines) {
    Reply r = server.Run(lines, 0);
    EXPECT_EQ(server.Validate(), nullptr);
    return r;
  }
  // The ASSERT leaves this helper, not the test that called it, so after a failure here the test
  // still runs its remaining steps.
  void Ok(const Lines &lines) {
    Reply r = Run(lines);
    ASSERT_FALSE(r.refused) << r.error;
  }
  // A refused script changes nothing.
  void Refused(const Lines &lines) {
    // The dump is taken before the run and compared as text afterwards, so a script whose first
    // statements succeed and whose last one fails has to be undone completely.
    std::string before = server.Dump();
    Reply r = Run(lines);
    EXPECT_TRUE(r.refused);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(server.Dump(), before);
  }
  // A definition has to be opened, typed and ended within one script. The DF is named again in the
  // same script because the choice made by an earlier script doesn't carry over; DefineRefusals
  // checks that.
  void DefineDim(const std::string &name, const std::string &typeWord) {
    Ok({F(219, {"SALES.DF"}), F(279, {S(name)}) + typeWord, F(276, {S(name)})});
  }
  // All the names go into one script, so they are added together or not at all, in the order
  // given, which fixes their positions.
  void AddElements(const std::string &dim, const std::vector<std::string> &names) {
    Lines l;
    for (auto &n : names) l.push_back(F(288, {S(dim), S(n)}));
    Ok(l);
  }
  // The order matters: the DF must be attached before anything is defined in it, and both
  // dimensions must exist before UNITS can name them as its bases.
  void SetUp() override {
    Ok({"ATTACH SALES.DF"});
    DefineDim("REGION", T(311));
    AddElements("REGION", {"NORTH", "SOUTH", "EAST", "WEST"});
    DefineDim("MONTH", T(307));
    // MONTH is an integer dimension, so the quoted text is a count and not a name: this creates
    // twelve elements, the third of which is called "3".
    Ok({"ELEMENT ADD MONTH '12'"});
    Ok({F(219, {"SALES.DF"}), F(271, {"UNITS", S(T(307))}) + " <REGION MONTH>", F(276, {"UNITS"})});
  }
};

Value Long(int32_t v) { return Value::Long(v); }
Value Line(const char *s) { return Value::Line(s); }

TEST_F(ServerRequests, DefineDimensionAnswersWithTheAcknowledgementOnLineOne) {
  Reply r = Run({F(219, {"SALES.DF"}), F(279, {"PRODUCT"}) + T(312), F(275, {"Produkt"}), F(276, {"PRODUCT"})});
  ASSERT_FALSE(r.refused) << r.error;
  ASSERT_GE(r.printed.size(), 2u);
  // rfind with start 0 matches at the beginning or not at all, so this is a prefix test. Index 1
  // is the reply to the second line, the one that opens the definition.
  EXPECT_EQ(r.printed[1].rfind(T(321) + " ", 0), 0u) << r.printed[1];
  // Object names are found regardless of case. A count of 0 means the dimension exists and is
  // empty; one that doesn't exist gives -1.
  EXPECT_EQ(server.DimensionCount("product"), 0);
}

TEST_F(ServerRequests, DefineRefusals) {
  // Each row is tried against the state SetUp left. As a refused script changes nothing, the rows
  // don't affect one another and can be reordered. The lower-case "region" row shows that a name
  // counts as taken whatever its case.
  const Lines cases[] = {
      {F(219, {"NOSUCH.DF"}), F(279, {"P"}) + T(311), F(276, {"P"})},      // unknown DF
      {F(279, {"P"}) + T(311), F(276, {"P"})},                            // no DF in use
      {F(219, {"SALES.DF"}), F(279, {"region"}) + T(311), F(276, {"region"})},  // name taken
      {F(219, {"SALES.DF"}), F(279, {"P"}), F(276, {"P"})},               // no type, no list
      {F(219, {"SALES.DF"}), F(279, {"P"}) + " <NOSUCH>", F(276, {"P"})},  // unknown base
      {F(219, {"SALES.DF"}), F(279, {"FORMULA"}) + T(311), F(276, {"FORMULA"})},  // kept back
      {F(219, {"SALES.DF"}), F(279, {"P"}) + T(311)},                     // never ended
      {F(219, {"SALES.DF"}), F(279, {"P"}) + T(311), F(276, {"Q"})},      // ends another
  };
  for (const auto &c : cases) Refused(c);
}

TEST_F(ServerRequests, ASecondNameThatIsTakenRefusesTheDefinition) {
  Ok({F(219, {"SALES.DF"}), F(279, {"A"}) + T(311), F(275, {"Alpha"}), F(276, {"A"})});
  // Second names are compared without regard to case too: "ALPHA" collides with A's "Alpha"
  // although the first name B is free.
  Refused({F(219, {"SALES.DF"}), F(279, {"B"}) + T(311), F(275, {"ALPHA"}), F(276, {"B"})});
}

TEST_F(ServerRequests, DescribeDimensionsKeepsTheOrderOfTheNameLines) {
  Ok({F(219, {"SALES.DF"}), F(279, {"GEO"}) + " <REGION MONTH>", F(276, {"GEO"})});
  Ok({F(282, {"REGION"}), F(275, {"Gebiet"})});
  // The name lines form one continued statement: each ends in "-" and T(402) closes the list. The
  // reply is the number of names asked for, then four values per name, here 1 + 4 * 4 = 17. An
  // unknown name still gets its four values, so later groups keep their places; its empty DF name
  // tells it apart from GEO, which also has no elements.
  Reply r = Run({T(297), "month-", "NOSUCH-", "REGION-", "GEO-", T(402)});
  ASSERT_FALSE(r.refused) << r.error;
  std::vector<Value> want = {Long(4),
                             Long(12), Line("SALES.DF"), Value::NA(), Line("#2048"),
                             Long(0), Line(""), Value::NA(), Line("#3"),
                             Long(4), Line("SALES.DF"), Line("Gebiet"), Line("#3"),
                             Long(0), Line("SALES.DF"), Value::NA(), Value::Text({"REGION", "MONTH"})};
  EXPECT_EQ(r.data, want);
}

TEST_F(ServerRequests, DescribeRefusesALineThatHoldsMoreThanAName) {
  // Each line of the list may hold one name and nothing else, so a command can't ride along inside
  // it. The next two scripts break the list itself: one stops after a continued line, the other
  // lacks the closing line and the "-" on MONTH.
  Refused({T(297), "REGION ELEMENT DELETE REGION ALL-", T(402)});
  Refused({T(297), "REGION-"});
  Refused({T(297), "REGION-", "MONTH"});
}

TEST_F(ServerRequests, ElementChanges) {
  // The steps build on one another. Deleting position 2 leaves NORTH, EAST, WEST, so position 2 is
  // now EAST; inserting before 1 gives MIDDLE, NORTH, EAST, WEST; renaming position 2 then turns
  // NORTH into NORD.
  Ok({F(287, {"REGION", int32_t(2)})});
  EXPECT_EQ(Run({F(284, {"REGION", "REGION", int32_t(2)})}).data, std::vector<Value>{Line("EAST")});
  // Template 289 wraps a complete add line and puts the new element before the given position,
  // which must already exist: the refusals below try 9.
  Ok({F(289, {S(F(288, {"REGION", "MIDDLE"})), int32_t(1)})});
  Ok({F(290, {"REGION", int32_t(2), "NORD"})});
  Reply r = Run({"LIMIT REGION TO ALL", F(266, {"REGION"})});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({"MIDDLE", "NORD", "EAST", "WEST"})});
  Ok({F(296, {"REGION"})});
  EXPECT_EQ(server.DimensionCount("REGION"), 0);
}

TEST_F(ServerRequests, ElementChangeRefusals) {
  // These rows are plain text until they are run, so they can mention CODES before it is defined
  // further down. The pair adding 'A' twice fails at its second line and has to take the first 'A'
  // back as well.
  const Lines cases[] = {
      {F(287, {"REGION", int32_t(0)})},
      {F(287, {"REGION", int32_t(5)})},
      {F(287, {"NOSUCH", int32_t(1)})},
      {F(288, {"REGION", "NORTH"})},                         // duplicate
      {F(289, {S(F(288, {"REGION", "X"})), int32_t(9)})},    // before a missing element
      {F(290, {"REGION", int32_t(1), "SOUTH"})},                   // duplicate name
      {F(290, {"MONTH", int32_t(1), "JAN"})},                      // integer elements have no names
      {"ELEMENT ADD REGION 'A'", "ELEMENT ADD REGION 'A'"},        // the second of two
      {"ELEMENT ADD REGION 'it's'"},                               // a bare apostrophe
      {"ELEMENT ADD REGION 'two\\nlines'"},                        // a line break in a name
      {"ELEMENT ADD CODES 'TOOLONGNAME'"},                         // more than 8 characters
      {"ELEMENT ADD MONTH 'x'"},                                   // integers add a count
  };
  Ok({F(219, {"SALES.DF"}), F(279, {"CODES"}) + T(312), F(276, {"CODES"})});
  // Eight characters are still accepted, so the TOOLONGNAME row is refused for its length and not
  // because CODES takes no names.
  Ok({"ELEMENT ADD CODES 'EIGHTCHR'"});
  for (const auto &c : cases) Refused(c);
}

TEST_F(ServerRequests, UpdateAddRunsTheClientsLinesThenCounts) {
  Reply r = Run({"ELEMENT ADD REGION 'CENTRE'", "ELEMENT ADD REGION 'ISLES'", F(286, {"REGION"})});
  ASSERT_FALSE(r.refused) << r.error;
  // The count is taken after the adds in the same script: 4 + 2 = 6.
  EXPECT_EQ(r.data, std::vector<Value>{Long(6)});
  // The duplicate NORTH comes after a valid add, so 'X' must be gone again as well.
  Refused({"ELEMENT ADD REGION 'X'", "ELEMENT ADD REGION 'NORTH'", F(286, {"REGION"})});
}

TEST_F(ServerRequests, ElementNamesAndPositions) {
  EXPECT_EQ(Run({F(284, {"MONTH", "MONTH", int32_t(3)})}).data, std::vector<Value>{Line("3")});
  // Position 3 exists in both dimensions; it is the disagreement between the two names that
  // refuses the script.
  Refused({F(284, {"MONTH", "REGION", int32_t(3)})});
  Refused({F(284, {"MONTH", "MONTH", int32_t(13)})});
  // Looking a name up answers a position counted from 0, so EAST, the third element, gives 2.
  // Template 284 goes the other way and takes positions counted from 1. The last arguments supply
  // the delimiters: apostrophes around a name, blanks around a composite.
  EXPECT_EQ(Run({F(285, {"REGION", "REGION", "'", "EAST", "'"})}).data, std::vector<Value>{Long(2)});
  // Unlike object names, element names are matched exactly, so "east" isn't found. A missing
  // element is NA and doesn't refuse the script.
  EXPECT_EQ(Run({F(285, {"REGION", "REGION", "'", "east", "'"})}).data, std::vector<Value>{Value::NA()});
  Ok({F(219, {"SALES.DF"}), F(279, {"GEO"}) + " <REGION MONTH>", F(276, {"GEO"})});
  Ok({F(288, {"GEO", "<3 1>"}), F(288, {"GEO", "<1 12>"})});
  EXPECT_EQ(Run({F(285, {"GEO", "GEO", " ", "<1 12>", " "})}).data, std::vector<Value>{Long(1)});
  EXPECT_EQ(Run({F(285, {"GEO", "GEO", " ", "<2 2>", " "})}).data, std::vector<Value>{Value::NA()});
  // A composite text that cannot name an element is absent, not a refusal: an open (0) or
  // outside position, too few or too many parts, no parts at all.
  for (const char *absent : {"<0 5>", "<9 1>", "<1>", "<1 12 1>", "<>"})
    EXPECT_EQ(Run({F(285, {"GEO", "GEO", " ", absent, " "})}).data, std::vector<Value>{Value::NA()}) << absent;
  EXPECT_EQ(Run({F(284, {"GEO", "GEO", int32_t(1)})}).data, std::vector<Value>{Line("<3 1>")});
  // Adding is stricter than looking up: an open position, merely absent in the searches above,
  // refuses an add, and so does a combination that already exists.
  Refused({F(288, {"GEO", "<0 1>"})});
  Refused({F(288, {"GEO", "<3 1>"})});
  // Deleting a base element takes the composite elements on it along.
  Ok({F(287, {"REGION", int32_t(3)})});
  // Removing EAST at position 3 takes <3 1> with it and leaves the element built on <1 12>.
  EXPECT_EQ(server.DimensionCount("GEO"), 1);
}

TEST_F(ServerRequests, NamesOfALimitedStatusKeepOrderDuplicatesAndNA) {
  // The list is read in the order written: 4 is WEST, "2 UPTO 3" is SOUTH and EAST, the second 2
  // is SOUTH again, and 0 is NA, which comes back as an empty name.
  Reply r = Run({"LIMIT REGION TO -", "4,2 UPTO 3,-", "2,0", F(266, {"REGION"})});
  ASSERT_FALSE(r.refused) << r.error;
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({"WEST", "SOUTH", "EAST", "SOUTH", ""})});
  // T(328) stands for no entries. The reply is then one text value without lines, not a missing
  // value.
  r = Run({"LIMIT REGION TO -", T(328), F(266, {"REGION"})});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({})});
  // ADD puts its positions after those already in the status, so 4 follows 1.
  r = Run({"LIMIT REGION TO -", "1", "LIMIT REGION ADD -", "4", F(266, {"REGION"})});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({"NORTH", "WEST"})});
  // A status lasts for its script only.
  r = Run({F(266, {"REGION"})});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({"NORTH", "SOUTH", "EAST", "WEST"})});
  // REGION has four elements, so 5 is out of range, whereas 0 above is accepted as NA.
  Refused({"LIMIT REGION TO -", "5", F(266, {"REGION"})});
}

TEST_F(ServerRequests, RenamesOfBothNames) {
  Ok({F(283, {"UNITS", "SOLD"})});
  Ok({F(282, {"SOLD"}), F(275, {"Verkauft"})});
  Reply r = Run({T(298), "sold-", T(402)});
  ASSERT_FALSE(r.refused);
  // A described variable takes ten values after the leading count. Index 6 is the sixth of them,
  // the second name.
  EXPECT_EQ(r.data[6], Line("Verkauft"));
  // Variables and dimensions share one set of names, so SOLD can't take the name of a dimension.
  Refused({F(283, {"SOLD", "REGION"})});
  Refused({F(283, {"NOSUCH", "X"})});
}

TEST_F(ServerRequests, DefineVariablesOfEveryKind) {
  // The last argument of template 200 chooses what it sets: 1 the lower bound, 2 the upper bound,
  // and 3, used on PRICE below, clears the lower one.
  Ok({F(219, {"SALES.DF"}), F(271, {"FLAG", S(T(307))}) + " <REGION> " + T(320) + " 1", F(276, {"FLAG"}),
      F(200, {"FLAG", 0.0, int32_t(1)}), F(200, {"FLAG", 1.0, int32_t(2)})});
  Ok({F(219, {"SALES.DF"}), F(271, {"NOTE", S(T(311))}) + " <REGION> " + T(320) + " 20", F(275, {"Notiz"}),
      F(276, {"NOTE"})});
  Ok({F(219, {"SALES.DF"}), F(273, {"DOUBLE", S(T(307))}) + " <REGION MONTH>", F(274, {"UNITS * 2"}),
      F(276, {"DOUBLE"})});
  // The dimension given with the name becomes the first base and the bracketed list follows, so
  // HOME is described with REGION and MONTH in that order.
  Ok({F(219, {"SALES.DF"}), F(272, {"HOME", "REGION"}) + " <MONTH>", F(276, {"HOME"})});
  Ok({F(219, {"SALES.DF"}), F(271, {"PRICE", S(T(310))}) + " <MONTH>", F(276, {"PRICE"}),
      F(200, {"PRICE", -1.5, int32_t(1)})});
  Reply r = Run({T(298), "FLAG-", "NOTE-", "DOUBLE-", "HOME-", "PRICE-", "NOSUCH-", T(402)});
  ASSERT_FALSE(r.refused) << r.error;
  // One count and ten values for each of the six names, NOSUCH included: 1 + 6 * 10 = 61.
  ASSERT_EQ(r.data.size(), 61u);
  // Cuts out the ten values of the k-th name, skipping the count at index 0; k = 2 covers indexes
  // 21 to 30.
  auto group = [&](int k) { return std::vector<Value>(r.data.begin() + 1 + 10 * k, r.data.begin() + 11 + 10 * k); };
  EXPECT_EQ(r.data[0], Long(6));
  EXPECT_EQ(group(0), (std::vector<Value>{Long(1), Long(2048), Line("SALES.DF"), Long(1), Value::NA(), Value::NA(),
                                          Value::Text({"REGION"}), Long(3), Long(0), Long(1)}));
  EXPECT_EQ(group(1), (std::vector<Value>{Long(1), Long(3), Line("SALES.DF"), Long(20), Value::NA(), Line("Notiz"),
                                          Value::Text({"REGION"}), Long(6), Value::NA(), Value::NA()}));
  EXPECT_EQ(group(2), (std::vector<Value>{Long(2), Long(2048), Line("SALES.DF"), Long(0), Line("UNITS * 2"),
                                          Value::NA(), Value::Text({"REGION", "MONTH"}), Long(1), Value::NA(),
                                          Value::NA()}));
  EXPECT_EQ(group(3), (std::vector<Value>{Long(3), Long(5), Line("SALES.DF"), Long(0), Value::NA(), Value::NA(),
                                          Value::Text({"REGION", "MONTH"}), Long(0), Value::NA(), Value::NA()}));
  EXPECT_EQ(group(4), (std::vector<Value>{Long(1), Long(3072), Line("SALES.DF"), Long(4), Value::NA(), Value::NA(),
                                          Value::Text({"MONTH"}), Long(4), Value::Number(-1.5), Value::NA()}));
  EXPECT_EQ(group(5), (std::vector<Value>{Long(0), Long(0), Line(""), Long(0), Value::NA(), Value::NA(), Value::NA(),
                                          Long(0), Value::NA(), Value::NA()}));
  // Clearing a bound.
  Ok({F(200, {"PRICE", 0.0, int32_t(3)})});
  r = Run({T(298), "PRICE-", T(402)});
  // Index 9 is the ninth of PRICE's ten values, the lower bound that was -1.5 before.
  EXPECT_EQ(r.data[9], Value::NA());
}

TEST_F(ServerRequests, FormulaChangeReplacesAllLines) {
  Ok({F(219, {"SALES.DF"}), F(273, {"F", S(T(309))}) + " <REGION MONTH>", F(274, {"UNITS"}), F(276, {"F"})});
  // The trailing "-" continues the statement and isn't part of the formula, so "UNITS +-" is
  // stored as "UNITS +". The new lines take the place of the old single line "UNITS".
  Ok({F(282, {"F"}), F(274, {"UNITS +"}) + "-", "UNITS *-", "3"});
  Reply r = Run({T(298), "F-", T(402)});
  // A formula of several lines comes back as a text value with one entry per line; the one-line
  // formula in the test above came back as a line.
  EXPECT_EQ(r.data[5], Value::Text({"UNITS +", "UNITS *", "3"}));
  Refused({F(282, {"UNITS"}), F(274, {"1"})});           // not a formula variable
  Refused({F(282, {"F"}), F(274, {"NOSUCH + 1"})});      // unknown name
}

TEST_F(ServerRequests, ValueQueriesAndAssignments) {
  // Two cells, a number text and a long; then read back one per statement.
  Ok({F(219, {"SALES.DF"}), F(271, {"PRICE", S(T(309))}) + " <REGION MONTH>", F(276, {"PRICE"})});
  // Number texts are a decimal mantissa times a power of two: 1.25 * 2**3 is 10 and -1.5 * 2**-1
  // is -0.75.
  Ok({"UNITS(REGION 1 MONTH 5)=-", "42", "PRICE(REGION 2 MONTH 1)=-", "1.25000000000000*2**3",
      "PRICE(REGION 3 MONTH 1)=-", "-1.50000000000000*2**-1", "UNITS(REGION 4 MONTH 12)=-", "-7"});
  std::string q = T(278);
  // Each query yields exactly one value, so replies can be matched to queries by position. An
  // empty cell gives NA, while an unknown variable and a position outside the dimension give two
  // different no-data codes instead of refusing the script. Dimensions may be named in any order,
  // as the MONTH 12 REGION 4 query shows.
  Reply r = Run({q + "UNITS(REGION 1 MONTH 5)", q + "PRICE(REGION 2 MONTH 1)", q + "PRICE(REGION 3 MONTH 1)",
                 q + "UNITS(REGION 2 MONTH 5)", q + "UNITS(MONTH 12 REGION 4)", q + "NOSUCH(REGION 1)",
                 q + "UNITS(REGION 9 MONTH 1)", q + "UNITS(REGION 1 MONTH " + F(281, {"MONTH"}) + ")"});
  ASSERT_FALSE(r.refused) << r.error;
  std::vector<Value> want = {Long(42), Value::Number(10), Value::Number(-0.75), Value::NA(), Long(-7),
                             Value::NoData(Value::kNoDataUnknown), Value::NoData(Value::kNoDataPosition),
                             Value::NA()};
  EXPECT_EQ(r.data, want);
  // An open dimension takes the first position of its status.
  r = Run({"LIMIT MONTH TO -", "5", q + "UNITS(REGION 1 MONTH " + F(281, {"MONTH"}) + ")"});
  EXPECT_EQ(r.data, std::vector<Value>{Long(42)});
  // With an empty status there is no first position to take, which has a no-data code of its own,
  // distinct from the NA of an empty cell.
  r = Run({"LIMIT MONTH TO -", T(328), q + "UNITS(REGION 1 MONTH " + F(281, {"MONTH"}) + ")"});
  EXPECT_EQ(r.data, std::vector<Value>{Value::NoData(Value::kNoDataStatus)});
  // NA clears a cell; a formula variable computes.
  Ok({F(219, {"SALES.DF"}), F(273, {"TWICE", S(T(307))}) + " <REGION MONTH>", F(274, {"UNITS * 2 + 1"}),
      F(276, {"TWICE"})});
  // The formula reads the cell set above: 42 * 2 + 1 = 85.
  EXPECT_EQ(Run({q + "TWICE(REGION 1 MONTH 5)"}).data, std::vector<Value>{Long(85)});
  Ok({"UNITS(REGION 1 MONTH 5)=-", T(300)});
  EXPECT_EQ(Run({q + "UNITS(REGION 1 MONTH 5)"}).data, std::vector<Value>{Value::NA()});
}

TEST_F(ServerRequests, TextValuesSpanLinesInsideTheirApostrophes) {
  Ok({F(219, {"SALES.DF"}), F(271, {"NOTE", S(T(311))}) + " <REGION>", F(276, {"NOTE"})});
  Ok({"NOTE(REGION 1)=-", "-", "'first-", "it\\'s a \\\\ second'", "NOTE(REGION 2)=-", "-", "'one'"});
  std::string q = T(278);
  Reply r = Run({q + "NOTE(REGION 1)", q + "NOTE(REGION 2)"});
  // A value of two lines comes back as a text, a value of one line as a line.
  EXPECT_EQ(r.data, (std::vector<Value>{Value::Text({"first", "it's a \\ second"}), Line("one")}));
}

TEST_F(ServerRequests, FlagsTakeYesAndNo) {
  Ok({F(219, {"SALES.DF"}), F(271, {"FLAG", S(T(307))}) + " <REGION>", F(276, {"FLAG"}),
      F(200, {"FLAG", 0.0, int32_t(1)}), F(200, {"FLAG", 1.0, int32_t(2)})});
  Ok({"FLAG(REGION 1)=-", "-", T(333), "FLAG(REGION 2)=-", "-", T(334)});
  std::string q = T(278);
  // The words are stored as integers: T(333) reads back as 1 and T(334) as 0.
  EXPECT_EQ(Run({q + "FLAG(REGION 1)", q + "FLAG(REGION 2)"}).data, (std::vector<Value>{Long(1), Long(0)}));
}

TEST_F(ServerRequests, AssignmentRefusals) {
  // A wrong position or an unknown variable refuses an assignment, although a query for the same
  // cell merely answers no data. In the row with two assignments the first is valid and must be
  // undone when the second fails.
  const Lines cases[] = {
      {"UNITS(REGION 1 MONTH 5)=-", "'text'"},      // a text for an integer
      {"UNITS(REGION 9 MONTH 5)=-", "1"},           // outside the dimension
      {"NOSUCH(REGION 1)=-", "1"},
      {"UNITS(REGION 1 MONTH 5)=-", "1.5"},         // a number for an integer
      {"UNITS(REGION 1 MONTH 5)=-", "1", "UNITS(REGION 2 MONTH 5)=-", "x"},
      {"UNITS(REGION 1 MONTH 5)=-", "-", "'open-", "still open"},
      {"UNITS(REGION 1 MONTH 5)=-"},                // the script ends in a continuation
  };
  for (const auto &c : cases) Refused(c);
}

TEST_F(ServerRequests, AssignmentToAnOpenDimensionFillsItsStatus) {
  // The assignment writes to all the positions in the status, here months 2, 3 and 4. Months 1 and
  // 5 are read back as well to show that nothing outside it was touched.
  Ok({"LIMIT MONTH TO -", "2 UPTO 4", "UNITS(REGION 1 MONTH " + F(281, {"MONTH"}) + ")=-", "9"});
  std::string q = T(278);
  Reply r = Run({q + "UNITS(REGION 1 MONTH 1)", q + "UNITS(REGION 1 MONTH 3)", q + "UNITS(REGION 1 MONTH 5)"});
  EXPECT_EQ(r.data, (std::vector<Value>{Value::NA(), Long(9), Value::NA()}));
}

TEST_F(ServerRequests, ExpressionsAreDescribedAndComputed) {
  Ok({"UNITS(REGION 2 MONTH 3)=-", "10"});
  // Each expression is preceded by the number of lines it takes, so the third, announced as 2,
  // consists of "UNITS +" and "NOSUCH". The fourth is a single empty line.
  Reply r = Run({T(258), "1-", "UNITS / 4-", "1-", "UNITS + 1-", "2-", "UNITS +-", "NOSUCH-", "1-", "-",
                 T(402)});
  ASSERT_FALSE(r.refused) << r.error;
  ASSERT_GE(r.data.size(), 8u);
  // Dividing an integer variable gives type 3072, while adding an integer keeps type 2048, as the
  // next check shows.
  EXPECT_EQ(std::vector<Value>(r.data.begin(), r.data.begin() + 4),
            (std::vector<Value>{Long(1), Long(3072), Long(4), Value::Text({"REGION", "MONTH"})}));
  EXPECT_EQ(std::vector<Value>(r.data.begin() + 4, r.data.begin() + 8),
            (std::vector<Value>{Long(1), Long(2048), Long(1), Value::Text({"REGION", "MONTH"})}));
  // An expression that can't be read starts its answer with 0 and leaves the script accepted. Its
  // answer is shorter than the four values of a good one: the third starts at index 8 and the
  // fourth at index 10.
  EXPECT_EQ(r.data[8], Long(0));
  EXPECT_EQ(r.data[10], Long(0));
  // A query can take an expression in place of a variable name, spread over continued lines, with
  // the cell's position after it: 10 / 4 = 2.5.
  r = Run({T(278) + T(257) + "-", "UNITS /-", "4-", "REGION 2 MONTH 3)"});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Number(2.5)});
  r = Run({T(258), "1-", "3 * 4-", T(402)});
  // An expression built from constants has no dimensions, so the fourth value is NA.
  EXPECT_EQ(r.data, (std::vector<Value>{Long(1), Long(2048), Long(1), Value::NA()}));
}

TEST_F(ServerRequests, DestroyRemovesWhatNothingUses) {
  // A dimension can't be destroyed while a variable is based on it, so UNITS has to go first, as
  // the next two steps do.
  Refused({F(219, {"SALES.DF"}), "DESTROY REGION"});  // UNITS uses it
  Ok({F(219, {"SALES.DF"}), "DESTROY UNITS"});
  Ok({F(219, {"SALES.DF"}), "DESTROY REGION"});
  EXPECT_EQ(server.DimensionCount("REGION"), -1);
  Refused({"DESTROY REGION"});
}

TEST_F(ServerRequests, NamesMaySoundLikeCommandWords) {
  // STATUS, ALL and VALUE are command words as well as names here, so a word has to be understood
  // from its place in the statement.
  Ok({F(219, {"SALES.DF"}), F(279, {"STATUS"}) + T(311), F(276, {"STATUS"}), F(219, {"SALES.DF"}),
      F(279, {"ALL"}) + T(307), F(276, {"ALL"}), F(219, {"SALES.DF"}),
      F(271, {"VALUE", S(T(307))}) + " <STATUS ALL>", F(276, {"VALUE"})});
  Ok({F(288, {"STATUS", "OPEN"}), F(288, {"ALL", "3"}), "VALUE(STATUS 1 ALL 2)=-", "5"});
  std::string q = T(278);
  // The statements take effect in order: the query still finds the 5 at position 2 of ALL, then
  // the elements are deleted, and the count that follows is 0.
  Reply r = Run({"LIMIT ALL TO -", "2", q + "VALUE(STATUS 1 ALL " + F(281, {"ALL"}) + ")", F(296, {"ALL"}),
                 F(286, {"ALL"})});
  ASSERT_FALSE(r.refused) << r.error;
  EXPECT_EQ(r.data, (std::vector<Value>{Long(5), Long(0)}));
  r = Run({T(297), "STATUS-", T(402), F(285, {"STATUS", "STATUS", "'", "OPEN", "'"})});
  // Five values describe STATUS, a count and a group of four, and the sixth is the position of
  // OPEN, counted from 0.
  EXPECT_EQ(r.data.size(), 6u);
  EXPECT_EQ(r.data[5], Long(0));
}

// Every name the data manager's store can make is a name here when written as a literal:
// the reserved word, the longest names, double-byte names. A bare word still has to be a
// plain name, and control characters or overlong names never are.
TEST_F(ServerRequests, AnyStoreNameIsANameWhenQuoted) {
  const std::string dbcs = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\x82\xA0";  // 40 double-byte characters, 80 bytes
    return s;
  }();
  const std::string longest(255, 'L');
  struct Row { std::string name; };
  // FORMULA and formula are the same name to the server, so the DESTROY at the end of each round
  // is needed before the next row can be defined.
  for (const Row &r : {Row{"FORMULA"}, Row{"formula"}, Row{dbcs}, Row{longest}, Row{"A B"}, Row{"1ST"}}) {
    // The script lines carry the quoted form, while DimensionCount takes the bare name.
    const std::string q = QuoteLiteral(r.name);
    Ok({F(219, {"SALES.DF"}), F(279, {S(q)}) + T(311), F(275, {S(q)}), F(276, {S(q)})});
    EXPECT_EQ(server.DimensionCount(r.name), 0) << r.name;
    Ok({F(283, {S(q), "RENAMED"})});
    EXPECT_EQ(server.DimensionCount(r.name), -1) << r.name;
    // The quoted name has to work as the target of a rename, as the object being changed and as a
    // second name.
    Ok({F(283, {"RENAMED", S(q)}), F(282, {S(q)}), F(275, {S(q)})});
    Ok({F(219, {"SALES.DF"}), "DESTROY " + q});
  }
  // A variable whose name must be quoted takes values through an assignment that starts
  // with the literal.
  Ok({F(219, {"SALES.DF"}), F(271, {"'FORMULA'", S(T(307))}) + " <REGION>", F(276, {"'FORMULA'"})});
  // North and NORTH are different elements, so this add isn't a duplicate. The new element goes to
  // the end, and REGION 1 is still NORTH.
  Ok({F(288, {"REGION", "North"}), "'FORMULA'(REGION 1)=-", "7"});
  Reply v = Run({T(278) + "'FORMULA'(REGION 1)"});
  ASSERT_FALSE(v.refused) << v.error;
  EXPECT_EQ(v.data, (std::vector<Value>{Long(7)}));
  // One bare use is enough to refuse: the first row quotes the name on its closing line but not on
  // the line that opens the definition.
  const Lines refused[] = {
      {F(219, {"SALES.DF"}), F(279, {"FORMULA"}) + T(311), F(276, {"'FORMULA'"})},
      {F(219, {"SALES.DF"}), F(279, {S(QuoteLiteral(std::string(256, 'L')))}) + T(311)},
      {F(219, {"SALES.DF"}), F(279, {"'A\\tB'"}) + T(311)},
      {F(283, {"REGION", "FORMULA"})},
      {F(282, {"REGION"}), F(275, {"FORMULA"})},
  };
  for (const auto &c : refused) Refused(c);
}

TEST_F(ServerRequests, MalformedScriptsAreRefusedWhole) {
  // Each row starts with a valid add, so passing means the server took that add back as well as
  // rejecting the bad line. The row with an embedded line break checks that one script line can't
  // smuggle in a second statement.
  const Lines cases[] = {
      {"ELEMENT ADD REGION 'A'", "FROBNICATE"},
      {"ELEMENT ADD REGION 'A'", std::string(5000, 'x')},
      {"ELEMENT ADD REGION 'A'", "ELEMENT ADD REGION 'B' EXTRA"},
      {"ELEMENT ADD REGION 'A'", "ELEMENT ADD REGION 'B'\nELEMENT DELETE REGION ALL"},
      {"ELEMENT ADD REGION 'A'", "ELEMENT ADD REGION \\'B"},
      {"ELEMENT ADD REGION 'A'", "VALUE UNITS(REGION 1 MONTH"},
      {"ELEMENT ADD REGION 'A'", "(", ")"},
      {"ELEMENT ADD REGION 'A'", ";"},
  };
  for (const auto &c : cases) Refused(c);
}

TEST_F(ServerRequests, AFailedAllocationRefusesTheScriptAndChangesNothing) {
  // The third statement addresses REGION 5, the 'A' added two lines earlier, so later statements
  // depend on earlier ones in the same script and a failure can strike at different stages.
  Lines script = {"ELEMENT ADD REGION 'A'", "ELEMENT ADD REGION 'B'", "UNITS(REGION 5 MONTH 1)=-", "3",
                  F(287, {"MONTH", int32_t(2)})};
  // Fails the first allocation, then the second on a new attempt, and so on, until a run gets
  // through without reaching the failing one. Refused runs must leave the dump unchanged, so each
  // attempt starts from the same state.
  for (int n = 1;; ++n) {
    std::string before = server.Dump();
    FailNthAllocation(n);
    // Calls the server directly because the Run helper would validate while the failure is still
    // armed. It is switched off with 0 before anything else is checked.
    Reply r = server.Run(script, 0);
    FailNthAllocation(0);
    ASSERT_EQ(server.Validate(), nullptr);
    if (!r.refused) break;
    EXPECT_EQ(server.Dump(), before) << "allocation " << n;
    // Stops the loop if the script keeps being refused, which would otherwise go on without end.
    ASSERT_LT(n, 500);
  }
  // Four elements plus two: the accepted run was applied exactly once and the refused attempts
  // left nothing behind.
  EXPECT_EQ(server.DimensionCount("REGION"), 6);
}

TEST_F(ServerRequests, ContextScriptsSaveAndLoadStatuses) {
  const std::string ctx = "_DM_IL00C00005";
  // Statuses end with their script, but a context keeps what was saved in it, so the scripts that
  // follow can load the positions 3 and 1.
  Ok({"LIMIT REGION TO -", "3,1", F(201, {S(ctx)}), F(206, {S(ctx), "REGION"}), F(204, {S(ctx), "REGION"})});
  EXPECT_EQ(server.ContextGetCount(0, ctx, "REGION"), 2);
  // The last two arguments of template 253 are the first and last saved entries to load, counted
  // from 1. Entries 1 to 2 give 3 and 1, entries 2 to 2 give position 1, which is NORTH, and 1 to
  // 0 is an empty range.
  Reply r = Run({F(253, {S(ctx), "REGION", int32_t(1), int32_t(2)}), "STATUS REGION 2147483647"});
  EXPECT_EQ(r.data, (std::vector<Value>{Long(3), Long(1)}));
  r = Run({F(253, {S(ctx), "REGION", int32_t(2), int32_t(2)}), F(266, {"REGION"})});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({"NORTH"})});
  r = Run({F(253, {S(ctx), "REGION", int32_t(1), int32_t(0)}), F(266, {"REGION"})});
  EXPECT_EQ(r.data, std::vector<Value>{Value::Text({})});
  // A status may hold a position twice, as the names test shows, but it can't be saved into a
  // context that way.
  Refused({"LIMIT REGION TO -", "1,1", F(201, {"C2"}), F(206, {"C2", "REGION"})});  // a value twice
  Refused({F(253, {S(ctx), "REGION", int32_t(1), int32_t(3)})});
  Refused({F(253, {"NOSUCH", "REGION", int32_t(1), int32_t(1)})});
  // Contexts belong to their session.
  SessionId other = server.OpenSession();
  EXPECT_TRUE(server.Run({F(253, {S(ctx), "REGION", int32_t(1), int32_t(1)})}, other).refused);
  // Deleting an element closes up the saved statuses.
  Ok({F(287, {"REGION", int32_t(1)})});
  r = Run({F(253, {S(ctx), "REGION", int32_t(1), int32_t(1)}), "STATUS REGION 10"});
  // The saved entries were 3 and 1. With element 1 deleted its entry disappears and the old
  // position 3 becomes 2.
  EXPECT_EQ(r.data, std::vector<Value>{Long(2)});
}

// The LIMIT text of a window of entries (0-based, -1 NA) exactly as the data manager writes
// it: a mode-0 head; items "v" or "v UPTO w" joined by commas; a line is cut before it would
// reach 80 characters ("-" in place of its last comma); the 150th item opens a continuation
// statement (the line before loses its comma, a mode-2 head follows it); 328 for no entries.
Lines LimitText(const std::string &dim, const std::vector<int32_t> &e) {
  Lines out = {"LIMIT " + dim + " TO -"};
  if (e.empty()) {
    out.push_back(T(328));
    return out;
  }
  std::string line;
  int items = 0;
  bool pending = false;
  for (size_t j = 0; j < e.size(); ++j) {
    // The item that brings the count to 150 isn't added to the current statement but starts the
    // next one. The first statement therefore holds 149 items; a later one can hold 150, because
    // its opening item was handled before the count restarted.
    if (++items == 150) pending = true;
    // Entries are 0-based and the text is 1-based, so w is also the 0-based value the next entry
    // must have to extend the run. For {0, 1, 2, 5, 7, 8} this gives "1 UPTO 3", "6" and "8 UPTO
    // 9". NA is -1 and becomes 0, so an NA followed by entry 0 is written as the run "0 UPTO 1".
    int32_t v = e[j] + 1, w = v;
    while (j + 1 < e.size() && e[j + 1] == w) w = e[++j] + 1;
    std::string item = std::to_string(v) + (w != v ? " " + T(327) + " " + std::to_string(w) : "") + ",";
    // The item's own comma is counted, so a line stays at 79 characters or fewer. The comma is
    // later replaced or dropped, which doesn't lengthen the line.
    if (line.size() + item.size() >= 80 || pending) {
      if (!pending) {
        line.back() = '-';
      } else {
        line.pop_back();
        items = 0;
      }
      out.push_back(line);
      line.clear();
    }
    line += item;
    if (pending) {
      // Goes out after the finished line and before the line that holds the current item, so the
      // opening item of the new statement ends up below its head.
      out.push_back("LIMIT " + dim + " ADD -");
      pending = false;
    }
  }
  // There is at least one entry here, so the line isn't empty and ends in a comma, which has to go
  // because nothing follows it.
  line.pop_back();
  out.push_back(line);
  return out;
}

TEST_F(ServerRequests, TheLimitTextOfEveryWindowShapeReadsBackExactly) {
  // Template 288 on an integer dimension adds a count, here 2000 elements, enough for the largest
  // position used below.
  Ok({F(219, {"SALES.DF"}), F(279, {"BIG"}) + T(307), F(276, {"BIG"}), F(288, {"BIG", "2000"})});
  std::vector<std::vector<int32_t>> cases = {{0, 1, 2, 5, 7, 8}, {}, {1999}, {3, 2, 1, 0}};
  // The sizes sit on both sides of the 150-item limit: 149 fits in one statement, 150 is the first
  // that needs a second. Taking just the even entries keeps neighbours from merging into runs, so
  // entries and items are equal in number.
  for (int n : {149, 150, 151, 200, 500}) {
    std::vector<int32_t> isolated;
    for (int i = 0; i < n; ++i) isolated.push_back(2 * i);
    cases.push_back(isolated);
  }
  std::vector<int32_t> run(2000);
  for (int i = 0; i < 2000; ++i) run[i] = i;
  // The opposite extreme: 2000 consecutive entries shrink to the single item "1 UPTO 2000".
  cases.push_back(run);
  for (const auto &e : cases) {
    SCOPED_TRACE(e.size());
    Lines script = LimitText("BIG", e);
    for (const auto &l : script) EXPECT_LT(l.size(), 80u) << l;
    // The status is saved under the same context name in each round, so the read below also shows
    // that a new save replaces the previous one.
    script.insert(script.end(), {F(201, {"K"}), F(206, {"K", "BIG"}), F(204, {"K", "BIG"})});
    Ok(script);
    // For the empty window this asks for entries 1 to 0, the empty range.
    Reply r = Run({F(253, {"K", "BIG", int32_t(1), static_cast<int32_t>(e.size())}), "STATUS BIG 2147483647"});
    ASSERT_FALSE(r.refused) << r.error;
    std::vector<Value> want;
    for (int32_t v : e) want.push_back(Long(v + 1));
    EXPECT_EQ(r.data, want);
  }
  // 200 isolated positions: 149 items, then a continuation of 51.
  std::vector<int32_t> e200;
  for (int i = 0; i < 200; ++i) e200.push_back(2 * i);
  Lines t = LimitText("BIG", e200);
  EXPECT_EQ(std::count(t.begin(), t.end(), "LIMIT BIG ADD -"), 1);
  // A window with NA reads as an empty name line, in place.
  Lines names = LimitText("REGION", {-1, 0, 3});
  // NA is written as 0, and entry 0 follows it directly, so the two merge into "0 UPTO 1"; entry 3
  // becomes 4.
  EXPECT_EQ(names[1], "0 " + T(327) + " 1,4");
  names.push_back(F(266, {"REGION"}));
  EXPECT_EQ(Run(names).data, std::vector<Value>{Value::Text({"", "NORTH", "WEST"})});
}

TEST(ServerRegistry, OneServerPerDatabaseName) {
  // The registry outlives a single test, so it is emptied before use and again at the end to keep
  // servers from leaking between tests.
  ForgetServers();
  // Sales and SALES must yield the same server object, since database names are compared without
  // regard to case.
  auto a = ServerNamed("Sales"), b = ServerNamed("SALES"), c = ServerNamed("Other");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  ForgetServers();
}

TEST(ServerScripted, RecordsScriptsAndAnswersInTurn) {
  ScriptedResponder r;
  Reply one;
  one.data.push_back(Value::Long(5));
  r.Queue(one);
  r.QueueRefusal("no");
  EXPECT_EQ(r.Run({"A", "B-"}, 0).data, one.data);
  EXPECT_TRUE(r.Run({"C"}, 0).refused);
  // Nothing is queued for the third run, and the responder then answers with an accepted reply.
  // All three scripts are recorded, the refused one included.
  EXPECT_FALSE(r.Run({"D"}, 0).refused);
  ASSERT_EQ(r.scripts.size(), 3u);
  EXPECT_EQ(r.scripts[0], (Lines{"A", "B-"}));
}

}  // namespace

namespace {

// A cell's text is marked as a cell value (the client gets it as one line object), and the
// text of the largest double reads as the largest double.
TEST_F(ServerRequests, CellTextsAreMarkedAndTheLargestNumberTextReads) {
  Ok({F(219, {"SALES.DF"}), F(271, {"NOTE", S(T(311))}) + " <REGION>", F(276, {"NOTE"})});
  Ok({"NOTE(REGION 1)=-", "-", "'first-", "second'"});
  Reply r = Run({T(278) + "NOTE(REGION 1)"});
  ASSERT_EQ(r.data.size(), 1u);
  EXPECT_TRUE(r.data[0].cellText);
  r = Run({T(297), "REGION-", T(402)});
  ASSERT_GE(r.data.size(), 3u);
  // Index 2 is the DF name in the description of REGION. It is text too, but it doesn't come from
  // a cell and so isn't marked.
  EXPECT_FALSE(r.data[2].cellText);

  Ok({F(219, {"SALES.DF"}), F(271, {"BIG", S(T(309))}) + " <REGION>", F(276, {"BIG"})});
  // Worked out literally, 2 * 2**1023 is 2**1024, just above the largest double. It is what that
  // double's mantissa becomes when rounded to 14 decimals, so this spelling has to read as
  // DBL_MAX. The third text is below the normal range and must come back as a subnormal number.
  Ok({"BIG(REGION 1)=-", "2.00000000000000*2**1023", "BIG(REGION 2)=-", "-2.00000000000000*2**1023",
      "BIG(REGION 3)=-", "1.15052360631188*2**-1030"});
  r = Run({T(278) + "BIG(REGION 1)", T(278) + "BIG(REGION 2)", T(278) + "BIG(REGION 3)"});
  EXPECT_EQ(r.data, (std::vector<Value>{Value::Number(DBL_MAX), Value::Number(-DBL_MAX),
                                        Value::Number(std::ldexp(1.15052360631188, -1030))}));
  // Beyond the largest double stays refused.
  Refused({"BIG(REGION 1)=-", "1.00000000000000*2**1024"});
}

// Number texts as the data manager writes them (and other plain decimals) read as strtod
// and ldexp read them, whatever path the reading takes.
TEST_F(ServerRequests, NumberTextsReadAsStrtodReadsThem) {
  Ok({F(219, {"SALES.DF"}), F(271, {"NUM", S(T(309))}) + " <REGION>", F(276, {"NUM"})});
  // Chosen for their shapes: signed zeros, no decimal point, leading zeros, a plus sign, and more
  // digits than the 15 that the generated texts carry.
  std::vector<std::string> mantissas = {"0.0", "-0.0", "5", "-7.5", "007.25", "1.00000000000000", "2.00000000000000",
                                        "9.99999999999999", "1.23456789012345", "0.123456789012345",
                                        "1.234567890123456", "12345678901234567", "+3.5", "0.000000000000001"};
  // A fixed seed for the xorshift step below, so the same 600 mantissas are tried on each run and
  // a failure can be repeated.
  uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 600; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Adding 100000000000000 and dropping the leading 1 pads the fraction with zeros to 14 digits:
    // 42 becomes 100000000000042 and then "00000000000042".
    std::string m = std::to_string(x % 10) + "." + std::to_string(100000000000000ULL + x / 10 % 100000000000000ULL).substr(1);
    mantissas.push_back((x & 1) ? "-" + m : m);
  }
  for (const std::string &m : mantissas)
    for (int e : {0, -1, 7, -1022, 900}) {
      const std::string text = m + "*2**" + std::to_string(e);
      Ok({"NUM(REGION 2)=-", text});
      Reply r = Run({T(278) + "NUM(REGION 2)"});
      ASSERT_EQ(r.data.size(), 1u);
      // The expected value takes the same two steps, strtod for the mantissa and ldexp for the
      // exponent. With exponent -1022 and a mantissa below 1 the result is subnormal, where the
      // scaling itself may round.
      const double want = std::ldexp(std::strtod(m.c_str(), nullptr), e);
      ASSERT_EQ(r.data[0], Value::Number(want)) << text;
      // 0.0 and -0.0 compare equal as doubles, so a lost minus sign would pass the check above and
      // needs this one.
      EXPECT_EQ(std::signbit(r.data[0].number), std::signbit(want)) << text;
    }
}

// Value queries and assignments in a row read each name once; a statement between them that
// renames an object is heard by the queries after it.
TEST_F(ServerRequests, QueriesAfterARenameFindTheNewNames) {
  Ok({F(219, {"SALES.DF"}), F(271, {"NUM", S(T(309))}) + " <REGION>", F(276, {"NUM"})});
  // The queries before each rename make the server look the names up, so a result remembered from
  // then would show as a wrong answer afterwards. The old variable name, and later the old
  // dimension name, must give no data, while the cell's 5 is still found under the new names.
  Reply r = Run({"NUM(REGION 1)=-", "5", T(278) + "NUM(REGION 1)", F(283, {"NUM", "OTHER"}), T(278) + "NUM(REGION 1)",
                 T(278) + "OTHER(REGION 1)", F(283, {"REGION", "AREA"}), T(278) + "OTHER(REGION 1)",
                 T(278) + "OTHER(AREA 1)"});
  ASSERT_FALSE(r.refused) << r.error;
  EXPECT_EQ(r.data, (std::vector<Value>{Value::Number(5), Value::NoData(Value::kNoDataUnknown), Value::Number(5),
                                        Value::NoData(Value::kNoDataUnknown), Value::Number(5)}));
  // An assignment after the rename refuses the old name and takes the new one.
  Refused({T(278) + "OTHER(AREA 1)", F(283, {"OTHER", "NUM"}), "OTHER(AREA 1)=-", "6"});
  Ok({T(278) + "OTHER(AREA 1)", F(283, {"OTHER", "NUM"}), "NUM(AREA 1)=-", "6"});
}

}  // namespace
