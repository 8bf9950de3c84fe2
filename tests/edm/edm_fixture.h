// A process with an error stack and one task, as a client of kvedm has it, plus what the
// tests need around it: the journal of error calls, a test class (22) whose objects can be
// made users of others and record the notices they receive, and directory dimensions built
// through the dimension class.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <kvbdm_test.h>
#include <kvedm.h>
#include <kveh.h>

namespace edmtest {

constexpr uint16_t kProbeClass = DM_CLASS_TEST1;

struct Notice {
  enum Kind { DimUpdate, Change } kind;
  uint32_t receiver, object;
  int32_t a, b;  // old/new positions, or the change code
};

inline std::vector<Notice> &Notices() {
  static std::vector<Notice> n;
  return n;
}

inline int16_t ProbeDimUpdate(uint32_t h, uint32_t dim, int32_t o, int32_t n, int16_t) {
  Notices().push_back({Notice::DimUpdate, h, dim, o, n});
  return 0;
}
inline int16_t ProbeChange(uint32_t h, uint32_t obj, int16_t code, int16_t) {
  Notices().push_back({Notice::Change, h, obj, code, 0});
  return 0;
}

struct Err {
  uint16_t location;
  int16_t kind;
  uint16_t message;
  int32_t cls;
  uint16_t severity;
  uint16_t library;
  bool operator==(const Err &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const Err &e) {
  return os << "{loc " << e.location << ", kind " << e.kind << ", msg " << e.message << ", class "
            << e.cls << ", sev 0x" << std::hex << e.severity << std::dec << ", lib " << e.library << "}";
}

inline std::vector<Err> Errors() {
  std::vector<Err> out;
  for (int32_t i = 0; i < BDMTest_ErrorCount(); ++i) {
    BDM_ERROR_ENTRY e{};
    if (BDMTest_GetError(i, &e) == 0)
      out.push_back({e.location, e.kind, e.message, e.cls, e.severity, e.library});
  }
  return out;
}
inline std::vector<uint16_t> Locations() {
  std::vector<uint16_t> out;
  for (const Err &e : Errors()) out.push_back(e.location);
  return out;
}

class EdmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EH_Initialize();
    BDMTest_Reset();
    DM_CLASSOPS probe{};
    probe.ObjDimUpdate = ProbeDimUpdate;
    probe.ObjChange = ProbeChange;
    BDM_ClassInit(kProbeClass, &probe);
    task = DM_TaskCreate();
    ASSERT_NE(task, 0u);
    taskNo = static_cast<uint16_t>(task >> DM_HANDLE_TASK_SHIFT);
    heap = BDM_ObjDecodeHeap(task);
    Clear();
  }
  void TearDown() override {
    BDMTest_ClearFaults();
    EDM_TestFailAlloc(0);
    EXPECT_EQ(BDMTest_Validate(), nullptr);
    DM_TaskDestroy(task);
    BDMTest_ClearClass(kProbeClass);
    EH_Terminate();
  }
  void Clear() {
    BDMTest_ClearErrors();
    BDMTest_ClearMessages();
    Notices().clear();
  }

  // An object of the probe class in the task's heap.
  HANDLE_REC_struct *Probe() {
    DMObj *p = new (taskNo, 0) DMObj();
    if (p == nullptr) return nullptr;
    p->header = kProbeClass;
    p->heap = heap;
    return p;
  }

  // A directory dimension (owned by the slot-0 directory of class 7), as the task's own
  // "_DIMENSIONS_" is; composite when `base` is given.
  HANDLE_REC_struct *DirDim(const char *name, HANDLE_REC_struct *base = nullptr, const char *name1 = nullptr) {
    HANDLE_REC_struct *dir = BDM_ClassGetDir(taskNo, DM_CLASS_DIM, 0);
    const uint32_t h = BDM_ObjGetHeap(dir->handle);
    DIMINFO info{};
    info.owner = dir;
    info.baseList = base;
    info.elementType = base ? DM_ELTYPE_COMPOSITE : DM_ELTYPE_TEXT;
    info.auth = 0xFFFF;
    info.authMask = 0xFFFF;
    return Sound(DMDimObj::Create(h, &info, BDM_NameCopy(name, h, -1), BDM_NameCopy(name1 ? name1 : name, h, -1),
                                  base ? DM_DIMF_BASELIST : DM_DIMF_TEXT, 0));
  }

  // A variable of the task without a DF.
  HANDLE_REC_struct *Var(const char *name, HANDLE_REC_struct *dims = nullptr, HANDLE_REC_struct *vars = nullptr,
                         int16_t placeholder = 0, uint16_t flags = 0, const char *formula = nullptr,
                         DM_DATA extra = DM_DataFromNan(DM_NA_CODE), uint16_t auth = 0xFFFF) {
    VARINFO info{};
    info.minimum = info.maximum = DM_DataFromNan(DM_NA_CODE);
    info.extra = extra;
    info.dimList = dims;
    info.varList = vars;
    info.auth = auth;
    info.authMask = 0xFFFF;
    info.dbObjClass = 1;
    info.dataType = 3072;
    return Sound(DMVarObj::Create(task, &info, BDM_NameCopy(name, heap, 0), BDM_NameCopy(name, heap, 1), formula,
                                  flags, placeholder, 0));
  }

  // Checks a built object's structure; passes the record through.
  static HANDLE_REC_struct *Sound(HANDLE_REC_struct *rec) {
    if (rec != nullptr) {
      EXPECT_EQ(EDM_TestValidate(rec->handle), nullptr);
    }
    return rec;
  }

  static std::string Name(uint32_t h, DM_SLTYPE slot) {
    char buf[300] = "";
    if (HANDLE_REC_struct *t = BDM_IsTextLine(h + 1 + slot)) BDM_TextLineExtractStr(t, buf, sizeof buf);
    return buf;
  }

  uint32_t task = 0;
  uint16_t taskNo = 0;
  uint32_t heap = 0;
};

}  // namespace edmtest
