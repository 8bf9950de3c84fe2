// The selection program KV_SLLIMIT: each mode over a status, names with escapes, the
// hyphen-continued form, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// Drives a Server with short scripts and compares the element numbers that a closing STATUS line
// returns. SetUp defines REGION with five elements, which the expected lists number in the order
// they are added: NORTH 1, SOUTH 2, EAST 3, O'HARE 4 and WEST 5. StatusAfter runs a test's lines
// and the status query as one script, because the limits under test do not outlast the script that
// sets them.
class ServerSLLimit : public ::testing::Test {
 protected:
  Server server;
  void SetUp() override {
    std::vector<std::string> s = {"ATTACH D.DF", "USE D.DF", "DEFINE REGION DIMENSION TEXT", "END REGION",
                                  "ELEMENT ADD REGION 'NORTH'", "ELEMENT ADD REGION 'SOUTH'",
                                  "ELEMENT ADD REGION 'EAST'", "ELEMENT ADD REGION 'O\\'HARE'",
                                  "ELEMENT ADD REGION 'WEST'"};
    ASSERT_FALSE(server.Run(s, 0).refused);
  }
  // The status of REGION after the lines, or {-1} when the script was refused.
  std::vector<int32_t> StatusAfter(std::vector<std::string> lines) {
    lines.push_back("STATUS REGION -1");
    Reply r = server.Run(lines, 0);
    if (r.refused) return {-1};
    std::vector<int32_t> out;
    for (const Value &v : r.data) out.push_back(v.integer);
    return out;
  }
};

TEST_F(ServerSLLimit, ModesTable) {
  // SELECT yields the listed order without repeats, so EAST then NORTH gives 3, 1, whereas KEEP
  // with WEST then NORTH gives 1, 5, the order of the status itself. The doubled backslashes leave
  // \n and \' for the script to decode.
  struct Case {
    std::vector<std::string> lines;
    std::vector<int32_t> status;
  } cases[] = {
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'EAST\\nNORTH')"}, {3, 1}},
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'EAST\\nEAST')"}, {3}},
      {{"CALL KV_SLLIMIT('REGION','ADD', 'EAST')"}, {1, 2, 3, 4, 5}},
      {{"LIMIT REGION TO 2", "CALL KV_SLLIMIT('REGION','ADD', 'EAST\\nSOUTH')"}, {2, 3}},
      {{"CALL KV_SLLIMIT('REGION','KEEP', 'WEST-", "NORTH')"}, {1, 5}},
      {{"CALL KV_SLLIMIT('REGION','DELETE', 'SOUTH\\nO\\'HARE')"}, {1, 3, 5}},
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'O\\'HARE')"}, {4}},
      {{"call kv_sllimit('region','select', 'WEST')"}, {5}},
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'NORTH')", "CALL KV_SLLIMIT('REGION','ADD', 'WEST')",
        "CALL KV_SLLIMIT('REGION','DELETE', 'NORTH')"},
       {5}},
      // refusals: unknown element (exact case), word, program, dimension, shape
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'north')"}, {-1}},
      {{"CALL KV_SLLIMIT('REGION','CHOOSE', 'NORTH')"}, {-1}},
      {{"CALL KV_OTHER('REGION','SELECT', 'NORTH')"}, {-1}},
      {{"CALL KV_SLLIMIT('NOWHERE','SELECT', 'NORTH')"}, {-1}},
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'NORTH'"}, {-1}},
      {{"CALL KV_SLLIMIT('REGION','SELECT', 'NORTH') X"}, {-1}},
      {{"CALL KV_SLLIMIT('REGION','SELECT', '')"}, {-1}},
  };
  // The cases share one server, so they also rely on no limit carrying over from one script to the
  // next.
  for (const Case &c : cases) EXPECT_EQ(StatusAfter(c.lines), c.status) << c.lines[0];
}

TEST_F(ServerSLLimit, StatusLastsForTheScriptOnly) {
  ASSERT_FALSE(server.Run({"CALL KV_SLLIMIT('REGION','SELECT', 'EAST')"}, 0).refused);
  EXPECT_EQ(StatusAfter({}), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
