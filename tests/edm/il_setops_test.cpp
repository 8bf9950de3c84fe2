// Set operations of index lists: the examples, the extraction of windows, the checked entry
// points, and a randomized cross-check against a literal transcription of the entry-by-entry
// matching (the oracle below), over every flag combination, the three storage forms and
// both operand orders.
#include <algorithm>
#include <random>

#include "il_fixture.h"

namespace {
using namespace edmtest;

constexpr uint16_t kAll = DM_LIST_ALL, kAuto = DM_LIST_AUTOCONVERT, kCtx = DM_LIST_CONTEXT,
                   kNA = DM_LIST_NAALLOWED, kDup = DM_LIST_DUPLICATES, kPos = DM_LIST_POSITIONAL;
using V = std::vector<int32_t>;

// ---- the oracle: the matching as it is specified, one entry at a time ----------------------------

bool Holds(const V &v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Goes through a, so the result has a's order. A counted value uses up one equal entry of b for
// each match and thus appears as often as in the operand with fewer of it. An uncounted value
// appears at most once.
V OracleAnd(const V &a, const V &b, uint16_t f) {
  const bool dup = f & kDup, na = f & kNA;
  V res;
  if (a.empty() || b.empty()) return res;
  V copy = b;
  for (int32_t v : a) {
    if (v == -1 && !na) continue;  // NA goes unless allowed
    // NA follows its own flag, so -1 is matched one by one even where duplicates of ordinary
    // values are not allowed.
    const bool counted = v == -1 ? na : dup;
    if (counted) {
      auto it = std::find(copy.begin(), copy.end(), v);
      if (it != copy.end()) {
        res.push_back(v);
        copy.erase(it);
      }
    } else if (!Holds(res, v) && Holds(b, v)) {
      res.push_back(v);
    }
    // The result cannot grow beyond b, so once it has b's size no later entry of a could be added.
    if (res.size() == b.size()) break;
  }
  return res;
}

// `fits1`/`fits2`: the operand's own duplicates and NA are allowed by f (an empty other
// operand then gives a plain copy of it).
V OracleOr(const V &a, const V &b, uint16_t f, bool fits1, bool fits2, size_t dimCount, bool *all) {
  bool watch = false;
  // Asking for all elements replaces the other flags, so duplicates and NA are dropped. It is
  // worth watching only for a dimension that has elements.
  if (f & kAll) {
    f = kPos;
    watch = dimCount > 0;
  }
  *all = false;
  // The copy is taken before any matching and leaves *all false, so the caller has to account for
  // a copied all-element list itself.
  if (a.empty() && fits2) return b;
  if (b.empty() && fits1) return a;
  const bool dup = f & kDup, na = f & kNA;
  V res, copy = b;
  int64_t last = -1;
  // Adds a value once and gives up the watch when it does not rise. Strictly rising values that
  // number dimCount can only be the full dimension in order, which is what the last test relies
  // on.
  auto set = [&](int32_t v) {
    if (Holds(res, v)) return;
    res.push_back(v);
    if (v <= last) watch = false;
    last = v;
  };
  for (int32_t v : a) {
    if (v == -1 && !na) continue;
    if (v == -1 ? na : dup) {
      res.push_back(v);
      // Each counted entry of a cancels one equal entry in the copy of b. What is left is b's
      // surplus, so the union holds a value as often as the operand with more of it.
      auto it = std::find(copy.begin(), copy.end(), v);
      if (it != copy.end()) copy.erase(it);
    } else {
      set(v);
    }
  }
  // Counted values must come from the reduced copy, or they would be added twice. Without
  // counting, b itself will do, since set skips what is already there.
  for (int32_t v : (dup || na) ? copy : b) {
    if (v == -1 && !na) continue;
    if (v == -1 ? na : dup) res.push_back(v);
    else set(v);
  }
  *all = watch && res.size() == dimCount;
  return res;
}

class IlSetOps : public IlTest {
 protected:
  // A list in the given form: 0 local, 1 all elements, 2 on the server.
  HANDLE_REC_struct *Make(HANDLE_REC_struct *dim, uint16_t flags, const V &entries, int form) {
    HANDLE_REC_struct *l = List(dim, flags, entries);
    if (form == 1) EDM_IndexListSelectAll(l);
    if (form == 2) {
      EXPECT_EQ(EDM_IndexListToContext(l), 0);
    }
    return l;
  }
};

TEST_F(IlSetOps, TheExamples) {
  HANDLE_REC_struct *a = List(dim10, kDup, {3, 1, 3, 2}), *b = List(dim10, kDup, {3, 2, 3});
  // The first 3 takes one 3 of b, 1 finds nothing, the second 3 takes the other and 2 takes the 2,
  // giving 3, 3, 2.
  EXPECT_EQ(Entries(EDM_IndexListAnd(a, b, kDup | kPos, heap)), (V{3, 3, 2}));
  EXPECT_EQ(Entries(EDM_IndexListAnd(a, b, kPos, heap)), (V{3, 2}));
  HANDLE_REC_struct *c = List(dim10, kDup, {3, 1, 3}), *d = List(dim10, kDup, {2, 3, 3, 3});
  // The two 3s of c cancel two of the three in d, so 2 and one 3 are left to be added behind 3, 1,
  // 3.
  EXPECT_EQ(Entries(EDM_IndexListOr(c, d, kDup | kPos, heap)), (V{3, 1, 3, 2, 3}));
  EXPECT_EQ(Entries(EDM_IndexListOr(c, d, kPos, heap)), (V{3, 1, 2}));
  HANDLE_REC_struct *e = List(nullptr, kNA, {-1, 4, -1}), *g = List(nullptr, kNA, {-1, 5});
  // e has two NA entries and g only one, so a single pair matches. 4 and 5 have no partner.
  EXPECT_EQ(Entries(EDM_IndexListAnd(e, g, kNA | kDup, heap)), (V{-1}));
  EXPECT_EQ(Entries(EDM_IndexListAnd(e, g, kDup, heap)), V{});
  // an empty operand
  HANDLE_REC_struct *empty = List(dim10, 0);
  HANDLE_REC_struct *r = EDM_IndexListAnd(empty, b, kDup | kPos, heap);
  EXPECT_EQ(Entries(r), V{});
  // An empty result still carries the flags that were asked for.
  EXPECT_EQ(r->classFlags, kDup | kPos);
  EXPECT_EQ(Entries(EDM_IndexListOr(empty, d, kDup | kPos, heap)), (V{2, 3, 3, 3}));
  // a union asked as all elements, on a 4-element dimension
  SetCount(dim10, 4);
  HANDLE_REC_struct *p = List(dim10, 0, {0, 1}), *q = List(dim10, 0, {2, 3}), *q2 = List(dim10, 0, {3, 2});
  HANDLE_REC_struct *all = EDM_IndexListOr(p, q, kAll, heap);
  EXPECT_EQ(all->classFlags & kAll, kAll);
  // The same four elements as before, but 3 comes ahead of 2, so the all form would lose the order
  // and the entries are stored.
  EXPECT_EQ(Entries(EDM_IndexListOr(p, q2, kAll, heap)), (V{0, 1, 3, 2}));
  // The lists made from here on expect ten elements again.
  SetCount(dim10, 10);
  // two lists of all elements
  HANDLE_REC_struct *x = List(dim10, 0), *y = List(dim10, 0);
  EDM_IndexListSelectAll(x);
  EDM_IndexListSelectAll(y);
  for (bool isAnd : {true, false}) {
    HANDLE_REC_struct *z = isAnd ? EDM_IndexListAnd(x, y, 0, heap) : EDM_IndexListOr(x, y, 0, heap);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->classFlags & (kAll | kCtx), kAll);
    EXPECT_EQ(Records(z), 1);
    // also asked for the server: all elements, nothing stored, still one form
    HANDLE_REC_struct *s = isAnd ? EDM_IndexListAnd(x, y, kCtx, heap) : EDM_IndexListOr(x, y, kCtx, heap);
    ASSERT_NE(s, nullptr);
    // The server form takes the place of the all form here: the two flags are not set together,
    // yet the count is still the full 10.
    EXPECT_EQ(s->classFlags & (kAll | kCtx), kCtx);
    EXPECT_EQ(EDM_IndexListGetCount(s), 10);
  }
  // an all-element pair that allows duplicates is combined entry by entry, with a result
  HANDLE_REC_struct *dx = List(dim10, kDup), *dy = List(dim10, kDup);
  EDM_IndexListSelectAll(dx);
  EDM_IndexListSelectAll(dy);
  // The flags are written directly so that the all form and duplicates are present together,
  // whatever the selection did to them.
  dx->classFlags = kAll | kPos | kDup;
  dy->classFlags = kAll | kPos | kDup;
  EXPECT_EQ(Entries(EDM_IndexListAnd(dx, dy, kDup | kPos, heap)), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

TEST_F(IlSetOps, Extraction) {
  HANDLE_REC_struct *all = List(dim10, 0);
  EDM_IndexListSelectAll(all);
  HANDLE_REC_struct *w = EDM_IndexListExtract(all, 0, -1, heap);
  // A window over the whole list keeps the compact all form, while a partial one, as below, gets
  // explicit entries.
  EXPECT_EQ(w->classFlags & kAll, kAll);
  EXPECT_EQ(Entries(EDM_IndexListExtract(all, 2, 3, heap)), (V{2, 3, 4}));
  // A start just past the last element gives an empty list and no error.
  EXPECT_EQ(Entries(EDM_IndexListExtract(all, 10, 3, heap)), V{});
  HANDLE_REC_struct *l = List(dim10, 0, {9, 4, 6, 1});
  EXPECT_EQ(Entries(EDM_IndexListExtract(l, 1, 2, heap)), (V{4, 6}));
  // A count that is too large is cut to what follows the start, here three entries.
  EXPECT_EQ(Entries(EDM_IndexListExtract(l, 1, 99, heap)), (V{4, 6, 1}));
  HANDLE_REC_struct *s = List(dim10, kCtx, {9, 4, 6, 1});
  HANDLE_REC_struct *se = EDM_IndexListExtract(s, 1, -1, heap);
  // The extract of a server list is a server list too, with the window's entries in its own
  // context.
  EXPECT_EQ(se->classFlags & kCtx, kCtx);
  EXPECT_EQ(Entries(se), (V{4, 6, 1}));
  // a converting source's extract meets threshold 0
  DM_TaskSetThreshold(task, 0, 2);
  HANDLE_REC_struct *a = List(dim10, kAuto, {5, 7, 8});
  HANDLE_REC_struct *ae = EDM_IndexListExtract(a, 0, 2, heap);
  // Two entries reach the threshold of 2, so the extract itself moves to the server and also
  // inherits kAuto.
  EXPECT_EQ(ae->classFlags & (kAuto | kCtx), kAuto | kCtx);
  EXPECT_EQ(Entries(ae), (V{5, 7}));
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
  KDCTest_FailNth("KDC_ContextStatusExtractSave", 1);
  // A failed save on the server gives a null result and the one site 9021, not a partial list.
  EXPECT_EQ(EDM_IndexListExtract(s, 0, 1, heap), nullptr);
  EXPECT_EQ(Locations(), (std::vector<uint16_t>{9021}));
}

TEST_F(IlSetOps, TheCheckedEntryPoints) {
  const uint32_t a = DM_IndexListCreate(dim10->handle, 0, task), b = DM_IndexListCreate(dim10->handle, 0, task);
  const uint32_t other = DM_IndexListCreate(dim5->handle, 0, task);
  for (int32_t v : {1, 2, 3}) DM_IndexListInsert(a, -1, v);
  for (int32_t v : {3, 4, 1}) DM_IndexListInsert(b, -1, v);
  // The value 0xFFFF is accepted although it includes the kNA bit, which alone is refused for the
  // same lists at 8805, so it is treated apart from ordinary flags. The common entries come in a's
  // order.
  EXPECT_EQ(Entries(EDM_IsIndexList(DM_IndexListAnd(a, b, 0xFFFF, task))), (V{1, 3}));
  EXPECT_EQ(Entries(EDM_IsIndexList(DM_IndexListOr(a, b, 0, task))), (V{1, 2, 3, 4}));
  EXPECT_EQ(Entries(EDM_IsIndexList(DM_IndexListExtract(b, 1, 5, task))), (V{4, 1}));
  EXPECT_TRUE(Errors().empty());
  // The rows are evaluated in order, so errors and rows line up. The pair of a and other with no
  // task breaks two rules and shows which is tested first: the intersection reports the task at
  // 8803, the union the dimension at 8903.
  struct Row {
    uint32_t got;
    uint16_t location;
    int16_t kind;
    uint16_t message;
  } rows[] = {
      {DM_IndexListAnd(0, b, 0, task), 8800, 0, 6},     {DM_IndexListAnd(a, 0, 0, task), 8801, 0, 6},
      {DM_IndexListAnd(a, a, 0, task), 8802, 0, 6},     {DM_IndexListAnd(a, b, 0, 0), 8803, 0, 34},
      {DM_IndexListAnd(a, other, 0, 0), 8803, 0, 34},   {DM_IndexListAnd(a, other, 0, task), 8804, 2, 35},
      {DM_IndexListAnd(a, b, kNA, task), 8805, 2, 39},  {DM_IndexListOr(a, a, 0, task), 8902, 2, 9},
      {DM_IndexListOr(a, other, 0, 0), 8903, 2, 35},    {DM_IndexListOr(a, b, 0, 0), 8904, 0, 34},
      {DM_IndexListOr(a, b, kAll, task), 8905, 2, 39},  {DM_IndexListExtract(0, 0, 1, task), 9000, 0, 6},
      {DM_IndexListExtract(a, 0, 0, task), 9001, 0, 42}, {DM_IndexListExtract(a, -1, 1, task), 9002, 0, 36},
      {DM_IndexListExtract(a, 0, 1, 0), 9003, 0, 3},
  };
  std::vector<Err> want;
  for (const Row &r : rows) {
    EXPECT_EQ(r.got, 0u) << r.location;
    want.push_back({r.location, r.kind, r.message, 8, 0x300, 193});
  }
  EXPECT_EQ(Errors(), want);
}

TEST_F(IlSetOps, RandomOperationsAgreeWithTheOracle) {
  std::mt19937 rng(2024);
  const uint16_t flagSets[] = {0, kDup, kNA, kDup | kNA, kCtx, kAll};
  int cases = 0, serverCases = 0;
  for (int round = 0; round < 12000; ++round) {
    const bool withDim = rng() % 4 != 0;
    HANDLE_REC_struct *dim = withDim ? dim10 : nullptr;
    // operands: small lists, with repeats and NA where their flags allow them
    auto operand = [&](int &form, uint16_t &flags, V &entries) {
      // NA entries are given only to lists without a dimension.
      flags = static_cast<uint16_t>((rng() % 2 ? kDup : 0) | (!withDim && rng() % 2 ? kNA : 0));
      form = 0;
      // The all and server forms are tried only for lists with a dimension and without flags,
      // because lists with duplicates or NA do not move.
      if (withDim && flags == 0) form = static_cast<int>(rng() % 6 == 0 ? 1 : rng() % 8 == 0 ? 2 : 0);
      if (form == 1) {
        entries = V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        return;
      }
      entries.clear();
      const int n = static_cast<int>(rng() % 7);
      for (int i = 0; i < n; ++i) {
        int32_t v = static_cast<int32_t>(rng() % 10);
        if ((flags & kNA) && rng() % 5 == 0) v = -1;
        // A repeat is dropped and not drawn again, so a list may end up shorter than n. NA may
        // repeat even without kDup.
        if (!(flags & kDup) && v >= 0 && Holds(entries, v)) continue;
        entries.push_back(v);
      }
    };
    int f1, f2;
    uint16_t g1, g2;
    V e1, e2;
    operand(f1, g1, e1);
    operand(f2, g2, e2);
    uint16_t f = flagSets[rng() % 6];
    // A server list needs a dimension for its context, so without one the request falls back to
    // plain flags.
    if ((f & kCtx) && !withDim) f = 0;
    if (withDim && (f & kNA)) f &= static_cast<uint16_t>(~kNA);  // never with a dimension
    const bool isAnd = rng() % 2;
    if (isAnd && (f & kAll)) f = 0;
    HANDLE_REC_struct *l1 = Make(dim, g1, e1, f1), *l2 = Make(dim, g2, e2, f2);
    // The forms are kept to show afterwards that neither operation converts an operand in order to
    // read it.
    const uint16_t form1 = l1->classFlags, form2 = l2->classFlags;
    // Counts the rounds in which an operand or the requested result is on the server. The lower
    // bound at the end guards against a change of the odds that would leave this path almost
    // untried.
    serverCases += (f1 == 2 || f2 == 2 || (f & kCtx)) ? 1 : 0;
    HANDLE_REC_struct *r = isAnd ? EDM_IndexListAnd(l1, l2, f, heap) : EDM_IndexListOr(l1, l2, f, heap);
    ASSERT_NE(r, nullptr) << round;
    bool all = false;
    // An operand fits when it has no duplicate or NA flag that f lacks. The flags decide, not the
    // entries: a list with kDup but no repeats does not fit when f omits kDup.
    const V want = isAnd ? OracleAnd(e1, e2, f)
                         : OracleOr(e1, e2, f, !((g1 & kDup) && !(f & kDup)) && !((g1 & kNA) && !(f & kNA)),
                                    !((g2 & kDup) && !(f & kDup)) && !((g2 & kNA) && !(f & kNA)), withDim ? 10 : 0,
                                    &all);
    ASSERT_EQ(Entries(r), want) << "round " << round << (isAnd ? " and" : " or") << " flags " << f;
    // an empty operand gives a copy of the other, which keeps an all-element form
    if ((e1.empty() && f2 == 1) || (e2.empty() && f1 == 1)) all = true;
    if (!isAnd && (f & kAll) && withDim) {
      EXPECT_EQ((r->classFlags & kAll) != 0, all) << round;
    }
    // Either form will do here, since a result that covers the dimension may be kept as all
    // elements instead of a context.
    if (f & kCtx) {
      EXPECT_TRUE(r->classFlags & (kCtx | kAll)) << round;
    }
    // the operands are as they were
    EXPECT_EQ(l1->classFlags, form1);
    EXPECT_EQ(l2->classFlags, form2);
    EXPECT_EQ(Entries(l1), e1);
    EXPECT_EQ(Entries(l2), e2);
    // The result is a separate list that shares nothing the operands must outlive, so the three
    // are destroyed one by one in each round.
    BDM_ObjDestroy(r);
    BDM_ObjDestroy(l1);
    BDM_ObjDestroy(l2);
    ++cases;
  }
  EXPECT_GE(cases, 10000);
  EXPECT_GE(serverCases, 500);
  EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
}

}  // namespace
