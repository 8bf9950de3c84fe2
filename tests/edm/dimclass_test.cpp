// The dimension class through its members and the object store's generic calls: building
// (with every constructor failure site), the private base list, sources, copy and remap
// refusals, size, destruction and renaming of directory dimensions.
#include "edm_fixture.h"

namespace {
using namespace edmtest;

class EdmDimClass : public EdmTest {};

// DirDim takes a single dimension or a list as its second argument. Given a single dimension, the
// composite still ends up with a base list, so code reading the bases has one form to deal with.
TEST_F(EdmDimClass, CompositeOverOneDimensionOwnsAOneEntryList) {
  HANDLE_REC_struct *base = DirDim("BASE");
  HANDLE_REC_struct *c = DirDim("COMP", base);
  ASSERT_NE(c, nullptr);
  HANDLE_REC_struct *list = EDM_DimGetBaseList(c);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(BDM_HandleListGetCount(list), 1);
  EXPECT_EQ(BDM_HandleListGetNth(list, 0), base);
  EXPECT_TRUE(c->classFlags & DM_DIMF_BASELIST);
  EXPECT_FALSE(c->classFlags & DM_DIMF_TEXT);
  EXPECT_EQ(c->header, 0xA000u | DM_CLASS_DIM);
}

// The composite keeps a copy of the list it is given, so the caller goes on owning the original
// and may destroy it at any time.
TEST_F(EdmDimClass, CompositeOverAListOwnsACopyAndCountsSources) {
  HANDLE_REC_struct *given = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  for (const char *n : {"B1", "B2", "B3"}) BDM_HandleListInsert(given, -1, DirDim(n), 0);
  HANDLE_REC_struct *c = DirDim("COMP", given);
  ASSERT_NE(c, nullptr);
  HANDLE_REC_struct *own = EDM_DimGetBaseList(c);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, given);
  EXPECT_EQ(BDM_HandleListGetCount(own), 3);
  // Each row pairs a filter with the number of sources it selects. Filter 7 selects the three
  // bases and 16 one further source, which together make the 4 that filter 0 counts; 8 matches
  // nothing and gives 0.
  struct { uint16_t filter; int32_t count; } rows[] = {{0, 4}, {1, 4}, {7, 3}, {16, 1}, {8, 0}};
  for (auto r : rows) EXPECT_EQ(DMDimObj::ObjGetSrcCnt(c->handle, r.filter), r.count) << r.filter;
  const uint32_t src = DMDimObj::ObjGetSrcList(c->handle, 7, heap);
  ASSERT_NE(src, 0u);
  EXPECT_EQ(DM_HandleListGetCount(src), 3);
  // The source list is a new record that belongs to the caller, so it is destroyed here. The given
  // list goes next, and the composite's own list must still count 3.
  DM_ObjDestroy(src);
  BDM_ObjDestroy(given);
  EXPECT_EQ(BDM_HandleListGetCount(own), 3);
}

TEST_F(EdmDimClass, FailedSourceListReportsAndLeavesNothing) {
  HANDLE_REC_struct *c = DirDim("COMP", DirDim("BASE"));
  // Counted once the composite exists, so the number changes only if a failed call leaves a partly
  // filled list behind.
  const int32_t live = BDMTest_LiveRecords(task);
  // The filter decides which insertion comes first: failing call 1 reports 16331 with filter 0 but
  // 16332 with filter 7, so two separate insertion sites are reached with the same n.
  struct { const char *fn; int n; uint16_t filter; uint16_t loc; } rows[] = {
      {"BDM_HandleListCreate", 1, 0, 16330}, {"BDM_HandleListInsert", 1, 0, 16331}, {"BDM_HandleListInsert", 1, 7, 16332}};
  for (auto r : rows) {
    Clear();
    BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(DMDimObj::ObjGetSrcList(c->handle, r.filter, heap), 0u);
    EXPECT_EQ(Locations(), std::vector<uint16_t>{r.loc});
    EXPECT_EQ(BDMTest_LiveRecords(task), live);
    BDMTest_ClearFaults();
  }
}

TEST_F(EdmDimClass, CopyAndRemapRefusals) {
  HANDLE_REC_struct *d = DirDim("LOCAL");
  EXPECT_EQ(DMDimObj::ObjIsCopyable(d, 0, 0x300), 0);
  EXPECT_EQ(DMDimObj::ObjIsCopyable(d, heap, 0x300), 0);
  // Refusing to be copied does not rule out remapping: within its own heap the same dimension
  // answers 1.
  EXPECT_EQ(DMDimObj::ObjIsRemappable(d, heap), 1);
  // Drops whatever the two copyable queries reported with 0x300, so that the list compared below
  // holds the report of BDM_ObjCopy alone.
  Clear();
  EXPECT_EQ(BDM_ObjCopy(d, heap, 1, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16320, 0, 55, 8, 0x300, 193}}));
  // Into another task: a directory dimension has no DF, so no counterpart is accepted.
  const uint32_t other = DM_TaskCreate();
  ASSERT_NE(other, 0u);
  Clear();
  // The last argument governs reporting: 0x200 comes back in the error record, while the same
  // refusal with 0 gives null and stays silent.
  EXPECT_EQ(DMDimObj::ObjRemap(EDM_IsDim(DM_TaskGetDimDim(task)), BDM_ObjDecodeHeap(other), 0x200), nullptr);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16333, 2, 44, -1, 0x200, 193}}));
  Clear();
  EXPECT_EQ(DMDimObj::ObjRemap(EDM_IsDim(DM_TaskGetDimDim(task)), BDM_ObjDecodeHeap(other), 0), nullptr);
  EXPECT_TRUE(Errors().empty());
  DM_TaskDestroy(other);
}

TEST_F(EdmDimClass, SizeGrowsWithDepth) {
  HANDLE_REC_struct *c = DirDim("COMP", DirDim("BASE"));
  const int32_t flat = BDM_ObjGetSize(c, 0), deep = BDM_ObjGetSize(c, 1);
  EXPECT_GE(flat, static_cast<int32_t>(sizeof(DMDimObj) + sizeof(DIMINFO)));
  EXPECT_GT(deep, flat);
}

TEST_F(EdmDimClass, DestroyingTheBaseDestroysTheComposite) {
  HANDLE_REC_struct *base = DirDim("BASE");
  HANDLE_REC_struct *c = DirDim("COMP", base);
  // The handle is saved first because c points to a record that is gone once the base is
  // destroyed; a handle can still be looked up and found dead.
  const uint32_t ch = c->handle;
  // With 1 as its last argument this call answers whether the composite may go with its source and
  // leaves it in place; the destruction itself happens on the next line.
  EXPECT_EQ(DMDimObj::ObjDropSource(c, base, 1), 1);
  EXPECT_EQ(BDM_ObjDestroy(base), 0);
  EXPECT_EQ(EDM_IsDim(ch), nullptr);
  EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "COMP", 0, 0), 0u);
}

TEST_F(EdmDimClass, DestroyRemovesNamesAndRecords) {
  const int32_t live = BDMTest_LiveRecords(task);
  HANDLE_REC_struct *d = DirDim("GONE", nullptr, "ALIAS");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Name(d->handle, 0), "GONE");
  EXPECT_EQ(Name(d->handle, 1), "ALIAS");
  // Names are looked up per slot, so the alias is found in slot 1. Destruction has to clear both
  // slots, or a lookup would still lead to a dead handle.
  EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "ALIAS", 1, 0), d->handle);
  EXPECT_EQ(BDM_ObjDestroy(d), 0);
  EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "GONE", 0, 0), 0u);
  EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "ALIAS", 1, 0), 0u);
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
}

// Each failure site of the constructor, reached by failing the n-th call of a store
// function: the report, no record left behind, no name left in a directory.
TEST_F(EdmDimClass, ConstructorFailureSites) {
  // Fails the n-th call of fn and expects the report (loc, kind, msg). The count n includes calls
  // made earlier in the construction: the second BDM_ObjSetName gives 16302 because the first,
  // 16301, is let through.
  struct Row { const char *fn; int n; bool composite; uint16_t loc; int16_t kind; uint16_t msg; };
  const Row rows[] = {
      {"BDM_HandleListInsert", 1, false, 16300, 0, 41}, {"BDM_ObjSetName", 1, false, 16301, 0, 118},
      {"BDM_ObjSetName", 2, false, 16302, 0, 118},      {"edm-alloc", 1, false, 16303, -1, 2},
      {"BDM_HandleListCreate", 1, true, 16304, 0, 33},  {"BDM_HandleListInsert", 2, true, 16305, 0, 41},
      {"BDM_ObjCopy", 1, true, 16306, 0, 4},
  };
  HANDLE_REC_struct *base = DirDim("BASE");
  HANDLE_REC_struct *baseList = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(baseList, -1, base, 0);
  for (const Row &r : rows) {
    const int32_t live = BDMTest_LiveRecords(task);
    const int32_t users = BDMTest_UserCount(base);
    Clear();
    // A single base and a given list take different paths. The BDM_ObjCopy failure, 16306, is
    // reached with a list to copy, while 16304 and 16305 arise when a list is built around a
    // single base.
    HANDLE_REC_struct *b = r.composite ? (r.loc == 16306 ? baseList : base) : nullptr;
    HANDLE_REC_struct *dir = BDM_ClassGetDir(taskNo, DM_CLASS_DIM, 0);
    const uint32_t h = BDM_ObjGetHeap(dir->handle);
    DIMINFO info{};
    info.owner = dir;
    info.baseList = b;
    info.elementType = b ? 6 : 3;
    info.auth = info.authMask = 0xFFFF;
    // The names are copied before a fault is armed, so that the n-th call is counted from the
    // start of the construction and not from this set-up.
    HMHandle n0 = BDM_NameCopy("FAILS", h, -1), n1 = BDM_NameCopy("FAILS1", h, -1);
    // "edm-alloc" is not a store function: it selects the data manager's own allocation counter,
    // which has a separate switch. Both switches are turned off after the call, whichever was
    // used.
    if (std::string(r.fn) == "edm-alloc") EDM_TestFailAlloc(r.n);
    else BDMTest_FailNth(r.fn, r.n);
    EXPECT_EQ(DMDimObj::Create(h, &info, n0, n1, 0, 0), nullptr) << r.loc;
    BDMTest_ClearFaults();
    EDM_TestFailAlloc(0);
    // Stops the test before Errors()[0] is read from an empty list. Comparing the first entry
    // alone allows further reports to follow it.
    ASSERT_FALSE(Errors().empty()) << r.loc;
    EXPECT_EQ(Errors()[0], (Err{r.loc, r.kind, r.msg, -1, 0x100, 193}));
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << r.loc;
    // A composite that fails after it has been entered among the users of its base must take
    // itself out again, or the base would keep a user that does not exist.
    EXPECT_EQ(BDMTest_UserCount(base), users) << r.loc;
    EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "FAILS", 0, 0), 0u) << r.loc;
    EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "FAILS1", 1, 0), 0u) << r.loc;
    EXPECT_EQ(BDMTest_Validate(), nullptr) << r.loc;
  }
  // The caller's list is untouched.
  EXPECT_EQ(BDM_HandleListGetCount(baseList), 1);
}

// A directory dimension has no database: a rename in slot 0 or 1 sends nothing, and its
// rename permissions still count.
TEST_F(EdmDimClass, RenameOfADirectoryDimensionStaysLocal) {
  HANDLE_REC_struct *d = DirDim("OLDNAME");
  HANDLE_REC_struct *user = Probe();
  ASSERT_EQ(BDM_ObjAddUser(d, user), 0);
  Clear();
  EXPECT_EQ(BDM_ObjSetName(d, 0, BDM_NameCopy("NEWNAME", d->heap, -1), 1), 0);
  EXPECT_EQ(Name(d->handle, 0), "NEWNAME");
  EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "NEWNAME", 0, 0), d->handle);
  EXPECT_EQ(BDMTest_MessageCount(), 0);
  // The object's own user hears that its slot-0 name changed.
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].kind, Notice::Change);
  EXPECT_EQ(Notices()[0].a, 0x3403);
  EXPECT_TRUE(Errors().empty());

  struct Row { DM_SLTYPE slot; uint16_t auth; int16_t status; std::vector<Err> errors; const char *after; };
  // The rows run in order on one dimension, with NEWNAME in slot 0 and OLDNAME still in slot 1.
  // The two refusals come first and leave those names; the last two rows lack the other slot's
  // permission, so they succeed and give THIRD. In another order the expected names would be
  // wrong.
  const Row rows[] = {
      {1, 0xFFFF & ~DM_DIMAUTH_RENAME1, 1, {{16341, 2, 1, -1, 0x100, 193}}, "OLDNAME"},
      {0, 0xFFFF & ~DM_DIMAUTH_RENAME0, 1, {{16345, 2, 1, -1, 0x100, 193}}, "NEWNAME"},
      {1, 0xFFFF & ~DM_DIMAUTH_RENAME0, 0, {}, "THIRD"},
      {0, 0xFFFF & ~DM_DIMAUTH_RENAME1, 0, {}, "THIRD"},
  };
  // The permissions are in the DIMINFO block reached through the record's data handle, so writing
  // auth there changes what the next rename is allowed to do.
  DIMINFO *info = static_cast<DIMINFO *>(Heap_GetAddress(d->data));
  for (const Row &r : rows) {
    info->auth = r.auth;
    Clear();
    EXPECT_EQ(BDM_ObjSetName(d, r.slot, BDM_NameCopy("THIRD", d->heap, -1), 1), r.status) << r.slot;
    EXPECT_EQ(Errors(), r.errors) << r.slot;
    EXPECT_EQ(Name(d->handle, r.slot), r.after) << r.slot;
  }
  info->auth = 0xFFFF;
}

TEST_F(EdmDimClass, RenameToATakenNameIsRefused) {
  HANDLE_REC_struct *a = DirDim("FIRST");
  DirDim("SECOND");
  Clear();
  // The name is taken by another dimension in the same slot. The rename must fail before the old
  // name is given up, so FIRST is still in place.
  EXPECT_NE(BDM_ObjSetName(a, 0, BDM_NameCopy("SECOND", a->heap, -1), 1), 0);
  EXPECT_EQ(Name(a->handle, 0), "FIRST");
}

TEST_F(EdmDimClass, AccessorsOfDirectoryDimensions) {
  HANDLE_REC_struct *d = DirDim("LOOK");
  EXPECT_EQ(EDM_IsDim(d->handle), d);
  EXPECT_EQ(DM_IsDim(d->handle), 1);
  EXPECT_EQ(DM_IsDim(0), 0);
  // A task handle is valid but of another class, so it tests the class check and not just the
  // lookup: the EDM form gives null and the DM form 0.
  EXPECT_EQ(EDM_IsDim(task), nullptr);
  EXPECT_EQ(DM_IsDim(task), 0);
  EXPECT_EQ(EDM_DimGetAuth(d), 0xFFFF);
  EXPECT_EQ(EDM_DimGetBaseList(d), nullptr);
  EXPECT_EQ(EDM_DimGetElType(d), DM_ELTYPE_TEXT);
  // The count follows the entries of the slot-0 dimension directory, so it changes as dimensions
  // come and go.
  EXPECT_EQ(EDM_DimGetCount(d), BDM_DirGetCount(BDM_ClassGetDir(taskNo, DM_CLASS_DIM, 0)));
  // Flags do not change the class; bits 16-31 make a record of no class.
  d->header |= DM_OBJF_DIRTY;
  EXPECT_EQ(EDM_IsDim(d->handle), d);
  // Saved after the dirty flag is set, so that flag survives the restore. Without the restore the
  // record would stay unrecognised as a dimension for whatever handles it later.
  const uint32_t keep = d->header;
  d->header |= 0x10000;
  EXPECT_EQ(EDM_IsDim(d->handle), nullptr);
  d->header = keep;
}

}  // namespace

namespace {
using namespace edmtest;

class EdmDimNotices : public EdmTest {
 protected:
  // Class operations outlast a single test, so they are cleared here to keep the probe callbacks
  // from being called later. This runs before the base teardown, which is why each test first
  // returns its probes to kProbeClass.
  void TearDown() override {
    BDMTest_ClearClass(DM_CLASS_PAIREDLIST);
    BDMTest_ClearClass(DM_CLASS_VIEWOWNER);
    EdmTest::TearDown();
  }
};

std::vector<uint32_t> &ViewCalls() {
  static std::vector<uint32_t> v;
  return v;
}
// Adds one to the list value on each call, so the result shows how often it was asked: 100 in and
// 101 out means once.
uint32_t ProbeViews(uint32_t h, uint32_t list, uint16_t, int32_t) {
  ViewCalls().push_back(h);
  return list + 1;
}

TEST_F(EdmDimNotices, DimensionUpdatesReachOnlyPairedLists) {
  // Stand-in paired lists and view owners: probe objects of classes 6 and 14.
  DM_CLASSOPS pl{};
  pl.ObjDimUpdate = ProbeDimUpdate;
  BDM_ClassInit(DM_CLASS_PAIREDLIST, &pl);
  HANDLE_REC_struct *d = DirDim("DIMU");
  HANDLE_REC_struct *pair = Probe(), *other = Probe();
  // The probe becomes a paired list by its header alone. The other probe keeps its class and is
  // also a user, so a single notice proves that the update picks receivers by class.
  pair->header = DM_CLASS_PAIREDLIST;
  ASSERT_EQ(BDM_ObjAddUser(d, other), 0);
  ASSERT_EQ(BDM_ObjAddUser(d, pair), 0);
  Clear();
  EXPECT_EQ(DMDimObj::ObjDimUpdate(d->handle, d->handle, 3, -1, 1), 0);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].receiver, pair->handle);
  EXPECT_EQ(Notices()[0].a, 3);
  Clear();
  // The update depends on a BDM_ObjCopy. When that fails it must give 1 and report 16310, so the
  // caller learns that users may not have been told.
  BDMTest_FailNth("BDM_ObjCopy", 1);
  EXPECT_EQ(DMDimObj::ObjDimUpdate(d->handle, d->handle, 3, -1, 1), 1);
  EXPECT_EQ(Errors(), (std::vector<Err>{{16310, 0, 4, -1, 0x100, 193}}));
  pair->header = kProbeClass;
}

TEST_F(EdmDimNotices, ViewWalkAsksViewOwnersOnce) {
  DM_CLASSOPS vo{};
  vo.ObjGetViewList = ProbeViews;
  BDM_ClassInit(DM_CLASS_VIEWOWNER, &vo);
  HANDLE_REC_struct *d = DirDim("VIEWED");
  HANDLE_REC_struct *owner = Probe(), *plain = Probe();
  owner->header = DM_CLASS_VIEWOWNER;
  BDM_ObjAddUser(d, plain);
  BDM_ObjAddUser(d, owner);
  // The log is a static that outlives a test, so entries from earlier calls have to go before it
  // is compared.
  ViewCalls().clear();
  EXPECT_EQ(DMDimObj::ObjGetViewList(d->handle, 100, 9, 0), 101u);
  EXPECT_EQ(ViewCalls(), std::vector<uint32_t>{owner->handle});
  // The first call left the dimension marked as walked, so the owner is not asked and the list
  // value comes back unchanged. The mark is what stops a walk from going round in circles.
  EXPECT_EQ(DMDimObj::ObjGetViewList(d->handle, 100, 9, 0), 100u);  // same walk: not again
  owner->header = kProbeClass;
}

}  // namespace

namespace {
using namespace edmtest;

class EdmOutOfMemory : public EdmTest {};

// Fails the 1st, 2nd, ... allocation of the store (records, then heap-manager blocks) in
// turn while a composite dimension and a variable are built, until they build: every
// failed attempt leaves the task as it was.
TEST_F(EdmOutOfMemory, EveryAllocationOfCreation) {
  HANDLE_REC_struct *base = DirDim("BASE");
  // Once, so that the base has its users list (which stays with it) before counting.
  BDM_ObjDestroy(DirDim("COMPOSITE", base));
  for (const char *what : {"alloc", "Heap_Alloc", "edm-alloc"}) {
    for (int n = 1; n < 200; ++n) {
      const int32_t live = BDMTest_LiveRecords(task);
      if (std::string(what) == "edm-alloc") EDM_TestFailAlloc(n);
      else BDMTest_FailNth(what, n);
      HANDLE_REC_struct *c = DirDim("COMPOSITE", base);
      // The variable is attempted only over a finished composite, so v is null whichever of the
      // two failed, and c tells them apart.
      HANDLE_REC_struct *v = c ? Var("VARIABLE", c) : nullptr;
      const bool fired = BDMTest_FaultsFired() > 0;
      // Faults are turned off before validating and cleaning up, so that a pending failure cannot
      // strike there.
      BDMTest_ClearFaults();
      EDM_TestFailAlloc(0);
      ASSERT_EQ(BDMTest_Validate(), nullptr) << what << " " << n;
      if (v != nullptr) {
        // The variable is destroyed before the composite it is built over, because destroying a
        // source can take its dependents along and would leave v pointing to a dead record.
        BDM_ObjDestroy(v);
        BDM_ObjDestroy(c);
        EXPECT_EQ(BDMTest_LiveRecords(task), live);
        // Built with no fault fired means n has passed the last allocation: with five allocations
        // this happens at n = 6. If a fault fired and both were built all the same, the loop goes
        // on to the next n.
        if (!fired) break;
        continue;
      }
      // When the variable was what failed, the composite is whole and has to be removed here, both
      // for the count and to free its name for the next attempt.
      if (c) BDM_ObjDestroy(c);
      EXPECT_EQ(BDMTest_LiveRecords(task), live) << what << " " << n;
      EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_DIM, "COMPOSITE", 0, 0), 0u) << what << " " << n;
      EXPECT_EQ(DM_ObjLookup(task, DM_CLASS_VAR, "VARIABLE", 0, 0), 0u) << what << " " << n;
    }
  }
}

}  // namespace

namespace {
using namespace edmtest;

class EdmDimLife : public EdmTest {};

TEST_F(EdmDimLife, ALockedDimensionOrUserKeepsItsSource) {
  HANDLE_REC_struct *base = DirDim("BASE");
  HANDLE_REC_struct *c = DirDim("COMP", base);
  EXPECT_EQ(DMDimObj::ObjDropSource(c, base, 1), 1);
  ASSERT_EQ(DM_ObjLock(c->handle), 0);
  EXPECT_EQ(DMDimObj::ObjDropSource(c, base, 1), 0);
  // Unlocked again so that the next refusal can come only from the lock on the user: the answer
  // takes the composite's users into account as well as the composite itself.
  DM_ObjUnlock(c->handle);
  HANDLE_REC_struct *user = Probe();
  ASSERT_EQ(BDM_ObjAddUser(c, user), 0);
  DM_ObjLock(user->handle);
  EXPECT_EQ(DMDimObj::ObjDropSource(c, base, 1), 0);
  DM_ObjUnlock(user->handle);
}

TEST_F(EdmDimLife, AWalkedDimensionCanGoBeforeTheWalkEnds) {
  HANDLE_REC_struct *d = DirDim("WALKER");
  DMDimObj::ObjGetViewList(d->handle, 1, 0, 0);
  ASSERT_TRUE(d->header & DM_OBJF_WALKED);
  // The dimension goes while still marked as walked. Clearing the walk afterwards must cope with
  // its absence and still give 0.
  EXPECT_EQ(BDM_ObjDestroy(d), 0);
  EXPECT_EQ(DM_TaskClearWalk(task), 0);
}

TEST_F(EdmDimLife, DestroyingTheDirectoryDimensionClearsItsEntry) {
  const uint32_t dims = DM_TaskGetDimDim(task);
  EXPECT_EQ(BDM_ObjDestroy(EDM_IsDim(dims)), 0);
  // The task must forget the handle as its directory dimension is destroyed; a handle left here
  // would lead later creations to a dead record.
  EXPECT_EQ(DM_TaskGetDimDim(task), 0u);
  // Dimensions built afterwards tell nobody instead of a stale record.
  EXPECT_NE(DirDim("AFTER"), nullptr);
}

}  // namespace
