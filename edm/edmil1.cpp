// Module EDMIL, server storage: the conversion rule by the task thresholds, the two moves
// between local and server storage, and the LIMIT text (or its server-form equivalent) of a
// window of a list. The moves are all or nothing: every step's result is checked, and a
// move that fails leaves the list with its entries in the form it had, with no context of
// the move left on the server.
#include <new>
#include <vector>

#include <kvkdc.h>

#include "il.h"
#include "limit_text.h"
#include "server.h"

using namespace edm;
using namespace edm::il;

namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::EDMIL, n); }

// An error of a move's steps: message 155 with kind 2 has class -2, the others class -1.
void MoveError(int16_t k, uint16_t message, uint16_t location) {
  Report(k, message, location, (k == kind::Rule && message == 155) ? kClassInner : kClassCall, kSevInfo);
}

// DM_LIST_AUTOCONVERT is off for the length of a move (so that its own steps never convert
// again) and comes back only when the move succeeded.
class AutoConvertPause {
 public:
  explicit AutoConvertPause(HANDLE_REC_struct *list) : list_(list), had_(Has(list, kAuto)) {
    list_->classFlags &= static_cast<uint16_t>(~kAuto);
  }
  void Succeeded() { ok_ = true; }
  ~AutoConvertPause() {
    if (ok_ && had_ && IsList(list_)) list_->classFlags |= kAuto;
  }

 private:
  HANDLE_REC_struct *list_;
  bool had_;
  bool ok_ = false;
};

// A script of the list's heap, destroyed on every way out.
class Script {
 public:
  explicit Script(uint32_t heap) : rec_(BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0)) {}
  ~Script() {
    if (rec_) (void)BDM_ObjDestroy(rec_);
  }
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;
  HANDLE_REC_struct *get() const { return rec_; }

 private:
  HANDLE_REC_struct *rec_;
};

// One template of the context library; false when it was not appended (also when the
// library said nothing about it).
bool Compose(HANDLE_REC_struct *script, uint32_t heap, int32_t id, const char *ctx, const char *dim) {
  StatusScope status;
  const int32_t r = id == 201 ? KDC_ComposeScript(script, heap, id, ctx) : KDC_ComposeScript(script, heap, id, ctx, dim);
  return r != 0 && status.Status() == 0;
}

bool Compose253(HANDLE_REC_struct *script, uint32_t heap, const char *ctx, const char *dim, int32_t first,
                int32_t last) {
  StatusScope status;
  return KDC_ComposeScript(script, heap, 253, ctx, dim, first, last) != 0 && status.Status() == 0;
}

// A context holds every one of its c entries once, each a position of the dimension: a
// refill that left a placeholder, stopped short, or wrote a position twice or one the
// dimension does not have was not the context's.
bool RefilledWhole(const HANDLE_REC_struct *list, int32_t c, int32_t positions) {
  if (LocalCount(list) != c) return false;
  const int32_t *e = LocalEntries(list);
  if (c == 0) return true;
  if (e == nullptr || positions <= 0) return false;
  try {
    std::vector<bool> seen(static_cast<size_t>(positions));
    for (int32_t i = 0; i < c; ++i) {
      if (e[i] < 0 || e[i] >= positions || seen[static_cast<size_t>(e[i])]) return false;
      seen[static_cast<size_t>(e[i])] = true;
    }
  } catch (const std::bad_alloc &) {
    return false;  // unproved: the list stays on the server
  }
  return true;
}

int32_t Threshold(const HANDLE_REC_struct *list, int16_t kind) {
  return DM_TaskGetThreshold(TaskHandle(list->handle), kind);
}

}  // namespace

KVEDM_API int16_t EDM_IndexListConvert(HANDLE_REC_struct *list, int16_t kind) {
  StatusScope status;
  if (!IsList(list)) return 1;
  const int32_t t = Threshold(list, kind);
  if (static_cast<uint32_t>(t) == 0x80000000u) return status.Status();  // no threshold: no move
  const int32_t c = EDM_IndexListGetCount(list);
  if (IsServerForm(list)) {
    if (c < t) (void)EDM_IndexListToLocal(list);
  } else if (c >= t && !Has(list, kDup) && !Has(list, kNA)) {
    (void)EDM_IndexListToContext(list);
  }
  return status.Status();
}

KVEDM_API int16_t EDM_IndexListToContext(HANDLE_REC_struct *list) {
  StatusScope status;
  if (!IsList(list)) return 1;
  if (IsServerForm(list)) return status.Status();
  DropEntryIndex(list);
  HANDLE_REC_struct *dimRec = EDM_IndexListGetDim(list);
  AutoConvertPause pause(list);
  // 1. The LIMIT heads and the templates name the dimension: without one there is no move.
  if (dimRec == nullptr) {
    MoveError(kind::Rule, 155, Site(60));
    return status.Status();
  }
  const int32_t c = EDM_IndexListGetCount(list);
  // 2. the script
  Script script(list->heap);
  if (script.get() == nullptr) {
    ReportCall(kind::Bad, 122, Site(60));
    return status.Status();
  }
  ContextName ctx(list);
  {
    DimName dim(dimRec);
    // 3. the LIMIT text of the whole list
    if (!dim || EDM_LimitScrConstruct(list, 0, c, dimRec, script.get()) != 0) {
      MoveError(kind::Rule, 155, Site(61));
      return status.Status();
    }
    // 4-5. save it as the context, then end the save; a template that is missing would let
    // the script run without making the context.
    if (!Compose(script.get(), list->heap, 201, ctx.get(), nullptr) ||
        !Compose(script.get(), list->heap, 206, ctx.get(), dim.get())) {
      MoveError(kind::Rule, 155, Site(62));
      return status.Status();
    }
    if (!Compose(script.get(), list->heap, 204, ctx.get(), dim.get())) {
      MoveError(kind::Rule, 155, Site(63));
      return status.Status();
    }
    // 6. run it; the context must then hold every entry, else nothing local may go.
    if (KDC_ScriptExec(script.get(), nullptr, list->heap) != 0 ||
        KDC_ContextStatusGetCount(ctx.get(), dim.get()) != c) {
      MoveError(kind::Rule, 155, Site(64));
      (void)KDC_ContextDiscard(ctx.get());
      return status.Status();
    }
  }
  // 7. the records become the dimension and the count (an all-form list included)
  if (!Store(list, Heap_RecordResize(HeapOf(list), Array(list), 2))) {
    MoveError(kind::Rule, c == 0 ? 87 : 59, Site(c == 0 ? 66 : 65));
    (void)KDC_ContextDiscard(ctx.get());
    return status.Status();
  }
  // 8. the server form
  list->classFlags = static_cast<uint16_t>((list->classFlags & ~kAll) | kContext);
  if (EDM_IndexListSetContextCount(list, c) != 0) MoveError(kind::Rule, 155, Site(67));
  // 9. the flag comes back
  pause.Succeeded();
  return status.Status();
}

KVEDM_API int16_t EDM_IndexListToLocal(HANDLE_REC_struct *list) {
  StatusScope status;
  if (!IsList(list)) return 1;
  if (!IsServerForm(list)) return status.Status();
  DropEntryIndex(list);
  HANDLE_REC_struct *dimRec = EDM_IndexListGetDim(list);
  AutoConvertPause pause(list);
  // 1. the count record
  const int32_t c = EDM_IndexListGetCount(list);
  // 2. the script
  Script script(list->heap);
  if (script.get() == nullptr) {
    ReportCall(kind::Bad, 122, Site(70));
    return status.Status();
  }
  ContextName ctx(list);
  DimName dim(dimRec);
  // 3-4. load the context and report it
  if (!dim || !Compose253(script.get(), list->heap, ctx.get(), dim.get(), 1, c)) {
    MoveError(kind::Rule, 155, Site(71));
    return status.Status();
  }
  if (kdm::CallStatProg(script.get(), dim.get(), ctx.get(), 0x7FFFFFFF) != 0) {
    MoveError(kind::Rule, 155, Site(75));
    return status.Status();
  }
  // 5. an empty local list
  list->classFlags &= static_cast<uint16_t>(~kContext);
  (void)Heap_RecordResize(HeapOf(list), Array(list), 1);  // a cut never moves the array
  // 6. the server side refills it; it must come back whole
  const bool refilled = KDC_ScriptExec(script.get(), list, list->heap) == 0;
  const int32_t positions = dimRec ? EDM_DimGetCount(dimRec) : 0;
  if (!refilled || !IsList(list) || !IsLocalForm(list) || !RefilledWhole(list, c, positions)) {
    if (!IsList(list)) return status.Status();
    // Back to the server form the list had: the context still holds the entries.
    list->classFlags = static_cast<uint16_t>((list->classFlags & ~kAll) | kContext);
    int32_t count = c;
    if (!Store(list, Heap_RecordResize(HeapOf(list), Array(list), 2)) ||
        !Heap_RecordSet(Array(list), kCountRecord, &count))
      ReportCall(kind::Memory, 23, Site(84));
    MoveError(kind::Rule, 155, Site(73));
    return status.Status();
  }
  // 7. the context goes
  if (EDM_IndexListDestroyContext(list) != 0) MoveError(kind::Rule, 155, Site(74));
  // 8. the flag comes back
  pause.Succeeded();
  return status.Status();
}

KVEDM_API int16_t EDM_LimitScrConstruct(HANDLE_REC_struct *list, int32_t start, int32_t n, HANDLE_REC_struct *dim,
                                        HANDLE_REC_struct *script) {
  StatusScope status;
  if (!IsList(list) || script == nullptr || dim == nullptr) return 1;
  const int32_t count = EDM_IndexListGetCount(list);
  HANDLE_REC_struct *nameText = BDM_HndGetPtr(dim->handle + 1);
  // 1. the whole of an all-form list
  if (IsAllForm(list) && start == 0 && (n == -1 || int64_t(n) >= count)) {
    kdm::LimitDimStr(script, nameText, 1);
    return status.Status();
  }
  // 2. the window
  if (start < 0) start = 0;
  if (start > count) start = count;
  if (n < 0 || int64_t(start) + n > count) n = count - start;
  // 3. a server list: the window of its context
  if (IsServerForm(list)) {
    ContextName ctx(list);
    DimName name(dim);
    if (!name || !Compose253(script, list->heap, ctx.get(), name.get(), start + 1, start + n))
      MoveError(kind::Rule, 155, Site(48));
    return status.Status();
  }
  // 4. local and all-form lists
  limit::Entries entries;
  if (IsLocalForm(list)) {
    entries.data = LocalEntries(list);
    if (entries.data == nullptr) n = 0;
  }
  (void)limit::WriteToScript(entries, start, n, nameText, script);
  return status.Status();
}
