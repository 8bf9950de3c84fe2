// kvbdm, the base data manager: the object store under the data manager. It hands out
// object handles and records, keeps tasks with their heaps and task tables, the class
// table through which every generic operation dispatches, the name directories, users and
// links, locks, task messages, texts and scripts, handle lists, record lists and data lists,
// and the error call that puts one entry on the error stack. The BDM_ layer takes and returns
// records; the DM_ face takes and returns handles. Single-threaded: one caller at a time.
//
// Failure results, unless a function says otherwise: a record/pointer result is null, a
// handle result is 0, a status (int16_t) is nonzero, a count is -1, a lookup is below 0.
// Released records stay readable with class 0 until their heap goes.
#pragma once
#include <cstddef>
#include <cstdint>

#include <dm_object.h>
#include <kvdmdata.h>
#include <win/module.h>

#define KVBDM_API extern "C" __attribute__((visibility("default")))
#define KVBDM_CLASS __attribute__((visibility("default")))

// ---- handles and records --------------------------------------------------------------
// The live record of a handle; null for 0, a stale, reserved or released handle.
KVBDM_API HANDLE_REC_struct *BDM_HndGetPtr(uint32_t handle);
// Task number (bits 22-31) of a handle; the slot (bits 0-21) into *slot when not null.
KVBDM_API uint16_t BDM_HDecompose(uint32_t handle, uint32_t *slot);
// Class of the live object at (task number, slot); 0 when there is none.
KVBDM_API uint16_t BDM_ObjGetClass(uint16_t task, uint32_t slot);
// The record when the handle names a live object, else null.
KVBDM_API HANDLE_REC_struct *BDM_IsObj(uint32_t handle);
// Reserves a free slot of a task again so that DMObj::operator new can take it by request.
// 0 = reserved (also when it already was reserved); nonzero for a live or bad slot.
KVBDM_API int16_t BDM_AllocHandle(uint16_t task, uint32_t slot);
// Per-task counts of objects by class (aggregation specifications, owned index lists).
KVBDM_API void BDM_IncCount(uint16_t task, uint16_t cls);
KVBDM_API void BDM_DecCount(uint16_t task, uint16_t cls);

// ---- generic operations, dispatched through the object's class record --------------------
// Slot 1. Null or a released record: 0, nothing done.
KVBDM_API int16_t BDM_ObjDestroy(HANDLE_REC_struct *rec);
// Slot 2 with (rec, heap, request, objFlags, listFlags, owner); `deep` is taken as given
// (the store's own copies are always deep). Null on failure.
KVBDM_API HANDLE_REC_struct *BDM_ObjCopy(HANDLE_REC_struct *rec, uint32_t heap, int16_t deep,
                                         int32_t request, uint16_t objFlags,
                                         uint16_t listFlags, HANDLE_REC_struct *owner);
// Slot 14: bytes used (deep adds what the object owns); -1 for a bad record.
KVBDM_API int32_t BDM_ObjGetSize(HANDLE_REC_struct *rec, int16_t deep);
// Slot 3 with the heap of `target` (a heap or task handle): nonzero when it may be copied.
KVBDM_API int16_t BDM_IsObjCopyable(HANDLE_REC_struct *rec, uint32_t target, uint16_t severity);
// The object's DF (class 16) from its sources (slot 10, filter 16), or null.
KVBDM_API HANDLE_REC_struct *BDM_ObjGetDF(HANDLE_REC_struct *rec);
// Slot 17 of the entry's class, called with (entry handle, dim handle, old, new, notify).
KVBDM_API int16_t BDM_DimUpdate(HANDLE_REC_struct *entry, HANDLE_REC_struct *dim, int32_t oldPos,
                                int32_t newPos, int16_t notify);
// Slot 11 of the entry's class with (entry handle, object handle, code, notify); an entry of
// no class (0 or above 24) goes to the default record.
KVBDM_API int16_t BDM_ObjChange(HANDLE_REC_struct *entry, HANDLE_REC_struct *object, int16_t code,
                                int16_t notify);
// Slot 19: the view list handle after the object added its views.
KVBDM_API uint32_t BDM_ObjGetViews(uint32_t handle, uint32_t viewList, uint16_t viewId,
                                   int32_t value);
// Slot 20 with the record (the default sets DM_OBJF_DIRTY).
KVBDM_API int16_t BDM_ObjSetDirty(uint32_t handle, int32_t a, int32_t b, int32_t c);

// ---- classes and directories --------------------------------------------------------------
// Copies the class record into the object table (class 1..24). 0 = done.
KVBDM_API int16_t BDM_ClassInit(uint16_t cls, const DM_CLASSOPS *ops);
// The object table: DM_CLASS_TABLE_SIZE records indexed by class, record 0 = defaults.
KVBDM_API DM_CLASSOPS *BDM_GetObjTable(void);
// The class's run-time record in the task (task handle or number in bits 22-31); null when bad.
KVBDM_API BDM_CRT *BDM_ClassGetCRT(uint32_t task, uint16_t cls);
// Slot 0/1: the class's name directory in the task; -1: the class's object list (a handle
// list made on first use). Null when there is none.
KVBDM_API HANDLE_REC_struct *BDM_ClassGetDir(uint16_t task, uint16_t cls, int16_t slot);
// A new empty name directory (class 21) in the task's default heap; null on failure.
KVBDM_API HANDLE_REC_struct *BDM_DirCreate(uint32_t task, int16_t slot);
// Names in a directory; -1 for a non-directory.
KVBDM_API int32_t BDM_DirGetCount(HANDLE_REC_struct *dir);
// The name text line at 0-based position i (directory order), null outside.
KVBDM_API HANDLE_REC_struct *BDM_DirGetNth(HANDLE_REC_struct *dir, int32_t i);
// Position of a name equal (case-insensitively) to the text line's, -1 when absent or bad.
KVBDM_API int32_t BDM_DirSearch(HANDLE_REC_struct *dir, HANDLE_REC_struct *textLine);
// 0-based position of the object's name of that slot in its directory, -1 when unnamed.
KVBDM_API int32_t DM_ObjGetClassIndex(uint32_t handle, DM_SLTYPE slot);

// ---- tasks and heaps ------------------------------------------------------------------------
// A new task with its default heap; runs the ClassInit of every registered class that has
// one, then the registered task initialisation. All or nothing: when a step fails (a
// nonzero status, or a BDM_Error call during the set-ups) the task is destroyed with
// everything made for it, and the result is 0.
KVBDM_API uint32_t DM_TaskCreate(void);
// Destroys everything of the task. 0 = done.
KVBDM_API int16_t DM_TaskDestroy(uint32_t task);
// A new object heap in the task (flags 0); 0 on failure.
KVBDM_API uint32_t DM_HeapCreate(uint32_t task, uint32_t flags);
// Destroys every object of the heap, then the heap (not a task's default heap). 0 = done.
KVBDM_API int16_t DM_HeapDestroy(uint32_t heap, uint32_t flags);
// The task record, or null.
KVBDM_API HANDLE_REC_struct *DM_IsTask(uint32_t handle);
// Nonzero for a live heap.
KVBDM_API int16_t DM_IsHeap(uint32_t handle);
// A heap or task handle (task = its default heap) as a heap value; 0 for anything else.
KVBDM_API uint32_t BDM_ObjDecodeHeap(uint32_t handle);
// The heap value of an object (a task: its default heap; a heap: itself); 0 when bad.
KVBDM_API uint32_t BDM_ObjGetHeap(uint32_t handle);
// The heap manager heap of an object heap (heap or task handle); 0 when bad.
KVBDM_API HMHeap BDM_HeapGetHMHeap(uint32_t heap);
// The task's table of DM_TASKTABLE_SIZE 32-bit entries; null for a bad task.
KVBDM_API int32_t *BDM_TaskGetTaskTable(uint32_t task);
// The handle list of the objects entered in the task's current view walk; null when bad.
KVBDM_API HANDLE_REC_struct *BDM_TaskGetWalkList(uint32_t task);
// Ends the view walk: clears DM_OBJF_WALKED on every live entry and empties the list.
KVBDM_API int16_t DM_TaskClearWalk(uint32_t task);
// The task of an object (handle & 0xFFC00000), 0 when the handle names nothing.
KVBDM_API uint32_t DM_ObjGetTask(uint32_t handle);

// Task initialisation of the data manager, called for every new task after ClassInit.
typedef int16_t (*BDM_TASKINITPROC)(uint32_t task);
// Remembers the data manager's module and task initialisation. 0 = done.
KVBDM_API int16_t BDM_RegisterEDM(win::HMODULE module, int32_t reserved1, BDM_TASKINITPROC taskInit,
                                  int32_t reserved2);
// The module the data manager registered (null before), whose string table names libraries.
KVBDM_API win::HMODULE BDM_GetEDMInstance(void);
// The server data manager's module ("KVKDM.DLL"), holding the command templates; null if absent.
KVBDM_API win::HMODULE BDM_GetKDMInstance(void);

// ---- names ---------------------------------------------------------------------------------
// A heap manager block in the heap's heap manager heap holding the name as given (case kept);
// 0 when refused or out of memory. Modes 0 and 1 apply DM_IsNameValid; mode -1 takes any
// non-empty name of at most DM_NAME_MAX bytes without control characters.
KVBDM_API HMHandle BDM_NameCopy(const char *text, uint32_t heap, int16_t mode);
// Nonzero when the store accepts the name for a server object: 1 to DM_SERVER_NAME_MAX (18)
// bytes, an ASCII letter first, then ASCII letters, digits, '_', '.', '$' (either case). Names
// that begin with '_' are the system's own (made with BDM_NameCopy mode -1). `task` and
// `flags` are not examined.
KVBDM_API int16_t DM_IsNameValid(uint32_t task, const char *name, int16_t flags);
// Slot 13 of the record's class with the record's handle. Takes over the block always.
KVBDM_API int16_t BDM_ObjSetName(HANDLE_REC_struct *rec, DM_SLTYPE slot, HMHandle nameBlock,
                                 int16_t notify);
// The heap manager block of the name characters of that slot (lock it to read), 0 if unnamed.
KVBDM_API HMHandle BDM_ObjGetName(HANDLE_REC_struct *rec, DM_SLTYPE slot);
// The object of the task with that name (compared case-insensitively) in that slot; class 1
// searches every class. Null when none.
KVBDM_API HANDLE_REC_struct *BDM_ObjLookup(uint16_t task, uint16_t cls, DM_SLTYPE slot,
                                           HMHandle nameBlock);
// Handle of the object of the task (task handle) named so; 0 when none. DM_ObjLookup
// upper-cases the name first; names compare case-insensitively, so both find the same.
KVBDM_API uint32_t DM_ObjLookup(uint32_t task, uint16_t cls, const char *name, DM_SLTYPE slot,
                                int16_t flags);
KVBDM_API uint32_t DM_ObjLookupNoUpper(uint32_t task, uint16_t cls, const char *name,
                                       DM_SLTYPE slot, int16_t flags);
// Nonzero when the object carries names (its handle + 1 / + 2 are its name texts).
KVBDM_API int16_t DM_IsObjNamed(uint32_t handle);
// Handle of the object's name text of that slot (it belongs to the object), 0 when none.
KVBDM_API uint32_t DM_ObjGetName(uint32_t handle, DM_SLTYPE slot);

// ---- users, locks, notices ----------------------------------------------------------------
// Appends `user` to the object's users list (made on first use). Nonzero for an owned object,
// one whose users field holds something else, or bad records.
KVBDM_API int16_t BDM_ObjAddUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user);
// Removes one occurrence of `user`. 0 = removed; nonzero when it was not a user.
KVBDM_API int16_t BDM_ObjDropUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user);
// Tells every user (over a snapshot; each still live, not the object itself, not one being
// destroyed) that the object goes: slot 7 with (user, object, 0). 0 = done (also for no users
// list, usersList 0); nonzero for an object that is not live or a usersList that is no list.
KVBDM_API int16_t BDM_ObjDerefAll(uint32_t handle, uint32_t usersList);
// Nonzero when the object is locked.
KVBDM_API int16_t BDM_IsObjLocked(HANDLE_REC_struct *rec);
// Nonzero when any user, transitively, is locked (cycle-safe).
KVBDM_API int16_t BDM_AreUsersLocked(HANDLE_REC_struct *rec);
KVBDM_API int16_t DM_IsObjLocked(uint32_t handle);
KVBDM_API int16_t DM_IsObjPrivate(uint32_t handle);
// Lock counts for clients and tests (the system itself locks nothing). 0 = done.
KVBDM_API int16_t DM_ObjLock(uint32_t handle);
KVBDM_API int16_t DM_ObjUnlock(uint32_t handle);

// A listener of task messages: 0 vetoes a query. `ctx` is the listener's own pointer.
typedef int16_t (*DM_TASKLISTENER)(void *ctx, uint32_t task, uint16_t msg, int32_t param,
                                   uint32_t handle, int32_t last);
// Adds a listener of a task (task 0: of every task). 0 = done.
KVBDM_API int16_t DM_TaskAddListener(uint32_t task, DM_TASKLISTENER fn, void *ctx);
KVBDM_API int16_t DM_TaskRemoveListener(uint32_t task, DM_TASKLISTENER fn, void *ctx);
// Tells the listeners of the task (0 = every task). 0 when a listener vetoed, else 1.
KVBDM_API int16_t BDM_ObjTaskMsg(uint32_t task, uint16_t msg, int32_t param, uint32_t handle,
                                 int32_t last);

// ---- text lines, texts of lines, scripts ------------------------------------------------------
// Two length conventions: the BDM_TextLine length leaves the terminator out, the DM_ lengths
// and BDM_TextGetLength count it (an empty text or line: 1).
// A new text line (class 3) holding a copy of `text` (null = empty); null on failure.
KVBDM_API HANDLE_REC_struct *BDM_TextLineCreate(const char *text, int32_t reserved1, uint32_t heap,
                                                uint32_t owner, uint16_t objFlags,
                                                int32_t reserved2);
// A line's bytes without the terminator; -1 for a non-line.
KVBDM_API int32_t BDM_TextLineGetLength(HANDLE_REC_struct *line);
// A line's characters in the platform's ANSI code page (a double-byte character, or a UTF-8
// sequence under code page 65001, counts once); -1 for a non-line.
KVBDM_API int32_t BDM_TextLineGetCharCount(HANDLE_REC_struct *line);
// Copies the line into buf, truncated to size-1 and terminated. 0 = ok; nonzero for a
// non-line, null buf or size < 1.
KVBDM_API int16_t BDM_TextLineExtractStr(HANDLE_REC_struct *line, char *buf, int32_t size);
// A new text of lines (class 4, class flags 0xAC03) holding `text` split at line breaks
// ("\n", a "\r" before it dropped); null text = no lines. Null on failure.
KVBDM_API HANDLE_REC_struct *BDM_ScriptCreate(const char *text, int32_t reserved1, uint32_t heap,
                                              uint32_t owner, uint16_t objFlags,
                                              int32_t reserved2);
// Inserts one line holding `text` verbatim at pos (-1 = append). 0 = ok.
KVBDM_API int16_t BDM_ScriptInsertStr(HANDLE_REC_struct *text, int32_t pos, const char *str,
                                      int32_t reserved);
// Inserts copies of a line or of every line of a text at pos (-1 = append); null inserts an
// empty line. 0 = ok.
KVBDM_API int16_t BDM_ScriptInsertText(HANDLE_REC_struct *text, int32_t pos,
                                       HANDLE_REC_struct *source);
// Number of lines (entries) of a text; -1 when bad.
KVBDM_API int32_t BDM_TextGetCount(HANDLE_REC_struct *text);
// Bytes of lines first..first+count-1 (count -1 = to the end) joined by "\n", terminator
// included; a single line counts as a text of one line. -1 when bad or out of range.
KVBDM_API int32_t BDM_TextGetLength(HANDLE_REC_struct *text, int32_t first, int32_t count);
// Copies those lines joined by "\n" into buf, truncated to size-1 and terminated. 0 = ok;
// nonzero when the lines do not exist or the arguments are bad.
KVBDM_API int16_t BDM_TextExtractStr(HANDLE_REC_struct *text, int32_t first, int32_t count,
                                     char *buf, int32_t size);
// A new text in the heap holding copies of those lines; null on failure.
KVBDM_API HANDLE_REC_struct *BDM_TextExtractText(HANDLE_REC_struct *text, int32_t first,
                                                 int32_t count, uint32_t heap);
// Entry n of a text (a line, or a nested text), null when missing or an empty entry.
KVBDM_API HANDLE_REC_struct *BDM_TextGetTextLine(HANDLE_REC_struct *text, int32_t n);
// Entry i becomes a new line holding `str`, or an empty entry for null. 0 = ok.
KVBDM_API int16_t BDM_TextReplaceStr(HANDLE_REC_struct *text, int32_t i, const char *str,
                                     int32_t reserved);
// Deletes lines first..first+count-1 (count -1 = to the end). 0 = ok.
KVBDM_API int16_t BDM_TextDelete(HANDLE_REC_struct *text, int32_t first, int32_t count);
// The record when the handle names a text line (class 3), else null.
KVBDM_API HANDLE_REC_struct *BDM_IsTextLine(uint32_t handle);

// DM_ face of texts (handles).
KVBDM_API uint32_t DM_ScriptCreate(const char *text, int32_t reserved, uint32_t heap);
KVBDM_API int16_t DM_TextDestroy(uint32_t text);
KVBDM_API int16_t DM_TextExtractStr(uint32_t text, int32_t first, int32_t count, char *buf,
                                    int32_t size);
KVBDM_API int32_t DM_TextGetLength(uint32_t text, int32_t first, int32_t count);
KVBDM_API uint32_t DM_TextGetTextLine(uint32_t text, int32_t n);
KVBDM_API int32_t DM_TextGetCount(uint32_t text);
KVBDM_API int16_t DM_TextLineExtractStr(uint32_t line, char *buf, int32_t size);
// Bytes of a line INCLUDING the terminator (an empty line: 1); -1 for a non-line.
KVBDM_API int32_t DM_TextLineGetLength(uint32_t line);
KVBDM_API int16_t DM_IsScript(uint32_t handle);
KVBDM_API int16_t DM_IsText(uint32_t handle);

// ---- handle lists ---------------------------------------------------------------------------
// A new handle list (class 4); class flag word = listFlags | elemClass. With an owner, flag-1
// inserts make the owner a user of the entry; without, the list itself. Null on failure.
KVBDM_API HANDLE_REC_struct *BDM_HandleListCreate(uint16_t elemClass, uint16_t listFlags,
                                                  uint16_t objFlags, uint32_t heap,
                                                  uint32_t owner, int32_t reserved);
// Inserts an entry (null allowed) at pos (-1 = append; pos == count appends). link 1 links.
// All or nothing: when the link cannot be made (no memory for the entry's users list) the
// entry is not inserted and the result is nonzero. An entry that can carry no users (an
// owned object, or one whose users field holds something else) goes in unlinked.
KVBDM_API int16_t BDM_HandleListInsert(HANDLE_REC_struct *list, int32_t pos, HANDLE_REC_struct *entry,
                                       int16_t link);
KVBDM_API int16_t BDM_HandleListInsertNulls(HANDLE_REC_struct *list, int32_t pos, int32_t n);
// Deletes count entries from pos (count -1 = to the end); dropLink 1 undoes their links.
KVBDM_API int16_t BDM_HandleListDelete(HANDLE_REC_struct *list, int32_t pos, int32_t count,
                                       int16_t dropLink, int16_t reserved);
// Replaces entry pos (undoing its link when dropLink, linking the new one when link).
KVBDM_API int16_t BDM_HandleListReplace(HANDLE_REC_struct *list, int32_t pos, HANDLE_REC_struct *entry,
                                        int16_t link, int16_t dropLink);
// 0-based position of the first entry equal to `entry` in [start, start+count) (count -1 =
// to the end); -1 when absent, -2 for bad arguments.
KVBDM_API int32_t BDM_HandleListLookup(HANDLE_REC_struct *list, int32_t start, int32_t count,
                                       HANDLE_REC_struct *entry, int16_t flag);
KVBDM_API int32_t BDM_HandleListGetCount(HANDLE_REC_struct *list);
// Element class of the list (0 = any); 0 for a bad list.
KVBDM_API uint16_t BDM_HandleListGetRestrict(HANDLE_REC_struct *list);
// Entry n (0-based), null for an empty entry or outside. (Reader the callers need.)
KVBDM_API HANDLE_REC_struct *BDM_HandleListGetNth(HANDLE_REC_struct *list, int32_t n);
// The record when the handle names a handle list (a multi-line text counts), else null.
KVBDM_API HANDLE_REC_struct *BDM_IsHandleList(uint32_t handle);

KVBDM_API uint32_t DM_HandleListCreate(uint16_t elemClass, uint16_t listFlags, uint32_t heap);
KVBDM_API int16_t DM_HandleListInsert(uint32_t list, int32_t pos, uint32_t handle);
KVBDM_API int32_t DM_HandleListLookup(uint32_t list, int32_t start, int32_t count, uint32_t handle,
                                      int16_t flag);
KVBDM_API int32_t DM_HandleListGetCount(uint32_t list);
KVBDM_API uint32_t DM_HandleListGetNth(uint32_t list, int32_t n);
KVBDM_API int16_t DM_IsHandleList(uint32_t handle);
// Nonzero when the list accepts entries of that class (its element class is 0 or equal).
KVBDM_API int16_t DM_IsObjEligible(uint32_t list, uint16_t cls);

// ---- record lists (fixed-size records numbered from 1) -------------------------------------------
KVBDM_API HANDLE_REC_struct *BDM_RecordListCreate(uint16_t listFlags, uint16_t recordSize,
                                                  uint32_t heap, uint16_t objFlags,
                                                  int32_t blockCount, int32_t reserved1,
                                                  int32_t reserved2);
// Copies a record in after the first `pos` records (0..count; -1 = append), so that it
// becomes record pos + 1; inserting at 0, 1, 2, ... appends in order. 0 = ok.
KVBDM_API int16_t BDM_RecordListInsert(HANDLE_REC_struct *list, int32_t pos, const void *record);
KVBDM_API int32_t BDM_RecordListGetCount(HANDLE_REC_struct *list);
// Address of record n (1-based), valid until the list changes; null outside.
KVBDM_API void *BDM_RecordListGetNth(HANDLE_REC_struct *list, int32_t n);
KVBDM_API int32_t BDM_RecordListGetSize(HANDLE_REC_struct *list);

// ---- data lists ------------------------------------------------------------------------------
// A new data list (class 9) in the heap; null on failure.
KVBDM_API HANDLE_REC_struct *BDM_DataListCreate(uint32_t heap, uint32_t owner, uint16_t objFlags);
// Appends a value; with `owns`, the object a handle value names belongs to the list and
// goes with it. 0 = ok.
KVBDM_API int16_t BDM_DataListAppend(HANDLE_REC_struct *list, const DM_DATA *value, int16_t owns);
// Value i (0-based) into *out. 0 = ok; nonzero for a bad list, index or null out.
KVBDM_API int16_t BDM_DataListGetNth(HANDLE_REC_struct *list, int32_t i, DM_DATA *out);
KVBDM_API int32_t BDM_DataListGetCount(HANDLE_REC_struct *list);
KVBDM_API HANDLE_REC_struct *BDM_IsDataList(uint32_t handle);
KVBDM_API int32_t DM_DataListGetCount(uint32_t list);
KVBDM_API int16_t DM_DataListGetNth(uint32_t list, int32_t i, DM_DATA *out);
KVBDM_API int16_t DM_IsDataList(uint32_t handle);

// ---- data values that name objects -------------------------------------------------------------
// Kind word 0x1000 | (class & 0x7FF), payload the handle, top word 0x7FF8. Returns out.
KVBDM_API DM_DATA *DM_PDataFromHandle(uint32_t handle, DM_DATA *out);
// The handle a handle value carries; 0 for anything else or null.
KVBDM_API uint32_t DM_PDataToHandle(const DM_DATA *value);
KVBDM_API uint32_t DM_DataToHandle(DM_DATA value);
// 1 when the value names a live text line or text.
KVBDM_API int16_t DM_PIsDataText(const DM_DATA *value);
// A copy in the heap: a handle value gets a copy of its object; other values are unchanged.
// A handle value whose object cannot be copied gives the not-data value.
KVBDM_API DM_DATA DM_DataCopy(DM_DATA value, uint32_t heap);

// ---- the public DM_ face of objects ---------------------------------------------------------------
KVBDM_API int16_t DM_IsObj(uint32_t handle);
KVBDM_API uint16_t DM_ObjGetClass(uint32_t handle);
KVBDM_API int16_t DM_ObjDestroy(uint32_t handle);
// Handle of a copy in the heap (or a task's heap); 0 on failure.
KVBDM_API uint32_t DM_ObjCopy(uint32_t handle, uint32_t heap);

// ---- errors ------------------------------------------------------------------------------------
// Pushes exactly one entry on the calling process's error stack: error id = location, the
// module name = string `library` of the data manager's string table. Returns kveh's result
// (the new entry's index, or -1 / -2 when kveh did not keep it).
KVBDM_API int16_t BDM_Error(int16_t kind, uint16_t message, uint16_t library, uint16_t location,
                            int32_t cls, uint16_t severity);

// ---- the object base class -----------------------------------------------------------------------
// Every object record is a DMObj: no virtual functions, no data of its own beyond
// HANDLE_REC_struct, so derived classes stay layout-compatible with the record. Behaviour
// lives in the class records; these members are the base the classes build on.
class KVBDM_CLASS DMObj : public HANDLE_REC_struct {
 public:
  // Zeroed record of `size` bytes at the requested handle, own handle set; null on failure.
  // Requests: -3 three slots (h, h+1, h+2), -2 two, 0 one, n > 0 the free or reserved slot n.
  static void *operator new(std::size_t size, uint16_t task, int32_t request) noexcept;
  // Releases the slot (and the empty reserved slots of its run); the record stays readable
  // with class 0 until its heap goes.
  static void operator delete(void *p) noexcept;
  static void operator delete(void *p, uint16_t task, int32_t request) noexcept;
  // Keeps the own handle operator new set; every other field starts at 0.
  DMObj() noexcept;
  // Releases the heap manager block or record array held in the data word (nothing for 0).
  ~DMObj() noexcept;

  // The counterpart of `rec` in the heap's task: same class, same slot-0 name; null if none.
  // Reports nothing.
  static HANDLE_REC_struct *ObjRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);
  // Stores the name as the text line at handle + 1 (slot 0) / + 2 (slot 1) and enters it in
  // the class's directory of that slot; block 0 removes it; -1 / -2 mean 1 / 0. Takes over
  // the block always. 0 = done; 1 for no directory, a duplicate name or a bad handle.
  static int16_t ObjSetName(uint32_t handle, DM_SLTYPE slot, HMHandle nameBlock, int16_t notify);

  // Default operations that the data manager defines and exports (not kvbdm).
  static int16_t CurFilled(uint32_t task, int16_t value);
  static int16_t ObjChange(uint32_t handle, uint32_t object, int16_t code, int16_t notify);
  static int16_t ObjDimUpdate(uint32_t handle, uint32_t dim, int32_t oldPos, int32_t newPos,
                              int16_t notify);
  static int16_t ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query);
  static int32_t ObjGetSrcCnt(uint32_t handle, uint16_t classFilter);
  static uint32_t ObjGetViewList(uint32_t handle, uint32_t viewList, uint16_t viewId,
                                 int32_t value);
  static int16_t ObjSetDirty(HANDLE_REC_struct *rec, int32_t a, int32_t b, int32_t c);
};
static_assert(sizeof(DMObj) == sizeof(HANDLE_REC_struct));

// The text line class; its default constructor is the data manager's export.
class KVBDM_CLASS DMTextLineObj : public DMObj {
 public:
  DMTextLineObj();
};
