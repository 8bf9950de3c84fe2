// The entries of a handle list, in order. Contiguous like a vector, with two additions that
// keep the store linear where its users work at both ends of long lists (a variable with
// 100,000 paired lists as users, a heap's object list, a class directory): an erase moves
// the shorter side (the front by a start offset), and a list that is searched while long
// keeps a count of the entries that hold each record pointer, so that a search for a record
// held once runs in from both ends and stops at it. Nothing observable changes: positions,
// order and every search's answer (the first match) are those of a plain vector.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kvbdm.h>

namespace bdm {

struct ListEntry {
  HANDLE_REC_struct *rec;   // null for an empty entry
  uint32_t handle;          // rec's handle when it was entered (stale entries read as null)
  HANDLE_REC_struct *linkTarget;  // the user that a flag-1 insert registered, or null
  bool owned;               // the entry belongs to the list (lines of a text)
};

class EntryList {
 public:
  // A list is searched by counts once it holds this many entries.
  static constexpr std::size_t kCountFrom = 48;

  EntryList() = default;
  EntryList(const EntryList &) = delete;
  EntryList &operator=(const EntryList &) = delete;

  std::size_t size() const { return buf_.size() - head_; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return buf_.capacity(); }
  const ListEntry &operator[](std::size_t i) const { return buf_[head_ + i]; }
  const ListEntry *begin() const { return buf_.data() + head_; }
  const ListEntry *end() const { return buf_.data() + buf_.size(); }
  std::vector<ListEntry> Copy() const { return std::vector<ListEntry>(begin(), end()); }
  // Entries looked at by searches and moved by inserts and erases, since the list was made.
  uint64_t Steps() const { return steps_; }

  // Each may throw std::bad_alloc and then leaves the list as it was.
  void Insert(std::size_t pos, const ListEntry &e) {
    if (pos == 0 && head_ > 0) {
      buf_[--head_] = e;
    } else {
      steps_ += size() - pos;
      buf_.insert(buf_.begin() + std::ptrdiff_t(head_ + pos), e);
    }
    Count(e.rec, +1);
  }
  void Insert(std::size_t pos, std::size_t n, const ListEntry &e) {
    steps_ += size() - pos;
    buf_.insert(buf_.begin() + std::ptrdiff_t(head_ + pos), n, e);
    if (counts_ && e.rec) Count(e.rec, int64_t(n));
  }
  void Insert(std::size_t pos, const ListEntry *first, const ListEntry *last) {
    steps_ += size() - pos;
    buf_.insert(buf_.begin() + std::ptrdiff_t(head_ + pos), first, last);
    for (const ListEntry *e = first; counts_ && e != last; ++e) Count(e->rec, +1);
  }
  void Erase(std::size_t pos, std::size_t n = 1) {
    for (std::size_t i = pos; counts_ && i < pos + n; ++i) Count((*this)[i].rec, -1);
    const std::size_t after = size() - pos - n;
    auto first = buf_.begin() + std::ptrdiff_t(head_ + pos);
    if (pos < after) {  // the front is shorter: move it up and start later
      steps_ += pos;
      std::move_backward(buf_.begin() + std::ptrdiff_t(head_), first, first + std::ptrdiff_t(n));
      head_ += n;
      // The room in front never exceeds what is in use: compacting then is paid for by
      // the erases that made the room.
      if (head_ > 16 && head_ > size()) {
        steps_ += size();
        buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
      }
    } else {
      steps_ += after;
      buf_.erase(first, first + std::ptrdiff_t(n));
    }
    if (empty()) Clear();
  }
  void Set(std::size_t pos, const ListEntry &e) {
    Count((*this)[pos].rec, -1);
    buf_[head_ + pos] = e;
    Count(e.rec, +1);
  }
  void Clear() {
    buf_.clear();
    head_ = 0;
    counts_.reset();
  }
  // Moves every entry out, leaving the list empty.
  std::vector<ListEntry> Take() {
    std::vector<ListEntry> out;
    if (head_ == 0) out.swap(buf_);
    else out.assign(begin(), end());
    Clear();
    return out;
  }

  // The first position in [from, to) whose entry holds the pointer `rec` (not null) and that
  // `accept` takes, or -1.
  template <class Accept>
  int64_t Find(const HANDLE_REC_struct *rec, std::size_t from, std::size_t to, Accept accept) {
    if (!counts_ && size() >= kCountFrom) BuildCounts();
    if (counts_) {
      auto it = counts_->find(rec);
      if (it == counts_->end()) return -1;
      if (it->second == 1) {
        // Held once: the first entry that holds it, from either end, is the only one.
        for (std::size_t lo = from, hi = to; lo < hi;) {
          ++steps_;
          if ((*this)[lo].rec == rec) return accept((*this)[lo]) ? int64_t(lo) : -1;
          ++lo;
          if (lo < hi && (*this)[--hi].rec == rec) return accept((*this)[hi]) ? int64_t(hi) : -1;
        }
        return -1;
      }
    }
    for (std::size_t i = from; i < to; ++i) {
      ++steps_;
      const ListEntry &e = (*this)[i];
      if (e.rec == rec && accept(e)) return int64_t(i);
    }
    return -1;
  }

  // True when the counts (if any) agree with the entries.
  bool CountsSound() const {
    if (!counts_) return true;
    std::unordered_map<const HANDLE_REC_struct *, uint64_t> fresh;
    for (const ListEntry &e : *this)
      if (e.rec) ++fresh[e.rec];
    return fresh == *counts_;
  }

 private:
  using Counts = std::unordered_map<const HANDLE_REC_struct *, uint64_t>;

  void BuildCounts() {
    try {
      auto c = std::make_unique<Counts>();
      c->reserve(size() * 2);
      for (const ListEntry &e : *this)
        if (e.rec) ++(*c)[e.rec];
      counts_ = std::move(c);
    } catch (...) {
      counts_.reset();  // searched from the front, as without counts
    }
  }
  // The counts are a help, never needed: one that cannot be kept is dropped.
  void Count(const HANDLE_REC_struct *rec, int64_t by) {
    if (!counts_ || !rec) return;
    try {
      auto it = counts_->try_emplace(rec, 0).first;
      it->second = uint64_t(int64_t(it->second) + by);
      if (it->second == 0) counts_->erase(it);
    } catch (...) {
      counts_.reset();
    }
  }

  std::vector<ListEntry> buf_;
  std::size_t head_ = 0;  // entries start here
  std::unique_ptr<Counts> counts_;
  uint64_t steps_ = 0;
};

}  // namespace bdm
