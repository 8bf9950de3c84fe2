// The error stack's operations; the highest severity is kept equal to the unsigned maximum
// over the entries at every step.
#include "stack.h"

namespace eh {

int16_t ErrorStack::push(ErrorEntry &&e) {
  if (!admits(e.severity)) return EH_FILTERED;
  if (full()) return -1;
  entries_.push_back(std::move(e));
  if (entries_.back().severity > highest_) highest_ = entries_.back().severity;
  return static_cast<int16_t>(entries_.size() - 1);
}

ErrorEntry ErrorStack::pop() {
  ErrorEntry e = std::move(entries_.back());
  entries_.pop_back();
  recomputeHighest();
  return e;
}

ErrorEntry *ErrorStack::at(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  return &entries_[static_cast<std::size_t>(index)];
}

const ErrorEntry *ErrorStack::at(int32_t index) const {
  return const_cast<ErrorStack *>(this)->at(index);
}

int16_t ErrorStack::removeAt(int32_t index) {
  if (!at(index)) return -1;
  entries_.erase(entries_.begin() + index);
  recomputeHighest();
  return 0;
}

std::size_t ErrorStack::removeMarked(std::size_t start,
                                     const std::vector<char, Alloc<char>> &doomed) {
  // One pass, so stripping a long stack is linear; the result equals removing the marked
  // entries one by one.
  std::size_t out = start;
  for (std::size_t i = start; i < entries_.size(); ++i) {
    if (i - start < doomed.size() && doomed[i - start]) continue;
    if (out != i) entries_[out] = std::move(entries_[i]);
    ++out;
  }
  std::size_t removed = entries_.size() - out;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(out), entries_.end());
  if (removed) recomputeHighest();
  return removed;
}

void ErrorStack::removeAll() {
  std::vector<ErrorEntry, Alloc<ErrorEntry>>().swap(entries_);
  highest_ = 0;
}

uint16_t ErrorStack::recomputeHighest() {
  uint16_t h = 0;
  for (const ErrorEntry &e : entries_)
    if (e.severity > h) h = e.severity;
  highest_ = h;
  return h;
}

const char *ErrorStack::validate() const {
  uint16_t h = 0;
  for (const ErrorEntry &e : entries_) {
    if (const char *why = eh::validate(e, true)) return why;
    if (e.severity > h) h = e.severity;
  }
  if (h != highest_) return "highest severity is not the maximum of the entries";
  return nullptr;
}

}  // namespace eh
