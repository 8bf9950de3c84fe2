// Shared fixture of the object store tests: an error stack, one fresh task per test, and a
// test class (22) that behaves as the data manager's named classes do: a record of three
// handles, names in two directories made by its class initialisation, a destroy that
// unnames, tells its users and releases its name texts, and a drop-source operation that
// logs what it was told (and destroys the object when asked to).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>
#include <kveh.h>

namespace bdmtest {

constexpr uint16_t kNamedClass = DM_CLASS_TEST1;  // 22
constexpr uint16_t kPlainClass = DM_CLASS_TEST2;  // 23: no class record at all

struct Event {
  std::string what;
  uint32_t self;
  uint32_t other;
  int32_t a, b;
};

inline std::vector<Event> &Log() {
  static std::vector<Event> log;
  return log;
}
inline bool &DestroyOnLostSource() {
  static bool on = false;
  return on;
}

inline int16_t NamedClassInit(uint32_t task, uint16_t cls) {
  BDM_CRT *crt = BDM_ClassGetCRT(task, cls);
  if (!crt) return 1;
  crt->dir[0] = BDM_DirCreate(task, 0);
  crt->dir[1] = BDM_DirCreate(task, 1);
  return crt->dir[0] && crt->dir[1] ? 0 : 1;
}

inline int16_t NamedDestroy(HANDLE_REC_struct *rec) {
  uint32_t h = rec->handle;
  Log().push_back({"destroy", h, 0, 0, 0});
  BDM_ObjSetName(rec, 1, 0, 1);
  BDM_ObjSetName(rec, 0, 0, 1);
  if (rec->users) {
    BDM_ObjDerefAll(h, rec->users->handle);
    BDM_ObjDestroy(rec->users);
    rec->users = nullptr;
  }
  if (HANDLE_REC_struct *objs = BDM_HndGetPtr(rec->heap + 1)) {
    int32_t pos = BDM_HandleListLookup(objs, 0, -1, rec, 1);
    if (pos >= 0) BDM_HandleListDelete(objs, pos, 1, 0, 1);
  }
  if (rec->data) BDM_ObjDestroy(reinterpret_cast<HANDLE_REC_struct *>(rec->data));  // an owned list
  rec->data = 0;
  BDM_ObjDestroy(BDM_HndGetPtr(h + 2));
  BDM_ObjDestroy(BDM_HndGetPtr(h + 1));
  DMObj *obj = static_cast<DMObj *>(rec);
  obj->~DMObj();
  DMObj::operator delete(obj);
  return 0;
}

inline int16_t NamedDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query) {
  Log().push_back({query ? "query" : "dropsource", rec->handle, source ? source->handle : 0, 0, 0});
  if (query) return 1;
  if (DestroyOnLostSource()) return BDM_ObjDestroy(rec);
  return 0;
}

inline int16_t NamedChange(uint32_t h, uint32_t obj, int16_t code, int16_t) {
  Log().push_back({"change", h, obj, code, 0});
  return 0;
}

inline int16_t NamedDimUpdate(uint32_t h, uint32_t dim, int32_t o, int32_t n, int16_t) {
  Log().push_back({"dimupdate", h, dim, o, n});
  return 0;
}

inline void InstallNamedClass() {
  DM_CLASSOPS ops{};
  ops.ClassInit = NamedClassInit;
  ops.ObjDestroy = NamedDestroy;
  ops.ObjDropSource = NamedDropSource;
  ops.ObjChange = NamedChange;
  ops.ObjDimUpdate = NamedDimUpdate;
  BDM_ClassInit(kNamedClass, &ops);
}

class KvbdmStore : public ::testing::Test {
 protected:
  void SetUp() override {
    EH_Initialize();
    EH_StackReset();
    InstallNamedClass();
    Log().clear();
    DestroyOnLostSource() = false;
    task = DM_TaskCreate();
    ASSERT_NE(task, 0u);
    heap = BDM_ObjDecodeHeap(task);
    ASSERT_NE(heap, 0u);
    tn = uint16_t(task >> DM_HANDLE_TASK_SHIFT);
  }
  void TearDown() override {
    EXPECT_EQ(BDMTest_Validate(), nullptr);
    BDMTest_Reset();
    EXPECT_EQ(BDMTest_TaskCount(), 0);
    BDMTest_ClearClass(kNamedClass);
    BDMTest_ClearClass(kPlainClass);
    EH_StackReset();
    EH_Terminate();
  }

  // A named object of the test class in `in` (default: the task's heap), on its heap's list.
  HANDLE_REC_struct *Named(const char *name0, const char *name1 = nullptr, uint32_t in = 0) {
    uint32_t hp = in ? in : heap;
    void *mem = DMObj::operator new(sizeof(DMObj), uint16_t(hp >> DM_HANDLE_TASK_SHIFT), -3);
    if (!mem) return nullptr;
    auto *obj = ::new (mem) DMObj();
    obj->header = kNamedClass;
    obj->heap = hp;
    BDM_HandleListInsert(BDM_HndGetPtr(hp + 1), -1, obj, 0);
    if (name1 && BDM_ObjSetName(obj, -1, BDM_NameCopy(name1, hp, 1), 0)) return obj;
    if (name0 && BDM_ObjSetName(obj, -2, BDM_NameCopy(name0, hp, 0), 0)) return obj;
    return obj;
  }

  // A plain object of a class without a class record (the default record answers).
  HANDLE_REC_struct *Plain(uint32_t in = 0, int32_t request = 0) {
    uint32_t hp = in ? in : heap;
    void *mem = DMObj::operator new(sizeof(DMObj), uint16_t(hp >> DM_HANDLE_TASK_SHIFT), request);
    if (!mem) return nullptr;
    auto *obj = ::new (mem) DMObj();
    obj->header = kPlainClass;
    obj->heap = hp;
    return obj;
  }

  static std::string Name(HANDLE_REC_struct *obj, int16_t slot) {
    HMHandle b = BDM_ObjGetName(obj, slot);
    if (!b) return "";
    const char *p = static_cast<const char *>(Heap_GetAddress(b));
    return p ? p : "";
  }

  static std::string Line(HANDLE_REC_struct *text, int32_t first, int32_t count) {
    char buf[512];
    if (BDM_TextExtractStr(text, first, count, buf, sizeof buf)) return "<fail>";
    return buf;
  }

  static int Count(const char *what) {
    int n = 0;
    for (const Event &e : Log()) n += e.what == what;
    return n;
  }

  uint32_t task = 0;
  uint32_t heap = 0;
  uint16_t tn = 0;
};

}  // namespace bdmtest
