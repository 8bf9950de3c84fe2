// Replacing a settings file whole: the new text goes to a temporary file beside it, which
// is renamed over the original, so a crash leaves either the old file or the new one. A
// writer holds a lock on its temporary for as long as it lives, which is how a later writer
// tells a temporary in use from one that a dead writer left behind.
#pragma once
#include <sys/types.h>

#include <string>

namespace win::detail {

// Replaces `name` in the directory `dir` (open as `dirFd`) by `text` with the permission
// bits `mode`. False when the file cannot be written; the original is then unchanged and
// the temporary is gone.
bool ReplaceFile(int dirFd, const std::string &dir, const std::string &name,
                 const std::string &text, mode_t mode);

// Removes the temporaries of `name` in `dirFd` that no live writer holds: regular files of
// this user named "." name "." and six letters or digits, with no other link. The caller
// holds the directory's write lock, so no writer of this system is between creating its
// temporary and locking it.
void RemoveStaleTemporaries(int dirFd, const std::string &name);

}  // namespace win::detail
