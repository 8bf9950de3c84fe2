// Subsets and paging: the examples, a dimension-less list against a server list, the checked
// entry points, and a randomized cross-check of subset lookup, locate and replace against a
// literal transcription (the oracle below) over the storage forms of both lists.
#include <algorithm>
#include <random>

#include "il_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kAll = DM_LIST_ALL, kCtx = DM_LIST_CONTEXT, kDup = DM_LIST_DUPLICATES;
using V = std::vector<int32_t>;

// ---- the oracle ------------------------------------------------------------------------------------

int32_t Cut(int32_t s, int32_t n, int32_t t) { return (n < 0 || int64_t(s) + n > t) ? t - s : n; }

// Returns the first index in [from, end) that holds v, or -1. A negative from is raised to 0, and
// end is 64 bits wide so that callers can pass start + count without overflow.
int32_t Find(const V &a, int32_t v, int32_t from, int64_t end) {
  for (int64_t i = std::max(from, 0); i < end && i < int64_t(a.size()); ++i)
    if (a[size_t(i)] == v) return int32_t(i);
  return -1;
}

// Matches b as an ordered subsequence of the window, not as a contiguous run: each entry of b is
// looked for after the hit of the one before. The result is the position in a of b's first entry,
// so {7, 1} in {5, 7, 9, 1} hits 1 and 3 and gives 1.
int32_t OracleSubset(const V &a, int32_t s, int32_t n, const V &b) {
  const int32_t t = int32_t(a.size());
  n = Cut(s, n, t);
  // This stands before the empty-b case, so a start at or past the end fails even for an empty b.
  if (s >= t || n < int32_t(b.size())) return -1;
  if (b.empty()) return s;
  const int64_t end = int64_t(s) + n;
  int32_t at = Find(a, b[0], s, end);
  if (at < 0) return -1;
  const int32_t first = at;
  for (size_t i = 1; i < b.size(); ++i) {
    at = Find(a, b[i], at + 1, end);
    if (at < 0) return -1;
  }
  return first;
}

// Maps a window of L to a place in X: the result is the index in X where the window's entries
// begin or would be inserted, and *count is how many entries of X lie in the window. X has to be a
// subset of L in L's order, since each search resumes after the previous hit.
int32_t OracleLocate(const V &L, int32_t s, int32_t n, const V &X, int32_t *count) {
  *count = 0;
  if (X.empty()) return 0;
  const int32_t m = int32_t(X.size());
  const int64_t e = int64_t(s) + n - 1, big = int64_t(L.size());
  const int32_t p1 = Find(L, X[0], 0, big);
  // X begins after the window ends, so the window belongs in front of X with nothing shared.
  if (p1 > e) return 0;
  const int32_t pm = m == 1 ? p1 : Find(L, X[size_t(m - 1)], p1 + 1, big);
  // X ends before the window starts, so the insertion point is the end of X.
  if (pm < s) return m;
  if (s <= p1 && pm <= e) {
    *count = m;
    return 0;
  }
  // Skips the entries of X that lie before the window. The loop ends inside X because the last
  // entry was shown above to sit at s or later.
  int32_t j = 0, at = p1;
  while (at < s) at = Find(L, X[size_t(++j)], at + 1, big);
  // The window falls in a gap between two neighbours of X: j is the insertion point and the count
  // stays 0.
  if (at > e) return j;
  if (pm <= e) {
    *count = m - j;
    return j;
  }
  // Here X runs on past the window, so its entries are counted until one lies beyond e.
  int32_t k = 0;
  for (int32_t q = j, pl = at; q < m && pl >= 0 && pl <= e;) {
    ++k;
    if (++q < m) pl = Find(L, X[size_t(q)], pl + 1, big);
  }
  *count = k;
  return j;
}

// Swaps the k entries of X that the window already covers for the whole window, which leaves X in
// L's order.
int32_t OracleReplace(const V &L, int32_t s, int32_t n, V &X) {
  int32_t k = 0;
  const int32_t j = OracleLocate(L, s, n, X, &k);
  // With no duplicates, k equal to n means that X already holds the entire window, so there is
  // nothing to exchange.
  if (k == n) return j;
  X.erase(X.begin() + j, X.begin() + j + k);
  X.insert(X.begin() + j, L.begin() + s, L.begin() + s + n);
  return j;
}

class IlPaging : public IlTest {
 protected:
  // Form 0 stays local, 1 becomes the all-elements form and 2 moves to the server. Form 1 suits
  // only entries that list the dimension in its own order, because the selection takes their
  // place.
  HANDLE_REC_struct *Make(const V &entries, int form, HANDLE_REC_struct *dim = nullptr) {
    HANDLE_REC_struct *l = List(dim ? dim : dim10, 0, entries);
    if (form == 1) EDM_IndexListSelectAll(l);
    if (form == 2) {
      EXPECT_EQ(EDM_IndexListToContext(l), 0);
    }
    return l;
  }
};

TEST_F(IlPaging, TheExamples) {
  // Form 1 is left out because these lists are not in dimension order.
  for (int form : {0, 2}) {
    SCOPED_TRACE(form);
    HANDLE_REC_struct *a = Make({5, 7, 9, 1}, form), *b = Make({7, 1}, 0);
    EXPECT_EQ(EDM_IndexListLookupSubset(a, 0, -1, b, 0), 1);
    // The window holds 9 and 1 only, so the leading 7 is missed although 1 is there.
    EXPECT_EQ(EDM_IndexListLookupSubset(a, 2, 2, b, 0), -1);
    EXPECT_EQ(EDM_IndexListLookupSubset(a, 3, 1, b, 0), -1);
    const V L{3, 1, 4, 0, 5, 9, 2, 6, 8, 7};
    for (int xform : {0, 2}) {
      SCOPED_TRACE(xform);
      HANDLE_REC_struct *l = Make(L, form);
      HANDLE_REC_struct *x = Make({4, 0, 6, 8}, xform);
      int32_t count = -1;
      // Positions 3 to 6 of L hold 0, 5, 9 and 2. Only 0 is in x, at index 1, which gives position
      // 1 and count 1.
      EXPECT_EQ(EDM_IndexListExtractLocate(l, 3, 4, x, &count), 1);
      EXPECT_EQ(count, 1);
      EXPECT_EQ(EDM_IndexListExtractLocate(l, 0, 2, x, &count), 0);
      EXPECT_EQ(count, 0);
      // The last entry of x, 8, sits at position 8 of L, before the window at 9, so the answer is
      // the length of x.
      EXPECT_EQ(EDM_IndexListExtractLocate(l, 9, 1, x, &count), 4);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(EDM_IndexListExtractLocate(l, 0, 10, x, &count), 0);
      EXPECT_EQ(count, 4);
      EXPECT_EQ(EDM_IndexListExtractReplace(l, 3, 4, x), 1);
      // The located 0 gives way to the window 0, 5, 9, 2, between the untouched 4 and 6.
      EXPECT_EQ(Entries(x), (V{4, 0, 5, 9, 2, 6, 8}));
      EXPECT_EQ(l->classFlags & kCtx, form == 2 ? kCtx : 0);
      EXPECT_EQ(x->classFlags & kCtx, xform == 2 ? kCtx : 0);
      EXPECT_EQ(Entries(l), L);
    }
  }
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlPaging, ADimensionlessListAgainstAServerList) {
  const uint32_t l1 = DM_IndexListCreate(dim10->handle, kCtx, task);
  for (int32_t v : {4, 2, 8}) ASSERT_EQ(DM_IndexListInsert(l1, -1, v), 0);
  const uint32_t l2 = DM_IndexListCreate(0, 0, task);
  DM_IndexListInsert(l2, -1, 2);
  DM_IndexListInsert(l2, -1, 8);
  EXPECT_EQ(DM_IndexListLookupSubset(l1, 0, -1, l2, 0), 1);
  DM_IndexListInsert(l2, -1, 2);
  // Unlike the misses with a last argument of 0 above, this one passes 1 and leaves a recorded
  // error, 9310.
  EXPECT_EQ(DM_IndexListLookupSubset(l1, 0, -1, l2, 1), -1);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9310}));
  EXPECT_EQ(EDM_IsIndexList(l1)->classFlags & kCtx, kCtx);  // nothing was moved
  EXPECT_EQ(EDM_IsIndexList(l2)->classFlags & kCtx, 0);
}

TEST_F(IlPaging, TheCheckedEntryPoints) {
  const uint32_t L = DM_IndexListCreate(dim10->handle, 0, task), X = DM_IndexListCreate(dim10->handle, 0, task);
  const uint32_t dup = DM_IndexListCreate(dim10->handle, kDup, task), other = DM_IndexListCreate(dim5->handle, 0, task);
  for (int32_t v : {3, 1, 4, 0}) DM_IndexListInsert(L, -1, v);
  DM_IndexListInsert(X, -1, 1);
  DM_IndexListInsert(dup, -1, 1);
  DM_IndexListInsert(other, -1, 1);
  int32_t count = -1;
  EXPECT_EQ(DM_IndexListExtractLocate(L, 1, 2, X, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(DM_IndexListExtractReplace(L, 1, 2, X), 0);
  EXPECT_EQ(DM_IndexListGetCount(X), 2);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  // 9 is not among L's entries 3, 1, 4, 0, so X is no part of L and the replacement is refused
  // with its own class, -2.
  const uint32_t notPart = DM_IndexListCreate(dim10->handle, 0, task);
  DM_IndexListInsert(notPart, -1, 9);
  // The calls run inside the initializer, and a braced list is evaluated left to right, so the
  // errors are logged in row order and can be compared as one sequence.
  struct Row {
    int32_t got;
    uint16_t location;
    int16_t kind;
    uint16_t message;
    int32_t cls;
  } rows[] = {
      {DM_IndexListExtractLocate(0, 0, 1, X, &count), 9100, 0, 6, 8},
      {DM_IndexListExtractLocate(dup, 0, 1, X, &count), 9100, 0, 6, 8},
      {DM_IndexListExtractLocate(L, 0, 0, X, &count), 9101, 0, 42, 8},
      {DM_IndexListExtractLocate(L, 4, 1, X, &count), 9102, 0, 36, 8},
      {DM_IndexListExtractLocate(L, 0, 1, L, &count), 9103, 0, 6, 8},
      {DM_IndexListExtractLocate(L, 0, 1, dup, &count), 9103, 0, 6, 8},
      {DM_IndexListExtractReplace(L, 0, 1, other), 9204, 0, 6, 8},
      {DM_IndexListExtractReplace(L, 0, 1, notPart), 9205, 2, 40, -2},
      {DM_IndexListLookupSubset(0, 0, 1, X, 0), 9300, 0, 6, 8},
      {DM_IndexListLookupSubset(L, -1, 1, X, 0), 9301, 0, 36, 8},
      {DM_IndexListLookupSubset(L, 0, 0, X, 0), 9302, 0, 42, 8},
      {DM_IndexListLookupSubset(L, 0, 1, 0, 0), 9305, 0, 6, 8},
      {DM_IndexListLookupSubset(L, 0, 1, other, 0), 9306, 0, 6, 8},
  };
  std::vector<Err> want;
  for (const Row &r : rows) {
    // A refused call gives -2, which keeps it apart from the -1 of a lookup that finds nothing.
    EXPECT_EQ(r.got, -2) << r.location;
    want.push_back({r.location, r.kind, r.message, r.cls, 0x300, 193});
  }
  EXPECT_EQ(Errors(), want);
}

TEST_F(IlPaging, RandomPagingAgreesWithTheOracle) {
  std::mt19937 rng(77);
  int cases = 0;
  for (int round = 0; round < 12500; ++round) {
    V pool{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(pool.begin(), pool.end(), rng);
    int lform = static_cast<int>(rng() % 3);
    V L(pool.begin(), pool.begin() + 1 + rng() % 10);
    if (lform == 1) L = V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Walking L and keeping about half of it makes X an ordered subset of L, as the oracle
    // requires.
    V X;
    for (int32_t v : L)
      if (rng() % 2) X.push_back(v);
    const int xform = X.empty() ? 0 : static_cast<int>(rng() % 4 == 0 ? 2 : 0);
    if (lform == 2 && rng() % 2) lform = 0;  // keep the server cases a third of the others
    const int32_t t = int32_t(L.size());
    const int32_t s = static_cast<int32_t>(rng() % t);
    // n runs from -1, meaning up to the end, to t, which overshoots whenever s is above 0. A count
    // of 0 is skipped because the checked calls reject it.
    const int32_t n = static_cast<int32_t>(rng() % (t + 2)) - 1;
    if (n == 0) continue;
    HANDLE_REC_struct *l = Make(L, lform), *x = Make(X, xform);
    // subset lookup, with a sub-window
    const int32_t ws = static_cast<int32_t>(rng() % t);
    ASSERT_EQ(EDM_IndexListLookupSubset(l, ws, n, x, 0), OracleSubset(L, ws, n, X)) << round;
    // locate and replace
    int32_t count = -1, want = -1;
    // The list functions get the raw n and must cut it themselves, while the oracle expects a real
    // length: s = 3, n = -1, t = 10 becomes 7.
    const int32_t cut = Cut(s, n, t);
    ASSERT_EQ(EDM_IndexListExtractLocate(l, s, n, x, &count), OracleLocate(L, s, cut, X, &want)) << round;
    ASSERT_EQ(count, want) << round;
    V after = X;
    // Replacement comes last because it changes x, on which the lookup and the locate above
    // depend.
    ASSERT_EQ(EDM_IndexListExtractReplace(l, s, n, x), OracleReplace(L, s, cut, after)) << round;
    ASSERT_EQ(Entries(x), after) << round;
    ASSERT_EQ(Entries(l), L) << round;
    BDM_ObjDestroy(l);
    BDM_ObjDestroy(x);
    ++cases;
  }
  EXPECT_GE(cases, 10000);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

}  // namespace
