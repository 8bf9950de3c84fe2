// The cells of one variable: packed element ids -> value. The entries sit side by side in one
// vector, in the order they were added, and an open-addressing table of 8-byte slots finds
// them. A script that writes 100,000 cells reads one slot and one entry per cell, and cells
// written in the order they were added are read in memory order, where a node-based map
// chased three scattered nodes per lookup. Iteration order is unspecified, as it was before.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kvserver.h"

namespace kvserver::detail {

// The hash of a cell key: eight bytes (two element ids) at a time, mixed.
struct CellKeyHash {
  static uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    return x ^ (x >> 33);
  }
  size_t operator()(const std::string &k) const noexcept {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ k.size();
    size_t i = 0;
    for (; i + 8 <= k.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, k.data() + i, 8);
      h = Mix(h ^ w);
    }
    if (i < k.size()) {
      uint64_t w = 0;
      std::memcpy(&w, k.data() + i, k.size() - i);
      h = Mix(h ^ w);
    }
    return static_cast<size_t>(h);
  }
};

class CellMap {
 public:
  using Entry = std::pair<std::string, Value>;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator find(const std::string &key) {
    const size_t s = SlotOf(key, Tag(key));
    return s == kNone ? end() : begin() + static_cast<std::ptrdiff_t>(IndexIn(slots_[s]));
  }
  const_iterator find(const std::string &key) const {
    const size_t s = SlotOf(key, Tag(key));
    return s == kNone ? end() : begin() + static_cast<std::ptrdiff_t>(IndexIn(slots_[s]));
  }

  // Adds the cell when the key is new; either way the entry of the key and whether it was added.
  // On a failed allocation nothing has changed.
  std::pair<iterator, bool> emplace(const std::string &key, const Value &value) {
    const uint32_t tag = Tag(key);
    const size_t s = SlotOf(key, tag);
    if (s != kNone) return {begin() + static_cast<std::ptrdiff_t>(IndexIn(slots_[s])), false};
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    entries_.emplace_back(key, value);
    Place(tag, entries_.size() - 1);
    return {end() - 1, true};
  }

  Value &operator[](const std::string &key) { return emplace(key, Value{}).first->second; }

  // Erasing moves the last entry into the gap: every other iterator is invalidated.
  void erase(iterator it) {
    const size_t index = static_cast<size_t>(it - begin());
    Unplace(SlotOfIndex(Tag(it->first), index));
    const size_t last = entries_.size() - 1;
    if (index != last) {
      const size_t s = SlotOfIndex(Tag(entries_[last].first), last);
      slots_[s] = Pack(TagIn(slots_[s]), index);
      entries_[index] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }
  size_t erase(const std::string &key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

 private:
  static constexpr size_t kNone = ~size_t{0};
  // A slot: the low 32 bits of the key's hash above, entry index + 1 below; 0 is empty. The
  // hash bits give the home slot (the table never exceeds 2^32 slots), so growing needs no
  // key read, and they tell most other keys apart without reading the entry.
  static uint64_t Pack(uint32_t tag, size_t index) { return (uint64_t{tag} << 32) | (index + 1); }
  static uint32_t TagIn(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
  static size_t IndexIn(uint64_t slot) { return static_cast<size_t>(slot & 0xFFFFFFFFu) - 1; }
  static uint32_t Tag(const std::string &key) { return static_cast<uint32_t>(CellKeyHash{}(key)); }

  size_t SlotOf(const std::string &key, uint32_t tag) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t s = tag & mask;; s = (s + 1) & mask) {
      const uint64_t slot = slots_[s];
      if (slot == 0) return kNone;
      if (TagIn(slot) == tag && entries_[IndexIn(slot)].first == key) return s;
    }
  }
  size_t SlotOfIndex(uint32_t tag, size_t index) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t want = Pack(tag, index);
    size_t s = tag & mask;
    while (slots_[s] != want) s = (s + 1) & mask;
    return s;
  }
  void Place(uint32_t tag, size_t index) {
    const size_t mask = slots_.size() - 1;
    size_t s = tag & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = Pack(tag, index);
  }
  // Empties slot s and shifts back the slots after it that would no longer be found.
  void Unplace(size_t s) {
    const size_t mask = slots_.size() - 1;
    size_t hole = s;
    for (size_t j = (s + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
      const size_t home = TagIn(slots_[j]) & mask;
      if (((j - home) & mask) >= ((j - hole) & mask)) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = 0;
  }
  // At most half the slots in use; the entries' room is reserved with the table, so adding
  // an entry never moves them. Built aside: a failed allocation changes nothing.
  void Grow() {
    std::vector<uint64_t> table(slots_.empty() ? 16 : slots_.size() * 2, 0);
    entries_.reserve(table.size() / 2);
    table.swap(slots_);
    for (uint64_t slot : table)
      if (slot != 0) Place(TagIn(slot), IndexIn(slot));
  }

  std::vector<uint64_t> slots_;
  std::vector<Entry> entries_;
};

}  // namespace kvserver::detail
