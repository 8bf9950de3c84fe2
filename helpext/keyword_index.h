// The keyword index "|KWBTREE" as kvhelp walks it: consecutive blocks of 2048 bytes from
// byte 40, each with a signed 16-bit entry count at 0 and entries from byte 6, an entry
// being a keyword, its terminator and 6 further bytes. That walk lines up with the leaf
// pages of the viewer's B-tree; the index pages of a tree of two or more levels have
// another layout, so when the tree's header is sound they are found by descending from the
// root and passed over, and no false keyword is ever read from them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "viewer.h"

namespace kvhelp {

constexpr size_t kBlockSize = 2048;
constexpr int32_t kFirstBlock = 40;

// Calls `visit` with each entry's keyword of `block`, of which `delivered` bytes were read,
// until it answers true (then true). An entry that would reach past the delivered bytes or
// past the block ends the block.
bool ForEachKeyword(const uint8_t *block, size_t delivered,
                    const std::function<bool(std::string_view)> &visit);

// Reads the keyword index of open internal file `file` block by block and calls `onBlock`
// with each block whose read did not fail (and the bytes it delivered), skipping index
// pages, until it answers true. False when the index holds nothing or the seek failed.
// Throws std::bad_alloc when no block buffer can be had.
bool ReadKeywordBlocks(const Viewer &v, HELP_HF file,
                       const std::function<bool(const uint8_t *, size_t)> &onBlock);

}  // namespace kvhelp
