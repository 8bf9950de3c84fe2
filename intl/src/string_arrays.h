// The process's table of string arrays. Each array keeps its strings in a kvmemmgr pool of
// its own, so destroying it releases every string at once and a stored string never moves.
#pragma once
#include <cstdint>
#include <string>

namespace kvintnat::testing {
// A reason when the table breaks an invariant, else "".
std::string ValidateStringArrays();
// Slots in the table (in use and destroyed).
size_t StringArraySlots();
// Drops every array and the table itself.
void ResetStringArrays();
}  // namespace kvintnat::testing
