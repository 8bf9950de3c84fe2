// Module EDMIL, set operations: intersection and union of two lists (list 1's order, the
// counted rule for values the result flags allow twice, the set rule otherwise, NA dropped
// unless allowed) and the extraction of a window. The local algorithms run in one pass over
// each operand with counts per position, giving exactly the results of the entry-by-entry
// matching they replace. Server operands are read through local copies, so that no operand
// is moved, reordered or stripped of its duplicates for a combination.
#include <algorithm>
#include <cstring>
#include <vector>

#include <kvkdc.h>

#include "il.h"

using namespace edm;
using namespace edm::il;

namespace {

constexpr uint16_t kAnd = 88, kOr = 89, kExtract = 90;

void Failed(int16_t k, uint16_t message, uint16_t fid, uint16_t site) { ReportCall(k, message, Loc(fid, site)); }

bool IsPlainAll(const HANDLE_REC_struct *l) {
  return IsAllForm(l) && Has(l, kPos) && !Has(l, kDup) && !Has(l, kNA);
}

// The entries of a local or all-form list, in order.
std::vector<int32_t> EntriesOf(HANDLE_REC_struct *l) {
  const int32_t n = EDM_IndexListGetCount(l);
  std::vector<int32_t> out(static_cast<size_t>(n > 0 ? n : 0));
  if (IsAllForm(l)) {
    for (int32_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = i;
  } else if (const int32_t *e = LocalEntries(l)) {
    out.assign(e, e + n);
  }
  return out;
}

// Counts per non-negative value: a table over the positions when they are dense (a
// dimension's), else over the distinct values, found by binary search.
class Counts {
 public:
  explicit Counts(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
    int64_t top = -1;
    for (int32_t v : a) top = std::max<int64_t>(top, v);
    for (int32_t v : b) top = std::max<int64_t>(top, v);
    dense_ = top < int64_t(4) * int64_t(a.size() + b.size()) + 1024;
    if (dense_) {
      table_.assign(static_cast<size_t>(top + 1), 0);
      return;
    }
    for (int32_t v : a) if (v >= 0) keys_.push_back(v);
    for (int32_t v : b) if (v >= 0) keys_.push_back(v);
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    table_.assign(keys_.size(), 0);
  }
  int32_t &operator[](int32_t v) {
    if (dense_) return table_[static_cast<size_t>(v)];
    return table_[static_cast<size_t>(std::lower_bound(keys_.begin(), keys_.end(), v) - keys_.begin())];
  }

 private:
  bool dense_ = false;
  std::vector<int32_t> keys_;
  std::vector<int32_t> table_;
};

// A new local list of list 1's dimension holding `entries`; null after the report at `site`
// (creation) or `appendSite`.
HANDLE_REC_struct *MakeResult(HANDLE_REC_struct *l1, uint16_t flags, uint32_t heap, const std::vector<int32_t> &entries,
                              uint16_t fid, uint16_t site, uint16_t appendSite) {
  HANDLE_REC_struct *r = EDM_IndexListCreate(EDM_IndexListGetDim(l1), flags, heap, 0, 0, 0);
  if (r == nullptr) {
    Failed(kind::Rule, 57, fid, site);
    return nullptr;
  }
  if (!entries.empty() &&
      !Store(r, Heap_RecordInsert(HeapOf(r), Array(r), -1, static_cast<int32_t>(entries.size()), entries.data()))) {
    Failed(kind::Rule, 64, fid, appendSite);
    (void)DMIndexListObj::ObjDestroy(r);
    return nullptr;
  }
  return r;
}

// The set rule alone (no duplicates, no NA allowed): one mark per position. `out` gets the
// result of the intersection (isAnd) or of the union; false when the values are not dense.
bool SetRuleFast(const std::vector<int32_t> &a, const std::vector<int32_t> &b, bool isAnd, std::vector<int32_t> &out) {
  int64_t top = -1;
  for (int32_t v : a) top = std::max<int64_t>(top, v);
  for (int32_t v : b) top = std::max<int64_t>(top, v);
  if (top >= int64_t(4) * int64_t(a.size() + b.size()) + 1024) return false;
  constexpr uint8_t kInB = 1, kTaken = 2;
  std::vector<uint8_t> mark(static_cast<size_t>(top + 1), 0);
  out.clear();
  if (isAnd) {
    if (a.empty() || b.empty()) return true;
    for (int32_t v : b)
      if (v >= 0) mark[static_cast<size_t>(v)] = kInB;
    out.reserve(std::min(a.size(), b.size()));
    for (int32_t v : a) {
      if (v < 0) continue;
      uint8_t &m = mark[static_cast<size_t>(v)];
      if (m == kInB) {
        out.push_back(v);
        m = kTaken;
      }
    }
    return true;
  }
  out.reserve(a.size() + b.size());
  for (const std::vector<int32_t> *side : {&a, &b})
    for (int32_t v : *side) {
      if (v < 0) continue;
      uint8_t &m = mark[static_cast<size_t>(v)];
      if (m == 0) {
        out.push_back(v);
        m = kTaken;
      }
    }
  return true;
}

HANDLE_REC_struct *AndLocal(HANDLE_REC_struct *l1, HANDLE_REC_struct *l2, uint16_t flags, uint32_t heap) {
  const std::vector<int32_t> a = EntriesOf(l1), b = EntriesOf(l2);
  std::vector<int32_t> out;
  const bool dup = flags & kDup, na = flags & kNA;
  if (!dup && !na && SetRuleFast(a, b, true, out)) return MakeResult(l1, flags, heap, out, kAnd, 12, 16);
  if (!a.empty() && !b.empty()) {
    Counts left(a, b), taken(a, b);
    int32_t naLeft = 0;
    for (int32_t v : b) {
      if (v == -1) ++naLeft;
      else if (v >= 0) ++left[v];
    }
    for (int32_t v : a) {
      if (v == -1) {
        if (na && naLeft > 0) out.push_back(v), --naLeft;
      } else if (v >= 0 && left[v] > 0) {
        if (dup) out.push_back(v), --left[v];  // matched one to one
        else if (taken[v]++ == 0) out.push_back(v);  // once, at its first place
      }
    }
  }
  return MakeResult(l1, flags, heap, out, kAnd, 12, dup ? 14 : 16);
}

// The operand's duplicates and NA entries fit the flags, so a copy of it is the union.
bool Fits(HANDLE_REC_struct *l, uint16_t flags) {
  return (!Has(l, kDup) || (flags & kDup)) && (!Has(l, kNA) || (flags & kNA));
}

HANDLE_REC_struct *OrLocal(HANDLE_REC_struct *l1, HANDLE_REC_struct *l2, uint16_t flags, uint32_t heap) {
  bool watch = false;
  if (flags & kAll) {
    flags = kPos;
    watch = EDM_IndexListGetDim(l1) != nullptr;
  }
  const int32_t c1 = EDM_IndexListGetCount(l1), c2 = EDM_IndexListGetCount(l2);
  if (c1 == 0 && Fits(l2, flags)) return EDM_IndexListCopy(l2, flags, heap);
  if (c2 == 0 && Fits(l1, flags)) return EDM_IndexListCopy(l1, flags, heap);
  const std::vector<int32_t> a = EntriesOf(l1), b = EntriesOf(l2);
  const bool dup = flags & kDup, na = flags & kNA;
  std::vector<int32_t> out;
  if (!watch && !dup && !na && SetRuleFast(a, b, false, out)) return MakeResult(l1, flags, heap, out, kOr, 13, 17);
  Counts in2(a, b), matched(a, b), held(a, b);
  int32_t na2 = 0, naMatched = 0;
  for (int32_t v : b) {
    if (v == -1) ++na2;
    else if (v >= 0) ++in2[v];
  }
  out.reserve(a.size() + b.size());
  int64_t lastSet = -1;
  auto setAppend = [&](int32_t v) {
    if (held[v]++ != 0) return;
    out.push_back(v);
    if (v <= lastSet) watch = false;
    lastSet = v;
  };
  // Pass 1: list 1; a counted entry uses up the first equal entry of list 2.
  for (int32_t v : a) {
    if (v == -1) {
      if (!na) continue;
      out.push_back(v);
      if (naMatched < na2) ++naMatched;
    } else if (v >= 0) {
      if (dup) {
        out.push_back(v);
        if (matched[v] < in2[v]) ++matched[v];
      } else {
        setAppend(v);
      }
    }
  }
  // Pass 2: what list 2 has left, in its order.
  for (int32_t v : b) {
    if (v == -1) {
      if (!na) continue;
      if (naMatched > 0) --naMatched;
      else out.push_back(v);
    } else if (v >= 0) {
      if (dup) {
        if (matched[v] > 0) --matched[v];
        else out.push_back(v);
      } else {
        setAppend(v);
      }
    }
  }
  HANDLE_REC_struct *r = MakeResult(l1, flags, heap, out, kOr, 13, dup ? 15 : 17);
  if (r == nullptr) return nullptr;
  HANDLE_REC_struct *dim = EDM_IndexListGetDim(l1);
  if (watch && dim && static_cast<int32_t>(out.size()) == EDM_DimGetCount(dim) && EDM_IndexListSelectAll(r) != 0) {
    Failed(kind::Rule, 67, kOr, 20);
    (void)DMIndexListObj::ObjDestroy(r);
    return nullptr;
  }
  return r;
}

// A local stand-in for a server operand: a copy with its entries, destroyed with this.
class LocalOperand {
 public:
  explicit LocalOperand(HANDLE_REC_struct *l) : list_(l) {
    if (IsServerForm(l)) {
      copy_ = EDM_IndexListCopy(l, static_cast<uint16_t>(l->classFlags & ~(kContext | kAuto | kAll)), l->heap);
      list_ = copy_;
    }
  }
  ~LocalOperand() {
    if (copy_) (void)DMIndexListObj::ObjDestroy(copy_);
  }
  LocalOperand(const LocalOperand &) = delete;
  LocalOperand &operator=(const LocalOperand &) = delete;
  HANDLE_REC_struct *get() const { return list_; }

 private:
  HANDLE_REC_struct *list_;
  HANDLE_REC_struct *copy_ = nullptr;
};

HANDLE_REC_struct *Combine(HANDLE_REC_struct *l1, HANDLE_REC_struct *l2, uint16_t flags, uint32_t heap, bool isAnd) {
  if (!IsList(l1) || !IsList(l2)) return nullptr;
  // 1.
  flags &= 0xF801;
  const bool wantServer = flags & kContext, wantAuto = flags & kAuto;
  flags &= static_cast<uint16_t>(~(kAuto | kContext));
  HANDLE_REC_struct *result = nullptr;
  // 2. two lists of every element
  if (IsAllForm(l1) && IsAllForm(l2) &&
      (isAnd ? IsPlainAll(l1) && IsPlainAll(l2) : IsPlainAll(l1) || IsPlainAll(l2))) {
    result = EDM_IndexListCreate(EDM_IndexListGetDim(l1), static_cast<uint16_t>((flags & ~kAll) | kPos), heap, 0, 0, 0);
    if (result == nullptr || !MakeAll(result, Loc(kAnd, 11))) {
      if (result) (void)DMIndexListObj::ObjDestroy(result);
      Failed(kind::Rule, 57, kAnd, 11);
      return nullptr;
    }
    if (wantServer && !wantAuto && EDM_IndexListToContext(result) > 0) {
      (void)DMIndexListObj::ObjDestroy(result);
      return nullptr;
    }
  } else {
    // 3-4. locally, over local copies of server operands; the result goes to the server
    // when it was asked to live there.
    LocalOperand a(l1), b(l2);
    if (a.get() == nullptr || b.get() == nullptr) return nullptr;
    result = isAnd ? AndLocal(a.get(), b.get(), flags, heap) : OrLocal(a.get(), b.get(), flags, heap);
    if (result == nullptr) return nullptr;
    if (wantServer && !wantAuto &&
        (EDM_IndexListToContext(result) > 0 || !IsServerForm(result))) {
      (void)DMIndexListObj::ObjDestroy(result);
      return nullptr;
    }
  }
  // 5.
  if (wantAuto) {
    result->classFlags |= kAuto;
    if (EDM_IndexListConvert(result, DM_THRESHOLD_CREATE) > 0) {
      (void)DMIndexListObj::ObjDestroy(result);
      return nullptr;
    }
  }
  return result;
}

}  // namespace

KVEDM_API HANDLE_REC_struct *EDM_IndexListAnd(HANDLE_REC_struct *l1, HANDLE_REC_struct *l2, uint16_t flags,
                                              uint32_t heap) {
  return Combine(l1, l2, flags, heap, true);
}

KVEDM_API HANDLE_REC_struct *EDM_IndexListOr(HANDLE_REC_struct *l1, HANDLE_REC_struct *l2, uint16_t flags,
                                             uint32_t heap) {
  return Combine(l1, l2, flags, heap, false);
}

KVEDM_API HANDLE_REC_struct *EDM_IndexListExtract(HANDLE_REC_struct *list, int32_t start, int32_t count,
                                                  uint32_t heap) {
  if (!IsList(list)) return nullptr;
  // 1. the window
  const int32_t t = EDM_IndexListGetCount(list);
  if (count < 0 || int64_t(start) + count > t) count = t - start;
  // 2. the result, in the source's form
  const bool local = !IsServerForm(list);
  const uint16_t flags = static_cast<uint16_t>(list->classFlags & ~kAll);
  HANDLE_REC_struct *r = EDM_IndexListCreate(EDM_IndexListGetDim(list), local ? flags & ~kAuto : flags, heap, 0, 0, 0);
  if (r == nullptr) {
    Failed(kind::Rule, 57, kExtract, 10);
    return nullptr;
  }
  if (local && (flags & kAuto)) r->classFlags |= kAuto;
  bool ok = true;
  if (start >= 0 && start < t && count > 0) {
    if (IsAllForm(list)) {
      // 4. every element, or a run of positions written at once
      if (start == 0 && count == t) {
        ok = MakeAll(r, Loc(kExtract, 30));
      } else if (Store(r, Heap_RecordExpand(HeapOf(r), Array(r), -1, count, nullptr))) {
        int32_t *e = LocalEntries(r);
        for (int32_t i = 0; e && i < count; ++i) e[i] = start + i;
      } else {
        Failed(kind::Rule, 64, kExtract, 30);
        ok = false;
      }
    } else if (!local) {
      // 5.
      ContextName from(list), to(r);
      DimName a(EDM_IndexListGetDim(list)), b(EDM_IndexListGetDim(r));
      if (!a || !b || std::strcmp(a.get(), b.get()) != 0 ||
          KDC_ContextStatusExtractSave(from.get(), a.get(), start + 1, count, to.get()) != 0) {
        Failed(kind::Context, 12, kExtract, 21);
        ok = false;
      } else {
        ok = EDM_IndexListSetContextCount(r, count) == 0;
      }
    } else if (!Store(r, Heap_RecordCopy(HeapOf(r), Array(list), start + kFirstEntry, count, Array(r), -1))) {
      // 6.
      Failed(kind::Memory, 30, kExtract, 11);
      ok = false;
    }
  }
  // 7.
  if (ok && Has(r, kAuto) && EDM_IndexListConvert(r, DM_THRESHOLD_CREATE) != 0) ok = false;
  if (!ok) {
    (void)DMIndexListObj::ObjDestroy(r);
    return nullptr;
  }
  return r;
}
