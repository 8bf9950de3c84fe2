// kvhelp, the help viewer's extension: finds which help file of a set holds a keyword or a
// context number, and runs the Find dialog over the keyword indexes of a whole set. A set is
// the key names of one section of a settings file; each name is a help file as the viewer
// opens it (a name with a backslash is a path; FINDKEY and FINDCONTEXT look a name without
// one up in section "Files" of "WINHELP.INI", whose value is the file's directory).
//
// kvhelp reads help files only through the viewer's function table (helpviewer/table.h),
// which the viewer hands over with LDLLHANDLER message 10. Until then FIND, FINDKEY and
// FINDCONTEXT do nothing.
//
// The found file is posted as message KVHELP_WM_FOUNDFILE (wParam 0, lParam the address
// of kvhelp's found-file buffer, which keeps the name until the next successful FINDKEY or
// FINDCONTEXT) to the window given. Names of 260 bytes or more are never posted.
#pragma once
#include <stdint.h>

#include <helpviewer/table.h>

#ifdef __cplusplus
#include <win/ui.h>
#define KVHELP_API extern "C" __attribute__((visibility("default")))
typedef win::HWND KVHELP_HWND;  // the platform's window handle
#else
#define KVHELP_API extern __attribute__((visibility("default")))
typedef struct WindowHandle *KVHELP_HWND;
#endif

#define KVHELP_WM_FOUNDFILE 0x467     // WM_USER + 103
#define KVHELP_ERR_NO_HELP_FILES 3017  // reported through the viewer: the set names no file
#define KVHELP_FOUND_FILE_SIZE 260    // the found-file buffer, terminator included

// Messages of LDLLHANDLER.
#define KVHELP_DW_WHATMSG 1   // which messages the extension wants: answered 16
#define KVHELP_DW_CALLBACKS 10  // parameter 1: the address of the viewer's 17-slot table
#define KVHELP_DC_CALLBACKS 16

// Exit procedure of the library: 1.
KVHELP_API int16_t WEP(int16_t exitCode);

// The viewer's messages: KVHELP_DW_WHATMSG answers KVHELP_DC_CALLBACKS; KVHELP_DW_CALLBACKS
// keeps entries 1-16 of the table at `param1` (replacing an earlier copy; a null address
// keeps the earlier one) and answers 1; every other message answers 1.
KVHELP_API int32_t LDLLHANDLER(uint16_t message, intptr_t param1, intptr_t param2);

// The Find dialog's procedure (template "FindDlg"): WM_INITDIALOG answers TRUE, every
// other message FALSE. WM_COMMAND takes the control id in the low word of wParam and the
// notification in its high word (or, as 16-bit callers pack it, in the high word of lParam
// when lParam is no window).
KVHELP_API intptr_t FINDDLGPROC(KVHELP_HWND dialog, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// Runs the Find dialog modally with `owner` over the set in `section` of `settingsFile`.
// A set without names gives a dialog that finds nothing; no error is reported.
KVHELP_API void FIND(KVHELP_HWND owner, const char *settingsFile, const char *section);

// Posts the name of the first file of the set whose keyword index holds `keyword` (compared
// without regard to case), or the first name of the set when none does, to `window`. An
// empty or missing set reports KVHELP_ERR_NO_HELP_FILES through the viewer; nothing is
// posted then.
KVHELP_API void FINDKEY(const char *settingsFile, const char *section, const char *keyword,
                        uint32_t window);

// As FINDKEY, for a context number of the files' context maps.
KVHELP_API void FINDCONTEXT(const char *settingsFile, const char *section, uint32_t context,
                            uint32_t window);
