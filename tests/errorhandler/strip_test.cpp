// Stripping: each criterion alone and together, the walk from the start index, and the
// failures that leave the stack as it was.
#include <string>
#include <vector>

#include "eh_test.h"

using namespace ehtest;

namespace {

// The ids are unique so that the list of ids left after a strip identifies the survivors.
struct Err {
  uint32_t id, cls;
  uint16_t sev;
  const char *mod;
  bool fromTestModule;
};

// Errors of the table below; their ids tell which ones a strip kept.
const std::vector<Err> kErrors = {
    {1, 0x4, 0x0200, "Alpha", false},
    {2, 0x4, 0x0300, "ALPHA", true},
    {3, 0x1, 0x0100, EH_TEXTID(kModName), true},
    {4, 0x5, 0x0401, nullptr, false},
    {5, 0x0, 0x0300, "mymod", true},
};

class KvehStrip : public KvehWithContext {
 protected:
  void SetUp() override {
    KvehWithContext::SetUp();
    fill();
  }
  // Pushes on top of whatever is stored, so a caller wanting exactly these five must reset the
  // stack first.
  static void fill() {
    for (const Err &e : kErrors)
      ASSERT_GE(EH_StackPush(e.fromTestModule ? testModule() : nullptr, "m", e.mod, e.id,
                             e.cls, e.sev),
                0);
  }
  // Reads from the oldest to the newest, so comparing the list checks the order of the survivors
  // as well as which ones remain.
  static std::vector<uint32_t> ids() {
    std::vector<uint32_t> out;
    for (int16_t i = 0; i < EH_GetNumErrors(); ++i) {
      uint32_t id = 0;
      EH_StackGetId(i, &id);
      out.push_back(id);
    }
    return out;
  }
};

TEST_F(KvehStrip, Criteria) {
  const std::string longName(EH_MAX_MODULE_NAME_LENGTH + 1, 'a');
  // The criteria combine, and errors before the start are spared. Class 0x4 from 1 removes ids 2
  // and 4, while id 1 has the bit but lies before the start. "MYMOD" removes id 5 by its text and
  // id 3 by its resolved name; kModName as an id removes id 3 alone. The severity bound is
  // inclusive: 0x0300 spares only id 4 with 0x0401.
  struct Case {
    const char *what;
    int16_t start;
    bool testModuleCriterion;
    const char *mod;
    uint32_t id, cls;
    uint16_t bound;
    int16_t result;
    std::vector<uint32_t> kept;
  } cases[] = {
      {"nothing given: all from 0", 0, false, nullptr, 0, 0, 0, 5, {}},
      {"nothing given: all from 3", 3, false, nullptr, 0, 0, 0, 2, {1, 2, 3}},
      {"class 0x4 from 1", 1, false, nullptr, 0, 0x4, 0, 2, {1, 3, 5}},
      {"class 0x4 from 0", 0, false, nullptr, 0, 0x4, 0, 3, {3, 5}},
      {"class shares a bit", 0, false, nullptr, 0, 0x3, 0, 2, {1, 2, 5}},
      {"id", 0, false, nullptr, 4, 0, 0, 1, {1, 2, 3, 5}},
      {"id not present", 0, false, nullptr, 44, 0, 0, 0, {1, 2, 3, 4, 5}},
      {"severity bound", 0, false, nullptr, 0, 0, 0x0300, 4, {4}},
      {"severity bound is unsigned", 0, false, nullptr, 0, 0, 0x8000, 5, {}},
      {"resource module", 0, true, nullptr, 0, 0, 0, 3, {1, 4}},
      {"name as text ignores case", 0, false, "alpha", 0, 0, 0, 2, {3, 4, 5}},
      {"name as text matches a resolved id", 0, false, "MYMOD", 0, 0, 0, 2, {1, 2, 4}},
      {"empty name matches no name", 0, false, "", 0, 0, 0, 1, {1, 2, 3, 5}},
      {"name as id", 0, false, EH_TEXTID(kModName), 0, 0, 0, 1, {1, 2, 4, 5}},
      {"all together", 0, true, "alpha", 2, 0x4, 0x0300, 1, {1, 3, 4, 5}},
      {"nothing passes all", 0, true, "alpha", 1, 0x4, 0x0300, 0, {1, 2, 3, 4, 5}},
      {"start one past the newest", 5, false, nullptr, 0, 0, 0, -1, {1, 2, 3, 4, 5}},
      {"start -1", -1, false, nullptr, 0, 0, 0, -1, {1, 2, 3, 4, 5}},
      {"start -2", -2, false, nullptr, 0, 0, 0, -1, {1, 2, 3, 4, 5}},
      {"overlong name", 0, false, longName.c_str(), 0, 0, 0, -1, {1, 2, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    // Restores the same five errors, since the previous case may have removed some. A refused
    // strip must leave all of them.
    ASSERT_EQ(EH_StackReset(), 0);
    fill();
    EXPECT_EQ(EH_StackStrip(c.start, c.testModuleCriterion ? testModule() : nullptr, c.mod, c.id,
                            c.cls, c.bound),
              c.result)
        << c.what;
    EXPECT_EQ(ids(), c.kept) << c.what;
    EXPECT_EQ(validateReason(), "") << c.what;
  }
}

TEST_F(KvehStrip, HighestSeverityAfterStrip) {
  // Id 4 alone holds the highest code, 0x0401. Once it is gone, the 0x0300 shared by ids 2 and 5
  // must take over.
  ASSERT_EQ(EH_StackStrip(0, nullptr, nullptr, 4, 0, 0), 1);
  uint16_t code = 0;
  ASSERT_EQ(EH_GetHighestSeverityCode(&code), 0);
  EXPECT_EQ(code, 0x0300);
}

TEST_F(KvehStrip, HandsOutNothing) {
  // Ids 3 and 5 go. Unlike a pop with a record, a strip discards the texts of what it removes, so
  // the caller has nothing to free.
  ASSERT_EQ(EH_StackStrip(0, nullptr, "mymod", 0, 0, 0), 2);
  EXPECT_EQ(kveh_test_HandedOutCount(), 0);
}

}  // namespace
