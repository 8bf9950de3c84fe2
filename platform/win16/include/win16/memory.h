// The 16-bit Windows memory services, emulated: global segments of at most 64 KB named by
// selectors, a local heap inside a segment with even handles and lock counts, the tool-help
// walk of a local heap, far pointers (selector:offset) with one bounds-checked translation
// to host addresses, and the data segment of a library.
//
// Emulation choices (not Win16 facts, but what the heap manager above relies on):
// - a segment never moves: its host bytes stay where they are until it is freed, and they
//   are zero when it is allocated; its selector is (slot << 3) | 7, reused round-robin;
// - GlobalFree and LocalFree refuse a locked object; LocalInit does not lock the segment;
// - the 256th LocalLock of a block is refused, so a lock count never wraps;
// - LocalAlloc of 0 bytes gives a valid block; LocalReAlloc never moves a locked block;
// - a local heap charges 16 bytes at its start and 8 bytes before every block, and block
//   sizes are rounded up to 8, so a block's host address is 8-aligned.
// Every call validates its selector and handle: a bad value gives the call's failure result
// and never touches memory outside the emulated segments. Single-threaded, like Win16.
#pragma once
#include <cstdint>

namespace w16 {

using SEL = uint16_t;        // a segment's selector; the global handle is the same value
using HGLOBAL16 = uint16_t;  // 0 is none
using HLOCAL16 = uint16_t;   // even and nonzero; 0 is none
using FARPTR = uint32_t;     // selector << 16 | offset; 0 is null

constexpr uint16_t GMEM_MOVEABLE = 0x0002;
constexpr uint16_t GMEM_ZEROINIT = 0x0040;
constexpr uint16_t LMEM_MOVEABLE = 0x0002;
constexpr uint16_t LMEM_ZEROINIT = 0x0040;
constexpr uint16_t LMEM_LOCKCOUNT = 0x00FF;
constexpr uint16_t LMEM_INVALID_HANDLE = 0x8000;
constexpr uint16_t GMEM_INVALID_HANDLE = 0x8000;

constexpr uint32_t kMaxSegmentBytes = 65536;
constexpr uint16_t kLocalHeapOverhead = 16;  // charged at the start of every local heap
constexpr uint16_t kLocalBlockOverhead = 8;  // charged before every local block
constexpr uint16_t kLocalGranule = 8;        // block sizes and data offsets are multiples

// ---- far pointers ----------------------------------------------------------------------
constexpr FARPTR MakeFar(SEL sel, uint16_t offset) { return FARPTR(sel) << 16 | offset; }
constexpr SEL SelectorOf(FARPTR p) { return SEL(p >> 16); }
constexpr uint16_t OffsetOf(FARPTR p) { return uint16_t(p & 0xFFFF); }

// The host address of `len` bytes at p; null unless p's selector names a live segment and
// offset + len lies within it.
void *FarToPtr(FARPTR p, uint32_t len);
// The far pointer of a host address inside a live segment; 0 for any other address.
FARPTR PtrToFar(const void *address);
// Copies n bytes between far addresses (the ranges may overlap); false, copying nothing,
// when either range is not inside a live segment.
bool hmemcpy(FARPTR dest, FARPTR src, uint32_t n);

// ---- global memory ---------------------------------------------------------------------
// A zero-filled segment of `bytes` rounded up to 16 (1..65536); 0 for a size out of range,
// the budget exhausted or an injected failure.
HGLOBAL16 GlobalAlloc(uint16_t flags, uint32_t bytes);
// Adds a lock; the far pointer of the segment's start, 0 for a bad handle.
FARPTR GlobalLock(HGLOBAL16 h);
// Removes a lock when it has one; nonzero while locks remain, 0 when unlocked or bad.
int GlobalUnlock(HGLOBAL16 h);
// Frees an unlocked segment and its local heap: 0. A bad or locked segment gives h back.
HGLOBAL16 GlobalFree(HGLOBAL16 h);
// The segment's size in bytes; 0 for a bad handle.
uint32_t GlobalSize(HGLOBAL16 h);
// The lock count in the low byte; GMEM_INVALID_HANDLE for a bad handle.
uint16_t GlobalFlags(HGLOBAL16 h);

// ---- local heaps (the selector names the segment, in place of DS) ------------------------
// Makes bytes start..end (inclusive) of the segment a local heap. False for a bad segment or
// range, or when the segment has one already.
bool LocalInit(SEL sel, uint16_t start, uint16_t end);
// A zero-filled block of `bytes` (0 allowed), first fit from the low offsets; 0 when no gap
// fits, the segment has no heap, or an injected failure.
HLOCAL16 LocalAlloc(SEL sel, uint16_t flags, uint16_t bytes);
// Adds a lock; the block's data offset (never 0). 0 for a bad handle or a 256th lock.
uint16_t LocalLock(SEL sel, HLOCAL16 h);
// LocalLock with the translation of the block's far address: the host address of its
// bytes, and its size in *size; null (nothing locked) where LocalLock gives 0.
void *LocalLockBytes(SEL sel, HLOCAL16 h, uint16_t *size);
// The host address and size of a block LocalLock could lock, without locking it: valid
// until the next call on the block's local heap; null where LocalLock would give 0.
void *LocalPeekBytes(SEL sel, HLOCAL16 h, uint16_t *size);
// Removes a lock when it has one; nonzero while locks remain, 0 when unlocked or bad.
int LocalUnlock(SEL sel, HLOCAL16 h);
// The lock count in the low byte (LMEM_LOCKCOUNT); LMEM_INVALID_HANDLE for a bad handle.
uint16_t LocalFlags(SEL sel, HLOCAL16 h);
// Frees an unlocked block: 0. A bad or locked block gives h back. Freed handles are reused
// late (first freed, first reused).
HLOCAL16 LocalFree(SEL sel, HLOCAL16 h);
// Resizes a block: in place when it shrinks or the gap behind it suffices, else by moving it
// (same handle, new offset) when it is unlocked; what grows is zero. h, or 0 with the block
// unchanged (also for 0 bytes and injected failures).
HLOCAL16 LocalReAlloc(SEL sel, HLOCAL16 h, uint16_t bytes, uint16_t flags);
// The block's size (the request rounded up to 8); 0 for a bad handle.
uint16_t LocalSize(SEL sel, HLOCAL16 h);
// The handle of the live block whose data starts at `offset`; 0 if none.
HLOCAL16 LocalHandle(SEL sel, uint16_t offset);
// Slides every unlocked block down, in offset order; the largest block that would now fit
// (at most 0xFFFF). 0 for a segment without a heap.
uint16_t LocalCompact(SEL sel, uint16_t minFree);

// ---- tool help: the walk of a local heap, by the segment's global handle ------------------
struct LOCALINFO {
  uint32_t dwSize;  // set by the caller to sizeof(LOCALINFO)
  uint16_t wcItems; // live blocks
};
constexpr uint16_t LF_FIXED = 1;
constexpr uint16_t LF_FREE = 2;
constexpr uint16_t LF_MOVEABLE = 4;
struct LOCALENTRY {
  uint32_t dwSize;    // set by the caller to sizeof(LOCALENTRY)
  HLOCAL16 hHandle;
  uint16_t wAddress;  // data offset
  uint16_t wSize;
  uint16_t wFlags;    // LF_MOVEABLE: the walk lists allocated blocks only
  uint16_t wcLock;
  uint16_t wType;
  HGLOBAL16 hHeap;
  uint16_t wHeapType;
  uint16_t wNext;     // the walk's position
};
bool LocalInfo(LOCALINFO *info, HGLOBAL16 segment);
// The first block in offset order; false for an empty heap, a bad segment or dwSize.
bool LocalFirst(LOCALENTRY *entry, HGLOBAL16 segment);
// The next block; false at the end. Stable while the heap gains or loses no block.
bool LocalNext(LOCALENTRY *entry);

// ---- a library's data segment ------------------------------------------------------------
// A full 64 KB segment whose local heap runs from 16 to its end (what a library's data
// segment gives it); 0 when it cannot be made.
SEL CreateLibraryDS();
// Unlocks a library's data segment in Win16; nothing to do here.
inline void UnlockData(int) {}

}  // namespace w16
