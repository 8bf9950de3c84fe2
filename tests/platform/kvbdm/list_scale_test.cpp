// Long lists worked at both ends: dropping every user of an object, or taking every entry out
// of a list, oldest first or newest first, costs work in proportion to the entries (counted
// by the store, not timed); and the searches of a long list with repeated, empty and stale
// entries answer as a plain front-to-back scan does.
#include <algorithm>
#include <random>
#include <vector>

#include "bdm_fixture.h"

using namespace bdmtest;

namespace {

constexpr int kMany = 4000;  // a quadratic walk would take about 8,000,000 steps
constexpr int64_t kStepsPerEntry = 8;

enum class Order { OldestFirst, NewestFirst };

class KvbdmListScale : public KvbdmStore, public ::testing::WithParamInterface<Order> {
 protected:
  std::vector<HANDLE_REC_struct *> Objects(int n) {
    std::vector<HANDLE_REC_struct *> out;
    for (int i = 0; i < n; ++i) out.push_back(Plain());
    return out;
  }
  void InOrder(std::vector<HANDLE_REC_struct *> &v) const {
    if (GetParam() == Order::NewestFirst) std::reverse(v.begin(), v.end());
  }
  void TearDown() override {
    for (HANDLE_REC_struct *o : made) BDM_ObjDestroy(o);
    KvbdmStore::TearDown();
  }
  std::vector<HANDLE_REC_struct *> made;
};

TEST_P(KvbdmListScale, DroppingEveryUserIsLinear) {
  HANDLE_REC_struct *source = Named("SOURCE");
  made = Objects(kMany);
  for (HANDLE_REC_struct *u : made) ASSERT_EQ(BDM_ObjAddUser(source, u), 0);
  HANDLE_REC_struct *users = source->users;
  ASSERT_NE(users, nullptr);
  const int64_t before = BDMTest_ListSteps(users);
  std::vector<HANDLE_REC_struct *> order = made;
  InOrder(order);
  for (HANDLE_REC_struct *u : order) ASSERT_EQ(BDM_ObjDropUser(source, u), 0);
  EXPECT_EQ(BDMTest_UserCount(source), 0);
  EXPECT_LE(BDMTest_ListSteps(users) - before, kStepsPerEntry * kMany);
}

TEST_P(KvbdmListScale, TakingEveryEntryOutIsLinear) {
  made = Objects(kMany);
  HANDLE_REC_struct *list = BDM_HandleListCreate(kPlainClass, 0, DM_OBJF_PRIVATE, heap, 0, 0);
  for (HANDLE_REC_struct *o : made) ASSERT_EQ(BDM_HandleListInsert(list, -1, o, 0), 0);
  const int64_t before = BDMTest_ListSteps(list);
  std::vector<HANDLE_REC_struct *> order = made;
  InOrder(order);
  for (HANDLE_REC_struct *o : order) {
    const int32_t at = BDM_HandleListLookup(list, 0, -1, o, 1);
    ASSERT_GE(at, 0);
    ASSERT_EQ(BDM_HandleListDelete(list, at, 1, 0, 1), 0);
  }
  EXPECT_EQ(BDM_HandleListGetCount(list), 0);
  EXPECT_LE(BDMTest_ListSteps(list) - before, kStepsPerEntry * kMany);
  BDM_ObjDestroy(list);
}

INSTANTIATE_TEST_SUITE_P(Orders, KvbdmListScale, ::testing::Values(Order::OldestFirst, Order::NewestFirst),
                         [](const ::testing::TestParamInfo<Order> &i) {
                           return i.param == Order::OldestFirst ? "OldestFirst" : "NewestFirst";
                         });

// Random inserts, deletes and replaces on a positional list of up to a few hundred entries,
// each record entered up to a few times, some destroyed while entered; after every step each
// search answers what a scan of the entries as they stand answers.
TEST_F(KvbdmStore, SearchesOfALongListAnswerAsAScanDoes) {
  std::mt19937 rng(7);
  std::vector<HANDLE_REC_struct *> pool;
  std::vector<bool> alive;
  for (int i = 0; i < 120; ++i) {
    pool.push_back(Plain());
    alive.push_back(true);
  }
  HANDLE_REC_struct *list = BDM_HandleListCreate(kPlainClass, 0x8000, DM_OBJF_PRIVATE, heap, 0, 0);
  std::vector<HANDLE_REC_struct *> model;  // the record each entry was given (null: empty)
  auto liveIn = [&](HANDLE_REC_struct *r) {
    for (size_t k = 0; k < pool.size(); ++k)
      if (pool[k] == r) return bool(alive[k]);
    return false;
  };
  auto scan = [&](HANDLE_REC_struct *r, int32_t start, int32_t count) {
    for (int32_t i = start; i < start + count; ++i) {
      HANDLE_REC_struct *e = model[size_t(i)] && liveIn(model[size_t(i)]) ? model[size_t(i)] : nullptr;
      if (e == r) return i;
    }
    return -1;
  };
  for (int step = 0; step < 6000; ++step) {
    const int n = int(model.size());
    const int what = int(rng() % 10);
    const size_t k = rng() % pool.size();
    if (what < 5 || n < 60) {
      const int32_t pos = n ? int32_t(rng() % uint32_t(n + 1)) : 0;
      HANDLE_REC_struct *r = rng() % 16 == 0 || !alive[k] ? nullptr : pool[k];
      ASSERT_EQ(BDM_HandleListInsert(list, pos, r, 0), 0);
      model.insert(model.begin() + pos, r);
    } else if (what < 8 && n > 0) {
      const int32_t pos = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? n - 1 : int32_t(rng() % uint32_t(n));
      const int32_t count = 1 + int32_t(rng() % 3);
      if (pos + count > n) continue;
      ASSERT_EQ(BDM_HandleListDelete(list, pos, count, 0, 1), 0);
      model.erase(model.begin() + pos, model.begin() + pos + count);
    } else if (what == 8 && n > 0 && alive[k]) {
      const int32_t pos = int32_t(rng() % uint32_t(n));
      ASSERT_EQ(BDM_HandleListReplace(list, pos, pool[k], 0, 1), 0);
      model[size_t(pos)] = pool[k];
    } else if (alive[k] && rng() % 4 == 0) {
      // Destroyed while entered: its entries read as empty from now on.
      ASSERT_EQ(BDM_ObjDestroy(pool[k]), 0);
      alive[k] = false;
    }
    ASSERT_EQ(BDM_HandleListGetCount(list), int32_t(model.size()));
    const int32_t m = int32_t(model.size());
    const int32_t start = m ? int32_t(rng() % uint32_t(m)) : 0;
    const int32_t count = m - start ? int32_t(rng() % uint32_t(m - start + 1)) : 0;
    for (size_t j = 0; j < pool.size(); j += 7) {
      ASSERT_EQ(BDM_HandleListLookup(list, 0, -1, pool[j], 1), scan(pool[j], 0, m)) << "step " << step;
      ASSERT_EQ(BDM_HandleListLookup(list, start, count, pool[j], 1), scan(pool[j], start, count)) << "step " << step;
    }
    ASSERT_EQ(BDM_HandleListLookup(list, 0, -1, nullptr, 1), scan(nullptr, 0, m));
    if (step % 500 == 0) {
      ASSERT_EQ(BDMTest_Validate(), nullptr) << "step " << step;
    }
  }
  BDM_ObjDestroy(list);
  for (size_t k = 0; k < pool.size(); ++k)
    if (alive[k]) BDM_ObjDestroy(pool[k]);
}

}  // namespace
