// What every module of kvedm shares: the status convention (errors added during a call),
// the one reporting helper in front of the base data manager's error call, the string
// table with its ids, template loading from the server data manager's module, and the one
// way in for heap-manager allocation (so that a test can fail the n-th one).
#pragma once
#include <cstdint>
#include <span>

#include <KVHEAP32.h>
#include <kvbdm.h>
#include <win/module.h>

#include "kvedm.h"

namespace edm {

constexpr const char *kModuleName = "KVEDM.DLL";

// Library ids (string ids of library names).
constexpr uint16_t kLibBDM = 191;
constexpr uint16_t kLibKDM = 192;
constexpr uint16_t kLibEDM = 193;

// Function and module ids (string ids) used in location codes.
namespace fid {
constexpr uint16_t DimCreate = 3;
constexpr uint16_t VarDestroy = 32;
constexpr uint16_t TaskGetDimDim = 83;
constexpr uint16_t TaskGetVarDim = 84;
constexpr uint16_t TaskGetThreshold = 99;
constexpr uint16_t TaskSetThreshold = 100;
constexpr uint16_t EDM = 151;
constexpr uint16_t EDMIL = 155;
constexpr uint16_t EDMTASK = 159;
constexpr uint16_t OBJAS = 162;
constexpr uint16_t OBJDIM = 163;
constexpr uint16_t OBJIL = 164;
constexpr uint16_t OBJPL = 165;
constexpr uint16_t OBJVAR = 166;
}  // namespace fid

constexpr uint16_t Loc(uint16_t functionId, uint16_t site) {
  return static_cast<uint16_t>(functionId * 100 + site);
}

// Error kinds.
namespace kind {
constexpr int16_t Memory = -1;  // the heap manager could not allocate
constexpr int16_t Bad = 0;      // bad argument or state, or a failed call into kvbdm
constexpr int16_t Server = 1;   // the server side failed
constexpr int16_t Rule = 2;     // a rule of kvedm refused, or an inner operation failed
constexpr int16_t Context = 4;  // a call into the context library failed
}  // namespace kind

// Class and severity pairs.
constexpr int32_t kClassCheck = 8;
constexpr int32_t kClassCall = -1;
constexpr int32_t kClassInner = -2;
constexpr uint16_t kSevInfo = 0x100;
constexpr uint16_t kSevWarning = 0x200;
constexpr uint16_t kSevError = 0x300;

// One report: one BDM_Error call, whose result is ignored.
void Report(int16_t kind, uint16_t message, uint16_t location, int32_t cls, uint16_t severity,
            uint16_t library = kLibEDM);
// A failed check of a DM_ function: class 8, severity 0x300.
inline void ReportCheck(int16_t k, uint16_t message, uint16_t location) {
  Report(k, message, location, kClassCheck, kSevError);
}
// The same at `site` of the DM_ function `functionId`.
inline void ReportCheckAt(int16_t k, uint16_t message, uint16_t functionId, uint16_t site) {
  ReportCheck(k, message, Loc(functionId, site));
}
// A failed call inside an operation: class -1, severity 0x100.
inline void ReportCall(int16_t k, uint16_t message, uint16_t location) {
  Report(k, message, location, kClassCall, kSevInfo);
}

// The error count, as the 16-bit value the status arithmetic uses.
int16_t ErrorCount();

// Notes that a step of the current call failed. Every Report notes one; a step that knows
// of a failure reported elsewhere (the server data manager's refusal, a store that reports
// nothing) notes it itself. The count is the calling thread's.
void NoteFailure();
uint32_t FailureCount();

// Status of a changing call: the entries the error stack gained since construction, and
// at least 1 once a step failed, even when the error stack could not keep the report (out
// of memory, filtered). A process that never set up its error stack still reads 0.
class StatusScope {
 public:
  StatusScope() : start_(ErrorCount()), failures_(FailureCount()) {}
  int16_t Status() const {
    const int16_t s = static_cast<int16_t>(ErrorCount() - start_);
    if (s < 1 && start_ >= 0 && FailureCount() != failures_) return 1;
    return s;
  }
  // True once a step of this call failed.
  bool Failed() const { return FailureCount() != failures_; }
  // For a rejected first handle: at least 1, even without an error stack.
  int16_t RejectedStatus() const {
    int16_t s = Status();
    return s < 2 ? int16_t{1} : s;
  }

 private:
  int16_t start_;
  uint32_t failures_;
};

// kvedm's string table and its registered module (registered on first use).
std::span<const win::StringEntry> StringTable();
win::HMODULE Module();

// Loads server command template `id` from the server data manager's module into buf;
// returns the length, 0 when the template or the module is missing.
int LoadTemplate(unsigned id, char *buf, int cch);

// The one way kvedm allocates heap-manager blocks.
HMHandle AllocBlock(HMHeap heap, uint32_t size);

// A record's handle, 0 for none.
inline uint32_t HandleOf(const HANDLE_REC_struct *rec) { return rec ? rec->handle : 0; }
inline bool IsPrivate(const HANDLE_REC_struct *rec) { return (rec->header & DM_OBJF_PRIVATE) != 0; }

// The checks every checked destroy of a list runs after its class check, in this order:
// private (37), owned (38), locked (39), users locked (40) at sites 1-4 of `functionId`;
// destroys the record when none fails.
void DestroyUnlessHeld(HANDLE_REC_struct *rec, uint16_t functionId);

}  // namespace edm
