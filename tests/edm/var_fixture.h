// A task with a database on the embedded server and a DF "SALES", as a client of the
// variable functions has it; server dimensions defined there; the scripts sent (exact
// lines) and a way to answer them from a scripted responder instead of the server.
#pragma once
#include <kvkdm.h>
#include <kvkdm_session.h>

#include <atomic>
#include <memory>
#include <string>
#include <functional>
#include <vector>

#include "edm_fixture.h"

namespace edmtest {

using Lines = std::vector<std::string>;

inline DM_DATA Long(int32_t v) { return DM_DataFromLong(v); }
inline DM_DATA NA() { return DM_DataFromNan(DM_NA_CODE); }
inline bool IsNAValue(DM_DATA v) { return DM_DataGetDataType(v) == DM_NA_CODE; }

class VarTest : public EdmTest {
 protected:
  void SetUp() override {
    EdmTest::SetUp();
    static std::atomic<int> serial{0};
    server = "EDMVAR" + std::to_string(serial++);
    db = KDM_DBCreate(task, server.c_str());
    ASSERT_NE(db, 0u);
    dfh = DM_DFAttach(db, "SALES", 0, 0, 0);
    ASSERT_NE(dfh, 0u);
    df = KDM_IsDF(dfh);
    Clear();
    kdm::ClearTranscript();
  }
  void TearDown() override {
    kdm::FailNthTransmission(0);
    EdmTest::TearDown();
  }

  // The numbers of the task messages recorded so far, oldest first.
  static std::vector<uint16_t> Messages() {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < BDMTest_MessageCount(); ++i) {
      BDM_MSG_ENTRY m{};
      BDMTest_GetMessage(i, &m);
      out.push_back(m.message);
    }
    return out;
  }

  // A server dimension of the DF with `elements` text elements E1, E2, ...
  HANDLE_REC_struct *ServerDim(const char *name, int elements = 0, int16_t type = DM_ELTYPE_TEXT) {
    DIMINFO info{};
    info.owner = df;
    info.elementType = type;
    info.auth = info.authMask = 0xFFFF;
    DMDimObj *d = DMDimObj::Create(heap, &info, BDM_NameCopy(name, heap, 0), BDM_NameCopy(name, heap, 1),
                                   DM_DIMF_SERVER, 0);
    if (d == nullptr) return nullptr;
    if (EDM_DimDefineAtServer(d, df, type, nullptr) != 0) {
      BDM_ObjDestroy(d);
      return nullptr;
    }
    std::vector<std::string> lines;
    for (int i = 1; i <= elements; ++i) lines.push_back("ELEMENT ADD " + std::string(name) + " 'E" + std::to_string(i) + "'");
    if (!lines.empty()) Run(lines);
    if (InfoOf(d)) InfoOf(d)->elementCount = elements;
    return d;
  }
  static DIMINFO *InfoOf(HANDLE_REC_struct *d) { return static_cast<DIMINFO *>(Heap_GetAddress(d->data)); }

  // A handle list of dimensions.
  HANDLE_REC_struct *List(std::initializer_list<HANDLE_REC_struct *> entries, uint16_t cls = DM_CLASS_DIM) {
    HANDLE_REC_struct *l = BDM_HandleListCreate(cls, 0, 0, heap, 0, 0);
    for (HANDLE_REC_struct *e : entries) BDM_HandleListInsert(l, -1, e, 0);
    return l;
  }

  // Runs lines on the database's route; the reply.
  kvserver::Reply Run(const std::vector<std::string> &lines) {
    return kdm::RunOn(kdm::RouteOf(db), lines, 1);
  }

  // Replaces the server by a scripted responder.
  std::shared_ptr<kvserver::ScriptedResponder> Responder() {
    auto r = std::make_shared<kvserver::ScriptedResponder>();
    kdm::SetEndpoint(db, r);
    return r;
  }

  static Lines Last() { return kdm::Transcript().empty() ? Lines{} : kdm::Transcript().back(); }
  static size_t Sent() { return kdm::Transcript().size(); }

  uint32_t Create(const char *name, int16_t type, HANDLE_REC_struct *dims = nullptr, DM_DATA mn = NA(),
                  DM_DATA mx = NA(), const char *formula = nullptr, const char *name2 = nullptr, uint32_t vars = 0) {
    return DM_VarCreate(dfh, name, name2, type, dims ? dims->handle : 0, formula, vars, 0, 0, mn, mx, 0);
  }

  std::string server;
  uint32_t db = 0, dfh = 0;
  HANDLE_REC_struct *df = nullptr;
};

}  // namespace edmtest
