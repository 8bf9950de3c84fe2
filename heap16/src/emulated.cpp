// Block handles and locks over the emulated memory.
#include "emulated.h"

#include "library.h"

namespace kvheap {

bool BlockHandle::valid() const {
  if (local == 0 || (local & 1) != 0 || sel == library().dataSegment) return false;
  return (w16::LocalFlags(sel, local) & w16::LMEM_INVALID_HANDLE) == 0;
}

std::byte *BytesOf(BlockHandle block) {
  uint16_t size = 0;  // null exactly where a lock would be refused
  return static_cast<std::byte *>(w16::LocalPeekBytes(block.sel, block.local, &size));
}

}  // namespace kvheap
