// Reading help files of the viewer's published format from their bytes: the container
// header, internal files (a 9-byte header, then the content) found through the internal
// directory, and B-trees (a 38-byte header, then pages of index and leaf records). Every
// number is little-endian and read byte by byte; every offset and count is checked against
// the page and the file before it is used.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace helpviewer::format {

constexpr uint32_t kContainerMagic = 0x00035F3F;
constexpr uint16_t kBTreeMagic = 0x293B;
constexpr size_t kContainerHeader = 16;
constexpr size_t kFileHeader = 9;
constexpr size_t kBTreeHeader = 38;

struct Span {
  size_t offset = 0;  // of the content within the image
  size_t size = 0;    // the used size
};

struct Container {
  std::vector<uint8_t> image;
  std::map<std::string, Span> files;  // internal name (with its '|') -> content
};

// Parses `image` into `out`; null when sound, else why the file is refused.
const char *ParseContainer(std::vector<uint8_t> image, Container &out);

// Checks content that begins with the B-tree magic: the header, every page the root
// reaches, and the records of known trees (`recordTail`: bytes after a leaf record's
// string, 0 when the record layout is unknown and only the header is checked). Null when
// sound. `leafRecord`, when given, is called with each leaf record's string and tail.
using LeafVisitor = void (*)(void *ctx, const char *key, const uint8_t *tail);
const char *CheckBTree(const uint8_t *p, size_t n, size_t recordTail,
                       LeafVisitor leafRecord = nullptr, void *ctx = nullptr);

// The bytes after a leaf record's string in the trees this viewer checks (0: unknown).
size_t RecordTailOf(const std::string &internalName);

}  // namespace helpviewer::format
