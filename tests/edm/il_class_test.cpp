// The index list class: renumbering on dimension changes and its changed marks, copies
// between heaps, tasks and storage forms, sources, sizes, the loss of the dimension, the
// dirty marks passed on, and the class record at start-up.
#include <functional>

#include "il_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kAll = DM_LIST_ALL, kAuto = DM_LIST_AUTOCONVERT, kCtx = DM_LIST_CONTEXT,
                   kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES, kPos = DM_LIST_POSITIONAL;
using V = std::vector<int32_t>;

class IlClass : public IlTest {};

bool IsClass(HANDLE_REC_struct *r, uint32_t c) { return DM_RecIsClass(r, c); }

TEST_F(IlClass, TheClassRecordHoldsTheOperationsInTheirSlots) {
  const DM_CLASSOPS &ops = BDM_GetObjTable()[DM_CLASS_INDEXLIST];
  EXPECT_EQ(ops.ObjDestroy, &DMIndexListObj::ObjDestroy);
  EXPECT_EQ(ops.ObjCopy, &DMIndexListObj::ObjCopy);
  EXPECT_EQ(ops.ObjIsCopyable, &DMIndexListObj::ObjIsCopyable);
  EXPECT_EQ(ops.ObjDropSource, &DMIndexListObj::ObjDropSource);
  EXPECT_EQ(ops.ObjGetSrcCnt, &DMIndexListObj::ObjGetSrcCnt);
  EXPECT_EQ(ops.ObjGetSrcList, &DMIndexListObj::ObjGetSrcList);
  EXPECT_EQ(ops.ObjGetSize, &DMIndexListObj::ObjGetSize);
  EXPECT_EQ(ops.ObjDimUpdate, &DMIndexListObj::ObjDimUpdate);
  EXPECT_EQ(ops.ObjSetDirty, &DMIndexListObj::ObjSetDirty);
  EXPECT_EQ(ops.ClassInit, nullptr);
  EXPECT_EQ(ops.ObjRemap, nullptr);
  EXPECT_EQ(ops.ObjSetName, nullptr);
}

struct UpdateRow {
  const char *what;
  bool all;  // the list stands for all elements of the (5-element) dimension
  V before;
  int32_t o, n;
  V after;
  bool dirty;
  bool stillAll;
};

TEST_F(IlClass, DimensionUpdatesRenumberInPlace) {
  const UpdateRow rows[] = {
      {"insert at 2", false, {4, 2, -1, 0}, -1, 2, {5, 3, -1, 0}, false, false},
      {"delete 2", false, {4, 2, -1, 2, 0}, 2, -1, {3, -1, 0}, true, false},
      {"delete a position not held", false, {4, 1}, 2, -1, {3, 1}, false, false},
      {"move 1 to 3", false, {0, 1, 2, 3, 4}, 1, 3, {0, 3, 1, 2, 4}, true, false},
      {"move 3 to 1", false, {0, 1, 2, 3, 4}, 3, 1, {0, 2, 3, 1, 4}, true, false},
      {"move 1 to 1", false, {0, 1, 2}, 1, 1, {0, 1, 2}, false, false},
      {"move outside the held range", false, {4}, 0, 2, {4}, false, false},
      {"all deleted", false, {3, -1, 1}, -1, -1, {}, true, false},
      {"all deleted, empty", false, {}, -1, -1, {}, false, false},
      {"insert into all", true, {}, -1, 1, {0, 2, 3}, false, false},
      {"delete from all", true, {}, 1, -1, {}, true, true},
      {"move in all", true, {}, 0, 2, {}, true, true},
      {"all of all deleted", true, {}, -1, -1, {}, true, true},
  };
  for (const UpdateRow &r : rows) {
    SCOPED_TRACE(r.what);
    // The dimension of an ALL list has 3 elements before an insertion, and 4 after it.
    SetCount(dim5, r.all ? (r.o == -1 && r.n != -1 ? 4 : 3) : 5);
    HANDLE_REC_struct *l = List(dim5, r.all ? 0 : kDup, r.before);
    if (r.all) EDM_IndexListSelectAll(l);
    l->header |= r.dirty ? 0 : DM_OBJF_DIRTY;  // the mark is the update's own outcome
    EXPECT_EQ(DMIndexListObj::ObjDimUpdate(l->handle, dim5->handle, r.o, r.n, 0), 0);
    EXPECT_EQ((l->header & DM_OBJF_DIRTY) != 0, r.dirty);
    EXPECT_EQ((l->classFlags & kAll) != 0, r.stillAll);
    if (!r.stillAll) {
      EXPECT_EQ(Entries(l), r.after);
    }
    BDM_ObjDestroy(l);
  }
  SetCount(dim5, 5);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlClass, AServerListIsMarkedChangedAndReadsItsCountAgain) {
  HANDLE_REC_struct *l = List(dim5, kCtx, {0, 2, 4});
  ASSERT_TRUE(Run({"ELEMENT DELETE PRODUCT 3"}));  // the context loses position 3 (entry 2)
  SetCount(dim5, 4);
  EXPECT_EQ(DMIndexListObj::ObjDimUpdate(l->handle, dim5->handle, 2, -1, 0), 0);
  EXPECT_TRUE(l->header & DM_OBJF_DIRTY);
  EXPECT_EQ(Entries(l), (V{0, 3}));
}

TEST_F(IlClass, TheOperationRecordFormAndTheDirtyKeeper) {
  HANDLE_REC_struct *l = List(dim5, 0, {1, 3});
  DMIndexListDimUpdateOp op{dim5, 1, -1};
  auto *obj = static_cast<DMIndexListObj *>(l);
  // A list already dirty stays dirty, whatever the update says.
  l->header |= DM_OBJF_DIRTY;
  DMIndexListDimUpdateOp insert{dim5, -1, 0};
  EXPECT_EQ(EDM_IndexListOperSetObjDirty(l, l->handle, &DMIndexListObj::ObjDimUpdateOper, &insert, 0), 0);
  EXPECT_EQ(Entries(l), (V{2, 4}));
  EXPECT_TRUE(l->header & DM_OBJF_DIRTY);
  // One the update marks is marked again through its class, which passes it to its parent.
  l->header &= ~DM_OBJF_DIRTY;
  DMIndexListDimUpdateOp del{dim5, 2, -1};
  EXPECT_EQ(EDM_IndexListOperSetObjDirty(l, l->handle, &DMIndexListObj::ObjDimUpdateOper, &del, 7), 0);
  EXPECT_EQ(Entries(l), (V{3}));
  EXPECT_TRUE(l->header & DM_OBJF_DIRTY);
  // the member form runs the static one
  EXPECT_EQ(obj->ObjDimUpdateOper(&op, nullptr, 0), 0);
  EXPECT_EQ(Entries(l), (V{2}));
  // a destroying operation: the caller's pointer goes null and nothing is touched after
  HANDLE_REC_struct *rec = l;
  EXPECT_EQ(obj->ObjDestroyOper(nullptr, &rec, 0), 0);
  EXPECT_EQ(rec, nullptr);
  HANDLE_REC_struct *m = List(dim5, 0, {1});
  EXPECT_EQ(EDM_IndexListOperSetObjDirty(m, m->handle, &DMIndexListObj::ObjDestroyOper, nullptr, 0), 0);
  EXPECT_FALSE(IsClass(m, DM_CLASS_INDEXLIST));
}

TEST_F(IlClass, SetDirtyPassesTheMarkOnToAParentOfClass20) {
  HANDLE_REC_struct *parent = Probe();
  parent->header = DM_CLASS_DIRTYPARENT;
  HANDLE_REC_struct *l = EDM_IndexListCreate(dim5, 0, heap, DM_OBJF_OWNED, 0, parent->handle);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(DMIndexListObj::ObjSetDirty(l, 1, 2, 3), 0);
  EXPECT_TRUE(l->header & DM_OBJF_DIRTY);
  EXPECT_TRUE(parent->header & DM_OBJF_DIRTY);  // the default class operation marks it
  BDM_ObjDestroy(l);
}

TEST_F(IlClass, SourcesSizeAndTheLossOfTheDimension) {
  HANDLE_REC_struct *l = List(dim5, 0, {1, 2, 3});
  HANDLE_REC_struct *plain = List(nullptr, 0, {1});
  for (uint16_t filter : {0, 1, 7}) EXPECT_EQ(DMIndexListObj::ObjGetSrcCnt(l->handle, filter), 1);
  EXPECT_EQ(DMIndexListObj::ObjGetSrcCnt(l->handle, 8), 0);
  for (uint16_t filter : {0, 7, 8}) EXPECT_EQ(DMIndexListObj::ObjGetSrcCnt(plain->handle, filter), 0);
  const uint32_t src = DMIndexListObj::ObjGetSrcList(l->handle, 1, heap);
  ASSERT_NE(src, 0u);
  EXPECT_EQ(DM_HandleListGetCount(src), 1);
  EXPECT_EQ(DM_HandleListGetNth(src, 0), dim5->handle);
  DM_ObjDestroy(src);
  BDMTest_FailNth("BDM_HandleListCreate", 1);
  EXPECT_EQ(DMIndexListObj::ObjGetSrcList(l->handle, 0, heap), 0u);
  BDMTest_FailNth("BDM_HandleListInsert", 1);
  EXPECT_EQ(DMIndexListObj::ObjGetSrcList(l->handle, 0, heap), 0u);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16420, 16421}));
  // the whole array, beyond 16 bits
  EXPECT_EQ(DMIndexListObj::ObjGetSize(l, 0), int32_t(sizeof(HANDLE_REC_struct) + 4 * 4));
  HANDLE_REC_struct *big = List(nullptr, kDup);
  EDM_IndexListExpand(big, -1, 20000, 1);
  EXPECT_EQ(DMIndexListObj::ObjGetSize(big, 1), int32_t(sizeof(HANDLE_REC_struct) + 4 * 20001));
  // the dimension may go only when nothing is locked; then the list goes too
  EXPECT_EQ(DMIndexListObj::ObjDropSource(l, dim5, 1), 1);
  DM_ObjLock(l->handle);
  EXPECT_EQ(DMIndexListObj::ObjDropSource(l, dim5, 1), 0);
  DM_ObjUnlock(l->handle);
  const uint32_t h = l->handle;
  EXPECT_EQ(DMIndexListObj::ObjDropSource(l, dim5, 0), 0);
  EXPECT_EQ(EDM_IsIndexList(h), nullptr);
}

TEST_F(IlClass, AChildListWhoseDimensionWentReadsAsHavingNone) {
  HANDLE_REC_struct *d = ServerDim("GONE", 3);
  HANDLE_REC_struct *parent = BDM_HandleListCreate(DM_CLASS_INDEXLIST, 0, 0, heap, 0, 0);
  HANDLE_REC_struct *child = EDM_IndexListCreate(d, 0, heap, DM_OBJF_OWNED, 0, parent->handle);
  ASSERT_NE(child, nullptr);
  EDM_IndexListSelectAll(child);
  EXPECT_EQ(EDM_IndexListGetCount(child), 3);
  BDM_ObjDestroy(d);
  EXPECT_EQ(EDM_IndexListGetDim(child), nullptr);
  EXPECT_EQ(EDM_IndexListGetCount(child), 0);
  EXPECT_EQ(DMIndexListObj::ObjGetSrcCnt(child->handle, 0), 0);
  BDM_ObjDestroy(child);
  BDM_ObjDestroy(parent);
}

TEST_F(IlClass, CopiesWithinTheTask) {
  HANDLE_REC_struct *l = List(dim5, 0, {3, 1, 4});
  const uint32_t other = DM_HeapCreate(task, 0);
  HANDLE_REC_struct *c = EDM_IndexListCopy(l, 0xFFFF, other);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->heap, other);
  EXPECT_EQ(EDM_IndexListGetDim(c), dim5);  // the dimension is shared
  EXPECT_EQ(Entries(c), (V{3, 1, 4}));
  EXPECT_EQ(c->classFlags, kPos);
  // an ALL source stays ALL, also when the copy was asked to live on the server
  HANDLE_REC_struct *all = List(dim5, 0);
  EDM_IndexListSelectAll(all);
  for (uint16_t flags : {uint16_t(0xFFFF), uint16_t(kCtx), uint16_t(kDup | kNA)}) {
    HANDLE_REC_struct *a = EDM_IndexListCopy(all, flags, heap);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->classFlags & (kAll | kCtx | kDup | kNA | kPos), kAll | kPos) << flags;
    EXPECT_EQ(Records(a), 1);
    EXPECT_EQ(EDM_IndexListGetCount(a), 5);
    EXPECT_EQ(Context(a, "PRODUCT"), V{-1});
  }
  // a local source into a server copy, and a server source into a local copy
  HANDLE_REC_struct *s = EDM_IndexListCopy(l, kCtx, heap);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->classFlags & kCtx, kCtx);
  EXPECT_EQ(Entries(s), (V{3, 1, 4}));
  EXPECT_EQ(l->classFlags & kCtx, 0);  // the source went back
  EXPECT_EQ(Context(l, "PRODUCT"), V{-1});
  HANDLE_REC_struct *back = EDM_IndexListCopy(s, 0, heap);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->classFlags & kCtx, 0);
  EXPECT_EQ(Entries(back), (V{3, 1, 4}));
  EXPECT_EQ(Records(back), 4);
  EXPECT_EQ(Context(back, "PRODUCT"), V{-1});
  // a converting copy meets threshold 0 at once: with the default it comes back local
  HANDLE_REC_struct *auto_ = EDM_IndexListCopy(l, kAuto | kCtx, heap);
  ASSERT_NE(auto_, nullptr);
  EXPECT_EQ(auto_->classFlags & (kCtx | kAuto), kAuto);
  EXPECT_EQ(Entries(auto_), (V{3, 1, 4}));
  // 0xFFFF of a converting server list starts local and then meets threshold 0
  s->classFlags |= kAuto;
  HANDLE_REC_struct *derived = EDM_IndexListCopy(s, 0xFFFF, heap);
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->classFlags & (kCtx | kAuto), kAuto);
  DM_TaskSetThreshold(task, 0, 2);
  HANDLE_REC_struct *moved = EDM_IndexListCopy(s, 0xFFFF, heap);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->classFlags & (kCtx | kAuto), kCtx | kAuto);
  EXPECT_EQ(Entries(moved), (V{3, 1, 4}));
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlClass, ACopyIntoAnotherTaskCopiesTheDimension) {
  const uint32_t other = DM_TaskCreate();
  ASSERT_NE(other, 0u);
  // the other task's database on the same server, with its own PRODUCT
  HANDLE_REC_struct *odf = KDM_IsDF(DM_DFAttach(KDM_DBCreate(other, server.c_str()), "SALES", 0, 0, 0));
  ASSERT_NE(odf, nullptr);
  DIMINFO info{};
  info.owner = odf;
  info.elementType = DM_ELTYPE_TEXT;
  info.auth = info.authMask = 0xFFFF;
  const uint32_t oheap = BDM_ObjDecodeHeap(other);
  DMDimObj *od = DMDimObj::Create(oheap, &info, BDM_NameCopy("PRODUCT", oheap, 0), BDM_NameCopy("PRODUCT", oheap, 1),
                                  DM_DIMF_SERVER, 0);
  ASSERT_NE(od, nullptr);
  SetCount(od, 5);
  HANDLE_REC_struct *l = List(dim5, 0, {2, 0});
  HANDLE_REC_struct *c = EDM_IndexListCopy(l, 0xFFFF, oheap);
  ASSERT_NE(c, nullptr) << testing::PrintToString(Errors());
  EXPECT_EQ(EDM_IndexListGetDim(c), od);
  EXPECT_EQ(Entries(c), (V{2, 0}));
  // server lists across tasks copy their context under the copy's name
  HANDLE_REC_struct *s = List(dim5, kCtx, {4, 1});
  HANDLE_REC_struct *sc = EDM_IndexListCopy(s, 0xFFFF, oheap);
  ASSERT_NE(sc, nullptr) << testing::PrintToString(Errors());
  EXPECT_EQ(sc->classFlags & kCtx, kCtx);
  EXPECT_EQ(Entries(sc), (V{4, 1}));
  // a task without the dimension: not copied
  const uint32_t bare = DM_TaskCreate();
  Clear();
  EXPECT_EQ(EDM_IndexListCopy(l, 0xFFFF, BDM_ObjDecodeHeap(bare)), nullptr);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{16411}));
  DM_TaskDestroy(bare);
  DM_TaskDestroy(other);
}

TEST_F(IlClass, ACopyThatFailsIsDestroyedAndTheSourceKeepsItsForm) {
  HANDLE_REC_struct *l = List(dim5, 0, {3, 1, 4});
  const int32_t live = BDMTest_LiveRecords(task);
  KDCTest_FailNth("KDC_ContextStatusCopy", 1);
  EXPECT_EQ(EDM_IndexListCopy(l, kCtx, heap), nullptr);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{15570, 16413}));
  EXPECT_EQ(l->classFlags & kCtx, 0);
  EXPECT_EQ(Entries(l), (V{3, 1, 4}));
  EXPECT_EQ(Context(l, "PRODUCT"), V{-1});
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
  // a requested slot is cleared and used
  HANDLE_REC_struct *first = EDM_IndexListCopy(l, 0xFFFF, heap);
  const int32_t slot = static_cast<int32_t>(first->handle & DM_HANDLE_SLOT_MASK);
  HANDLE_REC_struct *again = DMIndexListObj::ObjCopy(l, heap, slot, 0, 0xFFFF, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->handle & DM_HANDLE_SLOT_MASK, static_cast<uint32_t>(slot));
  EXPECT_EQ(Entries(again), (V{3, 1, 4}));
}

}  // namespace
