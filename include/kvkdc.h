// kvkdc, the context library: index lists kept on the server as named contexts of the
// client's session. The context calls read and change one context's saved status of a
// dimension (positions and values 1-based); KDC_ComposeScript appends kvkdc's templates to a
// script and KDC_ScriptExec runs a script on the server, refilling an index list through
// the data manager's callback (registered with KDM_RegisterEDM) from the status the script
// reports. No call carries a database: the server is the one that holds the context named,
// else the one of the database that last sent a script (kvkdm) when it has the dimension,
// else any database's server that has it.
#pragma once
#include <cstdarg>
#include <cstdint>

#include <kvbdm.h>

#define KVKDC_API extern "C" __attribute__((visibility("default")))

// The library id of kvkdc's name in the data manager's string table, used in its errors.
#define KDC_LIBRARY_ID 195
#define KDC_MSG_COMPOSE 47  // a template could not be appended
#define KDC_MSG_REFUSED 44  // the server refused a script

// Appends template `id` (201 context; 204 and 206 context, dimension; 253 context,
// dimension, first and last 1-based position as int32_t) filled with the arguments, which
// follow `id` as const char * and int32_t in that order. Nonzero = appended; 0 = failure
// (an unknown id, a missing or unwritable argument, the append failed), with one error.
KVKDC_API int32_t KDC_ComposeScript(HANDLE_REC_struct *script, uint32_t heap, int32_t id, ...);
// The same with the arguments as one argument list.
KVKDC_API int32_t KDC_ComposeScriptV(HANDLE_REC_struct *script, uint32_t heap, int32_t id, va_list args);
// Runs the script (it stays the caller's). With a list record, the list (local, empty) is
// then rebuilt through the callback from the values the script's status report gave:
// operation 1 (0, k) for k entries, then operation 0 (i, value - 1) for each. 0 = ran (and
// refilled); nonzero when the server refused (one error), there is no server, or the
// callback failed.
KVKDC_API int16_t KDC_ScriptExec(HANDLE_REC_struct *script, HANDLE_REC_struct *list, uint32_t heap);

// An empty status of the dimension in the context (made, or emptied when it exists).
// 0 = done; nonzero for an unknown dimension or no server.
KVKDC_API int16_t KDC_ContextStatusCreate(const char *context, const char *dim);
// Removes the context with all its statuses. 0 = done; nonzero when there is none.
KVKDC_API int16_t KDC_ContextDiscard(const char *context);
// Inserts the values (ended by 0) before position pos (count + 1 appends). 0 = done;
// nonzero for a position outside 1..count+1, a value outside the dimension or held already.
KVKDC_API int16_t KDC_ContextStatusInsert(const char *context, const char *dim, int32_t pos,
                                         const int32_t *values);
// Removes n entries from pos. 0 = done; nonzero when they are not all there.
KVKDC_API int16_t KDC_ContextStatusDelete(const char *context, const char *dim, int32_t pos, int32_t n);
// The value at pos; -1 when there is none.
KVKDC_API int32_t KDC_ContextStatusGetNth(const char *context, const char *dim, int32_t pos);
// The position of the value; 0 when not held, -1 for a bad context or value.
KVKDC_API int32_t KDC_ContextStatusLookup(const char *context, const char *dim, int32_t value);
// The entry at pos holds the value afterwards. 0 = done; nonzero for a bad position, a
// value outside the dimension or held at another position.
KVKDC_API int16_t KDC_ContextStatusReplace(const char *context, const char *dim, int32_t pos, int32_t value);
// The status holds every element of the dimension in order. 0 = done.
KVKDC_API int16_t KDC_ContextStatusSelectAll(const char *context, const char *dim);
// The target (made when absent) holds the source's entries. 0 = done.
KVKDC_API int16_t KDC_ContextStatusCopy(const char *from, const char *to, const char *dim);
// Result (made when absent) = the entries of c1 that c2 holds, in c1's order; *count its
// length. 0 = done (below 0 never occurs); positive = failure.
KVKDC_API int16_t KDC_ContextStatusAnd(const char *c1, const char *c2, const char *dim,
                                      const char *result, int32_t *count);
// Result = c1's entries, then c2's entries that c1 lacks, in c2's order.
KVKDC_API int16_t KDC_ContextStatusOr(const char *c1, const char *c2, const char *dim,
                                     const char *result, int32_t *count);
// Result = count entries of the source from first. 0 = done.
KVKDC_API int16_t KDC_ContextStatusExtractSave(const char *from, const char *dim, int32_t first,
                                              int32_t count, const char *result);
// The position in c1 where c2's entries begin as an ordered part lying wholly inside the
// window [first, first + count - 1] (first for an empty c2); 0 when not found, -1 when bad.
KVKDC_API int32_t KDC_ContextStatusLookupSubset(const char *c1, const char *dim, int32_t first,
                                               int32_t count, const char *c2);
// Writes the window of `full` back into `extract` (a part of it): the extract's entries
// inside the window are replaced by the window's entries. The 1-based position in the
// extract where the window begins; 0 on failure.
KVKDC_API int32_t KDC_ContextStatusExtractReplace(const char *full, const char *dim, int32_t first,
                                                 int32_t count, const char *extract);
// The status's entry count; -1 when there is none.
KVKDC_API int32_t KDC_ContextStatusGetCount(const char *context, const char *dim);
