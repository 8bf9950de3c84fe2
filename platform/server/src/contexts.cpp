// The context calls of the context library: each works on the saved statuses of one client
// session, checks everything before it changes anything, and answers as kvkdc.h says.
// Set operations run in time linear in the sizes of their operands.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "language.h"
#include "model.h"

namespace kvserver {
using namespace detail;

namespace {

// Reads or rewrites the statuses that a session's contexts hold, kept as lists of 1-based element
// positions without repeats. Find resolves the session and the dimension, StatusIn turns that into
// a pointer to the stored status, and most calls work through this pointer. Calls that build a
// list run inside Guard, so an exception comes back as their failure value. Results are put
// together in a local list before the target is written, so a target may also be an operand.
// Nothing here goes through the Touch calls with which scripts note changes for undo.
struct Where {
  ContextMap *ctxs = nullptr;
  const Dimension *dim = nullptr;
};

// An unknown session leaves both pointers null, an unknown dimension leaves just dim null.
// StatusIn answers null in both cases, so callers need one test. The pointers lead into the
// database's own tables and are meant for the current call.
Where Find(Server::Impl &db, SessionId s, std::string_view dim) {
  Where w;
  auto it = db.sessions.find(s);
  if (it == db.sessions.end()) return w;
  w.ctxs = &it->second;
  w.dim = db.DimNamed(dim);
  return w;
}

// The status of dim in an existing context (made empty when the context has none yet).
SavedStatus *StatusIn(Where &w, std::string_view ctx, bool create) {
  if (!w.ctxs || !w.dim) return nullptr;
  auto it = w.ctxs->find(ctx);
  if (it == w.ctxs->end()) {
    if (!create) return nullptr;
    CountAllocation();
    it = w.ctxs->emplace(std::string(ctx), Context{}).first;
  }
  // The [] adds an empty status when the context has none for this dimension, even with create
  // false. Null therefore means a missing session, dimension or context, while an unused dimension
  // reads as an empty list.
  return &it->second.statuses[w.dim->oid];
}

// An exception does not undo what f has already changed, so callers build first and write the
// stored status last. failure must have the type f returns, which is why the lambdas spell out
// theirs.
template <class F>
auto Guard(F f, decltype(f()) failure) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

// 0 is refused, as it ends the value list in ContextInsert. d must not be null; callers reach this
// after a non-null status has shown that the dimension exists.
bool ValidValue(const Dimension *d, int32_t v) { return v >= 1 && v <= d->Count(); }

using Status = std::vector<int32_t>;
using detail::SavedStatus;

// A set operation of the statuses of c1 and c2, made the status of `result`; `count`, when
// given, gets its size.
template <class Op>
int Combine(Server::Impl &db, SessionId s, std::string_view c1, std::string_view c2, std::string_view dim,
            std::string_view result, int32_t *count, Op op) {
  return Guard([&]() -> int {
    Where w = Find(db, s, dim);
    auto *a = StatusIn(w, c1, false);
    auto *b = StatusIn(w, c2, false);
    if (!a || !b) return 1;
    // op reads both lists and returns a new one before the target is looked up, so result may name
    // c1 or c2. With 4 2 7 in c1 and 7 4 in c2, ContextAnd makes 4 7 and ContextOr makes 4 2 7,
    // both in the order of c1.
    Status r = op(a->values(), b->values());
    if (count) *count = static_cast<int32_t>(r.size());
    *StatusIn(w, result, true) = std::move(r);
    return 0;
  }, 1);
}

}  // namespace

int Server::ContextCreate(SessionId s, std::string_view ctx, std::string_view dim) {
  return Guard([&]() -> int {
    Where w = Find(*impl_, s, dim);
    // An unknown session also shows as a null dim, since Find stops before it looks for the
    // dimension. A context that exists keeps its statuses of other dimensions; the one for dim is
    // emptied.
    if (!w.dim || ctx.empty() || ctx.size() > 64) return 1;
    auto *st = StatusIn(w, ctx, true);
    st->clear();
    return 0;
  }, 1);
}

int Server::ContextDiscard(SessionId s, std::string_view ctx) {
  auto it = impl_->sessions.find(s);
  if (it == impl_->sessions.end()) return 1;
  return it->second.erase(std::string(ctx)) ? 0 : 1;
}

int Server::ContextInsert(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos,
                          const int32_t *values) {
  return Guard([&]() -> int {
    Where w = Find(*impl_, s, dim);
    auto *st = StatusIn(w, ctx, false);
    if (!st || !values) return 1;
    // One past the end is allowed and appends: a status of 3 values takes positions 1 to 4.
    if (pos < 1 || pos > static_cast<int32_t>(st->size()) + 1) return 1;
    std::vector<int32_t> add;
    // adding catches a value given twice in the new list, PlaceOf one that is already stored.
    // Nothing is inserted until the whole list has been read up to its 0, so one bad value leaves
    // the status as it was.
    std::unordered_set<int32_t> adding;
    for (const int32_t *p = values; *p != 0; ++p) {
      if (!ValidValue(w.dim, *p) || st->PlaceOf(*p) != 0 || !adding.insert(*p).second) return 1;
      add.push_back(*p);
    }
    if (add.empty()) return 1;
    st->Insert(static_cast<size_t>(pos - 1), add);
    return 0;
  }, 1);
}

int Server::ContextDelete(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos, int32_t n) {
  Where w = Find(*impl_, s, dim);
  auto *st = StatusIn(w, ctx, false);
  // The sum is taken in 64 bits so that a large n cannot overflow. With 5 values, pos 4 and n 2
  // give 3 + 2 = 5 and pass; n 3 gives 6 and is refused.
  if (!st || n < 1 || pos < 1 || pos > static_cast<int32_t>(st->size()) ||
      static_cast<int64_t>(pos) - 1 + n > static_cast<int64_t>(st->size()))
    return 1;
  st->Erase(static_cast<size_t>(pos - 1), static_cast<size_t>(n));
  return 0;
}

int32_t Server::ContextGetNth(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos) {
  Where w = Find(*impl_, s, dim);
  auto *st = StatusIn(w, ctx, false);
  if (!st || pos < 1 || pos > static_cast<int32_t>(st->size())) return -1;
  return (*st)[pos - 1];
}

int32_t Server::ContextLookup(SessionId s, std::string_view ctx, std::string_view dim, int32_t value) {
  Where w = Find(*impl_, s, dim);
  auto *st = StatusIn(w, ctx, false);
  if (!st || value < 1) return -1;
  return st->PlaceOf(value);
}

int Server::ContextReplace(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos, int32_t value) {
  Where w = Find(*impl_, s, dim);
  auto *st = StatusIn(w, ctx, false);
  if (!st || pos < 1 || pos > static_cast<int32_t>(st->size()) || !ValidValue(w.dim, value)) return 1;
  const int32_t at = st->PlaceOf(value);
  // The value may already stand at pos, but a second place for it would make the status hold it
  // twice.
  if (at != 0 && at != pos) return 1;
  st->Replace(static_cast<size_t>(pos - 1), value);
  return 0;
}

int Server::ContextSelectAll(SessionId s, std::string_view ctx, std::string_view dim) {
  return Guard([&]() -> int {
    Where w = Find(*impl_, s, dim);
    auto *st = StatusIn(w, ctx, false);
    if (!st) return 1;
    std::vector<int32_t> all(w.dim->Count());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i + 1);
    *st = std::move(all);
    return 0;
  }, 1);
}

int Server::ContextCopy(SessionId s, std::string_view from, std::string_view to, std::string_view dim) {
  return Guard([&]() -> int {
    Where w = Find(*impl_, s, dim);
    auto *src = StatusIn(w, from, false);
    if (!src) return 1;
    std::vector<int32_t> copy = src->values();
    *StatusIn(w, to, true) = std::move(copy);
    return 0;
  }, 1);
}

int Server::ContextAnd(SessionId s, std::string_view c1, std::string_view c2, std::string_view dim,
                       std::string_view result, int32_t *count) {
  return Combine(*impl_, s, c1, c2, dim, result, count, [](const Status &a, const Status &b) {
    std::unordered_set<int32_t> inB(b.begin(), b.end());
    Status r;
    for (int32_t v : a)
      if (inB.count(v)) r.push_back(v);
    return r;
  });
}

int Server::ContextOr(SessionId s, std::string_view c1, std::string_view c2, std::string_view dim,
                      std::string_view result, int32_t *count) {
  return Combine(*impl_, s, c1, c2, dim, result, count, [](const Status &a, const Status &b) {
    std::unordered_set<int32_t> inA(a.begin(), a.end());
    Status r = a;
    for (int32_t v : b)
      if (!inA.count(v)) r.push_back(v);
    return r;
  });
}

int Server::ContextExtractSave(SessionId s, std::string_view from, std::string_view dim, int32_t first,
                               int32_t count, std::string_view result) {
  return Guard([&]() -> int {
    Where w = Find(*impl_, s, dim);
    auto *src = StatusIn(w, from, false);
    if (!src || first < 1 || count < 0 ||
        static_cast<int64_t>(first) - 1 + count > static_cast<int64_t>(src->size()))
      return 1;
    // first 2 and count 3 take indexes 1 to 3. A count of 0 stores an empty status, and first may
    // then be one past the end.
    std::vector<int32_t> r(src->begin() + (first - 1), src->begin() + (first - 1 + count));
    *StatusIn(w, result, true) = std::move(r);
    return 0;
  }, 1);
}

int32_t Server::ContextLookupSubset(SessionId s, std::string_view c1, std::string_view dim, int32_t first,
                                    int32_t count, std::string_view c2) {
  return Guard([&]() -> int32_t {
    Where w = Find(*impl_, s, dim);
    auto *a = StatusIn(w, c1, false);
    auto *b = StatusIn(w, c2, false);
    if (!a || !b || first < 1 || count < 0) return -1;
    // A window that runs past the end is cut there, where ContextExtractSave refuses it.
    int64_t end = std::min<int64_t>(static_cast<int64_t>(first) - 1 + count, static_cast<int64_t>(a->size()));
    if (b->empty()) return first;
    int64_t at = first - 1, start = -1;
    // Looks for the values of c2 in the same order, gaps allowed, in one forward pass. With 5 3 8
    // 2 in c1, a window over all four and 3 2 in c2, start is 1 and the answer 2. For 2 3 the
    // answer is 0, as no 3 follows the 2.
    for (int32_t v : *b) {
      while (at < end && (*a)[at] != v) ++at;
      if (at >= end) return 0;
      if (start < 0) start = at;
      ++at;
    }
    return static_cast<int32_t>(start + 1);
  }, -1);
}

int32_t Server::ContextExtractReplace(SessionId s, std::string_view full, std::string_view dim, int32_t first,
                                      int32_t count, std::string_view extract) {
  return Guard([&]() -> int32_t {
    Where w = Find(*impl_, s, dim);
    auto *L = StatusIn(w, full, false);
    auto *X = StatusIn(w, extract, false);
    if (!L || !X || first < 1 || count < 0 ||
        static_cast<int64_t>(first) - 1 + count > static_cast<int64_t>(L->size()))
      return 0;
    // j counts the extract's values before the window, k those inside it; the window's values then
    // replace those k. With L 7 8 9 10 11, X 7 10, first 2 and count 2, the window is indexes 1 to
    // 2, j is 1 and k is 0. X becomes 7 8 9 10 and the answer is 2.
    const int64_t sIdx = first - 1, e = sIdx + count - 1;
    const int64_t m = static_cast<int64_t>(X->size());
    std::unordered_map<int32_t, int64_t> place;
    for (size_t i = 0; i < L->size(); ++i) place.emplace((*L)[i], static_cast<int64_t>(i));
    auto placeOf = [&](int32_t v) {
      auto it = place.find(v);
      return it == place.end() ? int64_t(-1) : it->second;
    };
    int64_t j = 0, k = 0;
    if (m > 0) {
      int64_t p1 = placeOf((*X)[0]);
      if (p1 < 0) return 0;
      int64_t pm = placeOf((*X)[m - 1]);
      if (pm < p1) return 0;
      if (p1 > e) {
        j = 0, k = 0;
      } else if (pm < sIdx) {
        j = m, k = 0;
      } else if (sIdx <= p1 && pm <= e) {
        j = 0, k = m;
      } else {
        // Here the extract crosses an edge of the window. Its places in the list must rise up to
        // the window's start; otherwise the answer is 0 and the extract stays unchanged.
        int64_t idx = 0, at = p1;
        while (at < sIdx && idx + 1 < m) {
          int64_t next = placeOf((*X)[idx + 1]);
          if (next <= at) return 0;
          ++idx, at = next;
        }
        j = p1 >= sIdx ? 0 : idx;
        if (at > e) {
          k = 0;
        } else if (pm <= e) {
          k = m - j;
        } else {
          k = 0;
          int64_t q = j, last = -1;
          // The extract goes on past the window, so its values inside are counted up to the first
          // one beyond e.
          while (q < m) {
            int64_t pq = placeOf((*X)[q]);
            if (pq <= last || pq > e) break;
            last = pq, ++k, ++q;
          }
        }
      }
    }
    // When k equals count the window is taken to be in the extract already, and only its place is
    // answered.
    if (k != count) {
      std::vector<int32_t> r(X->begin(), X->begin() + j);
      r.insert(r.end(), L->begin() + sIdx, L->begin() + sIdx + count);
      r.insert(r.end(), X->begin() + j + k, X->end());
      std::unordered_set<int32_t> seen;
      for (int32_t v : r)
        if (!seen.insert(v).second) return 0;  // the extract was not a part of the list
      *X = std::move(r);
    }
    return static_cast<int32_t>(j + 1);
  }, 0);
}

bool Server::HasContext(SessionId s, std::string_view ctx) const {
  auto it = impl_->sessions.find(s);
  return it != impl_->sessions.end() && it->second.find(ctx) != it->second.end();
}

int32_t Server::ContextGetCount(SessionId s, std::string_view ctx, std::string_view dim) {
  Where w = Find(*impl_, s, dim);
  auto *st = StatusIn(w, ctx, false);
  return st ? static_cast<int32_t>(st->size()) : -1;
}

}  // namespace kvserver
