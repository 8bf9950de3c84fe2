// The container and its B-trees, checked as they are read: a file is sound only when every
// page the tree's root reaches lies inside the content, each page is reached once, and each
// record ends inside its page.
#include "container.h"

#include <cstring>

namespace helpviewer::format {

namespace {

uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t i16(const uint8_t *p) { return static_cast<int16_t>(u16(p)); }
uint32_t u32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr int kMaxLevels = 16;
constexpr size_t kIndexHeader = 6;  // free bytes, entry count, first child
constexpr size_t kLeafHeader = 8;   // free bytes, entry count, previous leaf, next leaf

struct Tree {
  const uint8_t *p;
  size_t n;
  size_t pageSize;
  int totalPages;
  const uint8_t *page(int k) const { return p + kBTreeHeader + static_cast<size_t>(k) * pageSize; }
};

// The length of the string at `at` ending before `end`, or -1 when it is not terminated.
long keyLength(const uint8_t *at, const uint8_t *end) {
  if (at >= end) return -1;
  const void *nul = std::memchr(at, 0, static_cast<size_t>(end - at));
  return nul ? static_cast<const uint8_t *>(nul) - at : -1;
}

// Children of an index page of a string-keyed tree, appended to `next`; false when damaged.
bool readIndexPage(const Tree &t, int k, std::vector<int> &next) {
  const uint8_t *pg = t.page(k), *end = pg + t.pageSize;
  int count = i16(pg + 2);
  if (count < 0) return false;
  next.push_back(i16(pg + 4));
  const uint8_t *at = pg + kIndexHeader;
  for (int i = 0; i < count; ++i) {
    long len = keyLength(at, end);
    if (len < 0 || at + len + 1 + 2 > end) return false;
    next.push_back(i16(at + len + 1));
    at += len + 3;
  }
  return true;
}

bool readLeafPage(const Tree &t, int k, size_t tail, LeafVisitor visit, void *ctx) {
  const uint8_t *pg = t.page(k), *end = pg + t.pageSize;
  int count = i16(pg + 2);
  if (count < 0) return false;
  const uint8_t *at = pg + kLeafHeader;
  for (int i = 0; i < count; ++i) {
    long len = keyLength(at, end);
    if (len < 0 || static_cast<size_t>(end - at) < static_cast<size_t>(len) + 1 + tail) return false;
    if (visit) visit(ctx, reinterpret_cast<const char *>(at), at + len + 1);
    at += len + 1 + tail;
  }
  return true;
}

}  // namespace

size_t RecordTailOf(const std::string &internalName) {
  if (internalName == "|KWBTREE") return 6;  // topic count, offset into the keyword data
  return 0;
}

const char *CheckBTree(const uint8_t *p, size_t n, size_t recordTail, LeafVisitor leafRecord,
                       void *ctx) {
  if (n < kBTreeHeader) return "B-tree shorter than its header";
  if (u16(p) != kBTreeMagic) return "B-tree without its magic number";
  Tree t{p, n, u16(p + 4), i16(p + 30), };
  int root = i16(p + 26), levels = i16(p + 32);
  if (t.pageSize < kLeafHeader + 2) return "B-tree page size too small";
  if (t.totalPages < 1 || levels < 1 || levels > kMaxLevels) return "B-tree page or level count out of range";
  if (root < 0 || root >= t.totalPages) return "B-tree root outside its pages";
  if ((n - kBTreeHeader) / t.pageSize < static_cast<size_t>(t.totalPages)) return "B-tree pages past the end of the file";
  if (recordTail == 0 && !leafRecord) return nullptr;  // record layout unknown: header only
  std::vector<bool> seen(static_cast<size_t>(t.totalPages), false);
  std::vector<int> level{root};
  for (int depth = 1; depth <= levels; ++depth) {
    std::vector<int> next;
    for (int k : level) {
      if (k < 0 || k >= t.totalPages) return "B-tree page number outside its pages";
      if (seen[static_cast<size_t>(k)]) return "B-tree page reached twice";
      seen[static_cast<size_t>(k)] = true;
      bool ok = depth < levels ? readIndexPage(t, k, next) : readLeafPage(t, k, recordTail, leafRecord, ctx);
      if (!ok) return depth < levels ? "B-tree index page damaged" : "B-tree leaf page damaged";
    }
    level.swap(next);
  }
  return nullptr;
}

namespace {
struct DirectoryReader {
  std::map<std::string, uint32_t> offsets;
  bool failed = false;
};

void addDirectoryRecord(void *ctx, const char *key, const uint8_t *tail) {
  auto *r = static_cast<DirectoryReader *>(ctx);
  try {
    r->offsets[key] = u32(tail);
  } catch (...) {
    r->failed = true;
  }
}

// The content span of the internal file whose header is at `offset`; false when it does
// not lie inside the file.
bool internalFile(const std::vector<uint8_t> &image, uint64_t offset, Span &out) {
  if (offset < kContainerHeader || offset + kFileHeader > image.size()) return false;
  uint64_t used = u32(image.data() + offset + 4);
  if (offset + kFileHeader + used > image.size()) return false;
  out.offset = static_cast<size_t>(offset + kFileHeader);
  out.size = static_cast<size_t>(used);
  return true;
}
}  // namespace

const char *ParseContainer(std::vector<uint8_t> image, Container &out) {
  out = Container{};
  if (image.size() < kContainerHeader) return "shorter than a help file's header";
  const uint8_t *p = image.data();
  if (u32(p) != kContainerMagic) return "not a help file";
  if (u32(p + 12) > image.size()) return "shorter than its header says (truncated)";
  Span dir;
  if (!internalFile(image, u32(p + 4), dir)) return "internal directory outside the file";
  DirectoryReader reader;
  if (const char *why = CheckBTree(p + dir.offset, dir.size, 4, addDirectoryRecord, &reader))
    return why;
  if (reader.failed) return "out of memory";
  for (const auto &[name, offset] : reader.offsets) {
    Span s;
    if (!internalFile(image, offset, s)) return "internal file outside the file";
    out.files[name] = s;
  }
  out.image = std::move(image);
  return nullptr;
}

}  // namespace helpviewer::format
