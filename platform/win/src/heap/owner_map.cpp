// The process-wide map from 64 KB granules to the heap that owns them. Readers go lock-free
// through two loads (see win::HeapOwner); a granule is written only by the thread that holds
// the mapping it belongs to, and a leaf, once made, stays for the life of the process.
#include "heap/heap_internal.h"

#include <sys/mman.h>

namespace win {
namespace owner_map {
std::atomic<Leaf *> root[kRootEntries];
}  // namespace owner_map

namespace heap_detail {
namespace {

owner_map::Leaf *leafFor(uintptr_t v) {
  std::atomic<owner_map::Leaf *> &slot = owner_map::root[v >> owner_map::kLeafShift];
  owner_map::Leaf *leaf = slot.load(std::memory_order_acquire);
  if (leaf != nullptr) return leaf;
  void *p = mmap(nullptr, owner_map::kLeafEntries * sizeof(owner_map::Leaf), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto *fresh = static_cast<owner_map::Leaf *>(p);  // zero pages: every entry null
  if (slot.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel)) return fresh;
  munmap(p, owner_map::kLeafEntries * sizeof(owner_map::Leaf));  // another thread made it first
  return leaf;
}

}  // namespace

bool setOwner(const void *p, size_t size, HeapRecord *owner) {
  auto v = reinterpret_cast<uintptr_t>(p);
  for (uintptr_t g = v; g < v + size; g += kGranule) {
    owner_map::Leaf *leaf = owner == nullptr ? owner_map::root[g >> owner_map::kLeafShift].load() : leafFor(g);
    if (leaf == nullptr) {
      if (owner == nullptr) continue;
      if (g != v) setOwner(p, g - v, nullptr);  // all or nothing
      return false;
    }
    leaf[(g >> owner_map::kGranuleShift) & (owner_map::kLeafEntries - 1)].store(owner, std::memory_order_release);
  }
  return true;
}

}  // namespace heap_detail
}  // namespace win
