// The library itself (internal): its instance handle and data segment, set up at load as
// the 16-bit loader would, and the one way errors are pushed.
#pragma once
#include <cstddef>
#include <cstdint>

#include <win/module.h>
#include <win16/memory.h>

namespace kvheap {

struct Library {
  win::HMODULE instance = nullptr;  // whose string table holds the module and function names
  w16::SEL dataSegment = 0;         // holds the heap cells
  // The data segment's host bytes and size: a segment never moves, and this one lives as
  // long as the library, so a cell is found without asking the emulation each time.
  std::byte *dataBytes = nullptr;
  uint32_t dataSize = 0;
};
// Inline, for the block calls that ask for it every time (constant-initialised: no guard).
inline Library &library() {
  static Library l;
  return l;
}

// Function ids: the string id of each export's name, which is also its ordinal.
enum FunctionId : uint16_t {
  kAlloc = 2, kCompact = 3, kCreate = 4, kDestroy = 5, kFree = 6, kGetAddress = 7, kGetCount = 9,
  kRecordAlloc = 13, kRecordCount = 14, kRecordFree = 15, kRecordGet = 16, kRecordGetIndex = 17,
  kRecordLock = 19, kRecordLockCount = 20, kRecordResize = 22, kRecordSet = 23, kRecordUnlock = 25,
  kAllocSize = 26, kRecordGetAddress = 28, kRecordLookup = 29, kRecordCopy = 30, kRecordDelete = 31,
  kRecordExpand = 32, kRecordInsert = 33, kGetSize = 34, kRealloc = 36,
};

// Location numbers of the internal steps, added to the calling export's id x 100.
enum Step : uint16_t {
  kAddSegment = 10, kGrowSegmentTable = 11, kGrowDescriptorTable = 20, kAppendChunks = 21,
  kInsertResize = 22, kInsertChunk = 23,
};

// The kinds of error, each with its message source, class and severity.
void PushHeaderLock(uint16_t location);          // message 2, class 8
void PushNoMemory(uint16_t location);            // message 1, class -2
void PushNotAddressable(uint16_t location);      // message 2, class -2
void PushCallFailed(uint16_t location, FunctionId failed);  // the failed function's name, class -1
void PushChunkLocked(uint16_t location);         // message 3, class -2
void PushNoRecordLock(uint16_t location);        // message 4, class -2
void PushNoSuchRecord(uint16_t location);        // message 5, class 8

constexpr uint16_t Location(uint16_t function, uint16_t number) { return uint16_t(function * 100 + number); }

}  // namespace kvheap
