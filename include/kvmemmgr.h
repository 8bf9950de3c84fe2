/* kvmemmgr: memory pools. A pool is a private system heap: a caller creates one, allocates
 * zero-filled memory from it, may release single allocations, and destroys the pool with
 * everything in it at once. Variable-size (MMVS) and fixed-size (MMFS) pools share one handle
 * type and differ only in how the pool's first size is chosen and in the width of the
 * allocation size. Every call is serialised by the pool's own lock; failures are reported only
 * through results.
 */
#ifndef KVMEMMGR_H
#define KVMEMMGR_H

#include <stdint.h>

#ifdef __cplusplus
#define KVMEMMGR_API extern "C" __attribute__((visibility("default")))
#else
#define KVMEMMGR_API __attribute__((visibility("default")))
#endif

typedef void *MMHANDLE; /* a pool; null is none */

/* Creates a variable-size pool (first size 4096 bytes) and stores its handle at *pool.
 * 1 when created; 0 on failure, with null stored (nothing is stored for a null address). */
KVMEMMGR_API int32_t MMVSCreate(MMHANDLE *pool);

/* Creates a fixed-size pool whose first size is itemCount * itemSize (taken as a 16-bit
 * value); any allocation size may be used in it afterwards. Results as MMVSCreate. */
KVMEMMGR_API int32_t MMFSCreate(MMHANDLE *pool, uint32_t itemCount, uint16_t itemSize);

/* Allocates size zero-filled bytes from the pool. Null for a null pool, size 0 or exhausted
 * memory. */
KVMEMMGR_API void *MMVSAlloc(MMHANDLE pool, uint32_t size);

/* Allocates size zero-filled bytes (a 16-bit size; 0 gives a valid empty allocation) from the
 * pool. Null for a null pool or exhausted memory. */
KVMEMMGR_API void *MMFSAlloc(MMHANDLE pool, uint16_t size);

/* Releases an allocation of the pool. Nonzero when released; 0 for a null pool or address
 * and for an address that is not a live allocation of this pool. */
KVMEMMGR_API int32_t MMVSFree(MMHANDLE pool, void *address);

/* As MMVSFree. */
KVMEMMGR_API int32_t MMFSFree(MMHANDLE pool, void *address);

/* Destroys the pool with every allocation in it. Nonzero when destroyed; 0 for a null pool.
 */
KVMEMMGR_API int32_t MMDestroy(MMHANDLE pool);

#endif /* KVMEMMGR_H */
