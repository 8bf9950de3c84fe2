// The texts kveh has handed out to a process: each is a buffer of its own, valid until the
// process gives it back, resets its stack or terminates.
#pragma once
#include <unordered_set>

#include "alloc.h"

namespace eh {

class StringList {
 public:
  StringList() = default;
  StringList(const StringList &) = delete;
  StringList &operator=(const StringList &) = delete;
  ~StringList() { freeAll(); }

  // A new buffer of at least `capacity` bytes holding `text`, entered into the list.
  char *handOut(const Text &text, std::size_t capacity);

  // 0, or -1 when `text` is not a buffer of this list (nothing changed).
  int16_t free(const char *text);
  void freeAll();
  std::size_t count() const { return buffers_.size(); }

  const char *validate() const;

 private:
  std::unordered_set<const char *, std::hash<const char *>, std::equal_to<const char *>,
                     Alloc<const char *>>
      buffers_;
};

}  // namespace eh
