// The context calls: a model test against plain vectors, and the window operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// Drives the context calls of one server over the dimension DIM, an integer dimension with 40
// elements, and compares the results with plain vectors. Put loads a vector into a named context
// and Read fetches it back, so most checks come down to comparing two vectors. Positions are
// 1-based throughout, and order matters as much as membership. The random tests use fixed seeds,
// so a failing step or round can be repeated.
class ServerContexts : public ::testing::Test {
 protected:
  Server server;
  void SetUp() override {
    std::vector<std::string> s = {"ATTACH D.DF", "USE D.DF", "DEFINE DIM DIMENSION INTEGER", "END DIM",
                                  "ELEMENT ADD DIM '40'"};
    ASSERT_FALSE(server.Run(s, 0).refused);
  }
  std::vector<int32_t> Read(const char *ctx) {
    std::vector<int32_t> v;
    // The count is negative for a context that does not exist; the loop then does nothing and the
    // result looks like an empty context.
    int32_t n = server.ContextGetCount(0, ctx, "DIM");
    for (int32_t i = 1; i <= n; ++i) v.push_back(server.ContextGetNth(0, ctx, "DIM", i));
    return v;
  }
  void Put(const char *ctx, const std::vector<int32_t> &v) {
    ASSERT_EQ(server.ContextCreate(0, ctx, "DIM"), 0);
    // The value list ends at the first 0, so an empty vector would send a list with no values,
    // which ContextInsert is expected to refuse. The create call alone must leave the context
    // empty, even when the name was used before.
    if (v.empty()) return;
    std::vector<int32_t> z = v;
    z.push_back(0);
    ASSERT_EQ(server.ContextInsert(0, ctx, "DIM", 1, z.data()), 0);
  }
};

TEST_F(ServerContexts, RandomOperationsMatchAVectorModel) {
  std::mt19937 rng(7);
  std::vector<int32_t> model;
  ASSERT_EQ(server.ContextCreate(0, "C", "DIM"), 0);
  for (int step = 0; step < 3000; ++step) {
    int op = static_cast<int>(rng() % 5);
    int32_t n = static_cast<int32_t>(model.size());
    if (op == 0) {  // insert one value
      // Positions run from 0 to n + 1 and values from 0 to 41, so both ends of each range are
      // tried. Inserting at n + 1 appends and is valid; position 0, values 0 and 41, and values
      // already present must be refused.
      int32_t pos = static_cast<int32_t>(rng() % (n + 2));
      int32_t v = static_cast<int32_t>(rng() % 42);
      int32_t vals[2] = {v, 0};
      bool ok = pos >= 1 && pos <= n + 1 && v >= 1 && v <= 40 &&
                std::find(model.begin(), model.end(), v) == model.end();
      EXPECT_EQ(server.ContextInsert(0, "C", "DIM", pos, vals) == 0, ok);
      if (ok) model.insert(model.begin() + (pos - 1), v);
    } else if (op == 1) {  // delete a run
      int32_t pos = static_cast<int32_t>(rng() % (n + 2)), k = static_cast<int32_t>(rng() % 4);
      // The whole run must fit: with n = 5 and pos = 4, k = 2 ends at 5 and is accepted, k = 3
      // ends at 6 and is refused.
      bool ok = k >= 1 && pos >= 1 && pos + k - 1 <= n;
      EXPECT_EQ(server.ContextDelete(0, "C", "DIM", pos, k) == 0, ok);
      if (ok) model.erase(model.begin() + (pos - 1), model.begin() + (pos - 1 + k));
    } else if (op == 2) {  // lookup
      int32_t v = static_cast<int32_t>(rng() % 42);
      auto it = std::find(model.begin(), model.end(), v);
      int32_t want = it == model.end() ? 0 : static_cast<int32_t>(it - model.begin()) + 1;
      int32_t got = server.ContextLookup(0, "C", "DIM", v);
      if (v < 1)
        EXPECT_LE(got, 0);
      else
        EXPECT_EQ(got, want);
    } else if (op == 3) {  // replace
      int32_t pos = static_cast<int32_t>(rng() % (n + 2)), v = static_cast<int32_t>(rng() % 42);
      auto it = std::find(model.begin(), model.end(), v);
      // A value already present may only replace itself at its own position; anywhere else it
      // would become a duplicate.
      bool ok = pos >= 1 && pos <= n && v >= 1 && v <= 40 && (it == model.end() || it - model.begin() == pos - 1);
      EXPECT_EQ(server.ContextReplace(0, "C", "DIM", pos, v) == 0, ok);
      if (ok) model[pos - 1] = v;
    } else {
      EXPECT_EQ(server.ContextGetCount(0, "C", "DIM"), n);
    }
    // Compared after refused operations too, which shows that they changed nothing.
    ASSERT_EQ(Read("C"), model) << "step " << step;
    ASSERT_EQ(server.Validate(), nullptr);
  }
}

// Plain quadratic versions of the set operations, for the randomized comparison.
std::vector<int32_t> NaiveAnd(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
  std::vector<int32_t> r;
  for (int32_t v : a)
    if (std::find(b.begin(), b.end(), v) != b.end()) r.push_back(v);
  return r;
}
std::vector<int32_t> NaiveOr(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
  std::vector<int32_t> r = a;
  for (int32_t v : b)
    if (std::find(a.begin(), a.end(), v) == a.end()) r.push_back(v);
  return r;
}
std::vector<int32_t> RandomStatus(std::mt19937 &rng) {
  std::vector<int32_t> all(40);
  for (int i = 0; i < 40; ++i) all[i] = i + 1;
  // Shuffling 1 to 40 and keeping the first 0 to 14 gives distinct values in random order, as a
  // context requires.
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(rng() % 15);
  return all;
}

TEST_F(ServerContexts, SetOperationsMatchTheirPlainVersions) {
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    auto a = RandomStatus(rng), b = RandomStatus(rng);
    Put("A", a);
    Put("B", b);
    int32_t count = -1;
    // For the set operations a result above 0 means failure, so success is tested as at most 0 and
    // not as equal to 0.
    ASSERT_LE(server.ContextAnd(0, "A", "B", "DIM", "R", &count), 0);
    EXPECT_EQ(Read("R"), NaiveAnd(a, b));
    EXPECT_EQ(count, static_cast<int32_t>(NaiveAnd(a, b).size()));
    ASSERT_LE(server.ContextOr(0, "A", "B", "DIM", "R", &count), 0);
    EXPECT_EQ(Read("R"), NaiveOr(a, b));
    // An extract of A written back holds A's window, and stays a part of A in A's order.
    if (a.empty()) continue;
    std::vector<int32_t> x;
    for (int32_t v : a)
      if (rng() % 2) x.push_back(v);
    Put("X", x);
    int32_t first = 1 + static_cast<int32_t>(rng() % a.size());
    // The window never passes the end of A: with five values and first = 4, n is 0, 1 or 2.
    int32_t n = static_cast<int32_t>(rng() % (a.size() - first + 2));
    int32_t at = server.ContextExtractReplace(0, "A", "DIM", first, n, "X");
    ASSERT_GE(at, 1);
    auto after = Read("X");
    ASSERT_LE(at - 1 + n, static_cast<int32_t>(after.size()));
    EXPECT_TRUE(std::equal(a.begin() + (first - 1), a.begin() + (first - 1 + n), after.begin() + (at - 1)));
    // Walks A once and moves k forward at each match. It reaches the end of X only if all of X's
    // values occur in A in the same order, gaps allowed.
    size_t k = 0;
    for (int32_t v : a)
      if (k < after.size() && after[k] == v) ++k;
    EXPECT_EQ(k, after.size()) << "round " << round;
    ASSERT_EQ(server.Validate(), nullptr);
  }
}

TEST_F(ServerContexts, SetOperationsKeepTheFirstOperandsOrder) {
  Put("A", {5, 1, 9, 3});
  Put("B", {3, 7, 5});
  int32_t count = -1;
  ASSERT_LE(server.ContextAnd(0, "A", "B", "DIM", "R", &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Read("R"), (std::vector<int32_t>{5, 3}));
  ASSERT_LE(server.ContextOr(0, "A", "B", "DIM", "R", &count), 0);
  EXPECT_EQ(Read("R"), (std::vector<int32_t>{5, 1, 9, 3, 7}));
  EXPECT_EQ(count, 5);
  EXPECT_GT(server.ContextAnd(0, "A", "NOSUCH", "DIM", "R", &count), 0);
  ASSERT_EQ(server.ContextExtractSave(0, "A", "DIM", 2, 2, "E"), 0);
  EXPECT_EQ(Read("E"), (std::vector<int32_t>{1, 9}));
  // A window of two starting at the last of four values reaches past the end and is refused.
  EXPECT_NE(server.ContextExtractSave(0, "A", "DIM", 4, 2, "E"), 0);
  ASSERT_EQ(server.ContextCopy(0, "A", "K", "DIM"), 0);
  EXPECT_EQ(Read("K"), Read("A"));
  ASSERT_EQ(server.ContextSelectAll(0, "K", "DIM"), 0);
  EXPECT_EQ(server.ContextGetCount(0, "K", "DIM"), 40);
  EXPECT_EQ(server.ContextDiscard(0, "K"), 0);
  EXPECT_NE(server.ContextDiscard(0, "K"), 0);
  EXPECT_LT(server.ContextGetCount(0, "K", "DIM"), 0);
  EXPECT_NE(server.ContextCreate(0, "K", "NOSUCH"), 0);
}

TEST_F(ServerContexts, LookupSubsetFindsAnOrderedPartInsideTheWindow) {
  Put("L", {2, 4, 6, 8, 10, 12});
  struct Case {
    std::vector<int32_t> sub;
    int32_t first, count, want;
  } cases[] = {
      {{4, 8}, 1, 6, 2}, {{4, 8}, 3, 4, 0}, {{8, 4}, 1, 6, 0}, {{10, 12}, 5, 2, 5},
      {{}, 3, 2, 3},     {{12}, 1, 5, 0},   {{2}, 1, 1, 1},
  };
  for (const auto &c : cases) {
    Put("S", c.sub);
    EXPECT_EQ(server.ContextLookupSubset(0, "L", "DIM", c.first, c.count, "S"), c.want);
  }
}

TEST_F(ServerContexts, ExtractReplaceWritesTheWindowBackIntoTheExtract) {
  Put("L", {2, 4, 6, 8, 10, 12});
  struct Case {
    std::vector<int32_t> extract;
    int32_t first, count, want;
    // The result is the position in the extract where the window now begins. In the last case the
    // window is 6, 8, 10; 8 is already there, so 6 and 10 go in around it and the window starts at
    // position 2.
    std::vector<int32_t> after;
  } cases[] = {
      {{}, 2, 2, 1, {4, 6}},
      {{4, 6}, 2, 2, 1, {4, 6}},
      {{2, 4}, 3, 2, 3, {2, 4, 6, 8}},
      {{10, 12}, 2, 2, 1, {4, 6, 10, 12}},
      {{4, 10}, 2, 4, 1, {4, 6, 8, 10}},
      {{2, 8, 12}, 3, 3, 2, {2, 6, 8, 10, 12}},
  };
  for (const auto &c : cases) {
    Put("X", c.extract);
    EXPECT_EQ(server.ContextExtractReplace(0, "L", "DIM", c.first, c.count, "X"), c.want);
    EXPECT_EQ(Read("X"), c.after);
  }
  // 40 does not occur in L, so X is no extract of it and the call must fail.
  Put("X", {40});
  EXPECT_LT(server.ContextExtractReplace(0, "L", "DIM", 1, 2, "X"), 1);
}

}  // namespace
