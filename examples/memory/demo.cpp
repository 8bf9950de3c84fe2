// A client of the heap manager and the memory pools: it makes a heap, keeps blocks and a
// record array of 4-byte values in it the way the data manager keeps index lists, moves and
// searches them, then does the same kind of work in a pool, printing each step.
#include "KVHEAP32.h"
#include "kvmemmgr.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs two independent demonstrations, first on a heap and then on pools, and reports each check
// through step. A failed check does not stop the run; it only raises this counter, from which main
// takes the last line and the exit code. In the heap part, calls that can replace a block or array
// return a handle, which must be stored before the next use.
int failures = 0;

void step(bool ok, const char *what) {
  std::printf("  %-4s %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++failures;
}

void showRecords(HMHandle array) {
  std::printf("       records:");
  // Record numbers start at 1, and record 1 is the header, shown in hex apart from the elements.
  for (uint32_t i = 1; i <= Heap_RecordCount(array); ++i) {
    uint32_t v = 0;
    Heap_RecordGet(array, int32_t(i), &v);
    std::printf(i == 1 ? " [dimension 0x%08X]" : " %u", v);
  }
  std::printf("\n");
}

void heapManager() {
  std::printf("heap manager, interface version %u\n", Heap_GetAPIVersion());
  HMHeap heap = Heap_Create(0);
  step(heap != 0, "created a heap");

  HMHandle text = Heap_Alloc(heap, 32);
  char *bytes = static_cast<char *>(Heap_Lock(text));
  std::snprintf(bytes, 32, "Sales by region");
  // Tried on purpose while the lock is held: a result of 0 is the expected outcome, and the block
  // is used again below.
  step(Heap_Free(text) == 0, "a locked block refuses to be freed");
  Heap_Unlock(text);
  text = Heap_Realloc(heap, text, 4000);
  // The address is fetched again because `bytes` may be stale once the block has been reallocated.
  step(text != 0 && std::strcmp(static_cast<char *>(Heap_GetAddress(text)), "Sales by region") == 0,
       "grew the block to 4000 bytes; its text moved with it");
  std::printf("       heap holds %d items, %d bytes\n", Heap_GetCount(heap), Heap_GetSize(heap));

  HMHandle list = Heap_RecordAlloc(heap, 1, 4, 32);
  uint32_t dimension = 0x00400007;
  Heap_RecordSet(list, 1, &dimension);
  // Index -1 appends, giving 10, 20, 30, 40, 50 behind the header, six records in all.
  for (uint32_t element = 10; element <= 50; element += 10) list = Heap_RecordInsert(heap, list, -1, 1, &element);
  step(Heap_RecordCount(list) == 6, "appended five elements behind the header record");
  showRecords(list);
  uint32_t fill = 25;
  // Record 4 held 30, so the elements become 10, 20, 25, 25, 30, 40, 50.
  list = Heap_RecordExpand(heap, list, 4, 2, &fill);
  step(Heap_RecordCount(list) == 8, "expanded two copies of 25 before record 4");
  // Records 2-3 are 10 and 20; they now also stand at the end as records 9 and 10.
  list = Heap_RecordCopy(heap, list, 2, 2, list, -1);
  step(Heap_RecordCount(list) == 10, "copied records 2-3 of the array onto its own end");
  showRecords(list);
  uint32_t key = 40;
  int32_t at = Heap_RecordLookup(list, 2, -1, 1, 4, &key);
  step(at == 7, "found element 40 at record 7");
  void *before = Heap_GetAddress(list);
  // Takes out both 25s, leaving eight records; no new handle comes back, so `list` stays in use.
  Heap_RecordDelete(list, 4, 2);
  step(Heap_GetAddress(list) == before, "deleted records 4-5 without moving the array");
  showRecords(list);
  std::printf("       heap holds %d items, %d bytes\n", Heap_GetCount(heap), Heap_GetSize(heap));
  step(Heap_RecordHandle(list) == 1 && Heap_RecordHandle(text) == 0, "told a record array from a block");
  step(Heap_Free(12345) == 0 && Heap_RecordCount(0) == 0, "refused values that are not handles");
  // Neither `text` nor `list` was freed singly; both handles are dead after this.
  step(Heap_Destroy(heap) != 0, "destroyed the heap with everything in it");
}

void pools() {
  std::printf("memory pools\n");
  MMHANDLE strings = nullptr;
  step(MMVSCreate(&strings) == 1, "created a variable-size pool");
  char *greeting = static_cast<char *>(MMVSAlloc(strings, 6));
  // Six bytes are the five letters and the terminating zero, which the printf below relies on.
  std::memcpy(greeting, "hello", 6);
  step(MMVSAlloc(strings, 0) == nullptr, "a variable-size allocation of 0 bytes is refused");
  MMHANDLE items = nullptr;
  step(MMFSCreate(&items, 10, 24) == 1, "created a fixed-size pool for 10 items of 24 bytes");
  void *item = MMFSAlloc(items, 24);
  step(item != nullptr && MMFSAlloc(items, 0) != nullptr, "fixed-size allocations, also of 0 bytes");
  // The left side runs first, so the second call sees an item that is already free.
  step(MMFSFree(items, item) != 0 && MMFSFree(items, item) == 0, "freed an item once; the second free is refused");
  step(MMVSFree(items, greeting) == 0, "an address of another pool is refused");
  // `greeting` is still readable because the refused free left it alone; it must be read before
  // its pool is destroyed.
  std::printf("       pool text: %s\n", greeting);
  step(MMDestroy(strings) != 0 && MMDestroy(items) != 0, "destroyed both pools");
}

}  // namespace

int main() {
  heapManager();
  pools();
  // The first format ignores the extra argument, which printf allows.
  std::printf(failures == 0 ? "all steps done\n" : "%d steps failed\n", failures);
  return failures == 0 ? 0 : 1;
}
