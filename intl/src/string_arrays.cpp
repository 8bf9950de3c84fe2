// String arrays: a table of slots addressed by handle = slot index + 1, each slot holding its
// items (address and length of every stored string) and the pool the strings live in. The
// items keep spare capacity, so appends cost amortised constant time; nothing of the
// capacity is visible to clients.
#include "string_arrays.h"

#include <kvintnat.h>

#include <cstring>
#include <vector>

#include "alloc.h"
#include "pool.h"

namespace kvintnat {
namespace {

struct StrArrayItem {
  const char *text;  // the copy in the array's pool
  uint32_t length;   // without the terminator
};

struct StrArraySlot {
  enum State : uint32_t { InUse = 0, Destroyed = 1 };
  State state = InUse;
  uint32_t puts = 0;  // strings ever stored
  std::vector<StrArrayItem, Allocator<StrArrayItem>> items;
  Pool pool;
};

constexpr size_t kItemGrowth = 32;  // items the first block holds

std::vector<StrArraySlot, Allocator<StrArraySlot>> &Table() {
  static std::vector<StrArraySlot, Allocator<StrArraySlot>> table;
  return table;
}

StrArraySlot *Find(uint32_t handle) {
  auto &table = Table();
  if (handle == 0 || handle > table.size()) return nullptr;
  StrArraySlot &slot = table[handle - 1];
  return slot.state == StrArraySlot::InUse ? &slot : nullptr;
}

}  // namespace

namespace testing {

std::string ValidateStringArrays() {
  const auto &table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    const StrArraySlot &slot = table[i];
    if (slot.state == StrArraySlot::Destroyed) {
      if (slot.pool || !slot.items.empty()) return "destroyed slot still holds strings";
      continue;
    }
    if (!slot.pool) return "array without a pool";
    if (slot.puts != slot.items.size()) return "count differs from the strings stored";
    for (const StrArrayItem &item : slot.items)
      if (!item.text || std::strlen(item.text) != item.length) return "item length is wrong";
  }
  return "";
}

size_t StringArraySlots() { return Table().size(); }

void ResetStringArrays() {
  auto &table = Table();
  table.clear();
  table.shrink_to_fit();
}

}  // namespace testing
}  // namespace kvintnat

using namespace kvintnat;

KVINTNAT_API uint32_t StrArrayCreate(void) {
  auto &table = Table();
  size_t index = 0;
  while (index < table.size() && table[index].state == StrArraySlot::InUse) ++index;
  const bool added = index == table.size();
  try {
    if (added) table.emplace_back();
    StrArraySlot &slot = table[index];
    decltype(slot.items) items;
    items.reserve(kItemGrowth);
    Pool pool = Pool::Create();
    if (!pool) throw std::bad_alloc();
    slot.items = std::move(items);
    slot.pool = std::move(pool);
    slot.puts = 0;
    slot.state = StrArraySlot::InUse;
    return static_cast<uint32_t>(index + 1);
  } catch (...) {
    if (added && index < table.size()) table.pop_back();  // the other slots stay
    if (table.empty()) table.shrink_to_fit();
    return 0;
  }
}

KVINTNAT_API int32_t StrArrayPut(uint32_t array, const char *text) {
  StrArraySlot *slot = Find(array);
  if (!slot || !text) return -1;
  try {
    if (slot->items.size() == slot->items.capacity())
      slot->items.reserve(slot->items.capacity() * 2);
    const size_t length = std::strlen(text);
    if (length >= UINT32_MAX || slot->items.size() >= INT32_MAX) return -1;
    char *copy = static_cast<char *>(slot->pool.Alloc(static_cast<uint32_t>(length) + 1));
    if (!copy) return -1;
    std::memcpy(copy, text, length + 1);
    slot->items.push_back({copy, static_cast<uint32_t>(length)});
    ++slot->puts;
    return static_cast<int32_t>(slot->items.size() - 1);
  } catch (...) {
    return -1;
  }
}

KVINTNAT_API char *StrArrayGet(uint32_t array, int32_t index) {
  StrArraySlot *slot = Find(array);
  if (!slot || index < 0 || static_cast<size_t>(index) >= slot->items.size()) return nullptr;
  return const_cast<char *>(slot->items[static_cast<size_t>(index)].text);
}

KVINTNAT_API void StrArrayDestroy(uint32_t array) {
  StrArraySlot *slot = Find(array);
  if (!slot) return;
  slot->pool.Destroy();
  decltype(slot->items)().swap(slot->items);
  slot->state = StrArraySlot::Destroyed;
}

KVINTNAT_API void StrArrayCompact(uint32_t) {}
