// Help files built byte by byte, little-endian, as the viewer's format lays them out: pages
// of a keyword tree are leaves first, then each index level above them, the root last.
#include "help_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace helpfixture {

namespace {

// Builds a complete help file image in memory. BuildKeywordTree and BuildContextMap produce the
// contents of two internal files; Build adds them to the raw ones, writes each behind a 9-byte
// header, appends a one-page directory and patches the image header last, once the offsets are
// known. Both the keyword tree and the directory start with the 38 bytes from treeHeader, followed
// by fixed-size pages. ContentOffset goes the other way, finding a file through the directory so
// that a test can change chosen bytes. WriteFile and TempDir put the result on disk.
constexpr size_t kPage = 2048;
constexpr size_t kDirPage = 1024;

// The put functions overwrite bytes that must already exist, while the add functions append. Both
// store the low byte first, so 0x293B becomes 3B 29.
void put16(Bytes &b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void add16(Bytes &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void add32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void addString(Bytes &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// The buffer starts zeroed, so the structure string needs no copied terminator; it has to end
// before offset 26, where the root page number goes. The 0xFFFF at 28 is the same for both trees.
Bytes treeHeader(uint16_t flags, size_t pageSize, const char *structure, int root, int pages,
                 int levels, uint32_t entries) {
  Bytes h(38, 0);
  put16(h, 0, 0x293B);
  put16(h, 2, flags);
  put16(h, 4, static_cast<uint16_t>(pageSize));
  std::memcpy(h.data() + 6, structure, std::strlen(structure));
  put16(h, 26, static_cast<uint16_t>(root));
  put16(h, 28, 0xFFFF);
  put16(h, 30, static_cast<uint16_t>(pages));
  put16(h, 32, static_cast<uint16_t>(levels));
  put32(h, 34, entries);
  return h;
}

// A finished page as the level above needs it: its number and the first keyword found beneath it,
// which becomes the separator key in the parent.
struct Child {
  int page;
  std::string firstKey;
};

}  // namespace

// Works bottom-up. Leaves are filled in keyword order, then each pass groups the current level's
// pages under parents until one page remains, which is the root. Keywords are not sorted here, so
// the caller supplies them in the order the tree should have.
Bytes BuildKeywordTree(const KeywordTree &tree, int *levelsOut) {
  std::vector<Bytes> pages;
  std::vector<Child> children;
  // Leaves.
  size_t i = 0;
  // A do loop, so that an empty keyword list still yields one leaf with count 0, and a tree of one
  // level.
  do {
    Bytes pg(8, 0);
    std::string first = i < tree.keywords.size() ? tree.keywords[i] : "";
    int count = 0;
    while (i < tree.keywords.size()) {
      const std::string &k = tree.keywords[i];
      // 7 is what an entry needs besides its text: the terminating zero, two bytes of topic count
      // and four of position. An 11-letter keyword takes 18 bytes, so 113 fit after the 8-byte
      // page header.
      if (pg.size() + k.size() + 7 > kPage) break;
      if (tree.leafCapacity && count == tree.leafCapacity) break;
      addString(pg, k);
      add16(pg, 1);                           // topics that carry the keyword
      // Four bytes per keyword, so the third keyword (i = 2) gets position 8.
      add32(pg, static_cast<uint32_t>(i * 4));  // its place in the keyword data
      ++count, ++i;
    }
    // A keyword that doesn't fit even on an empty page would leave i where it is and repeat the
    // loop forever.
    if (count == 0 && i < tree.keywords.size()) throw std::invalid_argument("keyword too long for a page");
    // The unused byte count must be taken before the resize pads the page. For alpha, beta and
    // gamma the page holds 8 + 12 + 11 + 12 = 43 bytes, leaving 2005.
    put16(pg, 0, static_cast<uint16_t>(kPage - pg.size()));
    put16(pg, 2, static_cast<uint16_t>(count));
    pg.resize(kPage, 0);
    children.push_back({static_cast<int>(pages.size()), first});
    pages.push_back(std::move(pg));
  } while (i < tree.keywords.size());
  // Links each leaf to its neighbours, with 0xFFFF at both ends. This has to run while children
  // still lists the leaves, whose page numbers then equal their indexes.
  for (size_t l = 0; l < children.size(); ++l) {
    put16(pages[l], 4, static_cast<uint16_t>(l == 0 ? 0xFFFF : l - 1));
    put16(pages[l], 6, static_cast<uint16_t>(l + 1 == children.size() ? 0xFFFF : l + 1));
  }
  // Index levels.
  int levels = 1;
  while (children.size() > 1) {
    std::vector<Child> above;
    size_t c = 0;
    while (c < children.size()) {
      Bytes pg(6, 0);
      // The leftmost child goes in the page header without a key; every later child follows its
      // own first keyword.
      put16(pg, 4, static_cast<uint16_t>(children[c].page));
      std::string first = children[c].firstKey;
      // The first child is taken before any size or capacity test, so each page uses up at least
      // one child.
      size_t taken = 1;
      ++c;
      while (c < children.size()) {
        const std::string &k = children[c].firstKey;
        if (pg.size() + k.size() + 3 > kPage) break;
        if (tree.indexCapacity && taken == static_cast<size_t>(tree.indexCapacity)) break;
        addString(pg, k);
        add16(pg, static_cast<uint16_t>(children[c].page));
        ++c, ++taken;
      }
      put16(pg, 0, static_cast<uint16_t>(kPage - pg.size()));
      // Counts keys, not children: a page over three children stores 2.
      put16(pg, 2, static_cast<uint16_t>(taken - 1));
      pg.resize(kPage, 0);
      above.push_back({static_cast<int>(pages.size()), first});
      pages.push_back(std::move(pg));
    }
    children.swap(above);
    ++levels;
  }
  if (levelsOut) *levelsOut = levels;
  // The surviving child is the root and also the last page made. Three leaves under one index page
  // give root 3, 4 pages and 2 levels.
  Bytes out = treeHeader(0x0002, kPage, "F24", children[0].page, static_cast<int>(pages.size()),
                         levels, static_cast<uint32_t>(tree.keywords.size()));
  for (const Bytes &pg : pages) out.insert(out.end(), pg.begin(), pg.end());
  return out;
}

// A 16-bit count, then eight bytes per record. Contexts 7 and 9 give 18 bytes, with topic offsets
// 0x100 and 0x200.
Bytes BuildContextMap(const std::vector<uint32_t> &contexts) {
  Bytes b;
  add16(b, static_cast<uint16_t>(contexts.size()));
  for (size_t i = 0; i < contexts.size(); ++i) {
    add32(b, contexts[i]);
    add32(b, static_cast<uint32_t>(0x100 * (i + 1)));  // the topic's offset
  }
  return b;
}

Bytes Build(const HelpFile &file) {
  std::map<std::string, Bytes> files = file.raw;
  // A raw file of the same name wins, which lets a test plant its own tree or map.
  if (file.keywords && !files.count("|KWBTREE")) files["|KWBTREE"] = BuildKeywordTree(*file.keywords);
  if (file.contexts && !files.count("|CTXOMAP")) files["|CTXOMAP"] = BuildContextMap(*file.contexts);
  Bytes image(16, 0);
  std::map<std::string, uint32_t> offsets;
  for (const auto &[name, content] : files) {
    // Taken before the header is appended, so the directory points at the 9-byte header and not at
    // the content.
    offsets[name] = static_cast<uint32_t>(image.size());
    add32(image, static_cast<uint32_t>(content.size() + 9));
    add32(image, static_cast<uint32_t>(content.size()));
    image.push_back(0);
    image.insert(image.end(), content.begin(), content.end());
  }
  // The directory: one leaf page.
  Bytes leaf(8, 0);
  // The map iterates in byte order of the names, so the directory's records come out sorted.
  for (const auto &[name, offset] : offsets) {
    addString(leaf, name);
    add32(leaf, offset);
  }
  // The directory is a single page and never splits: names, their terminators and four-byte
  // offsets share 1016 bytes.
  if (leaf.size() > kDirPage) throw std::invalid_argument("too many internal files");
  put16(leaf, 0, static_cast<uint16_t>(kDirPage - leaf.size()));
  put16(leaf, 2, static_cast<uint16_t>(offsets.size()));
  put16(leaf, 4, 0xFFFF);
  put16(leaf, 6, 0xFFFF);
  leaf.resize(kDirPage, 0);
  Bytes dir = treeHeader(0x0402, kDirPage, "z4", 0, 1, 1, static_cast<uint32_t>(offsets.size()));
  dir.insert(dir.end(), leaf.begin(), leaf.end());
  uint32_t dirOffset = static_cast<uint32_t>(image.size());
  add32(image, static_cast<uint32_t>(dir.size() + 9));
  add32(image, static_cast<uint32_t>(dir.size()));
  image.push_back(0);
  image.insert(image.end(), dir.begin(), dir.end());
  // The first 16 bytes were reserved as zeros because the directory's offset and the total size
  // are known only now.
  put32(image, 0, 0x00035F3F);
  put32(image, 4, dirOffset);
  put32(image, 8, 0xFFFFFFFF);
  put32(image, 12, static_cast<uint32_t>(image.size()));
  return image;
}

// Expects an intact image from Build. A result of 0 can't be mistaken for a real offset, since the
// first content starts at 16 + 9 = 25.
size_t ContentOffset(const Bytes &image, const std::string &name) {
  std::string needle = name;
  // The terminator is part of the search, so a name doesn't match the beginning of a longer one.
  needle.push_back('\0');
  // The directory is the last internal file; its records name each file's offset.
  uint32_t dir = image[4] | image[5] << 8 | image[6] << 16 | static_cast<uint32_t>(image[7]) << 24;
  // Starting at the directory keeps equal bytes inside file contents from matching.
  auto at = std::search(image.begin() + dir, image.end(), needle.begin(), needle.end());
  if (at == image.end()) return 0;
  size_t p = static_cast<size_t>(at - image.begin()) + needle.size();
  uint32_t off = image[p] | image[p + 1] << 8 | image[p + 2] << 16 | static_cast<uint32_t>(image[p + 3]) << 24;
  return off + 9;
}

void WriteFile(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one test covers both opening
  // and writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The process id keeps test programs running at the same time apart. Within one process, a second
// call with the same tag deletes the first call's files.
std::string TempDir(const std::string &tag) {
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("kvhelp-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace helpfixture
