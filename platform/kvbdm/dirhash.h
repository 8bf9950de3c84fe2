// A directory's names by a hash of their keys, kept beside the sorted entries that give
// positions and order. A lookup by name reads one slot of the table, which holds what the
// lookup goes on to check (the line's and the owner's handles), so that its next reads (the
// key, the slot table, the owner's record) can all be under way at once: at 100,000 names
// each of them misses the caches, and a chain of them costs what a binary search's many
// reads cost.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <dm_object.h>

namespace bdm {

struct TextLineObj;

// Memory for a large directory's arrays, in huge pages where the system gives them: a lookup
// at 100,000 names reads lines on pages that no address cache holds, and each miss there
// costs a page walk on top of the memory read.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(AllocateHuge(n * sizeof(T))); }
  void deallocate(T *p, std::size_t n) { ReleaseHuge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const HugePageAllocator<U> &) const { return true; }
  static void *AllocateHuge(std::size_t bytes);
  static void ReleaseHuge(void *p, std::size_t bytes);
};
void *AllocateHugeBytes(std::size_t bytes);
void ReleaseHugeBytes(void *p, std::size_t bytes);
template <class T>
void *HugePageAllocator<T>::AllocateHuge(std::size_t bytes) { return AllocateHugeBytes(bytes); }
template <class T>
void HugePageAllocator<T>::ReleaseHuge(void *p, std::size_t bytes) { ReleaseHugeBytes(p, bytes); }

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
  struct Slot {
    uint32_t hash;   // low 32 bits of the key's hash: the home slot, and a tag
    uint32_t index;  // the key's index in keys_ + 1; 0 for an empty slot
    Entry entry;
  };
  static_assert(sizeof(Slot) == 32, "two slots to a cache line");

  static constexpr std::size_t kNone = ~std::size_t{0};
  // Slot of the table holding the key at `index`.
  std::size_t SlotOf(std::size_t index) const;
  // Slot of the table holding `key`, or kNone.
  std::size_t SlotOfKey(std::string_view key) const;

  std::vector<std::string, HugePageAllocator<std::string>> keys_;  // dense; a removal moves the last key into the hole
  // Open addressing with linear probing, at most half full, a power of two long.
  std::vector<Slot, HugePageAllocator<Slot>> table_;
};

}  // namespace bdm
