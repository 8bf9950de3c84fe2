/* KVHEAP: the 16-bit heap manager, built here over an emulation of the 16-bit memory services.
 *
 * It offers KVHEAP32's interface under upper-case names, with the 16-bit contract: a heap is
 * a set of segments of at most 64 KB; a block handle is the segment's selector (high 16 bits)
 * and a local handle (low 16 bits, even), never an address; a record array is an array header
 * and chunks of consecutive records, and its handle is the header's block handle with bit 0
 * set. An address is stable only while its block is locked (HEAP_COMPACT moves unlocked
 * blocks). Handles are 32-bit values carried in pointer-wide types; addresses are host
 * pointers to the emulated memory.
 *
 * Every failure the library detects is pushed onto the process's error stack (kveh) with
 * module name "KVHEAP.DLL" and the location code function id x 100 + location number, and the
 * function then returns its failure result; without an initialised error stack nothing is
 * pushed. Message texts come from the message library KVHPRES (found as kvintnat finds a
 * localized resource library) or, for a heap function that failed on the way, its name.
 *
 * Differences from KVHEAP32 that callers see: HEAP_GETCOUNT counts blocks plus record arrays;
 * HEAP_GETSIZE counts segment bytes, free space included; HEAP_ALLOCSIZE is the local size
 * (at least the size asked for), for an array its header plus all chunks; HEAP_GETADDRESS of
 * an array gives its header; HEAP_UNLOCK answers 1 when the block is unlocked afterwards;
 * lock counts go to 255; record locks belong to chunks; HEAP_RECORDHANDLE answers 1 for
 * every odd value.
 *
 * One call at a time (Windows 3.1 ran one task at a time): nothing is locked.
 */
#ifndef KVHEAP_H
#define KVHEAP_H

#include <stdint.h>

#ifdef __cplusplus
#define KVHEAP_API extern "C" __attribute__((visibility("default")))
#else
#define KVHEAP_API __attribute__((visibility("default")))
#endif

typedef uintptr_t HMHeap;   /* the heap cell's far address; 0 is no heap */
typedef uintptr_t HMHandle; /* a block (even) or record array (bit 0 set); 0 is none */

/* ---- the library ------------------------------------------------------------------------ */

/* The exit routine: 1. */
KVHEAP_API int16_t WEP(int16_t exitType);

/* Pushes one error onto the error stack: the message (messageId from the library's own string
 * table when both class words are 0xFFFF, else from KVHPRES, empty when it is missing), the
 * module name (string moduleId of the library's table), error id = location, class mask =
 * classHigh << 16 | classLow, severity. Result: EH_StackPush's result, or the error count
 * when nothing was pushed (no error stack: -1). */
KVHEAP_API int16_t KVHEAP_ERROR(uint16_t messageId, uint16_t moduleId, uint16_t location, uint16_t classHigh,
                                uint16_t classLow, uint16_t severity);

/* ---- heaps and blocks ------------------------------------------------------------------- */

/* The interface version: 14. */
KVHEAP_API uint16_t HEAP_GETAPIVERSION(void);

/* The largest block: 65000 bytes. Larger requests are refused. */
KVHEAP_API uint32_t HEAP_GETMAXALLOCATION(void);

/* Creates a heap whose segments hold initialSize bytes plus its header (all of 64 KB but the
 * last, which is rounded up to 4 KB). Result: the heap; 0 when memory is exhausted (pushes
 * 400, 410 or 411), and then nothing of it is left. */
KVHEAP_API HMHeap HEAP_CREATE(uint32_t initialSize);

/* Destroys the heap with all its segments, blocks and record arrays. 1; 0 for a bad heap
 * (pushes 500). */
KVHEAP_API int32_t HEAP_DESTROY(HMHeap heap);

/* Allocates a zero-filled block of size bytes (0 to 65000), adding a segment when none has
 * room. Result: the block's handle; 0 for a bad heap (pushes 200), a size above 65000
 * (pushes 201) or exhausted memory (pushes 210 or 211). */
KVHEAP_API HMHandle HEAP_ALLOC(HMHeap heap, uint32_t size);

/* Frees an unlocked block. 1; 0 when locked or not a block. Pushes nothing. */
KVHEAP_API int32_t HEAP_FREE(HMHandle block);

/* Resizes a block to newSize bytes (1 to 65000): in its segment when it can (same handle),
 * else as a new block with the old bytes and zeros behind them, the old one freed unless the
 * caller still holds it locked. Result: the handle from now on; 0 for a bad heap or block or
 * size 0 (nothing pushed) or exhausted memory (pushes 3600), and then the block is as it was. */
KVHEAP_API HMHandle HEAP_REALLOC(HMHeap heap, HMHandle block, uint16_t newSize);

/* Adds a lock (at most 255). Result: the address of the block's bytes; 0 when not a block or
 * at 255 locks. */
KVHEAP_API void *HEAP_LOCK(HMHandle block);

/* Removes a lock. 1 when the block is unlocked afterwards (also when it was not locked), 0 while
 * locks remain or when the value is not a block. */
KVHEAP_API int32_t HEAP_UNLOCK(HMHandle block);

/* The lock count; 0 when not a block. */
KVHEAP_API uint16_t HEAP_LOCKCOUNT(HMHandle block);

/* The address of a block's bytes, or of a record array's header (whose first field is the
 * record count), valid while nothing moves it; 0 when neither. Pushes nothing. */
KVHEAP_API void *HEAP_GETADDRESS(HMHandle handle);

/* The block's local size (at least the size asked for), or for a record array its header's
 * plus all its chunks'; 0 for 0 or a bad value (pushes 2600 for an array). */
KVHEAP_API uint32_t HEAP_ALLOCSIZE(HMHandle handle);

/* Lets every unlocked block and every chunk without record locks move to close the gaps, and
 * with release != 0 gives back every segment that holds no block. 1; 0 for a bad heap
 * (pushes 300). */
KVHEAP_API int32_t HEAP_COMPACT(HMHeap heap, uint16_t release);

/* The number of blocks plus the number of record arrays; 0 for a bad heap (pushes 900). */
KVHEAP_API int32_t HEAP_GETCOUNT(HMHeap heap);

/* The bytes of all the heap's segments, free space included; 0 for a bad heap (pushes 3400). */
KVHEAP_API int32_t HEAP_GETSIZE(HMHeap heap);

/* ---- record arrays ------------------------------------------------------------------------ */

/* Creates an array of count zero records of recordSize bytes (1 to 65000) in chunks of at
 * least recordsPerChunk records (raised to 32). Result: the handle (odd); 0 for a bad heap,
 * a record size of 0 or above 65000 (pushes 1302) or exhausted memory (pushes 1300, 1301,
 * 1320 or 1321 after the allocation's own errors), and then nothing is left of it. */
KVHEAP_API HMHandle HEAP_RECORDALLOC(HMHeap heap, uint32_t count, uint16_t recordSize, uint16_t recordsPerChunk);

/* Frees an array, locked records or not. 1; 0 for a bad array (pushes 1501). */
KVHEAP_API int32_t HEAP_RECORDFREE(HMHeap heap, HMHandle array);

/* 1 for every odd value (not looked up), else 0. */
KVHEAP_API int32_t HEAP_RECORDHANDLE(uintptr_t value);

/* The record count, size and records per chunk; 0 for a bad array. Push nothing. */
KVHEAP_API uint32_t HEAP_RECORDCOUNT(HMHandle array);
KVHEAP_API uint16_t HEAP_RECORDSIZE(HMHandle array);
KVHEAP_API uint16_t HEAP_RECORDBLOCKSIZE(HMHandle array);

/* The record locks of all chunks; 0 for a bad array (pushes 2000). */
KVHEAP_API uint32_t HEAP_RECORDLOCKCOUNT(HMHandle array);

/* Copy record `index` out or in (record size bytes). 1; 0 for an index outside 1..count or a
 * null pointer (nothing pushed) or a bad array (pushes 1600, 2300). */
KVHEAP_API int32_t HEAP_RECORDGET(HMHandle array, int32_t index, void *dest);
KVHEAP_API int32_t HEAP_RECORDSET(HMHandle array, int32_t index, const void *src);

/* The address of record `index`, valid until a change of the array or a compaction; 0 for an
 * index outside 1..count or a bad array (pushes 2800). */
KVHEAP_API void *HEAP_RECORDGETADDRESS(HMHandle array, int32_t index);

/* The address of record `index` for a caller that holds the array header (at headerAddress,
 * from HEAP_GETADDRESS) locked; 0 outside 1..count or for an address that is not a locked
 * array header. */
KVHEAP_API void *HEAPRECORDGETADDRESS(const void *headerAddress, int32_t index);

/* The index of the record that holds `address`; 0 when none does or for a bad array
 * (pushes 1700). */
KVHEAP_API int32_t HEAP_RECORDGETINDEX(HMHandle array, const void *address);

/* Adds a record lock to the chunk of record `index` (which keeps it from compaction and
 * deletes). Result: the record's address; 0 for an index outside 1..count or a bad array
 * (pushes 1900). */
KVHEAP_API void *HEAP_RECORDLOCK(HMHandle array, int32_t index);

/* Takes a record lock off the chunk of record `index`. 1; 0 when that chunk holds none
 * (pushes 2501), for an index no chunk holds, -1 included (pushes 2502), or a bad array
 * (pushes 2500). */
KVHEAP_API int32_t HEAP_RECORDUNLOCK(HMHandle array, int32_t index);

/* Inserts count records before record `index` (-1 or above count: behind the last), copied
 * from src (count consecutive records, which may lie in the array) or zero. Result: the
 * array's handle from now on; 0 for a bad array, index 0, a negative count or exhausted memory
 * (pushes 3322 or 3323 after the allocation's own errors), and then nothing changed. */
KVHEAP_API HMHandle HEAP_RECORDINSERT(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *src);

/* As HEAP_RECORDINSERT, with count copies of the one record at tmpl (zero when null);
 * errors 3222, 3223. */
KVHEAP_API HMHandle HEAP_RECORDEXPAND(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *tmpl);

/* Inserts records first.. of source (count negative or beyond the end: to the end) into target
 * before `at` (-1: behind the last), as the source holds them when the call begins. Result:
 * the target's handle from now on; the target unchanged for count 0; 0 for bad arrays
 * (pushes 3000), different record sizes, first outside the source, or exhausted memory
 * (pushes 3022 or 3023), and then nothing changed. */
KVHEAP_API HMHandle HEAP_RECORDCOPY(HMHeap heap, HMHandle source, int32_t first, int32_t count, HMHandle target,
                                    int32_t at);

/* Deletes count records from `index` on (negative or beyond the end: to the end); the handle
 * stays. 1 (also for count 0); 0 for a bad array (pushes 3100), an index outside 1..count, or
 * record locks in a chunk to change (pushes 3101 or 3102), and then nothing changed. Removing
 * everything from record 1 goes ahead whatever the locks. */
KVHEAP_API int32_t HEAP_RECORDDELETE(HMHandle array, int32_t index, int32_t count);

/* Gives the array newCount records; new ones are zero. Result: the array's handle from now on;
 * 0 for a bad array (pushes 2200), a negative count or exhausted memory (pushes 2221 after the
 * allocation's own errors), and then nothing changed. */
KVHEAP_API HMHandle HEAP_RECORDRESIZE(HMHeap heap, HMHandle array, int32_t newCount);

/* The first record from `first` on (count records; negative or beyond: to the end) whose
 * `length` bytes at 1-based `offset` (negative or beyond: to the record's end) equal key;
 * 0 when none, for count, length, first or offset 0, first beyond the count, offset beyond the
 * record, a null key, or a bad array (pushes 2900). */
KVHEAP_API int32_t HEAP_RECORDLOOKUP(HMHandle array, int32_t first, int32_t count, int32_t offset, int32_t length,
                                     const void *key);

#endif /* KVHEAP_H */
