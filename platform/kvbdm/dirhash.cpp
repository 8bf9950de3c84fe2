// The hash of a directory's names: open addressing with linear probing over a table at most
// half full, removals by moving the following slots back (no tombstones, so a long life of
// renames never slows the probes), and a dense array of keys.
#include "dirhash.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bdm {

namespace {

constexpr std::size_t kMinSlots = 16;

// Eight bytes at a time, then a full avalanche: names share long prefixes ("N0000123",
// "_EXPR12"), so every byte must reach the low bits that pick the slot.
uint32_t HashOf(std::string_view key) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + i, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (std::size_t j = 0; i + j < key.size(); ++j) tail |= uint64_t(static_cast<unsigned char>(key[i + j])) << (8 * j);
  h ^= tail;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return uint32_t(h);
}

}  // namespace

DirHash::InlineKey DirHash::InlineOf(std::string_view key) {
  unsigned char bytes[sizeof(InlineKey)] = {};
  // Two overlapping copies of a fixed size each (no call, no read past the key).
  const char *p = key.data();
  const std::size_t n = std::min(key.size(), kInlineKey);
  if (n >= 16) {
    std::memcpy(bytes, p, 16);
    std::memcpy(bytes + n - 16, p + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(bytes, p, 8);
    std::memcpy(bytes + n - 8, p + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(bytes, p, 4);
    std::memcpy(bytes + n - 4, p + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(p[i]);
  }
  bytes[sizeof bytes - 1] = static_cast<unsigned char>(std::min<std::size_t>(key.size(), 255));
  InlineKey k;
  std::memcpy(&k, bytes, sizeof k);
  return k;
}

std::size_t DirHash::SlotOfKey(std::string_view key) const {
  if (table_.empty()) return kNone;
  const std::size_t mask = table_.size() - 1;
  const uint32_t hash = HashOf(key);
  const InlineKey want = InlineOf(key);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot &slot = table_[at];
    if (slot.index == 0) return kNone;
    if (slot.hash != hash) continue;
    uint64_t differ = 0;
    for (std::size_t w = 0; w < 4; ++w) differ |= slot.key.words[w] ^ want.words[w];
    if (differ == 0 && (key.size() < kInlineKey || keys_[slot.index - 1] == key)) return at;
  }
}

const DirHash::Entry *DirHash::Find(std::string_view key) const {
  std::size_t at = SlotOfKey(key);
  return at == kNone ? nullptr : &table_[at].entry;
}

bool DirHash::Reserve() {
  try {
    const std::size_t want = keys_.size() + 1;
    if (keys_.size() == keys_.capacity()) keys_.reserve(std::max<std::size_t>(16, 2 * keys_.capacity()));
    if (table_.size() < 2 * want) {
      std::size_t slots = table_.empty() ? kMinSlots : table_.size();
      while (slots < 2 * want) slots *= 2;
      std::vector<Slot, LargeArrayAllocator<Slot>> table(slots, Slot{});
      const std::size_t mask = slots - 1;
      for (const Slot &s : table_) {
        if (s.index == 0) continue;
        std::size_t at = s.hash & mask;
        while (table[at].index != 0) at = (at + 1) & mask;
        table[at] = s;
      }
      table_.swap(table);
    }
    return true;
  } catch (...) {
    return false;
  }
}

void DirHash::Insert(std::string &&key, const Entry &entry) {
  const uint32_t hash = HashOf(key);
  const std::size_t mask = table_.size() - 1;
  std::size_t at = hash & mask;
  while (table_[at].index != 0) at = (at + 1) & mask;
  const InlineKey inlineKey = InlineOf(key);
  keys_.push_back(std::move(key));  // room reserved: does not throw
  table_[at] = Slot{hash, uint32_t(keys_.size()), entry, inlineKey};
}

std::size_t DirHash::SlotOf(std::size_t index) const {
  const std::size_t mask = table_.size() - 1;
  std::size_t at = HashOf(keys_[index]) & mask;
  while (table_[at].index != 0 && table_[at].index != index + 1) at = (at + 1) & mask;
  return at;
}

void DirHash::Erase(std::string_view key, const TextLineObj *line) {
  std::size_t hole = SlotOfKey(key);
  if (hole == kNone || table_[hole].entry.line != line) return;  // keys are unique: another line's
  const std::size_t mask = table_.size() - 1;
  const std::size_t index = table_[hole].index - 1;
  // Empty the slot, then move back every following slot of the cluster whose home does not
  // lie between the hole and it, so that every probe still meets its key before an empty slot.
  for (std::size_t next = (hole + 1) & mask; table_[next].index != 0; next = (next + 1) & mask) {
    const std::size_t home = table_[next].hash & mask;
    const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (!homeBetween) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = Slot{};
  // The last key fills the hole in the dense array; its slot follows it.
  const std::size_t last = keys_.size() - 1;
  if (index != last) {
    table_[SlotOf(last)].index = uint32_t(index + 1);
    keys_[index] = std::move(keys_[last]);
  }
  keys_.pop_back();
}

void DirHash::Clear() {
  keys_.clear();
  table_.clear();
}

}  // namespace bdm
