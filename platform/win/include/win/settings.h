// Settings files: reading and writing keys of private settings files and reading the
// Windows settings. A file name without '/' lives in the settings directory (the setting
// KV_WINDIR, by default a per-user configuration directory). Files are read on every call;
// writes go through a temporary file and a rename, keeping every other byte of the file.
#pragma once
#include <cstdint>

namespace win {

// Reads `key` of `section` (both case-insensitive) from `file` into `buf` of `size` bytes.
// The value is trimmed and one pair of surrounding quotes removed; a key present with an
// empty value gives "". A missing key, section or file gives `def` (null = ""), trailing
// blanks stripped. A null key gives every key name of the section, each terminated, and a
// final terminator. Returns the bytes copied without the terminator; a cut value gives
// size-1 (size-2 for a cut key list). size 0 returns 0 and writes nothing.
// Also: a null section gives every section name of the file, as a key list. Section and key
// names compare without regard to ASCII case; lines without '=' and lines starting with ';'
// are no keys; a key or value is cut at an embedded zero byte. A file that cannot be read
// (missing, a directory, unreadable, over 64 MiB) counts as missing.
uint32_t GetPrivateProfileStringA(const char *section, const char *key, const char *def,
                                  char *buf, uint32_t size, const char *file);

// Writes key=value into `file`, creating the file and the section where they are missing,
// replacing the first existing key in place. A null value deletes the key, a null key the
// section. Nonzero on success, 0 when the file cannot be written.
// Also: a null section, a section with ']', a key with '=' or a key starting with ';' or
// '[', and any name or value holding a line break are refused with 0 (they would change
// other lines of the file). Deleting what is not there succeeds and writes nothing. Added
// lines take the file's line breaks (CRLF or LF; LF for a new file). The per-user default
// directory is created when missing; a directory named by KV_WINDIR is not.
int WritePrivateProfileStringA(const char *section, const char *key, const char *value,
                               const char *file);

// The same on the Windows settings (the file "win.ini" in the settings directory, or the
// path in the setting KV_WIN_INI).
uint32_t GetProfileStringA(const char *section, const char *key, const char *def, char *buf,
                           uint32_t size);
int WriteProfileStringA(const char *section, const char *key, const char *value);

}  // namespace win
