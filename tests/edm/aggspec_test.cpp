// Aggregation specifications through kvedm's exports: construction and destruction (the
// dimension's record is never released with a specification), the type, NA control and
// labels as Edit changes them, the unchecked readers with and without inheritance, the
// generic object functions over a class whose slots answer for its objects, and the checked
// getters that are not supported.
#include <string>
#include <vector>

#include "edm_fixture.h"

namespace {

using edmtest::EdmTest;
using edmtest::Err;
using edmtest::Errors;
using edmtest::Locations;

// What the aggregating class's slots were asked, and the specification slot 24 hands out.
struct AggCalls {
  // Stays null until SlotSpec gets a nonzero create. TearDown destroys whatever is here, so a test
  // that reaches this specification through the slots must not destroy it as well.
  HANDLE_REC_struct *spec = nullptr;  // made on the first create request
  HANDLE_REC_struct *dim = nullptr;   // the dimension a made specification aggregates over
  std::vector<std::string> asked;
};
// The slots are plain function pointers without a context argument, so they and the tests meet in
// this one static record. It outlives a single test, which is why SetUp assigns a fresh AggCalls
// to it.
AggCalls &Calls() {
  static AggCalls c;
  return c;
}

// The log entry carries the create argument. The first nonzero create makes a specification of
// type 2 and NA control 2 without labels; later requests return that same record whatever create
// is, and a request with create 0 before that returns null.
HANDLE_REC_struct *SlotSpec(HANDLE_REC_struct *obj, int16_t create, int32_t) {
  Calls().asked.push_back("spec " + std::to_string(create));
  if (Calls().spec == nullptr && create) Calls().spec = EDM_AggSpecCreate(obj, Calls().dim, 2, 2, nullptr);
  return Calls().spec;
}
// Answers null for each type but records which one was asked for, so a test can tell that the
// request arrived and that the type came through unchanged.
HANDLE_REC_struct *SlotLabel(HANDLE_REC_struct *, uint16_t type, HANDLE_REC_struct *) {
  Calls().asked.push_back("label " + std::to_string(type));
  return nullptr;
}
int16_t SlotLabels(HANDLE_REC_struct *, HANDLE_REC_struct *dim, HANDLE_REC_struct *labels) {
  Calls().asked.push_back(std::string("labels ") + (dim ? "dim" : "none"));
  return BDM_TextReplaceStr(labels, 0, "Total", 0);
}
// The answer 1 differs from the NA control 0 that the inheritance test gives its specification, so
// the two sources can't be confused.
DM_NANCTRL SlotNan(HANDLE_REC_struct *, HANDLE_REC_struct *) {
  Calls().asked.push_back("nan");
  return 1;
}
// 64 differs from type 2, which the inheritance test stores in the specification itself, so a 64
// must have come from this slot.
uint16_t SlotType(HANDLE_REC_struct *, HANDLE_REC_struct *) {
  Calls().asked.push_back("type");
  return 64;
}

class AggSpec : public EdmTest {
 protected:
  // The base SetUp runs first because Probe and DirDim work in the fixture's task. The class
  // record is in place before the object takes that class, and the dimension is handed to Calls()
  // last, before any slot can need it.
  void SetUp() override {
    EdmTest::SetUp();
    Calls() = AggCalls{};
    DM_CLASSOPS ops{};
    ops.ObjGetAggSpec = SlotSpec;
    ops.ObjGetAggLabel = SlotLabel;
    ops.ObjGetAggLabels = SlotLabels;
    ops.ObjGetAggNANCtrl = SlotNan;
    ops.ObjGetAggType = SlotType;
    BDM_ClassInit(kAggregating, &ops);
    object = Probe();
    ASSERT_NE(object, nullptr);
    // The record is made as an ordinary probe and changes class here: the class sits in the header
    // word, so from now on requests on this object reach the slots registered above.
    object->header = kAggregating;
    dim = DirDim("REGION");
    ASSERT_NE(dim, nullptr);
    Calls().dim = dim;
  }
  // The specification goes before the object, because it names the object as its user. The class
  // record is cleared last, so the slots remain registered while the remaining records are torn
  // down.
  void TearDown() override {
    if (Calls().spec) BDM_ObjDestroy(Calls().spec);
    BDM_ObjDestroy(object);
    EdmTest::TearDown();
    BDMTest_ClearClass(kAggregating);
  }

  // Builds a text list in the fixture's heap, one entry per line of the string.
  HANDLE_REC_struct *Text(const char *lines) { return BDM_ScriptCreate(lines, 0, heap, 0, 0, 0); }
  static std::string Entry(HANDLE_REC_struct *text, int32_t i) {
    char buf[200] = "";
    HANDLE_REC_struct *line = BDM_HandleListGetNth(text, i);
    if (line) BDM_TextLineExtractStr(line, buf, sizeof buf);
    return line ? buf : "<none>";
  }
  // Aggregates for the fixture's object, over dim unless another record is given. The result is
  // null when creation fails, and the failure tests rely on that.
  DMAggSpecObj *Make(uint16_t type, DM_NANCTRL nan, HANDLE_REC_struct *labels = nullptr,
                     HANDLE_REC_struct *over = nullptr) {
    return static_cast<DMAggSpecObj *>(EDM_AggSpecCreate(object, over ? over : dim, type, nan, labels));
  }

  static constexpr uint16_t kAggregating = DM_CLASS_TEST2;
  HANDLE_REC_struct *object = nullptr;
  HANDLE_REC_struct *dim = nullptr;
};

TEST_F(AggSpec, ConstructionSetsTheRecordAndDestructionLeavesTheDimension) {
  // Bit 8 is set on purpose and must be dropped: a type keeps bits 0-7 and 15, so 0x81FF & 0x80FF
  // gives the 0x80FF expected below.
  DMAggSpecObj *spec = Make(0x81FF, 1);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->header, uint32_t{DM_CLASS_AGGSPEC | DM_OBJF_OWNED | DM_OBJF_PRIVATE});
  // Type and NA control share one word. NA control 1 shows as 0x1000, which makes the word 0x90FF;
  // bit 0x4000 is clear because there are no labels.
  EXPECT_EQ(spec->classFlags, 0x80FF | 0x1000);
  EXPECT_EQ(spec->users, object);
  EXPECT_EQ(spec->heap, object->heap);
  EXPECT_EQ(spec->GetDim(), dim);
  EXPECT_EQ(spec->GetType(), 0x80FF);
  EXPECT_EQ(spec->GetLabels(), nullptr);
  EXPECT_EQ(DM_IsAggSpec(spec->handle), 1);
  EXPECT_EQ(EDM_IsAggSpec(spec->handle), spec);
  EXPECT_EQ(DM_IsAggSpec(dim->handle), 0);
  EXPECT_EQ(EDM_IsAggSpec(dim->handle), nullptr);
  EXPECT_EQ(BDMTest_ClassCount(taskNo, DM_CLASS_AGGSPEC), 1);

  EXPECT_EQ(BDM_ObjDestroy(spec), 0);
  EXPECT_EQ(BDMTest_ClassCount(taskNo, DM_CLASS_AGGSPEC), 0);
  EXPECT_EQ(EDM_IsDim(dim->handle), dim) << "the dimension outlives the specification";
  EXPECT_EQ(EDM_TestValidate(dim->handle), nullptr);
}

// In an edit, type 0xFFFF means "leave the type" and NA control -1 means "leave the NA control".
// Another type is masked first: 0x7F10 & 0x80FF leaves 0x10.
TEST_F(AggSpec, NaControlAndTypeFollowEdit) {
  struct Case {
    uint16_t type;
    DM_NANCTRL startNan;
    uint16_t editType;
    DM_NANCTRL editNan;
    // True makes the specification aggregate over the object it belongs to instead of over dim.
    // Type 1 is then ignored silently: Edit still returns 0 and the old type stays.
    bool overItself;
    uint16_t type2;
    DM_NANCTRL nan2;
  } cases[] = {
      {2, 2, 0xFFFF, 2, false, 2, 2},    // not set stays not set
      {2, 1, 4, -1, false, 4, 1},        // the type changes, the NA control stays
      {2, 0, 0xFFFF, 1, false, 2, 1},    // 0 -> 1
      {2, 1, 0xFFFF, 0, false, 2, 0},    // 1 -> 0
      {2, 1, 0xFFFF, 7, false, 2, 1},    // other values change nothing
      {2, 2, 1, -1, true, 2, 2},         // type 1 over the object itself is refused
      {2, 2, 1, -1, false, 1, 2},        // elsewhere it is taken
      {2, 2, 0x7F10, -1, false, 0x10, 2},  // only bits 0-7 and 15 are a type
  };
  for (const Case &c : cases) {
    DMAggSpecObj *spec = Make(c.type, c.startNan, nullptr, c.overItself ? object : nullptr);
    ASSERT_NE(spec, nullptr);
    // Bits 8-11 belong to neither the type nor the NA control. They are read before the edit so
    // that a careless rewrite of the whole word would show.
    const uint16_t kept = spec->classFlags & 0x0F00;
    EXPECT_EQ(spec->Edit(c.editType, c.editNan, nullptr), 0);
    EXPECT_EQ(spec->GetType(), c.type2) << "type " << c.editType;
    EXPECT_EQ(spec->GetNANCtrl(), c.nan2) << "nan " << c.editNan;
    EXPECT_EQ(spec->classFlags & 0x0F00, kept);
    // With 0 as the last argument the exports read the specification's own values, so they must
    // agree with the methods.
    EXPECT_EQ(EDM_AggSpecGetType(spec, 0), c.type2);
    EXPECT_EQ(EDM_AggSpecGetNANCtrl(spec, 0), c.nan2);
    BDM_ObjDestroy(spec);
  }
}

TEST_F(AggSpec, LabelsFillEightEntriesOnePerTypeBit) {
  // One line more than there are entries, to show that the ninth is dropped rather than stored or
  // refused.
  HANDLE_REC_struct *nine = Text("Sum\nAverage\nMin\nMax\nFirst\nLast\nCount\nTotal\nNinth");
  DMAggSpecObj *spec = Make(2, 2, nine);
  ASSERT_NE(spec, nullptr);
  HANDLE_REC_struct *labels = spec->GetLabels();
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(BDM_TextGetCount(labels), 8);
  EXPECT_EQ(Entry(labels, 0), "Sum");
  EXPECT_EQ(Entry(labels, 7), "Total");
  EXPECT_EQ(spec->GetDim(), dim) << "the label block keeps the dimension";
  EXPECT_EQ(spec->classFlags & 0x4000, 0x4000);
  char buf[20] = "";
  // Entries 0-6 belong to types 2, 4, 8 up to 128, that is 2 << entry, and entry 7 belongs to
  // 0x8000. So type 2 finds "Sum" in entry 0, and 0x8000 finds "Total" in entry 7.
  BDM_TextLineExtractStr(spec->GetLabel(0x8000), buf, sizeof buf);
  EXPECT_STREQ(buf, "Total");
  BDM_TextLineExtractStr(spec->GetLabel(2), buf, sizeof buf);
  EXPECT_STREQ(buf, "Sum");
  // A label is found for a single type bit. 3 has two bits set, and 1 has no entry of its own, so
  // both give null.
  EXPECT_EQ(spec->GetLabel(3), nullptr);
  EXPECT_EQ(spec->GetLabel(1), nullptr);
  EXPECT_EQ(EDM_AggSpecGetLabel(spec, 0x8000, 0), spec->GetLabel(0x8000));
  EXPECT_GT(DMAggSpecObj::ObjGetSize(spec, 1), DMAggSpecObj::ObjGetSize(spec, 0));
  EXPECT_GT(DMAggSpecObj::ObjGetSize(spec, 0), static_cast<int32_t>(sizeof(DMAggSpecObj)));

  // An empty line clears its entry; a later edit keeps the other entries.
  HANDLE_REC_struct *second = Text("\nMean");
  // The text has two lines, so entries 0 and 1 are touched and entries 2-7 are not: type 8 still
  // finds "Min" in entry 2.
  EXPECT_EQ(spec->Edit(0xFFFF, -1, second), 0);
  EXPECT_EQ(spec->GetLabel(2), nullptr);
  BDM_TextLineExtractStr(spec->GetLabel(4), buf, sizeof buf);
  EXPECT_STREQ(buf, "Mean");
  BDM_TextLineExtractStr(spec->GetLabel(8), buf, sizeof buf);
  EXPECT_STREQ(buf, "Min");

  // Both input texts are still alive here and don't add to the drop. More than eight records must
  // go: the specification, its labels text and the seven labels left after entry 0 was cleared.
  const int32_t live = BDMTest_LiveRecords(task);
  BDM_ObjDestroy(spec);
  EXPECT_LT(BDMTest_LiveRecords(task), live - 8) << "the labels text goes with its specification";
  EXPECT_EQ(EDM_IsDim(dim->handle), dim);
  // Creation and Edit leave the caller's text with the caller, so both inputs still have to be
  // destroyed after the specification is gone.
  BDM_ObjDestroy(nine);
  BDM_ObjDestroy(second);
}

// The same empty line that clears an entry over a dimension leaves it alone when the specification
// aggregates over its own object.
TEST_F(AggSpec, OverItselfAnEmptyLineKeepsItsEntry) {
  DMAggSpecObj *spec = Make(2, 2, Text("Sum\nAverage"), object);
  ASSERT_NE(spec, nullptr);
  HANDLE_REC_struct *empty = Text("\n");
  EXPECT_EQ(spec->Edit(0xFFFF, -1, empty), 0);
  char buf[20] = "";
  BDM_TextLineExtractStr(spec->GetLabel(2), buf, sizeof buf);
  EXPECT_STREQ(buf, "Sum");
  BDM_ObjDestroy(empty);
  BDM_ObjDestroy(spec);
}

TEST_F(AggSpec, GetLabelsFillsOnlyTheCallersEmptyEntries) {
  DMAggSpecObj *spec = Make(2, 2, Text("a\nb\nc\nd\ne\nf\ng\nh"));
  ASSERT_NE(spec, nullptr);
  int16_t complete = -1;

  // Seven entries, 0-6, are enough for complete to become 1. The return value is the
  // specification's own labels, not the list that was passed in.
  HANDLE_REC_struct *full = Text("1\n2\n3\n4\n5\n6\n7");
  EXPECT_EQ(EDM_AggSpecGetLabels(spec, full, &complete), spec->GetLabels());
  EXPECT_EQ(complete, 1);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Entry(full, i), std::to_string(i + 1));

  HANDLE_REC_struct *partial = Text("");
  // Eight null entries are what the call may fill. Entry 1 then gets a text of its own, which must
  // survive among the inherited ones.
  BDM_HandleListInsertNulls(partial, 0, 8);
  BDM_TextReplaceStr(partial, 1, "mine", 0);
  EXPECT_EQ(EDM_AggSpecGetLabels(spec, partial, &complete), spec->GetLabels());
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(Entry(partial, 0), "a");
  EXPECT_EQ(Entry(partial, 1), "mine");
  EXPECT_EQ(Entry(partial, 6), "g");
  EXPECT_EQ(Entry(partial, 7), "<none>") << "entry 7 is not inherited";

  // Without labels, or without a list, nothing is filled and complete stays 0.
  DMAggSpecObj *bare = Make(2, 2);
  // complete is still 1 from the call before, so the 0 checked next shows that the function writes
  // it even when it has nothing to give.
  EXPECT_EQ(EDM_AggSpecGetLabels(bare, partial, &complete), nullptr);
  EXPECT_EQ(complete, 0);
  EXPECT_EQ(EDM_AggSpecGetLabels(spec, nullptr, &complete), spec->GetLabels());
  EXPECT_EQ(complete, 0);

  // A labels text with fewer lines leaves the list incomplete.
  DMAggSpecObj *few = Make(2, 2, Text("x"));
  HANDLE_REC_struct *empty = Text("");
  BDM_HandleListInsertNulls(empty, 0, 8);
  // The single line "x" fills entry 0 and leaves 1-6 empty, so the labels are returned but
  // complete is 0.
  EXPECT_NE(EDM_AggSpecGetLabels(few, empty, &complete), nullptr);
  EXPECT_EQ(complete, 0);
  EXPECT_EQ(Entry(empty, 0), "x");

  for (HANDLE_REC_struct *r : {full, partial, empty}) BDM_ObjDestroy(r);
  for (DMAggSpecObj *s : {spec, bare, few}) BDM_ObjDestroy(s);
}

TEST_F(AggSpec, InheritedAnswersComeFromTheAggregatedObjectsClass) {
  DMAggSpecObj *spec = Make(2, 0);
  ASSERT_NE(spec, nullptr);
  // The specification itself holds type 2 and NA control 0. With 1 as the last argument the
  // answers 64 and 1 come from SlotType and SlotNan instead.
  EXPECT_EQ(EDM_AggSpecGetType(spec, 1), 64);
  EXPECT_EQ(EDM_AggSpecGetNANCtrl(spec, 1), 1);
  EXPECT_EQ(EDM_AggSpecGetLabel(spec, 4, 1), nullptr);
  EXPECT_EQ(EDM_AggSpecGetDim(spec), dim);
  // The whole log is compared, so it also shows that asking for the dimension reached none of the
  // slots.
  EXPECT_EQ(Calls().asked, (std::vector<std::string>{"type", "nan", "label 4"}));
  EXPECT_EQ(EDM_ObjGetAggSpec(spec, 0), spec) << "a specification answers itself";
  BDM_ObjDestroy(spec);
}

TEST_F(AggSpec, TheObjectFunctionsGoThroughTheObjectsClass) {
  EXPECT_EQ(DM_ObjGetAggSpec(object->handle), 0u) << "never made by a query";
  // The edit asks with a nonzero create, so SlotSpec makes the record with type 2 and NA control
  // 2. The 8 and 0 read back below therefore come from the edit, not from creation.
  EXPECT_EQ(DM_ObjEditAggSpecText(object->handle, 8, 0, "Sum\nMean"), 0);
  ASSERT_NE(Calls().spec, nullptr);
  EXPECT_EQ(DM_ObjGetAggSpec(object->handle), Calls().spec->handle);
  auto *spec = static_cast<DMAggSpecObj *>(Calls().spec);
  EXPECT_EQ(spec->GetType(), 8);
  EXPECT_EQ(spec->GetNANCtrl(), 0);
  char buf[20] = "";
  BDM_TextLineExtractStr(spec->GetLabel(4), buf, sizeof buf);
  EXPECT_STREQ(buf, "Mean");

  HANDLE_REC_struct *labels = Text("Total");
  EXPECT_EQ(DM_ObjEditAggSpec(object->handle, 0xFFFF, -1, labels->handle), 0);
  BDM_TextLineExtractStr(spec->GetLabel(2), buf, sizeof buf);
  EXPECT_STREQ(buf, "Total");
  EXPECT_EQ(DM_ObjEditAggSpec(object->handle, 16, -1, 0), 0);
  EXPECT_EQ(spec->GetType(), 16);

  // The labels of the object, and of its specification (which knows its dimension).
  Calls().asked.clear();
  // SlotLabels writes entry 0 alone, so the count of eight comes from the list the function
  // prepares before it asks the slot. The list belongs to the caller, who destroys it at the end.
  const uint32_t got = DM_ObjGetAggLabels(object->handle, task);
  ASSERT_NE(got, 0u);
  EXPECT_EQ(BDM_TextGetCount(BDM_HndGetPtr(got)), 8);
  EXPECT_EQ(Entry(BDM_HndGetPtr(got), 0), "Total");
  EXPECT_EQ(EDM_ObjGetAggLabels(spec, BDM_HndGetPtr(got)), 0);
  EXPECT_EQ(Calls().asked, (std::vector<std::string>{"labels none", "labels dim"}));
  EXPECT_TRUE(Errors().empty());
  DM_ObjDestroy(got);
  BDM_ObjDestroy(labels);
}

TEST_F(AggSpec, RefusalsReportAtTheirLocations) {
  struct Case {
    const char *what;
    // The lambdas capture nothing and so convert to this one pointer type. Queries that return a
    // handle are reduced to 0 or 1 with != 0, so that the handle isn't cut to 16 bits.
    int16_t (*call)(uint32_t object, uint32_t task);
    Err error;
  } cases[] = {
      {"edit of no object", [](uint32_t, uint32_t) { return DM_ObjEditAggSpec(0x12345, 2, 1, 0); },
       {10600, 0, 25, 8, 0x300, 193}},
      {"edit with a labels handle of no object",
       [](uint32_t o, uint32_t t) { return DM_ObjEditAggSpec(o, 2, 1, t | 0x3FFFF0); }, {10602, 0, 25, 8, 0x300, 193}},
      {"labels of no object", [](uint32_t, uint32_t) { return int16_t(DM_ObjGetAggLabels(0x12345, 0) != 0); },
       {10800, 0, 25, 8, 0x300, 193}},
      {"labels into no heap", [](uint32_t o, uint32_t) { return int16_t(DM_ObjGetAggLabels(o, 0x12345) != 0); },
       {10801, 0, 34, 8, 0x300, 193}},
      {"spec of no object", [](uint32_t, uint32_t) { return int16_t(DM_ObjGetAggSpec(0x12345) != 0); },
       {10700, 0, 25, 8, 0x300, 193}},
  };
  for (const Case &c : cases) {
    Clear();
    const int16_t result = c.call(object->handle, task);
    EXPECT_EQ(Errors(), std::vector<Err>{c.error}) << c.what;
    // The rows from 10700 on are queries, which answer 0 on failure. The edits below that return a
    // status, which is at least 1 once an error was reported.
    if (c.error.location >= 10700)
      EXPECT_EQ(result, 0) << c.what;
    else
      EXPECT_GE(result, 1) << c.what;
  }
}

TEST_F(AggSpec, CheckedGettersAreNotSupported) {
  struct Case {
    const char *name;
    int32_t (*call)();
    // The NA control getter fails with -1 because 0 is a valid control; the others fail with 0.
    int32_t result;
    uint16_t location;
  } cases[] = {
      {"DM_AggSpecGetDim", [] { return int32_t(DM_AggSpecGetDim(1)); }, 0, 10200},
      {"DM_AggSpecGetLabel", [] { return int32_t(DM_AggSpecGetLabel(1, 2, 0)); }, 0, 10300},
      {"DM_AggSpecGetLabels", [] { return int32_t(DM_AggSpecGetLabels(1, 0, nullptr)); }, 0, 11100},
      {"DM_AggSpecGetNANCtrl", [] { return int32_t(DM_AggSpecGetNANCtrl(1, 0)); }, -1, 10400},
      {"DM_AggSpecGetType", [] { return int32_t(DM_AggSpecGetType(1, 0)); }, 0, 10500},
  };
  for (const Case &c : cases) {
    Clear();
    EXPECT_EQ(c.call(), c.result) << c.name;
    // Handle 1 is passed throughout, yet the single report is the "not supported" one, with
    // nothing about the handle.
    EXPECT_EQ(Errors(), (std::vector<Err>{{c.location, 2, 53, -2, 0x100, 193}})) << c.name;
  }
}

TEST_F(AggSpec, LabelFailuresLeaveNothingBehind) {
  struct Case {
    const char *fail;
    uint16_t location;
  } cases[] = {
      {"BDM_ScriptCreate", 16200},
      {"BDM_HandleListInsertNulls", 16201},
  };
  // Made before any fault is armed, because Text itself calls BDM_ScriptCreate and would use up
  // the failure meant for Make.
  HANDLE_REC_struct *labels = Text("Sum");
  for (const Case &c : cases) {
    Clear();
    // The baseline includes the input labels. An equal count afterwards means that the half-made
    // specification and its labels were released, and that the input was left alone.
    const int32_t live = BDMTest_LiveRecords(task);
    BDMTest_FailNth(c.fail, 1);
    EXPECT_EQ(Make(2, 2, labels), nullptr) << c.fail;
    BDMTest_ClearFaults();
    EXPECT_EQ(Locations(), std::vector<uint16_t>{c.location}) << c.fail;
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << c.fail;
    EXPECT_EQ(BDMTest_ClassCount(taskNo, DM_CLASS_AGGSPEC), 0) << c.fail;
  }
  Clear();
  const int32_t live = BDMTest_LiveRecords(task);
  // This fault hits kvedm's own allocation rather than a named BDM call. It is switched off with 0
  // before the checks, so that nothing later fails by accident.
  EDM_TestFailAlloc(1);
  EXPECT_EQ(Make(2, 2, labels), nullptr);
  EDM_TestFailAlloc(0);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16202, -1, 2, -1, 0x100, 193}}));
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
  BDM_ObjDestroy(labels);
}

}  // namespace
