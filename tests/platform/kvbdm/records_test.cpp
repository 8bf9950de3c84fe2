// Handles, slots and records: the handle requests, tombstones, stale and foreign handles,
// tasks and heaps with their teardown, and a model check of slot allocation.
#include <map>
#include <random>

#include "bdm_fixture.h"

using namespace bdmtest;

TEST_F(KvbdmStore, TaskHasItsHeapTableAndWalkList) {
  EXPECT_EQ(task & DM_HANDLE_SLOT_MASK, 0u);
  EXPECT_NE(DM_IsTask(task), nullptr);
  EXPECT_EQ(DM_IsTask(task)->header, uint32_t(DM_CLASS_TASK));
  EXPECT_EQ(heap, task + 1);
  EXPECT_TRUE(DM_IsHeap(heap));
  EXPECT_EQ(BDM_ObjGetClass(tn, 2), DM_CLASS_HANDLELIST);  // heap + 1: the heap object list
  EXPECT_NE(BDM_HeapGetHMHeap(task), 0u);
  EXPECT_EQ(BDM_HeapGetHMHeap(task), BDM_HeapGetHMHeap(heap));
  int32_t *table = BDM_TaskGetTaskTable(task);
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < DM_TASKTABLE_SIZE; ++i) EXPECT_EQ(table[i], 0);
  EXPECT_NE(BDM_TaskGetWalkList(task), nullptr);
  EXPECT_EQ(BDM_ObjGetHeap(task), heap);
}

TEST_F(KvbdmStore, HandleRequestsGiveRunsAndExactSlots) {
  struct Case {
    int32_t request;
    uint32_t reservedAfter;  // slots after the head that stay reserved
  } cases[] = {{-3, 2}, {-2, 1}, {0, 0}};
  for (const Case &c : cases) {
    HANDLE_REC_struct *obj = Plain(0, c.request);
    ASSERT_NE(obj, nullptr) << c.request;
    EXPECT_EQ(BDM_HndGetPtr(obj->handle), obj);
    EXPECT_EQ(obj->handle >> DM_HANDLE_TASK_SHIFT, tn);
    for (uint32_t i = 1; i <= c.reservedAfter; ++i) {
      EXPECT_EQ(BDM_HndGetPtr(obj->handle + i), nullptr);
      // a reserved slot can be taken by request, a live one cannot
      EXPECT_EQ(BDM_AllocHandle(tn, (obj->handle + i) & DM_HANDLE_SLOT_MASK), 0);
    }
    HANDLE_REC_struct *next = Plain();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->handle, obj->handle + 1 + c.reservedAfter);
    BDM_ObjDestroy(next);
    BDM_ObjDestroy(obj);
  }
  // the slot of a run's second handle, by request
  HANDLE_REC_struct *pair = Plain(0, -2);
  uint32_t second = (pair->handle + 1) & DM_HANDLE_SLOT_MASK;
  HANDLE_REC_struct *inner = Plain(0, int32_t(second));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->handle, pair->handle + 1);
  EXPECT_EQ(Plain(0, int32_t(second)), nullptr);  // now live
  EXPECT_NE(BDM_AllocHandle(tn, second), 0);
  BDM_ObjDestroy(inner);
  EXPECT_EQ(BDM_AllocHandle(tn, second), 0);  // reserved again for its head
  BDM_ObjDestroy(pair);
}

TEST_F(KvbdmStore, BadRequestsAndTasksGiveNull) {
  EXPECT_EQ(DMObj::operator new(sizeof(DMObj), 0, 0), nullptr);
  EXPECT_EQ(DMObj::operator new(sizeof(DMObj), 1000, 0), nullptr);
  EXPECT_EQ(DMObj::operator new(sizeof(DMObj), tn, -4), nullptr);
  EXPECT_EQ(DMObj::operator new(4, tn, 0), nullptr);
  EXPECT_EQ(DMObj::operator new(sizeof(DMObj), tn, 0x400000), nullptr);
  EXPECT_EQ(DMObj::operator new(sizeof(DMObj), tn, 1), nullptr);  // the default heap stands there
  EXPECT_NE(BDM_AllocHandle(tn, 0), 0);
  EXPECT_NE(BDM_AllocHandle(0, 10), 0);
  EXPECT_NE(BDM_AllocHandle(tn, 0x400000), 0);
}

// Reading a released record is the point of this test: the store keeps it readable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
TEST_F(KvbdmStore, ReleasedRecordStaysReadableWithoutClass) {
  HANDLE_REC_struct *obj = Plain();
  uint32_t h = obj->handle;
  int32_t tombs = BDMTest_Tombstones(task);
  DMObj::operator delete(obj);  // as a failed constructor does
  EXPECT_EQ(obj->header, 0u);    // readable, and no longer of its class
  EXPECT_FALSE(DM_RecIsClass(obj, kPlainClass));
  EXPECT_EQ(BDM_HndGetPtr(h), nullptr);
  EXPECT_EQ(BDMTest_Tombstones(task), tombs + 1);
  EXPECT_EQ(BDM_ObjDestroy(obj), 0);  // a released record: nothing done
  EXPECT_EQ(BDM_ObjDestroy(nullptr), 0);
  DMObj::operator delete(obj);  // twice is harmless
}
#pragma GCC diagnostic pop

TEST_F(KvbdmStore, ConstructorKeepsOwnHandle) {
  void *mem = DMObj::operator new(sizeof(DMObj), tn, 0);
  ASSERT_NE(mem, nullptr);
  uint32_t h = static_cast<HANDLE_REC_struct *>(mem)->handle;
  EXPECT_NE(h, 0u);
  auto *obj = ::new (mem) DMObj();
  EXPECT_EQ(obj->handle, h);
  EXPECT_EQ(obj->header, 0u);
  EXPECT_EQ(obj->data, 0u);
  obj->header = kPlainClass;
  // the base destructor releases a block held in the data word
  obj->data = Heap_Alloc(BDM_HeapGetHMHeap(heap), 64);
  int32_t blocks = Heap_GetCount(BDM_HeapGetHMHeap(heap));
  EXPECT_EQ(BDM_ObjDestroy(obj), 0);
  EXPECT_EQ(Heap_GetCount(BDM_HeapGetHMHeap(heap)), blocks - 1);
}

TEST_F(KvbdmStore, BaseDestructorReleasesRecordArrayAndIgnoresRecordPointers) {
  HMHeap hm = BDM_HeapGetHMHeap(heap);
  HANDLE_REC_struct *a = Plain();
  a->data = Heap_RecordAlloc(hm, 4, 8, 4);
  ASSERT_TRUE(Heap_RecordHandle(a->data));
  HANDLE_REC_struct *b = Plain();
  b->data = reinterpret_cast<uintptr_t>(a);  // an aggregation specification's dimension record
  int32_t before = Heap_GetCount(hm);
  EXPECT_EQ(BDM_ObjDestroy(b), 0);
  EXPECT_TRUE(BDM_HndGetPtr(a->handle));
  EXPECT_EQ(BDM_ObjDestroy(a), 0);
  EXPECT_LT(Heap_GetCount(hm), before);
}

TEST_F(KvbdmStore, StaleForeignAndZeroHandles) {
  HANDLE_REC_struct *obj = Plain();
  uint32_t h = obj->handle;
  BDM_ObjDestroy(obj);
  const uint32_t bad[] = {0, h, 0xFFFFFFFFu, (uint32_t(999) << 22) | 5, task + 0x3FFFFF, task | 123456};
  for (uint32_t b : bad) {
    EXPECT_EQ(BDM_HndGetPtr(b), nullptr) << b;
    EXPECT_EQ(BDM_IsObj(b), nullptr);
    EXPECT_FALSE(DM_IsObj(b));
    EXPECT_EQ(DM_ObjGetClass(b), 0);
    EXPECT_EQ(DM_ObjGetTask(b), 0u);
    EXPECT_EQ(BDM_ObjDecodeHeap(b), 0u);
    EXPECT_EQ(BDM_ObjGetHeap(b), 0u);
    EXPECT_EQ(BDM_HeapGetHMHeap(b), 0u);
    EXPECT_NE(DM_ObjDestroy(b), 0);
    EXPECT_EQ(DM_ObjCopy(b, heap), 0u);
    EXPECT_EQ(DM_IsTask(b), nullptr);
    EXPECT_FALSE(DM_IsHeap(b));
  }
  // a live object that is no heap or task
  HANDLE_REC_struct *live = Plain();
  EXPECT_EQ(BDM_ObjDecodeHeap(live->handle), 0u);
  EXPECT_EQ(BDM_ObjGetHeap(live->handle), heap);
  EXPECT_EQ(DM_IsTask(live->handle), nullptr);
  EXPECT_EQ(BDM_TaskGetTaskTable(live->handle), nullptr);
  uint32_t slot = 0;
  EXPECT_EQ(BDM_HDecompose(live->handle, &slot), tn);
  EXPECT_EQ(slot, live->handle & DM_HANDLE_SLOT_MASK);
  EXPECT_EQ(BDM_ObjGetClass(tn, slot), kPlainClass);
  EXPECT_EQ(BDM_ObjGetClass(tn, slot + 1), 0);
  live->header = kPlainClass | 0x10000;  // bits 16-31: of no class
  EXPECT_EQ(BDM_ObjGetClass(tn, slot), 0);
  EXPECT_EQ(BDM_ObjDestroy(live), 0);  // through the default record
  EXPECT_EQ(BDM_HndGetPtr(live->handle), nullptr);
}

TEST_F(KvbdmStore, ScratchHeapDestroyReleasesEverything) {
  int32_t live = BDMTest_LiveRecords(task);
  uint32_t scratch = DM_HeapCreate(task, 0);
  ASSERT_NE(scratch, 0u);
  EXPECT_EQ(BDM_ObjDecodeHeap(scratch), scratch);
  EXPECT_NE(BDM_HeapGetHMHeap(scratch), BDM_HeapGetHMHeap(heap));
  HANDLE_REC_struct *a = Named("ALPHA", nullptr, scratch);
  HANDLE_REC_struct *b = Named("BETA", nullptr, scratch);
  HANDLE_REC_struct *text = BDM_ScriptCreate("x\ny\nz", 0, scratch, 0, 0, 0);
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0, 0, scratch, 0, 0);
  BDM_HandleListInsert(list, -1, a, 1);
  BDM_HandleListInsert(list, -1, b, 1);
  HANDLE_REC_struct *dl = BDM_DataListCreate(scratch, 0, 0);
  DM_DATA v;
  BDM_DataListAppend(dl, DM_PDataFromHandle(text->handle, &v), 1);
  ASSERT_TRUE(a && b && text && list && dl);
  uint32_t ha = a->handle;
  EXPECT_EQ(DM_HeapDestroy(scratch, 0), 0);
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
  EXPECT_EQ(BDM_HndGetPtr(ha), nullptr);
  EXPECT_EQ(Count("destroy"), 2);
  EXPECT_FALSE(DM_IsHeap(scratch));
  EXPECT_NE(DM_HeapDestroy(scratch, 0), 0);
  EXPECT_NE(DM_HeapDestroy(heap, 0), 0);  // a task's default heap goes with its task
  EXPECT_EQ(DM_HeapCreate(task, 1), 0u);
  EXPECT_EQ(DM_HeapCreate(heap, 0), 0u);
}

TEST_F(KvbdmStore, HeapTeardownIsNewestFirstOnItsList) {
  HANDLE_REC_struct *first = Named("FIRST");
  HANDLE_REC_struct *second = Named("SECOND");
  uint32_t h1 = first->handle, h2 = second->handle;
  EXPECT_EQ(DM_TaskDestroy(task), 0);
  task = 0;
  std::vector<uint32_t> order;
  for (const Event &e : Log())
    if (e.what == "destroy") order.push_back(e.self);
  EXPECT_EQ(order, (std::vector<uint32_t>{h2, h1}));
  EXPECT_EQ(BDMTest_TaskCount(), 0);
  EXPECT_NE(DM_TaskDestroy(h1 & DM_HANDLE_TASK_MASK), 0);
}

TEST_F(KvbdmStore, TasksAreIndependent) {
  uint32_t other = DM_TaskCreate();
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, task);
  HANDLE_REC_struct *a = Named("SAME");
  HANDLE_REC_struct *b = Named("SAME", nullptr, BDM_ObjDecodeHeap(other));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Name(b, 0), "SAME");
  EXPECT_EQ(DM_ObjGetTask(b->handle), other);
  EXPECT_EQ(DMObj::ObjRemap(a, other, 0), b);
  EXPECT_EQ(DMObj::ObjRemap(b, heap, 0), a);
  EXPECT_EQ(DM_TaskDestroy(other), 0);
  EXPECT_TRUE(BDM_HndGetPtr(a->handle));
  EXPECT_EQ(DMObj::ObjRemap(a, other, 0), nullptr);
}

TEST_F(KvbdmStore, ClassCounts) {
  BDM_IncCount(tn, DM_CLASS_AGGSPEC);
  BDM_IncCount(tn, DM_CLASS_AGGSPEC);
  BDM_DecCount(tn, DM_CLASS_AGGSPEC);
  EXPECT_EQ(BDMTest_ClassCount(tn, DM_CLASS_AGGSPEC), 1);
  BDM_IncCount(tn, 99);  // ignored
  BDM_IncCount(0, 5);
}

// Random creation and release of records against a model of which handles are live.
TEST_F(KvbdmStore, SlotModel) {
  std::mt19937 rng(20261226);
  std::map<uint32_t, HANDLE_REC_struct *> live;
  const int32_t requests[] = {-3, -2, 0, -1};
  for (int step = 0; step < 4000; ++step) {
    if (live.empty() || rng() % 3) {
      HANDLE_REC_struct *obj = Plain(0, requests[rng() % 4]);
      ASSERT_NE(obj, nullptr);
      ASSERT_EQ(live.count(obj->handle), 0u);
      live[obj->handle] = obj;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_EQ(BDM_ObjDestroy(it->second), 0);
      ASSERT_EQ(BDM_HndGetPtr(it->first), nullptr);
      live.erase(it);
    }
    if (step % 97 == 0) {
      for (auto &[h, r] : live) ASSERT_EQ(BDM_HndGetPtr(h), r);
      ASSERT_EQ(BDMTest_Validate(), nullptr);
    }
  }
}

// At the end of the slot table: a run never spills over the last slot (into the task bits),
// and released slots are used again once every slot has been handed out.
TEST_F(KvbdmStore, RunsStayInsideTheSlotTableAndSlotsComeBack) {
  BDMTest_SetSlotLimit(40);
  std::vector<HANDLE_REC_struct *> objs;
  while (HANDLE_REC_struct *o = Plain(0, -3)) {
    ASSERT_LE((o->handle & DM_HANDLE_SLOT_MASK) + 2, 40u);
    objs.push_back(o);
  }
  EXPECT_GE(objs.size(), 10u);
  HANDLE_REC_struct *single = Plain();  // a slot may still be left at the end
  uint32_t reused = objs[2]->handle;
  BDM_ObjDestroy(objs[2]);
  objs.erase(objs.begin() + 2);
  HANDLE_REC_struct *again = Plain(0, -3);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->handle, reused);
  EXPECT_EQ(Plain(0, -3), nullptr);
  for (HANDLE_REC_struct *o : objs) BDM_ObjDestroy(o);
  BDM_ObjDestroy(again);
  if (single) BDM_ObjDestroy(single);
  BDMTest_SetSlotLimit(0);
}

// A class whose destroy refuses still goes with its heap, and so does its data word's block.
TEST_F(KvbdmStore, HeapTeardownReleasesObjectsThatRefuseToGo) {
  DM_CLASSOPS ops{};
  ops.ObjDestroy = [](HANDLE_REC_struct *) -> int16_t { return 1; };
  BDM_ClassInit(kPlainClass, &ops);
  int32_t live = BDMTest_LiveRecords(task);
  uint32_t scratch = DM_HeapCreate(task, 0);
  HANDLE_REC_struct *stubborn = Plain(scratch);
  stubborn->data = Heap_Alloc(BDM_HeapGetHMHeap(scratch), 100);
  BDM_HandleListInsert(BDM_HndGetPtr(scratch + 1), -1, stubborn, 0);
  HANDLE_REC_struct *owned = BDM_ScriptCreate("owned by it", 0, scratch, stubborn->handle, 0, 0);
  ASSERT_TRUE(stubborn && owned);
  EXPECT_NE(BDM_ObjDestroy(stubborn), 0);
  EXPECT_TRUE(DM_IsObj(stubborn->handle));
  EXPECT_EQ(DM_HeapDestroy(scratch, 0), 0);
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
}
