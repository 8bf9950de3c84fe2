// Text services: the code pages in force, lead bytes, character classification, case
// mapping and comparison of narrow text, following the ANSI code page. The ANSI code page
// is the setting KV_ACP (default 1252), the keyboard code page KV_KBCP (default 437); both
// are read once, on first use. Supported ANSI code pages: 1252, 874 (single-byte), 932,
// 936, 949, 950 (double-byte), and 65001 (UTF-8: ASCII-only classification and case
// mapping that leave every byte >= 0x80 alone, whole sequences as characters in walks and
// cuts, full conversion); any other value gives ASCII-only classification and case mapping
// with no lead bytes, and conversion of ASCII only. Double-byte walks step over lead+trail
// pairs and never change a trail byte; a lead byte followed by the terminator counts as
// one byte.
#pragma once
#include <cstddef>
#include <cstdint>

namespace win {

// The ANSI code page in force.
uint32_t GetACP();
// The keyboard (OEM) code page in force.
uint32_t GetKBCodePage();
// Whether the code page is one of the supported ones (the table above).
bool IsCodePageSupported(uint32_t codePage);

// Nonzero when `byte` starts a double-byte character in `codePage` (0 = the ANSI code
// page). 0 for single-byte and unknown code pages.
int IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte);
// The same in the ANSI code page.
int IsDBCSLeadByte(uint8_t byte);

// Classification of one byte of the ANSI code page (a lead byte is none of these).
int IsCharAlphaA(char c);
int IsCharAlphaNumericA(char c);
int IsCharUpperA(char c);
int IsCharLowerA(char c);

// Upper/lower-cases a terminated string in place; returns `text` (null stays null).
// Double-byte letters with a double-byte counterpart (full-width Latin, Greek, Cyrillic)
// are mapped as whole characters.
char *CharUpperA(char *text);
char *CharLowerA(char *text);
// The same over exactly `length` bytes (terminators included); returns `length` (0 for a
// null text). A lead byte in the last position is left alone.
uint32_t CharUpperBuffA(char *text, uint32_t length);
uint32_t CharLowerBuffA(char *text, uint32_t length);
// One character: a byte value 0-255, or a double-byte value lead*256+trail. A double-byte
// value, a lead byte alone and a value above 0xFFFF are returned unchanged.
unsigned CharUpperCharA(unsigned c);
unsigned CharLowerCharA(unsigned c);

// The next character after `p` (p itself at the terminator; a lone lead byte before the
// terminator counts as one byte). Null gives null.
const char *CharNextA(const char *p);
// The character before `p`, not before `start` (start when p <= start). Null gives null.
const char *CharPrevA(const char *start, const char *p);

// Compares two terminated strings: first without regard to case (the code page's fold,
// whole characters in double-byte code pages), then, for strings equal but for case, lower
// case before upper case. Returns -1, 0 (identical) or 1. This is a byte-value order, not
// a linguistic sort. A null string sorts before every other; two nulls are equal.
int lstrcmpA(const char *a, const char *b);
// The first level of lstrcmpA only: 0 for strings equal but for case.
int lstrcmpiA(const char *a, const char *b);

// Copies at most n-1 bytes of `src` and a terminator into `dst` (a cut never leaves a
// lone lead byte). Returns dst; null when dst is null or n <= 0 (nothing written).
char *lstrcpynA(char *dst, const char *src, int n);
// The length of a terminated string; 0 for null.
int lstrlenA(const char *text);

// Code-page conversion for automation strings. Narrow text of `codePage` (0 = the ANSI
// code page) to UTF-16: converts `length` bytes (-1: through the terminator, which is then
// converted and counted). Writes at most `capacity` units to `out` (capacity 0: only
// counts). Returns the units needed/written; 0 on failure (null text, too small a buffer).
// Bytes without a mapping in a double-byte code page become U+FFFD; code page 1252 maps
// its five undefined bytes to U+0081, U+008D, U+008F, U+0090 and U+009D, so that narrow ->
// wide -> narrow gives back every byte.
int MultiByteToWideChar(uint32_t codePage, const char *text, int length, char16_t *out,
                        int capacity);
// UTF-16 to narrow text of `codePage`, the same conventions; a unit without a mapping
// becomes '?'.
int WideCharToMultiByte(uint32_t codePage, const char16_t *text, int length, char *out,
                        int capacity);

}  // namespace win
