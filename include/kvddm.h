// kvddm, the selection library: selection objects (class 19) over a dimension, defined by
// a script text (statements of the server's language that set the dimension's status, such
// as KV_SLLIMIT calls or LIMIT text) or by an index list of the dimension (a value list).
// Evaluating a selection runs, at the dimension's server, the first script, the definition
// and the second script, then reads the dimension's status back into a new index list.
// Single-threaded: one caller at a time.
#pragma once
#include <cstdint>

#define KVDDM_API extern "C" __attribute__((visibility("default")))

// A new selection over `dim` (a dimension of the task) in `heap` (a heap or task handle),
// defined by `definition`: a text (line, text of lines or script) or an index list of that
// dimension. The selection keeps a copy of the definition; the caller keeps the original.
// `flags`, `reserved1` to `reserved3` are 0. The selection's handle, or 0.
KVDDM_API uint32_t DM_SelCreate(uint32_t dim, int32_t flags, uint32_t reserved1, uint32_t definition,
                                int32_t reserved2, int32_t reserved3, uint32_t heap);
// Nonzero for a live selection.
KVDDM_API int16_t DM_IsSel(uint32_t handle);
// The selection's dimension; 0 for a non-selection.
KVDDM_API uint32_t DM_SelGetDim(uint32_t sel);
// The selection's defining object (it belongs to the selection): an index list for a
// value-list selection, a script otherwise; 0 for a non-selection.
KVDDM_API uint32_t DM_SelGetDef(uint32_t sel);
// Runs script1 (a text or 0), the definition, script2 (a text or 0) at the dimension's
// server, in one script, and answers a new index list in `heap` holding the dimension's
// status after them (duplicates and NA kept as the server holds them). 0 when the
// selection, a script or the heap is bad, the dimension has no server, or the server
// refuses the script (one error pushed by the server data manager).
KVDDM_API uint32_t DM_SelEvaluate(uint32_t sel, uint32_t script1, uint32_t script2, uint32_t heap);
// Destroys the selection with its definition (mode 1; mode 0 the same). 0 = done; nonzero
// for a non-selection.
KVDDM_API int16_t DM_SelDestroy(uint32_t sel, int16_t mode);
