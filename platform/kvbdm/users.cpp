// Users, locks and notices. An object's users list is a private handle list in its users
// field, made by the first BDM_ObjAddUser; a flag-1 list insert registers the list's owner
// (or the list) as a user of the entry, which is how a source that goes reaches the objects
// built on it (slot 7). Every walk over a list that a callee may change walks a snapshot.
#include <cstring>
#include <unordered_set>

#include "store.h"

namespace bdm {

bool CanCarryUsers(const HANDLE_REC_struct *object) {
  if (object->header & DM_OBJF_OWNED) return false;  // the users field holds the parent
  return !object->users || UsersListOf(object) != nullptr;
}

int16_t AddUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user) {
  if (!IsLive(object) || !IsLive(user) || !CanCarryUsers(object)) return 1;
  ListObj *ul = UsersListOf(object);
  bool made = false;
  if (!ul) {
    uint32_t heap = HeapOf(object->heap) ? object->heap : BDM_ObjDecodeHeap(object->handle & DM_HANDLE_TASK_MASK);
    ul = NewList(0, 0, DM_OBJF_PRIVATE, heap, object->handle);
    if (!ul) return 1;
    PrefixOf(ul)->flags |= kUsersList;
    object->users = ul;
    made = true;
  }
  if (ListInsert(ul, -1, user, false, false) == 0) return 0;
  if (made) {  // a failed call leaves the object as it was
    object->users = nullptr;
    Unmake(ul);
  }
  return 1;
}

int16_t DropUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user) {
  if (!IsLive(object) || !user) return 1;
  ListObj *ul = UsersListOf(object);
  if (!ul) return 1;
  // The user may already be a tombstone: compare the pointer.
  const int64_t at = ul->entries.Find(user, 0, ul->entries.size(), [](const ListEntry &) { return true; });
  if (at < 0) return 1;
  ul->entries.Erase(std::size_t(at));
  return 0;
}

void CaptureLines(uint32_t handle, BDM_MSG_ENTRY &entry) {
  entry.line0[0] = entry.line1[0] = 0;
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return;
  if (AsLine(rec)) {
    BDM_TextLineExtractStr(rec, entry.line0, sizeof entry.line0);
  } else if (ListObj *l = AsList(rec); l && IsText(l)) {
    BDM_TextExtractStr(rec, 0, 1, entry.line0, sizeof entry.line0);
    BDM_TextExtractStr(rec, 1, 1, entry.line1, sizeof entry.line1);
  }
}

}  // namespace bdm

using namespace bdm;

KVBDM_API int16_t BDM_ObjAddUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user) {
  try {
    if (Fault("BDM_ObjAddUser")) return 1;
    return AddUser(object, user);
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_ObjDropUser(HANDLE_REC_struct *object, HANDLE_REC_struct *user) {
  try {
    return DropUser(object, user);
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_ObjDerefAll(uint32_t handle, uint32_t usersList) {
  try {
    if (Fault("BDM_ObjDerefAll")) return 1;
    HANDLE_REC_struct *object = Live(handle);
    ListObj *ul = AsList(Live(usersList));
    if (!object) return 1;
    if (!ul) return usersList ? 1 : 0;
    std::vector<ListEntry> snapshot = ul->entries.Copy();
    for (const ListEntry &e : snapshot) {
      HANDLE_REC_struct *user = EntryRec(e);
      if (!user || user == object || (PrefixOf(user)->flags & kDestroying)) continue;
      CallDropSource(user, object, 0);
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_IsObjLocked(HANDLE_REC_struct *rec) {
  return IsLive(rec) && PrefixOf(rec)->locks > 0 ? 1 : 0;
}

KVBDM_API int16_t BDM_AreUsersLocked(HANDLE_REC_struct *rec) {
  try {
    if (!IsLive(rec)) return 0;
    std::unordered_set<const HANDLE_REC_struct *> seen{rec};
    std::vector<const HANDLE_REC_struct *> todo{rec};
    while (!todo.empty()) {
      const HANDLE_REC_struct *cur = todo.back();
      todo.pop_back();
      ListObj *ul = UsersListOf(cur);
      if (!ul) continue;
      for (const ListEntry &e : ul->entries) {
        HANDLE_REC_struct *u = EntryRec(e);
        if (!u || !seen.insert(u).second) continue;
        if (PrefixOf(u)->locks > 0) return 1;
        todo.push_back(u);
      }
    }
    return 0;
  } catch (...) {
    return 1;  // cannot tell: count it as locked, the safe answer for a destroy check
  }
}

KVBDM_API int16_t DM_IsObjLocked(uint32_t handle) { return BDM_IsObjLocked(Live(handle)); }

KVBDM_API int16_t DM_IsObjPrivate(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  return rec && (rec->header & DM_OBJF_PRIVATE) ? 1 : 0;
}

KVBDM_API int16_t DM_ObjLock(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec) return 1;
  ++PrefixOf(rec)->locks;
  return 0;
}

KVBDM_API int16_t DM_ObjUnlock(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  if (!rec || PrefixOf(rec)->locks <= 0) return 1;
  --PrefixOf(rec)->locks;
  return 0;
}

KVBDM_API int16_t DM_TaskAddListener(uint32_t task, DM_TASKLISTENER fn, void *ctx) {
  try {
    if (!fn || (task != 0 && !DM_IsTask(task))) return 1;
    S().listeners.push_back(Listener{task, fn, ctx});
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t DM_TaskRemoveListener(uint32_t task, DM_TASKLISTENER fn, void *ctx) {
  auto &ls = S().listeners;
  for (auto it = ls.begin(); it != ls.end(); ++it)
    if (it->task == task && it->fn == fn && it->ctx == ctx) {
      ls.erase(it);
      return 0;
    }
  return 1;
}

KVBDM_API int16_t BDM_ObjTaskMsg(uint32_t task, uint16_t msg, int32_t param, uint32_t handle, int32_t last) {
  try {
    Store &s = S();
    BDM_MSG_ENTRY entry{};
    entry.task = task;
    entry.message = msg;
    entry.param = param;
    entry.handle = handle;
    entry.last = last;
    CaptureLines(handle, entry);
    int16_t result = 1;
    if (Fault("BDM_ObjTaskMsg")) {
      result = 0;
    } else {
      std::vector<Listener> snapshot = s.listeners;
      uint32_t t = task & DM_HANDLE_TASK_MASK;
      for (const Listener &l : snapshot)
        if (task == 0 || l.task == 0 || l.task == t)
          if (l.fn(l.ctx, task, msg, param, handle, last) == 0) result = 0;
    }
    entry.result = result;
    s.messages.push_back(entry);
    return result;
  } catch (...) {
    return 1;
  }
}
