// The block walk, and the descent through a tree's index pages that tells which blocks to
// pass over. The descent reads pages through the viewer like the walk does and trusts
// nothing it reads: page numbers are checked against the page count, each page is taken
// once, and a damaged index page only ends the descent (the pages found so far are still
// passed over).
#include "keyword_index.h"

#include <cstring>
#include <vector>

namespace kvhelp {

namespace {

constexpr int32_t kTreeHeader = 38;
constexpr uint16_t kTreeMagic = 0x293B;
constexpr int kMaxLevels = 16;

uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t i16(const uint8_t *p) { return static_cast<int16_t>(u16(p)); }

// Reads exactly `n` bytes at `offset`; false otherwise.
bool readAt(const Viewer &v, HELP_HF file, int32_t offset, uint8_t *buf, int32_t n) {
  return v.seek(file, offset, HELP_SEEK_SET) == offset && v.read(file, buf, n) == n;
}

// Flags, by block number, the index pages of a sound tree of two or more levels.
std::vector<bool> indexPages(const Viewer &v, HELP_HF file, int32_t size) {
  std::vector<bool> index;
  uint8_t header[kTreeHeader];
  if (size < kTreeHeader || !readAt(v, file, 0, header, kTreeHeader)) return index;
  int pageSize = u16(header + 4), root = i16(header + 26), pages = i16(header + 30),
      levels = i16(header + 32);
  if (u16(header) != kTreeMagic || pageSize != static_cast<int>(kBlockSize) || levels < 2 ||
      levels > kMaxLevels || pages < 1 || root < 0 || root >= pages)
    return index;
  index.assign(static_cast<size_t>(pages), false);
  std::vector<bool> taken(static_cast<size_t>(pages), false);
  std::vector<uint8_t> page(kBlockSize);
  std::vector<int> level{root};
  for (int depth = 1; depth < levels && !level.empty(); ++depth) {
    std::vector<int> next;
    for (int k : level) {
      if (k < 0 || k >= pages || taken[static_cast<size_t>(k)]) return index;
      taken[static_cast<size_t>(k)] = true;
      int64_t at = kTreeHeader + static_cast<int64_t>(k) * static_cast<int64_t>(kBlockSize);
      if (at + static_cast<int64_t>(kBlockSize) > size) return index;
      if (!readAt(v, file, static_cast<int32_t>(at), page.data(), static_cast<int32_t>(kBlockSize)))
        return index;
      index[static_cast<size_t>(k)] = true;
      const uint8_t *p = page.data(), *end = p + kBlockSize;
      int count = i16(p + 2);
      next.push_back(i16(p + 4));
      const uint8_t *rec = p + 6;
      for (int i = 0; i < count; ++i) {
        const void *nul = rec < end ? std::memchr(rec, 0, static_cast<size_t>(end - rec)) : nullptr;
        if (!nul || static_cast<const uint8_t *>(nul) + 3 > end) break;
        next.push_back(i16(static_cast<const uint8_t *>(nul) + 1));
        rec = static_cast<const uint8_t *>(nul) + 3;
      }
    }
    level.swap(next);
  }
  return index;
}

}  // namespace

bool ForEachKeyword(const uint8_t *block, size_t delivered,
                    const std::function<bool(std::string_view)> &visit) {
  size_t n = delivered < kBlockSize ? delivered : kBlockSize;
  if (n < 2) return false;
  int count = i16(block);
  size_t at = 6;
  for (int i = 0; i < count; ++i) {
    if (at >= n) return false;
    const void *nul = std::memchr(block + at, 0, n - at);
    if (!nul) return false;
    size_t len = static_cast<size_t>(static_cast<const uint8_t *>(nul) - (block + at));
    if (at + len + 7 > n) return false;
    if (visit(std::string_view(reinterpret_cast<const char *>(block + at), len))) return true;
    at += len + 7;
  }
  return false;
}

bool ReadKeywordBlocks(const Viewer &v, HELP_HF file,
                       const std::function<bool(const uint8_t *, size_t)> &onBlock) {
  int32_t size = v.size(file);
  std::vector<uint8_t> block(kBlockSize);
  std::vector<bool> skip = indexPages(v, file, size);
  if (v.seek(file, kFirstBlock, HELP_SEEK_SET) == -1) return false;
  int64_t remaining = static_cast<int64_t>(size) - kFirstBlock;
  for (size_t k = 0; remaining > 0; ++k, remaining -= static_cast<int64_t>(kBlockSize)) {
    int32_t got = v.read(file, block.data(), static_cast<int32_t>(kBlockSize));
    if (got == 0) break;  // nothing more will come
    bool tested = got > 0 && !(k < skip.size() && skip[k]);
    if (tested && onBlock(block.data(), static_cast<size_t>(got))) return true;
    if (got != static_cast<int32_t>(kBlockSize) && remaining > static_cast<int64_t>(kBlockSize)) {
      // A failed or short read inside the index: the next block still starts on its page.
      int64_t nextAt = kFirstBlock + static_cast<int64_t>(k + 1) * static_cast<int64_t>(kBlockSize);
      if (v.seek(file, static_cast<int32_t>(nextAt), HELP_SEEK_SET) != nextAt) break;
    }
  }
  return false;
}

}  // namespace kvhelp
