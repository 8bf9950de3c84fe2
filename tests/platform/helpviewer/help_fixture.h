// A writer of help files in the viewer's published format, for tests: the container with
// its internal directory, a keyword B-tree of one, two or three levels (the page capacities
// decide), a context map, and any raw internal file a test wants to plant or damage.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace helpfixture {

using Bytes = std::vector<uint8_t>;

struct KeywordTree {
  std::vector<std::string> keywords;  // stored in this order
  int leafCapacity = 0;   // keywords per leaf page; 0 = as many as fit in 2048 bytes
  int indexCapacity = 0;  // children per index page; 0 = as many as fit
};

struct HelpFile {
  std::optional<KeywordTree> keywords;        // |KWBTREE; none = no keyword index
  std::optional<std::vector<uint32_t>> contexts;  // |CTXOMAP records; none = no map
  std::map<std::string, Bytes> raw;           // further internal files, or replacements
};

// The content of a |KWBTREE (without its internal file header); `levels` gets the depth.
Bytes BuildKeywordTree(const KeywordTree &tree, int *levels = nullptr);
// The content of a |CTXOMAP.
Bytes BuildContextMap(const std::vector<uint32_t> &contexts);
// The whole help file.
Bytes Build(const HelpFile &file);
// Offset of internal file `name`'s content within a built image (0 when absent).
size_t ContentOffset(const Bytes &image, const std::string &name);

void WriteFile(const std::string &path, const Bytes &bytes);
// A fresh empty directory for a test's files.
std::string TempDir(const std::string &tag);

}  // namespace helpfixture
