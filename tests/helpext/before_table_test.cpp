// Calls made before the viewer has handed kvhelp its table (a process of its own, since a
// table once handed over is kept until the library unloads).
#include "help_test.h"

namespace {

class BeforeTheTable : public HelpTest {
 protected:
  BeforeTheTable() { handOver_ = false; }
};

TEST_F(BeforeTheTable, NothingIsCalledBeforeTheViewerHandsItsTableOver) {
  std::string s = set({keywords("a.hlp", {"x"})});
  FINDKEY(s.c_str(), "Set", "x", window());
  FINDCONTEXT(s.c_str(), "Set", 1, window());
  FIND(nullptr, s.c_str(), "Set");
  std::string empty = set({}, "empty.ini");
  FINDKEY(empty.c_str(), "Set", "x", window());
  EXPECT_TRUE(posted().empty());
  helpviewer::Journal j = helpviewer::GetJournal();
  for (int n : j.calls) EXPECT_EQ(n, 0);
  EXPECT_TRUE(win::script::Transcript().empty());  // no dialog either
}

}  // namespace
