/* KVHEAP32: heaps of handle-addressed storage, movable blocks and record arrays.
 *
 * A caller holds a handle, never an address, from one call to the next: it gets the current
 * address by locking the handle (Heap_Lock / Heap_Unlock) or asking for it (Heap_GetAddress),
 * and stores the handle that every call which may move storage returns. A block handle is
 * even; a record-array handle has bit 0 set. Each heap is one private system heap that holds
 * everything of the heap, so Heap_Destroy releases all of it at once.
 *
 * Nothing is reported: every failure is a result of 0, and a failing call leaves the heap,
 * its blocks, arrays and counts as they were. Values that are not handles of this library
 * (null, odd values for blocks, released or foreign handles as far as they can be told apart)
 * give 0. A heap is used by one thread at a time; the system heap's own serialisation (on by
 * default, switched with Heap_Serialize) protects only the storage calls.
 *
 * Record indexes are 1-based. Where a count or an index may be "-1", any negative value acts
 * the same unless the function says otherwise.
 */
#ifndef KVHEAP32_H
#define KVHEAP32_H

#include <stdint.h>

#ifdef __cplusplus
#define KVHEAP32_API extern "C" __attribute__((visibility("default")))
#else
#define KVHEAP32_API __attribute__((visibility("default")))
#endif

typedef uintptr_t HMHeap;   /* the handle of a heap; 0 is no heap */
typedef uintptr_t HMHandle; /* a block (even) or record array (bit 0 set); 0 is none */

/* ---- heaps and blocks ---------------------------------------------------------------- */

/* The interface version: 20. */
KVHEAP32_API uint16_t Heap_GetAPIVersion(void);

/* The largest block size the interface promises: 65000. Larger sizes are not refused. */
KVHEAP32_API uint32_t Heap_GetMaxAllocation(void);

/* Creates a heap whose system heap starts with room for initialSize bytes (plus 48, at least
 * 4096). Result: the new heap; 0 when memory is exhausted. */
KVHEAP32_API HMHeap Heap_Create(uint32_t initialSize);

/* Destroys the heap with every block and record array in it; every handle of the heap,
 * the heap's own included, is invalid afterwards. Nonzero when done; 0 for a null or bad
 * heap. */
KVHEAP32_API int32_t Heap_Destroy(HMHeap heap);

/* Compacts the heap's system heap. 1 when it reports a free block; 0 otherwise or for a bad
 * heap. */
KVHEAP32_API int32_t Heap_Compact(HMHeap heap);

/* Switches the system heap's serialisation of the heap's storage calls on (nonzero) or off.
 * Result: the previous setting, 0 or 1; 0 for a null or bad heap. */
KVHEAP32_API int32_t Heap_Serialize(HMHeap heap, int32_t on);

/* The number of blocks plus the number of records in all record arrays of the heap
 * (saturated at INT32_MAX); 0 for a null or bad heap. */
KVHEAP32_API int32_t Heap_GetCount(HMHeap heap);

/* The sum of the sizes of the heap's blocks and record arrays (saturated at INT32_MAX);
 * 0 for a null or bad heap. */
KVHEAP32_API int32_t Heap_GetSize(HMHeap heap);

/* Allocates a zero-filled block of size bytes (0 allowed). Result: the block's handle;
 * 0 for a bad heap or when memory is exhausted. */
KVHEAP32_API HMHandle Heap_Alloc(HMHeap heap, uint32_t size);

/* Releases a block. Nonzero when released; 0 when the value is not a block or the block is
 * locked (then it stays as it was). */
KVHEAP32_API int32_t Heap_Free(HMHandle block);

/* Resizes a block to newSize bytes; it may move, also while locked, and what grows is zero.
 * Result: the block's handle from now on (the old one is invalid when it differs); 0 for a
 * null heap, a value that is not a block, a new size of 0 or exhausted memory, and then the
 * block keeps its bytes, size and handle. The block's own heap is the one changed. */
KVHEAP32_API HMHandle Heap_Realloc(HMHeap heap, HMHandle block, uint32_t newSize);

/* Adds one lock to a block. Result: the address of its bytes; 0 when not a block. */
KVHEAP32_API void *Heap_Lock(HMHandle block);

/* Removes one lock. 1 when done; 0 when not a block or not locked. */
KVHEAP32_API int32_t Heap_Unlock(HMHandle block);

/* The block's lock count (low 16 bits); 0 when not a block (also for record arrays). */
KVHEAP32_API uint16_t Heap_LockCount(HMHandle block);

/* The address of a block's bytes, or of record 1 of a record array, without locking;
 * 0 when the value is neither. */
KVHEAP32_API void *Heap_GetAddress(HMHandle handle);

/* The size in bytes of a block or a record array (record size times count), low 16 bits;
 * 0 when the value is neither. */
KVHEAP32_API uint16_t Heap_AllocSize(HMHandle handle);

/* ---- record arrays ---------------------------------------------------------------------- */

/* Creates a record array of count zero-filled records of recordSize bytes (1..65535; 0 is
 * refused). blockSize is kept for Heap_RecordBlockSize. Result: the array's handle (odd);
 * 0 for a bad heap, record size 0, an array above INT32_MAX bytes or exhausted memory. */
KVHEAP32_API HMHandle Heap_RecordAlloc(HMHeap heap, uint32_t count, uint16_t recordSize, uint16_t blockSize);

/* Releases a record array, locked records or not (the heap argument is not used).
 * 1 when released; 0 when the value is not a record array. */
KVHEAP32_API int32_t Heap_RecordFree(HMHeap heap, HMHandle array);

/* 1 when the value is a record-array handle of this library, else 0. */
KVHEAP32_API int32_t Heap_RecordHandle(uintptr_t value);

/* The record count; 0 when not a record array. */
KVHEAP32_API uint32_t Heap_RecordCount(HMHandle array);

/* The record size; 0 when not a record array. */
KVHEAP32_API uint16_t Heap_RecordSize(HMHandle array);

/* The block size given at creation; 0 when not a record array. */
KVHEAP32_API uint16_t Heap_RecordBlockSize(HMHandle array);

/* The lock total of the array; 0 when not a record array. */
KVHEAP32_API uint32_t Heap_RecordLockCount(HMHandle array);

/* Copies record `index` (record size bytes) to dest. 1; 0 for a bad array, an index outside
 * 1..count or a null dest. */
KVHEAP32_API int32_t Heap_RecordGet(HMHandle array, int32_t index, void *dest);

/* Copies record size bytes from src into record `index`. 1; 0 for a bad array, an index
 * outside 1..count or a null src. */
KVHEAP32_API int32_t Heap_RecordSet(HMHandle array, int32_t index, const void *src);

/* The address of record `index`; 0 for a bad array or an index outside 1..count. */
KVHEAP32_API void *Heap_RecordGetAddress(HMHandle array, int32_t index);

/* The index of the record whose bytes hold `address`; 0 when it lies outside the records or
 * the value is not a record array. */
KVHEAP32_API int32_t Heap_RecordGetIndex(HMHandle array, const void *address);

/* Adds one lock to record `index` (a 16-bit count that wraps) and to the lock total.
 * Result: the record's address; 0 for a bad array, an index outside 1..count or exhausted
 * memory. */
KVHEAP32_API void *Heap_RecordLock(HMHandle array, int32_t index);

/* Removes one lock from record `index` when it has one, and one from the lock total when it
 * is above 0. 1, also for a record that was not locked; 0 for a bad array or index. */
KVHEAP32_API int32_t Heap_RecordUnlock(HMHandle array, int32_t index);

/* Inserts count records before record `index` (-1, or any index above count + 1: behind the
 * last), copied from src (count consecutive records) or zero when src is null; src may lie
 * inside the array's records (they are read as they were before the call). Result: the
 * array's new handle (the old one when count is 0); 0 for a bad array, index 0, a negative
 * count, a src that overlaps the array's storage without lying within its records (its
 * header, its spare room, or where a record behind the last would begin), or exhausted memory,
 * and then nothing changed. */
KVHEAP32_API HMHandle Heap_RecordInsert(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *src);

/* As Heap_RecordInsert, with count copies of the one record at tmpl (zero when null). */
KVHEAP32_API HMHandle Heap_RecordExpand(HMHeap heap, HMHandle array, int32_t index, int32_t count, const void *tmpl);

/* Inserts records first.. of the source array (count negative or beyond the end: to the end)
 * into the target before record `at` (-1: behind the last); the records copied are those the
 * source holds when the call begins, also when source and target are one array. Result: the
 * target's new handle; the target unchanged when count is 0; 0 when either value is not a
 * record array, the record sizes differ, first lies outside the source or memory is
 * exhausted, and then nothing changed. */
KVHEAP32_API HMHandle Heap_RecordCopy(HMHeap heap, HMHandle source, int32_t first, int32_t count, HMHandle target, int32_t at);

/* Deletes count records from `index` on (negative or beyond the end: to the end). The array
 * does not move; its handle stays valid. 1 (also for count 0); 0 for a bad array or an index
 * outside 1..count. */
KVHEAP32_API int32_t Heap_RecordDelete(HMHandle array, int32_t index, int32_t count);

/* Gives the array newCount records: new ones are zero, removed ones go as Heap_RecordDelete
 * removes them (without moving the array). Result: the array's handle (unchanged for the same
 * count or a smaller one); 0 for a bad array, a negative count or exhausted memory. */
KVHEAP32_API HMHandle Heap_RecordResize(HMHeap heap, HMHandle array, int32_t newCount);

/* Finds the first record from `first` on (count records; negative or beyond the end: to the
 * end) whose field of `length` bytes at 1-based byte `offset` (length negative or beyond the
 * record: to its end) equals the bytes at key. Result: its index; 0 when none matches, for
 * count, length, first or offset 0, first beyond the count, offset beyond the record size,
 * a null key or a value that is not a record array. */
KVHEAP32_API int32_t Heap_RecordLookup(HMHandle array, int32_t first, int32_t count, int32_t offset, int32_t length,
                                       const void *key);

#endif /* KVHEAP32_H */
