// Test hooks: journals, the fault plan, counters, the structural check and the reset.
#include <cstring>
#include <string>

#include "store.h"

using namespace bdm;

KVBDM_API int32_t BDMTest_ErrorCount(void) { return int32_t(S().errors.size()); }

KVBDM_API int16_t BDMTest_GetError(int32_t i, BDM_ERROR_ENTRY *out) {
  auto &e = S().errors;
  if (!out || i < 0 || std::size_t(i) >= e.size()) return 1;
  *out = e[std::size_t(i)];
  return 0;
}

KVBDM_API void BDMTest_ClearErrors(void) { S().errors.clear(); }

KVBDM_API int32_t BDMTest_MessageCount(void) { return int32_t(S().messages.size()); }

KVBDM_API int16_t BDMTest_GetMessage(int32_t i, BDM_MSG_ENTRY *out) {
  auto &m = S().messages;
  if (!out || i < 0 || std::size_t(i) >= m.size()) return 1;
  *out = m[std::size_t(i)];
  return 0;
}

KVBDM_API void BDMTest_ClearMessages(void) { S().messages.clear(); }

KVBDM_API void BDMTest_FailNth(const char *function, int32_t n) {
  if (!function) return;
  try {
    auto &f = S().faults;
    for (auto it = f.begin(); it != f.end(); ++it)
      if (it->first == function) {
        f.erase(it);
        break;
      }
    if (n > 0) f.emplace_back(function, n);
  } catch (...) {
  }
}

KVBDM_API void BDMTest_ClearFaults(void) {
  S().faults.clear();
  S().faultsFired = 0;
}

KVBDM_API int32_t BDMTest_FaultsFired(void) { return S().faultsFired; }

KVBDM_API int32_t BDMTest_LiveRecords(uint32_t task) {
  Task *t = TaskOf(task);
  return t ? t->live : 0;
}

KVBDM_API int32_t BDMTest_Tombstones(uint32_t task) {
  Task *t = TaskOf(task);
  return t ? int32_t(t->quarantine.size()) : 0;
}

KVBDM_API int32_t BDMTest_UserCount(HANDLE_REC_struct *object) {
  if (!IsLive(object)) return 0;
  ListObj *ul = UsersListOf(object);
  return ul ? int32_t(ul->entries.size()) : 0;
}

KVBDM_API int64_t BDMTest_ListSteps(HANDLE_REC_struct *list) {
  ListObj *l = AsList(list);
  return l ? int64_t(l->entries.Steps()) : -1;
}

KVBDM_API int32_t BDMTest_ClassCount(uint16_t task, uint16_t cls) {
  Task *t = TaskByNumber(task);
  return t && cls < DM_CLASS_TABLE_SIZE ? t->crt[cls].objects : 0;
}

KVBDM_API int32_t BDMTest_TaskCount(void) {
  int32_t n = 0;
  for (auto &t : S().tasks) n += t ? 1 : 0;
  return n;
}

namespace {
const char *Validate(std::string &reason);
}

KVBDM_API const char *BDMTest_Validate(void) {
  static std::string reason;
  try {
    return Validate(reason);
  } catch (...) {
    return "out of memory while checking";
  }
}

namespace {
const char *Validate(std::string &reason) {
  for (auto &tp : S().tasks) {
    if (!tp) continue;
    Task &t = *tp;
    int32_t live = 0;
    for (uint32_t s = 0; s < t.slots.size(); ++s) {
      const Slot &sl = t.slots[s];
      if (sl.state != SlotState::Live) continue;
      ++live;
      if (!sl.rec || sl.rec->handle != (t.Handle() | s)) return (reason = "slot and record handle differ").c_str();
      RecPrefix *pf = PrefixOf(sl.rec);
      if (pf->magic != kMagic || (pf->flags & kReleased)) return (reason = "live slot holds a released record").c_str();
      if (pf->guard[0] || pf->guard[1]) return (reason = "record guard overwritten").c_str();
      if (auto *dir = AsDir(sl.rec)) {
        for (std::size_t i = 0; i < dir->names.size(); ++i) {
          const DirEntry &e = dir->names[i];
          if (!IsLive(e.line)) return (reason = "directory holds a released name").c_str();
          if (e.line->dir != dir) return (reason = "name does not know its directory").c_str();
          if (e.lineHandle != e.line->handle || e.owner != PrefixOf(e.line)->owner)
            return (reason = "directory entry names other handles than its line").c_str();
          if (Key(LineText(e.line)) != e.key) return (reason = "directory key differs from its name").c_str();
          if (i && !(dir->names[i - 1].key < e.key)) return (reason = "directory out of order").c_str();
          if (i >= dir->prefixes.size() || dir->prefixes[i] != KeyPrefix(e.key))
            return (reason = "directory prefix differs from its key").c_str();
          const DirHash::Entry *h = dir->hash.Find(e.key);
          if (!h || h->line != e.line || h->lineHandle != e.lineHandle || h->owner != e.owner)
            return (reason = "directory hash misses an entry").c_str();
        }
        if (dir->prefixes.size() != dir->names.size()) return (reason = "directory prefixes and entries differ").c_str();
        if (dir->hash.Size() != dir->names.size()) return (reason = "directory hash and entries differ").c_str();
      }
      if (auto *list = AsList(sl.rec)) {
        if (!list->entries.CountsSound()) return (reason = "list counts differ from its entries").c_str();
        for (const ListEntry &e : list->entries) {
          HANDLE_REC_struct *rec = EntryRec(e);
          if (!rec || !e.linkTarget) continue;
          ListObj *users = UsersListOf(rec);
          bool found = false;
          if (users)
            for (const ListEntry &u : users->entries) found = found || u.rec == e.linkTarget;
          if (!found) return (reason = "linked entry does not have its user").c_str();
        }
      }
      if (auto *ul = AsList(sl.rec); ul && (pf->flags & kUsersList)) {
        HANDLE_REC_struct *owner = Live(pf->owner);
        if (owner && owner->users != ul) return (reason = "users list not in its object's users field").c_str();
      }
    }
    if (live != t.live) return (reason = "live record count differs").c_str();
  }
  return nullptr;
}
}  // namespace

KVBDM_API void BDMTest_Reset(void) {
  Store &s = S();
  for (auto &t : s.tasks) try {
      if (t) DestroyTask(t.get());
    } catch (...) {
      t.reset();
    }
  s.errors.clear();
  s.messages.clear();
  s.faults.clear();
  s.faultsFired = 0;
  s.listeners.clear();
  s.nextTask = 1;
  s.slotLimit = DM_HANDLE_SLOT_MASK;
  s.quarantineCap = 16384;
}

KVBDM_API void BDMTest_ClearClass(uint16_t cls) {
  if (cls == 0 || cls > DM_CLASS_MAX) return;
  if (cls == DM_CLASS_TASK || cls == DM_CLASS_HEAP || cls == DM_CLASS_TEXTLINE || cls == DM_CLASS_HANDLELIST ||
      cls == DM_CLASS_DATALIST || cls == DM_CLASS_RECORDLIST || cls == DM_CLASS_DIRECTORY)
    return;
  S().table[cls] = DM_CLASSOPS{};
}

KVBDM_API void BDMTest_SetQuarantine(int32_t records) { S().quarantineCap = records < 1 ? 1 : records; }

KVBDM_API void BDMTest_SetSlotLimit(uint32_t highest) {
  S().slotLimit = highest < 16 || highest > DM_HANDLE_SLOT_MASK ? DM_HANDLE_SLOT_MASK : highest;
}
