// The script trace through kvkdm's exports: with KV_TRACE_SCRIPTS=1 every script kvkdm runs
// is written to stderr with its reply (printed lines, values, or the reason of a refusal);
// without it, or with any other value, nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvserver.h>

namespace {

// Starts every test from a reset data manager holding one task and one database, TRACE, sends
// scripts through the handle calls and compares what reaches stderr. Run carries that path: it
// builds the script, transmits it and returns the captured text. The switch is an environment
// variable and so belongs to the whole process, which is why TearDown unsets it before the next
// test.
class KdmTrace : public ::testing::Test {
 protected:
  uint32_t task = 0, db = 0;
  void SetUp() override {
    EH_Initialize();
    BDMTest_Reset();
    kvserver::ForgetServers();
    task = DM_TaskCreate();
    ASSERT_NE(task, 0u);
    db = KDM_DBCreate(task, "TRACE");
    ASSERT_NE(db, 0u);
  }
  void TearDown() override {
    unsetenv("KV_TRACE_SCRIPTS");
    BDMTest_Reset();
    kvserver::ForgetServers();
    EH_Terminate();
  }
  // Runs the lines as one transmission; what kvkdm wrote to stderr meanwhile.
  std::string Run(const std::vector<std::string> &lines) {
    HANDLE_REC_struct *s = BDM_ScriptCreate(nullptr, 0, task, 0, 0, 0);
    for (const std::string &l : lines) EXPECT_EQ(BDM_ScriptInsertStr(s, -1, l.c_str(), 0), 0);
    // Capture begins once the script is built and ends right after the transmission, so the result
    // holds only what KDM_XmitCreate caused. A refused script must still give a handle here; tests
    // see the refusal in the text and the error count.
    testing::internal::CaptureStderr();
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), s, 0, 0, task, 0, 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(x, nullptr);
    BDM_ObjDestroy(x);
    return out;
  }
};

TEST_F(KdmTrace, OffUnlessTheVariableIsOne) {
  // The null entry has to come first: values set by later passes stay in the environment until
  // TearDown.
  for (const char *value : {static_cast<const char *>(nullptr), "", "0", "yes"}) {
    if (value) setenv("KV_TRACE_SCRIPTS", value, 1);
    EXPECT_EQ(Run({"ATTACH Q.DF"}), "") << (value ? value : "(unset)");
  }
}

struct Case {
  const char *what;
  std::vector<std::string> lines;
  std::string expected;
};

TEST_F(KdmTrace, ScriptsAndTheirReplies) {
  // The cases share one database and depend on their order: the first attaches Q.DF, the second
  // defines the D that the LIMIT case needs.
  const Case cases[] = {
      {"printed lines", {"ATTACH Q.DF", "USE Q.DF"},
       "kvkdm script> ATTACH Q.DF\nkvkdm script> USE Q.DF\nkvkdm reply < ATTACHED Q.DF\nkvkdm reply < USING Q.DF\n"},
      {"values", {"USE Q.DF", "DEFINE D DIMENSION TEXT", "END D", "ELEMENT ADD D 'North'", "ELEMENT COUNT D",
                  "ELEMENT NAME D D 1", "VALUE NOSUCH"},
       "kvkdm script> USE Q.DF\nkvkdm script> DEFINE D DIMENSION TEXT\nkvkdm script> END D\n"
       "kvkdm script> ELEMENT ADD D 'North'\nkvkdm script> ELEMENT COUNT D\nkvkdm script> ELEMENT NAME D D 1\n"
       "kvkdm script> VALUE NOSUCH\nkvkdm reply < USING Q.DF\nkvkdm reply < DEFINED D\nkvkdm value < long 1\n"
       "kvkdm value < text of 1 line\nkvkdm value <   'North'\nkvkdm value < not data 0x7C00\n"},
      {"nothing printed", {"LIMIT D TO ALL"}, "kvkdm script> LIMIT D TO ALL\nkvkdm reply < (done, nothing printed)\n"},
      {"a refusal", {"DESTROY NOSUCH"}, "kvkdm script> DESTROY NOSUCH\nkvkdm error < "},
  };
  setenv("KV_TRACE_SCRIPTS", "1", 1);
  for (const Case &c : cases) {
    const std::string out = Run(c.lines);
    // Only the beginning is compared, so the refusal case can stop before the reason.
    EXPECT_EQ(out.compare(0, c.expected.size(), c.expected), 0) << c.what << ":\n" << out;
  }
}

TEST_F(KdmTrace, ARefusalNamesItsReasonOnce) {
  setenv("KV_TRACE_SCRIPTS", "1", 1);
  const int16_t before = EH_GetNumErrors();
  const std::string out = Run({"DESTROY NOSUCH"});
  EXPECT_EQ(EH_GetNumErrors(), before + 1);  // the trace changes nothing of the refusal
  ASSERT_NE(out.find("kvkdm error < line 1: no object NOSUCH\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("kvkdm reply <"), std::string::npos) << out;
}

}  // namespace
