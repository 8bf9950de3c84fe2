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
// The image of `code` in sorted case pairs, or `code` itself.
unsigned MapPair(const CasePair *pairs, size_t count, unsigned code);

}  // namespace win::detail
