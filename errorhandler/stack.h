// The error stack of one process: its entries (index 0 the oldest), the highest severity
// code among them and the severity filter below which errors are not stored.
#pragma once
#include <vector>

#include "entry.h"

namespace eh {

class ErrorStack {
 public:
  std::size_t count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Whether an error of this code passes the filter (compared unsigned).
  bool admits(uint16_t severity) const { return severity >= filter_; }

  // Whether the stack holds as many errors as its 16-bit indexes can name.
  bool full() const { return entries_.size() >= EH_MAX_ERRORS; }

  // Appends the entry as the newest; the index of the new entry, -2 below the filter or -1
  // on a full stack (the entry is then not taken).
  int16_t push(ErrorEntry &&e);

  // Detaches the newest entry; the stack must not be empty.
  ErrorEntry pop();

  // The entry at `index`, or null when the index is out of range.
  ErrorEntry *at(int32_t index);
  const ErrorEntry *at(int32_t index) const;
  const std::vector<ErrorEntry, Alloc<ErrorEntry>> &entries() const { return entries_; }

  // 0, or -1 for an index out of range (nothing changed).
  int16_t removeAt(int32_t index);

  // Removes the entries from `start` on whose mark in `doomed` (indexed from `start`) is
  // set, keeping the order of the rest; the number removed. Cannot fail.
  std::size_t removeMarked(std::size_t start, const std::vector<char, Alloc<char>> &doomed);

  void removeAll();
  uint16_t recomputeHighest();
  uint16_t highest() const { return highest_; }
  uint16_t filter() const { return filter_; }
  uint16_t setFilter(uint16_t f) {
    uint16_t old = filter_;
    filter_ = f;
    return old;
  }

  const char *validate() const;

 private:
  std::vector<ErrorEntry, Alloc<ErrorEntry>> entries_;
  uint16_t highest_ = 0;
  uint16_t filter_ = 0;
};

}  // namespace eh
