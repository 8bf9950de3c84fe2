// A directory's names by a hash of their keys, kept beside the sorted entries that give
// positions and order. A lookup by name reads one slot of the table, one cache line that
// holds the key itself (up to 31 bytes: every server name) and what the lookup goes on to
// check (the line's and the owner's handles), so that its next reads (the slot table, the
// owner's record) can be under way at once: at 100,000 names each read misses the caches,
// and a chain of them costs what a binary search's many reads cost.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <dm_object.h>

#include "large_array.h"

namespace bdm {

struct TextLineObj;

class DirHash {
 public:
  // What a lookup needs, kept in the table's slot itself.
  struct Entry {
    TextLineObj *line;
    HANDLE_REC_struct *record;  // the owner's record when entered: to fetch ahead, never trusted
    uint32_t lineHandle;        // as the sorted entry: proves the line live without reading it
    uint32_t owner;
  };

  // The entry whose key is `key`, or null.
  const Entry *Find(std::string_view key) const;
  // Room for one more entry, so that the next Insert cannot fail; false (nothing changed)
  // when memory runs out.
  bool Reserve();
  // Adds an entry whose key (the upper-cased name) is not there yet; Reserve comes first.
  void Insert(std::string &&key, const Entry &entry);
  // Removes the entry of `key` that holds `line`; nothing when there is none.
  void Erase(std::string_view key, const TextLineObj *line);
  void Clear();
  std::size_t Size() const { return keys_.size(); }

 private:
  static constexpr std::size_t kInlineKey = 31;  // bytes of a key kept in its slot
  // A key as the slots hold it: its first kInlineKey bytes, zero-padded, then its length
  // (keys are at most DM_NAME_MAX bytes), so that one comparison of four words settles
  // every key shorter than kInlineKey.
  struct InlineKey {
    uint64_t words[4];
  };
  struct alignas(64) Slot {
    uint32_t hash;   // low 32 bits of the key's hash: the home slot, and a tag
    uint32_t index;  // the key's index in keys_ + 1; 0 for an empty slot
    Entry entry;
    InlineKey key;   // whole when shorter than kInlineKey, else compared in keys_
  };
  static_assert(sizeof(Slot) == 64, "a slot is one cache line");
  static constexpr std::size_t kNone = ~std::size_t{0};

  static InlineKey InlineOf(std::string_view key);
  // Slot of the table holding the key at `index`.
  std::size_t SlotOf(std::size_t index) const;
  // Slot of the table holding `key`, or kNone.
  std::size_t SlotOfKey(std::string_view key) const;

  std::vector<std::string, LargeArrayAllocator<std::string>> keys_;  // dense; a removal moves the last key into the hole
  // Open addressing with linear probing, at most half full, a power of two long.
  std::vector<Slot, LargeArrayAllocator<Slot>> table_;
};

}  // namespace bdm
