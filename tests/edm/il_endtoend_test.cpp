// Index lists end to end through the DM_ functions alone: selections built, combined, paged
// and written as scripts across the three storage forms on the embedded server, with the
// task's thresholds moving lists to the server and back on the way.
#include "il_fixture.h"

namespace {
using namespace edmtest;

using V = std::vector<int32_t>;

V Read(uint32_t l) {
  V out;
  for (int32_t i = 0; i < DM_IndexListGetCount(l); ++i) out.push_back(DM_IndexListGetNth(l, i));
  return out;
}

std::vector<std::string> Lines(uint32_t script) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < DM_TextGetCount(script); ++i) {
    char buf[200] = "";
    DM_TextLineExtractStr(DM_TextGetTextLine(script, i), buf, sizeof buf);
    out.push_back(buf);
  }
  return out;
}

class IlEndToEnd : public IlTest {};

TEST_F(IlEndToEnd, SelectionsAcrossTheStorageForms) {
  const uint32_t region = dim10->handle;
  // a converting selection goes to the server once it has four entries
  ASSERT_EQ(DM_TaskSetThreshold(task, 1, 4), 0x7FFFFFFF);
  const uint32_t big = DM_IndexListCreate(region, DM_LIST_AUTOCONVERT, task);
  for (int32_t v : {9, 2, 7, 4, 0, 5}) ASSERT_EQ(DM_IndexListInsert(big, -1, v), 0);
  EXPECT_TRUE(EDM_IsIndexList(big)->classFlags & DM_LIST_CONTEXT);
  EXPECT_EQ(Read(big), (V{9, 2, 7, 4, 0, 5}));
  EXPECT_EQ(DM_IndexListLookup(big, 0, -1, 7, 0), 2);
  // a local selection of all elements, and one of a few
  const uint32_t all = DM_IndexListCreate(region, 0, task);
  ASSERT_EQ(DM_IndexListSelectAll(all), 0);
  const uint32_t few = DM_IndexListCreate(region, 0, task);
  for (int32_t v : {4, 3, 9}) ASSERT_EQ(DM_IndexListInsert(few, -1, v), 0);
  // combinations keep list 1's order; the server operand stays where it was
  const uint32_t both = DM_IndexListAnd(big, few, 0xFFFF, task);
  ASSERT_NE(both, 0u);
  EXPECT_EQ(Read(both), (V{9, 4}));
  const uint32_t either = DM_IndexListOr(few, big, 0, task);
  EXPECT_EQ(Read(either), (V{4, 3, 9, 2, 7, 0, 5}));
  EXPECT_TRUE(EDM_IsIndexList(big)->classFlags & DM_LIST_CONTEXT);
  const uint32_t everything = DM_IndexListOr(all, few, 0, task);
  EXPECT_EQ(Read(everything), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // a page of the server selection, located and brought up to date
  const uint32_t page = DM_IndexListExtract(big, 1, 3, task);
  ASSERT_NE(page, 0u);
  EXPECT_EQ(Read(page), (V{2, 7, 4}));
  int32_t count = -1;
  EXPECT_EQ(DM_IndexListExtractLocate(big, 2, 3, page, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(DM_IndexListExtractReplace(big, 2, 3, page), 1);
  EXPECT_EQ(Read(page), (V{2, 7, 4, 0}));
  EXPECT_EQ(DM_IndexListLookupSubset(big, 0, -1, page, 0), 1);
  // scripts of selections in each form
  EXPECT_EQ(Lines(DM_IndexListToScript(few, 0, -1, 0, task)), (std::vector<std::string>{"LIMIT REGION TO -", "5,4,10"}));
  EXPECT_EQ(Lines(DM_IndexListToScript(all, 0, -1, 0, task)), (std::vector<std::string>{"LIMIT REGION TO ALL"}));
  const auto server = Lines(DM_IndexListToScript(big, 1, 2, 0, task));
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(server[0].rfind("CONTEXT LOAD _DM_IL", 0), 0u);
  // shrinking below threshold 2 brings the selection back, in its order
  ASSERT_EQ(DM_TaskSetThreshold(task, 2, 4), 0);
  ASSERT_EQ(DM_IndexListDelete(big, 0, 3), 0);
  EXPECT_FALSE(EDM_IsIndexList(big)->classFlags & DM_LIST_CONTEXT);
  EXPECT_EQ(Read(big), (V{4, 0, 5}));
  // and everything goes cleanly
  for (uint32_t l : {big, all, few, both, either, everything, page}) EXPECT_EQ(DM_IndexListDestroy(l), 0);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

}  // namespace
