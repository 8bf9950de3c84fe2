// The checked interface of index lists: one row per check (a setup that fails exactly that
// check, the report it makes and the result), the flag check and the completed word, the
// content checks, and scripts of windows.
#include <functional>

#include "il_fixture.h"

namespace {
using namespace edmtest;

// Short names so that the tables below stay readable. The same words serve as requested flags and,
// combined with |, as the completed words expected from the flag check.
constexpr uint16_t kAll = DM_LIST_ALL, kAuto = DM_LIST_AUTOCONVERT, kCtx = DM_LIST_CONTEXT,
                   kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES, kPos = DM_LIST_POSITIONAL;
using V = std::vector<int32_t>;

// The tests share three lists: list, over dim5, holds 1 at position 0 and 3 at position 1; other
// has no dimension and starts empty; hl is a handle list that accepts index lists as children.
// dim5 has the values 0 to 4, so 5 is the first value out of range and 2 is the first position
// past the end of list. Many expected results depend on this content.
class IlChecked : public IlTest {
 protected:
  // Also called by hand once per table row, so it has to build a complete new state each time and
  // not rely on the previous one. Clear() comes last so that a test sees only the reports of its
  // own calls.
  void SetUp() override {
    IlTest::SetUp();
    list = DM_IndexListCreate(dim5->handle, 0, task);
    ASSERT_NE(list, 0u);
    ASSERT_EQ(DM_IndexListInsert(list, -1, 1), 0);
    ASSERT_EQ(DM_IndexListInsert(list, -1, 3), 0);
    hl = DM_HandleListCreate(0, 0x8000, task);
    other = DM_IndexListCreate(0, 0, task);
    Clear();
  }
  uint32_t list = 0, hl = 0, other = 0;

 public:
  // What a row's call works on.
  struct Fix {
    // A copy of the fixture's protected members in a public type, because the row functions are
    // plain lambdas outside the class and could not reach them otherwise.
    uint32_t list, hl, other, task, heap;
    HANDLE_REC_struct *dim5, *dim10;
  };
  // Copies the handles as they are now, so take it after SetUp(); an older Fix still names the
  // previous lists.
  Fix Here() const { return {list, hl, other, task, heap, dim5, dim10}; }
};

// One expected failure. The defaults of cls and severity fit the rows except the reported lookup
// miss, which gives -2 and 0x200 itself.
struct Row {
  const char *what;
  // Returns int64_t so that unsigned handles and negative int32_t results fit the same column
  // without changing value.
  std::function<int64_t(const IlChecked::Fix &)> call;
  // What the refused call returns: 0 where a handle is expected, 1 from the changing calls, -1
  // from the count. GetNth and Lookup use -2, because -1 already has a meaning there: the NA value
  // for one, not found for the other.
  int64_t result;
  // Tells which check refused the call. Rows may share it: the refused flag combinations of create
  // all report 5702.
  uint16_t location;
  int16_t kind;
  uint16_t message;
  int32_t cls = 8;
  uint16_t severity = 0x300;
};

TEST_F(IlChecked, EachCheckInItsOrder) {
  // A number used as a handle that the calls must refuse; other rows pass a real handle of the
  // wrong kind instead, such as hl.
  const uint32_t bad = 0x00C0FFEE;
  // The setup inside a lambda may change list first, by locking it or selecting all, so a row must
  // not depend on the rows before it. Example: "replace: held elsewhere" puts 3 at position 0
  // while position 1 already holds 3, which gives 6607.
  const Row rows[] = {
      // create
      {"create: bad heap", [](auto &) { return DM_IndexListCreate(0, 0, 0); }, 0, 5700, 0, 34},
      {"create: not a dimension", [](auto &t) { return DM_IndexListCreate(t.list, 0, t.task); }, 0, 5701, 0, 8},
      {"create: ALL asked", [](auto &t) { return DM_IndexListCreate(t.dim5->handle, kAll, t.task); }, 0, 5702, 2, 39},
      {"create: auto without dimension", [](auto &t) { return DM_IndexListCreate(0, kAuto, t.task); }, 0, 5702, 2, 39},
      {"create: NA with dimension", [](auto &t) { return DM_IndexListCreate(t.dim5->handle, kNA, t.task); }, 0, 5702, 2,
       39},
      {"create: auto and context", [](auto &t) { return DM_IndexListCreate(t.dim5->handle, kAuto | kCtx, t.task); }, 0,
       5702, 2, 39},
      {"create: context and duplicates",
       [](auto &t) { return DM_IndexListCreate(t.dim5->handle, kCtx | kDup, t.task); }, 0, 5702, 2, 39},
      {"create: auto on a private dimension",
       [](auto &t) { return DM_IndexListCreate(DM_TaskGetDimDim(t.task), kAuto, t.task); }, 0, 5702, 2, 39},
      // child create
      {"child: not a handle list", [](auto &t) { return DM_IndexListChildCreate(0, 0, t.list, -1); }, 0, 5800, 0, 5},
      {"child: takes no lists",
       [](auto &t) { return DM_IndexListChildCreate(0, 0, DM_HandleListCreate(7, 0, t.task), -1); }, 0, 5803, 0, 49},
      {"child: not a dimension", [](auto &t) { return DM_IndexListChildCreate(t.list, 0, t.hl, -1); }, 0, 5804, 0, 8},
      {"child: position", [](auto &t) { return DM_IndexListChildCreate(0, 0, t.hl, -2); }, 0, 5805, 0, 36},
      {"child: flags", [](auto &t) { return DM_IndexListChildCreate(0, kCtx, t.hl, -1); }, 0, 5806, 2, 39},
      // copy
      {"copy: not a list", [](auto &t) { return DM_IndexListCopy(t.hl, 0, t.task); }, 0, 9800, 0, 6},
      {"copy: bad heap", [](auto &t) { return DM_IndexListCopy(t.list, 0, 0); }, 0, 9801, 0, 34},
      {"copy: flags", [](auto &t) { return DM_IndexListCopy(t.list, kNA, t.task); }, 0, 9802, 2, 39},
      // destroy
      {"destroy: not a list", [=](auto &) { return DM_IndexListDestroy(bad); }, 1, 6000, 0, 6},
      {"destroy: locked", [](auto &t) { DM_ObjLock(t.list); return DM_IndexListDestroy(t.list); }, 1, 6003, 0, 39},
      // readers
      {"count: not a list", [=](auto &) { return DM_IndexListGetCount(bad); }, -1, 6100, 0, 6},
      {"dim: not a list", [=](auto &) { return DM_IndexListGetDim(bad); }, 0, 6200, 0, 6},
      {"nth: not a list", [=](auto &) { return DM_IndexListGetNth(bad, 0); }, -2, 6300, 0, 6},
      {"nth: position", [](auto &t) { return DM_IndexListGetNth(t.list, 2); }, -2, 6301, 0, 36},
      {"nth: negative", [](auto &t) { return DM_IndexListGetNth(t.list, -1); }, -2, 6301, 0, 36},
      // insert
      {"insert: not a list", [=](auto &) { return DM_IndexListInsert(bad, 0, 1); }, 1, 6400, 0, 6},
      {"insert: locked", [](auto &t) { DM_ObjLock(t.list); return DM_IndexListInsert(t.list, 0, 2); }, 1, 6402, 0, 39},
      {"insert: all", [](auto &t) { DM_IndexListSelectAll(t.list); return DM_IndexListInsert(t.list, 0, 2); }, 1, 6403,
       2, 27},
      {"insert: position", [](auto &t) { return DM_IndexListInsert(t.list, -2, 2); }, 1, 6404, 0, 36},
      {"insert: value 5", [](auto &t) { return DM_IndexListInsert(t.list, 0, 5); }, 1, 6405, 0, 36},
      {"insert: value -2", [](auto &t) { return DM_IndexListInsert(t.list, 0, -2); }, 1, 6405, 0, 36},
      {"insert: NA", [](auto &t) { return DM_IndexListInsert(t.list, 0, -1); }, 1, 6406, 2, 30},
      {"insert: held", [](auto &t) { return DM_IndexListInsert(t.list, 0, 3); }, 1, 6407, 2, 29},
      // expand
      {"expand: position", [](auto &t) { return DM_IndexListExpand(t.list, -2, 1, 2); }, 1, 8704, 0, 36},
      {"expand: value", [](auto &t) { return DM_IndexListExpand(t.list, 0, 1, 9); }, 1, 8705, 0, 36},
      {"expand: NA", [](auto &t) { return DM_IndexListExpand(t.list, 0, 1, -1); }, 1, 8706, 2, 30},
      {"expand: twice", [](auto &t) { return DM_IndexListExpand(t.list, 0, 2, 2); }, 1, 8707, 2, 29},
      {"expand: held", [](auto &t) { return DM_IndexListExpand(t.list, 0, 1, 1); }, 1, 8707, 2, 29},
      {"expand: n 0", [](auto &t) { return DM_IndexListExpand(t.list, 0, 0, 2); }, 1, 8708, 0, 42},
      // delete
      {"delete: not a list", [](auto &t) { return DM_IndexListDelete(t.hl, 0, 1); }, 1, 5900, 0, 6},
      {"delete: private", [](auto &t) {
         // The list is made through the EDM_ function in order to pass DM_OBJF_PRIVATE. It is
         // empty, so position 0 holds nothing either; the single report 5901 shows that the call
         // stops at the private check before it gets to the position.
         return DM_IndexListDelete(EDM_IndexListCreate(t.dim5, 0, t.heap, DM_OBJF_PRIVATE, 0, 0)->handle, 0, 1);
       }, 1, 5901, 0, 37},
      {"delete: position", [](auto &t) { return DM_IndexListDelete(t.list, 2, 1); }, 1, 5903, 0, 36},
      {"delete: n 0", [](auto &t) { return DM_IndexListDelete(t.list, 0, 0); }, 1, 5904, 0, 42},
      // replace
      {"replace: position", [](auto &t) { return DM_IndexListReplace(t.list, 2, 0); }, 1, 6604, 0, 36},
      {"replace: value", [](auto &t) { return DM_IndexListReplace(t.list, 0, 7); }, 1, 6605, 0, 36},
      {"replace: NA", [](auto &t) { return DM_IndexListReplace(t.list, 0, -1); }, 1, 6606, 2, 30},
      {"replace: held elsewhere", [](auto &t) { return DM_IndexListReplace(t.list, 0, 3); }, 1, 6607, 2, 29},
      // select all
      {"select: no dimension", [](auto &t) { return DM_IndexListSelectAll(t.other); }, 1, 6703, 0, 28},
      // lookup
      {"lookup: not a list", [=](auto &) { return DM_IndexListLookup(bad, 0, -1, 1, 0); }, -2, 6500, 0, 6},
      {"lookup: start", [](auto &t) { return DM_IndexListLookup(t.list, -1, -1, 1, 0); }, -2, 6501, 0, 36},
      {"lookup: n 0", [](auto &t) { return DM_IndexListLookup(t.list, 0, 0, 1, 0); }, -2, 6502, 0, 42},
      {"lookup: value", [](auto &t) { return DM_IndexListLookup(t.list, 0, -1, 5, 0); }, -2, 6503, 0, 36},
      {"lookup: not found, reported", [](auto &t) { return DM_IndexListLookup(t.list, 0, -1, 4, 1); }, -1, 6510, 2, 26,
       -2, 0x200},
      // script
      {"script: not a list", [=](auto &t) { return DM_IndexListToScript(bad, 0, -1, 0, t.task); }, 0, 8600, 0, 6},
      {"script: other dimension",
       [](auto &t) { return DM_IndexListToScript(t.list, 0, -1, t.dim10->handle, t.task); }, 0, 8602, 0, 8},
      {"script: no dimension at all", [](auto &t) { return DM_IndexListToScript(t.other, 0, -1, 0, t.task); }, 0, 8602, 0,
       8},
      {"script: start", [](auto &t) { return DM_IndexListToScript(t.list, 2, -1, 0, t.task); }, 0, 8603, 0, 36},
      {"script: n 0", [](auto &t) { return DM_IndexListToScript(t.list, 0, 0, 0, t.task); }, 0, 8604, 0, 42},
      {"script: bad heap", [](auto &t) { return DM_IndexListToScript(t.list, 0, -1, 0, 0); }, 0, 8605, 0, 34},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // Starts the row on new lists and an empty error record, since the row before may have locked
    // or filled its list.
    SetUp();
    const int64_t got = r.call(Here());
    EXPECT_EQ(got, r.result);
    // Compares the whole record, so a second report from the same call fails the row as well: a
    // refused call must stop at its first failed check. The last field, 193, is the same for the
    // whole table and is therefore not a column.
    EXPECT_EQ(Errors(), (std::vector<Err>{{r.location, r.kind, r.message, r.cls, r.severity, 193}}));
    // Undoes the DM_ObjLock of the "locked" rows while list still names that object; the next
    // SetUp() overwrites the handle.
    DM_ObjUnlock(list);
  }
}

// The check writes the completed word back through its pointer even when it refuses. Without a
// dimension these rows gain kDup, with one they gain kPos; the refused kAll stays as it was.
// Example: kNA with dim5 is refused, yet the word becomes kNA | kPos.
TEST_F(IlChecked, TheFlagCheckCompletesTheWord) {
  struct FlagRow {
    uint16_t asked;
    int dim;  // 0 none, 1 a dimension, 2 a private dimension
    bool accepted;
    uint16_t completed;
  } rows[] = {
      {0, 0, true, kDup},           {0, 1, true, kPos},
      {kAll, 1, false, kAll},       {kNA, 1, false, kNA | kPos},
      {kNA, 0, true, kNA | kDup},   {kAuto, 0, false, kAuto | kDup},
      {kCtx, 0, false, kCtx | kDup}, {kAuto, 1, true, kAuto | kPos},
      {kAuto, 2, false, kAuto | kPos}, {kCtx | kDup, 1, false, kCtx | kDup | kPos},
      {kAuto | kCtx, 1, false, kAuto | kCtx | kPos}, {kDup, 1, true, kDup | kPos},
  };
  // The task's own dimension serves as the private one. kAuto is refused on it but accepted on
  // dim5, so the two need separate rows.
  HANDLE_REC_struct *priv = EDM_IsDim(DM_TaskGetDimDim(task));
  for (const FlagRow &r : rows) {
    // A copy, because the check changes the word and the row is still needed for the comparison
    // and the failure text.
    uint16_t f = r.asked;
    EXPECT_EQ(EDM_IndexListCheckFlags(&f, r.dim == 0 ? nullptr : r.dim == 1 ? dim5 : priv), r.accepted ? 1 : 0)
        << r.asked << " " << r.dim;
    // Checked for refused rows too, as completion does not depend on acceptance.
    EXPECT_EQ(f, r.completed) << r.asked << " " << r.dim;
  }
}

TEST_F(IlChecked, ChildrenCopiesAndTheirContent) {
  // Position -1 appends; hl is empty, so the child lands at position 0.
  const uint32_t child = DM_IndexListChildCreate(dim5->handle, 0, hl, -1);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(DM_HandleListGetNth(hl, 0), child);
  EXPECT_EQ(DM_IndexListDestroy(child), 1);  // owned
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{6002}));
  Clear();
  // Makes the next call of BDM_HandleListInsert fail, which is the step that would attach the new
  // child to hl.
  BDMTest_FailNth("BDM_HandleListInsert", 1);
  EXPECT_EQ(DM_IndexListChildCreate(0, 0, hl, -1), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{5808}));
  // Still only the first child: the failed create leaves no entry behind.
  EXPECT_EQ(DM_HandleListGetCount(hl), 1);
  DM_ObjDestroy(hl);
  EXPECT_FALSE(DM_IsIndexList(child));  // it went with its handle list
  // copies that would break the copy's flags
  Clear();
  // A list over a dimension refuses repeated values unless it has kDup, so this one can hold
  // content that a copy with other flags may not.
  const uint32_t dup = DM_IndexListCreate(dim5->handle, kDup, task);
  DM_IndexListInsert(dup, -1, 2);
  DM_IndexListInsert(dup, -1, 4);
  // The copy is judged by the content and not by the source's flags: 2, 4 has no repeat, so a copy
  // without kDup is possible.
  const uint32_t fine = DM_IndexListCopy(dup, 0, task);
  EXPECT_NE(fine, 0u);
  DM_IndexListInsert(dup, -1, 2);
  // The content is now 2, 4, 2. A copy with flags 0 over dim5 may not repeat a value and fails
  // with 9803; the next call asks for kDup and succeeds.
  EXPECT_EQ(DM_IndexListCopy(dup, 0, task), 0u);
  EXPECT_NE(DM_IndexListCopy(dup, kDup, task), 0u);
  const uint32_t na = DM_IndexListCreate(0, kNA, task);
  DM_IndexListInsert(na, -1, 7);
  // The same rule for NA: the source allows it but holds only 7, so the plain copy succeeds. Once
  // -1 is in the list, the copy fails with 9804.
  EXPECT_NE(DM_IndexListCopy(na, 0, task), 0u);
  DM_IndexListInsert(na, -1, -1);
  EXPECT_EQ(DM_IndexListCopy(na, 0, task), 0u);
  // Two reports in this order also prove that the successful copies and inserts reported nothing.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9803, 9804}));
}

// The accepted counterparts of the refused calls, run as one sequence on the same lists, so each
// expected value depends on the calls before it.
TEST_F(IlChecked, ChangesThroughTheCheckedFunctions) {
  EXPECT_EQ(DM_IsIndexList(list), 1);
  EXPECT_EQ(DM_IsIndexList(hl), 0);
  EXPECT_EQ(DM_IndexListGetDim(list), dim5->handle);
  EXPECT_EQ(DM_IndexListGetDim(other), 0u);
  // list goes from 1, 3 to 0, 1, 3, which is why replacing position 0 by 0 below is a replacement
  // by its own value.
  EXPECT_EQ(DM_IndexListInsert(list, 0, 0), 0);  // positional
  EXPECT_EQ(DM_IndexListInsert(other, 0, 8), 0);
  EXPECT_EQ(DM_IndexListInsert(other, 0, 9), 0);  // no dimension: appends
  // A position past the end is accepted here, while -2 is refused with 8704.
  EXPECT_EQ(DM_IndexListExpand(list, 9, 1, 4), 0);
  EXPECT_EQ(DM_IndexListReplace(list, 0, 0), 0);  // its own value
  const uint32_t na = DM_IndexListCreate(0, kNA, task);
  // kNA lets -1 in; a list without it refuses the same value with 8706.
  EXPECT_EQ(DM_IndexListExpand(na, -1, 3, -1), 0);
  EXPECT_EQ(DM_IndexListGetCount(na), 3);
  // A count of -1 means up to the end: from position 2 on everything goes, leaving 0, 1.
  EXPECT_EQ(DM_IndexListDelete(list, 2, -1), 0);
  EXPECT_EQ(DM_IndexListGetCount(list), 2);
  // A start past the end is not an error for a lookup, only a miss. The last argument is 0, so the
  // miss is not reported; with 1 it would give 6510.
  EXPECT_EQ(DM_IndexListLookup(list, 5, -1, 1, 0), -1);
  EXPECT_EQ(DM_IndexListLookup(list, 0, -1, 1, 0), 1);
  EXPECT_EQ(DM_IndexListSelectAll(list), 0);
  EXPECT_EQ(DM_IndexListGetCount(list), 5);
  // Has to be read before the error stack is taken down below.
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  // without an error stack a refused first handle still gives 1
  EH_Terminate();
  EXPECT_EQ(DM_IndexListDelete(0x00C0FFEE, 0, 1), 1);
  EXPECT_EQ(DM_IndexListDestroy(0x00C0FFEE), 1);
  // Restores the error stack for whatever runs after this test.
  EH_Initialize();
}

TEST_F(IlChecked, ScriptsOfWindows) {
  // Reads a script back line by line so that whole scripts can be compared at once.
  auto lines = [](uint32_t script) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < DM_TextGetCount(script); ++i) {
      // Set to an empty string for each line, so text from the line before cannot show up again.
      char buf[200] = "";
      DM_TextLineExtractStr(DM_TextGetTextLine(script, i), buf, sizeof buf);
      out.push_back(buf);
    }
    return out;
  };
  const uint32_t empty = DM_IndexListCreate(dim5->handle, 0, task);
  uint32_t s = DM_IndexListToScript(empty, 0, -1, 0, task);
  ASSERT_NE(s, 0u);
  // An empty list still gives a complete statement, with NULL in place of values.
  EXPECT_EQ(lines(s), (std::vector<std::string>{"LIMIT PRODUCT TO -", "NULL"}));
  // The window asks for 5 entries from position 1, but only one is left, so it is cut to that. Its
  // value 3 is written as 4: scripts count from 1, the lists from 0.
  s = DM_IndexListToScript(list, 1, 5, 0, task);
  EXPECT_EQ(lines(s), (std::vector<std::string>{"LIMIT PRODUCT TO -", "4"}));
  DM_IndexListInsert(other, -1, 0);
  // other has no dimension of its own, so the one passed in supplies the name REGION. For list,
  // which has its own, a different dimension is refused with 8602.
  s = DM_IndexListToScript(other, 0, -1, dim10->handle, task);
  EXPECT_EQ(lines(s), (std::vector<std::string>{"LIMIT REGION TO -", "1"}));
  DM_IndexListSelectAll(list);
  s = DM_IndexListToScript(list, 0, -1, dim5->handle, task);
  EXPECT_EQ(lines(s), (std::vector<std::string>{"LIMIT PRODUCT TO ALL"}));
  // A count beyond the 5 entries covers the full list just as -1 does, so the short ALL form is
  // used again.
  s = DM_IndexListToScript(list, 0, 99, 0, task);
  EXPECT_EQ(lines(s), (std::vector<std::string>{"LIMIT PRODUCT TO ALL"}));
  // Fails the second insert, so the error comes when the script has already been started.
  BDMTest_FailNth("BDM_ScriptInsertStr", 2);
  EXPECT_EQ(DM_IndexListToScript(other, 0, -1, dim10->handle, task), 0u);
  // The only report of the whole test: the scripts above gave none, and DM_IndexListToScript adds
  // none of its own 86xx locations to the failure from the insert.
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{15547}));
}

}  // namespace
