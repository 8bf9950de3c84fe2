// A task with a connected database and one DF ("SALES") on an embedded server of its own,
// for the dimension tests: raw scripts straight to the server, the last script kvkdm sent,
// the task messages recorded, and a scripted responder to put in the server's place.
#pragma once
#include <kvkdm.h>
#include <kvkdm_session.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "edm_fixture.h"

namespace edmtest {

struct Msg {
  uint32_t task;
  uint16_t message;
  int32_t param;
  uint32_t handle;
  int32_t last;
  bool operator==(const Msg &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const Msg &m) {
  return os << "{msg 0x" << std::hex << m.message << std::dec << ", param " << m.param << ", handle " << m.handle
            << ", last " << m.last << "}";
}
inline std::vector<Msg> Messages() {
  std::vector<Msg> out;
  for (int32_t i = 0; i < BDMTest_MessageCount(); ++i) {
    BDM_MSG_ENTRY m{};
    if (BDMTest_GetMessage(i, &m) == 0) out.push_back({m.task, m.message, m.param, m.handle, m.last});
  }
  return out;
}

class DimServerTest : public EdmTest {
 protected:
  void SetUp() override {
    EdmTest::SetUp();
    static std::atomic<int> serial{0};
    server = "DIMSRV" + std::to_string(serial++);
    db = KDM_DBCreate(task, server.c_str());
    ASSERT_NE(db, 0u);
    dfh = DM_DFAttach(db, "SALES", 0, 0, 0);
    ASSERT_NE(dfh, 0u);
    df = KDM_IsDF(dfh);
    kdm::ClearTranscript();
    Clear();
  }
  void TearDown() override {
    kdm::SetEndpoint(db, nullptr);
    kdm::FailNthTransmission(0);
    EdmTest::TearDown();
  }

  // Runs lines on the server as one script; true when it took them.
  bool Run(std::initializer_list<std::string> lines) {
    std::vector<std::string> v(lines);
    return Run(v);
  }
  bool Run(const std::vector<std::string> &lines) {
    kvserver::Reply r = kvserver::ServerNamed(server)->Run(lines, 0);
    return !r.refused;
  }
  // Defines a dimension at the server behind the task's back.
  bool Define(const std::string &name, const std::string &type, std::vector<std::string> elements = {},
              const std::string &alias = "") {
    std::vector<std::string> lines{"USE SALES", "DEFINE " + name + " DIMENSION " + type};
    if (!alias.empty()) lines.push_back("ALIAS " + alias);
    lines.push_back("END " + name);
    for (const std::string &e : elements) lines.push_back("ELEMENT ADD " + name + " " + kvserver::QuoteLiteral(e));
    return Run(lines);
  }

  static std::vector<std::string> LastScript() {
    const auto &t = kdm::Transcript();
    return t.empty() ? std::vector<std::string>{} : t.back();
  }
  static size_t Scripts() { return kdm::Transcript().size(); }

  std::shared_ptr<kvserver::ScriptedResponder> Responder() {
    auto r = std::make_shared<kvserver::ScriptedResponder>();
    EXPECT_EQ(kdm::SetEndpoint(db, r), 0);
    return r;
  }

  static std::string DimName(uint32_t h, DM_SLTYPE slot = 0) { return Name(h, slot); }

  std::string server;
  uint32_t db = 0, dfh = 0;
  HANDLE_REC_struct *df = nullptr;
};

}  // namespace edmtest
