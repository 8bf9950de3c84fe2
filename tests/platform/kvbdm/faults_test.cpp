// Fault hooks: every call that can fail, failed on purpose, gives its failure result and
// changes nothing; out-of-memory runs fail the 1st, 2nd, ... allocation until a call succeeds
// and leave no record or block behind.
#include <functional>

#include "bdm_fixture.h"

using namespace bdmtest;

TEST_F(KvbdmStore, EachFailingCallGivesItsFailureResult) {
  // The rows share these objects, and some rows try to destroy the list, the heap or the task.
  // They can run one after another only because a failed call leaves its object alive, so a row
  // that wrongly succeeds can upset the rows after it.
  HANDLE_REC_struct *obj = Named("TIME");
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0, 0, heap, 0, 0);
  HANDLE_REC_struct *text = BDM_ScriptCreate("a\nb", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *rl = BDM_RecordListCreate(0, 4, heap, 0, 0, 0, 0);
  HANDLE_REC_struct *dl = BDM_DataListCreate(heap, 0, 0);
  // Four bytes, to match the record size of 4 that rl was created with.
  int32_t rec4 = 7;
  DM_DATA v = 1.0;
  struct Case {
    const char *function;
    std::function<bool()> failed;  // true when the call gave its failure result
  } cases[] = {
      {"DMObj::operator new", [&] { return DMObj::operator new(sizeof(DMObj), tn, 0) == nullptr; }},
      {"alloc", [&] { return BDM_HandleListCreate(0, 0, 0, heap, 0, 0) == nullptr; }},
      {"Heap_Alloc", [&] { return BDM_TextLineCreate("x", 0, heap, 0, 0, 0) == nullptr; }},
      {"BDM_HandleListCreate", [&] { return BDM_HandleListCreate(0, 0, 0, heap, 0, 0) == nullptr; }},
      {"BDM_HandleListInsert", [&] { return BDM_HandleListInsert(list, -1, obj, 0) != 0; }},
      {"BDM_HandleListInsertNulls", [&] { return BDM_HandleListInsertNulls(list, -1, 2) != 0; }},
      {"BDM_HandleListDelete", [&] { return BDM_HandleListDelete(text, 0, 1, 1, 1) != 0; }},
      {"BDM_HandleListReplace", [&] { return BDM_HandleListReplace(text, 0, nullptr, 0, 0) != 0; }},
      {"BDM_ScriptCreate", [&] { return BDM_ScriptCreate("x", 0, heap, 0, 0, 0) == nullptr; }},
      {"BDM_ScriptInsertStr", [&] { return BDM_ScriptInsertStr(text, -1, "c", 0) != 0; }},
      {"BDM_ScriptInsertText", [&] { return BDM_ScriptInsertText(text, -1, nullptr) != 0; }},
      {"BDM_TextLineCreate", [&] { return BDM_TextLineCreate("x", 0, heap, 0, 0, 0) == nullptr; }},
      {"BDM_TextExtractText", [&] { return BDM_TextExtractText(text, 0, -1, heap) == nullptr; }},
      {"BDM_TextReplaceStr", [&] { return BDM_TextReplaceStr(text, 0, "z", 0) != 0; }},
      {"BDM_NameCopy", [&] { return BDM_NameCopy("NAME", heap, 0) == 0; }},
      {"BDM_ObjSetName", [&] { return BDM_ObjSetName(obj, 1, BDM_NameCopy("ZEIT", heap, 1), 0) != 0; }},
      {"DMObj::ObjSetName", [&] { return DMObj::ObjSetName(obj->handle, 1, BDM_NameCopy("ZEIT", heap, 1), 0) != 0; }},
      {"BDM_ObjAddUser", [&] { return BDM_ObjAddUser(obj, list) != 0; }},
      {"BDM_ObjDerefAll", [&] { return BDM_ObjDerefAll(obj->handle, 0) != 0; }},
      {"BDM_ObjCopy", [&] { return BDM_ObjCopy(text, heap, 1, 0, 0, 0, nullptr) == nullptr; }},
      {"BDM_ObjDestroy", [&] { return BDM_ObjDestroy(list) != 0 && DM_IsObj(list->handle); }},
      {"BDM_ObjGetDF", [&] { return BDM_ObjGetDF(obj) == nullptr; }},
      {"BDM_ObjTaskMsg", [&] { return BDM_ObjTaskMsg(task, DM_TASKMSG_DIMQUERYDESTROY, 0, obj->handle, 11) == 0; }},
      {"BDM_DirCreate", [&] { return BDM_DirCreate(task, 0) == nullptr; }},
      {"BDM_ClassGetDir", [&] { return BDM_ClassGetDir(tn, DM_CLASS_INDEXLIST, -1) == nullptr; }},
      {"BDM_ClassInit", [&] { DM_CLASSOPS o{}; return BDM_ClassInit(kPlainClass, &o) != 0; }},
      {"BDM_AllocHandle", [&] { return BDM_AllocHandle(tn, 100000) != 0; }},
      {"BDM_RecordListCreate", [&] { return BDM_RecordListCreate(0, 4, heap, 0, 0, 0, 0) == nullptr; }},
      {"BDM_RecordListInsert", [&] { return BDM_RecordListInsert(rl, -1, &rec4) != 0; }},
      {"BDM_DataListCreate", [&] { return BDM_DataListCreate(heap, 0, 0) == nullptr; }},
      {"BDM_DataListAppend", [&] { return BDM_DataListAppend(dl, &v, 0) != 0; }},
      {"DM_HeapCreate", [&] { return DM_HeapCreate(task, 0) == 0; }},
      {"DM_HeapDestroy", [&] { return DM_HeapDestroy(heap, 0) != 0; }},
      {"DM_TaskCreate", [&] { return DM_TaskCreate() == 0; }},
      {"DM_TaskDestroy", [&] { return DM_TaskDestroy(task) != 0 && DM_IsTask(task); }},
  };
  for (const Case &c : cases) {
    // Clearing also sets the fired count back to 0, which the check for exactly 1 below relies on
    // in each round.
    BDMTest_ClearFaults();
    int32_t live = BDMTest_LiveRecords(task);
    std::string text0 = Line(text, 0, -1);
    int32_t rlCount = BDM_RecordListGetCount(rl), dlCount = BDM_DataListGetCount(dl);
    int32_t listCount = BDM_HandleListGetCount(list);
    // The fault is set after the baselines have been read, so none of those reads can use it up.
    BDMTest_FailNth(c.function, 1);
    EXPECT_TRUE(c.failed()) << c.function;
    // A call may also fail for a reason of its own, such as a bad argument. The fired count shows
    // that the failure came from the hook, and that it struck once.
    EXPECT_EQ(BDMTest_FaultsFired(), 1) << c.function;
    // The rename rows build their name with BDM_NameCopy before the failing call starts, so an
    // equal count also means that this name left no record behind.
    EXPECT_EQ(BDMTest_LiveRecords(task), live) << c.function;  // nothing made, nothing lost
    EXPECT_EQ(Line(text, 0, -1), text0) << c.function;
    EXPECT_EQ(BDM_RecordListGetCount(rl), rlCount);
    EXPECT_EQ(BDM_DataListGetCount(dl), dlCount);
    EXPECT_EQ(BDM_HandleListGetCount(list), listCount);
    EXPECT_EQ(Name(obj, 0), "TIME");
  }
  BDMTest_ClearFaults();
  // the n-th call, not the next one
  BDMTest_FailNth("BDM_TextLineCreate", 3);
  // With n = 3 the first two calls pass, the third fails and the fourth passes again: a fault is
  // spent once it has fired.
  EXPECT_NE(BDM_TextLineCreate("1", 0, heap, 0, 0, 0), nullptr);
  EXPECT_NE(BDM_TextLineCreate("2", 0, heap, 0, 0, 0), nullptr);
  EXPECT_EQ(BDM_TextLineCreate("3", 0, heap, 0, 0, 0), nullptr);
  EXPECT_NE(BDM_TextLineCreate("4", 0, heap, 0, 0, 0), nullptr);
  BDMTest_FailNth("BDM_TextLineCreate", 1);
  BDMTest_FailNth("BDM_TextLineCreate", 0);  // withdrawn
  EXPECT_NE(BDM_TextLineCreate("5", 0, heap, 0, 0, 0), nullptr);
}

// For each call that allocates: fail the 1st, 2nd, ... store allocation and heap block until
// the call succeeds; a failed call leaves the counts of records and blocks as they were.
TEST_F(KvbdmStore, OutOfMemoryRuns) {
  // This text is also inserted into itself by one of the rows, which makes six lines; the undo
  // deletes the first three, and the check at the end of the test shows that the old lines are
  // whole.
  HANDLE_REC_struct *source = BDM_ScriptCreate("one\ntwo\nthree", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *target = Named("TARGET");
  HANDLE_REC_struct *dl = BDM_DataListCreate(heap, 0, 0);
  DM_DATA v;
  // The entry is a handle value, so the row that copies dl has to deal with a value that names an
  // object and not just with a plain number.
  BDM_DataListAppend(dl, DM_PDataFromHandle(source->handle, &v), 0);
  // A successful call is compared with the same baseline as a failed one, so undo has to take back
  // everything that call made, including what it left attached to source or target.
  struct Case {
    const char *name;
    std::function<bool()> call;  // true on success
    std::function<void()> undo;
  };
  // The lambdas capture this by reference: call stores the new object here and undo destroys it.
  // After a failure undo is not run, so a null here is never destroyed.
  HANDLE_REC_struct *made = nullptr;
  Case cases[] = {
      {"ScriptCreate", [&] { return (made = BDM_ScriptCreate("a\nb\nc\nd", 0, heap, 0, 0, 0)) != nullptr; },
       [&] { BDM_ObjDestroy(made); }},
      {"ObjCopy of a text", [&] { return (made = BDM_ObjCopy(source, heap, 1, 0, 0, 0, nullptr)) != nullptr; },
       [&] { BDM_ObjDestroy(made); }},
      {"ObjCopy of a data list", [&] { return (made = BDM_ObjCopy(dl, heap, 1, 0, 0, 0, nullptr)) != nullptr; },
       [&] { BDM_ObjDestroy(made); }},
      {"TextExtractText", [&] { return (made = BDM_TextExtractText(source, 1, 2, heap)) != nullptr; },
       [&] { BDM_ObjDestroy(made); }},
      {"ScriptInsertText", [&] { return BDM_ScriptInsertText(source, 0, source) == 0; },
       [&] { BDM_TextDelete(source, 0, 3); }},
      {"ObjSetName",
       [&] { return BDM_ObjSetName(target, 1, BDM_NameCopy("OTHER", heap, 1), 0) == 0; },
       [&] {
         // Two steps are needed: name 0 only empties slot 1, and the text that stays in the slot
         // is then reached by handle, at the object's handle plus 2.
         BDM_ObjSetName(target, 1, 0, 0);
         BDM_ObjDestroy(BDM_HndGetPtr(target->handle + 2));  // an unnamed slot keeps an empty text
       }},
      {"ObjAddUser", [&] { return BDM_ObjAddUser(target, source) == 0; },
       [&] {
         // Dropping the last user leaves the empty users list in place. It is destroyed and the
         // field set to null, so that the next round finds target as it was and has to allocate
         // the list again.
         BDM_ObjDropUser(target, source);
         BDM_ObjDestroy(target->users);
         target->users = nullptr;
       }},
      {"HeapCreate", [&] { return (made = BDM_HndGetPtr(DM_HeapCreate(task, 0))) != nullptr; },
       [&] { DM_HeapDestroy(made->handle, 0); }},
  };
  HMHeap hm = BDM_HeapGetHMHeap(heap);
  for (const char *fault : {"alloc", "Heap_Alloc"}) {
    for (const Case &c : cases) {
      bool done = false;
      // The loop ends at the first n that the call survives. A call that makes three allocations,
      // and fails if one of them does, fails for n = 1, 2 and 3 and succeeds for n = 4. The limit
      // of 50 stops a call that never succeeds, which the check on done then reports.
      for (int n = 1; n < 50 && !done; ++n) {
        int32_t live = BDMTest_LiveRecords(task);
        int32_t blocks = Heap_GetCount(hm);
        BDMTest_ClearFaults();
        BDMTest_FailNth(fault, n);
        done = c.call();
        bool fired = BDMTest_FaultsFired() > 0;
        // The fired count has to be read before this line resets it. Clearing has to come before
        // undo, because after a success the fault may still be waiting for its n-th call and could
        // strike inside undo.
        BDMTest_ClearFaults();
        if (done) {
          c.undo();
        } else {
          EXPECT_TRUE(fired) << c.name << " failed without a fault";
        }
        // Runs on both paths: after a failure it shows that the partial work was taken back, after
        // a success that undo was complete.
        EXPECT_EQ(BDMTest_LiveRecords(task), live) << c.name << " " << fault << " " << n;
        EXPECT_EQ(Heap_GetCount(hm), blocks) << c.name << " " << fault << " " << n;
      }
      EXPECT_TRUE(done) << c.name;
    }
  }
  EXPECT_EQ(Line(source, 0, -1), "one\ntwo\nthree");
}

TEST_F(KvbdmStore, ResetDestroysEveryTask) {
  DM_TaskCreate();
  DM_TaskCreate();
  Named("TIME");
  // The fixture's own task and the two made here.
  EXPECT_EQ(BDMTest_TaskCount(), 3);
  BDMTest_Reset();
  EXPECT_EQ(BDMTest_TaskCount(), 0);
  EXPECT_EQ(DM_IsTask(task), nullptr);
  EXPECT_EQ(BDM_GetObjTable()[kNamedClass].ObjDestroy, &NamedDestroy);  // the class table stays
}
