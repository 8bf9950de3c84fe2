// Handle lists, record lists and data lists, the copies of the store's own objects, and the
// data values that name objects. A handle list keeps, per entry, the handle it was given
// (so an entry whose object went reads as empty) and the user its flag-1 insert registered.
#include <bit>
#include <cstring>

#include "store.h"

namespace bdm {

ListObj *NewList(uint16_t elemClass, uint16_t listFlags, uint16_t objFlags, uint32_t heap, uint32_t owner) {
  ListObj *l = Make<ListObj>(heap, DM_CLASS_HANDLELIST, objFlags, owner);
  if (l) l->classFlags = uint16_t(listFlags | (elemClass & DM_LIST_ELEMCLASS_MASK));
  return l;
}

HANDLE_REC_struct *EntryRec(const ListEntry &e) {
  return e.rec && Live(e.handle) == e.rec ? e.rec : nullptr;
}

int16_t ListInsert(ListObj *list, int32_t pos, HANDLE_REC_struct *entry, bool link, bool owned) {
  int32_t n = int32_t(list->entries.size());
  if (pos == -1) pos = n;
  if (pos < 0 || pos > n) return 1;
  if (entry && !IsLive(entry)) return 1;
  ListEntry e{entry, entry ? entry->handle : 0, nullptr, owned};
  // All or nothing: an entry is never left in without the link it was asked for, or the
  // objects built on it would not hear when it goes. Only an entry that can carry no users
  // at all (its users field is its parent's or its aggregated object's) goes in unlinked.
  if (link && entry && CanCarryUsers(entry)) {
    HANDLE_REC_struct *target = Live(PrefixOf(list)->owner);
    if (!target) target = list;
    if (AddUser(entry, target) != 0) return 1;
    e.linkTarget = target;
  }
  try {
    list->entries.Insert(std::size_t(pos), e);
  } catch (...) {
    if (e.linkTarget) DropUser(entry, e.linkTarget);
    return 1;
  }
  return 0;
}

void ListDropEntry(ListObj *, ListEntry &e, bool dropLink) {
  HANDLE_REC_struct *rec = EntryRec(e);
  if (!rec) return;
  if (dropLink && e.linkTarget) DropUser(rec, e.linkTarget);
  e.linkTarget = nullptr;
  if (e.owned) Destroy(rec);
}

namespace {

bool IsTextObj(const HANDLE_REC_struct *rec) {
  if (AsLine(rec)) return true;
  ListObj *l = AsList(rec);
  return l && IsText(l);
}

HANDLE_REC_struct *CopyList(ListObj *src, uint32_t heap, int32_t request, uint16_t objFlags, uint16_t listFlags,
                            HANDLE_REC_struct *owner) {
  uint16_t flags = listFlags ? listFlags : src->classFlags;
  if ((flags & DM_LIST_ELEMCLASS_MASK) == 0) flags |= src->classFlags & DM_LIST_ELEMCLASS_MASK;
  ListObj *copy = Make<ListObj>(heap, DM_CLASS_HANDLELIST, objFlags, owner ? owner->handle : 0, request);
  if (!copy) return nullptr;
  copy->classFlags = flags;
  uint32_t targetTask = copy->handle & DM_HANDLE_TASK_MASK;
  std::vector<ListEntry> entries = src->entries.Copy();  // the source may change under callbacks
  for (const ListEntry &e : entries) {
    HANDLE_REC_struct *rec = EntryRec(e);
    HANDLE_REC_struct *entry = nullptr;
    bool owned = false;
    if (rec && (e.owned || IsText(src))) {
      entry = Copy(rec, copy->heap, 0, rec->header & DM_OBJF_MASK, 0, copy);
      owned = true;
      if (!entry) {
        Destroy(copy);
        return nullptr;
      }
    } else if (rec && (rec->handle & DM_HANDLE_TASK_MASK) != targetTask) {
      entry = CallIsRemappable(rec, copy->heap) ? CallRemap(rec, copy->heap, 0)
                                                : CallCopy(rec, copy->heap, 0, 0, 0, nullptr);
      if (!entry) {
        Destroy(copy);
        return nullptr;
      }
    } else {
      entry = rec;
    }
    if (ListInsert(copy, -1, entry, owner != nullptr && !owned, owned)) {
      if (owned) Destroy(entry);
      Destroy(copy);
      return nullptr;
    }
  }
  return copy;
}

HANDLE_REC_struct *CopyDataList(DataListObj *src, uint32_t heap, int32_t request, uint16_t objFlags,
                                HANDLE_REC_struct *owner) {
  DataListObj *copy = Make<DataListObj>(heap, DM_CLASS_DATALIST, objFlags, owner ? owner->handle : 0, request);
  if (!copy) return nullptr;
  copy->classFlags = src->classFlags;
  std::vector<DataEntry> values = src->values;
  for (const DataEntry &v : values) {
    DataEntry out{v.value, false};
    HANDLE_REC_struct *obj = Live(DM_PDataToHandle(&v.value));
    if (obj && (v.owned || IsTextObj(obj))) {
      HANDLE_REC_struct *c = Copy(obj, copy->heap, 0, obj->header & DM_OBJF_MASK, 0, copy);
      if (!c) {
        Destroy(copy);
        return nullptr;
      }
      DM_PDataFromHandle(c->handle, &out.value);
      out.owned = true;
    }
    try {
      copy->values.push_back(out);
    } catch (...) {
      if (out.owned) Destroy(Live(DM_PDataToHandle(&out.value)));
      Destroy(copy);
      return nullptr;
    }
  }
  return copy;
}

}  // namespace

HANDLE_REC_struct *Copy(HANDLE_REC_struct *rec, uint32_t heap, int32_t request, uint16_t objFlags,
                        uint16_t listFlags, HANDLE_REC_struct *owner) {
  uint32_t h = BDM_ObjDecodeHeap(heap);
  if (!h || !IsLive(rec)) return nullptr;
  uint32_t ownerH = owner && IsLive(owner) ? owner->handle : 0;
  if (auto *line = AsLine(rec)) return NewLine(LineText(line), h, ownerH, objFlags, request);
  if (auto *list = AsList(rec)) return CopyList(list, h, request, objFlags, listFlags, owner);
  if (auto *dl = AsDataList(rec)) return CopyDataList(dl, h, request, objFlags, owner);
  if (auto *rl = AsRecordList(rec)) {
    RecordListObj *c = Make<RecordListObj>(h, DM_CLASS_RECORDLIST, objFlags, ownerH, request);
    if (!c) return nullptr;
    c->classFlags = rl->classFlags;
    c->recordSize = rl->recordSize;
    try {
      c->bytes = rl->bytes;
    } catch (...) {
      Destroy(c);
      return nullptr;
    }
    return c;
  }
  return nullptr;
}

}  // namespace bdm

using namespace bdm;

// ---- handle lists --------------------------------------------------------------------------------
KVBDM_API HANDLE_REC_struct *BDM_HandleListCreate(uint16_t elemClass, uint16_t listFlags, uint16_t objFlags,
                                                  uint32_t heap, uint32_t owner, int32_t) {
  try {
    if (Fault("BDM_HandleListCreate")) return nullptr;
    return NewList(elemClass, listFlags, objFlags, heap, owner);
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int16_t BDM_HandleListInsert(HANDLE_REC_struct *list, int32_t pos, HANDLE_REC_struct *entry,
                                       int16_t link) {
  try {
    ListObj *l = AsList(list);
    if (!l || Fault("BDM_HandleListInsert") || pos < -1) return 1;
    // Only a list that asks for it (0x8000) keeps an entry where it is put; anywhere at or
    // past the end appends.
    if (!(l->classFlags & kPositionalList) || pos >= static_cast<int32_t>(l->entries.size())) pos = -1;
    return ListInsert(l, pos, entry, link != 0, false);
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_HandleListInsertNulls(HANDLE_REC_struct *list, int32_t pos, int32_t n) {
  try {
    ListObj *l = AsList(list);
    if (!l || n < 0 || Fault("BDM_HandleListInsertNulls")) return 1;
    // A count no list could hold is refused before it reaches the allocator, which under the
    // sanitizers would abort instead of failing.
    if (int64_t(l->entries.size()) + n > kMaxListEntries) return 1;
    int32_t count = int32_t(l->entries.size());
    if (pos == -1) pos = count;
    if (pos < 0 || pos > count) return 1;
    l->entries.Insert(std::size_t(pos), std::size_t(n), ListEntry{nullptr, 0, nullptr, false});
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_HandleListDelete(HANDLE_REC_struct *list, int32_t pos, int32_t count, int16_t dropLink,
                                       int16_t) {
  try {
    ListObj *l = AsList(list);
    if (!l || Fault("BDM_HandleListDelete")) return 1;
    int32_t n = int32_t(l->entries.size());
    if (pos < 0 || pos >= n) return 1;
    if (count == -1) count = n - pos;
    if (count < 0 || int64_t(pos) + count > n) return 1;
    std::vector<ListEntry> gone(l->entries.begin() + pos, l->entries.begin() + pos + count);
    l->entries.Erase(std::size_t(pos), std::size_t(count));
    for (ListEntry &e : gone) ListDropEntry(l, e, dropLink != 0);
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_HandleListReplace(HANDLE_REC_struct *list, int32_t pos, HANDLE_REC_struct *entry,
                                        int16_t link, int16_t dropLink) {
  try {
    ListObj *l = AsList(list);
    if (!l || pos < 0 || std::size_t(pos) >= l->entries.size() || Fault("BDM_HandleListReplace")) return 1;
    if (entry && !IsLive(entry)) return 1;
    ListEntry old = l->entries[std::size_t(pos)];
    l->entries.Erase(std::size_t(pos));
    if (ListInsert(l, pos, entry, link != 0, false)) {
      l->entries.Insert(std::size_t(pos), old);
      return 1;
    }
    ListDropEntry(l, old, dropLink != 0);
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int32_t BDM_HandleListLookup(HANDLE_REC_struct *list, int32_t start, int32_t count,
                                       HANDLE_REC_struct *entry, int16_t) {
  ListObj *l = AsList(list);
  if (!l) return -2;
  int32_t n = int32_t(l->entries.size());
  if (start < 0 || start > n) return -2;
  if (count == -1 || int64_t(start) + count > n) count = n - start;
  if (count < 0) return -2;
  if (entry)
    return int32_t(l->entries.Find(entry, std::size_t(start), std::size_t(start) + std::size_t(count),
                                   [&](const ListEntry &e) { return EntryRec(e) == entry; }));
  for (int32_t i = start; i < start + count; ++i)
    if (EntryRec(l->entries[std::size_t(i)]) == nullptr) return i;
  return -1;
}

KVBDM_API int32_t BDM_HandleListGetCount(HANDLE_REC_struct *list) {
  ListObj *l = AsList(list);
  return l ? int32_t(l->entries.size()) : -1;
}

KVBDM_API uint16_t BDM_HandleListGetRestrict(HANDLE_REC_struct *list) {
  ListObj *l = AsList(list);
  return l ? uint16_t(l->classFlags & DM_LIST_ELEMCLASS_MASK) : 0;
}

KVBDM_API HANDLE_REC_struct *BDM_HandleListGetNth(HANDLE_REC_struct *list, int32_t n) {
  ListObj *l = AsList(list);
  if (!l || n < 0 || std::size_t(n) >= l->entries.size()) return nullptr;
  return EntryRec(l->entries[std::size_t(n)]);
}

KVBDM_API HANDLE_REC_struct *BDM_IsHandleList(uint32_t handle) { return AsList(Live(handle)); }

KVBDM_API uint32_t DM_HandleListCreate(uint16_t elemClass, uint16_t listFlags, uint32_t heap) {
  HANDLE_REC_struct *l = BDM_HandleListCreate(elemClass, listFlags, 0, heap, 0, 0);
  return l ? l->handle : 0;
}

KVBDM_API int16_t DM_HandleListInsert(uint32_t list, int32_t pos, uint32_t handle) {
  HANDLE_REC_struct *entry = nullptr;
  if (handle && !(entry = Live(handle))) return 1;
  return BDM_HandleListInsert(Live(list), pos, entry, 0);
}

KVBDM_API int32_t DM_HandleListLookup(uint32_t list, int32_t start, int32_t count, uint32_t handle, int16_t flag) {
  HANDLE_REC_struct *entry = Live(handle);
  if (handle && !entry) return -1;
  return BDM_HandleListLookup(Live(list), start, count, entry, flag);
}

KVBDM_API int32_t DM_HandleListGetCount(uint32_t list) { return BDM_HandleListGetCount(Live(list)); }

KVBDM_API uint32_t DM_HandleListGetNth(uint32_t list, int32_t n) {
  HANDLE_REC_struct *r = BDM_HandleListGetNth(Live(list), n);
  return r ? r->handle : 0;
}

KVBDM_API int16_t DM_IsHandleList(uint32_t handle) { return BDM_IsHandleList(handle) ? 1 : 0; }

KVBDM_API int16_t DM_IsObjEligible(uint32_t list, uint16_t cls) {
  ListObj *l = AsList(Live(list));
  if (!l) return 0;
  uint16_t elem = l->classFlags & DM_LIST_ELEMCLASS_MASK;
  return elem == 0 || elem == cls ? 1 : 0;
}

// ---- record lists -----------------------------------------------------------------------------
KVBDM_API HANDLE_REC_struct *BDM_RecordListCreate(uint16_t listFlags, uint16_t recordSize, uint32_t heap,
                                                  uint16_t objFlags, int32_t, int32_t, int32_t) {
  try {
    if (recordSize == 0 || Fault("BDM_RecordListCreate")) return nullptr;
    RecordListObj *l = Make<RecordListObj>(heap, DM_CLASS_RECORDLIST, objFlags, 0);
    if (!l) return nullptr;
    l->classFlags = listFlags;
    l->recordSize = recordSize;
    return l;
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int16_t BDM_RecordListInsert(HANDLE_REC_struct *list, int32_t pos, const void *record) {
  try {
    RecordListObj *l = AsRecordList(list);
    if (!l || !record || Fault("BDM_RecordListInsert")) return 1;
    // The position counts the records before the new one (registration inserts record k at
    // k = 0, 1, ...), while records are read numbered from 1: the new one becomes pos + 1.
    int32_t n = int32_t(l->bytes.size() / l->recordSize);
    if (pos == -1) pos = n;
    if (pos < 0 || pos > n) return 1;
    auto *src = static_cast<const unsigned char *>(record);
    l->bytes.insert(l->bytes.begin() + std::size_t(pos) * l->recordSize, src, src + l->recordSize);
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int32_t BDM_RecordListGetCount(HANDLE_REC_struct *list) {
  RecordListObj *l = AsRecordList(list);
  return l ? int32_t(l->bytes.size() / l->recordSize) : -1;
}

KVBDM_API void *BDM_RecordListGetNth(HANDLE_REC_struct *list, int32_t n) {
  RecordListObj *l = AsRecordList(list);
  if (!l || n < 1 || std::size_t(n) > l->bytes.size() / l->recordSize) return nullptr;
  return l->bytes.data() + std::size_t(n - 1) * l->recordSize;
}

KVBDM_API int32_t BDM_RecordListGetSize(HANDLE_REC_struct *list) {
  RecordListObj *l = AsRecordList(list);
  return l ? l->recordSize : -1;
}

// ---- data lists ----------------------------------------------------------------------------------
KVBDM_API HANDLE_REC_struct *BDM_DataListCreate(uint32_t heap, uint32_t owner, uint16_t objFlags) {
  try {
    if (Fault("BDM_DataListCreate")) return nullptr;
    return Make<DataListObj>(heap, DM_CLASS_DATALIST, objFlags, owner);
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int16_t BDM_DataListAppend(HANDLE_REC_struct *list, const DM_DATA *value, int16_t owns) {
  try {
    DataListObj *l = AsDataList(list);
    if (!l || !value || Fault("BDM_DataListAppend")) return 1;
    bool owned = owns && Live(DM_PDataToHandle(value));
    l->values.push_back(DataEntry{*value, owned});
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_DataListGetNth(HANDLE_REC_struct *list, int32_t i, DM_DATA *out) {
  DataListObj *l = AsDataList(list);
  if (!l || !out || i < 0 || std::size_t(i) >= l->values.size()) return 1;
  *out = l->values[std::size_t(i)].value;
  return 0;
}

KVBDM_API int32_t BDM_DataListGetCount(HANDLE_REC_struct *list) {
  DataListObj *l = AsDataList(list);
  return l ? int32_t(l->values.size()) : -1;
}

KVBDM_API HANDLE_REC_struct *BDM_IsDataList(uint32_t handle) { return AsDataList(Live(handle)); }
KVBDM_API int32_t DM_DataListGetCount(uint32_t list) { return BDM_DataListGetCount(Live(list)); }
KVBDM_API int16_t DM_DataListGetNth(uint32_t list, int32_t i, DM_DATA *out) {
  return BDM_DataListGetNth(Live(list), i, out);
}
KVBDM_API int16_t DM_IsDataList(uint32_t handle) { return BDM_IsDataList(handle) ? 1 : 0; }

// ---- data values naming objects ------------------------------------------------------------------
KVBDM_API DM_DATA *DM_PDataFromHandle(uint32_t handle, DM_DATA *out) {
  if (!out) return nullptr;
  HANDLE_REC_struct *rec = Live(handle);
  uint64_t cls = rec ? (ClassOf(rec) & 0x7FF) : 0;
  uint64_t bits = (uint64_t(0x7FF8) << 48) | (uint64_t(handle) << 16) | (0x1000 | cls);
  *out = std::bit_cast<DM_DATA>(bits);
  return out;
}

KVBDM_API uint32_t DM_PDataToHandle(const DM_DATA *value) {
  if (!value) return 0;
  uint64_t bits = std::bit_cast<uint64_t>(*value);
  uint16_t top = uint16_t(bits >> 48), kind = uint16_t(bits);
  if ((top & 0x7FF0) != 0x7FF0) return 0;
  int16_t k = int16_t(kind);
  if (k < 0x1000 || k > 0x17FF) return 0;
  return uint32_t(bits >> 16);
}

KVBDM_API uint32_t DM_DataToHandle(DM_DATA value) { return DM_PDataToHandle(&value); }

KVBDM_API int16_t DM_PIsDataText(const DM_DATA *value) {
  HANDLE_REC_struct *rec = Live(DM_PDataToHandle(value));
  return rec && IsTextObj(rec) ? 1 : 0;
}

KVBDM_API DM_DATA DM_DataCopy(DM_DATA value, uint32_t heap) {
  try {
    uint32_t h = DM_PDataToHandle(&value);
    if (!h) return value;
    HANDLE_REC_struct *rec = Live(h);
    HANDLE_REC_struct *copy = rec ? BDM_ObjCopy(rec, heap, 1, 0, 0, 0, nullptr) : nullptr;
    DM_DATA out;
    if (copy) return *DM_PDataFromHandle(copy->handle, &out);
  } catch (...) {
  }
  uint64_t nodata = (uint64_t(0x7FF8) << 48) | (DM_NODATA_CODE & 0x87FF);
  return std::bit_cast<DM_DATA>(nodata);
}
