// Cells named by paired lists: a client defines dimensions and variables and writes and
// reads cells of every type through DM_ functions alone; the exact query lines of defined
// and own lists, the pair checks, several variables in one script, and calls whose cells
// lie in two databases, refused before anything is sent.
#include "var_fixture.h"

namespace {
using namespace edmtest;

// Helpers that build dimensions, cells and value lists by handle in the fixture's heap; the tests
// don't destroy what they return. Cell() takes either a variable, whose defined dimension list is
// used, or a handle list from Dims(), which makes an own list.
class VarPairs : public VarTest {
 protected:
  // Creates a text dimension with elements named after it and numbered from 1, so Dim(dfh, "B", 2)
  // holds B1 and B2. A cell position counts from 0, so position 0 means B1.
  uint32_t Dim(uint32_t dfHandle, const char *name, int elements) {
    const uint32_t d = DM_DimCreate(dfHandle, name, nullptr, DM_ELTYPE_TEXT, 0, 0);
    EXPECT_NE(d, 0u) << testing::PrintToString(Errors());
    for (int i = 1; i <= elements; ++i) {
      const std::string e = std::string(name) + std::to_string(i);
      const uint32_t line = DM_ObjCopy(BDM_TextLineCreate(e.c_str(), 0, heap, 0, 0, 0)->handle, heap);
      EXPECT_EQ(DM_DimElInsert(d, -1, line, 0), 0) << testing::PrintToString(Errors());
    }
    return d;
  }
  uint32_t Dims(std::initializer_list<uint32_t> dims) {
    // Inserting at -1 appends, so the list keeps the order of the arguments; the query lines
    // checked below depend on that order.
    const uint32_t l = DM_HandleListCreate(DM_CLASS_DIM, 0, heap);
    for (uint32_t d : dims) DM_HandleListInsert(l, -1, d);
    return l;
  }
  // A paired list of the source with the given positions (-1 open).
  uint32_t Cell(uint32_t source, std::initializer_list<int32_t> positions) {
    const uint32_t pl = DM_PairedListCreate(source, 0, DM_LIST_NAALLOWED, heap);
    EXPECT_NE(pl, 0u) << testing::PrintToString(Errors());
    int32_t n = 0;
    // Positions go in by the order of the source's dimensions, not by name: over Dims({c, b}) the
    // pair {2, 1} sets C to 2 and B to 1.
    for (int32_t p : positions) EXPECT_EQ(DM_PairedListSetNthIndex(pl, n++, p), 0) << testing::PrintToString(Errors());
    return pl;
  }
  uint32_t List(std::initializer_list<uint32_t> pls) {
    const uint32_t l = DM_HandleListCreate(DM_CLASS_PAIREDLIST, 0, heap);
    for (uint32_t p : pls) DM_HandleListInsert(l, -1, p);
    return l;
  }
  uint32_t Values(std::initializer_list<DM_DATA> values) {
    HANDLE_REC_struct *l = BDM_DataListCreate(heap, 0, 0);
    for (DM_DATA v : values) BDM_DataListAppend(l, &v, 0);
    return l->handle;
  }
  // The value carries just the handle of a script in the fixture's heap, so it is usable as long
  // as that heap lives.
  DM_DATA Text(const char *t) {
    DM_DATA v;
    DM_PDataFromHandle(DM_ScriptCreate(t, 0, heap), &v);
    return v;
  }
  static std::string TextOf(DM_DATA v) {
    // The status of the extraction is not checked. Starting with an empty buffer means a call that
    // writes nothing yields an empty string instead of random bytes.
    char buf[256] = "";
    DM_TextExtractStr(DM_DataToHandle(v), 0, -1, buf, sizeof buf);
    return buf;
  }
};

TEST_F(VarPairs, EveryTypeWrittenAndReadBackCellByCell) {
  const uint32_t b = Dim(dfh, "B", 2), c = Dim(dfh, "C", 5);
  const uint32_t bc = Dims({b, c});
  const uint32_t num = DM_VarCreate(dfh, "NUM", nullptr, 3072, bc, nullptr, 0, 0, 0, NA(), NA(), 0);
  const uint32_t lng = DM_VarCreate(dfh, "LNG", nullptr, 2048, bc, nullptr, 0, 0, 0, NA(), NA(), 0);
  const uint32_t txt = DM_VarCreate(dfh, "TXT", nullptr, 3, bc, nullptr, 0, 0, 0, NA(), NA(), 0);
  // Limits of 0 and 1 are what sets this variable apart from LNG, which has the same data type
  // 2048: such a variable is sent as YES or NO, yet its values stay the longs 1 and 0 for the
  // caller.
  const uint32_t flg = DM_VarCreate(dfh, "FLG", nullptr, 2048, bc, nullptr, 0, 0, 0, Long(0), Long(1), 0);
  ASSERT_NE(flg, 0u) << testing::PrintToString(Errors());
  struct Write {
    uint32_t var;
    int32_t pb, pc;
    DM_DATA value;
  };
  const Write writes[] = {
      {num, 0, 4, 10.0},        {num, 1, 2, -0.75},         {num, 0, 0, NA()},
      {lng, 0, 4, Long(42)},    {lng, 1, 2, Long(-7)},      {txt, 0, 4, Text("it's\nA\\B")},
      {txt, 1, 2, Text("")},    {flg, 0, 4, Long(1)},       {flg, 1, 2, Long(0)},
  };
  // The cells are all written before the first is read, so a write that landed on the wrong cell
  // of the same variable would show up as a wrong value later. The variable argument is 0 because
  // the paired list already names the variable.
  for (const Write &w : writes) {
    const uint32_t cell = Cell(w.var, {w.pb, w.pc});
    ASSERT_EQ(DM_VarSetValue(0, cell, w.value, 0), 0) << testing::PrintToString(Errors());
  }
  // Each cell read alone, then all in one script.
  std::vector<uint32_t> cells;
  for (const Write &w : writes) cells.push_back(Cell(w.var, {w.pb, w.pc}));
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    const DM_DATA got = DM_VarGetValue(0, cells[i], heap);
    const DM_DATA want = writes[i].value;
    // The kind of the written value picks the comparison. NA is a NaN code and can't be tested for
    // equality, and a text comes back as another object, so its characters are compared and not
    // its handle.
    if (IsNAValue(want)) {
      EXPECT_TRUE(IsNAValue(got));
    } else if (DM_DataGetDataClass(want) == DM_DATACLASS_HANDLE) {
      EXPECT_EQ(TextOf(got), TextOf(want));
    } else if (DM_DataGetDataClass(want) == DM_DATACLASS_LONG) {
      EXPECT_EQ(DM_DataToLong(got), DM_DataToLong(want));
    } else {
      EXPECT_EQ(got, want);
    }
  }
  const size_t sent = Sent();
  // Entries 0, 3, 5 and 7 of the write table are the cells at positions {0, 4} of NUM, LNG, TXT
  // and FLG. The four go out as four lines of one script, hence one more transmission, and the
  // answers come back in list order.
  const uint32_t all = DM_VarGetValues(0, List({cells[0], cells[3], cells[5], cells[7]}), heap);
  ASSERT_NE(all, 0u) << testing::PrintToString(Errors());
  EXPECT_EQ(Sent(), sent + 1);
  EXPECT_EQ(Last(), (Lines{"VALUE NUM(B 1 C 5)", "VALUE LNG(B 1 C 5)", "VALUE TXT(B 1 C 5)", "VALUE FLG(B 1 C 5)"}));
  ASSERT_EQ(DM_DataListGetCount(all), 4);
  DM_DATA v;
  DM_DataListGetNth(all, 0, &v);
  EXPECT_EQ(v, 10.0);
  DM_DataListGetNth(all, 2, &v);
  EXPECT_EQ(TextOf(v), "it's\nA\\B");
  DM_DataListGetNth(all, 3, &v);
  EXPECT_EQ(DM_DataToLong(v), 1);
  // A cell never written.
  EXPECT_TRUE(IsNAValue(DM_VarGetValue(lng, Cell(lng, {1, 4}), heap)));
}

TEST_F(VarPairs, QueryLinesAndPairChecks) {
  const uint32_t b = Dim(dfh, "B", 2), c = Dim(dfh, "C", 5);
  const uint32_t a = DM_VarCreate(dfh, "A", nullptr, 3072, Dims({b, c}), nullptr, 0, 0, 0, NA(), NA(), 0);
  const uint32_t other = DM_VarCreate(dfh, "O", nullptr, 3072, Dims({b, c}), nullptr, 0, 0, 0, NA(), NA(), 0);
  const uint32_t scalar = DM_VarCreate(dfh, "S", nullptr, 3072, 0, nullptr, 0, 0, 0, NA(), NA(), 0);
  ASSERT_NE(scalar, 0u);
  auto responder = Responder();
  // Queues one numeric reply so that the read can succeed, drops the value and returns the last
  // recorded script. A refused call would hand back the lines of the query before it, so
  // successive expectations have to differ.
  auto query = [&](uint32_t var, uint32_t pl) {
    kvserver::Reply r;
    r.data = {kvserver::Value::Number(1)};
    responder->Queue(r);
    (void)DM_VarGetValue(var, pl, heap);
    return responder->scripts.empty() ? Lines{} : responder->scripts.back();
  };
  // Positions are sent counted from 1: {0, 4} becomes B 1 C 5. A position of -1 is sent as OPEN of
  // that dimension.
  EXPECT_EQ(query(a, Cell(a, {0, 4})), (Lines{"VALUE A(B 1 C 5)"}));
  EXPECT_EQ(query(0, Cell(a, {0, -1})), (Lines{"VALUE A(B 1 C OPEN(C))"}));
  // An own list in another order: each dimension takes its own pair's position.
  const uint32_t own = Cell(Dims({c, b}), {2, 1});
  // The own list holds C at 2 and B at 1. The line follows the variable's order B, C and picks
  // positions by dimension, giving B 2 C 3 and not B 3 C 2.
  EXPECT_EQ(query(a, own), (Lines{"VALUE A(B 2 C 3)"}));
  const size_t before = responder->scripts.size();
  Clear();
  // In order: a list defined by another variable (4502), a list for a variable without dimensions
  // (4503), an own list that lacks C (4504), an own list with no variable to apply it to (4501),
  // and a heap of 0 (4511). None of them may add a script.
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(other, Cell(a, {0, 0}), heap)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(scalar, own, heap)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(a, Cell(Dims({b}), {0}), heap)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(0, own, heap)), DM_NODATA_CODE);
  EXPECT_EQ(DM_DataToNan(DM_VarGetValue(a, Cell(a, {0, 0}), 0)), DM_NODATA_CODE);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4502, 4503, 4504, 4501, 4511}));
  EXPECT_EQ(responder->scripts.size(), before);
  // The same checks on assignment.
  Clear();
  EXPECT_GE(DM_VarSetValue(other, Cell(a, {0, 0}), 1.0, 0), 1);
  EXPECT_EQ(DM_VarSetValue(a, Cell(a, {1, 4}), 2.0, 0), 0);
  // 2.0 is sent as mantissa times a power of two, 1.0 * 2**1, on a line of its own after the
  // target cell.
  EXPECT_EQ(responder->scripts.back(), (Lines{"A(B 2 C 5)=-", "1.00000000000000*2**1"}));
  EXPECT_EQ(Locations(), std::vector<uint16_t>{5502});
}

TEST_F(VarPairs, SeveralVariablesInOneScript) {
  const uint32_t b = Dim(dfh, "B", 2);
  // A single dimension handle is accepted where a list of dimensions could stand.
  const uint32_t x = DM_VarCreate(dfh, "X", nullptr, 2048, b, nullptr, 0, 0, 0, NA(), NA(), 0);
  const uint32_t y = DM_VarCreate(dfh, "Y", nullptr, 2048, b, nullptr, 0, 0, 0, NA(), NA(), 0);
  ASSERT_NE(y, 0u);
  Clear();
  kdm::ClearTranscript();
  ASSERT_EQ(DM_VarSetValues(0, List({Cell(x, {0}), Cell(y, {1})}), Values({Long(5), Long(6)}), 0, 1), 0)
      << testing::PrintToString(Errors());
  EXPECT_EQ(Last(), (Lines{"X(B 1)=-", "5", "Y(B 2)=-", "6"}));
  // One call gives one message, and its kind depends on how many different variables were written:
  // X and Y give VARSCHANGED, while two cells of X below give VARCHANGED.
  EXPECT_EQ(Messages(), std::vector<uint16_t>{DM_TASKMSG_VARSCHANGED});
  Clear();
  ASSERT_EQ(DM_VarSetValues(0, List({Cell(x, {0}), Cell(x, {1})}), Values({Long(7), Long(8)}), 0, 1), 0);
  EXPECT_EQ(Messages(), std::vector<uint16_t>{DM_TASKMSG_VARCHANGED});
  // X at position 1 holds 8 from the second call; Y at position 1 still holds the 6 from the
  // first, as the second call did not touch it.
  const uint32_t got = DM_VarGetValues(0, List({Cell(x, {1}), Cell(y, {1})}), heap);
  ASSERT_NE(got, 0u);
  DM_DATA v;
  DM_DataListGetNth(got, 0, &v);
  EXPECT_EQ(DM_DataToLong(v), 8);
  DM_DataListGetNth(got, 1, &v);
  EXPECT_EQ(DM_DataToLong(v), 6);
}

TEST_F(VarPairs, CellsOfTwoDatabasesAreRefusedBeforeAnythingIsSent) {
  const uint32_t b = Dim(dfh, "B", 2);
  const uint32_t x = DM_VarCreate(dfh, "X", nullptr, 2048, b, nullptr, 0, 0, 0, NA(), NA(), 0);
  // A database of its own with its own DF and dimension, so x and z are both valid and the sole
  // reason left for refusing the pair is that they belong to different databases.
  const uint32_t db2 = KDM_DBCreate(task, (server + "B").c_str());
  const uint32_t df2 = DM_DFAttach(db2, "OTHER", 0, 0, 0);
  const uint32_t b2 = Dim(df2, "B2", 2);
  const uint32_t z = DM_VarCreate(df2, "Z", nullptr, 2048, b2, nullptr, 0, 0, 0, NA(), NA(), 0);
  ASSERT_NE(z, 0u) << testing::PrintToString(Errors());
  const uint32_t two = List({Cell(x, {0}), Cell(z, {0})});
  // The setup above sent scripts itself. Clearing errors and transcript here is what makes the
  // final count of 0 sent scripts mean these two calls.
  Clear();
  kdm::ClearTranscript();
  EXPECT_EQ(DM_VarGetValues(0, two, heap), 0u);
  EXPECT_GE(DM_VarSetValues(0, two, Values({Long(1), Long(2)}), 0, 0), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{4624, 4724}));
  EXPECT_EQ(Sent(), 0u);
}

}  // namespace
