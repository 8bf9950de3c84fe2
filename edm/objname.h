// Renaming a dimension or a variable: the server hears of the rename first (slot 1:
// templates 282 and 275; slot 0: template 283), the listeners get the two-line rename
// text, then the store takes the name, and the users of the task's directory dimension and
// of the object learn of it. One algorithm for both classes; what differs is a profile.
#pragma once
#include <cstdint>

#include <kvbdm.h>

namespace edm {

struct RenameProfile {
  uint16_t siteBase;         // location of the first site (rename text); nine more follow
  uint16_t permMessage;      // message of a missing rename permission
  uint16_t nameTakenSite;    // location of "the new name is taken" (checked before sending)
  uint16_t taskMessage;      // DM_TASKMSG_DIMRENAMED / DM_TASKMSG_VARRENAMED
  bool mapSlotsAlways;       // variables map -1 / -2 to 1 / 0 even without a block
  uint16_t (*auth)(HANDLE_REC_struct *rec);                  // permission bits
  bool (*sendsToServer)(HANDLE_REC_struct *rec);             // false: no command
  bool localRenameNeedsPermission;  // without a command, the permission still counts
  HANDLE_REC_struct *(*database)(HANDLE_REC_struct *rec);    // where the command goes
  HANDLE_REC_struct *(*directoryDim)(HANDLE_REC_struct *rec);  // who hears of slot-0 moves
};

// The class's ObjSetName. An allocation failure on the way is reported at the first site
// and gives 1.
int16_t RenameObject(const RenameProfile &profile, uint32_t handle, DM_SLTYPE slot,
                     HMHandle nameBlock, int16_t notify);

// Removes the object's names from their directories, each slot on its own (a half-built
// object may hold only the slot-1 name).
void RemoveNames(HANDLE_REC_struct *rec);
// Derefs and destroys the users list, and takes the record off its heap's object list.
void ReleaseUsersAndHeapEntry(HANDLE_REC_struct *rec);
// Destroys the name texts h + 2 and h + 1.
void DestroyNameTexts(HANDLE_REC_struct *rec);

}  // namespace edm
