// The Find dialog's template "FindDlg" and its control ids, registered with kvhelp's
// module when the library loads.
#pragma once
#include <win/ui.h>

namespace kvhelp {

constexpr uint16_t kFindDialog = 100;  // the template "FindDlg"
constexpr int kSearchText = 101;       // edit field
constexpr int kMatches = 102;          // list box of matched lines
constexpr int kGoto = 103;             // "&Goto"
constexpr int kIncremental = 104;      // radio
constexpr int kMatchCount = 105;       // static: lines found
constexpr int kConventional = 106;     // radio

// kvhelp's module (the instance handle its templates belong to); null before load.
win::HMODULE OwnModule();
const win::DialogTemplate *FindTemplate();

}  // namespace kvhelp
