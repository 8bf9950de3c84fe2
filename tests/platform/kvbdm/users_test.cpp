// Users and links: flag-1 inserts register the list's owner (or the list) as a user, a source
// that goes reaches its users through slot 7, locks and the cycle-safe lock check, and task
// messages with their listeners and vetoes.
#include <random>

#include "bdm_fixture.h"

using namespace bdmtest;

TEST_F(KvbdmStore, AddAndDropUsers) {
  HANDLE_REC_struct *obj = Named("SOURCE");
  HANDLE_REC_struct *u1 = Named("USERA");
  HANDLE_REC_struct *u2 = Named("USERB");
  EXPECT_EQ(BDM_ObjAddUser(obj, u1), 0);
  EXPECT_EQ(BDM_ObjAddUser(obj, u2), 0);
  EXPECT_EQ(BDM_ObjAddUser(obj, u1), 0);  // one entry per registration
  EXPECT_EQ(BDMTest_UserCount(obj), 3);
  ASSERT_NE(obj->users, nullptr);
  EXPECT_EQ(obj->users->header & DM_OBJCLASS_MASK, uint32_t(DM_CLASS_HANDLELIST));
  EXPECT_EQ(BDM_ObjDropUser(obj, u1), 0);
  EXPECT_EQ(BDMTest_UserCount(obj), 2);
  EXPECT_EQ(BDM_ObjDropUser(obj, u1), 0);
  EXPECT_NE(BDM_ObjDropUser(obj, u1), 0);
  EXPECT_NE(BDM_ObjAddUser(obj, nullptr), 0);
  EXPECT_NE(BDM_ObjAddUser(nullptr, u1), 0);
  // an owned object's users field holds its parent: no users list there
  HANDLE_REC_struct *child = Plain();
  child->header |= DM_OBJF_OWNED;
  child->users = obj;
  EXPECT_NE(BDM_ObjAddUser(child, u1), 0);
  child->header &= ~uint32_t(DM_OBJF_OWNED);
  EXPECT_NE(BDM_ObjAddUser(child, u1), 0);  // still holds something else
  child->users = nullptr;
  BDM_ObjDestroy(child);
}

TEST_F(KvbdmStore, DestroyedSourceReachesItsUsersThroughSlot7) {
  HANDLE_REC_struct *base = Named("BASE");
  HANDLE_REC_struct *composite = Named("COMPOSITE");
  // the composite owns a list of its bases, linked (flag 1) as the constructors do
  HANDLE_REC_struct *bases = BDM_HandleListCreate(kNamedClass, 0x8800, DM_OBJF_PRIVATE, heap, composite->handle, 0);
  ASSERT_EQ(BDM_HandleListInsert(bases, 0, base, 1), 0);
  composite->data = reinterpret_cast<uintptr_t>(bases);
  EXPECT_EQ(BDMTest_UserCount(base), 1);
  uint32_t hb = base->handle, hc = composite->handle;
  DestroyOnLostSource() = true;
  EXPECT_EQ(BDM_ObjDestroy(base), 0);
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[0].what, "destroy");
  EXPECT_EQ(Log()[1].what, "dropsource");
  EXPECT_EQ(Log()[1].self, hc);
  EXPECT_EQ(Log()[1].other, hb);
  EXPECT_EQ(BDM_HndGetPtr(hc), nullptr);  // the composite went with its base
  EXPECT_EQ(Count("destroy"), 2);
}

TEST_F(KvbdmStore, ListWithoutOwnerIsItselfTheUser) {
  HANDLE_REC_struct *a = Named("AAA");
  HANDLE_REC_struct *b = Named("BBB");
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0x4800, 0, heap, 0, 0);
  BDM_HandleListInsert(list, -1, a, 1);
  BDM_HandleListInsert(list, -1, b, 1);
  BDM_HandleListInsert(list, -1, a, 0);  // no link
  EXPECT_EQ(BDMTest_UserCount(a), 1);
  BDM_ObjDestroy(a);
  // the list heard of it: its linked entry is empty now, the positions stay
  EXPECT_EQ(BDM_HandleListGetCount(list), 3);
  EXPECT_EQ(BDM_HandleListGetNth(list, 0), nullptr);
  EXPECT_EQ(BDM_HandleListGetNth(list, 1), b);
  EXPECT_EQ(BDM_HandleListGetNth(list, 2), nullptr);  // stale: reads as empty
  // destroying the list undoes its links
  BDM_ObjDestroy(list);
  EXPECT_EQ(BDMTest_UserCount(b), 0);
}

TEST_F(KvbdmStore, DeleteAndReplaceUndoLinks) {
  HANDLE_REC_struct *owner = Named("OWNER");
  HANDLE_REC_struct *a = Named("AAA");
  HANDLE_REC_struct *b = Named("BBB");
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0, 0, heap, owner->handle, 0);
  BDM_HandleListInsert(list, -1, a, 1);
  BDM_HandleListInsert(list, -1, b, 1);
  EXPECT_EQ(BDMTest_UserCount(a), 1);
  EXPECT_EQ(BDM_HandleListReplace(list, 0, b, 1, 1), 0);
  EXPECT_EQ(BDMTest_UserCount(a), 0);
  EXPECT_EQ(BDMTest_UserCount(b), 2);
  EXPECT_EQ(BDM_HandleListDelete(list, 0, 1, 0, 1), 0);  // keeps the link
  EXPECT_EQ(BDMTest_UserCount(b), 2);
  EXPECT_EQ(BDM_HandleListDelete(list, 0, -1, 1, 1), 0);
  EXPECT_EQ(BDMTest_UserCount(b), 1);
  BDM_ObjDropUser(b, owner);
  BDM_ObjDestroy(list);
}

// A flag-1 insert or replace whose link cannot be made (no memory for the entry's users list)
// leaves the list and the entry as they were; the entry never sits in the list unlinked.
TEST_F(KvbdmStore, LinkedInsertIsAllOrNothing) {
  HANDLE_REC_struct *owner = Named("OWNER");
  HANDLE_REC_struct *other = Named("OTHER");
  struct Case {
    const char *what;
    bool withOwner;     // the list has an owner record (it is the user) or not (the list is)
    bool entryHasUsers; // the entry's users list exists already
    bool replace;       // BDM_HandleListReplace(..., 1, 1) of entry 0 instead of an insert
  } cases[] = {
      {"insert, owner, new users list", true, false, false},
      {"insert, no owner, new users list", false, false, false},
      {"insert, owner, users list there", true, true, false},
      {"replace, owner, new users list", true, false, true},
      {"replace, no owner, new users list", false, false, true},
  };
  for (const Case &c : cases) {
    HANDLE_REC_struct *entry = Named("ENTRY");
    if (c.entryHasUsers) {
      ASSERT_EQ(BDM_ObjAddUser(entry, other), 0);
    }
    HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0x8000, 0, heap, c.withOwner ? owner->handle : 0, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(BDM_HandleListInsert(list, -1, other, 1), 0);  // entry 0, linked
    HANDLE_REC_struct *user = c.withOwner ? owner : list;
    int32_t otherUsers = BDMTest_UserCount(other);
    bool done = false;
    for (int n = 1; n < 20 && !done; ++n) {
      int32_t live = BDMTest_LiveRecords(task);
      int32_t users = BDMTest_UserCount(entry);
      BDMTest_FailNth("alloc", n);
      int16_t st = c.replace ? BDM_HandleListReplace(list, 0, entry, 1, 1) : BDM_HandleListInsert(list, 0, entry, 1);
      BDMTest_ClearFaults();
      if (n == 1 && !c.entryHasUsers) {
        EXPECT_NE(st, 0) << c.what << ": the users list was not made";
      }
      done = st == 0;
      if (done) {
        EXPECT_EQ(BDM_HandleListGetNth(list, 0), entry) << c.what;
        EXPECT_EQ(BDMTest_UserCount(entry), users + 1) << c.what;
        EXPECT_EQ(BDMTest_UserCount(other), c.replace ? otherUsers - 1 : otherUsers) << c.what;
        break;
      }
      // nothing changed: not in the list, no user gained, the old entry still linked
      EXPECT_EQ(BDM_HandleListGetCount(list), 1) << c.what << " " << n;
      EXPECT_EQ(BDM_HandleListGetNth(list, 0), other) << c.what << " " << n;
      EXPECT_EQ(BDM_HandleListLookup(list, 0, -1, entry, 0), -1) << c.what << " " << n;
      EXPECT_EQ(BDMTest_UserCount(entry), users) << c.what << " " << n;
      EXPECT_EQ(BDMTest_UserCount(other), otherUsers) << c.what << " " << n;
      EXPECT_EQ(BDMTest_LiveRecords(task), live) << c.what << " " << n;
    }
    ASSERT_TRUE(done) << c.what;
    // the link is real: the entry's going reaches the user through slot 7
    Log().clear();
    uint32_t listH = list->handle;
    BDM_ObjDestroy(entry);
    if (c.withOwner) {
      EXPECT_EQ(Count("dropsource"), c.entryHasUsers ? 2 : 1) << c.what;
      bool told = false;
      for (const Event &e : Log()) told = told || (e.what == "dropsource" && e.self == user->handle);
      EXPECT_TRUE(told) << c.what;
    } else {
      EXPECT_EQ(BDM_HandleListGetNth(BDM_HndGetPtr(listH), 0), nullptr) << c.what;  // nulled in place
    }
    BDM_ObjDestroy(list);
    if (c.withOwner) while (BDM_ObjDropUser(other, owner) == 0) {}
  }
  // an entry that can carry no users (owned: its users field is its parent) goes in unlinked
  HANDLE_REC_struct *child = Plain();
  child->header |= DM_OBJF_OWNED;
  child->users = owner;
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0, 0, heap, 0, 0);
  EXPECT_EQ(BDM_HandleListInsert(list, -1, child, 1), 0);
  EXPECT_EQ(BDM_HandleListGetNth(list, 0), child);
  EXPECT_EQ(child->users, owner);
  BDM_ObjDestroy(list);
  child->users = nullptr;
  BDM_ObjDestroy(child);
}

TEST_F(KvbdmStore, DerefAllWorksOnASnapshot) {
  HANDLE_REC_struct *src = Named("SRC");
  std::vector<uint32_t> users;
  for (const char *n : {"UONE", "UTWO", "UTHREE"}) {
    HANDLE_REC_struct *u = Named(n);
    BDM_ObjAddUser(src, u);
    users.push_back(u->handle);
  }
  BDM_ObjAddUser(src, src);  // a user of itself is skipped
  DestroyOnLostSource() = true;  // each user destroys itself and drops out of the list
  EXPECT_EQ(BDM_ObjDerefAll(src->handle, src->users->handle), 0);
  EXPECT_EQ(Count("dropsource"), 3);
  for (uint32_t h : users) EXPECT_EQ(BDM_HndGetPtr(h), nullptr);
  EXPECT_NE(BDM_ObjDerefAll(0, src->users->handle), 0);
  EXPECT_EQ(BDM_ObjDerefAll(src->handle, 0), 0);
}

TEST_F(KvbdmStore, LocksAndLockedUsers) {
  HANDLE_REC_struct *a = Named("AAA");
  HANDLE_REC_struct *b = Named("BBB");
  HANDLE_REC_struct *c = Named("CCC");
  BDM_ObjAddUser(a, b);
  BDM_ObjAddUser(b, c);
  BDM_ObjAddUser(c, a);  // a cycle
  BDM_ObjAddUser(a, a);  // a user of itself
  EXPECT_FALSE(BDM_AreUsersLocked(a));
  EXPECT_EQ(DM_ObjLock(c->handle), 0);
  EXPECT_TRUE(DM_IsObjLocked(c->handle));
  EXPECT_TRUE(BDM_IsObjLocked(c));
  EXPECT_TRUE(BDM_AreUsersLocked(a));  // through b
  EXPECT_EQ(DM_ObjUnlock(c->handle), 0);
  EXPECT_NE(DM_ObjUnlock(c->handle), 0);
  EXPECT_FALSE(BDM_AreUsersLocked(a));
  EXPECT_FALSE(DM_IsObjLocked(0));
  EXPECT_NE(DM_ObjLock(0), 0);
  EXPECT_FALSE(BDM_AreUsersLocked(nullptr));
  EXPECT_FALSE(DM_IsObjPrivate(a->handle));
  a->header |= DM_OBJF_PRIVATE;
  EXPECT_TRUE(DM_IsObjPrivate(a->handle));
  // dropping users of objects that form a cycle ends
  BDM_ObjDestroy(a);
  BDM_ObjDestroy(b);
  BDM_ObjDestroy(c);
}

namespace {
struct Heard {
  int calls = 0;
  uint16_t lastMsg = 0;
  int16_t answer = 1;
};
int16_t Listen(void *ctx, uint32_t, uint16_t msg, int32_t, uint32_t, int32_t) {
  auto *h = static_cast<Heard *>(ctx);
  ++h->calls;
  h->lastMsg = msg;
  return h->answer;
}
}  // namespace

TEST_F(KvbdmStore, TaskMessagesReachListenersAndCanBeVetoed) {
  uint32_t other = DM_TaskCreate();
  Heard mine, theirs, everyone;
  ASSERT_EQ(DM_TaskAddListener(task, Listen, &mine), 0);
  ASSERT_EQ(DM_TaskAddListener(other, Listen, &theirs), 0);
  ASSERT_EQ(DM_TaskAddListener(0, Listen, &everyone), 0);
  EXPECT_NE(DM_TaskAddListener(heap, Listen, &mine), 0);
  HANDLE_REC_struct *obj = Named("TIME");
  EXPECT_EQ(BDM_ObjTaskMsg(obj->handle & DM_HANDLE_TASK_MASK, DM_TASKMSG_DIMCREATED, 0, obj->handle, 0), 1);
  EXPECT_EQ(mine.calls, 1);
  EXPECT_EQ(theirs.calls, 0);
  EXPECT_EQ(everyone.calls, 1);
  EXPECT_EQ(BDM_ObjTaskMsg(0, DM_TASKMSG_DIMQUERYDESTROY, 0, obj->handle, 11), 1);  // 0: every task
  EXPECT_EQ(theirs.calls, 1);
  mine.answer = 0;
  EXPECT_EQ(BDM_ObjTaskMsg(task, DM_TASKMSG_DIMQUERYDEREGISTER, 0, obj->handle, 7), 0);  // a veto
  EXPECT_EQ(DM_TaskRemoveListener(task, Listen, &mine), 0);
  EXPECT_NE(DM_TaskRemoveListener(task, Listen, &mine), 0);
  // the journal keeps every message with the two lines of a rename text
  HANDLE_REC_struct *rename = BDM_ScriptCreate("TIME\nZEIT", 0, heap, 0, 0, 0);
  BDMTest_ClearMessages();
  BDM_ObjTaskMsg(0, DM_TASKMSG_DIMRENAMED, 0, rename->handle, 10);
  BDM_ObjDestroy(rename);
  ASSERT_EQ(BDMTest_MessageCount(), 1);
  BDM_MSG_ENTRY m{};
  ASSERT_EQ(BDMTest_GetMessage(0, &m), 0);
  EXPECT_EQ(m.message, DM_TASKMSG_DIMRENAMED);
  EXPECT_EQ(m.last, 10);
  EXPECT_EQ(m.result, 1);
  EXPECT_STREQ(m.line0, "TIME");
  EXPECT_STREQ(m.line1, "ZEIT");
  EXPECT_NE(BDMTest_GetMessage(1, &m), 0);
  DM_TaskDestroy(other);
}

// Random objects that link to one another through owned lists, destroyed at random (some
// taking their users with them): the store stays sound, no live user list names a released
// user as live, and tearing the task down releases everything.
TEST_F(KvbdmStore, LinkModel) {
  std::mt19937 rng(4242);
  std::vector<uint32_t> objs;
  for (int step = 0; step < 600; ++step) {
    int op = int(rng() % 4);
    if (op < 2 || objs.size() < 3) {
      HANDLE_REC_struct *o = Named(nullptr);
      ASSERT_NE(o, nullptr);
      // its list of sources: up to three earlier objects, linked
      HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0x8800, DM_OBJF_PRIVATE, heap, o->handle, 0);
      for (int k = 0; k < 3 && !objs.empty(); ++k)
        if (HANDLE_REC_struct *src = BDM_HndGetPtr(objs[rng() % objs.size()]))
          BDM_HandleListInsert(list, -1, src, 1);
      o->data = reinterpret_cast<uintptr_t>(list);
      objs.push_back(o->handle);
    } else {
      size_t i = rng() % objs.size();
      DestroyOnLostSource() = op == 3;
      BDM_ObjDestroy(BDM_HndGetPtr(objs[i]));
      DestroyOnLostSource() = false;
      objs.erase(objs.begin() + long(i));
    }
    if (step % 20 == 0) {
      ASSERT_EQ(BDMTest_Validate(), nullptr);
      for (uint32_t h : objs)
        if (HANDLE_REC_struct *o = BDM_HndGetPtr(h); o && o->users)
          for (int32_t n = 0; n < BDM_HandleListGetCount(o->users); ++n) {
            HANDLE_REC_struct *u = BDM_HandleListGetNth(o->users, n);
            if (u) {
              ASSERT_TRUE(DM_IsObj(u->handle));
            }
          }
    }
  }
  uint32_t h = task;
  EXPECT_EQ(DM_TaskDestroy(h), 0);
  EXPECT_EQ(BDMTest_LiveRecords(h), 0);
  EXPECT_EQ(BDMTest_TaskCount(), 0);
}
