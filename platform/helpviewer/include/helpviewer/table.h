// The help viewer's function table, as the viewer hands it to its extensions: 17 far
// function pointers indexed by entry number (slot 0 unused). An extension casts each entry
// to the type below before calling it. Handles are opaque ids, never dereferenced by either
// side; a null handle means "not opened". Offsets, counts and sizes are 32-bit signed, as
// the viewer's file interface gives them; the help command's data is pointer-wide, since
// command HELP_CMD_KEY passes the address of a keyword.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HelpFileSystemId *HELP_HFS;  // an open help file
typedef struct HelpFileId *HELP_HF;         // an open internal file of a help file
typedef void (*HELP_ENTRY)(void);           // a table slot before its cast

#define HELP_TABLE_SLOTS 17

// Entry numbers of the operations an extension may call.
#define HELP_ENTRY_OPEN_FS 1     // HELP_HFS (const char *name, uint8_t mode)
#define HELP_ENTRY_CLOSE_FS 2    // int16_t (HELP_HFS)
#define HELP_ENTRY_OPEN_FILE 3   // HELP_HF (HELP_HFS, const char *internalName, uint8_t mode)
#define HELP_ENTRY_CLOSE_FILE 4  // int16_t (HELP_HF)
#define HELP_ENTRY_READ 5        // int32_t (HELP_HF, void *buf, int32_t count); -1 = failed
#define HELP_ENTRY_SEEK 7        // int32_t (HELP_HF, int32_t offset, int16_t origin); -1 = failed
#define HELP_ENTRY_SIZE 9        // int32_t (HELP_HF): the size of the internal file's content
#define HELP_ENTRY_ERROR 13      // void (int16_t error)
#define HELP_ENTRY_COMMAND 16    // void (const char *helpFile, uint16_t command, uintptr_t data)

#define HELP_OPEN_READ_ONLY 2  // the open mode for reading
#define HELP_SEEK_SET 0        // seek origin: from the start

// Help commands of entry 16.
#define HELP_CMD_FORCE_FILE 9    // switch to the named help file (data 0)
#define HELP_CMD_KEY 0x0101      // show the topic of a keyword (data: its address)

typedef HELP_HFS (*HELP_OPEN_FS_PROC)(const char *name, uint8_t mode);
typedef int16_t (*HELP_CLOSE_FS_PROC)(HELP_HFS fs);
typedef HELP_HF (*HELP_OPEN_FILE_PROC)(HELP_HFS fs, const char *internalName, uint8_t mode);
typedef int16_t (*HELP_CLOSE_FILE_PROC)(HELP_HF file);
typedef int32_t (*HELP_READ_PROC)(HELP_HF file, void *buf, int32_t count);
typedef int32_t (*HELP_SEEK_PROC)(HELP_HF file, int32_t offset, int16_t origin);
typedef int32_t (*HELP_SIZE_PROC)(HELP_HF file);
typedef void (*HELP_ERROR_PROC)(int16_t error);
typedef void (*HELP_COMMAND_PROC)(const char *helpFile, uint16_t command, uintptr_t data);

#ifdef __cplusplus
}
#endif
