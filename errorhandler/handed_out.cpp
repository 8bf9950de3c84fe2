// Handed-out texts, found by address in a hash set so that giving one back is O(1) even
// with many outstanding.
#include "handed_out.h"

#include <cstring>

namespace eh {

char *StringList::handOut(const Text &text, std::size_t capacity) {
  if (capacity < text.size() + 1) capacity = text.size() + 1;
  char *buf = static_cast<char *>(allocate(capacity));
  try {
    buffers_.insert(buf);
  } catch (...) {
    release(buf);
    throw;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return buf;
}

int16_t StringList::free(const char *text) {
  auto it = buffers_.find(text);
  if (it == buffers_.end()) return -1;
  release(const_cast<char *>(*it));
  buffers_.erase(it);
  return 0;
}

void StringList::freeAll() {
  for (const char *buf : buffers_) release(const_cast<char *>(buf));
  buffers_.clear();
}

const char *StringList::validate() const {
  for (const char *buf : buffers_)
    if (!buf) return "null buffer in the string list";
  return nullptr;
}

}  // namespace eh
