// A variable-size memory pool of kvmemmgr, owned: created by Create, destroyed with every
// block in it when the Pool goes. Creation and each block count against the allocation
// countdown of alloc.h, so tests can make either fail.
#pragma once
#include <cstdint>

namespace kvintnat {

class Pool {
 public:
  Pool() = default;
  static Pool Create();  // an empty Pool (false) when no pool can be had
  Pool(Pool &&other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Pool &operator=(Pool &&other) noexcept;
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;
  ~Pool() { Destroy(); }

  explicit operator bool() const { return handle_ != nullptr; }
  // Zero-filled bytes from the pool, or null (also for 0 bytes).
  void *Alloc(uint32_t bytes);
  void Destroy();

 private:
  void *handle_ = nullptr;
};

}  // namespace kvintnat
