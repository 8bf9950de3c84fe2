// Renaming dimensions and variables, and the parts of their teardown that deal with names,
// users and the heap object list (see objname.h).
#include "objname.h"

#include <cstring>
#include <exception>
#include <string>

#include "edmgen.h"
#include "format.h"
#include "objects.h"
#include "server.h"

namespace edm {
namespace {

constexpr int kNameRoom = DM_NAME_MAX + 1;
constexpr int kCommandRoom = 2 * kNameRoom + 100;

// The text of a name block (bounded by its size); false for a missing or unterminated one.
bool BlockText(HMHandle block, char *out, size_t cap) {
  out[0] = '\0';
  const char *p = static_cast<const char *>(Heap_GetAddress(block));
  if (p == nullptr) return false;
  const size_t size = Heap_AllocSize(block);
  const size_t len = strnlen(p, size);
  if (len == size || len + 1 > cap) return false;
  std::memcpy(out, p, len + 1);
  return true;
}

void LineText(uint32_t handle, char *out, int cap) {
  out[0] = '\0';
  if (HANDLE_REC_struct *line = BDM_IsTextLine(handle)) (void)BDM_TextLineExtractStr(line, out, cap);
}

int16_t Rename(const RenameProfile &p, uint32_t handle, DM_SLTYPE slot, HMHandle block,
               int16_t notify) {
  StatusScope status;
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  if (rec == nullptr) {
    if (block) Heap_Free(block);
    return 1;
  }
  const bool tell = block != 0 && slot >= 0;
  HANDLE_REC_struct *dirDim = p.directoryDim(rec);
  const int32_t oldPos = slot == 0 ? DM_ObjGetClassIndex(handle, 0) : -1;
  auto site = [&](uint16_t n) { return static_cast<uint16_t>(p.siteBase + n); };

  HANDLE_REC_struct *renameText = nullptr;
  HANDLE_REC_struct *command = nullptr;
  HANDLE_REC_struct *xmit = nullptr;
  bool failed = false;

  if (p.mapSlotsAlways || block != 0) {
    if (slot == -1) slot = 1;
    else if (slot == -2) slot = 0;
    else if (block != 0 && (slot == 0 || slot == 1) && !p.sendsToServer(rec)) {
      // Renamed locally only; a dimension still needs its permission for the slot.
      const uint16_t need = slot == 1 ? DM_DIMAUTH_RENAME1 : DM_DIMAUTH_RENAME0;
      if (p.localRenameNeedsPermission && !(p.auth(rec) & need)) {
        Report(kind::Rule, p.permMessage, site(slot == 1 ? 1 : 5), kClassCall, kSevInfo);
        failed = true;
      }
    } else if (block != 0 && (slot == 0 || slot == 1)) {
      char newName[kNameRoom], name0[kNameRoom];
      char tmpl[100], line[kCommandRoom];
      const uint32_t heap = rec->heap;
      const bool readable = BlockText(block, newName, sizeof newName);
      LineText(handle + 1, name0, sizeof name0);
      // Names go into the commands through the one quoting helper; the slot-0 name is the
      // one template 282 names and template 283 renames.
      std::string newWord, word0;
      const bool quoted = readable && QuoteName(newName, newWord) && QuoteName(name0, word0);
      const uint32_t taken = readable ? DM_ObjLookupNoUpper(TaskHandle(handle), DM_CLASS_TASK, newName, slot, 0) : 0;

      // The same checks for both slots, each slot with its own sites (slot 1: 1-4, slot 0:
      // 5-7): permission, a name not taken, the old name as line 1; then the commands.
      const uint16_t need = slot == 1 ? DM_DIMAUTH_RENAME1 : DM_DIMAUTH_RENAME0;
      if ((renameText = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0)) == nullptr) {
        ReportCall(kind::Bad, 122, site(0));
        failed = true;
      } else if (!(p.auth(rec) & need)) {
        Report(kind::Rule, p.permMessage, site(slot == 1 ? 1 : 5), kClassCall, kSevInfo);
        failed = true;
      } else if (taken != 0 && taken != handle) {
        ReportCall(kind::Bad, 31, p.nameTakenSite);
        failed = true;
      } else if (BDM_ScriptInsertText(renameText, 0, BDM_IsTextLine(slot == 1 ? handle + 2 : handle + 1)) != 0) {
        ReportCall(kind::Bad, 122, site(slot == 1 ? 2 : 6));
        failed = true;
      } else if (slot == 1) {
        if (!quoted || LoadTemplate(282, tmpl, sizeof tmpl) <= 0 ||
            FormatTemplate(line, sizeof line, tmpl, {word0.c_str()}) < 0 ||
            (command = BDM_ScriptCreate(line, 0, heap, 0, 0, 0)) == nullptr) {
          ReportCall(kind::Bad, 122, site(3));
          failed = true;
        } else if (LoadTemplate(275, tmpl, sizeof tmpl) <= 0 ||
                   FormatTemplate(line, sizeof line, tmpl, {newWord.c_str()}) < 0 ||
                   BDM_ScriptInsertStr(command, -1, line, 0) != 0) {
          ReportCall(kind::Bad, 60, site(4));
          failed = true;
        }
      } else if (!quoted || LoadTemplate(283, tmpl, sizeof tmpl) <= 0 ||
                 FormatTemplate(line, sizeof line, tmpl, {word0.c_str(), newWord.c_str()}) < 0 ||
                 (command = BDM_ScriptCreate(line, 0, heap, 0, 0, 0)) == nullptr) {
        ReportCall(kind::Bad, 122, site(7));
        failed = true;
      }
      if (!failed && BDM_ScriptInsertStr(renameText, 1, newName, 0) != 0) {
        ReportCall(kind::Bad, 122, site(8));
        failed = true;
      }
      if (!failed) {
        xmit = kdm::XmitCreate(p.database(rec), command, heap);
        if (xmit == nullptr) {
          ReportCall(kind::Server, 43, site(9));
          failed = true;
        } else {
          command = nullptr;  // the transmission owns it now
          if (kdm::Refused(xmit)) {
            // The server keeps the old name (its data manager reported why): so does the
            // object here, and nobody hears of a rename.
            NoteFailure();
            failed = true;
          } else if (notify) {
            (void)BDM_ObjTaskMsg(0, p.taskMessage, slot, renameText->handle, 10);
          }
        }
      }
    }
  }

  int16_t result = 0;
  if (failed) {
    if (block) Heap_Free(block);
  } else if (DMObj::ObjSetName(handle, slot, block, notify) != 0) {
    // The store refused (a name taken in its directory, memory): the caller must see a
    // failure even though the store reports nothing itself.
    NoteFailure();
    result = 1;
  } else {
    if (slot == 0 && dirDim != nullptr) {
      const int32_t newPos = block ? DM_ObjGetClassIndex(handle, 0) : -1;
      (void)EDM_DimUpdateUsers(dirDim, oldPos, newPos, notify);
    }
    if (tell) (void)EDM_ObjChangeUsers(rec, slot == 0 ? DM_CHANGE_NAME0 : DM_CHANGE_NAME1, notify);
  }

  (void)BDM_ObjDestroy(renameText);
  (void)BDM_ObjDestroy(command);
  if (IsClass(xmit, DM_CLASS_XMIT)) (void)BDM_ObjDestroy(xmit);
  const int16_t s = status.Status();
  return s != 0 ? s : result;
}

}  // namespace

int16_t RenameObject(const RenameProfile &p, uint32_t handle, DM_SLTYPE slot, HMHandle block,
                     int16_t notify) {
  try {
    return Rename(p, handle, slot, block, notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, p.siteBase, kClassCall, kSevInfo);
    return 1;
  }
}

void RemoveNames(HANDLE_REC_struct *rec) {
  const uint32_t h = rec->handle;
  if (DM_IsObjNamed(h)) {
    // Each slot on its own: a construction that failed between the two namings holds only
    // the slot-1 name, which must not stay behind in its directory.
    if (DM_TextLineGetLength(h + 2) > 1) (void)BDM_ObjSetName(rec, 1, 0, 1);
    if (DM_TextLineGetLength(h + 1) > 1) (void)BDM_ObjSetName(rec, 0, 0, 1);
  }
}

void ReleaseUsersAndHeapEntry(HANDLE_REC_struct *rec) {
  if (HANDLE_REC_struct *users = rec->users) {
    (void)BDM_ObjDerefAll(rec->handle, users->handle);
    // A user's reaction may already have replaced or dropped the list.
    if (rec->users == users) {
      rec->users = nullptr;
      (void)BDM_ObjDestroy(users);
    }
  }
  if (HANDLE_REC_struct *list = BDM_HndGetPtr(rec->heap + 1)) {
    const int32_t pos = BDM_HandleListLookup(list, 0, -1, rec, 1);
    if (pos >= 0) (void)BDM_HandleListDelete(list, pos, 1, 0, 1);
  }
}

void DestroyNameTexts(HANDLE_REC_struct *rec) {
  (void)BDM_ObjDestroy(BDM_HndGetPtr(rec->handle + 2));
  (void)BDM_ObjDestroy(BDM_HndGetPtr(rec->handle + 1));
}

}  // namespace edm
