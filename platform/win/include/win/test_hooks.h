// Hooks for tests of this library and of its clients: fault injection, the record of
// library loads with the error mode in force, and re-reading the code-page settings.
// Nothing here is used by a client in production.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace win {

// Makes the n-th allocation from now fail (1 = the next one); 0 switches failing off.
void TestFailAllocation(long n);

// One LoadLibraryA call as it was made.
struct LibraryLoadRecord {
  std::string fileName;  // the argument as given
  unsigned errorMode;    // the SetErrorMode value in force during the call
  bool loaded;           // whether a library came back
};
// The loads made since the last clear, oldest first.
std::vector<LibraryLoadRecord> TestLibraryLoads();
void TestClearLibraryLoads();

// Checks the module registry; null when sound, else what is broken.
const char *TestValidateModules();
// Checks every live automation string (length prefix and terminator); null when sound.
const char *TestValidateAutoStrings();

// Reads KV_ACP and KV_KBCP again (they are otherwise read once, on first use).
void TestReloadCodePages();

}  // namespace win
