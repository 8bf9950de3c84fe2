// Internal access to the tables of a code page, shared by the text services and the
// code-page conversions.
#pragma once
#include <cstdint>

#include "text/codepage_tables.h"

namespace win::detail {

// The ANSI code page in force (read once from KV_ACP).
uint32_t AnsiCodePage();
// The tables of `codePage` (0 = the ANSI code page); ASCII-only tables for one we lack.
const CodePageTables &TablesFor(uint32_t codePage);
// UTF-8 is no table code page: ASCII-only classification, whole sequences as characters.
constexpr uint32_t kUtf8 = 65001;

// Bytes of the character at p: 2 for a lead byte and a trail, a whole valid sequence in
// UTF-8, else 1; never more than `remaining`, and a terminator is never a trail.
size_t CharWidth(const CodePageTables &t, const uint8_t *p, size_t remaining);
// The longest prefix of text[0, n) of at most `limit` bytes that ends between characters
// of the ANSI code page.
size_t CutToCharacters(const char *text, size_t n, size_t limit);

// The image of `code` in sorted case pairs, or `code` itself.
unsigned MapPair(const CasePair *pairs, size_t count, unsigned code);

}  // namespace win::detail
