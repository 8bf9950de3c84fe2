// The error handler kveh: one error stack per process, with its `EH_` interface. A process
// gets its stack with its first EH_Initialize (or EH_InitializeWithFlags) and loses it with
// the matching last EH_Terminate; until then every count reads -1 and nothing is stored.
// Every function returns a 16-bit signed value: -1 for failure or for a process without a
// context, -2 (EH_FILTERED) for a push below the severity filter.
//
// Text-or-id arguments: a message or module name is passed pointer-wide as a `const char *`;
// a value whose bits above the low 16 are all zero is a string id of the error's resource
// module (use EH_TEXTID(n) to pass one), any other value points to a NUL-terminated text,
// which kveh copies. Texts longer than EH_MAX_MESSAGE_LENGTH (messages, captions) or
// EH_MAX_MODULE_NAME_LENGTH (module names) are refused with -1.
//
// Texts that kveh hands out (the message and module-name fields it fills into an
// EH_ERRORINFO) belong to kveh: they stay valid until EH_StackFreeString, EH_StackReset or
// the process's last EH_Terminate, whichever comes first.
//
// The saved-error slot, addressed by the index EH_SAVED_ERROR (-1), is one entry outside the
// stack. EH_StackPop, EH_StackGetError and EH_GetMostSevereError fill it when given no
// record; the EH_StackGet* and EH_StackSet* functions read and change it through -1 without
// needing a context (refusing -1 while it is empty); EH_StackRemove(-1) empties it. It
// survives EH_StackReset and EH_Terminate.
//
// Counts and indices are 16-bit: a stack is expected to stay well below 32,767 errors; past
// that, counts and the indices a push returns wrap (the errors are still stored).
//
// kveh takes no locks: a process's stack is shared by its threads, one call at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <win/module.h>
#include <win/ui.h>
#define KVEH_API extern "C" __attribute__((visibility("default")))
typedef win::HMODULE EH_HMODULE;  // the platform's module handle
typedef win::HWND EH_HWND;        // the platform's window handle
#else
#define KVEH_API extern __attribute__((visibility("default")))
typedef struct ModuleRecord *EH_HMODULE;
typedef struct WindowHandle *EH_HWND;
#endif

// ---- Named values --------------------------------------------------------------------------

// Severity codes: the high byte is the level, the low byte is free for the reporter.
#define EH_SEV_INFORMATIONAL 0x0100  // level 1, "Informational"
#define EH_SEV_WARNING 0x0200        // level 2, "Warning"
#define EH_SEV_NONFATAL 0x0300       // level 3, "Non-fatal"
#define EH_SEV_FATAL 0x0400          // level 4, "Fatal"

#define EH_SAVED_ERROR (-1)  // index of the saved-error slot
#define EH_FILTERED (-2)     // result of a push below the severity filter

// In place of a text address in EH_StackFreeString: release every handed-out text.
#define EH_FREE_ALL ((const char *)(uintptr_t)0xFFFF)

#define EH_INIT_NO3D 1  // context flag: the error dialogs are shown without 3D controls

// A string id passed where a text-or-id argument is expected (ids are 1-65535).
#define EH_TEXTID(n) ((const char *)(uintptr_t)(uint16_t)(n))

// Longest texts kveh takes, in bytes without the terminator; longer ones are refused with
// -1, so that every text kveh reads is scanned within a known bound and every line it
// formats stays bounded. Module names get the same room as messages: a caller's name is
// stored and printed whole, however it was made up.
#define EH_MAX_MESSAGE_LENGTH 32767
#define EH_MAX_MODULE_NAME_LENGTH 32767

// Most errors one stack holds: every index and count fits the 16-bit results, so a push
// onto a full stack is refused with -1 instead of handing back an index that wrapped.
#define EH_MAX_ERRORS 32767

// Display flags of EH_DisplayError (16 bits).
#define EH_DISPLAY_DIALOG 0x0001         // the error dialog; the only kind (the low byte)
#define EH_DISPLAY_SYSTEMMODAL 0x1000    // system modal, made from a copy of the template
#define EH_DISPLAY_DISABLEOTHERS 0x2000  // the thread's other top-level windows disabled
#define EH_DISPLAY_NO3D 0x4000           // without 3D controls (set for EH_INIT_NO3D)

// ---- The error record ----------------------------------------------------------------------

// The error record that crosses the interface. On input (EH_StackPushIndirect) message and
// moduleName are text-or-id arguments; on output they are texts handed out by kveh (the
// message with the fallback to the formatted line; the module name "" when there is none).
typedef struct EH_ERRORINFO {
  EH_HMODULE resourceModule;  // module whose string table holds the ids
  const char *message;        // text-or-id on input, handed-out text on output
  const char *moduleName;     // text-or-id on input, handed-out text on output
  uint32_t errorId;           // never 0
  uint32_t errorClass;        // class bits chosen by the reporter
  uint16_t severity;          // severity code
} EH_ERRORINFO;

#ifdef __cplusplus
static_assert(sizeof(EH_HMODULE) == sizeof(void *), "module handles are pointer-wide");
static_assert(offsetof(EH_ERRORINFO, resourceModule) == 0);
static_assert(offsetof(EH_ERRORINFO, message) == sizeof(void *));
static_assert(offsetof(EH_ERRORINFO, moduleName) == 2 * sizeof(void *));
static_assert(offsetof(EH_ERRORINFO, errorId) == 3 * sizeof(void *));
static_assert(offsetof(EH_ERRORINFO, errorClass) == 3 * sizeof(void *) + 4);
static_assert(offsetof(EH_ERRORINFO, severity) == 3 * sizeof(void *) + 8);
static_assert(sizeof(EH_ERRORINFO) == 3 * sizeof(void *) + 16, "40 bytes on 64-bit targets");
#endif

// ---- Contexts ------------------------------------------------------------------------------

// Creates the calling process's context (flags 0) when it has none, then adds one user.
// 0; -1 only when memory for the context is exhausted.
KVEH_API int16_t EH_Initialize(void);

// As EH_Initialize; `flags` (EH_INIT_NO3D) are taken only when the context is created.
KVEH_API int16_t EH_InitializeWithFlags(uint16_t flags);

// Takes one user away; the last one destroys the context with all its errors and every text
// handed out to the process. 0; -1 without context.
KVEH_API int16_t EH_Terminate(void);

// ---- Whole-stack queries -------------------------------------------------------------------

// The number of errors on the stack; -1 without context.
KVEH_API int16_t EH_GetNumErrors(void);

// Stores the highest severity code on the stack into *code (first set to 0) and returns 0;
// -1 for a null pointer, without context or with an empty stack.
KVEH_API int16_t EH_GetHighestSeverityCode(uint16_t *code);

// Copies the error with the highest severity code (the oldest among equal codes) into
// *info (texts handed out), or into the saved-error slot when info is null. 0; -1 without
// context or with an empty stack.
KVEH_API int16_t EH_GetMostSevereError(EH_ERRORINFO *info);

// The number of errors whose class holds every bit of `classMask` (0 counts every error);
// -1 without context or with an empty stack.
KVEH_API int16_t EH_GetClassCount(uint32_t classMask);

// The severity filter: errors whose code is below it (unsigned) are not stored. -1 without
// context. A filter of 0x8000 or above reads as a negative value.
KVEH_API int16_t EH_GetSeverityFilter(void);

// Sets the severity filter and returns the previous one; -1 without context. Errors already
// on the stack stay.
KVEH_API int16_t EH_StackSetSeverityFilter(uint16_t severity);

// ---- Push and pop --------------------------------------------------------------------------

// Pushes an error: the index of the new error (count - 1); -1 without context, for error id
// 0, for a level (high byte of `severity`) outside 1 to 4, for an overlong text or when
// the stack already holds EH_MAX_ERRORS errors (nothing stored); -2
// (EH_FILTERED) when `severity` is below the filter (nothing stored; the filter is checked
// before the texts are read, so a dropped push costs almost nothing).
KVEH_API int16_t EH_StackPush(EH_HMODULE resourceModule, const char *message,
                              const char *moduleName, uint32_t errorId, uint32_t errorClass,
                              uint16_t severity);

// EH_StackPush with the six fields of *info; -1 for a null pointer.
KVEH_API int16_t EH_StackPushIndirect(const EH_ERRORINFO *info);

// Removes the newest error, copying it into *info (texts handed out) or into the saved-
// error slot when info is null. The number of errors left; -1 without context or with an
// empty stack.
KVEH_API int16_t EH_StackPop(EH_ERRORINFO *info);

// ---- One error by its index (0 = oldest; -1 = the saved-error slot where allowed) ---------

// Copies error `index` into *info (texts handed out), or into the saved-error slot when info
// is null. 0; -1 without context or for a bad index (-1 included).
KVEH_API int16_t EH_StackGetError(int16_t index, EH_ERRORINFO *info);

// Getters of one field: the output is first set to 0; -1 for a null pointer, without
// context (for indices 0 and up), for a bad index or for -1 while the saved slot is empty;
// else the value is stored and 0 returned. Message and module-name ids are 0 for a text.
KVEH_API int16_t EH_StackGetId(int16_t index, uint32_t *errorId);
KVEH_API int16_t EH_StackGetClass(int16_t index, uint32_t *errorClass);
KVEH_API int16_t EH_StackGetSeverity(int16_t index, uint16_t *severity);
KVEH_API int16_t EH_StackGetResourceFile(int16_t index, EH_HMODULE *resourceModule);
KVEH_API int16_t EH_StackGetMessageId(int16_t index, uint32_t *messageId);
KVEH_API int16_t EH_StackGetModuleNameId(int16_t index, uint32_t *moduleNameId);

// Copies the message text (with the fallback to the formatted line) into buf: at most
// length - 1 bytes and a terminator. -1 for a null buffer or a length of 0; else the buffer
// is first emptied; -1 without context or for a bad index; else 0.
KVEH_API int16_t EH_StackGetMessage(int16_t index, char *buf, uint32_t length);

// As EH_StackGetMessage, with the module-name text ("" when there is none).
KVEH_API int16_t EH_StackGetModuleName(int16_t index, char *buf, uint32_t length);

// Setters of one field: 0; -1 without context (for indices 0 and up), for a bad index, for
// -1 while the saved slot is empty, and as noted. Nothing changes when -1 is returned.
KVEH_API int16_t EH_StackSetId(int16_t index, uint32_t errorId);  // -1 for id 0
KVEH_API int16_t EH_StackSetClass(int16_t index, uint32_t errorClass);
// Any non-zero code is taken whatever its level; -1 for 0.
KVEH_API int16_t EH_StackSetSeverity(int16_t index, uint16_t severity);
KVEH_API int16_t EH_StackSetResourceFile(int16_t index, EH_HMODULE resourceModule);
// An id replaces the text, a text replaces the id; -1 for an overlong text.
KVEH_API int16_t EH_StackSetMessage(int16_t index, const char *message);
KVEH_API int16_t EH_StackSetModuleName(int16_t index, const char *moduleName);

// ---- Removal -------------------------------------------------------------------------------

// Removes error `index`, or empties the saved-error slot for -1. 0; -1 without context (also
// for -1), for a bad index or for -1 with an empty slot.
KVEH_API int16_t EH_StackRemove(int16_t index);

// Removes every error and releases every text handed out to the process. 0; -1 without
// context.
KVEH_API int16_t EH_StackReset(void);

// Removes, from `startIndex` to the newest, every error that passes each criterion given
// (a criterion of 0 is not applied): resource module equal; module name equal by id, or by
// text ignoring case against the error's resolved module name; error id equal; class
// sharing a bit; severity code not above `severityBound`. The number removed; -1 without
// context, for a bad start index or for an overlong module-name text.
KVEH_API int16_t EH_StackStrip(int16_t startIndex, EH_HMODULE resourceModule,
                               const char *moduleName, uint32_t errorId, uint32_t errorClass,
                               uint16_t severityBound);

// Releases one handed-out text, or every one with EH_FREE_ALL. 0; -1 for a null address,
// without context, or for an address not (or no longer) handed out to the process.
KVEH_API int16_t EH_StackFreeString(const char *text);

// ---- Others --------------------------------------------------------------------------------

// Copies `caption` as the default caption of the error dialog; null or "" restores the
// dialog's own caption. 0; -1 without context or for an overlong or invalid text.
KVEH_API int16_t EH_SetDefaultErrorCaption(const char *caption);

// Does nothing; 0.
KVEH_API int16_t EH_Dump(void);

// ---- The error dialogs ---------------------------------------------------------------------

// Shows the process's errors in the modal error dialog: the newest error's message (and the
// oldest one's after a line feed when there are several), an icon by the newest error's
// level, the context's default caption when one is set, and a "Detail..." button that opens
// the error-detail dialog, which lists every error newest first and can save that list to
// a text file. `parent` (null for none) owns the dialog and is disabled while it is up;
// `ignored1` and `ignored2` are not used. `flags` holds EH_DISPLAY_DIALOG in its low byte,
// optionally with EH_DISPLAY_SYSTEMMODAL (then no parent is given to the dialog),
// EH_DISPLAY_DISABLEOTHERS (the calling thread's other top-level windows are disabled
// while the dialog is up and re-enabled after, except those already disabled; not with
// EH_DISPLAY_SYSTEMMODAL) and EH_DISPLAY_NO3D. The stack is not changed. 0 after the dialog
// was shown and closed (however it was closed); -1 without context, with an empty
// stack, for a low byte other than EH_DISPLAY_DIALOG, or when the dialog cannot be made
// (its template missing, a parent that is not a window, no memory).
KVEH_API int16_t EH_DisplayError(EH_HWND parent, uint32_t ignored1, uint16_t ignored2,
                                 uint16_t flags);

// The window-enumeration procedure of the error dialog (`dialog` is the error dialog's
// window handle, as the dialog passes it): while the dialog starts, disables `window`,
// noting it when it was disabled already; once it is up and while it ends, re-enables
// `window` unless it was so noted. A `dialog` value that is no open error dialog's window
// is ignored. Always TRUE (1): the enumeration goes on.
KVEH_API int32_t lpfnEnumThreadWndProc(EH_HWND window, intptr_t dialog);
