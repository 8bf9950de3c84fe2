// Linear search of a record array for the first record whose field equals a key. The common
// case, 4-byte records searched by their whole value, compares 32-bit words a block at a time
// (a branch-free test per block that the compiler vectorises), then finds the match inside it.
#include "heap_object.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace kvheap32;

namespace {

constexpr size_t kBlock = 16;

uint32_t wordAt(const std::byte *p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Index (0-based) of the first of n words equal to key, or n.
size_t findWord(const std::byte *words, size_t n, uint32_t key) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen words per step: four compares of four lanes, one test of their union.
  const __m128i k = _mm_set1_epi32(int32_t(key));
  for (; i + kBlock <= n; i += kBlock) {
    const auto *p = reinterpret_cast<const __m128i *>(words + i * 4);
    __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(p), k);
    __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), k);
    __m128i c = _mm_cmpeq_epi32(_mm_loadu_si128(p + 2), k);
    __m128i d = _mm_cmpeq_epi32(_mm_loadu_si128(p + 3), k);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
  }
#endif
  for (; i + kBlock <= n; i += kBlock) {
    uint32_t hit = 0;
    for (size_t k = 0; k < kBlock; ++k) hit |= uint32_t(wordAt(words + (i + k) * 4) == key);
    if (hit != 0) break;
  }
  for (; i < n; ++i) {
    if (wordAt(words + i * 4) == key) return i;
  }
  return n;
}

}  // namespace

KVHEAP32_API int32_t Heap_RecordLookup(HMHandle array, int32_t first, int32_t count, int32_t offset, int32_t length,
                                       const void *key) {
  if (count == 0 || length == 0 || first == 0 || offset == 0 || key == nullptr) return 0;
  RecordArray *a = resolveArray(array);
  if (a == nullptr) return 0;
  // A first index or an offset below 0 is as far out of range as one beyond the end.
  if (first < 0 || uint32_t(first) > a->count || offset < 0 || uint32_t(offset) > a->recordSize) return 0;
  uint32_t available = a->count - uint32_t(first - 1);
  uint32_t n = count < 0 || uint32_t(count) > available ? available : uint32_t(count);
  uint32_t size = a->recordSize;
  uint32_t fieldEnd = uint32_t(offset) - 1 + uint32_t(length < 0 ? 0 : length);
  uint32_t len = length < 0 || fieldEnd > size ? size - uint32_t(offset) + 1 : uint32_t(length);
  const std::byte *start = recordsOf(a) + size_t(first - 1) * size;
  if (size == 4 && len == 4) {
    size_t found = findWord(start, n, wordAt(static_cast<const std::byte *>(key)));
    return found == n ? 0 : int32_t(first + int32_t(found));
  }
  const std::byte *field = start + (offset - 1);
  for (uint32_t i = 0; i < n; ++i, field += size) {
    if (std::memcmp(field, key, len) == 0) return first + int32_t(i);
  }
  return 0;
}
