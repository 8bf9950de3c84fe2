// The duplicate checks of the checked insertions against a plain vector: long random
// sequences of insertions (checked and unchecked), expansions, deletions, replacements,
// copies, selections of all, moves to the server and back, and element insertions and
// deletions that renumber the entries. After every step the list's entries and every
// refusal must be the vector's, so that an index of the entries that fell behind a change
// is caught at the next question.
#include <algorithm>
#include <random>
#include <string>

#include "il_fixture.h"

namespace {
using namespace edmtest;
using V = std::vector<int32_t>;

class IlDupCheck : public IlTest {
 protected:
  static constexpr int32_t kElements = 150;

  void SetUp() override {
    IlTest::SetUp();
    dim = ServerDim("STORE", kElements);
    ASSERT_NE(dim, nullptr);
  }

  uint32_t Line(const std::string &text) {
    HANDLE_REC_struct *l = BDM_TextLineCreate(text.c_str(), 0, heap, 0, 0, 0);
    return l ? l->handle : 0;
  }

  static bool Holds(const V &v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
  static bool HasRepeats(V v) {
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) != v.end();
  }

  void RunSequence(uint32_t seed, int steps);

  HANDLE_REC_struct *dim = nullptr;
};

// One random sequence of steps on one list (and the copies that take its place).
void IlDupCheck::RunSequence(uint32_t seed, int steps) {
  const uint32_t taskHandle = task;
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  uint32_t list = DM_IndexListCreate(dim->handle, 0, taskHandle);
  ASSERT_NE(list, 0u);
  V model;
  int32_t elements = EDM_DimGetCount(dim);
  int names = 0;
  for (int step = 0; step < steps; ++step) {
    const int32_t count = int32_t(model.size());
    const int op = pick(0, 99);
    std::string what;
    if (op < 45) {
      // checked insertion: mostly new values, some repeats, a few out of range or NA
      const int32_t v = pick(0, 9) == 0 ? pick(-2, elements + 1) : pick(0, elements - 1);
      const int32_t pos = pick(0, 3) == 0 ? pick(-1, count + 1) : -1;
      const bool refused = v < -1 || v >= elements || v == -1 || Holds(model, v);
      what = "insert " + std::to_string(v) + " at " + std::to_string(pos);
      EXPECT_EQ(DM_IndexListInsert(list, pos, v) != 0, refused) << what;
      if (!refused) model.insert(pos >= 0 && pos < count ? model.begin() + pos : model.end(), v);
    } else if (op < 52) {
      // checked expansion by one entry
      const int32_t v = pick(0, elements - 1);
      const int32_t pos = pick(-1, count);
      const bool refused = Holds(model, v);
      what = "expand " + std::to_string(v) + " at " + std::to_string(pos);
      EXPECT_EQ(DM_IndexListExpand(list, pos, 1, v) != 0, refused) << what;
      if (!refused) model.insert(pos >= 0 && pos < count ? model.begin() + pos : model.end(), v);
    } else if (op < 60) {
      // an unchecked insertion of a value held already: the list now holds it twice
      if (count == 0) continue;
      const int32_t v = model[size_t(pick(0, count - 1))];
      what = "unchecked insert of " + std::to_string(v);
      EXPECT_EQ(EDM_IndexListInsert(EDM_IsIndexList(list), -1, v), 0) << what;
      model.push_back(v);
    } else if (op < 72) {
      if (count == 0) continue;
      const int32_t pos = pick(0, count - 1);
      const int32_t n = pick(0, 3) == 0 ? -1 : pick(1, 4);
      what = "delete " + std::to_string(n) + " at " + std::to_string(pos);
      EXPECT_EQ(DM_IndexListDelete(list, pos, n), 0) << what;
      model.erase(model.begin() + pos, n < 0 || pos + n > count ? model.end() : model.begin() + pos + n);
    } else if (op < 82) {
      if (count == 0) continue;
      const int32_t pos = pick(0, count - 1);
      const int32_t v = pick(0, elements - 1);
      const auto at = std::find(model.begin(), model.end(), v);
      const bool refused = at != model.end() && at - model.begin() != pos;
      what = "replace " + std::to_string(pos) + " by " + std::to_string(v);
      EXPECT_EQ(DM_IndexListReplace(list, pos, v) != 0, refused) << what;
      if (!refused) model[size_t(pos)] = v;
    } else if (op < 86) {
      // a copy takes the list's place (repeats the unchecked insertions made go along)
      what = "copy";
      const uint32_t copy = DM_IndexListCopy(list, 0, taskHandle);
      ASSERT_NE(copy, 0u) << what;
      EXPECT_EQ(DM_IndexListDestroy(list), 0);
      list = copy;
    } else if (op < 89) {
      // every element, then some of them go again (the list is explicit once more)
      what = "select all";
      EXPECT_EQ(DM_IndexListSelectAll(list), 0) << what;
      model.clear();
      for (int32_t i = 0; i < elements; ++i) model.push_back(i);
      const int32_t pos = pick(0, elements - 1);
      EXPECT_EQ(DM_IndexListDelete(list, pos, -1), 0) << what;
      model.erase(model.begin() + pos, model.end());
    } else if (op < 92) {
      // to the server and back (a context holds no repeats: only lists without them go)
      if (HasRepeats(model)) continue;
      what = "round trip";
      HANDLE_REC_struct *rec = EDM_IsIndexList(list);
      EXPECT_EQ(EDM_IndexListToContext(rec), 0) << what;
      EXPECT_EQ(EDM_IndexListToLocal(rec), 0) << what;
    } else if (op < 96) {
      // a new element renumbers the entries behind it
      const int32_t pos = pick(0, elements);
      what = "element insert at " + std::to_string(pos);
      const uint32_t name = Line("N" + std::to_string(seed) + "_" + std::to_string(names++));
      ASSERT_EQ(DM_DimElInsert(dim->handle, pos == elements ? -1 : pos, name, 1), 0) << what;
      ++elements;
      if (pos < elements - 1)
        for (int32_t &v : model)
          if (v >= pos) ++v;
    } else {
      // an element goes: its entries with it, the ones behind it move up
      if (elements < 40) continue;
      const int32_t pos = pick(0, elements - 1);
      what = "element delete at " + std::to_string(pos);
      ASSERT_EQ(DM_DimElDelete(dim->handle, pos, 1), 0) << what;
      --elements;
      V kept;
      for (int32_t v : model)
        if (v != pos) kept.push_back(v > pos ? v - 1 : v);
      model.swap(kept);
    }
    HANDLE_REC_struct *rec = EDM_IsIndexList(list);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(EDM_DimGetCount(dim), elements);
    ASSERT_EQ(Entries(rec), model) << "seed " << seed << " step " << step << ": " << what;
    ASSERT_EQ(EDM_TestValidate(list), nullptr) << "seed " << seed << " step " << step << ": " << what;
  }
  EXPECT_EQ(DM_IndexListDestroy(list), 0);
}

TEST_F(IlDupCheck, RandomSequencesAgreeWithAVector) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    RunSequence(seed, 2500);
    if (HasFatalFailure()) return;
  }
}

// A long list built one checked insertion at a time refuses exactly the values it holds,
// also right after changes that leave its length as it was.
TEST_F(IlDupCheck, LongListRefusesExactlyWhatItHolds) {
  HANDLE_REC_struct *big = ServerDim("WIDE", 5000);
  ASSERT_NE(big, nullptr);
  const uint32_t list = DM_IndexListCreate(big->handle, 0, task);
  for (int32_t i = 0; i < 4000; ++i) ASSERT_EQ(DM_IndexListInsert(list, -1, (i * 7) % 4000), 0);
  EXPECT_NE(DM_IndexListInsert(list, -1, 3999), 0);
  EXPECT_EQ(DM_IndexListInsert(list, -1, 4000), 0);
  // A replacement keeps the length: the value it removed may come back, the new one may not.
  ASSERT_EQ(DM_IndexListReplace(list, 0, 4001), 0);  // entry 0 was 0
  EXPECT_EQ(DM_IndexListInsert(list, 2, 0), 0);
  EXPECT_NE(DM_IndexListInsert(list, -1, 4001), 0);
  // A deletion and an unchecked insertion that together keep the length.
  ASSERT_EQ(DM_IndexListGetNth(list, 2), 0);
  ASSERT_EQ(DM_IndexListDelete(list, 2, 1), 0);
  ASSERT_EQ(EDM_IndexListInsert(EDM_IsIndexList(list), -1, 4500), 0);
  EXPECT_EQ(DM_IndexListInsert(list, -1, 0), 0);
  EXPECT_NE(DM_IndexListInsert(list, -1, 4500), 0);
  EXPECT_EQ(DM_IndexListGetCount(list), 4003);
  EXPECT_EQ(DM_IndexListDestroy(list), 0);
}

}  // namespace
