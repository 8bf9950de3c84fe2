// Index-list storage through the unchecked layer: construction and registration, and each
// operation on each of the three forms (local record array, all elements, server context on
// the embedded server), with the results, the errors and the records they leave.
#include <cstdio>
#include <cstring>
#include <functional>

#include "il_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kAll = DM_LIST_ALL, kAuto = DM_LIST_AUTOCONVERT, kCtx = DM_LIST_CONTEXT,
                   kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES, kPos = DM_LIST_POSITIONAL;
using V = std::vector<int32_t>;

class IlStorage : public IlTest {};

TEST_F(IlStorage, ConstructionCompletesTheFlagsAndKeepsTheDimensionHandleInRecordOne) {
  struct Row {
    bool dim;
    uint16_t asked, flags;
  } rows[] = {
      {false, 0, kDup},
      {false, kNA | kAuto | kAll, kNA | kDup},
      {true, 0, kPos},
      {true, kNA | kDup, kDup | kPos},
      {true, kAll | 0x00FF, kPos},
  };
  for (const Row &r : rows) {
    HANDLE_REC_struct *l = EDM_IndexListCreate(r.dim ? dim5 : nullptr, r.asked, heap, 0, 0, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->header, DM_CLASS_INDEXLIST);
    EXPECT_EQ(l->classFlags, r.flags) << r.asked;
    EXPECT_EQ(Records(l), 1);
    uint32_t rec1 = 0;
    Heap_RecordGet(l->data, 1, &rec1);
    EXPECT_EQ(rec1, r.dim ? dim5->handle : 0u);
    EXPECT_EQ(EDM_IndexListGetDim(l), r.dim ? dim5 : nullptr);
    EXPECT_EQ(EDM_IndexListGetCount(l), 0);
    EXPECT_EQ(DMIndexListObj::ObjDestroy(l), 0);
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlStorage, ATopLevelListIsEnteredAndUsesItsDimensionAChildIsOnlyCounted) {
  HANDLE_REC_struct *dir = BDM_ClassGetDir(taskNo, DM_CLASS_INDEXLIST, -1);
  ASSERT_NE(dir, nullptr);
  const int32_t users = BDMTest_UserCount(dim5);
  HANDLE_REC_struct *top = List(dim5, 0);
  EXPECT_EQ(BDM_HandleListLookup(dir, 0, -1, top, 0), 0);
  EXPECT_GE(BDM_HandleListLookup(BDM_HndGetPtr(heap + 1), 0, -1, top, 0), 0);
  EXPECT_EQ(BDMTest_UserCount(dim5), users + 1);
  HANDLE_REC_struct *parent = BDM_HandleListCreate(DM_CLASS_INDEXLIST, 0, 0, heap, 0, 0);
  HANDLE_REC_struct *child = EDM_IndexListCreate(dim5, 0, heap, DM_OBJF_OWNED, 0, parent->handle);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->users, parent);
  EXPECT_TRUE(child->header & DM_OBJF_OWNED);
  EXPECT_EQ(BDMTest_ClassCount(taskNo, DM_CLASS_INDEXLIST), 1);
  EXPECT_LT(BDM_HandleListLookup(dir, 0, -1, child, 0), 0);
  EXPECT_EQ(BDMTest_UserCount(dim5), users + 1);
  BDM_ObjDestroy(child);
  EXPECT_EQ(BDMTest_ClassCount(taskNo, DM_CLASS_INDEXLIST), 0);
  BDM_ObjDestroy(top);
  EXPECT_LT(BDM_HandleListLookup(dir, 0, -1, top, 0), 0);
  EXPECT_EQ(BDMTest_UserCount(dim5), users);
  BDM_ObjDestroy(parent);
}

TEST_F(IlStorage, AFailedConstructionLeavesNothingBehind) {
  BDM_ObjDestroy(List(dim5, 0));  // the class directory and the users list exist from now on
  const int32_t live = BDMTest_LiveRecords(task);
  BDMTest_FailNth("BDM_HandleListInsert", 1);
  EXPECT_EQ(EDM_IndexListCreate(dim5, 0, heap, 0, 0, 0), nullptr);
  BDMTest_FailNth("BDM_HandleListInsert", 2);
  EXPECT_EQ(EDM_IndexListCreate(dim5, 0, heap, 0, 0, 0), nullptr);
  BDMTest_ClearFaults();
  KDCTest_FailNth("KDC_ContextStatusCreate", 1);
  EXPECT_EQ(EDM_IndexListCreate(dim5, kCtx, heap, 0, 0, 0), nullptr);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16400, 16401, 5770}));
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
}

// One operation on a local list: the entries before, the call, the entries after, its status.
struct LocalRow {
  const char *what;
  uint16_t flags;
  V before;
  std::function<int16_t(HANDLE_REC_struct *)> op;
  V after;
  std::vector<uint16_t> errors;
};

TEST_F(IlStorage, LocalOperations) {
  const LocalRow rows[] = {
      {"positional insert", 0, {0, 1, 2}, [](auto *l) { return EDM_IndexListInsert(l, 1, 4); }, {0, 4, 1, 2}, {}},
      {"insert at count appends", 0, {0, 1}, [](auto *l) { return EDM_IndexListInsert(l, 2, 4); }, {0, 1, 4}, {}},
      {"insert at -1 appends", 0, {0, 1}, [](auto *l) { return EDM_IndexListInsert(l, -1, 4); }, {0, 1, 4}, {}},
      {"expand past the end appends", 0, {0, 1, 2}, [](auto *l) { return EDM_IndexListExpand(l, 7, 2, 5); },
       {0, 1, 2, 5, 5}, {}},
      {"expand inside", kDup, {0, 1}, [](auto *l) { return EDM_IndexListExpand(l, 1, 2, 3); }, {0, 3, 3, 1}, {}},
      {"expand 0 does nothing", 0, {0}, [](auto *l) { return EDM_IndexListExpand(l, 0, 0, 3); }, {0}, {}},
      {"missing entries", 0, {0, 1}, [](auto *l) { return EDM_IndexListInsertMissing(l, 1, 2); }, {0, -1, -1, 1}, {}},
      {"delete to the end", 0, {0, 1, 2, 3}, [](auto *l) { return EDM_IndexListDelete(l, 2, -1); }, {0, 1}, {}},
      {"delete past the end is cut", 0, {0, 1, 2, 3}, [](auto *l) { return EDM_IndexListDelete(l, 1, 9); }, {0}, {}},
      {"delete outside does nothing", 0, {0, 1}, [](auto *l) { return EDM_IndexListDelete(l, 2, 1); }, {0, 1}, {}},
      {"replace", 0, {0, 1}, [](auto *l) { return EDM_IndexListReplace(l, 1, 4); }, {0, 4}, {}},
      {"replace outside is an error", 0, {0, 1}, [](auto *l) { return EDM_IndexListReplace(l, 2, 4); }, {0, 1},
       {6670}},
      {"select all of a duplicates list stores every element", kDup, {3, 3},
       [](auto *l) { return EDM_IndexListSelectAll(l); }, {0, 1, 2, 3, 4}, {}},
  };
  for (const LocalRow &r : rows) {
    SCOPED_TRACE(r.what);
    Clear();
    HANDLE_REC_struct *l = List(dim5, r.flags, r.before);
    const int16_t s = r.op(l);
    EXPECT_EQ(Entries(l), r.after);
    EXPECT_EQ(Records(l), static_cast<int32_t>(r.after.size()) + 1);
    EXPECT_EQ(Locations(), r.errors);
    EXPECT_EQ(s, static_cast<int16_t>(r.errors.size()));
    EXPECT_FALSE(l->classFlags & (kAll | kCtx));
    BDM_ObjDestroy(l);
  }
}

TEST_F(IlStorage, WithoutPositionalAnInsertAppends) {
  HANDLE_REC_struct *l = List(nullptr, 0, {7, 8});
  ASSERT_FALSE(l->classFlags & kPos);
  EXPECT_EQ(EDM_IndexListInsert(l, 0, 9), 0);
  EXPECT_EQ(Entries(l), (V{7, 8, 9}));
  EXPECT_EQ(EDM_IndexListGetNth(l, 10), -1);
  EXPECT_EQ(EDM_IndexListGetNth(l, -1), -1);
}

TEST_F(IlStorage, Lookup) {
  HANDLE_REC_struct *l = List(dim10, kNA, {4, -1, 2, 4 + 0, 9});
  // NA is refused by the flags of a list with a dimension; a list without one keeps them.
  HANDLE_REC_struct *plain = List(nullptr, kNA, {4, -1, 2, 4, 9});
  for (HANDLE_REC_struct *x : {l, plain}) {
    EXPECT_EQ(EDM_IndexListLookup(x, 0, -1, 4, 0), 0);
    EXPECT_EQ(EDM_IndexListLookup(x, 1, -1, 4, 0), 3);
    EXPECT_EQ(EDM_IndexListLookup(x, 1, 2, 4, 0), -1);
    EXPECT_EQ(EDM_IndexListLookup(x, 0, -1, -1, 0), 1);
    EXPECT_EQ(EDM_IndexListLookup(x, 5, -1, 9, 0), -1);
  }
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(EDM_IndexListLookup(l, 0, -1, 7, 1), -1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{6510, 2, 26, -2, 0x200, 193}}));
}

TEST_F(IlStorage, AllForm) {
  HANDLE_REC_struct *l = List(dim5, 0, {3});
  EXPECT_EQ(EDM_IndexListSelectAll(l), 0);
  EXPECT_EQ(l->classFlags & kAll, kAll);
  EXPECT_EQ(Records(l), 1);
  EXPECT_EQ(EDM_IndexListGetCount(l), 5);
  EXPECT_EQ(Entries(l), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(EDM_IndexListGetNth(l, 5), -1);
  // lookups by value
  EXPECT_EQ(EDM_IndexListLookup(l, 3, -1, 2, 0), -1);
  EXPECT_EQ(EDM_IndexListLookup(l, 0, 2, 2, 0), -1);
  EXPECT_EQ(EDM_IndexListLookup(l, 0, 3, 2, 0), 2);
  EXPECT_EQ(EDM_IndexListLookup(l, 0, -1, -1, 0), -1);
  // the dimension's count is the list's
  SetCount(dim5, 4);
  EXPECT_EQ(EDM_IndexListGetCount(l), 4);
  // deleting entry 0 makes it explicit
  EXPECT_EQ(EDM_IndexListDelete(l, 0, 1), 0);
  EXPECT_FALSE(l->classFlags & kAll);
  EXPECT_EQ(Entries(l), (V{1, 2, 3}));
  SetCount(dim5, 5);
  // changes of an all-form list make it explicit first
  EXPECT_EQ(EDM_IndexListSelectAll(l), 0);
  EXPECT_EQ(EDM_IndexListInsert(l, 0, 4), 0);
  EXPECT_EQ(Entries(l), (V{4, 0, 1, 2, 3, 4}));
  EXPECT_EQ(EDM_IndexListSelectAll(l), 0);
  EXPECT_EQ(EDM_IndexListReplace(l, 4, 0), 0);
  EXPECT_EQ(Entries(l), (V{0, 1, 2, 3, 0}));
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlStorage, MemoryFailuresKeepTheListAsItWas) {
  HANDLE_REC_struct *l = List(dim5, 0, {0, 1});
  EXPECT_EQ(EDM_IndexListExpand(l, -1, 0x7FFFFFF0, 2), 1);
  EXPECT_EQ(EDM_IndexListInsertMissing(l, -1, 0x7FFFFFF0), 1);
  EXPECT_EQ(Entries(l), (V{0, 1}));
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{8750, 6430}));
}

TEST_F(IlStorage, ServerFormOnTheEmbeddedServer) {
  HANDLE_REC_struct *l = List(dim5, kCtx);
  ASSERT_EQ(l->classFlags & kCtx, kCtx);
  EXPECT_EQ(Records(l), 2);
  EXPECT_EQ(EDM_IndexListGetCount(l), 0);
  EXPECT_EQ(Context(l, "PRODUCT"), V{});
  for (int32_t v : {4, 0, 2}) EXPECT_EQ(EDM_IndexListInsert(l, -1, v), 0);
  EXPECT_EQ(EDM_IndexListInsert(l, 1, 3), 0);  // positional: before entry 1
  EXPECT_EQ(Context(l, "PRODUCT"), (V{5, 4, 1, 3}));
  EXPECT_EQ(Entries(l), (V{4, 3, 0, 2}));
  EXPECT_EQ(Records(l), 2);
  EXPECT_EQ(EDM_IndexListLookup(l, 0, -1, 0, 0), 2);
  EXPECT_EQ(EDM_IndexListLookup(l, 0, 2, 0, 0), -1);
  EXPECT_EQ(EDM_IndexListReplace(l, 0, 1), 0);
  EXPECT_EQ(Entries(l), (V{1, 3, 0, 2}));
  EXPECT_EQ(EDM_IndexListExpand(l, -1, 1, 4), 0);
  EXPECT_EQ(EDM_IndexListExpand(l, -1, 1, -1), 0);  // NA is ignored
  EXPECT_EQ(EDM_IndexListGetCount(l), 5);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  // refusals
  EXPECT_EQ(EDM_IndexListExpand(l, -1, 2, 4), 1);
  EXPECT_EQ(EDM_IndexListInsertMissing(l, 0, 1), 1);
  EXPECT_EQ(EDM_IndexListGetNth(l, 10), -2);
  EXPECT_EQ(EDM_IndexListInsert(l, -1, 4), 1);  // held already: the server refuses
  EXPECT_EQ(EDM_IndexListReplace(l, 0, 4), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{8709, 0, 42, 8, 0x300, 193},
                                        {6420, 2, 46, -1, 0x100, 193},
                                        {6371, 4, 16, -1, 0x100, 193},
                                        {6470, 4, 18, -1, 0x100, 193},
                                        {6671, 4, 18, -1, 0x100, 193}}));
  EXPECT_EQ(EDM_IndexListGetCount(l), 5);
  // deletions: 2 at position 1 of 5 go at server position 2
  Clear();
  EXPECT_EQ(EDM_IndexListDelete(l, 1, 2), 0);
  EXPECT_EQ(Entries(l), (V{1, 2, 4}));
  EXPECT_EQ(EDM_IndexListDelete(l, 1, 9), 0);
  EXPECT_EQ(Entries(l), (V{1}));
  EXPECT_EQ(EDM_IndexListSelectAll(l), 0);
  EXPECT_EQ(Entries(l), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(l->classFlags & (kAll | kCtx), kCtx);
  KDCTest_FailNth("KDC_ContextStatusDelete", 1);
  EXPECT_EQ(EDM_IndexListDelete(l, 0, 1), 1);
  EXPECT_EQ(EDM_IndexListGetCount(l), 5);
  const std::string ctx = ContextOf(l);
  BDM_ObjDestroy(l);
  EXPECT_EQ(KDC_ContextStatusGetCount(ctx.c_str(), "PRODUCT"), -1);  // the context went with it
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{5970}));
}

TEST_F(IlStorage, SelectAllOfAnEmptyDimensionOnTheServerEmptiesTheCount) {
  HANDLE_REC_struct *empty = ServerDim("NOTHING", 0);
  HANDLE_REC_struct *l = List(empty, kCtx);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(EDM_IndexListSelectAll(l), 0);
  EXPECT_EQ(EDM_IndexListGetCount(l), 0);
  KDCTest_FailNth("KDC_ContextStatusSelectAll", 1);
  EXPECT_EQ(EDM_IndexListSelectAll(l), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{6713}));
}

TEST_F(IlStorage, AServerListNeedsAServerOfVersion4805) {
  kdm::SetVersion(db, 4804);
  EXPECT_EQ(EDM_IndexListCreate(dim5, kCtx, heap, 0, 0, 0), nullptr);
  EXPECT_EQ(EDM_IndexListCreate(nullptr, kCtx, heap, 0, 0, 0), nullptr);
  EXPECT_EQ(Errors(), (std::vector<Err>{{5710, 2, 47, 8, 0x300, 193}, {5710, 2, 47, 8, 0x300, 193}}));
  // A list that would start on the server by the threshold starts local instead.
  DM_TaskSetThreshold(task, 0, 0);
  HANDLE_REC_struct *l = List(dim5, kAuto);
  EXPECT_EQ(l->classFlags & kCtx, 0);
  kdm::SetVersion(db, 4805);
  HANDLE_REC_struct *s = List(dim5, kAuto);
  EXPECT_EQ(s->classFlags & (kCtx | kAuto), kCtx | kAuto);
  EXPECT_EQ(Records(s), 2);
  EXPECT_EQ(EDM_IndexListGetCount(s), 0);
}

TEST_F(IlStorage, ContextNamesAndCopies) {
  HANDLE_REC_struct *a = List(dim5, kCtx), *b = List(dim5, kCtx), *c = List(dim10, kCtx);
  char buf[16];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(EDM_IndexListComposeContextName(a, buf, 15), 0);
  char want[16];
  snprintf(want, sizeof want, "_DM_IL%08X", a->handle);
  EXPECT_STREQ(buf, want);
  EXPECT_EQ(buf[14], 0);
  HMHandle name = 0;
  EXPECT_EQ(EDM_IndexListContextNames(a, buf, 16, &name), 0);
  EXPECT_STREQ(static_cast<const char *>(Heap_GetAddress(name)), "PRODUCT");
  EXPECT_EQ(EDM_IndexListInsert(a, -1, 3), 0);
  EXPECT_EQ(EDM_IndexListCopyContext(a, b), 0);
  EXPECT_EQ(Context(b, "PRODUCT"), (V{4}));
  EXPECT_EQ(EDM_IndexListCopyContext(a, c), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{15570}));
}

TEST(IlContextName, TaskThreeSlotFive) {
  HANDLE_REC_struct rec{};
  rec.handle = (3u << 22) | 5u;
  char buf[16];
  EDM_IndexListComposeContextName(&rec, buf, sizeof buf);
  EXPECT_STREQ(buf, "_DM_IL00C00005");
  EDM_IndexListComposeContextName(&rec, buf, 8);
  EXPECT_STREQ(buf, "_DM_IL0");
}

}  // namespace
