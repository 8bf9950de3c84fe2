// kvdmwrap, the data manager wrapper: names, texts, element names and cell values of the
// data manager handed out as automation strings, and the selection scripts that set a
// dimension's status at the server, for clients that work with automation strings rather
// than with data manager objects.
//
// Every automation string returned, directly or stored in the caller's pointer array, is
// new and belongs to the caller, who frees it with SysFreeString. Nothing keeps state
// between calls; the wrapper pushes no error of its own (what the data manager pushed for a
// failed step stays on the error stack) and reports failure only through its result.
// Texts are narrow strings of the ANSI code page. One caller at a time.
#pragma once
#include <cstdint>

#include <kvdmdata.h>
#include <mfc/afx.h>
#include <win/autostring.h>

#define KVDMWRAP_API extern "C" __attribute__((visibility("default")))

// ---- names, texts and cell values ------------------------------------------------------------
// The object's name in slot 0 or 1; "" for an object without a name; null for handle 0,
// another slot or a failure.
KVDMWRAP_API win::BSTR DMObjGetName(uint32_t object, int16_t slot);
// The whole text of a text line or of a text of lines (lines joined by line feeds); null.
KVDMWRAP_API win::BSTR DMGetText(uint32_t text);
// The task's dimension of that name (names compare case-insensitively); 0.
KVDMWRAP_API uint32_t DMGethDim(const char *name, uint32_t task);
// The name of the n-th (1-based) element of a dimension, or of the element in the n-th
// entry of an index list; null (also for an empty name or an element type other than names,
// text, composite and integer).
KVDMWRAP_API win::BSTR DMGetSVN(uint32_t object, int32_t n);
// Stores the name of each entry of the index list at its index of the caller's array, which
// holds at least as many elements as the list has entries (`dim` is not read). 1; 0 for a
// failure, an empty list, a null or smaller array (nothing stored then).
KVDMWRAP_API int32_t DMGetSVNList(uint32_t dim, uint32_t list, CPtrArray *array);
// The value as text: "" for a missing-value code, the text of a text object, the integer in
// decimal, a number with 10 significant digits ("100.", "0.5", "1.e+020", "5.e-002"); null
// for handle 0 and a failed read.
KVDMWRAP_API win::BSTR DMDataToText(DM_DATA value);
// The cell of the variable that the n pairs (dimension, 1-based position) name, the other
// dimensions open; n <= 0 reads the variable with every dimension open. The cell's text;
// "" for an empty text; null for a failed step (also null arrays when n > 0).
KVDMWRAP_API win::BSTR DMVectorGetVal(uint32_t var, const uint32_t *dims, const int32_t *positions, int16_t n);
// The same cell as a 32-bit integer: 0x80000000 for a number that is not one, -1 when the
// value is not numeric, 0 for a failed step.
KVDMWRAP_API int32_t DMVectorGetLongVal(uint32_t var, const uint32_t *dims, const int32_t *positions, int16_t n);
// For each entry j of the index list, the text of the cell with the n fixed pairs and the
// list's dimension at entry j, stored at index j of the caller's array (at least as many
// elements as entries). 1; 0 for a failure, an empty list, an NA entry or a cell whose text
// is empty (the strings stored before the failing entry stay and belong to the caller).
KVDMWRAP_API int32_t DMVectorGetList(uint32_t var, uint32_t list, const uint32_t *dims, const int32_t *positions,
                                     CPtrArray *array, int16_t n);

// ---- selection scripts -----------------------------------------------------------------------
// Status modes of DMMakeSLLimit.
#define DMWRAP_SL_SELECT 0
#define DMWRAP_SL_ADD 1
#define DMWRAP_SL_KEEP 2
#define DMWRAP_SL_DELETE 3
// Longest script DMMakeSLLimit writes, in characters.
#define DMWRAP_SL_MAX 32000

// The script that sets the list's dimension's status from the list's element names:
// calls of KV_SLLIMIT of at most 270 - 4k characters (k values) each, joined by line feeds;
// an empty list in mode 0 gives "LIMIT d TO NULL". *overflow is set to 0, and to 1 when the
// script would pass DMWRAP_SL_MAX characters (null is returned then). Null for a failure,
// also for a null overflow pointer.
KVDMWRAP_API win::BSTR DMMakeSLLimit(uint32_t list, int16_t mode, int32_t *overflow);
// The LIMIT text of the whole list, as the data manager writes it; null.
KVDMWRAP_API win::BSTR DMListToScript(uint32_t list);
// A new selection over the task's dimension of that name, defined by the script text; the
// caller destroys it with DM_SelDestroy. 0.
KVDMWRAP_API uint32_t DMCreateScriptSel(const char *script, const char *dimName, uint32_t task);
// Evaluates the selection with the two script texts: the handle the evaluation returns (a
// new index list). A value-list selection over "_VARIABLES_" answers its own defining list,
// which stays the selection's. 0.
KVDMWRAP_API uint32_t DMRunSelection(uint32_t sel, const char *text1, const char *text2);
