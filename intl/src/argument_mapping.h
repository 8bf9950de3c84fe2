// The argument-mapping form: a format whose conversions describe the call's arguments in
// the order the caller passes them, and an order string whose "V<n>" markers say, for each
// conversion in turn, which argument it shows. A translation can so move arguments about
// without changing the calling code.
#pragma once
#include <win/module.h>

#include "format_engine.h"

namespace kvintnat::fmt {

// Formats into out. False on every failure (more than 256 "%" in the order string, no "V",
// a string-id argument that does not load, no memory); out is then empty.
bool FormatMapped(Output &out, win::HMODULE module, const char *order, const char *format,
                  ArgReader &args);

}  // namespace kvintnat::fmt
