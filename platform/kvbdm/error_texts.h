// The texts of the errors the data manager and the server libraries report through the
// error call: a short sentence per (library, kind, message) that says what went wrong, so
// that error lines and dialogs read as a person expects.
#pragma once
#include <cstdint>

namespace bdm {

// The text for a report, or null when the pair is not known (the caller prints numbers).
const char *ErrorText(uint16_t library, int16_t kind, uint16_t message);

}  // namespace bdm
