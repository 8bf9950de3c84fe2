// Automation strings (see autostring.h). Each block is [uint32 byte count][characters]
// [uint16 0]; the set of live strings lets a bad or stale pointer be refused instead of
// followed, and gives tests a leak count.
#include "win/autostring.h"

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "common/internal.h"
#include "text/codepage.h"
#include "win/test_hooks.h"
#include "win/text.h"

namespace win {
namespace {

// Builds, measures, converts and frees length-prefixed UTF-16 strings. Each allocating call ends
// in Allocate, which registers the character pointer in one mutex-guarded set; the length,
// conversion and free calls look a pointer up there before they touch the prefix in front of it.
// Narrow text passes through the ANSI code page in both directions, first counted and then
// converted. The limit below keeps prefix, characters and terminator together within 32 bits.
constexpr uint32_t kMaxLength = (UINT32_MAX - 16) / 2;

struct LiveSet {
  std::mutex lock;
  std::unordered_set<const void *> strings;
};

LiveSet &Live() {
  static detail::Forever<LiveSet> live;
  return live.get();
}

// A BSTR points at the first character, four bytes into its block. For "abc" the block takes 4 + 6
// + 2 = 12 bytes and the prefix holds 6, the terminator not counted.
unsigned char *BlockOf(BSTR s) { return reinterpret_cast<unsigned char *>(s) - sizeof(uint32_t); }

bool IsLive(BSTR s) {
  if (!s) return false;
  LiveSet &live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  return live.strings.count(s) != 0;
}

// Reads the prefix unchecked, so the caller must already know that `s` is live.
uint32_t ByteCount(BSTR s) {
  uint32_t bytes;
  std::memcpy(&bytes, BlockOf(s), sizeof bytes);
  return bytes;
}

// A new string of `length` characters, uninitialised but for its terminator.
BSTR Allocate(uint32_t length) {
  if (length > kMaxLength) return nullptr;
  size_t bytes = size_t(length) * 2;
  auto *block = static_cast<unsigned char *>(detail::AllocateBytes(sizeof(uint32_t) + bytes + 2));
  if (!block) return nullptr;
  uint32_t count = uint32_t(bytes);
  std::memcpy(block, &count, sizeof count);
  BSTR s = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
  s[length] = 0;
  // Inserting may throw when memory runs out. The block is then released, so no string gets out
  // that SysFreeString would later refuse.
  try {
    LiveSet &live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.strings.insert(s);
  } catch (...) {
    detail::FreeBytes(block);
    return nullptr;
  }
  return s;
}

}  // namespace

BSTR SysAllocStringLen(const char16_t *text, uint32_t length) {
  BSTR s = Allocate(length);
  if (!s) return nullptr;
  // Copies by count, so embedded zeros survive; a null `text` gives `length` zero characters
  // instead of a failure.
  if (text) std::memcpy(s, text, size_t(length) * 2);
  else std::memset(s, 0, size_t(length) * 2);
  return s;
}

BSTR SysAllocString(const char16_t *text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n] != 0) ++n;
  if (n > kMaxLength) return nullptr;
  return SysAllocStringLen(text, uint32_t(n));
}

BSTR SysAllocStringLenA(const char *text, uint32_t bytes) {
  if (!text) return nullptr;
  // Empty text is answered here because a count of 0 from the conversion is taken as failure
  // below.
  if (bytes == 0) return SysAllocStringLen(nullptr, 0);
  // The converter takes an int length in which -1 means "through the terminator", so larger counts
  // must not reach the cast.
  if (bytes > 0x7FFFFFFF) return nullptr;
  int units = MultiByteToWideChar(0, text, int(bytes), nullptr, 0);
  if (units <= 0) return nullptr;
  BSTR s = Allocate(uint32_t(units));
  if (!s) return nullptr;
  MultiByteToWideChar(0, text, int(bytes), s, units);
  return s;
}

BSTR SysAllocStringA(const char *text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  if (n > 0x7FFFFFFF) return nullptr;
  return SysAllocStringLenA(text, uint32_t(n));
}

// Null, unregistered and empty strings all give 0.
uint32_t SysStringLen(BSTR s) { return IsLive(s) ? ByteCount(s) / 2 : 0; }

uint32_t SysStringByteLen(BSTR s) { return IsLive(s) ? ByteCount(s) : 0; }

void SysFreeString(BSTR s) {
  if (!s) return;
  {
    LiveSet &live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    // Erasing under the lock decides who frees: of two calls with the same pointer, only the one
    // that removes the entry goes on to release the block.
    if (live.strings.erase(s) == 0) return;
  }
  detail::FreeBytes(BlockOf(s));
}

std::string SysStringToStringA(BSTR s) {
  try {
    uint32_t length = SysStringLen(s);
    if (length == 0) return {};
    int bytes = WideCharToMultiByte(0, s, int(length), nullptr, 0);
    if (bytes <= 0) return {};
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(0, s, int(length), out.data(), bytes);
    return out;
  } catch (...) {
    return {};
  }
}

uint32_t SysStringToA(BSTR s, char *buf, uint32_t size) {
  if (!buf || size == 0) return 0;
  // Set first, so that a failure further on still leaves a terminated empty string.
  buf[0] = '\0';
  try {
    std::string text = SysStringToStringA(s);
    // lstrcpynA would stop at an embedded zero; copy bytes, cutting whole characters.
    size_t n = detail::CutToCharacters(text.data(), text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return uint32_t(n);
  } catch (...) {
    return 0;
  }
}

const char *TestValidateAutoStrings() {
  LiveSet &live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  for (const void *p : live.strings) {
    BSTR s = static_cast<BSTR>(const_cast<void *>(p));
    // Uses ByteCount because SysStringByteLen would take the lock already held here, and
    // std::mutex is not recursive.
    uint32_t bytes = ByteCount(s);
    if (bytes % 2 != 0) return "an odd byte count";
    if (bytes / 2 > kMaxLength) return "a length beyond the limit";
    if (s[bytes / 2] != 0) return "a string without its terminator";
  }
  return nullptr;
}

size_t TestLiveAutoStrings() {
  LiveSet &live = Live();
  std::lock_guard<std::mutex> hold(live.lock);
  return live.strings.size();
}

}  // namespace win
