// The paired-list interface: a check-order table per checked function (the setup that fails
// exactly one check -> location, kind, message, result; nothing changed), replacement by
// create (same handle; the replaced list's own index list or dimension list as the new
// one's source; a replaced list that may not change is refused), and the edge cases of the
// checked and unchecked functions.
#include <functional>

#include <kveh.h>

#include "pl_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES, kPos = DM_LIST_POSITIONAL;

class PlChecked : public PlTest {
 protected:
  // Builds the three live lists and the stale handle that the tables work on. Run compares the
  // lists with exactly these pairs after each row, so a changed pair here must be changed there
  // too.
  void SetUp() override {
    PlTest::SetUp();
    own = DM_PairedListCreate(0, 0, kPos | kNA, task);
    ASSERT_NE(own, 0u);
    ASSERT_EQ(DM_PairedListInsert(own, -1, dim5->handle, 2), 0);
    // without an index list the positions may always be open: only one without NA makes
    // a list that refuses them
    strict = EDM_PairedListCreate(nullptr, Idx({}, kPos), kPos, HeapRec())->handle;
    ASSERT_EQ(EDM_PairedListInsert(EDM_IsPairedList(strict), -1, dim5, 2), 0);
    def = DM_PairedListCreate(var->handle, Idx({1, 2}, kPos)->handle, 0, task);
    ASSERT_NE(def, 0u) << testing::PrintToString(Errors());
    // The handle is taken from a real paired list that is then destroyed, so the rows using it
    // test a handle that was once valid and not just a random number.
    const uint32_t gone = DM_PairedListCreate(0, 0, kNA, task);
    DM_PairedListDestroy(gone);
    dead = gone;
    // Drops whatever the setup left on the error stack, so that tests which read Errors() without
    // a Clear of their own start from nothing.
    Clear();
  }
  // Looks the record up again on each call, so that a replaced or destroyed list is never read
  // through an old pointer.
  HANDLE_REC_struct *R(uint32_t h) { return BDM_HndGetPtr(h); }
  Positions P(uint32_t h) { return Pairs(R(h)); }

  // One refused call. The call is stored as a function and not made while the table is built,
  // because Run must first note the number of lists and clear the errors. The location tells which
  // check refused it; the result is the failure value of that function.
  struct Row {
    const char *what;
    std::function<int64_t()> call;
    uint16_t location;
    int16_t kind;
    uint16_t message;
    int64_t result;
  };
  // Makes each call and expects exactly one error entry, which shows that the function stopped at
  // the first failing check. The last three values of an entry are the same for every row. The
  // helper suits refusals only: a call that succeeded would fail both the error comparison and, in
  // most tables, the comparison of the lists.
  void Run(const std::vector<Row> &rows) {
    // Counted once, before the first row, so a paired list left behind by one row is also noticed
    // in the rows after it. Index lists made inside the calls do not matter, as this directory
    // holds paired lists.
    const int32_t lists = BDM_HandleListGetCount(BDM_ClassGetDir(taskNo, DM_CLASS_PAIREDLIST, -1));
    for (const Row &r : rows) {
      SCOPED_TRACE(r.what);
      // Without this the entries of earlier rows would be compared with this row's single one.
      Clear();
      EXPECT_EQ(r.call(), r.result);
      EXPECT_EQ(Errors(), (std::vector<Err>{{r.location, r.kind, r.message, 8, 0x300, 193}}));
      // nothing changed
      EXPECT_EQ(P(own), Positions{2});
      EXPECT_EQ(P(strict), Positions{2});
      EXPECT_EQ(P(def), (Positions{1, 2}));
      EXPECT_EQ(BDM_HandleListGetCount(BDM_ClassGetDir(taskNo, DM_CLASS_PAIREDLIST, -1)), lists);
    }
  }
  // Runs f with the record's header flag set, or locked (flag 0), then undoes it.
  template <class F>
  int64_t With(uint32_t h, uint32_t flag, F f) {
    // Flag 0 stands for the lock because a lock is taken by a call and not by setting a header bit
    // here. Calls may be nested with different states, as the row with a list both private and
    // locked does. The same flag must not be set already, since undoing clears it whatever it was
    // before.
    if (flag) R(h)->header |= flag;
    else DM_ObjLock(h);
    // The result is kept so that the state can be undone before returning; Run then looks at the
    // list in its normal state.
    const int64_t r = f();
    if (flag) R(h)->header &= ~flag;
    else DM_ObjUnlock(h);
    return r;
  }
  // Runs f while a user of the list is locked.
  template <class F>
  int64_t WithLockedUser(uint32_t h, F f) {
    // The list itself stays unlocked, so a refusal can come only from its user. The steps are
    // undone in reverse order: the probe is unlocked, taken off the list's users and then
    // destroyed, and the list can serve the next row.
    HANDLE_REC_struct *user = Probe();
    BDM_ObjAddUser(R(h), user);
    DM_ObjLock(user->handle);
    const int64_t r = f();
    DM_ObjUnlock(user->handle);
    BDM_ObjDropUser(R(h), user);
    BDM_ObjDestroy(user);
    return r;
  }

  uint32_t own = 0;     // own list, positional, NA allowed: (PRODUCT, 2)
  uint32_t strict = 0;  // own list, positional, no NA: (PRODUCT, 2)
  uint32_t def = 0;     // defined by SALESV: (PRODUCT, 1), (REGION, 2)
  uint32_t dead = 0;    // a paired list that is gone
};

TEST_F(PlChecked, CreateChecksInOrder) {
  // The list is made without an element class. It is refused although its one entry is a
  // dimension, so good entries are not enough to be accepted as a list of dimensions.
  HANDLE_REC_struct *anyList = BDM_HandleListCreate(0, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(anyList, -1, dim5, 0);
  // These two hold one harmless entry each, so the flag alone is the reason for refusal. The next
  // two have no flag and are refused for their entries: one names a dimension twice, the other has
  // an empty place.
  HANDLE_REC_struct *dupList = DimList({dim5}, kDup);
  HANDLE_REC_struct *naList = DimList({dim5}, kNA);
  HANDLE_REC_struct *twice = DimList({dim5, dim10, dim5});
  HANDLE_REC_struct *withNull = DimList({dim5});
  BDM_HandleListInsertNulls(withNull, -1, 1);
  HANDLE_REC_struct *bare = Var("NODIMS");
  const uint32_t v = var->handle, ok = Idx({1, 2}, kPos)->handle;
  const uint32_t dimmed = List(dim5, 0, {1})->handle;
  // Each row passes the checks before its own. A composite refuses the NA flag (7106), so the row
  // for missing positions gives it no flags and gets as far as 7108. Positions run from 0: PRODUCT
  // has 5 elements and REGION 10, so 5 and 10 are the first values past the end. The last four
  // rows pass a paired list as the target, which asks for its replacement; their source and flags
  // are good, so only the state of the old list can stop them.
  std::vector<Row> rows = {
      {"target none", [&] { return DM_PairedListCreate(v, ok, 0, 0); }, 7100, 0, 25, 0},
      {"target a dimension", [&] { return DM_PairedListCreate(v, ok, 0, dim5->handle); }, 7100, 0, 25, 0},
      {"target gone", [&] { return DM_PairedListCreate(v, ok, 0, dead); }, 7100, 0, 25, 0},
      {"a list not of dimensions", [&] { return DM_PairedListCreate(anyList->handle, 0, kNA, task); }, 7101, 2, 19, 0},
      {"a list with duplicates", [&] { return DM_PairedListCreate(dupList->handle, 0, kNA, task); }, 7101, 2, 19, 0},
      {"a list with 0x2000", [&] { return DM_PairedListCreate(naList->handle, 0, kNA, task); }, 7101, 2, 19, 0},
      {"a list naming a dimension twice", [&] { return DM_PairedListCreate(twice->handle, 0, kNA, task); }, 7101, 2, 19, 0},
      {"a list with an empty entry", [&] { return DM_PairedListCreate(withNull->handle, 0, kNA, task); }, 7101, 2, 19, 0},
      {"a variable without dimensions", [&] { return DM_PairedListCreate(bare->handle, 0, kNA, task); }, 7103, 2, 20, 0},
      {"a variable with duplicates", [&] { return DM_PairedListCreate(v, 0, kNA | kDup, task); }, 7104, 2, 45, 0},
      {"a dimension without bases", [&] { return DM_PairedListCreate(dim5->handle, 0, kNA, task); }, 7105, 0, 25, 0},
      {"a composite with NA", [&] { return DM_PairedListCreate(comp->handle, 0, kNA, task); }, 7106, 2, 45, 0},
      {"a composite with duplicates", [&] { return DM_PairedListCreate(comp->handle, ok, kDup, task); }, 7106, 2, 45, 0},
      {"a source of another kind", [&] { return DM_PairedListCreate(ok, 0, kNA, task); }, 7107, 0, 25, 0},
      {"a stale source", [&] { return DM_PairedListCreate(dead, 0, kNA, task); }, 7107, 0, 25, 0},
      {"no positions and no NA", [&] { return DM_PairedListCreate(v, 0, 0, task); }, 7108, 0, 6, 0},
      {"a composite without positions", [&] { return DM_PairedListCreate(comp->handle, 0, 0, task); }, 7108, 0, 6, 0},
      {"positions not an index list", [&] { return DM_PairedListCreate(v, dim5->handle, 0, task); }, 7109, 0, 6, 0},
      {"positions with a dimension", [&] { return DM_PairedListCreate(v, dimmed, 0, task); }, 7109, 0, 6, 0},
      {"positions without a source", [&] { return DM_PairedListCreate(0, ok, kNA, task); }, 7109, 0, 6, 0},
      {"too few positions", [&] { return DM_PairedListCreate(v, Idx({1}, kPos)->handle, 0, task); }, 7110, 2, 21, 0},
      {"too many positions", [&] { return DM_PairedListCreate(v, Idx({1, 2, 3}, kPos)->handle, 0, task); }, 7110, 2, 21, 0},
      {"positions not positional", [&] { return DM_PairedListCreate(v, Idx({1, 2}, 0)->handle, 0, task); }, 7110, 2, 21, 0},
      {"an open position without NA", [&] { return DM_PairedListCreate(v, Idx({-1, 2})->handle, 0, task); }, 7111, 2, 22, 0},
      {"a position past its dimension", [&] { return DM_PairedListCreate(v, Idx({5, 2})->handle, 0, task); }, 7111, 2, 22, 0},
      {"a position past the second", [&] { return DM_PairedListCreate(v, Idx({0, 10})->handle, 0, task); }, 7111, 2, 22, 0},
      {"replacing a private list", [&] { return With(own, DM_OBJF_PRIVATE, [&] { return DM_PairedListCreate(v, 0, kNA, own); }); }, 7112, 0, 37, 0},
      {"replacing an owned list", [&] { return With(own, DM_OBJF_OWNED, [&] { return DM_PairedListCreate(v, 0, kNA, own); }); }, 7113, 0, 38, 0},
      {"replacing a locked list", [&] { return With(own, 0, [&] { return DM_PairedListCreate(v, 0, kNA, own); }); }, 7114, 0, 39, 0},
      {"replacing a list with a locked user", [&] { return WithLockedUser(own, [&] { return DM_PairedListCreate(v, 0, kNA, own); }); }, 7115, 0, 40, 0},
  };
  // The calls capture local variables by reference, so the table has to be run before this
  // function returns.
  Run(rows);
}

TEST_F(PlChecked, DeleteAndDestroyCheckInOrder) {
  // The own list has one pair, so 0 is its only valid position and -1 and 1 lie on either side of
  // it. A list with a defining object refuses deletion because its dimensions belong to that
  // object. The last row passes the handle of the own list's index list, one above the list's; it
  // is refused as not being a paired list.
  Run({
      {"delete: gone", [&] { return DM_PairedListDelete(dead, 0, 1); }, 7200, 0, 7, 1},
      {"delete: not a paired list", [&] { return DM_PairedListDelete(dim5->handle, 0, 1); }, 7200, 0, 7, 1},
      {"delete: locked", [&] { return With(own, 0, [&] { return DM_PairedListDelete(own, 0, 1); }); }, 7201, 0, 39, 1},
      {"delete: locked before private", [&] {
         // The list is private and locked at once. Getting 7201 and not 7202 shows that the lock
         // is checked first.
         return With(own, DM_OBJF_PRIVATE, [&] { return With(own, 0, [&] { return DM_PairedListDelete(own, 0, 1); }); });
       }, 7201, 0, 39, 1},
      {"delete: private", [&] { return With(own, DM_OBJF_PRIVATE, [&] { return DM_PairedListDelete(own, 0, 1); }); }, 7202, 0, 37, 1},
      {"delete: position below 0", [&] { return DM_PairedListDelete(own, -1, 1); }, 7203, 0, 36, 1},
      {"delete: position past the end", [&] { return DM_PairedListDelete(own, 1, 1); }, 7203, 0, 36, 1},
      {"delete: none", [&] { return DM_PairedListDelete(own, 0, 0); }, 7204, 0, 42, 1},
      {"delete: a defining object", [&] { return DM_PairedListDelete(def, 0, 1); }, 7205, 2, 24, 1},
      {"destroy: gone", [&] { return DM_PairedListDestroy(dead); }, 7300, 0, 7, 1},
      {"destroy: private", [&] { return With(own, DM_OBJF_PRIVATE, [&] { return DM_PairedListDestroy(own); }); }, 7301, 0, 37, 1},
      {"destroy: owned", [&] { return With(own, DM_OBJF_OWNED, [&] { return DM_PairedListDestroy(own); }); }, 7302, 0, 38, 1},
      {"destroy: locked", [&] { return With(own, 0, [&] { return DM_PairedListDestroy(own); }); }, 7303, 0, 39, 1},
      {"destroy: a user locked", [&] { return WithLockedUser(own, [&] { return DM_PairedListDestroy(own); }); }, 7304, 0, 40, 1},
      {"destroy: its own index list", [&] { return DM_PairedListDestroy(own + 1); }, 7300, 0, 7, 1},
  });
}

TEST_F(PlChecked, GettersCheckInOrder) {
  // The failure value depends on what the function returns: 0 where it gives a handle, -1 for a
  // count. Reading a position fails with -2, because -1 is a proper answer there, the open
  // position.
  Run({
      {"count", [&] { return DM_PairedListGetCount(dead); }, 7400, 0, 7, -1},
      {"dimension list", [&] { return DM_PairedListGetHL(dim5->handle); }, 7500, 0, 7, 0},
      {"index list", [&] { return DM_PairedListGetIL(dead); }, 7600, 0, 7, 0},
      {"nth dimension: not a list", [&] { return DM_PairedListGetNthDim(0, 0); }, 7700, 0, 7, 0},
      {"nth dimension: below 0", [&] { return DM_PairedListGetNthDim(def, -1); }, 7701, 0, 36, 0},
      {"nth dimension: past the end", [&] { return DM_PairedListGetNthDim(def, 2); }, 7701, 0, 36, 0},
      {"nth position: not a list", [&] { return DM_PairedListGetNthIndex(var->handle, 0); }, 7800, 0, 7, -2},
      {"nth position: past the end", [&] { return DM_PairedListGetNthIndex(own, 1); }, 7801, 0, 36, -2},
      {"definer", [&] { return DM_PairedListGetDef(dead); }, 7900, 0, 7, 0},
  });
}

TEST_F(PlChecked, InsertAndLookupCheckInOrder) {
  const uint32_t d5 = dim5->handle, d10 = dim10->handle;
  // The rows add REGION, which neither own list has, so the check for a dimension already there
  // (8008) stays out of the way until its own row. Opening a position is tried on the strict list,
  // since the other one allows it. For the insert position -1 means append, so -2 is the first bad
  // value. A refused lookup gives -2, as -1 is its answer for a pair not found.
  Run({
      {"insert: gone", [&] { return DM_PairedListInsert(dead, -1, d10, 0); }, 8000, 0, 7, 1},
      {"insert: private", [&] { return With(own, DM_OBJF_PRIVATE, [&] { return DM_PairedListInsert(own, -1, d10, 0); }); }, 8001, 0, 37, 1},
      {"insert: locked", [&] { return With(own, 0, [&] { return DM_PairedListInsert(own, -1, d10, 0); }); }, 8002, 0, 39, 1},
      {"insert: a defining object", [&] { return DM_PairedListInsert(def, -1, d10, 0); }, 8003, 2, 24, 1},
      {"insert: position below -1", [&] { return DM_PairedListInsert(own, -2, d10, 0); }, 8004, 0, 36, 1},
      {"insert: not a dimension", [&] { return DM_PairedListInsert(own, -1, var->handle, 0); }, 8005, 0, 8, 1},
      {"insert: a stale dimension", [&] { return DM_PairedListInsert(own, -1, dead, 0); }, 8005, 0, 8, 1},
      {"insert: element below -1", [&] { return DM_PairedListInsert(own, -1, d10, -2); }, 8006, 0, 36, 1},
      {"insert: element past the dimension", [&] { return DM_PairedListInsert(own, -1, d10, 10); }, 8006, 0, 36, 1},
      {"insert: open without NA", [&] { return DM_PairedListInsert(strict, -1, d10, -1); }, 8007, 2, 30, 1},
      {"insert: a dimension already there", [&] { return DM_PairedListInsert(own, -1, d5, 0); }, 8008, 0, 8, 1},
      {"lookup: gone", [&] { return DM_PairedListLookup(dead, 0, -1, d5, 2, 0); }, 8100, 0, 7, -2},
      {"lookup: start below 0", [&] { return DM_PairedListLookup(own, -1, -1, d5, 2, 0); }, 8101, 0, 36, -2},
      {"lookup: none", [&] { return DM_PairedListLookup(own, 0, 0, d5, 2, 0); }, 8102, 0, 42, -2},
      {"lookup: not a dimension", [&] { return DM_PairedListLookup(own, 0, -1, own, 2, 0); }, 8103, 0, 8, -2},
  });
}

TEST_F(PlChecked, ReplaceAndSetNthIndexCheckInOrder) {
  const uint32_t d5 = dim5->handle, d10 = dim10->handle;
  // A dimension that the defining variable does not have, needed for one of the 8208 rows. The
  // assertion stops the test before a null record is used.
  HANDLE_REC_struct *time = ServerDim("TIME", 3);
  ASSERT_NE(time, nullptr);
  // Position -1 asks for the pair to be found by its dimension. That works only with a defining
  // object, so the own list refuses -1 while the defined one refuses -2. Its dimensions are fixed
  // in place: REGION is its second, and naming it for pair 0 gives 8208 just as a foreign
  // dimension does. Setting a position uses one location, 8504, for an open position that is not
  // allowed and for a value out of range; the -2 row uses the list that allows NA, so the range
  // alone refuses it.
  Run({
      {"replace: gone", [&] { return DM_PairedListReplace(dead, 0, d5, 1); }, 8200, 0, 7, 1},
      {"replace: private", [&] { return With(own, DM_OBJF_PRIVATE, [&] { return DM_PairedListReplace(own, 0, d5, 1); }); }, 8201, 0, 37, 1},
      {"replace: locked", [&] { return With(own, 0, [&] { return DM_PairedListReplace(own, 0, d5, 1); }); }, 8202, 0, 39, 1},
      {"replace: open without NA", [&] { return DM_PairedListReplace(strict, 0, d5, -1); }, 8203, 2, 30, 1},
      {"replace: -1 in an own list", [&] { return DM_PairedListReplace(own, -1, d5, 1); }, 8204, 0, 36, 1},
      {"replace: below -1", [&] { return DM_PairedListReplace(def, -2, d5, 1); }, 8204, 0, 36, 1},
      {"replace: past the end", [&] { return DM_PairedListReplace(def, 2, d5, 1); }, 8204, 0, 36, 1},
      {"replace: not a dimension", [&] { return DM_PairedListReplace(own, 0, var->handle, 1); }, 8205, 0, 8, 1},
      {"replace: element past the dimension", [&] { return DM_PairedListReplace(own, 0, d5, 5); }, 8206, 0, 36, 1},
      {"replace: element below -1", [&] { return DM_PairedListReplace(own, 0, d5, -2); }, 8206, 0, 36, 1},
      {"replace: at another place of the definer's", [&] { return DM_PairedListReplace(def, 0, d10, 1); }, 8208, 0, 8, 1},
      {"replace: a dimension the definer lacks", [&] { return DM_PairedListReplace(def, -1, time->handle, 0); }, 8208, 0, 8, 1},
      {"setnth: gone", [&] { return DM_PairedListSetNthIndex(dead, 0, 1); }, 8500, 0, 7, 1},
      {"setnth: private", [&] { return With(def, DM_OBJF_PRIVATE, [&] { return DM_PairedListSetNthIndex(def, 0, 1); }); }, 8501, 0, 37, 1},
      {"setnth: locked", [&] { return With(def, 0, [&] { return DM_PairedListSetNthIndex(def, 0, 1); }); }, 8502, 0, 39, 1},
      {"setnth: below 0", [&] { return DM_PairedListSetNthIndex(def, -1, 1); }, 8503, 0, 36, 1},
      {"setnth: past the end", [&] { return DM_PairedListSetNthIndex(def, 2, 1); }, 8503, 0, 36, 1},
      {"setnth: open without NA", [&] { return DM_PairedListSetNthIndex(def, 0, -1); }, 8504, 0, 36, 1},
      {"setnth: past the pair's dimension", [&] { return DM_PairedListSetNthIndex(def, 0, 5); }, 8504, 0, 36, 1},
      {"setnth: below -1", [&] { return DM_PairedListSetNthIndex(own, 0, -2); }, 8504, 0, 36, 1},
  });
}

TEST_F(PlChecked, AnOwnListRefusesADimensionAtAnotherPlace) {
  // The list now holds PRODUCT at 0 and REGION at 1. Putting REGION at 0 would name it twice,
  // which a list made without the duplicates flag refuses.
  ASSERT_EQ(DM_PairedListInsert(own, -1, dim10->handle, 3), 0);
  Clear();
  EXPECT_EQ(DM_PairedListReplace(own, 0, dim10->handle, 1), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{8209}));
  // a dimension not in the list may come
  Clear();
  // REGION leaves the list and the composite takes its place, with an open position because the
  // list allows NA.
  EXPECT_EQ(DM_PairedListReplace(own, 1, comp->handle, -1), 0) << testing::PrintToString(Errors());
  EXPECT_EQ(DM_PairedListGetNthDim(own, 1), comp->handle);
  EXPECT_EQ(P(own), (Positions{2, -1}));
  // the same dimension at its own place
  EXPECT_EQ(DM_PairedListReplace(own, 0, dim5->handle, 4), 0);
  EXPECT_EQ(P(own), (Positions{4, -1}));
}

TEST_F(PlChecked, WithoutAnErrorStackARejectedFirstHandleStillGivesOne) {
  // With the error stack gone the return value is all a caller has, so it must not depend on an
  // entry having been stored. The stack is set up again at the end for whatever runs next.
  EH_Terminate();
  EXPECT_EQ(DM_PairedListDelete(dead, 0, 1), 1);
  EXPECT_EQ(DM_PairedListDestroy(dead), 1);
  EXPECT_EQ(DM_PairedListInsert(dead, -1, dim5->handle, 0), 1);
  EXPECT_EQ(DM_PairedListReplace(dead, 0, dim5->handle, 0), 1);
  EXPECT_EQ(DM_PairedListSetNthIndex(dead, 0, 0), 1);
  EH_Initialize();
}

// ---- creation and replacement ----------------------------------------------------------------

TEST_F(PlChecked, CreationFromEachSource) {
  // No positions are given, so both are open, which the NA flag permits. The dimension list is the
  // variable's own, not a copy, and the index list sits at the next handle.
  const uint32_t a = DM_PairedListCreate(var->handle, 0, kNA, task);
  EXPECT_EQ(P(a), (Positions{-1, -1}));
  EXPECT_EQ(DM_PairedListGetDef(a), var->handle);
  EXPECT_EQ(DM_PairedListGetHL(a), DM_VarGetDimList(var->handle));
  EXPECT_EQ(DM_PairedListGetIL(a), a + 1);
  EXPECT_EQ(DM_PairedListGetNthDim(a, 0), dim5->handle);
  EXPECT_EQ(DM_PairedListGetNthDim(a, 1), dim10->handle);
  // 4 and 9 are the last positions of the two base dimensions, so this is the upper limit that
  // creation accepts.
  const uint32_t b = DM_PairedListCreate(comp->handle, Idx({4, 9}, kPos)->handle, 0, heap);
  EXPECT_EQ(P(b), (Positions{4, 9}));
  EXPECT_EQ(DM_PairedListGetDef(b), comp->handle);
  // An index list without the positional flag is accepted here, while for a variable it is refused
  // with 7110. No defining object is kept for a plain list of dimensions, hence 0.
  const uint32_t c = DM_PairedListCreate(DimList({dim10})->handle, Idx({7}, 0)->handle, 0, task);
  EXPECT_EQ(P(c), (Positions{7}));
  EXPECT_EQ(DM_PairedListGetDef(c), 0u);
  // Without a source there is nothing to leave open, so the missing NA flag is no error here as it
  // is for a variable (7108).
  const uint32_t d = DM_PairedListCreate(0, 0, 0, task);
  EXPECT_EQ(DM_PairedListGetCount(d), 0);
  EXPECT_EQ(DM_IsPairedList(d), 1);
  EXPECT_EQ(DM_IsPairedList(d + 1), 0);
  EXPECT_EQ(DM_IsPairedList(0), 0);
  // its index list is private: the index-list changes refuse it
  EXPECT_EQ(DM_IsObjPrivate(a + 1), 1);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(PlChecked, ReplacementKeepsTheHandleAndHeap) {
  // The list lives in a heap other than the task's default one, so that the heap check below can
  // tell whether the replacement stayed there or went to the task's heap.
  const uint32_t other = DM_HeapCreate(task, 0);
  const uint32_t pl = DM_PairedListCreate(0, 0, kNA, other);
  DM_PairedListInsert(pl, -1, dim10->handle, 3);
  // Counted while the old list still uses REGION. The new list reads its dimensions through the
  // variable and does not become a user of REGION itself, so the count must fall by exactly one.
  const int32_t users10 = BDMTest_UserCount(dim10);
  EXPECT_EQ(DM_PairedListCreate(var->handle, 0, kNA, pl), pl);
  EXPECT_EQ(R(pl)->heap, other);
  EXPECT_EQ(P(pl), (Positions{-1, -1}));
  EXPECT_EQ(DM_PairedListGetDef(pl), var->handle);
  EXPECT_EQ(BDMTest_UserCount(dim10), users10 - 1);  // the old pairs went
  DM_HeapDestroy(other, 0);
}

TEST_F(PlChecked, TheReplacedListsOwnIndexListCanGiveThePositions) {
  // The index list passed belongs to the list being replaced and goes with it. The positions must
  // therefore be read before the old list is destroyed; in the other order the new list could not
  // get 1 and 2.
  EXPECT_EQ(DM_PairedListCreate(var->handle, def + 1, 0, def), def);
  EXPECT_EQ(P(def), (Positions{1, 2}));
  EXPECT_EQ(DM_PairedListGetDef(def), var->handle);
  // and its own dimension list the dimensions
  DM_PairedListInsert(strict, -1, dim10->handle, 8);
  // Both sources now belong to the old list, which holds PRODUCT at 2 and REGION at 8. The same
  // pairs in the same order must come out under the same handle.
  EXPECT_EQ(DM_PairedListCreate(DM_PairedListGetHL(strict), strict + 1, kPos, strict), strict);
  EXPECT_EQ(P(strict), (Positions{2, 8}));
  EXPECT_EQ(DM_PairedListGetNthDim(strict, 0), dim5->handle);
  EXPECT_EQ(DM_PairedListGetNthDim(strict, 1), dim10->handle);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(PlChecked, AReplacementThatFailsToBuildStillEndsTheOldList) {
  // The arguments pass all checks, and the failure comes while the new list is being built, after
  // the old one has gone. A result of 0 can therefore mean that the old handle is dead, unlike a
  // refusal by a check, which leaves the old list as it was.
  BDMTest_FailNth("BDM_HandleListCreate", 1);
  EXPECT_EQ(DM_PairedListCreate(0, 0, kNA, strict), 0u);
  EXPECT_EQ(DM_IsPairedList(strict), 0);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16501}));
}

// ---- the functions at work -----------------------------------------------------------------------

TEST_F(PlChecked, InsertHonoursThePositionOnlyWhenPositional) {
  // REGION goes in front, so the pair with 2 moves to place 1. The list made further down lacks
  // the positional flag: the same position 0 is ignored there and the pair goes to the end, giving
  // 1, 4 and not 4, 1.
  EXPECT_EQ(DM_PairedListInsert(own, 0, dim10->handle, 3), 0);
  EXPECT_EQ(P(own), (Positions{3, 2}));
  EXPECT_EQ(DM_PairedListInsert(own, 9, comp->handle, -1), 0);  // past the end: appended
  EXPECT_EQ(P(own), (Positions{3, 2, -1}));
  const uint32_t loose = DM_PairedListCreate(0, 0, kNA, task);
  DM_PairedListInsert(loose, -1, dim5->handle, 1);
  EXPECT_EQ(DM_PairedListInsert(loose, 0, dim10->handle, 4), 0);
  EXPECT_EQ(P(loose), (Positions{1, 4}));
  EXPECT_EQ(DM_PairedListGetNthDim(loose, 1), dim10->handle);
}

TEST_F(PlChecked, LookupLooksAtTheFirstPairOfTheDimensionInTheWindow) {
  // The list holds PRODUCT 1, REGION 1, PRODUCT 3; the duplicates flag is what lets PRODUCT come
  // in twice. The lookup takes a start and a number of pairs, with -1 for the rest of the list.
  const uint32_t twice = DM_PairedListCreate(0, 0, kPos | kNA | kDup, task);
  DM_PairedListInsert(twice, -1, dim5->handle, 1);
  DM_PairedListInsert(twice, -1, dim10->handle, 1);
  DM_PairedListInsert(twice, -1, dim5->handle, 3);
  EXPECT_EQ(P(twice), (Positions{1, 1, 3}));
  EXPECT_EQ(DM_PairedListLookup(twice, 0, -1, dim5->handle, 1, 0), 0);
  EXPECT_EQ(DM_PairedListLookup(twice, 0, -1, dim5->handle, 3, 0), -1);  // the later pair is not looked at
  // Starting at 1, the first PRODUCT pair is the one at 2. The result counts from the start of the
  // list, not from the start of the search. In the next call the window is the REGION pair alone,
  // so nothing is found.
  EXPECT_EQ(DM_PairedListLookup(twice, 1, -1, dim5->handle, 3, 0), 2);
  EXPECT_EQ(DM_PairedListLookup(twice, 1, 1, dim5->handle, 3, 0), -1);
  EXPECT_EQ(DM_PairedListLookup(twice, 3, -1, dim5->handle, 3, 0), -1);  // start past the end
  EXPECT_TRUE(Errors().empty());
  // The last argument 1 makes a failed search leave an error entry; the result is still -1. The
  // calls before it pass 0 and must leave no entry.
  EXPECT_EQ(DM_PairedListLookup(twice, 3, 5, dim5->handle, 3, 1), -1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{8110, 2, 25, -2, 0x200, 193}}));
}

TEST_F(PlChecked, DeleteToTheEnd) {
  // Two pairs follow position 1. Both -1 and a number greater than what is left delete up to the
  // end, so 7 is cut down and not refused.
  for (int32_t n : {-1, 7}) {
    SCOPED_TRACE(n);
    const uint32_t pl = DM_PairedListCreate(0, 0, kNA, task);
    DM_PairedListInsert(pl, -1, dim5->handle, 1);
    DM_PairedListInsert(pl, -1, dim10->handle, 2);
    DM_PairedListInsert(pl, -1, comp->handle, -1);
    EXPECT_EQ(DM_PairedListDelete(pl, 1, n), 0);
    EXPECT_EQ(P(pl), (Positions{1}));
    EXPECT_EQ(DM_PairedListGetNthDim(pl, 0), dim5->handle);
    EXPECT_EQ(BDMTest_UserCount(dim10) >= 0, true);
  }
  // an empty list has nothing to delete (the position check comes first)
  const uint32_t empty = DM_PairedListCreate(0, 0, kNA, task);
  EXPECT_EQ(EDM_PairedListDelete(R(empty), 0, 1), 0);
}

TEST_F(PlChecked, ReplaceByDimensionInADefinedList) {
  // Position -1 finds REGION at place 1 and changes its 2 to 9. Giving the place outright works as
  // well if the dimension is the one already there.
  EXPECT_EQ(DM_PairedListReplace(def, -1, dim10->handle, 9), 0);
  EXPECT_EQ(P(def), (Positions{1, 9}));
  EXPECT_EQ(DM_PairedListReplace(def, 0, dim5->handle, 4), 0);
  EXPECT_EQ(P(def), (Positions{4, 9}));
  EXPECT_EQ(DM_PairedListGetHL(def), DM_VarGetDimList(var->handle));  // the dimensions stay
  EXPECT_EQ(DM_PairedListSetNthIndex(def, 1, 0), 0);
  EXPECT_EQ(P(def), (Positions{4, 0}));
}

TEST_F(PlChecked, FailedStepsOfTheUncheckedLayerLeaveBothListsAsTheyWere) {
  // A paired list keeps its dimensions and positions in two lists that must match place by place.
  // Each block makes the step on the dimension list fail once and checks that neither list moved.
  // The insertion is at 0 on purpose: a position entered without its dimension would push the 2
  // from the first place.
  HANDLE_REC_struct *o = R(own);
  BDMTest_FailNth("BDM_HandleListInsert", 1);
  EXPECT_EQ(EDM_PairedListInsert(o, 0, dim10, 3), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{8011}));
  EXPECT_EQ(P(own), Positions{2});
  EXPECT_EQ(DimsOf(o), (std::vector<HANDLE_REC_struct *>{dim5}));
  Clear();
  BDMTest_FailNth("BDM_HandleListReplace", 1);
  EXPECT_EQ(EDM_PairedListReplace(o, 0, dim10, 3), 1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{8210}));
  EXPECT_EQ(P(own), Positions{2});
  EXPECT_EQ(DimsOf(o), (std::vector<HANDLE_REC_struct *>{dim5}));
  Clear();
  BDMTest_FailNth("BDM_HandleListDelete", 1);
  EXPECT_EQ(EDM_PairedListDelete(o, 0, 1), 1);
  EXPECT_EQ(P(own), Positions{2});
  EXPECT_EQ(DimsOf(o), (std::vector<HANDLE_REC_struct *>{dim5}));
}

TEST_F(PlChecked, TheUncheckedLayerGivesItsFailureResultForARecordOfAnotherClass) {
  // The records include the list's own index list and dimension list, which belong to a paired
  // list without being one. This layer signals failure by its result alone and writes no error
  // entry. Its lookup gives -1 here, where the checked one gives -2.
  for (HANDLE_REC_struct *rec : {static_cast<HANDLE_REC_struct *>(nullptr), dim5, var, R(own + 1), EDM_PairedListGetHL(R(own))}) {
    SCOPED_TRACE(rec ? rec->handle : 0);
    EXPECT_EQ(EDM_PairedListGetCount(rec), -1);
    EXPECT_EQ(EDM_PairedListGetDef(rec), nullptr);
    EXPECT_EQ(EDM_PairedListGetHL(rec), nullptr);
    EXPECT_EQ(EDM_PairedListGetIL(rec), nullptr);
    EXPECT_EQ(EDM_PairedListGetNthIndex(rec, 0), -2);
    EXPECT_EQ(EDM_PairedListInsert(rec, -1, dim5, 0), 1);
    EXPECT_EQ(EDM_PairedListDelete(rec, 0, 1), 1);
    EXPECT_EQ(EDM_PairedListReplace(rec, 0, dim5, 0), 1);
    EXPECT_EQ(EDM_PairedListSetNthIndex(rec, 0, 0), 1);
    EXPECT_EQ(EDM_PairedListLookup(rec, 0, -1, dim5, 0, 0), -1);
    if (rec != nullptr) {
      EXPECT_EQ(EDM_PairedListCreate(nullptr, nullptr, DM_LIST_NAALLOWED, rec), nullptr);
    }
  }
  EXPECT_EQ(P(own), Positions{2});
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

}  // namespace
