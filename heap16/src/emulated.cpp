// Block handles and locks over the emulated memory.
#include "emulated.h"

#include "library.h"

namespace kvheap {

bool BlockHandle::valid() const {
  if (local == 0 || (local & 1) != 0 || sel == library().dataSegment) return false;
  return (w16::LocalFlags(sel, local) & w16::LMEM_INVALID_HANDLE) == 0;
}

std::byte *BytesOf(BlockHandle block) {
  const uint16_t offset = w16::LocalLock(block.sel, block.local);
  if (offset == 0) return nullptr;
  w16::LocalUnlock(block.sel, block.local);
  return static_cast<std::byte *>(w16::FarToPtr(w16::MakeFar(block.sel, offset), w16::LocalSize(block.sel, block.local)));
}

}  // namespace kvheap
