// What the index-list tests stand on: a task with a database on its own embedded server, a
// DF, server dimensions with elements (on the server and in the local count), lists made
// through the unchecked layer, and readers of a list's entries, flags and storage.
#pragma once
#include <kvkdc_test.h>
#include <kvkdm.h>
#include <kvkdm_session.h>

#include <atomic>
#include <string>
#include <vector>

#include "edm_fixture.h"

namespace edmtest {

class IlTest : public EdmTest {
 protected:
  void SetUp() override {
    EdmTest::SetUp();
    static std::atomic<int> serial{0};
    server = "ILSRV" + std::to_string(serial++);
    db = KDM_DBCreate(task, server.c_str());
    ASSERT_NE(db, 0u);
    df = KDM_IsDF(DM_DFAttach(db, "SALES", 0, 0, 0));
    ASSERT_NE(df, nullptr);
    dim5 = ServerDim("PRODUCT", 5);
    dim10 = ServerDim("REGION", 10);
    ASSERT_NE(dim5, nullptr);
    ASSERT_NE(dim10, nullptr);
    Clear();
  }
  void TearDown() override {
    KDCTest_ClearFaults();
    kdm::FailNthTransmission(0);
    EdmTest::TearDown();
  }

  // Runs lines on the DF's server; false when it refused them.
  bool Run(const std::vector<std::string> &lines) {
    HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
    for (const auto &l : lines) BDM_ScriptInsertStr(script, -1, l.c_str(), 0);
    const int before = static_cast<int>(Errors().size());
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_DFGetDB(df), script, 0, 0, heap, 0, 0);
    if (x == nullptr) {
      BDM_ObjDestroy(script);
      return false;
    }
    BDM_ObjDestroy(x);
    return static_cast<int>(Errors().size()) == before;
  }

  // A text dimension of the DF with n elements E1..En, defined at the server.
  HANDLE_REC_struct *ServerDim(const char *name, int32_t n) {
    DIMINFO info{};
    info.owner = df;
    info.elementType = DM_ELTYPE_TEXT;
    info.auth = info.authMask = 0xFFFF;
    DMDimObj *d = DMDimObj::Create(heap, &info, BDM_NameCopy(name, heap, 0), BDM_NameCopy(name, heap, 1),
                                   DM_DIMF_SERVER, 0);
    if (d == nullptr) return nullptr;
    if (EDM_DimDefineAtServer(d, EDM_DimGetDF(d), EDM_DimGetElType(d), nullptr) != 0) {
      BDM_ObjDestroy(d);
      return nullptr;
    }
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= n; ++i) lines.push_back(std::string("ELEMENT ADD ") + name + " 'E" + std::to_string(i) + "'");
    if (n > 0 && !Run(lines)) return nullptr;
    SetCount(d, n);
    return d;
  }

  // The local element count of a dimension (the server's is changed with Run).
  static void SetCount(HANDLE_REC_struct *dim, int32_t n) {
    auto *info = static_cast<DIMINFO *>(Heap_GetAddress(dim->data));
    info->elementCount = n;
  }

  HANDLE_REC_struct *List(HANDLE_REC_struct *dim, uint16_t flags, std::vector<int32_t> entries = {}) {
    HANDLE_REC_struct *l = EDM_IndexListCreate(dim, flags, heap, 0, 0, 0);
    EXPECT_NE(l, nullptr);
    if (l == nullptr) return nullptr;
    const uint16_t auto_ = l->classFlags & DM_LIST_AUTOCONVERT;
    l->classFlags &= ~DM_LIST_AUTOCONVERT;  // filled as it is given, without conversions
    for (int32_t v : entries) EXPECT_EQ(EDM_IndexListExpand(l, -1, 1, v), 0);
    l->classFlags |= auto_;
    return l;
  }

  static std::vector<int32_t> Entries(HANDLE_REC_struct *l) {
    std::vector<int32_t> out;
    const int32_t n = EDM_IndexListGetCount(l);
    for (int32_t i = 0; i < n; ++i) out.push_back(EDM_IndexListGetNth(l, i));
    return out;
  }

  static int32_t Records(HANDLE_REC_struct *l) { return static_cast<int32_t>(Heap_RecordCount(l->data)); }

  static std::string ContextOf(HANDLE_REC_struct *l) {
    char buf[16];
    EDM_IndexListComposeContextName(l, buf, sizeof buf);
    return buf;
  }

  // The context's entries on the server, 1-based, or {-1} when there is none.
  static std::vector<int32_t> Context(HANDLE_REC_struct *l, const char *dim) {
    const std::string ctx = ContextOf(l);
    const int32_t n = KDC_ContextStatusGetCount(ctx.c_str(), dim);
    if (n < 0) return {-1};
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= n; ++i) out.push_back(KDC_ContextStatusGetNth(ctx.c_str(), dim, i));
    return out;
  }

  std::string server;
  uint32_t db = 0;
  HANDLE_REC_struct *df = nullptr;
  HANDLE_REC_struct *dim5 = nullptr;
  HANDLE_REC_struct *dim10 = nullptr;
};

}  // namespace edmtest
