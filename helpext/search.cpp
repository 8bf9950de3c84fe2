// The searches of FINDKEY and FINDCONTEXT: each file of the set in order, passed over when
// it, its internal file, a seek or a read fails; the first file that holds the key answers.
#include "search.h"

#include <new>
#include <string>

#include <win/text.h>

#include "help_set.h"
#include "keyword_index.h"

namespace kvhelp {

namespace {
constexpr int32_t kMapHeader = 2;
constexpr int32_t kMapRecord = 8;
// The count is 16-bit, so no map names more records than this many bytes hold.
constexpr int32_t kLargestMap = kMapHeader + kMapRecord * 65535;

uint32_t u32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool mapHolds(const Viewer &v, HELP_HF file, uint32_t context) {
  int32_t size = v.size(file);
  if (size < kMapHeader) return false;
  if (size > kLargestMap) size = kLargestMap;
  std::vector<uint8_t> map;
  try {
    map.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    return false;
  }
  int32_t got = v.read(file, map.data(), size);
  if (got < kMapHeader) return false;
  uint32_t count = static_cast<uint32_t>(map[0] | (map[1] << 8));
  for (uint32_t i = 0; i < count; ++i) {
    int64_t end = kMapHeader + static_cast<int64_t>(kMapRecord) * (i + 1);
    if (end > got) break;  // only whole records within the bytes read
    if (u32(map.data() + end - kMapRecord) == context) return true;
  }
  return false;
}
}  // namespace

bool OpenHelpFileSystem(OpenHelpFile &f, const std::string &name, const char *internalName) {
  std::optional<std::string> path = HelpFilePath(name);
  return path && f.open(path->c_str(), internalName);
}

bool PageHoldsKeyword(const uint8_t *block, size_t delivered, const char *keyword) {
  std::string wanted(keyword);
  return ForEachKeyword(block, delivered, [&](std::string_view k) {
    std::string stored(k);
    return win::lstrcmpiA(stored.c_str(), wanted.c_str()) == 0;
  });
}

std::optional<std::string> FindKeywordFile(const Viewer &v, const std::vector<std::string> &names,
                                           const char *keyword) {
  if (names.empty() || !keyword) return std::nullopt;
  try {
    for (const std::string &name : names) {
      OpenHelpFile f(v);
      if (!OpenHelpFileSystem(f, name, "|KWBTREE")) continue;
      bool hit = ReadKeywordBlocks(v, f.file(), [&](const uint8_t *block, size_t n) {
        return PageHoldsKeyword(block, n, keyword);
      });
      if (hit) return name;
    }
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
  return names.front();
}

std::optional<std::string> FindContextFile(const Viewer &v, const std::vector<std::string> &names,
                                           uint32_t context) {
  if (names.empty()) return std::nullopt;
  for (const std::string &name : names) {
    OpenHelpFile f(v);
    if (OpenHelpFileSystem(f, name, "|CTXOMAP") && mapHolds(v, f.file(), context)) return name;
  }
  return names.front();
}

}  // namespace kvhelp
