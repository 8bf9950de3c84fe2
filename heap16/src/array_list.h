// The heap's array list (internal): the record array of 4-byte records that names every other
// record array of the heap, kept in the heap header.
#pragma once
#include <KVHEAP.h>

#include <cstdint>

namespace kvheap {

// The list's handle; 0 for a bad heap (and while the heap is being created).
uint32_t ListOf(HMHeap heap);
void SetListOf(HMHeap heap, uint32_t list);
// Names `fresh` where the list named `old`; for the list itself, in the heap header.
void ListReplace(HMHeap heap, uint32_t old, uint32_t fresh);
// Takes an array off the list (not the list itself).
void ListRemove(HMHeap heap, uint32_t array);

}  // namespace kvheap
