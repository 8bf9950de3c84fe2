// Reaching the emulated 16-bit memory (internal): block handles split into selector and local
// handle, little-endian fields at byte offsets (the layouts are byte-exact and partly
// unaligned), and a lock held on a block for as long as its host address is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <win16/memory.h>

namespace kvheap {

// A block handle: selector << 16 | local handle (even, nonzero).
struct BlockHandle {
  w16::SEL sel = 0;
  w16::HLOCAL16 local = 0;
  static BlockHandle From(uintptr_t value) {
    if (value > 0xFFFFFFFFu) return {};
    return {w16::SEL(value >> 16), w16::HLOCAL16(value & 0xFFFF)};
  }
  uint32_t value() const { return uint32_t(sel) << 16 | local; }
  // Names a live block of some segment (the data segment's cells excepted).
  bool valid() const;
  explicit operator bool() const { return local != 0; }
};

inline uint16_t Get16(const std::byte *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Get32(const std::byte *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Put16(std::byte *p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Put32(std::byte *p, uint32_t v) { std::memcpy(p, &v, 4); }

// The host address of a block's bytes (valid while nothing moves or frees the block).
std::byte *BytesOf(BlockHandle block);

// One lock on a block for the life of the object; bytes() is null when it could not be had.
class LockedBlock {
 public:
  LockedBlock() = default;
  explicit LockedBlock(BlockHandle block) { adopt(block); }
  LockedBlock(const LockedBlock &) = delete;
  LockedBlock &operator=(const LockedBlock &) = delete;
  ~LockedBlock() { release(); }
  std::byte *bytes() const { return bytes_; }
  // The block's size when it was locked (a locked block changes size only through its owner).
  uint16_t size() const { return size_; }
  BlockHandle handle() const { return block_; }
  // Drops the lock now (and every later use of bytes()).
  void release() {
    if (bytes_) w16::LocalUnlock(block_.sel, block_.local);
    bytes_ = nullptr;
    block_ = {};
    size_ = 0;
  }
  // Takes over `other`'s lock after releasing this one.
  void adopt(BlockHandle block) {
    release();
    uint16_t size = 0;
    void *bytes = w16::LocalLockBytes(block.sel, block.local, &size);
    if (!bytes) return;
    block_ = block;
    size_ = size;
    bytes_ = static_cast<std::byte *>(bytes);
  }

 private:
  BlockHandle block_{};
  std::byte *bytes_ = nullptr;
  uint16_t size_ = 0;
};

}  // namespace kvheap
