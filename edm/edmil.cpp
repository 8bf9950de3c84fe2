// Module EDMIL, storage: the unchecked operations of index lists on each of their three
// forms (local record array, all elements, server context), with the 1-based translation at
// the context library, the count record of a server list kept exact, and the growth and
// shrink rules that hand a list to the conversion rule.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include <kvkdc.h>

#include "il.h"
#include "server.h"

using namespace edm;
using namespace edm::il;

namespace {

// Function ids of the locations (those of the matching DM_ functions).
constexpr uint16_t kCreate = 57, kDelete = 59, kDestroy = 60, kGetNth = 63, kInsert = 64, kLookup = 65,
                   kReplace = 66, kSelectAll = 67, kExpand = 87, kModule = fid::EDMIL;

void CallError(int16_t k, uint16_t message, uint16_t location) { ReportCall(k, message, location); }

// The position rule of single insertions: a record index, or -1 to append.
int32_t SingleInsertIndex(const HANDLE_REC_struct *list, int32_t position, int32_t count) {
  // A position counts only for lists with kPos and only inside the list; position == count appends
  // like any other. kFirstEntry skips the records in front of the entries.
  if (Has(list, kPos) && position >= 0 && position < count) return position + kFirstEntry;
  return -1;
}

// The same rule at the server: a 1-based position, count + 1 appending.
int32_t ServerInsertPosition(const HANDLE_REC_struct *list, int32_t position, int32_t count) {
  // With kPos and 5 entries, position 2 becomes 3, while 5 or -1 becomes 6, the place after the
  // last entry.
  if (Has(list, kPos) && position >= 0 && position < count) return position + 1;
  return count + 1;
}

// The sum is formed in 64 bits, so a large count cannot wrap below the limit. A negative `more` is
// refused too, which is what stops a negative n in EDM_IndexListExpand.
bool RoomFor(int32_t count, int64_t more) { return more >= 0 && int64_t(count) + more <= kMaxEntries; }

// The count record is the only source of a server list's count, so each change made at the context
// has to be followed by this call. The message is 16 at the site used by deletion and 23
// elsewhere.
bool SetCount(HANDLE_REC_struct *list, int32_t count, uint16_t site) {
  if (Heap_RecordSet(Array(list), kCountRecord, &count)) return true;
  CallError(kind::Memory, site == Loc(kModule, 86) ? 16 : 23, site);
  return false;
}

// A server-side insertion of one value (the position rule applied), with its count.
void ServerInsert(HANDLE_REC_struct *list, int32_t position, int32_t value) {
  // Read before the insertion, because both the append position and the new count are derived from
  // it.
  const int32_t count = CountRecord(list);
  ContextName ctx(list);
  DimName dim(EDM_IndexListGetDim(list));
  // Elements are 1-based at the context library: element 4 is sent as 5.
  const int32_t values[2] = {value + 1, 0};
  if (!dim || KDC_ContextStatusInsert(ctx.get(), dim.get(), ServerInsertPosition(list, position, count), values) != 0) {
    CallError(kind::Context, 18, Loc(kInsert, 70));
    return;
  }
  (void)SetCount(list, count + 1, Loc(kModule, 82));
}

// An insertion into a local list that does not convert.
inline int16_t PlainInsert(HANDLE_REC_struct *list, int32_t position, int32_t value) {
  // Appending skips LocalCount altogether; the count matters only when a position can apply.
  const int32_t index = Has(list, kPos) && position >= 0 ? SingleInsertIndex(list, position, LocalCount(list)) : -1;
  if (Store(list, Heap_RecordInsert(HeapOf(list), Array(list), index, 1, &value))) return 0;
  // The scope is opened only after the store failed, so it covers just the report below, and the
  // successful path pays nothing for it.
  StatusScope status;
  CallError(kind::Memory, 33, Loc(kInsert, 50));
  return status.Status();
}

// Conversion can change the form of the list, so callers run this last, once the entry is stored.
void GrowthRule(HANDLE_REC_struct *list) {
  if (Has(list, kAuto)) (void)EDM_IndexListConvert(list, DM_THRESHOLD_GROW);
}

}  // namespace

// ---- shared helpers of the index-list modules ------------------------------------------------

namespace edm::il {

// A null dimension, a missing name or a failed lock all leave the object testing false, and
// callers check that before any context call. Clearing block_ after a failed lock keeps the
// destructor from unlocking what was never locked.
DimName::DimName(HANDLE_REC_struct *dim) {
  if (dim == nullptr) return;
  block_ = BDM_ObjGetName(dim, 0);
  if (block_ != 0) text_ = static_cast<const char *>(Heap_Lock(block_));
  if (text_ == nullptr) block_ = 0;
}

// Gives back the lock only; the block itself is not freed here. The text must not be used after
// this object is gone.
DimName::~DimName() {
  if (block_ != 0) Heap_Unlock(block_);
}

ContextName::ContextName(const HANDLE_REC_struct *list) {
  (void)EDM_IndexListComposeContextName(const_cast<HANDLE_REC_struct *>(list), text, sizeof text);
}

// Turns a local or server list into the all form, which stores no entries. The array shrinks
// first, because that step can fail, and until then the context and the form flags are untouched.
// A failure to discard the context is reported but does not stop the change of form.
bool MakeAll(HANDLE_REC_struct *list, uint16_t resizeSite) {
  DropEntryIndex(list);
  if (!Store(list, Heap_RecordResize(HeapOf(list), Array(list), 1))) {
    CallError(kind::Memory, 22, resizeSite);
    return false;
  }
  if (Has(list, kContext)) (void)EDM_IndexListDestroyContext(list);
  // Both flags change in one assignment: the context is gone, and from here on the count comes
  // from the dimension.
  list->classFlags = static_cast<uint16_t>((list->classFlags & ~kContext) | kAll);
  return true;
}

// Writes out the entries that the all form only implies, so that single ones can be changed: a
// dimension of 3 elements gives 0, 1, 2. On failure the list keeps the all form.
bool MakeExplicit(HANDLE_REC_struct *list, uint16_t site) {
  DropEntryIndex(list);
  // Must be read while kAll is still set: the count then comes from the dimension, whereas
  // afterwards it would come from the stored records, which hold no entries yet.
  const int32_t n = EDM_IndexListGetCount(list);
  if (n > 0 && !Store(list, Heap_RecordExpand(HeapOf(list), Array(list), kFirstEntry, n, nullptr))) {
    CallError(kind::Memory, 32, site);
    return false;
  }
  if (int32_t *e = LocalEntries(list))
    for (int32_t i = 0; i < n; ++i) e[i] = i;
  list->classFlags &= static_cast<uint16_t>(~kAll);
  return true;
}

}  // namespace edm::il

// ---- accessors -----------------------------------------------------------------------------------

KVEDM_API HANDLE_REC_struct *EDM_IsIndexList(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  return IsList(rec) ? rec : nullptr;
}

KVEDM_API HANDLE_REC_struct *EDM_IndexListGetDim(HANDLE_REC_struct *list) {
  if (list == nullptr) return nullptr;
  uint32_t h = 0;
  // A dimension that went since (a child list is no user of it) reads as none.
  return Heap_RecordGet(Array(list), kDimRecord, &h) && h != 0 ? EDM_IsDim(h) : nullptr;
}

// A null list gives -1, a list whose dimension cannot be found gives 0 in the all form. The all
// form follows the dimension, so its count can change without any call on the list.
KVEDM_API int32_t EDM_IndexListGetCount(HANDLE_REC_struct *list) {
  if (list == nullptr) return -1;
  if (IsAllForm(list)) {
    HANDLE_REC_struct *dim = EDM_IndexListGetDim(list);
    return dim ? EDM_DimGetCount(dim) : 0;
  }
  if (IsServerForm(list)) {
    // A negative count record reads as an empty list.
    const int32_t c = CountRecord(list);
    return c < 0 ? 0 : c;
  }
  return LocalCount(list);
}

// Returns -1 for a position outside a local or all-form list, and -2 for a null list or a failed
// server read. A stored missing entry is also -1, so on local lists the result alone does not tell
// it from a bad position.
KVEDM_API int32_t EDM_IndexListGetNth(HANDLE_REC_struct *list, int32_t n) {
  if (list == nullptr) return -2;
  if (IsAllForm(list)) return n >= 0 && n < EDM_IndexListGetCount(list) ? n : -1;
  if (IsServerForm(list)) {
    ContextName ctx(list);
    DimName dim(EDM_IndexListGetDim(list));
    // Position and result are both shifted by one: n = 0 asks for 1, and an answer of 5 means
    // element 4. An answer of 0 becomes -1 and counts as a failure. The upper bound on n keeps n +
    // 1 from overflowing.
    const int32_t v = dim && n >= 0 && n < std::numeric_limits<int32_t>::max()
                          ? KDC_ContextStatusGetNth(ctx.get(), dim.get(), n + 1) - 1
                          : -1;
    if (v < 0) {
      CallError(kind::Context, 16, Loc(kGetNth, 71));
      return -2;
    }
    return v;
  }
  int32_t v = -1;
  if (n < 0 || n >= LocalCount(list) || !Heap_RecordGet(Array(list), n + kFirstEntry, &v)) return -1;
  return v;
}

// ---- changes -------------------------------------------------------------------------------------

KVEDM_API int16_t EDM_IndexListInsert(HANDLE_REC_struct *list, int32_t position, int32_t value) {
  // Local lists without kAuto take the short way through PlainInsert; the others are brought to a
  // form that can take the entry, changed, and then offered for conversion.
  if (list == nullptr) return 1;
  // The common case first, a local list that does not convert (and keeps no entry index):
  // nothing can report on success, so no error count is taken (appends stay amortised
  // constant time).
  const bool plain = IsLocalForm(list) && !Has(list, kAuto);
  if (plain && !HasEntryIndex(list)) return PlainInsert(list, position, value);
  // Set up before the entries change, and told of the new value only after it has been stored.
  EntriesChange change(list);
  if (plain) {
    const int16_t s = PlainInsert(list, position, value);
    if (s == 0) change.Added(value);
    return s;
  }
  StatusScope status;
  // An all-form list has no records to insert between, so it is written out first. With kPos,
  // inserting 7 at position 1 of 0, 1, 2 gives 0, 7, 1, 2.
  if (IsAllForm(list) && !MakeExplicit(list, Loc(kInsert, 50))) return status.Status();
  if (IsServerForm(list)) {
    ServerInsert(list, position, value);
    return status.Status();
  }
  // Counted after MakeExplicit, since the entries it wrote belong to the count.
  const int32_t count = LocalCount(list);
  if (!RoomFor(count, 1) ||
      !Store(list, Heap_RecordInsert(HeapOf(list), Array(list), SingleInsertIndex(list, position, count), 1, &value))) {
    CallError(kind::Memory, 33, Loc(kInsert, 50));
    return status.Status();
  }
  change.Added(value);
  GrowthRule(list);
  return status.Status();
}

// Inserts n copies of one value. Zero copies is a successful no-op for any list form; a negative n
// is reported as a failure.
KVEDM_API int16_t EDM_IndexListExpand(HANDLE_REC_struct *list, int32_t position, int32_t n, int32_t value) {
  StatusScope status;
  if (list == nullptr) return 1;
  if (n == 0) return 0;
  EntriesChange change(list);
  if (IsServerForm(list)) {
    // At the server only a single value can be added through this call.
    if (n != 1) {
      ReportCheck(kind::Bad, 42, Loc(kExpand, 9));
      return status.Status();
    }
    // A negative value has no counterpart among the 1-based elements, so it is passed over and the
    // status stays clean.
    if (value >= 0) ServerInsert(list, position, value);
    return status.Status();
  }
  if (IsAllForm(list) && !MakeExplicit(list, Loc(kExpand, 50))) return status.Status();
  const int32_t count = LocalCount(list);
  // Unlike single insertion, this honours the position whether or not the list has kPos.
  const int32_t index = position >= 0 && position < count ? position + kFirstEntry : -1;
  if (!RoomFor(count, n) || !Store(list, Heap_RecordExpand(HeapOf(list), Array(list), index, n, &value))) {
    CallError(kind::Memory, 32, Loc(kExpand, 50));
    return status.Status();
  }
  change.Added(value, n);
  // Only the addition of one real element can set off conversion; several copies or a missing
  // entry leave the form alone.
  if (n == 1 && value >= 0) GrowthRule(list);
  return status.Status();
}

// Missing entries are stored as -1 in local records. A server list is refused before n is looked
// at, so it reports even for n = 0.
KVEDM_API int16_t EDM_IndexListInsertMissing(HANDLE_REC_struct *list, int32_t position, int32_t n) {
  StatusScope status;
  if (list == nullptr) return 1;
  EntriesChange change(list);
  if (IsServerForm(list)) {
    CallError(kind::Rule, 46, Loc(kInsert, 20));
    return status.Status();
  }
  if (n <= 0) return status.Status();
  if (IsAllForm(list) && !MakeExplicit(list, Loc(kInsert, 30))) return status.Status();
  const int32_t count = LocalCount(list);
  const int32_t na = -1;
  if (!RoomFor(count, n) ||
      !Store(list, Heap_RecordExpand(HeapOf(list), Array(list), SingleInsertIndex(list, position, count), n, &na)))
    CallError(kind::Memory, 32, Loc(kInsert, 30));
  else change.Added(na, n);
  return status.Status();
}

// A position outside the list, an empty list or n = 0 changes nothing and is no error. A negative
// n deletes through to the end.
KVEDM_API int16_t EDM_IndexListDelete(HANDLE_REC_struct *list, int32_t position, int32_t n) {
  StatusScope status;
  if (list == nullptr) return 1;
  const int32_t count = EDM_IndexListGetCount(list);
  if (n == 0 || count <= 0 || position < 0 || position >= count) return status.Status();
  DropEntryIndex(list);
  // With 10 entries, position 7 and n = 5, n becomes 3. The 64-bit sum keeps a huge n from
  // wrapping past the test.
  if (n < 0 || int64_t(position) + n > count) n = count - position;

  if (IsAllForm(list)) {
    // Without one of its elements the list is no longer "all", so the entries are written out
    // before the records are removed.
    if (MakeExplicit(list, Loc(kDelete, 10))) (void)Heap_RecordDelete(Array(list), position + kFirstEntry, n);
    if (Has(list, kAuto)) (void)EDM_IndexListConvert(list, DM_THRESHOLD_CREATE);
    return status.Status();
  }
  if (IsServerForm(list)) {
    ContextName ctx(list);
    bool ok;
    {
      // The inner block ends the lock on the dimension's name before the count is set and the
      // conversion runs.
      DimName dim(EDM_IndexListGetDim(list));
      ok = dim && KDC_ContextStatusDelete(ctx.get(), dim.get(), position + 1, n) == 0;
    }
    if (!ok) CallError(kind::Context, 10, Loc(kDelete, 70));
    else (void)SetCount(list, count - n > 0 ? count - n : 0, Loc(kModule, 86));
    if (Has(list, kAuto)) (void)EDM_IndexListConvert(list, DM_THRESHOLD_SHRINK);
    return status.Status();
  }
  (void)Heap_RecordDelete(Array(list), position + kFirstEntry, n);
  return status.Status();
}

// The count stays the same, so no conversion rule runs here. At the server the position is passed
// on unchecked, and a refusal comes back as a context error.
KVEDM_API int16_t EDM_IndexListReplace(HANDLE_REC_struct *list, int32_t position, int32_t value) {
  StatusScope status;
  if (list == nullptr) return 1;
  if (IsServerForm(list)) {
    ContextName ctx(list);
    DimName dim(EDM_IndexListGetDim(list));
    if (!dim || KDC_ContextStatusReplace(ctx.get(), dim.get(), position + 1, value + 1) != 0)
      CallError(kind::Context, 18, Loc(kReplace, 71));
    return status.Status();
  }
  DropEntryIndex(list);
  if (IsAllForm(list) && !MakeExplicit(list, Loc(kReplace, 70))) return status.Status();
  // A position outside the list is reported here, whereas EDM_IndexListDelete ignores it.
  if (position < 0 || position >= LocalCount(list) || !Heap_RecordSet(Array(list), position + kFirstEntry, &value))
    CallError(kind::Memory, 23, Loc(kReplace, 70));
  return status.Status();
}

// Searches n entries from `start` and returns a 0-based position in the whole list, not within the
// window, or -1. A negative n searches to the end, n = 0 finds nothing.
KVEDM_API int32_t EDM_IndexListLookup(HANDLE_REC_struct *list, int32_t start, int32_t n, int32_t value,
                                      int16_t report) {
  if (list == nullptr) return -1;
  const int32_t count = EDM_IndexListGetCount(list);
  int32_t found = -1;
  if (start >= 0 && start < count && n != 0) {
    if (n < 0 || int64_t(start) + n > count) n = count - start;
    if (IsAllForm(list) && value != -1) {
      // In the all form each element sits at its own position, so a range test is enough: start 2
      // and n = 3 cover 2 to 4, so value 4 is found and 5 is not.
      if (value >= start && int64_t(value) < int64_t(start) + n) found = value;
    } else if (IsServerForm(list)) {
      ContextName ctx(list);
      DimName dim(EDM_IndexListGetDim(list));
      // The context lookup takes no window, so its one answer is held against the window
      // afterwards.
      const int32_t p = dim && value >= 0 && value < std::numeric_limits<int32_t>::max()
                            ? KDC_ContextStatusLookup(ctx.get(), dim.get(), value + 1) - 1
                            : -1;
      if (p >= start && int64_t(p) < int64_t(start) + n) found = p;
    } else if (IsLocalForm(list)) {
      const int32_t r = Heap_RecordLookup(Array(list), start + kFirstEntry, n, 1, -1, &value);
      // The lookup yields a record index; taking off kFirstEntry turns it into a list position.
      if (r > 0) found = r - kFirstEntry;
    }
  }
  // Not finding a value adds to the error count only when the caller asks for it.
  if (found < 0 && report) Report(kind::Rule, 26, Loc(kLookup, 10), kClassInner, kSevWarning);
  return found;
}

// Has three outcomes: a server list selects at the context and stays there, a list with kPos but
// neither kDup nor kNA becomes all-form, and any other list gets its entries written out.
KVEDM_API int16_t EDM_IndexListSelectAll(HANDLE_REC_struct *list) {
  StatusScope status;
  if (list == nullptr) return 1;
  if (IsAllForm(list)) return status.Status();
  DropEntryIndex(list);
  HANDLE_REC_struct *dimRec = EDM_IndexListGetDim(list);
  const int32_t n = dimRec ? EDM_DimGetCount(dimRec) : 0;
  if (IsServerForm(list)) {
    ContextName ctx(list);
    bool ok;
    {
      // Only the name lock is confined to this block; `n` was taken earlier and becomes the new
      // count.
      DimName dim(dimRec);
      ok = dim && KDC_ContextStatusSelectAll(ctx.get(), dim.get()) == 0;
    }
    if (!ok) CallError(kind::Context, 18, Loc(kSelectAll, 13));
    else (void)SetCount(list, n > 0 ? n : 0, Loc(kModule, 84));
    return status.Status();
  }
  // The all form can only express each element once and in dimension order, so lists that allow
  // duplicates or missing entries keep real records.
  if (Has(list, kPos) && !Has(list, kDup) && !Has(list, kNA)) {
    (void)MakeAll(list, Loc(kSelectAll, 10));
    return status.Status();
  }
  // One record more than the entries, for the one in front of them; earlier entries are
  // overwritten below.
  if (!RoomFor(0, n) || !Store(list, Heap_RecordResize(HeapOf(list), Array(list), n + 1))) {
    CallError(kind::Memory, 22, Loc(kSelectAll, 11));
    return status.Status();
  }
  int32_t *e = LocalEntries(list);
  if (e == nullptr && n > 0) CallError(kind::Memory, 23, Loc(kSelectAll, 12));
  for (int32_t i = 0; e && i < n; ++i) e[i] = i;
  return status.Status();
}

// ---- creation and the context ------------------------------------------------------------------------

KVEDM_API HANDLE_REC_struct *EDM_IndexListCreate(HANDLE_REC_struct *dim, uint16_t listFlags, uint32_t heap,
                                                 uint16_t objFlags, int32_t handleNumber, uint32_t parent) {
  if (listFlags & kContext) {
    // A list without a dimension has no server to live on.
    HANDLE_REC_struct *db = IsClass(dim, DM_CLASS_DIM) ? kdm::DFGetDB(EDM_DimGetDF(dim)) : nullptr;
    // Tested before anything is built, so a refusal leaves nothing to undo.
    if (kdm::DBGetPCKVer(db) < 4805) {
      Report(kind::Rule, 47, Loc(kCreate, 10), kClassCheck, kSevError);
      return nullptr;
    }
  }
  auto *obj = new (TaskNumber(heap), handleNumber) DMIndexListObj(dim, heap, objFlags, listFlags, parent);
  if (obj == nullptr) return nullptr;
  // The constructor has no return value, so its success is read from the record itself. A
  // half-built one is destroyed and its storage released by hand, in that order.
  if (!IsList(obj)) {
    obj->~DMIndexListObj();
    DMObj::operator delete(obj);
    return nullptr;
  }
  return obj;
}

KVEDM_API HANDLE_REC_struct *EDM_IndexListCopy(HANDLE_REC_struct *list, uint16_t listFlags, uint32_t heap) {
  return DMIndexListObj::ObjCopy(list, heap, 0, 0, listFlags, nullptr);
}

// Only creates the context at the server; the list's flags and count record stay as they are.
KVEDM_API int16_t EDM_IndexListCreateContext(HANDLE_REC_struct *list) {
  StatusScope status;
  if (list == nullptr) return 1;
  ContextName ctx(list);
  DimName dim(EDM_IndexListGetDim(list));
  if (!dim || KDC_ContextStatusCreate(ctx.get(), dim.get()) != 0) CallError(kind::Context, 9, Loc(kCreate, 70));
  return status.Status();
}

// Leaves kContext and the count record alone, so a list that lives on needs its form changed by
// the caller, as MakeAll does.
KVEDM_API int16_t EDM_IndexListDestroyContext(HANDLE_REC_struct *list) {
  StatusScope status;
  if (list == nullptr) return 1;
  ContextName ctx(list);
  if (KDC_ContextDiscard(ctx.get()) != 0) CallError(kind::Context, 4, Loc(kDestroy, 70));
  return status.Status();
}

// Copies the selection between two contexts whose lists must have dimensions of the same name,
// because the single name a.get() serves both sides. The target's count record is not updated
// here.
KVEDM_API int16_t EDM_IndexListCopyContext(HANDLE_REC_struct *source, HANDLE_REC_struct *target) {
  StatusScope status;
  if (source == nullptr || target == nullptr) return 1;
  ContextName from(source), to(target);
  DimName a(EDM_IndexListGetDim(source)), b(EDM_IndexListGetDim(target));
  // Copying nothing would leave the target's count telling of entries its context lacks.
  if (!a || !b || std::strcmp(a.get(), b.get()) != 0 || KDC_ContextStatusCopy(from.get(), to.get(), a.get()) != 0)
    CallError(kind::Context, 8, Loc(kModule, 70));
  return status.Status();
}

KVEDM_API int16_t EDM_IndexListContextNames(HANDLE_REC_struct *list, char *buf, int32_t size, HMHandle *name) {
  // Cleared before the checks, so the caller finds 0 after a rejected call and also when the list
  // has no dimension, which still returns 0 as status.
  if (name) *name = 0;
  if (list == nullptr || buf == nullptr || size < 1) return 1;
  (void)EDM_IndexListComposeContextName(list, buf, size);
  HANDLE_REC_struct *dim = EDM_IndexListGetDim(list);
  if (name && dim) *name = BDM_ObjGetName(dim, 0);
  return 0;
}

// Writes the record only and asks nothing of the server, so the caller must pass the count that
// the context really has.
KVEDM_API int16_t EDM_IndexListSetContextCount(HANDLE_REC_struct *list, int32_t count) {
  StatusScope status;
  if (list == nullptr) return 1;
  (void)SetCount(list, count, Loc(kModule, 84));
  return status.Status();
}

// The name depends on the list's handle alone, so creating, using and discarding a context reach
// the same one without storing its name. Handle 0x1A2B gives _DM_IL00001A2B: 14 characters, so 15
// bytes with the null. A smaller buffer gets a cut name, and the status is still 0.
KVEDM_API int16_t EDM_IndexListComposeContextName(HANDLE_REC_struct *list, char *buf, int32_t size) {
  if (buf == nullptr || size < 1) return 0;
  std::memset(buf, 0, static_cast<size_t>(size));
  (void)std::snprintf(buf, static_cast<size_t>(size), "%s%08" PRIX32, "_DM_IL", list ? list->handle : 0u);
  return 0;
}
