// The paired list class: construction from each kind of source (a table each), the index
// list and own dimension list it makes, registration and destruction, construction
// failures, positions that follow the changes of a dimension's elements, the loss of a
// source, copies within and across tasks, sizes and sources, and the class record.
#include "pl_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES, kPos = DM_LIST_POSITIONAL;
// Must differ from all positions a row can hold; the smallest in use is -1, the open position.
constexpr int32_t kNone = -100;  // a row without an index list

class PlClass : public PlTest {
 protected:
  // The index list a row gives: none for kNone as first entry.
  HANDLE_REC_struct *RowIndex(const Positions &entries, uint16_t flags) {
    // An empty row is not the same as kNone: it gives an index list without entries. The size is
    // tested first because the first entry of an empty row must not be read.
    if (!entries.empty() && entries[0] == kNone) return nullptr;
    return Idx(entries, flags);
  }
  // The structure every paired list keeps.
  void ExpectSound(HANDLE_REC_struct *pl) {
    // The assertions here leave this helper and not the calling test, but they keep the later
    // lines from reading a record of the wrong class.
    ASSERT_TRUE(DM_RecIsClass(pl, DM_CLASS_PAIREDLIST));
    HANDLE_REC_struct *il = EDM_PairedListGetIL(pl);
    ASSERT_TRUE(DM_RecIsClass(il, DM_CLASS_INDEXLIST));
    // The index list takes the handle right after the paired list's. It is private and owned, and
    // its user is the paired list itself, so it lives and dies with it.
    EXPECT_EQ(il->handle, pl->handle + 1);
    EXPECT_EQ(il->header & (DM_OBJF_PRIVATE | DM_OBJF_OWNED), DM_OBJF_PRIVATE | DM_OBJF_OWNED);
    EXPECT_EQ(il->users, pl);
    EXPECT_EQ(EDM_IndexListGetDim(il), nullptr);
    // Both lists must agree on the positional and NA flags, and their lengths must match, because
    // entry i of the one belongs to entry i of the other. If they differed, an insertion could put
    // a dimension and its position at different places.
    EXPECT_EQ(il->classFlags & (kPos | kNA), pl->classFlags & (kPos | kNA));
    EXPECT_EQ(EDM_PairedListGetCount(pl), BDM_HandleListGetCount(EDM_PairedListGetHL(pl)));
    // A live list is entered in two places: the directory of its class and the list of objects at
    // the handle after its heap's.
    EXPECT_GE(BDM_HandleListLookup(BDM_ClassGetDir(taskNo, DM_CLASS_PAIREDLIST, -1), 0, -1, pl, 0), 0);
    EXPECT_GE(BDM_HandleListLookup(BDM_HndGetPtr(pl->heap + 1), 0, -1, pl, 0), 0);
  }
};

TEST_F(PlClass, TheClassRecordHoldsTheOperationsInTheirSlots) {
  // The generic object calls reach the class through this table. Operations with the same
  // signature could be swapped without a compile error, so each slot is compared by address. The
  // three null slots are operations that the class does not provide.
  const DM_CLASSOPS &ops = BDM_GetObjTable()[DM_CLASS_PAIREDLIST];
  EXPECT_EQ(ops.ObjDestroy, &DMPairedListObj::ObjDestroy);
  EXPECT_EQ(ops.ObjCopy, &DMPairedListObj::ObjCopy);
  EXPECT_EQ(ops.ObjIsCopyable, &DMPairedListObj::ObjIsCopyable);
  EXPECT_EQ(ops.ObjDropSource, &DMPairedListObj::ObjDropSource);
  EXPECT_EQ(ops.ObjGetSrcCnt, &DMPairedListObj::ObjGetSrcCnt);
  EXPECT_EQ(ops.ObjGetSrcList, &DMPairedListObj::ObjGetSrcList);
  EXPECT_EQ(ops.ObjGetSize, &DMPairedListObj::ObjGetSize);
  EXPECT_EQ(ops.ObjDimUpdate, &DMPairedListObj::ObjDimUpdate);
  EXPECT_EQ(ops.ObjSetDirty, nullptr);
  EXPECT_EQ(ops.ClassInit, nullptr);
  EXPECT_EQ(ops.ObjRemap, nullptr);
}

// One construction and what must come of it. In classFlags 0x8000 is positional, 0x4000 allows
// duplicates, 0x2000 allows open positions, and 1 marks a list with a defining object. So 0xA001
// is a positional list that allows NA and is defined by a variable or a composite.
struct SourceRow {
  const char *what;
  Positions index;  // {kNone}: no index list
  uint16_t indexFlags;
  uint16_t flags;
  Positions pairs;
  uint16_t classFlags;
};

TEST_F(PlClass, FromAVariable) {
  // A list defined by a variable is positional whatever flags are asked for, and never allows
  // duplicates. It allows NA if there is no index list or if the index list does. The last row
  // shows that this layer ignores surplus entries, where the checked creation refuses them.
  const SourceRow rows[] = {
      {"open positions", {kNone}, 0, kNA, {-1, -1}, 0xA001},
      {"no index list gives open positions", {kNone}, 0, 0, {-1, -1}, 0xA001},
      {"duplicates dropped", {kNone}, 0, kNA | kDup, {-1, -1}, 0xA001},
      {"the index list's positions", {3, 7}, kPos, 0, {3, 7}, 0x8001},
      {"its NA flag comes along", {3, -1}, kPos | kNA, 0, {3, -1}, 0xA001},
      {"only the first n entries", {3, 7, 2}, kPos, 0, {3, 7}, 0x8001},
  };
  for (const SourceRow &r : rows) {
    SCOPED_TRACE(r.what);
    // The list counts as one user of its variable while it lives. Taking the count anew in each
    // row makes a user left over from destruction show up in the row that caused it.
    const int32_t users = BDMTest_UserCount(var);
    HANDLE_REC_struct *pl = Make(var, RowIndex(r.index, r.indexFlags), r.flags);
    ASSERT_NE(pl, nullptr) << testing::PrintToString(Errors());
    ExpectSound(pl);
    EXPECT_EQ(Pairs(pl), r.pairs);
    EXPECT_EQ(pl->classFlags, r.classFlags);
    EXPECT_EQ(EDM_PairedListGetDef(pl), var);
    EXPECT_EQ(EDM_PairedListGetHL(pl), EDM_VarGetDimList(var));  // read in place
    EXPECT_EQ(BDMTest_UserCount(var), users + 1);
    EXPECT_EQ(BDM_ObjDestroy(pl), 0);
    EXPECT_EQ(BDMTest_UserCount(var), users);
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(PlClass, FromACompositeDimension) {
  // The second row asks for NA, but the index list has no NA flag and decides: 0x8001, not 0xA001.
  // The last row has no index list, so the positions are open and NA is set without being asked
  // for.
  const SourceRow rows[] = {
      {"the index list's positions", {4, 9}, kPos, 0, {4, 9}, 0x8001},
      {"NA and duplicates dropped", {4, 9}, kPos, kNA | kDup, {4, 9}, 0x8001},
      {"without index list the positions are open", {kNone}, 0, 0, {-1, -1}, 0xA001},
  };
  for (const SourceRow &r : rows) {
    SCOPED_TRACE(r.what);
    HANDLE_REC_struct *pl = Make(comp, RowIndex(r.index, r.indexFlags), r.flags);
    ASSERT_NE(pl, nullptr) << testing::PrintToString(Errors());
    ExpectSound(pl);
    EXPECT_EQ(Pairs(pl), r.pairs);
    EXPECT_EQ(pl->classFlags, r.classFlags);
    EXPECT_EQ(EDM_PairedListGetDef(pl), comp);
    EXPECT_EQ(EDM_PairedListGetHL(pl), EDM_DimGetBaseList(comp));
    EXPECT_EQ(BDM_ObjDestroy(pl), 0);
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(PlClass, FromAHandleListOfDimensions) {
  // Adds the source list's own flags to a SourceRow, because here the duplicates flag comes from
  // that list and not from the creation flags.
  struct Row {
    SourceRow row;
    uint16_t sourceFlags;
    bool twice;  // PRODUCT named twice
  };
  // A plain list of dimensions gives no defining object, so bit 1 stays clear, and the result is
  // positional only when asked for. Without an index list the NA flag is added: duplicates from
  // the source plus NA make 0x6000 in the last row.
  const Row rows[] = {
      {{"open positions", {kNone}, 0, kPos, {-1, -1}, 0xA000}, 0, false},
      {{"the index list's positions", {9, 0}, 0, 0, {9, 0}, 0x0000}, 0, false},
      {{"with NA from the index list", {-1, 2}, kNA, kPos, {-1, 2}, 0xA000}, 0, false},
      {{"duplicates from the source list", {kNone}, 0, 0, {-1, -1, -1}, 0x6000}, kDup, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.row.what);
    // REGION comes first, the reverse of the variable's order, so a construction that took its
    // order from anywhere but the source would be noticed below.
    HANDLE_REC_struct *src = r.twice ? DimList({dim10, dim5, dim5}, r.sourceFlags) : DimList({dim10, dim5}, r.sourceFlags);
    HANDLE_REC_struct *il = nullptr;
    if (r.row.index[0] != kNone) il = Idx(r.row.index, r.row.indexFlags);
    HANDLE_REC_struct *pl = Make(src, il, r.row.flags);
    ASSERT_NE(pl, nullptr) << testing::PrintToString(Errors());
    ExpectSound(pl);
    EXPECT_EQ(Pairs(pl), r.row.pairs);
    EXPECT_EQ(pl->classFlags, r.row.classFlags);
    EXPECT_EQ(EDM_PairedListGetDef(pl), nullptr);
    HANDLE_REC_struct *own = EDM_PairedListGetHL(pl);
    // A new list is needed because pairs can later be added and removed here, which must not touch
    // the caller's list. The caller keeps its own list and has to destroy it, as the end of the
    // loop does.
    EXPECT_NE(own, src);  // a private copy
    EXPECT_EQ(own->header & DM_OBJF_PRIVATE, DM_OBJF_PRIVATE);
    EXPECT_EQ(own->heap, heap);
    EXPECT_EQ(own->classFlags & DM_LIST_ELEMCLASS_MASK, DM_CLASS_DIM);
    EXPECT_EQ(own->classFlags & kPos, pl->classFlags & kPos);  // aligned with the index list
    EXPECT_EQ(DimsOf(pl)[0], dim10);
    EXPECT_EQ(DimsOf(pl)[1], dim5);
    EXPECT_EQ(BDM_ObjDestroy(pl), 0);
    BDM_ObjDestroy(src);
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(PlClass, WithoutSourceAnEmptyOwnList) {
  // The last row gives an index list that has entries and the positional flag, and neither reaches
  // the result. It still has one effect: with an index list present NA is not added, so the flags
  // are 0x0000, while the first row without one gets 0xA000 from kPos alone.
  const SourceRow rows[] = {
      {"positional", {kNone}, 0, kPos, {}, 0xA000},
      {"duplicates kept", {kNone}, 0, kDup | kNA, {}, 0x6000},
      {"an index list given is not read", {3, 4}, kPos, 0, {}, 0x0000},
  };
  for (const SourceRow &r : rows) {
    SCOPED_TRACE(r.what);
    HANDLE_REC_struct *pl = Make(nullptr, RowIndex(r.index, r.indexFlags), r.flags);
    ASSERT_NE(pl, nullptr) << testing::PrintToString(Errors());
    ExpectSound(pl);
    EXPECT_EQ(Pairs(pl), r.pairs);
    EXPECT_EQ(pl->classFlags, r.classFlags);
    HANDLE_REC_struct *own = EDM_PairedListGetHL(pl);
    ASSERT_NE(own, nullptr);
    // the flags joined bit by bit: a positional list keeps its positional bit
    EXPECT_EQ(own->classFlags, static_cast<uint16_t>((r.classFlags & 0xE000) | 0x0800 | DM_CLASS_DIM));
    EXPECT_EQ(BDM_ObjDestroy(pl), 0);
  }
}

TEST_F(PlClass, AnOwnPositionalListKeepsItsPairsAligned) {
  HANDLE_REC_struct *pl = Make(nullptr, nullptr, kPos);
  // The steps give PRODUCT 1, then REGION 2 in front of it, then the composite between the two.
  // The open position is accepted because a list made without an index list allows NA. Both lists
  // must have shifted the same way each time.
  ASSERT_EQ(EDM_PairedListInsert(pl, -1, dim5, 1), 0);
  ASSERT_EQ(EDM_PairedListInsert(pl, 0, dim10, 2), 0);
  ASSERT_EQ(EDM_PairedListInsert(pl, 1, comp, -1), 0);
  EXPECT_EQ(Pairs(pl), (Positions{2, -1, 1}));
  EXPECT_EQ(DimsOf(pl), (std::vector<HANDLE_REC_struct *>{dim10, comp, dim5}));
}

TEST_F(PlClass, DestructionReleasesWhatTheListHolds) {
  // Counted before the index list and the source list are made, so those two, which the paired
  // lists do not take over, are the 2 left at the end.
  const int32_t live = BDMTest_LiveRecords(task);
  const int32_t users5 = BDMTest_UserCount(dim5), usersVar = BDMTest_UserCount(var);
  HANDLE_REC_struct *a = Make(var, Idx({1, 2}, kPos), 0);
  HANDLE_REC_struct *b = Make(DimList({dim5}), nullptr, 0);
  HANDLE_REC_struct *c = Make(nullptr, nullptr, kNA);
  ASSERT_TRUE(a && b && c);
  // Only the list made from dimensions uses PRODUCT directly. The one made from the variable is a
  // user of the variable instead, and the third is empty.
  EXPECT_EQ(BDMTest_UserCount(dim5), users5 + 1);
  EXPECT_EQ(BDMTest_ClassCount(taskNo, DM_CLASS_INDEXLIST) >= 3, true);
  for (HANDLE_REC_struct *pl : {a, b, c}) {
    // The handle is saved first, since the record may not be read after its destruction. The index
    // list at the next handle must be gone as well.
    const uint32_t h = pl->handle;
    EXPECT_EQ(BDM_ObjDestroy(pl), 0);
    EXPECT_EQ(BDM_HndGetPtr(h), nullptr);
    EXPECT_EQ(BDM_HndGetPtr(h + 1), nullptr);
  }
  EXPECT_EQ(BDMTest_UserCount(dim5), users5);
  EXPECT_EQ(BDMTest_UserCount(var), usersVar);
  EXPECT_EQ(BDM_HandleListGetCount(BDM_ClassGetDir(taskNo, DM_CLASS_PAIREDLIST, -1)), 0);
  // the index lists and the handle-list sources made above are all that stay
  EXPECT_EQ(BDMTest_LiveRecords(task), live + 2) << "the index list and the handle list given";
}

TEST_F(PlClass, AConstructionThatFailsLeavesNothing) {
  // The number tells which call of the named function fails, so the table depends on the order of
  // construction: the index list is the second allocation, and the list is entered in the class
  // directory before the heap's objects. A change of that order needs new numbers here.
  struct Row {
    const char *what;
    const char *fault;  // a kvbdm call to fail once, or null for a heap-manager allocation
    int32_t nth;
    int kind;  // 0 variable, 1 handle list, 2 none
    std::vector<uint16_t> locations;
  };
  const Row rows[] = {
      {"index list not made", "alloc", 2, 0, {16500}},
      {"own list not made", "BDM_HandleListCreate", 1, 2, {16501}},
      {"handle list not copied", "BDM_ObjCopy", 1, 1, {16506}},
      {"not entered in the class directory", "BDM_HandleListInsert", 1, 2, {16510}},
      {"not entered in the heap's objects", "BDM_HandleListInsert", 2, 2, {16511}},
      {"not a user of its variable", "BDM_ObjAddUser", 1, 0, {}},
  };
  HANDLE_REC_struct *src = DimList({dim5, dim10});
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Clear();
    // Taken inside the loop, so that each row is measured by itself and a record left by one
    // failure is not blamed on the next.
    const int32_t live = BDMTest_LiveRecords(task);
    const int32_t users = BDMTest_UserCount(var);
    if (r.fault) BDMTest_FailNth(r.fault, r.nth);
    else EDM_TestFailAlloc(r.nth);
    HANDLE_REC_struct *source = r.kind == 0 ? var : r.kind == 1 ? src : nullptr;
    EXPECT_EQ(Make(source, nullptr, kNA), nullptr);
    // The faults are cleared before anything is checked, so that one which did not fire cannot
    // spoil the calls below or the next row.
    BDMTest_ClearFaults();
    EDM_TestFailAlloc(0);
    EXPECT_EQ(Locations(), r.locations);
    EXPECT_EQ(BDMTest_LiveRecords(task), live);
    EXPECT_EQ(BDMTest_UserCount(var), users);
    // This test makes no paired list that lasts, so the directory must be empty after each failed
    // attempt, also after those that had already entered the list there.
    EXPECT_EQ(BDM_HandleListGetCount(BDM_ClassGetDir(taskNo, DM_CLASS_PAIREDLIST, -1)), 0);
  }
}

// ---- dimension updates ------------------------------------------------------------------------

struct UpdateRow {
  const char *what;
  int32_t before;  // the position paired with REGION
  int32_t o, n;
  int32_t after;  // kGone: the list was destroyed
};
// Kept apart from -1, which is a real outcome: the position opened.
constexpr int32_t kGone = -99;

TEST_F(PlClass, AVariablesPairedListFollowsItsDimensions) {
  // A move takes the element out and puts it in again, so only positions between the two places
  // shift, and by one. From 2 to 5, the 3, 4 and 5 become 2, 3 and 4, while 1 and 6 stay. From 5
  // to 2 the shift goes the other way, so 2 becomes 3.
  const UpdateRow rows[] = {
      {"insert before", 4, -1, 2, 5},
      {"insert at the position", 4, -1, 4, 5},
      {"insert after", 4, -1, 5, 4},
      {"delete before", 4, 1, -1, 3},
      {"delete after", 4, 6, -1, 4},
      {"delete the position", 4, 4, -1, kGone},
      {"all deleted", 4, -1, -1, kGone},
      {"move 2 to 5: 0 stays", 0, 2, 5, 0},
      {"move 2 to 5: 1 stays", 1, 2, 5, 1},
      {"move 2 to 5: 2 becomes 5", 2, 2, 5, 5},
      {"move 2 to 5: 3 becomes 2", 3, 2, 5, 2},
      {"move 2 to 5: 4 becomes 3", 4, 2, 5, 3},
      {"move 2 to 5: 5 becomes 4", 5, 2, 5, 4},
      {"move 2 to 5: 6 stays", 6, 2, 5, 6},
      {"move 5 to 2: 2 becomes 3", 2, 5, 2, 3},
      {"move 5 to 2: 5 becomes 2", 5, 5, 2, 2},
      {"move to where it was", 5, 5, 5, 5},
  };
  for (bool na : {false, true}) {
    for (const UpdateRow &r : rows) {
      SCOPED_TRACE(testing::Message() << r.what << (na ? " (NA allowed)" : ""));
      // PRODUCT is paired with 3 and does not change in any row, so the first position also shows
      // that an update of REGION leaves the pairs of other dimensions alone.
      HANDLE_REC_struct *pl = Make(var, Idx({3, r.before}, na ? kPos | kNA : kPos), 0);
      ASSERT_NE(pl, nullptr);
      const uint32_t h = pl->handle;
      EXPECT_EQ(EDM_DimUpdateUsers(dim10, r.o, r.n, 0), 0);
      // When the paired element is deleted the position can only become open. A list that does not
      // allow this is destroyed instead, and its pointer may no longer be used; that is why the
      // handle is asked. With NA allowed the list stays and the position becomes -1.
      if (r.after == kGone && !na) {
        EXPECT_EQ(EDM_IsPairedList(h), nullptr);
        continue;
      }
      ASSERT_NE(EDM_IsPairedList(h), nullptr);
      EXPECT_EQ(Pairs(pl), (Positions{3, r.after == kGone ? -1 : r.after}));
      BDM_ObjDestroy(pl);
    }
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(PlClass, AnOpenPositionStaysOpen) {
  HANDLE_REC_struct *pl = Make(var, nullptr, kNA);
  // In an insertion the old position is -1, the same value as an open position. A plain comparison
  // would take the open pair for the element that moved, so open positions have to be passed over.
  // The four updates insert, delete, move and delete all.
  for (auto [o, n] : {std::pair{-1, 0}, {0, -1}, {1, 3}, {-1, -1}}) EXPECT_EQ(EDM_DimUpdateUsers(dim5, o, n, 0), 0);
  EXPECT_EQ(Pairs(pl), (Positions{-1, -1}));
}

TEST_F(PlClass, ACompositeFollowsItsBasesNotItsOwnElements) {
  HANDLE_REC_struct *pl = Make(comp, Idx({2, 6}, kPos), 0);
  // The pairs are positions in the base dimensions, so changes of the composite's own elements do
  // not concern them. Even deleting all of those leaves 2 and 6.
  EXPECT_EQ(EDM_DimUpdateUsers(comp, -1, 0, 0), 0);
  EXPECT_EQ(EDM_DimUpdateUsers(comp, -1, -1, 0), 0);
  EXPECT_EQ(Pairs(pl), (Positions{2, 6}));
  // An insertion at 0 of PRODUCT makes 2 into 3, and moving element 6 of REGION to 1 takes the
  // second position along.
  EXPECT_EQ(EDM_DimUpdateUsers(dim5, -1, 0, 0), 0);
  EXPECT_EQ(EDM_DimUpdateUsers(dim10, 6, 1, 0), 0);
  EXPECT_EQ(Pairs(pl), (Positions{3, 1}));
}

TEST_F(PlClass, AnOwnListNamingADimensionTwiceRenumbersItsFirstPair) {
  HANDLE_REC_struct *pl = Make(DimList({dim5, dim10, dim5}, kDup), Idx({1, 2, 3}, kNA), 0);
  ASSERT_NE(pl, nullptr) << testing::PrintToString(Errors());
  // Elements 1 and 3 of PRODUCT both move up, but of two pairs with the same dimension just the
  // first is renumbered: 1 becomes 2 and the 3 stays.
  EXPECT_EQ(EDM_DimUpdateUsers(dim5, -1, 0, 0), 0);
  EXPECT_EQ(Pairs(pl), (Positions{2, 2, 3}));
  EXPECT_EQ(EDM_DimUpdateUsers(dim10, 2, -1, 0), 0);  // NA allowed: opened
  EXPECT_EQ(Pairs(pl), (Positions{2, -1, 3}));
}

// ---- the loss of a source ------------------------------------------------------------------------

TEST_F(PlClass, ADimensionThatGoesTakesEveryPairOfItAlong) {
  HANDLE_REC_struct *pl = Make(DimList({dim5, dim10, dim5}, kDup), Idx({1, 2, 3}, 0), 0);
  ASSERT_NE(pl, nullptr) << testing::PrintToString(Errors());
  // With 1 as the last argument the answer is whether the list can do without the dimension: 1
  // here, but 0 while the list is locked.
  EXPECT_EQ(DMPairedListObj::ObjDropSource(pl, dim5, 1), 1);
  DM_ObjLock(pl->handle);
  EXPECT_EQ(DMPairedListObj::ObjDropSource(pl, dim5, 1), 0);
  DM_ObjUnlock(pl->handle);
  EXPECT_EQ(BDM_ObjDestroy(dim5), 0);  // the variable and the composite go with it
  // The list has no defining object, so it outlives the variable and the composite. Both PRODUCT
  // pairs go, the first and the last, and the REGION pair keeps its position 2.
  ASSERT_TRUE(DM_RecIsClass(pl, DM_CLASS_PAIREDLIST));
  EXPECT_EQ(Pairs(pl), (Positions{2}));
  EXPECT_EQ(DimsOf(pl), (std::vector<HANDLE_REC_struct *>{dim10}));
  EXPECT_EQ(EDM_IsVar(var->handle), nullptr);
}

TEST_F(PlClass, ThelossOfTheDefiningObjectDestroysTheList) {
  HANDLE_REC_struct *a = Make(var, nullptr, kNA);
  HANDLE_REC_struct *b = Make(comp, Idx({0, 0}, kPos), 0);
  // Saved now because both records are gone when the result is checked.
  const uint32_t ha = a->handle, hb = b->handle;
  HANDLE_REC_struct *user = Probe();
  BDM_ObjAddUser(a, user);
  DM_ObjLock(user->handle);
  // Losing its defining object would destroy the list, so a locked user of the list stands in the
  // way just as it does for destroying the list directly. Once the user is unlocked the answer is
  // 1.
  EXPECT_EQ(DMPairedListObj::ObjDropSource(a, var, 1), 0);  // a user is locked
  DM_ObjUnlock(user->handle);
  EXPECT_EQ(DMPairedListObj::ObjDropSource(a, var, 1), 1);
  EXPECT_EQ(BDM_ObjDestroy(var), 0);
  EXPECT_EQ(BDM_ObjDestroy(comp), 0);
  EXPECT_EQ(EDM_IsPairedList(ha), nullptr);
  EXPECT_EQ(EDM_IsPairedList(hb), nullptr);
  BDM_ObjDestroy(user);
}

// ---- copies ---------------------------------------------------------------------------------------

TEST_F(PlClass, CopiesWithinTheTask) {
  const uint32_t other = DM_HeapCreate(task, 0);
  HANDLE_REC_struct *a = Make(var, Idx({4, 9}, kPos), 0);
  // A copy within the task keeps the same variable as its defining object; the index list is made
  // anew at the copy's next handle, which ExpectSound checks.
  HANDLE_REC_struct *ca = BDM_ObjCopy(a, other, 1, 0, 0, 0, nullptr);
  ASSERT_NE(ca, nullptr) << testing::PrintToString(Errors());
  ExpectSound(ca);
  EXPECT_EQ(ca->heap, other);
  EXPECT_EQ(EDM_PairedListGetDef(ca), var);  // the same variable
  EXPECT_EQ(Pairs(ca), (Positions{4, 9}));
  EXPECT_EQ(ca->classFlags, a->classFlags);

  HANDLE_REC_struct *b = Make(DimList({dim10, dim5}, kPos), Idx({7, -1}, kPos | kNA), kPos);
  HANDLE_REC_struct *cb = BDM_ObjCopy(b, other, 1, 0, 0, kPos, nullptr);
  ASSERT_NE(cb, nullptr) << testing::PrintToString(Errors());
  ExpectSound(cb);
  // Without a defining object the copy needs a dimension list of its own, or a change of one list
  // would show in the other. The entries are still the same dimensions, since both lists are in
  // one task.
  EXPECT_NE(EDM_PairedListGetHL(cb), EDM_PairedListGetHL(b));
  EXPECT_EQ(DimsOf(cb), DimsOf(b));
  EXPECT_EQ(Pairs(cb), (Positions{7, -1}));
  EXPECT_EQ(cb->classFlags, b->classFlags);

  // a requested pair of slots is cleared and taken
  const int32_t slot = static_cast<int32_t>(ca->handle & DM_HANDLE_SLOT_MASK);
  HANDLE_REC_struct *again = BDM_ObjCopy(a, heap, 1, slot, 0, 0, nullptr);
  ASSERT_NE(again, nullptr) << testing::PrintToString(Errors());
  // Takes the slot bits out of the source's handle and puts the requested slot in: same task,
  // chosen slot.
  EXPECT_EQ(again->handle, a->handle - (a->handle & DM_HANDLE_SLOT_MASK) + static_cast<uint32_t>(slot));
  ExpectSound(again);
  // ... never the source's own
  Clear();
  // Clearing this slot would destroy the list that is being copied. The copy is refused, and the
  // source must still be complete afterwards.
  EXPECT_EQ(BDM_ObjCopy(a, heap, 1, static_cast<int32_t>(a->handle & DM_HANDLE_SLOT_MASK), 0, 0, nullptr), nullptr);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16511}));
  ExpectSound(a);
  DM_HeapDestroy(other, 0);
}

TEST_F(PlClass, ACopyIntoAnotherTaskCopiesTheDefiningVariable) {
  // The second task gets its own database, dimensions and variable on the same server, so that the
  // copied list has a counterpart to refer to. A record of one task must not end up as the source
  // of a list in another.
  const uint32_t other = DM_TaskCreate();
  ASSERT_NE(other, 0u);
  const uint32_t odb = KDM_DBCreate(other, server.c_str());
  // the other task's SALESV over its own PRODUCT and REGION
  const uint32_t odims = DM_DimRegister(odb, "PRODUCT\nREGION", 0);
  ASSERT_NE(odims, 0u) << testing::PrintToString(Errors());
  const uint32_t oheap = BDM_ObjDecodeHeap(other);
  VARINFO info{};
  info.minimum = info.maximum = info.extra = DM_DataFromNan(DM_NA_CODE);
  info.dimList = BDM_IsHandleList(odims);
  info.df = KDM_IsDF(DM_DFAttach(odb, "SALES", 0, 0, 0));
  info.auth = info.authMask = 0xFFFF;
  info.dbObjClass = 1;
  info.dataType = 3072;
  DMVarObj *ov = DMVarObj::Create(other, &info, BDM_NameCopy("SALESV", oheap, 0), BDM_NameCopy("SALESV", oheap, 1),
                                  nullptr, 0, 0, 0);
  ASSERT_NE(ov, nullptr) << testing::PrintToString(Errors());
  const uint32_t ovar = ov->handle;
  HANDLE_REC_struct *pl = Make(var, Idx({4, 9}, kPos), 0);
  HANDLE_REC_struct *copy = BDM_ObjCopy(pl, BDM_ObjDecodeHeap(other), 1, 0, 0, 0, nullptr);
  ASSERT_NE(copy, nullptr) << testing::PrintToString(Errors());
  // The task number is in the high bits of a handle, so equal high bits mean that the copy belongs
  // to the target task.
  EXPECT_EQ(copy->handle >> DM_HANDLE_TASK_SHIFT, other >> DM_HANDLE_TASK_SHIFT);
  // The copy refers to the SALESV that was already there; no further variable takes its place.
  EXPECT_EQ(EDM_PairedListGetDef(copy), EDM_IsVar(ovar));
  EXPECT_EQ(Pairs(copy), (Positions{4, 9}));
  EXPECT_EQ(EDM_PairedListGetIL(copy)->handle, copy->handle + 1);
  // a task without the variable takes no copy
  const uint32_t bare = DM_TaskCreate();
  Clear();
  EXPECT_EQ(BDM_ObjCopy(pl, BDM_ObjDecodeHeap(bare), 1, 0, 0, 0, nullptr), nullptr);
  // (a variable answers that it may be copied anywhere; its copy finds no counterpart)
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16512}));
  // A 1 is therefore no promise that the copy will succeed: the attempt just above into the same
  // task gave null.
  EXPECT_EQ(DMPairedListObj::ObjIsCopyable(pl, bare, 0), 1);
  EXPECT_EQ(DMPairedListObj::ObjIsCopyable(pl, task, 0), 1);
  DM_TaskDestroy(bare);
  DM_TaskDestroy(other);
}

// ---- sizes and sources ---------------------------------------------------------------------------

TEST_F(PlClass, SizesAndSources) {
  HANDLE_REC_struct *a = Make(var, nullptr, kNA);
  HANDLE_REC_struct *b = Make(comp, Idx({0, 1}, kPos), 0);
  HANDLE_REC_struct *c = Make(DimList({dim5, comp, dim10}), nullptr, kNA);
  // With 0 the size is the list's record alone; with 1 its parts are added. The dimension list
  // counts only for the list that has its own, as a variable's list is merely read.
  EXPECT_EQ(DMPairedListObj::ObjGetSize(a, 0), static_cast<int32_t>(sizeof(DMPairedListObj)));
  EXPECT_EQ(DMPairedListObj::ObjGetSize(a, 1),
            static_cast<int32_t>(sizeof(DMPairedListObj)) + BDM_ObjGetSize(EDM_PairedListGetIL(a), 1));
  EXPECT_EQ(DMPairedListObj::ObjGetSize(c, 1), static_cast<int32_t>(sizeof(DMPairedListObj)) +
                                                   BDM_ObjGetSize(EDM_PairedListGetIL(c), 1) +
                                                   BDM_ObjGetSize(EDM_PairedListGetHL(c), 1));
  // The filter picks sources by class, with 0 for no restriction. The rows show 7 for dimensions
  // and 8 for variables: the list defined by SALESV has one source under 8 and none under 7, the
  // composite's the other way round.
  struct Row {
    HANDLE_REC_struct *pl;
    uint16_t filter;
    int32_t count;
  };
  // the composite is a directory dimension (private): not a source of an own list
  const Row rows[] = {{a, 0, 1}, {a, 1, 1}, {a, 8, 1}, {a, 7, 0}, {b, 0, 1}, {b, 7, 1}, {b, 8, 0},
                      {c, 0, 2}, {c, 7, 2}, {c, 8, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "filter " << r.filter);
    EXPECT_EQ(DMPairedListObj::ObjGetSrcCnt(r.pl->handle, r.filter), r.count);
    // A list is made even when no source matches, so 0 means failure and not "none". The caller
    // owns the result and destroys it.
    const uint32_t list = DMPairedListObj::ObjGetSrcList(r.pl->handle, r.filter, heap);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(DM_HandleListGetCount(list), r.count);
    DM_ObjDestroy(list);
  }
  // The sources keep the order of the pairs, and the composite between the two is left out without
  // leaving a gap.
  const uint32_t list = DMPairedListObj::ObjGetSrcList(c->handle, 0, heap);
  EXPECT_EQ(DM_HandleListGetNth(list, 0), dim5->handle);
  EXPECT_EQ(DM_HandleListGetNth(list, 1), dim10->handle);
  Clear();
  // Three failures, and the errors are collected and compared at the end. The last one fails the
  // second insertion, when one dimension is already in the list: a partly filled list must not be
  // returned either.
  BDMTest_FailNth("BDM_HandleListCreate", 1);
  EXPECT_EQ(DMPairedListObj::ObjGetSrcList(a->handle, 0, heap), 0u);
  BDMTest_FailNth("BDM_HandleListInsert", 1);
  EXPECT_EQ(DMPairedListObj::ObjGetSrcList(a->handle, 0, heap), 0u);
  BDMTest_FailNth("BDM_HandleListInsert", 2);
  EXPECT_EQ(DMPairedListObj::ObjGetSrcList(c->handle, 0, heap), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16520, 16521, 16523}));
}

}  // namespace

namespace {
using namespace edmtest;

// Adds nothing to the fixture; the separate name allows these tests to be selected on their own.
class PlAtServer : public PlTest {};

TEST_F(PlAtServer, AVariablesPairedListFollowsElementChangesAtTheServer) {
  // Two lists with the same pairs, differing in whether a position may be open. They must agree
  // until the paired element itself is deleted.
  HANDLE_REC_struct *strict = Make(var, Idx({3, 4}, kPos), 0);
  HANDLE_REC_struct *open = Make(var, Idx({3, 4}, kPos | kNA), 0);
  // The first list is destroyed during the test, so its handle is needed to ask for it afterwards.
  const uint32_t hs = strict->handle;
  HANDLE_REC_struct *name = BDM_TextLineCreate("NEW", 0, heap, 0, 0, 0);
  // Unlike the tests that call the update directly, this goes through the real change of elements.
  // The new element comes in below position 4 and makes it 5; deleting element 0 brings it back to
  // 4.
  ASSERT_EQ(EDM_DimElInsert(dim10, 1, name, 0), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(EDM_DimGetCount(dim10), 11);
  EXPECT_EQ(Pairs(strict), (Positions{3, 5}));
  EXPECT_EQ(Pairs(open), (Positions{3, 5}));
  ASSERT_EQ(EDM_DimElDelete(dim10, 0, 0), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(Pairs(strict), (Positions{3, 4}));
  EXPECT_EQ(Pairs(open), (Positions{3, 4}));
  // the element at the position goes: the list without open positions goes with it
  ASSERT_EQ(EDM_DimElDelete(dim10, 4, 0), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(EDM_IsPairedList(hs), nullptr);
  EXPECT_EQ(Pairs(open), (Positions{3, -1}));
  // Empties PRODUCT this time, so the first position opens as well; the list remains with both of
  // its pairs.
  ASSERT_EQ(EDM_DimElDeleteAll(dim5, 0), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(Pairs(open), (Positions{-1, -1}));
  BDM_ObjDestroy(name);
}

TEST_F(PlAtServer, AnOwnListCopiedIntoAnotherTaskNamesThatTasksDimensions) {
  const uint32_t other = DM_TaskCreate();
  ASSERT_NE(other, 0u);
  const uint32_t odb = KDM_DBCreate(other, server.c_str());
  ASSERT_NE(DM_DFAttach(odb, "SALES", 0, 0, 0), 0u);
  const uint32_t odim = DM_DimRegister(odb, "REGION", 0);
  ASSERT_NE(odim, 0u) << testing::PrintToString(Errors());
  // The dimension belongs to the first task. In the copy it must be replaced by the REGION
  // registered in the other task, while position 6 is taken over as it is.
  HANDLE_REC_struct *pl = Make(DimList({dim10}), Idx({6}, 0), 0);
  HANDLE_REC_struct *copy = BDM_ObjCopy(pl, BDM_ObjDecodeHeap(other), 1, 0, 0, 0, nullptr);
  ASSERT_NE(copy, nullptr) << testing::PrintToString(Errors());
  EXPECT_EQ(DimsOf(copy), (std::vector<HANDLE_REC_struct *>{EDM_IsDim(odim)}));
  EXPECT_EQ(Pairs(copy), Positions{6});
  // a task without REGION takes no copy, and nothing of one stays there
  const uint32_t bare = DM_TaskCreate();
  // Counted before the attempt, so that the records a new task has from the start are not taken
  // for remains of the copy.
  const int32_t live = BDMTest_LiveRecords(bare);
  Clear();
  EXPECT_EQ(BDM_ObjCopy(pl, BDM_ObjDecodeHeap(bare), 1, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16506}));
  // only the class directory stays, made on first use
  EXPECT_EQ(BDMTest_LiveRecords(bare), live + 1);
  EXPECT_EQ(BDM_HandleListGetCount(BDM_ClassGetDir(static_cast<uint16_t>(bare >> DM_HANDLE_TASK_SHIFT),
                                                   DM_CLASS_PAIREDLIST, -1)), 0);
  DM_TaskDestroy(bare);
  DM_TaskDestroy(other);
}

// Every allocation of the store a creation or a copy makes, failed in turn: each attempt
// gives null, leaves nothing behind and the source as it was, until one succeeds.
TEST_F(PlAtServer, OutOfMemoryLeavesNothing) {
  // The source of the copy row, and also a bystander: its pairs are checked after each failure of
  // any row.
  HANDLE_REC_struct *own = Make(DimList({dim5, dim10}), Idx({1, 2}, 0), 0);
  struct Row {
    const char *what;
    std::function<HANDLE_REC_struct *()> make;
  };
  // The sources are made once, outside the calls, so the record count taken before each attempt
  // already includes them.
  HANDLE_REC_struct *src = DimList({dim10, dim5});
  HANDLE_REC_struct *il = Idx({3, 4}, kPos);
  const Row rows[] = {
      {"from a variable", [&] { return Make(var, il, 0); }},
      {"from a composite", [&] { return Make(comp, il, 0); }},
      {"from a handle list", [&] { return Make(src, nullptr, kNA); }},
      {"without source", [&] { return Make(nullptr, nullptr, kNA); }},
      {"a copy", [&] { return BDM_ObjCopy(own, heap, 1, 0, 0, 0, nullptr); }},
  };
  BDM_ObjDestroy(Make(comp, il, 0));  // the composite's users list is made by its first user
  for (const Row &r : rows) {
    // Each kind of failure runs through its own numbers. A construction that never makes the named
    // call simply succeeds at the first number.
    for (const char *fault : {"alloc", "BDM_HandleListInsert", "BDM_ObjAddUser", "BDM_HandleListCreate"}) {
      // The failing call moves on by one each time, until the number is greater than the calls
      // that the construction makes. It then succeeds, and the loop ends through the break; 40 is
      // just an upper limit.
      for (int32_t n = 1; n < 40; ++n) {
        SCOPED_TRACE(testing::Message() << r.what << ", " << fault << " " << n);
        const int32_t live = BDMTest_LiveRecords(task);
        const int32_t users = BDMTest_UserCount(var) + BDMTest_UserCount(dim5) + BDMTest_UserCount(dim10);
        BDMTest_FailNth(fault, n);
        HANDLE_REC_struct *pl = r.make();
        // Read before the faults are cleared, as it refers to this attempt.
        const bool fired = BDMTest_FaultsFired() > 0;
        BDMTest_ClearFaults();
        if (pl != nullptr) {
          // The success is checked as well: destroying the new list must bring the record count
          // back to where it was.
          EXPECT_EQ(BDM_ObjDestroy(pl), 0);
          EXPECT_EQ(BDMTest_LiveRecords(task), live);
          break;
        }
        // A null result is acceptable only if the planned failure really happened; otherwise the
        // construction failed for another reason.
        EXPECT_TRUE(fired);
        EXPECT_EQ(BDMTest_LiveRecords(task), live);
        // The sum covers the objects that the lists may be users of, so a failure that comes after
        // a user was added must have taken it off again.
        EXPECT_EQ(BDMTest_UserCount(var) + BDMTest_UserCount(dim5) + BDMTest_UserCount(dim10), users);
        EXPECT_EQ(Pairs(own), (Positions{1, 2}));
        EXPECT_EQ(BDMTest_Validate(), nullptr);
      }
    }
  }
}

}  // namespace
