// Hooks for kveh's own tests: allocation failure, counts of live blocks and handed-out
// texts, and the consistency check of the process's context and saved-error slot. Not part
// of the interface that clients use.
#pragma once
#include <kveh.h>

// The n-th allocation of kveh from now fails (n >= 1); 0 stops failing.
KVEH_API void kveh_test_FailAllocation(int32_t n);
// Blocks kveh has allocated and not yet released.
KVEH_API int64_t kveh_test_LiveAllocations(void);
// Texts handed out to the process and not given back; -1 without context.
KVEH_API int32_t kveh_test_HandedOutCount(void);
// 0 when the context and the saved-error slot are sound; else -1 and the reason in buf.
KVEH_API int16_t kveh_test_Validate(char *reason, uint32_t length);
// Error and detail dialogs open with 3D controls, over all processes.
KVEH_API int32_t kveh_test_OpenDialogCount(void);
