// kvedm, the elementary data manager: the object classes of dimensions and variables (and,
// later, index lists, paired lists and aggregation specifications) that live in the base
// data manager's object store, their two-layer interface (checked DM_ functions over
// unchecked EDM_ workers), the task functions, and the command scripts kvedm sends to the
// server. Conventions, for every function below:
// - A function that changes something returns a 16-bit status: the number of entries the
//   error stack gained during the call; 0 is success. Without an error stack (kveh not
//   initialised) statuses read 0, except where a rejected first handle gives at least 1.
// - A function that creates returns the new object's handle (or record), 0 after an error.
// - EDM_ functions take records, check nothing and report only failed steps of their work;
//   accessors (EDM_Is*, EDM_DimGet*, EDM_VarGet*, DM_Is*) check nothing and report nothing.
// - Every failure is reported once through the base data manager's BDM_Error with kind,
//   message, library id 193 ("KVEDM.DLL"), location (function id x 100 + site), class and
//   severity. No exception leaves the library.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <dm_object.h>
#include <kvbdm.h>
#include <kvdmdata.h>

#define KVEDM_API extern "C" __attribute__((visibility("default")))
#define KVEDM_CLASS __attribute__((visibility("default")))

// ---- class data ------------------------------------------------------------------------

// Element types of a dimension.
#define DM_ELTYPE_NAME 0        // names of at most 8 characters
#define DM_ELTYPE_TEXT 3
#define DM_ELTYPE_COMPOSITE 6
#define DM_ELTYPE_INTEGER 2048  // elements without names

// Class flag word of a dimension.
#define DM_DIMF_BASELIST 0x0001  // the dimension has a base list
#define DM_DIMF_TEXT 0x0002      // the element type is 3 or 5
#define DM_DIMF_SERVER 0x8000    // the owner is a DF

// Permission bits of a dimension.
#define DM_DIMAUTH_DESTROY 0x0001
#define DM_DIMAUTH_DEREGISTER 0x0002
#define DM_DIMAUTH_RENAME0 0x0004
#define DM_DIMAUTH_RENAME1 0x0008
#define DM_DIMAUTH_APPEND 0x0020
#define DM_DIMAUTH_DELETELAST 0x0040
#define DM_DIMAUTH_INSERT 0x0080
#define DM_DIMAUTH_DELETE 0x0100

// The info block of a dimension, copied by the constructor into a heap-manager block of the
// object's heap (the data word holds its handle).
struct DIMINFO {
  HANDLE_REC_struct *baseList;  // composite: handle list of its base dimensions, or null
  HANDLE_REC_struct *owner;     // the DF (class 16), or the class directory (class 21)
  int32_t elementCount;         // elements of a server dimension; 0 at creation
  int16_t elementType;          // DM_ELTYPE_*
  uint16_t auth;                // permission bits DM_DIMAUTH_*
  uint16_t authMask;            // the permission bits DM_DimSetAuth may change
};
static_assert(offsetof(DIMINFO, baseList) == 0);
static_assert(offsetof(DIMINFO, owner) == sizeof(void *));
static_assert(offsetof(DIMINFO, elementCount) == 2 * sizeof(void *));

// Class flag word of a variable.
#define DM_VARF_FORMULA 0x0001  // a formula variable
#define DM_VARF_EXPR 0x0040     // with DM_VARF_FORMULA: an expression

// Permission bits of a variable.
#define DM_VARAUTH_DESTROY 0x0001
#define DM_VARAUTH_DEREGISTER 0x0002
#define DM_VARAUTH_RENAME0 0x0004
#define DM_VARAUTH_RENAME1 0x0008
#define DM_VARAUTH_SETVARLIST 0x0010
#define DM_VARAUTH_SETLIMITS 0x0020
#define DM_VARAUTH_SETVALUES 0x0040
#define DM_VARAUTH_NAVALUE 0x0080
#define DM_VARAUTH_SETFORMULA 0x0200

// The info block of a variable or expression.
struct VARINFO {
  DM_DATA minimum;              // lower limit; NA = none
  DM_DATA maximum;              // upper limit; NA = none
  DM_DATA extra;                // a further value; a text given here becomes a private line
  HANDLE_REC_struct *dimList;   // handle list of the variable's dimensions, or null
  HANDLE_REC_struct *varList;   // handle list of the variables a formula depends on, or null
  HANDLE_REC_struct *formula;   // script holding the formula text, or null
  HANDLE_REC_struct *df;        // the DF (class 16); for an expression its database (15)
  uint16_t auth;                // permission bits DM_VARAUTH_*
  uint16_t authMask;            // the permission bits DM_VarSetAuth may change
  int32_t dbObjClass;           // 1 stored, 2 formula, 3 relation, -1 expression
  int16_t dataType;             // 3 and 4 text, 5 relation, 2048 integer, 3072 decimal
  int32_t storage;              // how the server stores the values
  int16_t width;                // byte width of short integers / decimals / fixed texts
};
static_assert(offsetof(VARINFO, dimList) == 24);

// ---- object model (module EDM) -----------------------------------------------------------

// Tells every user of a dimension that its elements moved: for each entry of a snapshot of
// the users list whose class lies in 1..24, BDM_DimUpdate(entry, dim, oldPos, newPos,
// notify). Positions are 0-based: (-1, n) inserted at n, (o, -1) deleted at o, (-1, -1)
// all deleted, (o, n) moved. Status; a failed snapshot is reported at 15103 (0, 4).
KVEDM_API int16_t EDM_DimUpdateUsers(HANDLE_REC_struct *dim, int32_t oldPos, int32_t newPos,
                                     int16_t notify);

// Tells every user of an object that one of its names changed (code 0x3403 slot 0, 0x3404
// slot 1) through BDM_ObjChange, in users-list order over a snapshot. Status.
KVEDM_API int16_t EDM_ObjChangeUsers(HANDLE_REC_struct *obj, int16_t code, int16_t notify);

// The library's interface version: 35.
KVEDM_API uint16_t EDM_GetAPIVersion(void);

// Class installers: hand the class operation record of dimensions (7) or variables (8) to
// the base data manager. Run once at load, which checks that the record was taken.
KVEDM_API void EDM_DimInstallClass(void);
KVEDM_API void EDM_VarInstallClass(void);

// ---- tasks (module EDMTASK) ---------------------------------------------------------------

// The task's "_DIMENSIONS_" / "_VARIABLES_" dimension (task-table entries 4 and 5). A handle
// that is not a task reports 8300 / 8400 (0, 2) and gives 0.
KVEDM_API uint32_t DM_TaskGetDimDim(uint32_t task);
KVEDM_API uint32_t DM_TaskGetVarDim(uint32_t task);

// Threshold k (0 create, 1 grow, 2 shrink) of a task. Not a task 9900 (0, 2); k outside 0-2
// 9901 (2, 52); then the result is 0x80000000.
KVEDM_API int32_t DM_TaskGetThreshold(uint32_t task, int16_t k);
// Sets threshold k to v (v >= 0, 0x7FFFFFFF = no limit) and moves the others so that
// threshold 2 <= threshold 0 <= threshold 1; returns the old value of k. Not a task 10000
// (0, 2); k outside 0-2 10001 (2, 52); v negative 10002 (0, 46); then 0x80000000.
KVEDM_API int32_t DM_TaskSetThreshold(uint32_t task, int16_t k, int32_t v);
KVEDM_API int32_t EDM_TaskGetThreshold(HANDLE_REC_struct *task, int16_t k);
KVEDM_API int32_t EDM_TaskSetThreshold(HANDLE_REC_struct *task, int16_t k, int32_t v);

// Per-task set-up, called by the base data manager for every new task: thresholds
// (0x7FFFFFFF, 0x7FFFFFFF, 0) and the two private text dimensions "_DIMENSIONS_" and
// "_VARIABLES_" in task-table entries 4 and 5. Status.
KVEDM_API int16_t EDM_TaskInit(uint32_t task);

// ---- dimension accessors (module EDMDIM) -------------------------------------------------

// 1 when the handle names a dimension, else 0.
KVEDM_API int16_t DM_IsDim(uint32_t handle);
// The record when the handle names a dimension (class 7), else null.
KVEDM_API HANDLE_REC_struct *EDM_IsDim(uint32_t handle);
// Permission bits, base list, element count, owner and element type of a dimension. A
// private (directory) dimension counts the entries of its owning directory and reads type 3.
KVEDM_API uint16_t EDM_DimGetAuth(HANDLE_REC_struct *dim);
KVEDM_API HANDLE_REC_struct *EDM_DimGetBaseList(HANDLE_REC_struct *dim);
KVEDM_API int32_t EDM_DimGetCount(HANDLE_REC_struct *dim);
KVEDM_API HANDLE_REC_struct *EDM_DimGetDF(HANDLE_REC_struct *dim);
KVEDM_API int16_t EDM_DimGetElType(HANDLE_REC_struct *dim);

// Defines a new server dimension in its database: the script of lines 219 (DF name),
// 279 (slot-0 name) with the type word or the base list, 275 (slot-1 name, only when it
// differs) and 276 (slot-0 name), sent with KDM_XmitCreate; line 1 of the reply must begin
// with template 321 and a blank. A name or DF path that is not one command word goes in as
// an apostrophe literal. Status; failures at 310-316 (function id 3).
KVEDM_API int16_t EDM_DimDefineAtServer(HANDLE_REC_struct *dim, HANDLE_REC_struct *df,
                                        int16_t elementType, HANDLE_REC_struct *baseList);
// strncmp of at most n characters: 0 when equal.
KVEDM_API int EDM_StrCompareN(const char *a, const char *b, int n);

// ---- the checked dimension interface (module EDMDIM) ------------------------------------------
// Handles in; every argument, the object's class, its private flag, its locks and its
// permission bits are checked in a fixed order and the first failed check is reported once
// (location = function id x 100 + site; class 8, severity 0x300 unless noted): not a
// dimension (0, 8), private (0, 37), locked (0, 39), a user locked (0, 40), a position below
// 0 or not below the count (0, 36), a bad heap (0, 34), a permission bit missing (2, 1).
// Statuses are the errors the call added, at least 1 when the first handle is refused.

// A new dimension owned by a DF (a server dimension, defined at its server at once; names
// checked as server names and not yet used by an object of the task in their slot) or by a
// class directory (a private one, sent nowhere). name1 null: the name again. A base (a
// dimension, or a handle list of dimensions) makes it composite (type 6) whatever `type`
// says; without one the type is 0, 3 or 2048. With notify 0x3606. The handle, or 0 after
// 300 (owner neither, 0/17), 301 (no name, 0/27), 302 (bad base, 0/25), 303 (bad type,
// 0/59), 304/305 (a name copy, 0/29, 0/30), 306/307 (a name taken, 0/31, 0/32), the
// definition's sites 310-316, or a failed construction.
KVEDM_API uint32_t DM_DimCreate(uint32_t owner, const char *name, const char *name1, int16_t type, uint32_t base,
                                int16_t notify);
// Takes the dimension out of its task (the server keeps it): 400-404, then the listeners'
// veto 0x3602 (405, 0/120, class -2), the destruction (406, 0/6); with notify 0x3601.
KVEDM_API int16_t DM_DimDeregister(uint32_t dim, int16_t notify);
// Removes the dimension from its task and its database: 500, 501 (0x0001), the veto 0x3603
// to every task (502), its name copied (503), DM_DimDeregister (504, 2/4 after its own
// errors), then the server's destruction (connected or not); with notify 0x3611 with the
// name copy's handle.
KVEDM_API int16_t DM_DimDestroy(uint32_t dim, int16_t notify);
// 600-604, then 605 the last element without 0x0040, 606 another without 0x0100.
KVEDM_API int16_t DM_DimElDelete(uint32_t dim, int32_t pos, int16_t notify);
// 1500-1503, 1504 without 0x0040.
KVEDM_API int16_t DM_DimElDeleteAll(uint32_t dim, int16_t notify);
// A new text line in the heap with the element's name, or 0: 700, 701, 702 (the heap,
// checked last).
KVEDM_API uint32_t DM_DimElGetName(uint32_t dim, int32_t pos, uint32_t heap);
// A new script in the heap with the names of the list's entries, one line each, or 0: 1700
// heap, 1701 not an index list (0/6), 1702 no dimension from the argument or the list
// (0/8), 1703 a list without a dimension holding an entry outside it (0/6), 1704 a list
// of another dimension (2/35).
KVEDM_API uint32_t DM_DimElGetNames(uint32_t dim, uint32_t list, uint32_t heap);
// Inserts the element (a text line; a paired list defined by the dimension for a
// composite, which also names the dimension when `dim` is 0) before pos; -1 or a position
// at or past the count appends. 800 no dimension, 801-803, 804 pos below -1 (0/36), 805
// appending without 0x0020, 806 inserting without 0x0080, 808 an element that does not
// suit the type (0/25; a names dimension takes at most 8 characters).
KVEDM_API int16_t DM_DimElInsert(uint32_t dim, int32_t pos, uint32_t element, int16_t notify);
// The element's position, -1 when absent (with report, also 905: 0/107, class -2, severity
// 0x200), -2 after 900, 901/902 an unsuitable element (0/25), 904 an integer dimension
// (2/16), or a failure.
KVEDM_API int32_t DM_DimElLookup(uint32_t dim, uint32_t element, int16_t report);
// Renames the element at pos (no permission bit is tested): 1000-1003, 1004 not a text line
// (0/4), 1005 private (2/18), 1006 integer (2/16), 1007 composite (2/17), 1008 a names
// dimension and more than 8 characters (2/38).
KVEDM_API int16_t DM_DimElSetName(uint32_t dim, int32_t pos, uint32_t name, int16_t notify);
// Runs the client's script text and reads the new count: 2600, 2601 null text (0/8, at least
// 1 like a refused handle), 2602-2604, 2605 without 0x0080.
KVEDM_API int16_t DM_DimUpdateAdd(uint32_t dim, const char *text, int16_t notify);
// Readers (site 0 not a dimension): permission bits or 0, base list handle or 0, count or
// -1, DF handle or 0 (a private dimension too), element type or -1.
KVEDM_API uint16_t DM_DimGetAuth(uint32_t dim);
KVEDM_API uint32_t DM_DimGetBaseList(uint32_t dim);
KVEDM_API int32_t DM_DimGetCount(uint32_t dim);
KVEDM_API uint32_t DM_DimGetDF(uint32_t dim);
KVEDM_API int16_t DM_DimGetElType(uint32_t dim);
// A new handle list in the heap of the dimension's users whose class flag word & mask equals
// value & mask (mask 0: every user): 2000, 2001 heap; 2010 no list (0/33), 2011 an append
// (0/41), class -1, severity 0x100.
KVEDM_API uint32_t DM_DimGetVarList(uint32_t dim, uint16_t value, uint16_t mask, uint32_t heap);
KVEDM_API HANDLE_REC_struct *EDM_DimGetVarList(HANDLE_REC_struct *dim, uint16_t value, uint16_t mask, uint32_t heap);
// Permission bits: the bits of mask that the changeable mask allows take their value from
// bits; 0x0001 brings 0x0002 along. 2500, 2501 locked. EDM_DimSetAuth's status is 0.
KVEDM_API int16_t DM_DimSetAuth(uint32_t dim, uint16_t bits, uint16_t mask);
KVEDM_API int16_t EDM_DimSetAuth(HANDLE_REC_struct *dim, uint16_t bits, uint16_t mask);
// Changes nothing and returns 1.
KVEDM_API int16_t DM_DimReshape(void);

// ---- element changes at the server (module EDMDIM) -----------------------------------------
// Workers behind the checked element functions: records in, no checks. While the
// dimension's database is connected the server takes each change first (one command of
// templates 287/296 delete, 288/289 insert, 290 rename); a refused command changes nothing
// and sends no message. Then, and at once when not connected, the element count changes,
// the users hear of it through EDM_DimUpdateUsers and, when they took it and notify is set,
// the task gets 0x3605 (param 0 insert, 1 delete, 2 delete all; last argument 14). Element
// texts go into commands escaped, so an apostrophe, a trailing "-", a line break or any
// other byte never changes a statement. Statuses; a refusal the error stack did not see
// still gives 1.

// Deletes the element at pos (users told (pos, -1)).
KVEDM_API int16_t EDM_DimElDelete(HANDLE_REC_struct *dim, int32_t pos, int16_t notify);
// Deletes every element (nothing happens without elements; users told (-1, -1)).
KVEDM_API int16_t EDM_DimElDeleteAll(HANDLE_REC_struct *dim, int16_t notify);
// Inserts the element (a text line for types 0 and 3, a paired list for a composite, not
// read for an integer dimension) before pos, or appends for -1. Users are told (-1, pos),
// for an append (-1, the new count); an integer dimension's element always goes to the end
// at the server, so its users are told of an append.
KVEDM_API int16_t EDM_DimElInsert(HANDLE_REC_struct *dim, int32_t pos, HANDLE_REC_struct *element,
                                  int16_t notify);
// Renames the element at pos at the server (nothing is kept locally); with notify 0x3604
// (param pos, -1 above 32767) after a rename the server took or at once when not
// connected. 1009 an empty name (0, 4), 1010 no script (0, 122) or no transmission (1, 43).
KVEDM_API int16_t EDM_DimElSetName(HANDLE_REC_struct *dim, int32_t pos, HANDLE_REC_struct *name,
                                   int16_t notify);
// The delete command alone: function id 15 all elements (1510/1512), else one (610/612).
KVEDM_API int16_t EDM_DimElDeleteAtServer(HANDLE_REC_struct *dim, int32_t pos, int16_t functionId);
// The insert command alone (810/812).
KVEDM_API int16_t EDM_DimElInsertAtServer(HANDLE_REC_struct *dim, HANDLE_REC_struct *element, int32_t pos);
// Runs the client's script text followed by template 286 (whether or not the database is
// connected); the reply's last value, a long of 0 or more, becomes the element count. The
// users are not told; with notify 0x3605 (param 0). 2620 no script, 2621 no 286 line, 2622
// no transmission, 2623 a reply without a count (1, 55): the count stays.
KVEDM_API int16_t EDM_DimUpdateAddAtServer(HANDLE_REC_struct *dim, const char *text, int16_t notify);
// Writes the composite element text of a paired list into buf (at least 100 bytes): "<",
// each entry of its index list + 1 (NA as 0) and a blank, the last blank turned into ">";
// "<>" without entries. "" when the text cannot be read or would not fit.
KVEDM_API void EDM_DimCompositeElText(HANDLE_REC_struct *pl, char *buf);

// ---- element names and lookup (module EDMDIM) ------------------------------------------------
// A server dimension is asked with one statement (templates 284, 266 after the selection's
// LIMIT text, 285), whether or not its database is connected; a directory dimension answers
// from its owning directory with no traffic. A refused question is a failure, never an
// answer.

// A new text line in `heap` (a heap value) holding the name of the element at pos; null
// after 710 (directory entry not copied, 0/4), 711 (no script, 0/122), 712 (no
// transmission, 1/43), 713 (no name in the reply, 0/4), or a refusal.
KVEDM_API HANDLE_REC_struct *EDM_DimElGetName(HANDLE_REC_struct *dim, int32_t pos, uint32_t heap);
// A new script in `heap` with one line per entry of the index list, in its order (an empty
// line for NA, and for a directory dimension for an entry that names no element), asked in
// one round trip; an empty list asks nothing. Null after 1710 (no result script, 0/122),
// 1711 (a directory entry not appended, 0/61), 1712 (no LIMIT text, 2/86), 1713 (the names
// line, 0/60), 1714 (no transmission, 1/43), 1715 (a reply that is not one name per entry,
// 0/61), or a refusal.
KVEDM_API HANDLE_REC_struct *EDM_DimElGetNames(HANDLE_REC_struct *dim, HANDLE_REC_struct *list, uint32_t heap);
// The 0-based position of the element (a text line; a paired list for a composite, sent
// between blanks as its composite text; a text between apostrophes, escaped), -1 when the
// server answers that it is absent, -2 on failure: 910 memory (-1/2), 911 no script
// (0/122), 912 no transmission (1/43), 913 an answer that is no position of the dimension
// (1/55), or a refusal. `report` is the caller's (DM_DimElLookup reports an absent element).
KVEDM_API int32_t EDM_DimElLookup(HANDLE_REC_struct *dim, HANDLE_REC_struct *element, int16_t report);

// ---- dimension registration (module EDMDIM) -------------------------------------------------

// One dimension as the server describes it (records of EDM_DimDescribe's record list,
// numbered from 1). The texts belong to the record's reader, who destroys them.
struct DM_DIMDESCRIPTION {
  HANDLE_REC_struct *baseText;   // composite: one base dimension name per line; else null
  HANDLE_REC_struct *name1Text;  // the server's slot-1 name, or null
  HANDLE_REC_struct *dfText;     // the path of the DF that holds it (empty: not found)
  HANDLE_REC_struct *typeText;   // integer or text: the first line of its type word; else null
  int32_t elementCount;          // negative when the server gave no count
  int16_t elementType;           // 2048, 3 or 6; -1 when the reply named no type
};

// Brings server dimensions into the database's task by name. `names` holds one or more
// names separated by a line feed or by backslash-n (a separator at the end ends the text);
// each name is shorter than 19 characters. Names the task knows are taken as they are; the
// others are described by the server in one query (their bases registered first) and
// built. Result: for one name its dimension's handle, for several the handle of a new
// handle list in the task's heap with one entry per name in order (null for a name that
// could not be registered), or 0. With notify and a dimension built: task message 0x3612
// (several names) or 0x3606 (one). The text is only read. Failures at 2300-2317: 2300 not
// a database (0, 16), 2301 null names (0, 27), 2302 a name of 19 or more characters and
// 2303 an invalid name (0, 29), 2304-2306 the result list, 2307 the record list, 2308 the
// describe failed (2, 33), 2309-2316 per name, 2317 a name not registered (2, 33); a
// cyclic or too deeply nested composite description gives 2314 (2, 23) for its base.
KVEDM_API uint32_t DM_DimRegister(uint32_t db, const char *names, int16_t notify);
// The describe query: template 297, one line "name-" per name whose entry in `results` is
// null (every name without a list), template 402; the reply's description of each line is
// appended to `records` (DM_DIMDESCRIPTION) in line order. Status; failures at 2320-2329.
KVEDM_API int16_t EDM_DimDescribe(HANDLE_REC_struct *db, HANDLE_REC_struct *results, const char *names,
                                  HANDLE_REC_struct *records, uint32_t heap);
// Splits the first name off a names text: its length (at most 0xFFFF, so that a longer
// name still fails every length check) and the start of the next name (null at the end).
KVEDM_API void EDM_NextLine(const char *text, uint16_t *length, const char **next);
// Copies at most n characters of src and a terminator; returns dst + the characters copied.
KVEDM_API char *EDM_StrCopyN(char *dst, const char *src, int32_t n);
// Upper-cases the ASCII letters of text in place; returns text.
KVEDM_API char *EDM_StrUpper(char *text);
// strstr: where part occurs in text, or null.
KVEDM_API const char *EDM_StrFind(const char *text, const char *part);

// ---- variable accessors (modules EDMVAR, EDMVAR1) -----------------------------------------

KVEDM_API int16_t DM_IsVar(uint32_t handle);
KVEDM_API int16_t DM_IsExpr(uint32_t handle);
KVEDM_API HANDLE_REC_struct *EDM_IsVar(uint32_t handle);
KVEDM_API HANDLE_REC_struct *EDM_IsExpr(uint32_t handle);
KVEDM_API uint16_t EDM_VarGetAuth(HANDLE_REC_struct *var);
KVEDM_API int16_t EDM_VarGetDataType(HANDLE_REC_struct *var);
KVEDM_API int32_t EDM_VarGetDBObjClass(HANDLE_REC_struct *var);
KVEDM_API int32_t EDM_VarGetDBDataType(HANDLE_REC_struct *var);
KVEDM_API HANDLE_REC_struct *EDM_VarGetDimList(HANDLE_REC_struct *var);
KVEDM_API HANDLE_REC_struct *EDM_VarGetVarList(HANDLE_REC_struct *var);
KVEDM_API HANDLE_REC_struct *EDM_VarGetFormula(HANDLE_REC_struct *var);
KVEDM_API DM_DATA EDM_VarGetMin(HANDLE_REC_struct *var);
KVEDM_API DM_DATA EDM_VarGetMax(HANDLE_REC_struct *var);
KVEDM_API HANDLE_REC_struct *EDM_VarGetDF(HANDLE_REC_struct *var);
// The variable's database (class 15): the DF's database for a DF, the DF field itself for
// an expression; null otherwise.
KVEDM_API HANDLE_REC_struct *EDM_VarGetDB(HANDLE_REC_struct *var);

// ---- variables and expressions (modules EDMVAR, EDMVAR1) ----------------------------------
// Data types: 3 and 4 text, 5 relation, 2048 integer, 3072 decimal. Limits and values are
// DM_DATA: longs for 2048, 3 and 4 (text limits bound the length), numbers for 3072, NA for
// none. Location codes are function id x 100 + site, as the string table numbers them.

// A new variable of the DF, defined at the server (a refused or unsent definition leaves
// nothing). `dims`: 0, a dimension or a handle list of dimensions (a relation: a list of at
// least 2, the last being the related dimension); `formula` makes a formula variable, which
// may name its variables in `varList` (a variable or a handle list). The storage code and
// width follow from the type and limits. The two 32-bit arguments are not used. Handle or 0.
KVEDM_API uint32_t DM_VarCreate(uint32_t df, const char *name, const char *name2, int16_t type, uint32_t dims,
                                const char *formula, uint32_t varList, uint32_t unused1, uint32_t unused2,
                                DM_DATA minimum, DM_DATA maximum, int16_t notify);
// Ends the local model of the variable (nothing goes to the server). Status.
KVEDM_API int16_t DM_VarDeregister(uint32_t var, int16_t notify);
// Deregisters the variable and, for a variable of a DF, destroys it at the server. Status.
KVEDM_API int16_t DM_VarDestroy(uint32_t var, int16_t notify);
// Getters; 0 (the not-data value for the limits) after reporting a handle that is not a
// variable (DF and database object class: nor an expression).
KVEDM_API uint16_t DM_VarGetAuth(uint32_t var);
KVEDM_API int16_t DM_VarGetDataType(uint32_t var);
KVEDM_API int32_t DM_VarGetDBDataType(uint32_t var);
KVEDM_API uint32_t DM_VarGetDB(uint32_t var);
KVEDM_API int32_t DM_VarGetDBObjClass(uint32_t var);
KVEDM_API uint32_t DM_VarGetDF(uint32_t var);
KVEDM_API uint32_t DM_VarGetDimList(uint32_t var);
KVEDM_API uint32_t DM_VarGetFormula(uint32_t var);
KVEDM_API uint32_t DM_VarGetVarList(uint32_t var);
KVEDM_API DM_DATA DM_VarGetMin(uint32_t var);
KVEDM_API DM_DATA DM_VarGetMax(uint32_t var);
// Aggregation types are not kept for variables: -1 / status 1, after reporting.
KVEDM_API int16_t DM_VarGetAggType(uint32_t var);
KVEDM_API int16_t DM_VarSetAggType(uint32_t var, int16_t type);
// Permission bits: those of `mask` that the variable lets change take the values of `bits`.
KVEDM_API int16_t DM_VarSetAuth(uint32_t var, uint16_t bits, uint16_t mask);
// A new formula (a text line or a text of lines with at least one line), sent to the server
// (an expression is described again instead). Status.
KVEDM_API int16_t DM_VarSetFormula(uint32_t var, uint32_t formula, int16_t notify);
// Limits: stored and sent to the server; NA clears a limit that is set. Status.
KVEDM_API int16_t DM_VarSetMin(uint32_t var, DM_DATA limit);
KVEDM_API int16_t DM_VarSetMax(uint32_t var, DM_DATA limit);
// The variables a formula variable depends on: a variable, a handle list of them, or 0.
KVEDM_API int16_t DM_VarSetVarList(uint32_t var, uint32_t list);
// Placeholders that keep no fill value: the not-data value, and 1.
KVEDM_API DM_DATA DM_VarGetFill(void);
KVEDM_API int16_t DM_VarSetFill(void);

KVEDM_API int16_t EDM_VarGetAggType(void);
KVEDM_API int16_t EDM_VarSetAggType(void);
KVEDM_API int16_t EDM_VarSetAuth(HANDLE_REC_struct *var, uint16_t bits, uint16_t mask);
KVEDM_API int16_t EDM_VarSetVarList(HANDLE_REC_struct *var, HANDLE_REC_struct *list);
// 1 when the list (null, a variable or a handle list of variables, empty entries setting
// the placeholder flag) is acceptable, else 0 after reporting at base + 0..4.
KVEDM_API int16_t EDM_VarCheckDeps(HANDLE_REC_struct *list, uint16_t library, uint16_t base, int16_t *placeholder);
KVEDM_API int16_t EDM_VarSetMin(HANDLE_REC_struct *var, DM_DATA limit);
KVEDM_API int16_t EDM_VarSetMax(HANDLE_REC_struct *var, DM_DATA limit);
KVEDM_API int16_t EDM_VarSetFormula(HANDLE_REC_struct *var, HANDLE_REC_struct *formula, int16_t notify);

// Registers server variables by name (one per line, or separated by backslash-n), with the
// dimensions they need; names the task knows need no script. The known list for several
// names, else the variable; 0 on failure.
KVEDM_API uint32_t DM_VarRegister(uint32_t db, const char *names, int16_t notify);

// Expressions of the database (one per line, or separated by backslash-n), described by the
// server in one query and named "_EXPR0001", ... from one counter of the process. The
// expression, or a handle list of them (an entry stays empty where a piece was refused).
KVEDM_API uint32_t DM_ExprCreate(uint32_t db, const char *text, int16_t notify);
KVEDM_API HANDLE_REC_struct *EDM_ExprCreate(HANDLE_REC_struct *db, const char *text, int16_t type, int32_t storage,
                                            HANDLE_REC_struct *dims, uint32_t heap, uint16_t library, uint16_t base,
                                            int16_t notify);

// Value queries. A cell is named by a paired list, or with 0 by the variable with every
// dimension open. One value (copied into `heap`, a heap or task; not-data codes as they
// came) or NODATA; several: the handle of a data list in `heap`, one value per entry of the
// handle list of paired lists, in one script, or 0.
KVEDM_API DM_DATA DM_VarGetValue(uint32_t var, uint32_t pairedList, uint32_t heap);
KVEDM_API uint32_t DM_VarGetValues(uint32_t var, uint32_t pairedLists, uint32_t heap);
// The check of a variable (by reference: a paired list may give it) against a paired list,
// and with `check` of a value against the variable. Status.
KVEDM_API int16_t EDM_ValidQDRandVar(HANDLE_REC_struct **var, HANDLE_REC_struct *pairedList, uint16_t library,
                                     int16_t functionId, DM_DATA value, int16_t check);
// Appends the query line(s) of a cell to the script. Status.
KVEDM_API int16_t EDM_MakeQDR(uint32_t pairedList, HANDLE_REC_struct *script, const char *prefix, const char *suffix,
                              uint32_t var, uint16_t library, uint16_t base);

// Value assignment: one cell, or one cell per entry of a handle list of paired lists with
// the values of a data list, in one script (nothing is written when a cell is refused; the
// cells must all be of one database). Status.
KVEDM_API int16_t DM_VarSetValue(uint32_t var, uint32_t pairedList, DM_DATA value, int16_t notify);
KVEDM_API int16_t DM_VarSetValues(uint32_t var, uint32_t pairedLists, uint32_t values, uint32_t unused,
                                  int16_t notify);

// ---- test hooks ---------------------------------------------------------------------------
// Makes the n-th next heap-manager allocation of kvedm fail (n >= 1); 0 switches it off.
KVEDM_API void EDM_TestFailAlloc(int32_t n);
// Null when the dimension or variable of the handle is sound (info block, flags that match
// its owner and lists, user links to its DF, names in their directories), or the index list
// (an entry index it keeps agrees with its entries), else the reason.
KVEDM_API const char *EDM_TestValidate(uint32_t handle);

// ---- object classes -----------------------------------------------------------------------
// Objects carry no virtual functions: the base data manager calls these static operations
// through the class operation records that the installers register. A constructor never
// throws and never destroys itself: when a step fails it reports it, releases what it still
// holds and leaves the record with class 0; Create then destroys it and gives null.

// Dimension class (module OBJDIM, function id 163). Failure sites: constructor 16300-16306,
// ObjDimUpdate 16310, ObjCopy 16320, ObjGetSrcList 16330-16332, ObjRemap 16333, ObjSetName
// 16340-16349; ClassInit without its directories 16350 (0, 33); a rename to a name the task
// already gives another object 16351 (0, 31), checked before the server hears of it. A
// dimension owned by a class directory (private) has no database: it is renamed locally,
// with the same permission checks (16341, 16345) and no command.
class KVEDM_CLASS DMDimObj : public DMObj {
 public:
  DMDimObj();  // runs only the base constructor
  DMDimObj(uint32_t heap, const DIMINFO *info, HMHandle name0, HMHandle name1,
           uint16_t classFlags, int16_t notify);
  ~DMDimObj();

  // Builds a dimension in `heap` (new record with handle request -3, constructor, check):
  // the record, or null when construction failed (already reported and cleaned up). The
  // name blocks are taken over in every case.
  static DMDimObj *Create(uint32_t heap, const DIMINFO *info, HMHandle name0, HMHandle name1,
                          uint16_t classFlags, int16_t notify);

  static int16_t ClassInit(uint32_t task, uint16_t cls);
  static int16_t ObjDestroy(HANDLE_REC_struct *rec);
  static HANDLE_REC_struct *ObjCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request,
                                    uint16_t objFlags, uint16_t listFlags,
                                    HANDLE_REC_struct *owner);
  static int16_t ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);
  static int16_t ObjIsRemappable(HANDLE_REC_struct *rec, uint32_t heap);
  static HANDLE_REC_struct *ObjRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);
  static int16_t ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query);
  static int32_t ObjGetSrcCnt(uint32_t handle, uint16_t classFilter);
  static uint32_t ObjGetSrcList(uint32_t handle, uint16_t classFilter, uint32_t heap);
  static int16_t ObjSetName(uint32_t handle, DM_SLTYPE slot, HMHandle nameBlock, int16_t notify);
  static int32_t ObjGetSize(HANDLE_REC_struct *rec, int16_t deep);
  static int16_t ObjDimUpdate(uint32_t handle, uint32_t dim, int32_t oldPos, int32_t newPos,
                              int16_t notify);
  static uint32_t ObjGetViewList(uint32_t handle, uint32_t viewList, uint16_t viewId,
                                 int32_t value);
  static HANDLE_REC_struct *ObjGetDF(HANDLE_REC_struct *rec);

 private:
  __attribute__((visibility("hidden"))) bool Build(uint32_t heap, const DIMINFO *info, HMHandle name0, HMHandle name1,
             uint16_t classFlags, int16_t notify);
};

// Variable class (module OBJVAR, function id 166). Failure sites: constructor 16600-16613,
// ObjCopy 16615, ObjDimUpdate 16620, ObjGetSrcList 16630-16633, ObjRemap 16640, ObjSetName
// 16650-16659; ClassInit without its directories 16660 (0, 33); a rename to a taken name
// 16661 (0, 31). An expression (class flags 0x0041) is renamed locally only. The destructor
// destroys the object its extra value names only when that is its own private text line.
class KVEDM_CLASS DMVarObj : public DMObj {
 public:
  DMVarObj();  // runs only the base constructor
  DMVarObj(const VARINFO *info, HMHandle name0, HMHandle name1, const char *formula,
           uint16_t classFlags, int16_t placeholder, int16_t notify);
  ~DMVarObj();

  // Builds a variable in the task `task` (handle request -3): the record or null.
  static DMVarObj *Create(uint32_t task, const VARINFO *info, HMHandle name0, HMHandle name1,
                          const char *formula, uint16_t classFlags, int16_t placeholder,
                          int16_t notify);

  static int16_t ClassInit(uint32_t task, uint16_t cls);
  static int16_t ObjDestroy(HANDLE_REC_struct *rec);
  static HANDLE_REC_struct *ObjCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request,
                                    uint16_t objFlags, uint16_t listFlags,
                                    HANDLE_REC_struct *owner);
  static int16_t ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);
  static int16_t ObjIsRemappable(HANDLE_REC_struct *rec, uint32_t heap);
  static HANDLE_REC_struct *ObjRemap(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);
  static int16_t ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query);
  static int32_t ObjGetSrcCnt(uint32_t handle, uint16_t classFilter);
  static uint32_t ObjGetSrcList(uint32_t handle, uint16_t classFilter, uint32_t heap);
  static int16_t ObjSetName(uint32_t handle, DM_SLTYPE slot, HMHandle nameBlock, int16_t notify);
  static int32_t ObjGetSize(HANDLE_REC_struct *rec, int16_t deep);
  static int16_t ObjDimUpdate(uint32_t handle, uint32_t dim, int32_t oldPos, int32_t newPos,
                              int16_t notify);
  static uint32_t ObjGetViewList(uint32_t handle, uint32_t viewList, uint16_t viewId,
                                 int32_t value);
  static HANDLE_REC_struct *ObjGetDF(HANDLE_REC_struct *rec);

 private:
  __attribute__((visibility("hidden"))) bool Build(const VARINFO *info, HMHandle name0, HMHandle name1, const char *formula,
             uint16_t classFlags, int16_t placeholder, int16_t notify);
};

// Index lists: see "index lists" below. Aggregation specifications: the class grows with
// its interface; the default constructor (base constructor only) is exported now.
class DMIndexListObj;

// An aggregation specification (class 24): how the object it belongs to is aggregated over a
// dimension. The record's users field names the aggregated object; its class flag word holds
// the type (bits 0-7 and 15), the NA control (0x1000 = 1, 0x2000 = 0, neither = not set) and
// 0x4000 when the data word names the label block (dimension and labels text) rather than
// the dimension itself.
class KVEDM_CLASS DMAggSpecObj : public DMObj {
 public:
  DMAggSpecObj();
  // The specification of `object` over `dim`, with the type (bits 0-7 and 15 kept), the NA
  // control and, when `labels` is a text of lines, its first eight lines as labels. A
  // failure with the labels leaves the record without its class (the creator destroys it).
  DMAggSpecObj(HANDLE_REC_struct *object, HANDLE_REC_struct *dim, uint16_t type, DM_NANCTRL nanCtrl,
               HANDLE_REC_struct *labels);
  ~DMAggSpecObj();

  static int16_t ObjDestroy(HANDLE_REC_struct *rec);
  static int32_t ObjGetSize(HANDLE_REC_struct *rec, int16_t deep);

  HANDLE_REC_struct *GetDim();
  uint16_t GetType();
  DM_NANCTRL GetNANCtrl();
  HANDLE_REC_struct *GetLabels();
  // The label of one aggregation type (2, 4, ... 128, 0x8000 → entries 0 to 7), or null.
  HANDLE_REC_struct *GetLabel(uint16_t type);
  // Type 0xFFFF keeps the type; NA control other than 0 and 1 keeps it; labels null or not a
  // text keeps the labels. The errors added.
  int16_t Edit(uint16_t type, DM_NANCTRL nanCtrl, HANDLE_REC_struct *labels);
};

// ---- aggregation specifications ---------------------------------------------------------
// The checked getters are not supported: each reports it and returns 0 (-1 for the NA
// control). Objects' specifications are found through their classes (slots 21 to 25).
KVEDM_API int16_t DM_IsAggSpec(uint32_t handle);
KVEDM_API uint32_t DM_AggSpecGetDim(uint32_t spec);
KVEDM_API uint32_t DM_AggSpecGetLabel(uint32_t spec, uint16_t type, int16_t inherit);
KVEDM_API uint32_t DM_AggSpecGetLabels(uint32_t spec, uint32_t labels, int16_t *complete);
KVEDM_API DM_NANCTRL DM_AggSpecGetNANCtrl(uint32_t spec, int16_t inherit);
KVEDM_API uint16_t DM_AggSpecGetType(uint32_t spec, int16_t inherit);
// The object's specification (never made here), or 0; 0 for a handle that is no object.
KVEDM_API uint32_t DM_ObjGetAggSpec(uint32_t object);
// A new text of eight entries in `heap` (a heap or a task) holding the object's labels, or 0.
KVEDM_API uint32_t DM_ObjGetAggLabels(uint32_t object, uint32_t heap);
// Edits the object's specification, made when it has none; `labels` is a text of lines, or 0.
// The errors added.
KVEDM_API int16_t DM_ObjEditAggSpec(uint32_t object, uint16_t type, DM_NANCTRL nanCtrl, uint32_t labels);
// As DM_ObjEditAggSpec, with the labels given as text, one label a line (null: none).
KVEDM_API int16_t DM_ObjEditAggSpecText(uint32_t object, uint16_t type, DM_NANCTRL nanCtrl,
                                        const char *labels);

KVEDM_API HANDLE_REC_struct *EDM_IsAggSpec(uint32_t handle);
KVEDM_API HANDLE_REC_struct *EDM_AggSpecCreate(HANDLE_REC_struct *object, HANDLE_REC_struct *dim,
                                               uint16_t type, DM_NANCTRL nanCtrl,
                                               HANDLE_REC_struct *labels);
KVEDM_API HANDLE_REC_struct *EDM_AggSpecGetDim(HANDLE_REC_struct *spec);
// inherit 0: the specification's own answer; else the aggregated object's class answers.
KVEDM_API HANDLE_REC_struct *EDM_AggSpecGetLabel(HANDLE_REC_struct *spec, uint16_t type, int16_t inherit);
KVEDM_API DM_NANCTRL EDM_AggSpecGetNANCtrl(HANDLE_REC_struct *spec, int16_t inherit);
KVEDM_API uint16_t EDM_AggSpecGetType(HANDLE_REC_struct *spec, int16_t inherit);
// Fills the null entries 0 to 6 of `labels` from the specification's labels; *complete is 1
// when every one of them could be filled. The specification's labels text, or null.
KVEDM_API HANDLE_REC_struct *EDM_AggSpecGetLabels(HANDLE_REC_struct *spec, HANDLE_REC_struct *labels,
                                                  int16_t *complete);
KVEDM_API HANDLE_REC_struct *EDM_ObjGetAggSpec(HANDLE_REC_struct *object, int16_t create);
KVEDM_API int16_t EDM_ObjGetAggLabels(HANDLE_REC_struct *object, HANDLE_REC_struct *labels);
KVEDM_API void EDM_AggSpecInstallClass(void);

// ---- index lists (modules EDMIL, EDM, OBJIL) -------------------------------------------------
// An index list (class 5) is an ordered list of entries, each the 0-based position of an
// element of its dimension or -1 (NA); a list without a dimension holds plain numbers from
// 0 up. Its record array of 4-byte records (the data word) holds in record 1 the handle of
// its dimension (0 for none) and, by form: local, entry n in record n + 2; all elements
// (DM_LIST_ALL), nothing more; on the server (DM_LIST_CONTEXT), the entry count in record 2,
// the entries in a context of the context library named "_DM_IL" and the list's handle as
// 8 upper-case hex digits. Positions are 0-based here and 1-based at the context library.

// List flags (the class flag word of an index list).
#define DM_LIST_ALL 0x0001          // every element of the dimension in order; nothing stored
#define DM_LIST_AUTOCONVERT 0x0800  // moves between local and server storage by the thresholds
#define DM_LIST_CONTEXT 0x1000      // the entries are held on the server
#define DM_LIST_NAALLOWED 0x2000    // NA entries are accepted
#define DM_LIST_DUPLICATES 0x4000   // a position may occur more than once
#define DM_LIST_POSITIONAL 0x8000   // a single insertion honours its position

// The checked interface (each check reported once with the function's id x 100 + its site,
// class 8, severity 0x300, unless noted; see the sites in each line). Handles are 0 after a
// failure, counts -1, entries and positions -2; a status whose first handle is refused is at
// least 1, also without an error stack. A list with a dimension always gets
// DM_LIST_POSITIONAL and never DM_LIST_NAALLOWED; one without always DM_LIST_DUPLICATES.
// 1 when the handle names an index list. Reports nothing.
KVEDM_API int16_t DM_IsIndexList(uint32_t handle);
// Create (57): 0 bad heap (0, 34); 1 not a dimension (0, 8); 2 flags refused (2, 39).
KVEDM_API uint32_t DM_IndexListCreate(uint32_t dim, uint16_t flags, uint32_t heap);
// A list owned by the handle list, entered at position (-1: the end) (58): 0 not a handle
// list (0, 5); 1 private (0, 37); 2 locked (0, 39); 3 takes no index lists (0, 49); 4 not a
// dimension (0, 8); 5 position below -1 (0, 36); 6 flags (2, 39); 7 not made (2, 57, class
// -1, 0x100); 8 not entered (0, 41, class -1, 0x100), the list destroyed again.
KVEDM_API uint32_t DM_IndexListChildCreate(uint32_t dim, uint16_t flags, uint32_t handleList, int32_t position);
// A copy in heap with its own dimension (98): 0 not a list (0, 6); 1 bad heap (0, 34); 2 flags
// (2, 39); 3 a repeated entry the flags forbid (2, 29); 4 an NA entry the flags forbid (2, 30).
KVEDM_API uint32_t DM_IndexListCopy(uint32_t list, uint16_t flags, uint32_t heap);
// (60): 0 not a list (0, 6); 1 private (0, 37); 2 owned (0, 38); 3 locked (0, 39); 4 a user
// locked (0, 40). Status.
KVEDM_API int16_t DM_IndexListDestroy(uint32_t list);
// (61) / (62) / (63): 0 not a list (0, 6); GetNth 1 position outside (0, 36).
KVEDM_API int32_t DM_IndexListGetCount(uint32_t list);
KVEDM_API uint32_t DM_IndexListGetDim(uint32_t list);
KVEDM_API int32_t DM_IndexListGetNth(uint32_t list, int32_t position);
// Changes, each opening with 0 not a list (0, 6), 1 private (0, 37), 2 locked (0, 39). Status.
// Insert (64): 3 all-form (2, 27); 4 position below -1, with DM_LIST_POSITIONAL only (0, 36);
// 5 a value outside the dimension (0, 36); 6 NA not allowed (2, 30); 7 held already (2, 29).
KVEDM_API int16_t DM_IndexListInsert(uint32_t list, int32_t position, int32_t value);
// Expand (87): 3 all-form; 4 position; 5 value; 6 NA; 7 a value other than NA more than once
// or held already (2, 29); 8 n below 1 (0, 42).
KVEDM_API int16_t DM_IndexListExpand(uint32_t list, int32_t position, int32_t n, int32_t value);
// Delete (59): 3 position outside (0, 36); 4 n = 0 (0, 42); n negative: to the end.
KVEDM_API int16_t DM_IndexListDelete(uint32_t list, int32_t position, int32_t n);
// Replace (66): 3 all-form; 4 position; 5 value; 6 NA; 7 held at another position (2, 29).
KVEDM_API int16_t DM_IndexListReplace(uint32_t list, int32_t position, int32_t value);
// SelectAll (67): 3 no dimension (0, 28).
KVEDM_API int16_t DM_IndexListSelectAll(uint32_t list);
// Lookup (65): 0 not a list (0, 6); 1 start below 0 (0, 36); 2 n = 0 (0, 42); 3 a value
// outside the dimension (0, 36): -2. Otherwise as EDM_IndexListLookup.
KVEDM_API int32_t DM_IndexListLookup(uint32_t list, int32_t start, int32_t n, int32_t value, int16_t report);
// A new script in heap holding the LIMIT text of the window as positions of dim (0: the
// list's own; a list without one needs it) (86): 0 not a list (0, 6); 2 a wrong dimension
// (0, 8); 3 start outside the list (0 is accepted for an empty list) (0, 36); 4 n = 0 (0, 42);
// 5 bad heap (0, 34); 6 no script (0, 122, class -1, 0x100); a failed text: 0, the script
// destroyed. The script's handle.
KVEDM_API uint32_t DM_IndexListToScript(uint32_t list, int32_t start, int32_t n, uint32_t dim, uint32_t heap);
// Intersection and union: a new list in heap (flags 0xFFFF: list 1's without DM_LIST_ALL, and
// without DM_LIST_CONTEXT when they have DM_LIST_AUTOCONVERT). And (88): 0 list 1 not a list
// (0, 6); 1 list 2 not a list (0, 6); 2 the same list (0, 6); 3 bad heap (0, 34); 4 other
// dimensions (2, 35); 5 flags (2, 39). Or (89): 0, 1 as And; 2 the same list (2, 9); 3 other
// dimensions (2, 35); 4 bad heap (0, 34); 5 flags (2, 39).
KVEDM_API uint32_t DM_IndexListAnd(uint32_t list1, uint32_t list2, uint16_t flags, uint32_t heap);
KVEDM_API uint32_t DM_IndexListOr(uint32_t list1, uint32_t list2, uint16_t flags, uint32_t heap);
// A new list of the window's entries (90): 0 not a list (0, 6); 1 n = 0 (0, 42); 2 start
// below 0 (0, 36); 3 bad heap (0, 3).
KVEDM_API uint32_t DM_IndexListExtract(uint32_t list, int32_t start, int32_t n, uint32_t heap);
// The unchecked set operations. The result keeps list 1's order; a value the result flags
// allow twice (DM_LIST_DUPLICATES; NA with DM_LIST_NAALLOWED) is matched one to one (kept
// min(c1, c2) times by And, max(c1, c2) by Or), any other once; NA is dropped unless allowed.
// Two lists of all elements give one; a union of [0 1] and [2 3] asked with DM_LIST_ALL (the
// unchecked layer only) becomes one when it ends ascending and complete. Sites 8811-8816,
// 8913-8920; Extract 9010, 9011, 9021, 9030. Null after a failure.
KVEDM_API HANDLE_REC_struct *EDM_IndexListAnd(HANDLE_REC_struct *list1, HANDLE_REC_struct *list2, uint16_t flags,
                                              uint32_t heap);
KVEDM_API HANDLE_REC_struct *EDM_IndexListOr(HANDLE_REC_struct *list1, HANDLE_REC_struct *list2, uint16_t flags,
                                             uint32_t heap);
KVEDM_API HANDLE_REC_struct *EDM_IndexListExtract(HANDLE_REC_struct *list, int32_t start, int32_t n, uint32_t heap);
// Subsets and paging. LookupSubset (93): 0 list 1 not a list or without a dimension (0, 6);
// 1 start below 0 (0, 36); 2 n = 0 (0, 42); 5 list 2 not a list (0, 6); 6 list 2 of another
// dimension (0, 6): -2. The place in list 1 where list 2 begins as an ordered subsequence
// inside the window, -1 when it does not ((2, 26) at 9310, class -2, 0x200, when reported).
KVEDM_API int32_t DM_IndexListLookupSubset(uint32_t list1, int32_t start, int32_t n, uint32_t list2, int16_t report);
// Paging over an extract X of a full list L (91 locate, 92 replace): 0 L not a list, without
// a dimension or with duplicates (0, 6); 1 n = 0 (0, 42); 2 start outside L (0, 36); 3 X not
// a list, L itself, or with other flags than L's outside DM_LIST_ALL, DM_LIST_AUTOCONVERT and
// DM_LIST_CONTEXT (0, 6); 4 X of another dimension (0, 6); 5 X no part of L (2, 40, class -2);
// 6 the part not found (2, 93, class -1, 0x100): -2. Locate: the index in X of its first
// entry inside the window, *count (may be null) the number inside it. Replace: X's part for
// the window becomes the window's entries (9210, 9211); the index where they begin.
KVEDM_API int32_t DM_IndexListExtractLocate(uint32_t full, int32_t start, int32_t n, uint32_t extract, int32_t *count);
KVEDM_API int32_t DM_IndexListExtractReplace(uint32_t full, int32_t start, int32_t n, uint32_t extract);
KVEDM_API int32_t EDM_IndexListLookupSubset(HANDLE_REC_struct *list1, int32_t start, int32_t n,
                                            HANDLE_REC_struct *list2, int16_t report);
KVEDM_API int32_t EDM_IndexListExtractLocate(HANDLE_REC_struct *full, int32_t start, int32_t n,
                                             HANDLE_REC_struct *extract, int32_t *count);
KVEDM_API int32_t EDM_IndexListExtractReplace(HANDLE_REC_struct *full, int32_t start, int32_t n,
                                              HANDLE_REC_struct *extract);
// The flag check: completes *flags (a dimension: DM_LIST_POSITIONAL; none: DM_LIST_DUPLICATES)
// and answers 1 when the flags are accepted with that dimension record (or null).
KVEDM_API int16_t EDM_IndexListCheckFlags(uint16_t *flags, HANDLE_REC_struct *dim);

// The record of an index list (class 5), else null. Reports nothing.
KVEDM_API HANDLE_REC_struct *EDM_IsIndexList(uint32_t handle);
// The list's dimension record (class 7), null for none or for one that is gone.
KVEDM_API HANDLE_REC_struct *EDM_IndexListGetDim(HANDLE_REC_struct *list);
// Entry count in any form (all form: the dimension's count, 0 when it is gone); -1 for null.
KVEDM_API int32_t EDM_IndexListGetCount(HANDLE_REC_struct *list);
// Entry n: all form n; local the record, -1 when missing; server -2 after a failed read
// (4, 16) at 6371.
KVEDM_API int32_t EDM_IndexListGetNth(HANDLE_REC_struct *list, int32_t n);
// One entry; with DM_LIST_POSITIONAL a position 0..count-1 is honoured, else it appends.
// Local (-1, 33) at 6450 then the growth rule (threshold 1); server (4, 18) at 6470, count
// record (-1, 23) at 15582. An all-form list is made explicit first. Status.
KVEDM_API int16_t EDM_IndexListInsert(HANDLE_REC_struct *list, int32_t position, int32_t value);
// n copies of value at position (local: 0..count-1 honoured, else appended; (-1, 32) at
// 8750, also for a count that would pass 0x7FFFFFFD). Server: only n = 1 ((0, 42) at 8709
// otherwise), NA ignored. Exactly one entry of 0 or more runs the growth rule. Status.
KVEDM_API int16_t EDM_IndexListExpand(HANDLE_REC_struct *list, int32_t position, int32_t n, int32_t value);
// n NA entries (position as a single insertion); server form refused (2, 46) at 6420;
// memory (-1, 32) at 6430. Status.
KVEDM_API int16_t EDM_IndexListInsertMissing(HANDLE_REC_struct *list, int32_t position, int32_t n);
// Deletes n entries from position (negative or past the end: to the end). All form: made
// explicit ((-1, 32) at 5910), then threshold 0; server: (4, 10) at 5970, count (-1, 16) at
// 15586, then threshold 2; local: no conversion. Status.
KVEDM_API int16_t EDM_IndexListDelete(HANDLE_REC_struct *list, int32_t position, int32_t n);
// Entry position becomes value (server (4, 18) at 6671, local (-1, 23) at 6670). Status.
KVEDM_API int16_t EDM_IndexListReplace(HANDLE_REC_struct *list, int32_t position, int32_t value);
// First position in [start, start + n) (n negative: to the end) holding value, -1 when none
// (with the report flag also (2, 26) at 6510, class -2, severity 0x200).
KVEDM_API int32_t EDM_IndexListLookup(HANDLE_REC_struct *list, int32_t start, int32_t n, int32_t value,
                                      int16_t report);
// Every element in order: a positional list without duplicates and NA becomes all-form
// ((-1, 22) at 6710), another local list stores 0..N-1 ((-1, 22) 6711, (-1, 23) 6712), a
// server list asks the server ((4, 18) at 6713; count (-1, 23) at 15584). Status.
KVEDM_API int16_t EDM_IndexListSelectAll(HANDLE_REC_struct *list);
// A new list in `heap` (handle number 0 for a new handle, parent handle list or 0). With
// DM_LIST_CONTEXT the dimension's server must have version 4805 or more, else (2, 47) at
// 5710. The record, or null.
KVEDM_API HANDLE_REC_struct *EDM_IndexListCreate(HANDLE_REC_struct *dim, uint16_t listFlags, uint32_t heap,
                                                 uint16_t objFlags, int32_t handleNumber, uint32_t parent);
// DMIndexListObj::ObjCopy(list, heap, 0, 0, listFlags, null).
KVEDM_API HANDLE_REC_struct *EDM_IndexListCopy(HANDLE_REC_struct *list, uint16_t listFlags, uint32_t heap);
// Makes ((4, 9) at 5770) or discards ((4, 4) at 6070) the list's context. Status.
KVEDM_API int16_t EDM_IndexListCreateContext(HANDLE_REC_struct *list);
KVEDM_API int16_t EDM_IndexListDestroyContext(HANDLE_REC_struct *list);
// The source's context copied into the target's; dimensions named differently copy
// nothing and report (4, 8) at 15570, as does a failed copy. Status.
KVEDM_API int16_t EDM_IndexListCopyContext(HANDLE_REC_struct *source, HANDLE_REC_struct *target);
// Writes the context name into buf (size >= 15) and gives the heap-manager block of the
// dimension's slot-0 name in *name (0 without a dimension). Status.
KVEDM_API int16_t EDM_IndexListContextNames(HANDLE_REC_struct *list, char *buf, int32_t size, HMHandle *name);
// Stores the count record of a server-form list ((-1, 23) at 15584). Status.
KVEDM_API int16_t EDM_IndexListSetContextCount(HANDLE_REC_struct *list, int32_t count);
// "_DM_IL" and the list's handle as 8 upper-case hex digits, at most size - 1 characters,
// the buffer zeroed first. Status 0.
KVEDM_API int16_t EDM_IndexListComposeContextName(HANDLE_REC_struct *list, char *buf, int32_t size);

// The conversion rule with threshold `kind` (0 create, 1 grow, 2 shrink): a server list with
// fewer entries moves back, a local or all-form list with at least as many, allowing neither
// duplicates nor NA, moves to the server. Status of the move.
KVEDM_API int16_t EDM_IndexListConvert(HANDLE_REC_struct *list, int16_t kind);
// The moves (sites 15560-15567 and 15570-15575). All or nothing: a move that fails leaves
// the list with its entries in its old form, without DM_LIST_AUTOCONVERT, and no context
// behind. Status.
KVEDM_API int16_t EDM_IndexListToContext(HANDLE_REC_struct *list);
KVEDM_API int16_t EDM_IndexListToLocal(HANDLE_REC_struct *list);
// Appends the LIMIT text of entries start .. start + n - 1 (n -1: to the end) as positions of
// `dim` to the script: an all-form list's whole window as one "all" head; a server list as
// template 253; else heads, items "v" and "v R w" (R string 327), 79-character lines ended
// by "-", 149 items in the first statement and 150 in each continuation, string 328 for an
// empty window (sites 15545-15547). Status.
KVEDM_API int16_t EDM_LimitScrConstruct(HANDLE_REC_struct *list, int32_t start, int32_t n,
                                        HANDLE_REC_struct *dim, HANDLE_REC_struct *script);
// What the server side asks of a list (a and b 0-based): 0 replace entry a by b, 1 b NA
// entries at a, 2 select all, 3 an empty local list becomes a server list, 4 a server list
// becomes an empty local list, 5 the count record becomes b, 6 1 when the record is a server
// list else 0. Errors (function id 151) 15100-15102; a record of the wrong class or form
// (0, 6) at 15110-15115. Ops 0-5 give the status, other ops 0.
KVEDM_API int16_t EDM_IndexListCallback(HANDLE_REC_struct *list, int32_t a, int32_t b, int32_t op);

// Runs a member operation of the list (ObjDestroyOper, ObjDimUpdateOper) and keeps its
// changed mark: a list dirty before stays dirty; one the operation marked is marked again
// through BDM_ObjSetDirty(handle, value, 1, 1). Status.
typedef int16_t (DMIndexListObj::*DM_INDEXLISTOPER)(void *operation, HANDLE_REC_struct **record,
                                                    int32_t value);
KVEDM_API int16_t EDM_IndexListOperSetObjDirty(HANDLE_REC_struct *list, uint32_t handle, DM_INDEXLISTOPER oper,
                                               void *operation, int32_t value);
// Hands the class operation record of index lists (class 5) to the base data manager.
KVEDM_API void EDM_IndexListInstallClass(void);

// The operation record of ObjDimUpdateOper.
struct DMIndexListDimUpdateOp {
  HANDLE_REC_struct *dim;  // the changed dimension
  int32_t oldPos;          // 0-based; -1 for an insertion
  int32_t newPos;          // 0-based; -1 for a deletion
};

// Index list class (module OBJIL). Failure sites 16400-16402 (constructor), 16410-16417
// (ObjCopy), 16420-16421 (ObjGetSrcList), 16430 (ObjDimUpdate), 16440 (ObjIsCopyable).
// A constructor that fails leaves the record with class 0 (EDM_IndexListCreate destroys it).
class KVEDM_CLASS DMIndexListObj : public DMObj {
 public:
  DMIndexListObj();
  // dim: dimension record or null; parent: handle of the owning handle list or 0.
  DMIndexListObj(HANDLE_REC_struct *dim, uint32_t heap, uint16_t objFlags, uint16_t listFlags, uint32_t parent);
  ~DMIndexListObj();

  static HANDLE_REC_struct *ObjCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request,
                                    uint16_t objFlags, uint16_t listFlags, HANDLE_REC_struct *owner);
  static int16_t ObjDestroy(HANDLE_REC_struct *rec);
  int16_t ObjDestroyOper(void *operation, HANDLE_REC_struct **record, int32_t value);
  static int16_t ObjDimUpdate(uint32_t handle, uint32_t dim, int32_t oldPos, int32_t newPos,
                              int16_t notify);
  int16_t ObjDimUpdateOper(void *operation, HANDLE_REC_struct **record, int32_t notify);
  static int16_t ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query);
  static int32_t ObjGetSize(HANDLE_REC_struct *rec, int16_t deep);
  static int32_t ObjGetSrcCnt(uint32_t handle, uint16_t classFilter);
  static uint32_t ObjGetSrcList(uint32_t handle, uint16_t classFilter, uint32_t heap);
  static int16_t ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t target, uint16_t severity);
  static int16_t ObjSetDirty(HANDLE_REC_struct *rec, int32_t a, int32_t b, int32_t c);

 private:
  __attribute__((visibility("hidden"))) bool Build(HANDLE_REC_struct *dim, uint32_t heap, uint16_t objFlags,
                                                   uint16_t listFlags, uint32_t parent);
};

// ---- paired lists (modules EDMPL, OBJPL) -----------------------------------------------------
// A paired list (class 6, handle h) names a cell position: an ordered list of pairs, each a
// dimension and a 0-based element position of it, or -1 (open) with DM_LIST_NAALLOWED. Its
// index list (no dimension, private, owned by it) is at h + 1 and holds the positions. The
// dimensions are a defining variable's dimension list or a defining composite dimension's
// base list (read in place; one pair per dimension, never inserted or deleted), or a private
// handle list of its own. List flags kept: DM_LIST_POSITIONAL, DM_LIST_DUPLICATES (own lists
// only), DM_LIST_NAALLOWED, and 0x0001 when the list has a defining object. Location codes
// are function id x 100 + site (ids 70-85 the DM_ names, 165 OBJPL).

// 1 when the handle names a paired list, else 0 (no error).
KVEDM_API int16_t DM_IsPairedList(uint32_t handle);
// A new paired list over `source` (a variable, a composite dimension, a handle list of
// dimensions, or 0 for an empty own list), its positions taken from `indexList` (a
// dimension-less index list of one entry per dimension) or all open without one, in `target`
// (a heap or task), or in place of the paired list `target` (same handle and heap; the old
// list goes even when the new one fails to build). Checks, result 0: 7100 (0, 25) target;
// 7101 (2, 19) a handle list not of dimensions, with flags 0x2000 or 0x4000, or naming a
// dimension twice or an empty entry; 7103 (2, 20) a variable without dimensions; 7104
// (2, 45) a variable with DM_LIST_DUPLICATES; 7105 (0, 25) a dimension without a base list;
// 7106 (2, 45) a dimension with DM_LIST_DUPLICATES or DM_LIST_NAALLOWED; 7107 (0, 25) any
// other source; 7108 (0, 6) a source without index list or DM_LIST_NAALLOWED; 7109 (0, 6)
// not a dimension-less index list, or one without source; 7110 (2, 21) count or
// DM_LIST_POSITIONAL unlike the dimension list's; 7111 (2, 22) an entry -1 without
// DM_LIST_NAALLOWED or not below its dimension's count; a replaced list that is private
// 7112 (0, 37), owned 7113 (0, 38), locked 7114 (0, 39), whose users are locked 7115 (0, 40).
KVEDM_API uint32_t DM_PairedListCreate(uint32_t source, uint32_t indexList, uint32_t listFlags, uint32_t target);
// Deletes n pairs from position (n -1 or past the end: to the end) of an own list. Checks:
// 7200 (0, 7) not a paired list; 7201 (0, 39) locked; 7202 (0, 37) private; 7203 (0, 36)
// position outside; 7204 (0, 42) n = 0; 7205 (2, 24) a list with a defining object. Status.
KVEDM_API int16_t DM_PairedListDelete(uint32_t pl, int32_t position, int32_t n);
// Destroys the list. 7300 (0, 7); 7301 (0, 37) private; 7302 (0, 38) owned; 7303 (0, 39)
// locked; 7304 (0, 40) a user locked. Status.
KVEDM_API int16_t DM_PairedListDestroy(uint32_t pl);
// Pair count; -1 after 7400 (0, 7).
KVEDM_API int32_t DM_PairedListGetCount(uint32_t pl);
// The defining object, 0 for an own list or after 7900 (0, 7).
KVEDM_API uint32_t DM_PairedListGetDef(uint32_t pl);
// The dimension list (a defining variable's own list itself); 0 after 7500 (0, 7).
KVEDM_API uint32_t DM_PairedListGetHL(uint32_t pl);
// The index list, pl + 1; 0 after 7600 (0, 7).
KVEDM_API uint32_t DM_PairedListGetIL(uint32_t pl);
// The dimension of pair n (0 when its entry is not a dimension); 0 after 7700 (0, 7) or
// 7701 (0, 36) n outside.
KVEDM_API uint32_t DM_PairedListGetNthDim(uint32_t pl, int32_t n);
// The element position of pair n (-1 open); -2 after 7800 (0, 7) or 7801 (0, 36).
KVEDM_API int32_t DM_PairedListGetNthIndex(uint32_t pl, int32_t n);
// Inserts a pair into an own list at position (appended without DM_LIST_POSITIONAL or past
// the end). 8000 (0, 7); 8001 (0, 37) private; 8002 (0, 39) locked; 8003 (2, 24) defining
// object; 8004 (0, 36) position below -1; 8005 (0, 8) not a dimension; 8006 (0, 36) element
// position below -1 or not below the count; 8007 (2, 30) -1 without DM_LIST_NAALLOWED; 8008
// (0, 8) a dimension the list holds already, without DM_LIST_DUPLICATES. Status.
KVEDM_API int16_t DM_PairedListInsert(uint32_t pl, int32_t position, uint32_t dim, int32_t elementPosition);
// The first pair of `dim` in [start, start + n) (n -1: to the end), when it holds the
// element position; -1 when not (with the report flag also (2, 25) at 8110, class -2,
// severity 0x200); -2 after 8100 (0, 7), 8101 (0, 36) start below 0, 8102 (0, 42) n = 0,
// 8103 (0, 8) not a dimension.
KVEDM_API int32_t DM_PairedListLookup(uint32_t pl, int32_t start, int32_t n, uint32_t dim, int32_t elementPosition,
                                      int16_t report);
// Pair position becomes (dim, element position); position -1 names the first pair of dim
// in a list with a defining object. 8200 (0, 7); 8201 (0, 37); 8202 (0, 39); 8203 (2, 30)
// -1 without DM_LIST_NAALLOWED; 8204 (0, 36) position; 8205 (0, 8) not a dimension; 8206
// (0, 36) element position; 8208 (0, 8) dim not where the defining object has it; 8209
// (0, 8) dim at another place of the own list. Status.
KVEDM_API int16_t DM_PairedListReplace(uint32_t pl, int32_t position, uint32_t dim, int32_t elementPosition);
// The element position of pair n. 8500 (0, 7); 8501 (0, 37); 8502 (0, 39); 8503 (0, 36)
// n outside; 8504 (0, 36) element position not allowed; 8505 (2, 66) not replaced. Status.
KVEDM_API int16_t DM_PairedListSetNthIndex(uint32_t pl, int32_t n, int32_t elementPosition);

// Unchecked layer. The record of a paired list, else null.
KVEDM_API HANDLE_REC_struct *EDM_IsPairedList(uint32_t handle);
// `target` is the record of a heap, or of a paired list to replace. The record, or null.
KVEDM_API HANDLE_REC_struct *EDM_PairedListCreate(HANDLE_REC_struct *source, HANDLE_REC_struct *indexList,
                                                  uint32_t listFlags, HANDLE_REC_struct *target);
// Own lists: the handle-list delete first, the positions only once it succeeded. Status.
KVEDM_API int16_t EDM_PairedListDelete(HANDLE_REC_struct *pl, int32_t position, int32_t n);
KVEDM_API int32_t EDM_PairedListGetCount(HANDLE_REC_struct *pl);
KVEDM_API HANDLE_REC_struct *EDM_PairedListGetDef(HANDLE_REC_struct *pl);
KVEDM_API HANDLE_REC_struct *EDM_PairedListGetHL(HANDLE_REC_struct *pl);
KVEDM_API HANDLE_REC_struct *EDM_PairedListGetIL(HANDLE_REC_struct *pl);
KVEDM_API int32_t EDM_PairedListGetNthIndex(HANDLE_REC_struct *pl, int32_t position);
// Own lists: (2, 64) at 8010, (0, 41) at 8011 (the position taken back). Status.
KVEDM_API int16_t EDM_PairedListInsert(HANDLE_REC_struct *pl, int32_t position, HANDLE_REC_struct *dim,
                                       int32_t elementPosition);
KVEDM_API int32_t EDM_PairedListLookup(HANDLE_REC_struct *pl, int32_t start, int32_t n, HANDLE_REC_struct *dim,
                                       int32_t elementPosition, int16_t report);
// (0, 95) at 8210 (nothing changed), (2, 66) at 8211. Status.
KVEDM_API int16_t EDM_PairedListReplace(HANDLE_REC_struct *pl, int32_t position, HANDLE_REC_struct *dim,
                                        int32_t elementPosition);
// (2, 66) at 8510. Status.
KVEDM_API int16_t EDM_PairedListSetNthIndex(HANDLE_REC_struct *pl, int32_t position, int32_t elementPosition);
// Hands the class operation record of paired lists (class 6) to the base data manager.
KVEDM_API void EDM_PairedListInstallClass(void);

// Paired list class (module OBJPL). Failure sites 16500-16511 (constructor), 16511-16512
// (ObjCopy), 16512 (ObjDimUpdate), 16520-16523 (ObjGetSrcList), 16540-16541 (ObjIsCopyable).
// A constructor that fails leaves the record with class 0 (its creator destroys it).
class KVEDM_CLASS DMPairedListObj : public DMObj {
 public:
  DMPairedListObj();
  // source: variable, dimension or handle list of dimensions record, or null; il: index
  // list record or null; owner: not used.
  DMPairedListObj(HANDLE_REC_struct *source, HANDLE_REC_struct *il, uint32_t heap, uint16_t objFlags,
                  uint16_t listFlags, uint32_t owner);
  ~DMPairedListObj();

  static HANDLE_REC_struct *ObjCopy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request,
                                    uint16_t objFlags, uint16_t listFlags, HANDLE_REC_struct *owner);
  static int16_t ObjDestroy(HANDLE_REC_struct *rec);
  static int16_t ObjDimUpdate(uint32_t handle, uint32_t dim, int32_t oldPos, int32_t newPos,
                              int16_t notify);
  static int16_t ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query);
  static int32_t ObjGetSize(HANDLE_REC_struct *rec, int16_t deep);
  static int32_t ObjGetSrcCnt(uint32_t handle, uint16_t classFilter);
  static uint32_t ObjGetSrcList(uint32_t handle, uint16_t classFilter, uint32_t heap);
  static int16_t ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t target, uint16_t severity);

 private:
  __attribute__((visibility("hidden"))) bool Build(HANDLE_REC_struct *source, HANDLE_REC_struct *il,
                                                   uint32_t heap, uint16_t objFlags, uint16_t listFlags);
};
