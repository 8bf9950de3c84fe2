// Module EDMIL, subsets and paging: the search for a list as an ordered subsequence of a
// window of another, where a window of a full list falls in an extract of it (a page), and
// writing the window back into the extract. A list held on the server is read where it
// stands: it holds no value twice, so the place of a value is one lookup of the context
// library, and a page of a long server list costs one lookup per page entry, never a move.
#include <cstring>
#include <optional>
#include <vector>

#include <kvkdc.h>

#include "il.h"

using namespace edm;
using namespace edm::il;

namespace {

constexpr uint16_t kReplace = 92, kSubset = 93, kLocate = 91;

// Read access to a list in any form: its count, entry i, and the first place at or after
// `from` that holds a value.
class Reader {
 public:
  explicit Reader(HANDLE_REC_struct *l) : list_(l), count_(EDM_IndexListGetCount(l)) {
    if (IsLocalForm(l)) local_ = LocalEntries(l);
    if (IsServerForm(l)) {
      ctx_.emplace(l);
      dim_.emplace(EDM_IndexListGetDim(l));
    }
  }
  int32_t Count() const { return count_; }
  bool Ok() const { return !IsServerForm(list_) || (dim_ && *dim_); }
  int32_t At(int32_t i) const {
    if (local_) return local_[i];
    if (IsAllForm(list_)) return i;
    return KDC_ContextStatusGetNth(ctx_->get(), dim_->get(), i + 1) - 1;
  }
  int32_t PlaceAfter(int32_t v, int32_t from) const {
    if (from < 0) from = 0;
    if (IsAllForm(list_)) return v >= from && v < count_ ? v : -1;
    if (!local_ && IsServerForm(list_)) {
      if (v < 0) return -1;  // a context holds no NA
      const int32_t p = KDC_ContextStatusLookup(ctx_->get(), dim_->get(), v + 1) - 1;
      return p >= from ? p : -1;
    }
    for (int32_t i = from; i < count_; ++i)
      if (local_[i] == v) return i;
    return -1;
  }

 private:
  HANDLE_REC_struct *list_;
  int32_t count_;
  const int32_t *local_ = nullptr;
  std::optional<ContextName> ctx_;  // a server list's names, held for the reader's life
  std::optional<DimName> dim_;
};

int32_t CutWindow(int32_t start, int32_t n, int32_t t) {
  return (n < 0 || int64_t(start) + n > t) ? t - start : n;
}

// The locate step: the index in X of its first entry inside the window, and that count.
int32_t Locate(HANDLE_REC_struct *L, int32_t s, int32_t n, HANDLE_REC_struct *X, int32_t g, int32_t *count) {
  if (count) *count = 0;
  if (g == -1) return 0;
  if (X == L || (IsAllForm(X) && IsAllForm(L))) {
    if (count) *count = n;
    return s;
  }
  Reader l(L), x(X);
  if (!l.Ok() || !x.Ok()) return -2;
  const int32_t m = x.Count();
  const int64_t e = int64_t(s) + n - 1;
  const int32_t p1 = l.PlaceAfter(x.At(0), 0);
  if (p1 < 0) return -2;
  if (p1 > e) return 0;
  int32_t pm = p1;
  if (m > 1) {
    if (!Has(L, kDup)) {
      pm = l.PlaceAfter(x.At(m - 1), p1 + 1);
    } else {
      for (int32_t i = 1; i < m && pm >= 0; ++i) pm = l.PlaceAfter(x.At(i), pm + 1);
    }
    if (pm < 0) return -2;
  }
  if (pm < s) {
    return m;
  }
  if (s <= p1 && pm <= e) {
    if (count) *count = m;
    return 0;
  }
  int32_t j = 0, at = p1;
  while (at < s && j + 1 < m) {
    ++j;
    at = l.PlaceAfter(x.At(j), at + 1);
    if (at < 0) return -2;
  }
  int32_t k = 0;
  if (at > e) {
    k = 0;
  } else if (pm <= e) {
    k = m - j;
  } else {
    for (int32_t q = j, pl = at; q < m && pl >= 0 && pl <= e;) {
      ++k;
      if (++q < m) pl = l.PlaceAfter(x.At(q), pl + 1);
    }
  }
  if (count) *count = k;
  return j;
}

int32_t SubsetPosition(HANDLE_REC_struct *L, HANDLE_REC_struct *X) {
  return EDM_IndexListGetCount(X) > 0 ? EDM_IndexListLookupSubset(L, 0, -1, X, 0) : -1;
}

// Writes the window's n entries into the local extract X at j in place of its k entries:
// the new ones go in first, so that a failure changes nothing.
bool LocalReplace(HANDLE_REC_struct *L, int32_t s, int32_t n, HANDLE_REC_struct *X, int32_t j, int32_t k) {
  DropEntryIndex(X);
  if (IsAllForm(X) && !MakeExplicit(X, Loc(kReplace, 11))) return false;
  if (IsLocalForm(L)) {
    if (!Store(X, Heap_RecordCopy(HeapOf(X), Array(L), s + kFirstEntry, n, Array(X), j + kFirstEntry))) {
      ReportCall(kind::Rule, 64, Loc(kReplace, 11));
      return false;
    }
  } else {
    Reader l(L);
    std::vector<int32_t> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      window[static_cast<size_t>(i)] = l.At(s + i);
      if (window[static_cast<size_t>(i)] < 0) {
        ReportCall(kind::Rule, 64, Loc(kReplace, 11));
        return false;
      }
    }
    if (!Store(X, Heap_RecordInsert(HeapOf(X), Array(X), j + kFirstEntry, n, window.data()))) {
      ReportCall(kind::Rule, 64, Loc(kReplace, 11));
      return false;
    }
  }
  if (k > 0 && !Heap_RecordDelete(Array(X), j + n + kFirstEntry, k)) {
    ReportCall(kind::Rule, 59, Loc(kReplace, 10));
    return false;
  }
  return true;
}

int32_t Replace(HANDLE_REC_struct *L, int32_t s, int32_t n, HANDLE_REC_struct *X, int32_t g) {
  const bool xAuto = Has(X, kAuto);
  X->classFlags &= static_cast<uint16_t>(~kAuto);
  int32_t result = -2;
  if (!IsServerForm(X)) {
    int32_t k = 0;
    const int32_t j = Locate(L, s, n, X, g, &k);
    if (j >= 0) result = (k == n || LocalReplace(L, s, n, X, j, k)) ? j : -2;
  } else {
    // On the server: the full list goes up for the call when it is local, and comes back.
    const bool lLocal = !IsServerForm(L), lAll = IsAllForm(L);
    if (!lLocal || (EDM_IndexListToContext(L) <= 0 && IsServerForm(L))) {
      ContextName lc(L), xc(X);
      DimName a(EDM_IndexListGetDim(L)), b(EDM_IndexListGetDim(X));
      if (a && b && std::strcmp(a.get(), b.get()) == 0) {
        const int32_t p = KDC_ContextStatusExtractReplace(lc.get(), a.get(), s + 1, n, xc.get());
        const int32_t c = p >= 1 ? KDC_ContextStatusGetCount(xc.get(), a.get()) : -1;
        if (c >= 0 && EDM_IndexListSetContextCount(X, c) == 0) result = p - 1;
      }
      if (lLocal && (EDM_IndexListToLocal(L) > 0 || IsServerForm(L))) result = -2;
      // A list of all elements comes back as such, not as its entries.
      if (lAll && IsLocalForm(L) && !MakeAll(L, Loc(kReplace, 11))) result = -2;
    }
  }
  if (xAuto && IsList(X)) {
    X->classFlags |= kAuto;
    if (result >= 0 && EDM_IndexListConvert(X, DM_THRESHOLD_GROW) > 0) result = -2;
  }
  return result;
}

}  // namespace

KVEDM_API int32_t EDM_IndexListLookupSubset(HANDLE_REC_struct *l1, int32_t start, int32_t n, HANDLE_REC_struct *l2,
                                            int16_t report) {
  if (!IsList(l1) || !IsList(l2)) return -2;
  const int32_t t = EDM_IndexListGetCount(l1);
  n = CutWindow(start, n, t);
  int32_t found = -1;
  if (l1 == l2 || (IsAllForm(l1) && IsAllForm(l2))) {
    if (start == 0 && n == t) found = 0;
  } else if (start >= 0 && start < t && n >= EDM_IndexListGetCount(l2)) {
    Reader a(l1), b(l2);
    if (!a.Ok() || !b.Ok()) return -2;
    const int32_t m = b.Count();
    const int64_t end = int64_t(start) + n;
    if (m == 0) {
      found = start;  // an empty list stands at the start of any window
    } else {
      // The greedy forward search: each entry after the place of the one before.
      int32_t at = start - 1, first = -1, i = 0;
      for (; i < m; ++i) {
        at = a.PlaceAfter(b.At(i), at + 1);
        if (at < 0 || at >= end) break;
        if (i == 0) first = at;
      }
      if (i == m) found = first;
    }
  }
  if (found < 0 && report) Report(kind::Rule, 26, Loc(kSubset, 10), kClassInner, kSevWarning);
  return found;
}

KVEDM_API int32_t EDM_IndexListExtractLocate(HANDLE_REC_struct *full, int32_t start, int32_t n,
                                             HANDLE_REC_struct *extract, int32_t *count) {
  if (count) *count = 0;
  if (!IsList(full) || !IsList(extract)) return -2;
  n = CutWindow(start, n, EDM_IndexListGetCount(full));
  return Locate(full, start, n, extract, SubsetPosition(full, extract), count);
}

KVEDM_API int32_t EDM_IndexListExtractReplace(HANDLE_REC_struct *full, int32_t start, int32_t n,
                                              HANDLE_REC_struct *extract) {
  if (!IsList(full) || !IsList(extract)) return -2;
  n = CutWindow(start, n, EDM_IndexListGetCount(full));
  return Replace(full, start, n, extract, SubsetPosition(full, extract));
}

// ---- the checked entry points ----------------------------------------------------------------------

namespace {


// The checks paging shares (sites 0-6); the subsequence position, or -3 after a report.
int32_t PagingChecks(uint32_t fullHandle, int32_t start, int32_t n, uint32_t extractHandle, uint16_t fid,
                     HANDLE_REC_struct *&L, HANDLE_REC_struct *&X) {
  L = EDM_IsIndexList(fullHandle);
  if (L == nullptr || EDM_IndexListGetDim(L) == nullptr || Has(L, kDup)) {
    ReportCheckAt(kind::Bad, 6, fid, 0);
    return -3;
  }
  if (n == 0) {
    ReportCheckAt(kind::Bad, 42, fid, 1);
    return -3;
  }
  if (start < 0 || start >= EDM_IndexListGetCount(L)) {
    ReportCheckAt(kind::Bad, 36, fid, 2);
    return -3;
  }
  X = EDM_IsIndexList(extractHandle);
  constexpr uint16_t kFree = kAll | kAuto | kContext;
  if (X == nullptr || X == L || (X->classFlags & ~kFree) != (L->classFlags & ~kFree)) {
    ReportCheckAt(kind::Bad, 6, fid, 3);
    return -3;
  }
  HANDLE_REC_struct *xd = EDM_IndexListGetDim(X);
  if (xd != nullptr && xd != EDM_IndexListGetDim(L)) {
    ReportCheckAt(kind::Bad, 6, fid, 4);
    return -3;
  }
  if (EDM_IndexListGetCount(X) == 0) return -1;
  const int32_t g = EDM_IndexListLookupSubset(L, 0, -1, X, 0);
  if (g == -1) {
    Report(kind::Rule, 40, Loc(fid, 5), kClassInner, kSevError);
    return -3;
  }
  if (g < 0) {
    ReportCall(kind::Rule, 93, Loc(fid, 6));
    return -3;
  }
  return g;
}

}  // namespace

KVEDM_API int32_t DM_IndexListExtractLocate(uint32_t full, int32_t start, int32_t n, uint32_t extract, int32_t *count) {
  if (count) *count = 0;
  HANDLE_REC_struct *L = nullptr, *X = nullptr;
  const int32_t g = PagingChecks(full, start, n, extract, kLocate, L, X);
  if (g == -3) return -2;
  return Locate(L, start, CutWindow(start, n, EDM_IndexListGetCount(L)), X, g, count);
}

KVEDM_API int32_t DM_IndexListExtractReplace(uint32_t full, int32_t start, int32_t n, uint32_t extract) {
  HANDLE_REC_struct *L = nullptr, *X = nullptr;
  const int32_t g = PagingChecks(full, start, n, extract, kReplace, L, X);
  if (g == -3) return -2;
  return Replace(L, start, CutWindow(start, n, EDM_IndexListGetCount(L)), X, g);
}

KVEDM_API int32_t DM_IndexListLookupSubset(uint32_t list1, int32_t start, int32_t n, uint32_t list2, int16_t report) {
  HANDLE_REC_struct *l1 = EDM_IsIndexList(list1);
  if (l1 == nullptr || EDM_IndexListGetDim(l1) == nullptr) {
    ReportCheckAt(kind::Bad, 6, kSubset, 0);
    return -2;
  }
  if (start < 0) {
    ReportCheckAt(kind::Bad, 36, kSubset, 1);
    return -2;
  }
  if (n == 0) {
    ReportCheckAt(kind::Bad, 42, kSubset, 2);
    return -2;
  }
  HANDLE_REC_struct *l2 = EDM_IsIndexList(list2);
  if (l2 == nullptr) {
    ReportCheckAt(kind::Bad, 6, kSubset, 5);
    return -2;
  }
  HANDLE_REC_struct *d2 = EDM_IndexListGetDim(l2);
  if (d2 != nullptr && d2 != EDM_IndexListGetDim(l1)) {
    ReportCheckAt(kind::Bad, 6, kSubset, 6);
    return -2;
  }
  return EDM_IndexListLookupSubset(l1, start, n, l2, report);
}
