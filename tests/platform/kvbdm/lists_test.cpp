// Handle lists, record lists and data lists, their copies (data lists deep), and data values
// that name objects.
#include <bit>
#include <cstring>
#include <random>

#include <kvdmdata.h>

#include "bdm_fixture.h"

using namespace bdmtest;

TEST_F(KvbdmStore, HandleListOperations) {
  HANDLE_REC_struct *a = Plain(), *b = Plain(), *c = Plain();
  HANDLE_REC_struct *l = BDM_HandleListCreate(kPlainClass, 0xA000, DM_OBJF_PRIVATE, heap, 0, 0);
  ASSERT_NE(l, nullptr);
  // The flags and the class share one field, and the restriction is read back as the class part
  // alone.
  EXPECT_EQ(l->classFlags, 0xA000 | kPlainClass);
  EXPECT_EQ(BDM_HandleListGetRestrict(l), kPlainClass);
  EXPECT_TRUE(DM_IsObjEligible(l->handle, kPlainClass));
  EXPECT_FALSE(DM_IsObjEligible(l->handle, DM_CLASS_DIM));
  // The list grows as a; then b, a; then b, a, c; then b, null, a, c. A null is an entry like the
  // others and takes up a position.
  EXPECT_EQ(BDM_HandleListInsert(l, -1, a, 0), 0);
  EXPECT_EQ(BDM_HandleListInsert(l, 0, b, 0), 0);
  EXPECT_EQ(BDM_HandleListInsert(l, 2, c, 0), 0);  // at the count: appends
  EXPECT_EQ(BDM_HandleListInsert(l, 1, nullptr, 0), 0);
  // Only -1 stands for the end; another negative position is refused.
  EXPECT_NE(BDM_HandleListInsert(l, -2, a, 0), 0);
  EXPECT_NE(BDM_HandleListInsert(nullptr, 0, a, 0), 0);
  ASSERT_EQ(BDM_HandleListGetCount(l), 4);  // b, null, a, c
  EXPECT_EQ(BDM_HandleListGetNth(l, 0), b);
  EXPECT_EQ(BDM_HandleListGetNth(l, 1), nullptr);
  // Null is the answer both for an empty entry and for a position past the end, so a caller who
  // must tell them apart has to compare with the count.
  EXPECT_EQ(BDM_HandleListGetNth(l, 4), nullptr);
  // The arguments after the list are a start and a number of entries, with -1 for all that follow.
  // Starting at 3 sees only c, and two entries from 0 are b and null, so neither search finds a.
  EXPECT_EQ(BDM_HandleListLookup(l, 0, -1, a, 1), 2);
  EXPECT_EQ(BDM_HandleListLookup(l, 3, -1, a, 1), -1);
  EXPECT_EQ(BDM_HandleListLookup(l, 0, 2, a, 1), -1);
  EXPECT_EQ(BDM_HandleListLookup(l, 0, -1, nullptr, 1), 1);
  // A start past the end gives a result below -1, which keeps a bad range apart from the plain -1
  // for not found.
  EXPECT_LT(BDM_HandleListLookup(l, 5, 1, a, 1), -1);
  EXPECT_LT(BDM_HandleListLookup(nullptr, 0, -1, a, 1), 0);
  EXPECT_EQ(BDM_HandleListInsertNulls(l, -1, 2), 0);
  EXPECT_EQ(BDM_HandleListGetCount(l), 6);
  EXPECT_NE(BDM_HandleListInsertNulls(l, 0, -1), 0);
  EXPECT_NE(BDM_HandleListInsertNulls(l, 0, INT32_MAX), 0);  // refused, not attempted
  // Count -1 deletes from position 4 to the end, which takes off the two nulls just added.
  // Position 4 then equals the count and is refused, as is a range of 5 entries in a list of 4.
  EXPECT_EQ(BDM_HandleListDelete(l, 4, -1, 1, 1), 0);
  EXPECT_NE(BDM_HandleListDelete(l, 4, 1, 1, 1), 0);
  EXPECT_NE(BDM_HandleListDelete(l, 0, 5, 1, 1), 0);
  // The list is now b, c, a, c, so the lookup below finds the first c at 1 and not the one at 3.
  // Replacing at position 4 fails: unlike an insertion, it does not append.
  EXPECT_EQ(BDM_HandleListReplace(l, 1, c, 0, 0), 0);
  EXPECT_NE(BDM_HandleListReplace(l, 4, c, 0, 0), 0);
  EXPECT_EQ(BDM_HandleListLookup(l, 0, -1, c, 1), 1);
  // the DM_ face
  EXPECT_EQ(DM_HandleListGetCount(l->handle), 4);
  EXPECT_EQ(DM_HandleListGetNth(l->handle, 0), b->handle);
  EXPECT_EQ(DM_HandleListLookup(l->handle, 0, -1, a->handle, 1), 2);
  // A handle that names no object is refused by lookup and insertion alike; it is not taken for an
  // empty entry.
  EXPECT_LT(DM_HandleListLookup(l->handle, 0, -1, 0xDEAD, 1), 0);
  EXPECT_NE(DM_HandleListInsert(l->handle, -1, 0xDEAD), 0);
  EXPECT_EQ(DM_HandleListGetCount(0), -1);
  uint32_t dl = DM_HandleListCreate(6, 0x2000, task);
  EXPECT_TRUE(DM_IsHandleList(dl));
  EXPECT_EQ(DM_HandleListInsert(dl, -1, a->handle), 0);
  EXPECT_FALSE(DM_IsHandleList(a->handle));
  DM_ObjDestroy(dl);
  BDM_ObjDestroy(l);
  EXPECT_TRUE(BDM_HndGetPtr(a->handle));  // a handle list owns nothing
  // Without the positional flag (0x8000) every insertion appends; with it, a position past
  // the count appends too.
  HANDLE_REC_struct *appending = BDM_HandleListCreate(kPlainClass, 0x2000, 0, heap, 0, 0);
  // The given position 0 is ignored, so the order is a, b. A position of -2 is still refused, even
  // though positions do not count here.
  EXPECT_EQ(BDM_HandleListInsert(appending, 0, a, 0), 0);
  EXPECT_EQ(BDM_HandleListInsert(appending, 0, b, 0), 0);
  EXPECT_NE(BDM_HandleListInsert(appending, -2, b, 0), 0);
  HANDLE_REC_struct *positional = BDM_HandleListCreate(kPlainClass, 0x8000, 0, heap, 0, 0);
  EXPECT_EQ(BDM_HandleListInsert(positional, -1, a, 0), 0);
  // The list holds one entry, so position 9 appends and gives a, b; the insertion at 0 then makes
  // it c, a, b.
  EXPECT_EQ(BDM_HandleListInsert(positional, 9, b, 0), 0);
  EXPECT_EQ(BDM_HandleListInsert(positional, 0, c, 0), 0);
  for (HANDLE_REC_struct *list : {appending, positional}) ASSERT_GE(BDM_HandleListGetCount(list), 2);
  EXPECT_EQ(BDM_HandleListGetNth(appending, 0), a);
  EXPECT_EQ(BDM_HandleListGetNth(appending, 1), b);
  EXPECT_EQ(BDM_HandleListGetNth(positional, 0), c);
  EXPECT_EQ(BDM_HandleListGetNth(positional, 1), a);
  EXPECT_EQ(BDM_HandleListGetNth(positional, 2), b);
  BDM_ObjDestroy(appending);
  BDM_ObjDestroy(positional);
}

// A child a handle list owns (its users field names the list, DM_OBJF_OWNED set) goes with
// the list; an entry that is merely listed stays.
TEST_F(KvbdmStore, AHandleListDestroysTheChildrenItOwns) {
  HANDLE_REC_struct *l = BDM_HandleListCreate(0, 0x8000, 0, heap, 0, 0);
  HANDLE_REC_struct *child = Plain(), *listed = Plain();
  child->header |= DM_OBJF_OWNED;
  child->users = l;
  // The handle is kept apart from the record, so that the check after the destruction need not
  // read the child.
  const uint32_t ch = child->handle;
  ASSERT_EQ(BDM_HandleListInsert(l, -1, child, 0), 0);
  ASSERT_EQ(BDM_HandleListInsert(l, -1, listed, 0), 0);
  BDM_ObjDestroy(l);
  EXPECT_EQ(BDM_HndGetPtr(ch), nullptr);
  EXPECT_EQ(BDM_HndGetPtr(listed->handle), listed);
}

// Random inserts, deletes and replaces against a std::vector model.
TEST_F(KvbdmStore, HandleListModel) {
  // The fixed seed makes each run repeat the same steps, so a failure can be reproduced.
  std::mt19937 rng(99);
  std::vector<HANDLE_REC_struct *> pool;
  for (int i = 0; i < 8; ++i) pool.push_back(Plain());
  // The null lets empty entries be inserted and replaced as well; the loop at the end has to skip
  // it.
  pool.push_back(nullptr);
  HANDLE_REC_struct *l = BDM_HandleListCreate(0, 0x8000, 0, heap, 0, 0);
  std::vector<HANDLE_REC_struct *> model;
  for (int step = 0; step < 3000; ++step) {
    int32_t n = int32_t(model.size());
    HANDLE_REC_struct *e = pool[rng() % pool.size()];
    switch (rng() % 3) {
      case 0: {
        // Runs from 0 to n inclusive, as inserting at the count is allowed. The last argument of
        // the insertion is 0 or 1 at random, and the entries must come out the same for both.
        int32_t pos = int32_t(rng() % (n + 1));
        ASSERT_EQ(BDM_HandleListInsert(l, pos, e, int16_t(rng() % 2)), 0);
        model.insert(model.begin() + pos, e);
        break;
      }
      case 1:
        if (n) {
          // The count runs from 1 to what is left after pos: with n = 5 and pos = 3 it is 1 or 2.
          // The range is thus valid each time, and the test for n above avoids a remainder by zero
          // on an empty list.
          int32_t pos = int32_t(rng() % n), cnt = int32_t(rng() % (n - pos) + 1);
          ASSERT_EQ(BDM_HandleListDelete(l, pos, cnt, 1, 1), 0);
          model.erase(model.begin() + pos, model.begin() + pos + cnt);
        }
        break;
      default:
        if (n) {
          int32_t pos = int32_t(rng() % n);
          ASSERT_EQ(BDM_HandleListReplace(l, pos, e, 1, 1), 0);
          model[std::size_t(pos)] = e;
        }
    }
    ASSERT_EQ(BDM_HandleListGetCount(l), int32_t(model.size()));
    // The count is compared after each step, the entries only every 25 steps.
    if (step % 25 == 0) {
      for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(BDM_HandleListGetNth(l, int32_t(i)), model[i]);
    }
  }
  BDM_ObjDestroy(l);
  for (HANDLE_REC_struct *p : pool)
    if (p) {
      EXPECT_EQ(BDMTest_UserCount(p), 0);  // every link undone
    }
}

TEST_F(KvbdmStore, CopiesOfHandleListsLinkOnlyForAnOwner) {
  HANDLE_REC_struct *a = Named("AAA");
  HANDLE_REC_struct *owner = Named("OWNER");
  HANDLE_REC_struct *l = BDM_HandleListCreate(kNamedClass, 0x8800, 0, heap, 0, 0);
  // Inserted with 0 as the last argument, the entry does not make the list a user of a, so the
  // user counts below come from the copies alone.
  BDM_HandleListInsert(l, -1, a, 0);
  HANDLE_REC_struct *snapshot = BDM_ObjCopy(l, heap, 1, 0, 0x8000, 0, nullptr);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->classFlags, 0x8800 | kNamedClass);  // list flags 0: kept
  EXPECT_EQ(BDM_HandleListGetNth(snapshot, 0), a);
  EXPECT_EQ(BDMTest_UserCount(a), 0);
  // The last argument is the owner, and with it the copy records a use of a. The list flags are
  // not 0 this time, so they replace those of the source, class part included.
  HANDLE_REC_struct *owned = BDM_ObjCopy(l, heap, 1, 0, 0x8000, 0xC807, owner);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->classFlags, 0xC807);
  EXPECT_TRUE(owned->header & DM_OBJF_PRIVATE);
  EXPECT_EQ(BDMTest_UserCount(a), 1);  // the owner uses a now
  // Destroying the copy takes back the use it recorded for the owner.
  BDM_ObjDestroy(owned);
  EXPECT_EQ(BDMTest_UserCount(a), 0);
  // into another task: an entry is remapped (by name) or the copy fails
  uint32_t other = DM_TaskCreate();
  // One entry that cannot be remapped makes the whole copy null.
  EXPECT_EQ(BDM_ObjCopy(l, other, 1, 0, 0, 0, nullptr), nullptr);  // class 22 cannot remap by default
  BDM_ObjDestroy(snapshot);
  BDM_ObjDestroy(l);
  DM_TaskDestroy(other);
}

TEST_F(KvbdmStore, RecordLists) {
  struct Reg {
    int32_t count;
    HANDLE_REC_struct *df;
  };
  HANDLE_REC_struct *rl = BDM_RecordListCreate(0xC000, sizeof(Reg), heap, 0x8000, 32, 0, 0);
  ASSERT_NE(rl, nullptr);
  EXPECT_EQ(BDM_RecordListGetSize(rl), int32_t(sizeof(Reg)));
  // Each count is the place the record will have, from 0. After r1 and r2 are appended and r0 goes
  // in front, record i holds count i - 1, which the loop checks.
  Reg r1{1, nullptr}, r2{2, rl}, r0{0, nullptr};
  EXPECT_EQ(BDM_RecordListInsert(rl, -1, &r1), 0);
  EXPECT_EQ(BDM_RecordListInsert(rl, -1, &r2), 0);
  EXPECT_EQ(BDM_RecordListInsert(rl, 0, &r0), 0);  // before record 1
  // With three records, position 3 would still append but 4 is refused. A positional handle list
  // differs here, as it appends for a position past its count.
  EXPECT_NE(BDM_RecordListInsert(rl, 4, &r0), 0);
  EXPECT_NE(BDM_RecordListInsert(rl, -2, &r0), 0);
  EXPECT_NE(BDM_RecordListInsert(rl, -1, nullptr), 0);
  ASSERT_EQ(BDM_RecordListGetCount(rl), 3);
  for (int32_t i = 1; i <= 3; ++i) {
    Reg got;
    // The record is copied out byte by byte, so the check does not depend on how the list aligns
    // its storage.
    std::memcpy(&got, BDM_RecordListGetNth(rl, i), sizeof got);
    EXPECT_EQ(got.count, i - 1);
  }
  // Records are numbered from 1 to 3, so 0 and 4 are both out of range.
  EXPECT_EQ(BDM_RecordListGetNth(rl, 0), nullptr);
  EXPECT_EQ(BDM_RecordListGetNth(rl, 4), nullptr);
  HANDLE_REC_struct *copy = BDM_ObjCopy(rl, heap, 1, 0, 0, 0, nullptr);
  EXPECT_EQ(BDM_RecordListGetCount(copy), 3);
  // A record size of 0 is refused when the list is created.
  EXPECT_EQ(BDM_RecordListCreate(0, 0, heap, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(BDM_RecordListGetCount(nullptr), -1);
  BDM_ObjDestroy(copy);
  BDM_ObjDestroy(rl);
}

// Insert positions count the records before the new one; reads number records from 1. The
// registration pattern (record k inserted at k) keeps the order of the reply.
TEST_F(KvbdmStore, RecordListInsertPositions) {
  // In the case {0, 1, 1} the list goes 0; then 0, 1; then value 2 enters after one record and
  // gives 0, 2, 1. In {-1, 0, 2} it goes 0; then 1, 0; then 1, 0, 2.
  struct Case {
    std::vector<int32_t> positions;  // inserts of the values 0, 1, 2, ... in this order
    std::vector<int32_t> expected;   // values of records 1..n afterwards
  } cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 3}},
      {{-1, -1, -1}, {0, 1, 2}},
      {{0, 0, 0}, {2, 1, 0}},
      {{0, 1, 1}, {0, 2, 1}},
      {{-1, 0, 2}, {1, 0, 2}},
  };
  for (const Case &c : cases) {
    HANDLE_REC_struct *rl = BDM_RecordListCreate(0xC000, sizeof(int32_t), heap, 0x8000, 32, 0, 0);
    ASSERT_NE(rl, nullptr);
    // The value stored is the number of the insertion, so the final order shows where each one
    // went.
    for (int32_t v = 0; v < int32_t(c.positions.size()); ++v)
      ASSERT_EQ(BDM_RecordListInsert(rl, c.positions[std::size_t(v)], &v), 0);
    ASSERT_EQ(BDM_RecordListGetCount(rl), int32_t(c.expected.size()));
    for (std::size_t r = 0; r < c.expected.size(); ++r) {
      int32_t got;
      std::memcpy(&got, BDM_RecordListGetNth(rl, int32_t(r + 1)), sizeof got);
      EXPECT_EQ(got, c.expected[r]) << "record " << r + 1;
    }
    int32_t x = 9;
    // The count itself is a valid position and appends; one more than the count is the first that
    // fails.
    EXPECT_NE(BDM_RecordListInsert(rl, BDM_RecordListGetCount(rl) + 1, &x), 0);  // past the end
    EXPECT_NE(BDM_RecordListInsert(rl, -2, &x), 0);
    BDM_ObjDestroy(rl);
  }
}

TEST_F(KvbdmStore, DataValuesNameObjects) {
  HANDLE_REC_struct *text = BDM_ScriptCreate("hello", 0, heap, 0, 0, 0);
  DM_DATA v;
  ASSERT_EQ(DM_PDataFromHandle(text->handle, &v), &v);
  uint64_t bits = std::bit_cast<uint64_t>(v);
  // These top bits are those of a quiet NaN, so no ordinary number can look like a handle value.
  EXPECT_EQ(bits >> 48, 0x7FF8u);
  EXPECT_EQ(bits & 0xFFFF, 0x1004u);  // kind word 0x1000 | class 4
  EXPECT_EQ(DM_PDataGetDataClass(&v), DM_DATACLASS_HANDLE);
  EXPECT_EQ(DM_PDataToHandle(&v), text->handle);
  EXPECT_EQ(DM_DataToHandle(v), text->handle);
  EXPECT_TRUE(DM_PIsDataText(&v));
  DM_DATA n = 3.5, l, na;
  DM_PDataFromLong(7, &l);
  DM_PDataFromNan(DM_NA_CODE, &na);
  // A number, a long and NA carry no handle: each converts to 0, is no text and is copied without
  // change. The copies are compared as bits because a NaN is not equal to itself.
  for (DM_DATA *p : {&n, &l, &na}) {
    EXPECT_EQ(DM_PDataToHandle(p), 0u);
    EXPECT_FALSE(DM_PIsDataText(p));
    DM_DATA c = DM_DataCopy(*p, heap);
    EXPECT_EQ(std::bit_cast<uint64_t>(c), std::bit_cast<uint64_t>(*p));  // unchanged
  }
  EXPECT_EQ(DM_PDataToHandle(nullptr), 0u);
  EXPECT_EQ(DM_PDataFromHandle(1, nullptr), nullptr);
  HANDLE_REC_struct *plain = Plain();
  DM_DATA pv;
  DM_PDataFromHandle(plain->handle, &pv);
  // Naming an object is not enough to be text; the class of the object decides.
  EXPECT_FALSE(DM_PIsDataText(&pv));
  // a copy of a handle value names a copy of its object, in the target heap
  uint32_t scratch = DM_HeapCreate(task, 0);
  DM_DATA c = DM_DataCopy(v, scratch);
  uint32_t ch = DM_PDataToHandle(&c);
  ASSERT_NE(ch, 0u);
  EXPECT_NE(ch, text->handle);
  // The copy lives in the heap it was asked for and not in that of its source, so destroying
  // scratch below ends the copy while the first text stays.
  EXPECT_EQ(BDM_ObjGetHeap(ch), scratch);
  char buf[16];
  EXPECT_EQ(DM_TextExtractStr(ch, 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "hello");
  DM_DATA none = DM_DataCopy(pv, heap);  // an object without a copy: the not-data value
  EXPECT_EQ(DM_PDataToNan(&none), DM_NODATA_CODE);
  DM_HeapDestroy(scratch, 0);
  EXPECT_FALSE(DM_IsObj(ch));
  BDM_ObjDestroy(text);
}

TEST_F(KvbdmStore, DataListsCopyDeep) {
  // a reply list: a number, a long, NA and two texts the list owns
  uint32_t reply = DM_HeapCreate(task, 0);
  HANDLE_REC_struct *dl = BDM_DataListCreate(reply, 0, 0);
  ASSERT_NE(dl, nullptr);
  DM_DATA v;
  // The same v is filled again for each append. The list keeps the value and not the address, as
  // the 1.25 and 42 read back further down show.
  v = 1.25;
  BDM_DataListAppend(dl, &v, 0);
  BDM_DataListAppend(dl, DM_PDataFromLong(42, &v), 0);
  BDM_DataListAppend(dl, DM_PDataFromNan(DM_NA_CODE, &v), 0);
  HANDLE_REC_struct *t1 = BDM_ScriptCreate("first\ntext", 0, reply, 0, 0, 0);
  HANDLE_REC_struct *t2 = BDM_TextLineCreate("line", 0, reply, 0, 0, 0);
  // Appended with 1 as the last argument, the text becomes the list's own and is destroyed with
  // it.
  BDM_DataListAppend(dl, DM_PDataFromHandle(t1->handle, &v), 1);
  BDM_DataListAppend(dl, DM_PDataFromHandle(t2->handle, &v), 1);
  EXPECT_NE(BDM_DataListAppend(dl, nullptr, 0), 0);
  ASSERT_EQ(DM_DataListGetCount(dl->handle), 5);
  EXPECT_TRUE(DM_IsDataList(dl->handle));
  // the caller's copy survives the reply
  HANDLE_REC_struct *copy = BDM_ObjCopy(dl, heap, 1, 0, 0, 0, nullptr);
  ASSERT_NE(copy, nullptr);
  // The reply heap goes before the copy is read, so a value in the copy that still named a text of
  // the reply would be caught here.
  DM_HeapDestroy(reply, 0);
  EXPECT_FALSE(DM_IsObj(t1->handle));
  ASSERT_EQ(BDM_DataListGetCount(copy), 5);
  DM_DATA got;
  ASSERT_EQ(BDM_DataListGetNth(copy, 0, &got), 0);
  EXPECT_EQ(got, 1.25);
  ASSERT_EQ(DM_DataListGetNth(copy->handle, 1, &got), 0);
  EXPECT_EQ(DM_PDataToLong(&got), 42);
  ASSERT_EQ(BDM_DataListGetNth(copy, 3, &got), 0);
  uint32_t th = DM_PDataToHandle(&got);
  ASSERT_TRUE(DM_IsObj(th));
  EXPECT_EQ(BDM_ObjGetHeap(th), heap);
  char buf[32];
  EXPECT_EQ(DM_TextExtractStr(th, 0, -1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "first\ntext");
  ASSERT_EQ(BDM_DataListGetNth(copy, 4, &got), 0);
  EXPECT_TRUE(DM_PIsDataText(&got));
  // Five values are numbered 0 to 4, so 5 is one past the end. The call also refuses a negative
  // position, a null target and the handle 0, each with a result other than 0.
  EXPECT_NE(BDM_DataListGetNth(copy, 5, &got), 0);
  EXPECT_NE(BDM_DataListGetNth(copy, -1, &got), 0);
  EXPECT_NE(BDM_DataListGetNth(copy, 0, nullptr), 0);
  EXPECT_NE(DM_DataListGetNth(0, 0, &got), 0);
  // destroying the copy destroys the texts it owns
  int32_t live = BDMTest_LiveRecords(task);
  // The copy owns texts of its own, as the source list did, so they go with it.
  BDM_ObjDestroy(copy);
  EXPECT_FALSE(DM_IsObj(th));
  EXPECT_EQ(BDMTest_LiveRecords(task), live - 5);  // the list, a text and its 2 lines, a line
}

// Every record-taking call refuses null, a released record and a record of another kind with
// its failure result, and changes nothing.
TEST_F(KvbdmStore, WrongRecordsGetFailureResults) {
  HANDLE_REC_struct *released = BDM_HandleListCreate(0, 0, 0, heap, 0, 0);
  BDM_ObjDestroy(released);  // stays readable, of class 0
  HANDLE_REC_struct *line = BDM_TextLineCreate("x", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *plain = Plain();
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0, 0, heap, 0, 0);
  char buf[8];
  DM_DATA v = 0;
  int32_t rec = 0;
  int32_t live = BDMTest_LiveRecords(task);
  // The three bad arguments are no record at all, a record already destroyed, and a live one of a
  // class that is neither list nor text.
  for (HANDLE_REC_struct *bad : {static_cast<HANDLE_REC_struct *>(nullptr), released, plain}) {
    EXPECT_NE(BDM_HandleListInsert(bad, -1, line, 0), 0);
    EXPECT_NE(BDM_HandleListInsertNulls(bad, 0, 1), 0);
    EXPECT_NE(BDM_HandleListDelete(bad, 0, 1, 1, 1), 0);
    EXPECT_NE(BDM_HandleListReplace(bad, 0, line, 0, 0), 0);
    EXPECT_LT(BDM_HandleListLookup(bad, 0, -1, line, 1), 0);
    // Counts and lengths answer -1 here, so a wrong record cannot be mistaken for an empty list,
    // which gives 0.
    EXPECT_EQ(BDM_HandleListGetCount(bad), -1);
    EXPECT_EQ(BDM_HandleListGetNth(bad, 0), nullptr);
    EXPECT_NE(BDM_ScriptInsertStr(bad, -1, "x", 0), 0);
    EXPECT_NE(BDM_ScriptInsertText(bad, -1, line), 0);
    EXPECT_NE(BDM_TextReplaceStr(bad, 0, "x", 0), 0);
    EXPECT_NE(BDM_TextDelete(bad, 0, 1), 0);
    EXPECT_EQ(BDM_TextGetCount(bad), -1);
    EXPECT_EQ(BDM_TextGetLength(bad, 0, -1), -1);
    EXPECT_NE(BDM_TextExtractStr(bad, 0, -1, buf, sizeof buf), 0);
    EXPECT_EQ(BDM_TextExtractText(bad, 0, -1, heap), nullptr);
    EXPECT_EQ(BDM_TextGetTextLine(bad, 0), nullptr);
    EXPECT_EQ(BDM_TextLineGetLength(bad), -1);
    EXPECT_EQ(BDM_TextLineGetCharCount(bad), -1);
    EXPECT_NE(BDM_TextLineExtractStr(bad, buf, sizeof buf), 0);
    EXPECT_NE(BDM_RecordListInsert(bad, -1, &rec), 0);
    EXPECT_EQ(BDM_RecordListGetNth(bad, 1), nullptr);
    EXPECT_NE(BDM_DataListAppend(bad, &v, 0), 0);
    EXPECT_NE(BDM_DataListGetNth(bad, 0, &v), 0);
    EXPECT_EQ(BDM_DataListGetCount(bad), -1);
    EXPECT_EQ(BDM_DirGetCount(bad), -1);
    EXPECT_EQ(BDM_DirGetNth(bad, 0), nullptr);
    EXPECT_LT(BDM_DirSearch(bad, line), 0);
    if (bad != plain) {  // a live object of another class may have users
      EXPECT_NE(BDM_ObjAddUser(bad, line), 0);
      EXPECT_NE(BDM_ObjAddUser(line, bad), 0);
    }
    EXPECT_NE(BDM_ObjDropUser(bad, line), 0);
    EXPECT_FALSE(BDM_IsObjLocked(bad));
    EXPECT_EQ(BDM_ObjGetName(bad, 0), 0u);
    EXPECT_NE(BDM_ObjSetName(bad, 0, 0, 0), 0);
    // Copying plain is not a case of a wrong record, so its round passes null again.
    EXPECT_EQ(BDM_ObjCopy(bad == plain ? nullptr : bad, heap, 1, 0, 0, 0, nullptr), nullptr);
    // The list has no class restriction and would accept plain, so released takes its place. Null
    // is a valid entry: for it the result must only differ from 1, while a released record must
    // give a result other than 0.
    EXPECT_NE(BDM_HandleListInsert(list, -1, bad == plain ? released : bad, 0), bad == nullptr ? 1 : 0);
  }
  EXPECT_EQ(BDM_HandleListGetCount(list), 1);  // only the null entry went in
  EXPECT_EQ(BDMTest_LiveRecords(task), live);
  // positions out of range on a live list
  EXPECT_NE(BDM_HandleListInsert(list, -2, line, 0), 0);
  // The list holds one entry, so position 1 is already past the end. For deleting, replacing and
  // reading, -1 does not mean the end as it does for inserting.
  EXPECT_NE(BDM_HandleListDelete(list, 1, 1, 0, 0), 0);
  EXPECT_NE(BDM_HandleListDelete(list, -1, 1, 0, 0), 0);
  EXPECT_NE(BDM_HandleListReplace(list, -1, line, 0, 0), 0);
  EXPECT_EQ(BDM_HandleListGetNth(list, -1), nullptr);
}

TEST_F(KvbdmStore, WalkListIsClearedAndForgetsReleasedRecords) {
  HANDLE_REC_struct *walk = BDM_TaskGetWalkList(task);
  ASSERT_NE(walk, nullptr);
  HANDLE_REC_struct *a = Plain(), *b = Plain();
  for (HANDLE_REC_struct *r : {a, b}) {
    // The mark and the list entry are set together, because the list is what leads back to the
    // records whose mark has to be cleared.
    r->header |= DM_OBJF_WALKED;
    BDM_HandleListInsert(walk, -1, r, 0);
  }
  // The walk list still has an entry for b at this point; clearing must pass over it and still
  // reach a and return 0.
  BDM_ObjDestroy(b);  // walked, then gone before the walk ends
  EXPECT_EQ(DM_TaskClearWalk(task), 0);
  EXPECT_FALSE(a->header & DM_OBJF_WALKED);
  EXPECT_EQ(BDM_HandleListGetCount(walk), 0);
  // A heap handle is not a task handle, so the call fails.
  EXPECT_NE(DM_TaskClearWalk(heap), 0);
}
