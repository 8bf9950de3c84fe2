// The users of a dimension follow its element changes: an index list over the dimension
// renumbers its entries after an insertion before the end, an append, a deletion and a
// deletion of all, and every user hears of a change after the count has changed and
// before the task's listeners do.
#include <string>
#include <vector>

#include "dim_fixture.h"

namespace {
using namespace edmtest;

// What a user of the second test class saw when it was told.
struct Seen {
  int32_t oldPos, newPos, count;
  int32_t messagesBefore;
};
std::vector<Seen> &SeenLog() {
  static std::vector<Seen> log;
  return log;
}
int16_t Witness(uint32_t, uint32_t dim, int32_t o, int32_t n, int16_t) {
  SeenLog().push_back({o, n, EDM_DimGetCount(EDM_IsDim(dim)), BDMTest_MessageCount()});
  return 0;
}

class EdmDimUsers : public DimServerTest {
 protected:
  void SetUp() override {
    DimServerTest::SetUp();
    DM_CLASSOPS ops{};
    ops.ObjDimUpdate = Witness;
    BDM_ClassInit(DM_CLASS_TEST2, &ops);
    SeenLog().clear();
  }
  void TearDown() override {
    DimServerTest::TearDown();
    BDMTest_ClearClass(DM_CLASS_TEST2);
  }
  uint32_t Line(const std::string &text) {
    HANDLE_REC_struct *l = BDM_TextLineCreate(text.c_str(), 0, heap, 0, 0, 0);
    return l ? l->handle : 0;
  }
  static std::vector<int32_t> Entries(HANDLE_REC_struct *list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < EDM_IndexListGetCount(list); ++i) out.push_back(EDM_IndexListGetNth(list, i));
    return out;
  }
};

TEST_F(EdmDimUsers, AnIndexListFollowsEveryChange) {
  const uint32_t d = DM_DimCreate(dfh, "GEOG", nullptr, DM_ELTYPE_TEXT, 0, 0);
  ASSERT_NE(d, 0u);
  for (const char *e : {"A", "B", "C", "D", "E"}) ASSERT_EQ(DM_DimElInsert(d, -1, Line(e), 0), 0);
  HANDLE_REC_struct *list = EDM_IndexListCreate(EDM_IsDim(d), DM_LIST_POSITIONAL, heap, 0, 0, 0);
  ASSERT_NE(list, nullptr);
  for (int32_t v : {0, 2, 4}) ASSERT_EQ(EDM_IndexListInsert(list, -1, v), 0);
  DMObj *witness = new (taskNo, 0) DMObj();
  witness->header = DM_CLASS_TEST2;
  witness->heap = heap;
  ASSERT_EQ(BDM_ObjAddUser(EDM_IsDim(d), witness), 0);
  Clear();

  ASSERT_EQ(DM_DimElInsert(d, 2, Line("X"), 1), 0);  // A B X C D E
  EXPECT_EQ(Entries(list), (std::vector<int32_t>{0, 3, 5}));
  ASSERT_EQ(DM_DimElInsert(d, -1, Line("Y"), 1), 0);  // A B X C D E Y
  EXPECT_EQ(Entries(list), (std::vector<int32_t>{0, 3, 5}));
  ASSERT_EQ(DM_DimElDelete(d, 3, 1), 0);  // A B X D E Y: C goes
  EXPECT_EQ(Entries(list), (std::vector<int32_t>{0, 4}));
  // The names the list stands for are still the ones it was made for.
  EXPECT_EQ(DM_TextGetCount(DM_DimElGetNames(d, list->handle, heap)), 2);
  char buf[64] = "";
  DM_TextExtractStr(DM_DimElGetNames(d, list->handle, heap), 0, -1, buf, sizeof buf);
  EXPECT_STREQ(buf, "A\nE");
  ASSERT_EQ(DM_DimElDeleteAll(d, 1), 0);
  EXPECT_EQ(EDM_IndexListGetCount(list), 0);

  // Count first, then the users, then the task.
  const std::vector<int32_t> counts{6, 7, 6, 0};
  ASSERT_EQ(SeenLog().size(), 4u);
  for (size_t i = 0; i < SeenLog().size(); ++i) {
    EXPECT_EQ(SeenLog()[i].count, counts[i]) << i;
    EXPECT_EQ(SeenLog()[i].messagesBefore, static_cast<int32_t>(i)) << i;
  }
  EXPECT_EQ(SeenLog()[0].oldPos, -1);
  EXPECT_EQ(SeenLog()[0].newPos, 2);
  EXPECT_EQ(SeenLog()[1].newPos, 7);  // an append is told as an insertion at the new count
  EXPECT_EQ(SeenLog()[2].oldPos, 3);
  EXPECT_EQ(SeenLog()[3].oldPos, -1);
  EXPECT_EQ(SeenLog()[3].newPos, -1);
  EXPECT_EQ(Messages().size(), 4u);
  BDM_ObjDropUser(EDM_IsDim(d), witness);
  witness->header = 0;
  DMObj::operator delete(witness);
}

}  // namespace
