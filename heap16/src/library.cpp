// The library's start-up and exit routines, its string table (the module name and the names
// of the heap functions, each under its export's ordinal) and the error routine that pushes
// every failure onto the error stack, with its message from the library's own table or from
// the localized message library KVHPRES.
#include <KVHEAP.h>
#include <kveh.h>
#include <kvintnat.h>

#include <cstring>
#include <iterator>

#include "library.h"

namespace kvheap {
namespace {

constexpr uint16_t kModuleNameId = 1;
constexpr uint16_t kClassOwnTable = 0xFFFF;
constexpr int kModuleBuffer = 100;
constexpr int kMessageBuffer = 300;

const win::StringEntry kStrings[] = {
    {1, "KVHEAP.DLL"},
    {2, "Heap_Alloc"},
    {3, "Heap_Compact"},
    {4, "Heap_Create"},
    {5, "Heap_Destroy"},
    {6, "Heap_Free"},
    {7, "Heap_GetAddress"},
    {8, "Heap_GetAPIVersion"},
    {9, "Heap_GetCount"},
    {10, "Heap_GetMaxAllocation"},
    {11, "Heap_Lock"},
    {12, "Heap_LockCount"},
    {13, "Heap_RecordAlloc"},
    {14, "Heap_RecordCount"},
    {15, "Heap_RecordFree"},
    {16, "Heap_RecordGet"},
    {17, "Heap_RecordGetIndex"},
    {18, "Heap_RecordHandle"},
    {19, "Heap_RecordLock"},
    {20, "Heap_RecordLockCount"},
    {21, "Heap_RecordBlockSize"},
    {22, "Heap_RecordResize"},
    {23, "Heap_RecordSet"},
    {24, "Heap_RecordSize"},
    {25, "Heap_RecordUnLock"},
    {26, "Heap_AllocSize"},
    {27, "Heap_Unlock"},
    {28, "Heap_RecordGetAddress"},
    {29, "Heap_RecordLookup"},
    {30, "Heap_RecordCopy"},
    {31, "Heap_RecordDelete"},
    {32, "Heap_RecordExpand"},
    {33, "Heap_RecordInsert"},
    {34, "Heap_GetSize"},
    {36, "Heap_Realloc"},
};

// What the 16-bit loader passes: the instance, the data segment and its local heap's size.
int LibMain(win::HMODULE instance, w16::SEL dataSegment, uint16_t heapSize, const char *) {
  if (heapSize != 0) w16::UnlockData(0);
  library().instance = instance;
  library().dataSegment = dataSegment;
  library().dataSize = w16::GlobalSize(dataSegment);
  library().dataBytes = static_cast<std::byte *>(w16::FarToPtr(w16::MakeFar(dataSegment, 0), library().dataSize));
  return 1;
}

__attribute__((constructor)) void LoadLibrary() {
  win::HMODULE instance =
      win::RegisterModule("KVHEAP.DLL", kStrings, std::size(kStrings), reinterpret_cast<const void *>(&WEP));
  const w16::SEL ds = w16::CreateLibraryDS();
  LibMain(ds ? instance : nullptr, ds, 0xFFFF, "");
}

void Push(uint16_t message, uint16_t location, uint16_t classHigh, uint16_t classLow, uint16_t severity) {
  KVHEAP_ERROR(message, kModuleNameId, location, classHigh, classLow, severity);
}

}  // namespace

void PushHeaderLock(uint16_t location) { Push(2, location, 0, 8, 0x300); }
void PushNoMemory(uint16_t location) { Push(1, location, 0xFFFF, 0xFFFE, 0x300); }
void PushNotAddressable(uint16_t location) { Push(2, location, 0xFFFF, 0xFFFE, 0x300); }
void PushCallFailed(uint16_t location, FunctionId failed) { Push(failed, location, 0xFFFF, 0xFFFF, 0x100); }
void PushChunkLocked(uint16_t location) { Push(3, location, 0xFFFF, 0xFFFE, 0x300); }
void PushNoRecordLock(uint16_t location) { Push(4, location, 0xFFFF, 0xFFFE, 0x300); }
void PushNoSuchRecord(uint16_t location) { Push(5, location, 0, 8, 0x300); }

}  // namespace kvheap

using namespace kvheap;

KVHEAP_API int16_t WEP(int16_t) { return 1; }

KVHEAP_API int16_t KVHEAP_ERROR(uint16_t messageId, uint16_t moduleId, uint16_t location, uint16_t classHigh,
                                uint16_t classLow, uint16_t severity) {
  try {
    const int16_t count = EH_GetNumErrors();
    win::HMODULE instance = library().instance;
    if (count < 0 || instance == nullptr) return count;

    // Cleared first: a string that is missing leaves its text empty.
    char moduleName[kModuleBuffer] = {};
    char message[kMessageBuffer] = {};
    win::LoadStringA(instance, moduleId, moduleName, kModuleBuffer);
    if (classHigh == kClassOwnTable && classLow == kClassOwnTable) {
      win::LoadStringA(instance, messageId, message, kMessageBuffer);
    } else {
      const unsigned previous = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
      if (INT_HMODULE messages = INTGetLibHandle("KVHPRES")) {
        win::LoadStringA(messages, messageId, message, kMessageBuffer);
        win::FreeLibrary(messages);
      }
      win::SetErrorMode(previous);
    }
    const uint32_t errorClass = uint32_t(classHigh) << 16 | classLow;
    return EH_StackPush(nullptr, message, moduleName, location, errorClass, severity);
  } catch (...) {
    return -1;
  }
}
