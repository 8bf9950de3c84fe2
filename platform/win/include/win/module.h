// Modules and string resources: the small piece of the Windows module service that the
// libraries rely on. Every library registers itself once, at load, with the string table
// it carries; the null module names the main program's table, which is empty unless a
// client or a test fills it. Localized resource libraries are data files of string tables,
// never code. All state is created on first use, so load-time constructors may call in.
#pragma once
#include <cstddef>
#include <cstdint>

namespace win {

struct ModuleRecord;
using HMODULE = ModuleRecord *;  // opaque; validated against the registry on every call

struct StringEntry {
  uint16_t id;
  const char *text;  // bytes of the ANSI code page
};

// Registers a library built into this process under `name` (its file name as a client
// would load it, e.g. "KVEH.DLL"), with its string table. `anchor` is the address of any
// function of the library, used to find the library's file on disk. Registering a name
// twice returns the first record. Never fails (returns null only on exhaustion).
HMODULE RegisterModule(const char *name, const StringEntry *table, size_t count, const void *anchor);

// The registered module of that name (case-insensitive), or null.
HMODULE GetModuleHandleA(const char *name);

// Sets or replaces the strings of the null module (the main program's table).
void SetProgramStrings(const StringEntry *table, size_t count);

// Copies string `id` (low 16 bits used) of `module` into `buf`: at most cch-1 bytes and a
// terminator (a cut never leaves a lone lead byte of the ANSI code page). Returns the
// number of bytes copied; 0 when the string is missing or empty, the module unknown, or
// cch <= 0 (then nothing is written; otherwise "" is written for a missing string).
int LoadStringA(HMODULE module, unsigned id, char *buf, int cch);

// The module's file path, always terminated; returns the length copied (0 on failure).
uint32_t GetModuleFileNameA(HMODULE module, char *buf, uint32_t size);

// Loads a localized resource library (a data file of string tables) by file name. A name
// with '/' is a path; a bare name is looked up, case-insensitively, in the directory of
// the main program, then in each directory of the setting KV_LIBPATH (colon-separated);
// never in the current directory. A loaded library counts its loads. Null on failure.
// (Relative KV_LIBPATH entries are skipped, as they would name the current directory. The
// file format is described in src/module/resource_file.h: "KVRES 1", then STRINGTABLE
// blocks of `<id> "<text>"` lines closed by END. On failure GetLastError() gives
// ERROR_MOD_NOT_FOUND.)
HMODULE LoadLibraryA(const char *fileName);

// Drops one load of a library from LoadLibraryA; nonzero on success, 0 for a module that
// is not a loaded resource library.
int FreeLibrary(HMODULE module);

// The calling thread's last error code, set by the calls that document it.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
uint32_t GetLastError();
void SetLastError(uint32_t code);

constexpr unsigned SEM_FAILCRITICALERRORS = 0x0001;
constexpr unsigned SEM_NOOPENFILEERRORBOX = 0x8000;
// Sets the error mode (no effect but to be read back); returns the previous mode.
unsigned SetErrorMode(unsigned mode);

}  // namespace win
