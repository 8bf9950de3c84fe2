// Automation strings: length-prefixed UTF-16 strings handed between libraries and their
// clients. The handle points at the first character; the 32-bit byte count of the text is
// stored just before it and a 16-bit terminator just after it, so a string may hold
// embedded zeros. Narrow text converts through the ANSI code page (see win/text.h; code
// page 1252 round-trips every byte). Every live string is known to the library, so a
// pointer that is not one (or was freed) is ignored rather than followed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

using BSTR = char16_t *;

// A new string copying `text` up to its terminator; null for a null text or on exhaustion.
BSTR SysAllocString(const char16_t *text);
// A new string of `length` characters copied from `text` (zeros when text is null); null
// on exhaustion or when the length is too large to represent.
BSTR SysAllocStringLen(const char16_t *text, uint32_t length);
// A new string from narrow text of the ANSI code page (up to its terminator); null for a
// null text or on exhaustion; "" gives an empty string (not null).
BSTR SysAllocStringA(const char *text);
// The same for `bytes` bytes of narrow text (embedded zeros kept).
BSTR SysAllocStringLenA(const char *text, uint32_t bytes);

// Characters in the string (embedded zeros counted); 0 for null or a non-string.
uint32_t SysStringLen(BSTR s);
// Bytes of text in the string (2 per character); 0 for null or a non-string.
uint32_t SysStringByteLen(BSTR s);
// Frees the string; null and pointers that are not live strings are ignored.
void SysFreeString(BSTR s);

// The string as narrow text of the ANSI code page into `buf` of `size` bytes (cut to
// size-1 bytes, never inside a double-byte character; always terminated). A null string
// converts to "". Returns the bytes written without the terminator; 0 when buf is null or
// size is 0 (nothing written).
uint32_t SysStringToA(BSTR s, char *buf, uint32_t size);
// The same as a std::string (whole; empty when memory runs out).
std::string SysStringToStringA(BSTR s);

// Strings allocated and not yet freed (for leak checks in tests).
size_t TestLiveAutoStrings();

}  // namespace win
