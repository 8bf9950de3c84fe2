// Out of memory: each dimension export that allocates runs with its 1st, 2nd, ... allocation
// in the store failing until it succeeds; every failed run leaves the task's records and
// the server as they were, and the call that succeeds does what it should.
#include <functional>
#include <string>

#include "dim_fixture.h"

namespace {
using namespace edmtest;

class EdmDimOom : public DimServerTest {
 protected:
  uint32_t Line(const std::string &text) {
    HANDLE_REC_struct *l = BDM_TextLineCreate(text.c_str(), 0, heap, 0, 0, 0);
    return l ? l->handle : 0;
  }
  // Runs `op` with the n-th allocation of `what` failing, n = 1, 2, ... until `done` says
  // it worked; `undone` checks a failed run changed nothing. The number of runs.
  int Until(const char *what, const std::function<bool()> &op, const std::function<bool()> &undone,
            bool serverUnchanged = true) {
    for (int n = 1; n < 200; ++n) {
      const int32_t live = BDMTest_LiveRecords(task);
      const std::string server0 = kvserver::ServerNamed(server)->Dump();
      Clear();
      BDMTest_FailNth(what, n);
      const bool ok = op();
      const bool fired = BDMTest_FaultsFired() > 0;
      BDMTest_ClearFaults();
      if (ok && !fired) return n;
      if (!ok) {
        EXPECT_TRUE(undone()) << what << " " << n;
        EXPECT_LE(BDMTest_LiveRecords(task), live + 1) << what << " " << n;  // at most a users list made on first use
        if (serverUnchanged) {
          EXPECT_EQ(kvserver::ServerNamed(server)->Dump(), server0) << what << " " << n;
        }
        EXPECT_EQ(BDMTest_Validate(), nullptr) << what << " " << n;
      }
    }
    ADD_FAILURE() << what << " never succeeded";
    return 0;
  }
};

TEST_F(EdmDimOom, CreateInsertRegister) {
  for (const char *what : {"alloc", "Heap_Alloc"}) {
    const std::string name = std::string("D") + (what[0] == 'a' ? "A" : "H");
    uint32_t d = 0;
    // A fresh name each time: when the reply to a definition the server took is lost, the
    // dimension stays at the server (the task cannot know it took it) and goes locally.
    int attempt = 0;
    std::string made;
    EXPECT_GT(Until(what,
                    [&] {
                      made = name + std::to_string(++attempt);
                      return (d = DM_DimCreate(dfh, made.c_str(), nullptr, DM_ELTYPE_TEXT, 0, 0)) != 0;
                    },
                    [&] { return DM_ObjLookup(task, DM_CLASS_DIM, made.c_str(), 0, 0) == 0; }, false),
              0);
    ASSERT_NE(d, 0u);
    const uint32_t x = Line("X");
    EXPECT_GT(Until(what, [&] { return DM_DimElInsert(d, -1, x, 1) == 0; }, [&] { return DM_DimGetCount(d) == 0; }), 0);
    EXPECT_EQ(DM_DimGetCount(d), 1);
    EXPECT_EQ(kvserver::ServerNamed(server)->DimensionCount(made), 1);
    HANDLE_REC_struct *list = EDM_IndexListCreate(EDM_IsDim(d), DM_LIST_POSITIONAL, heap, 0, 0, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(EDM_IndexListInsert(list, -1, 0), 0);
    EXPECT_GT(Until(what, [&] { return DM_DimElGetNames(d, list->handle, heap) != 0; },
                    [] { return true; }),
              0);
  }
  ASSERT_TRUE(Define("SRV", "TEXT", {"A"}));
  EXPECT_GT(Until("alloc", [&] { return DM_DimRegister(db, "SRV", 0) != 0; },
                  [&] { return DM_ObjLookup(task, DM_CLASS_DIM, "SRV", 0, 0) == 0; }),
            0);
  EXPECT_NE(DM_ObjLookup(task, DM_CLASS_DIM, "SRV", 0, 0), 0u);
}

}  // namespace
