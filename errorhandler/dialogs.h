// What the rest of kveh sees of its dialogs: the consistency check of their bookkeeping.
#pragma once

namespace eh::dialogs {

// Null when the open-dialog counts and the list of open error dialogs agree, else why not.
const char *validate();

}  // namespace eh::dialogs
