// The EH_ exports. Each one catches everything (exhausted memory included) and answers -1,
// and changes nothing when it answers -1: work that can fail is done before the stack or
// the saved-error slot is touched.
#include <cstring>

#include "context.h"
#include "dialogs.h"
#include "kveh_test.h"
#include "platform.h"

namespace eh {
namespace {

// Runs the body of an export and passes its result through. Being noexcept with a catch-all, it
// lets no C++ exception reach the caller of the C interface.
template <class F>
int16_t guarded(F &&f) noexcept {
  try {
    return f();
  } catch (...) {
    return -1;
  }
}

// The entry an index names: the saved-error slot for -1 (no context needed, refused while
// empty), else an error of the calling process's stack; null when there is none.
ErrorEntry *entryAt(int16_t index) {
  // The saved slot belongs to the process state and not to the context, so it can be read before
  // the first initialization and after the last termination.
  if (index == EH_SAVED_ERROR) {
    ErrorEntry &saved = state().saved;
    return saved.filled() ? &saved : nullptr;
  }
  Context *ctx = currentContext();
  return ctx ? ctx->stack.at(index) : nullptr;
}

// Copies an entry into a caller's record, the two texts handed out to the process.
void fillRecord(Context &ctx, const ErrorEntry &e, EH_ERRORINFO &info) {
  std::size_t msgCap = 0, modCap = 0;
  Text message = messageText(e, true, &msgCap);
  Text module = moduleNameText(e, &modCap);
  char *m = ctx.strings.handOut(message, msgCap);
  char *n;
  // If the second text cannot be handed out, the first must be taken back, or it would stay
  // registered with no caller knowing its address.
  try {
    n = ctx.strings.handOut(module, modCap);
  } catch (...) {
    ctx.strings.free(m);
    throw;
  }
  // The record is written only after everything that can throw, so a failed call leaves the
  // caller's record as it was. The texts stay valid until they are released through
  // EH_StackFreeString or EH_StackReset.
  info.resourceModule = e.resourceModule;
  info.message = m;
  info.moduleName = n;
  info.errorId = e.errorId;
  info.errorClass = e.errorClass;
  info.severity = e.severity;
}

// Copies a text into a caller's buffer of `length` bytes (length > 0), cut and terminated.
void copyOut(const Text &t, char *buf, uint32_t length) {
  // One byte is kept for the terminator: with a length of 8, a text of 7 characters fits whole and
  // one of 8 loses its last character.
  std::size_t n = t.size() < length ? t.size() : length - 1;
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
}

// The output is set to zero before the lookup, so a caller that ignores the -1 reads zero and not
// an old value.
template <class T, class Get>
int16_t getField(int16_t index, T *out, Get get) {
  if (!out) return -1;
  *out = T{};
  const ErrorEntry *e = entryAt(index);
  if (!e) return -1;
  *out = get(*e);
  return 0;
}

// Finds the entry and lets `set` change it, under the guard because some setters allocate. Each
// setter must do its checks before it changes the entry, since nothing is rolled back here.
template <class Set>
int16_t setField(int16_t index, Set set) {
  return guarded([&]() -> int16_t {
    ErrorEntry *e = entryAt(index);
    if (!e) return -1;
    return set(*e);
  });
}

// The level is the high byte: 0x0200 has level 2 and passes, while 0x0003 (level 0) and 0x0500
// (level 5) are refused.
bool levelValid(uint16_t severity) {
  unsigned level = severity >> 8;
  return level >= 1 && level <= 4;
}

}  // namespace
}  // namespace eh

using namespace eh;

// ---- Contexts ------------------------------------------------------------------------------

KVEH_API int16_t EH_InitializeWithFlags(uint16_t flags) {
  return guarded([&]() -> int16_t {
    ProcessState &s = state();
    // The flags count only for the call that creates the context; later calls just add a user. If
    // creation throws, no user has been counted.
    if (!s.context) s.context = make<Context>(flags);
    ++s.context->users;
    return 0;
  });
}

KVEH_API int16_t EH_Initialize(void) { return EH_InitializeWithFlags(0); }

// Each successful initialization needs one termination, and the context goes with the last. The
// saved error is kept, as it lives outside the context.
KVEH_API int16_t EH_Terminate(void) {
  ProcessState &s = state();
  if (!s.context || s.context->users == 0) return -1;
  if (--s.context->users == 0) s.context.reset();
  return 0;
}

// ---- Whole-stack queries -------------------------------------------------------------------

KVEH_API int16_t EH_GetNumErrors(void) {
  // Without a context the answer is -1, which sets that case apart from an empty stack with 0.
  Context *ctx = currentContext();
  return ctx ? static_cast<int16_t>(ctx->stack.count()) : -1;
}

// An empty stack gives -1 and not success, with the code set to 0.
KVEH_API int16_t EH_GetHighestSeverityCode(uint16_t *code) {
  if (!code) return -1;
  *code = 0;
  Context *ctx = currentContext();
  if (!ctx || ctx->stack.empty()) return -1;
  *code = ctx->stack.highest();
  return 0;
}

KVEH_API int16_t EH_GetMostSevereError(EH_ERRORINFO *info) {
  return guarded([&]() -> int16_t {
    Context *ctx = currentContext();
    if (!ctx || ctx->stack.empty()) return -1;
    const ErrorEntry *best = nullptr;
    // The comparison is strict, so among errors of equal severity the one nearest the bottom of
    // the stack wins. The whole 16-bit code is compared, not just the level in its high byte.
    for (const ErrorEntry &e : ctx->stack.entries())
      if (!best || e.severity > best->severity) best = &e;
    if (info) {
      fillRecord(*ctx, *best, *info);
    } else {
      // The copy may run out of memory, so it is made aside and then moved in; assigning directly
      // could leave the saved slot half changed.
      ErrorEntry copy = *best;
      state().saved = std::move(copy);
    }
    return 0;
  });
}

// An error counts only if it has every bit of the mask: for mask 0x6, class 0x2 does not count and
// class 0x7 does. Mask 0 counts all errors. EH_StackStrip differs, as one shared bit is enough
// there.
KVEH_API int16_t EH_GetClassCount(uint32_t classMask) {
  Context *ctx = currentContext();
  if (!ctx || ctx->stack.empty()) return -1;
  std::size_t n = 0;
  for (const ErrorEntry &e : ctx->stack.entries())
    if ((e.errorClass & classMask) == classMask) ++n;
  return static_cast<int16_t>(n);
}

KVEH_API int16_t EH_GetSeverityFilter(void) {
  Context *ctx = currentContext();
  return ctx ? static_cast<int16_t>(ctx->stack.filter()) : -1;
}

KVEH_API int16_t EH_StackSetSeverityFilter(uint16_t severity) {
  Context *ctx = currentContext();
  return ctx ? static_cast<int16_t>(ctx->stack.setFilter(severity)) : -1;
}

// ---- Push and pop --------------------------------------------------------------------------

KVEH_API int16_t EH_StackPush(EH_HMODULE resourceModule, const char *message,
                              const char *moduleName, uint32_t errorId, uint32_t errorClass,
                              uint16_t severity) {
  Context *ctx = currentContext();
  if (!ctx || errorId == 0 || !levelValid(severity)) return -1;
  // An error below the filter is dropped before anything is read or copied.
  if (!ctx->stack.admits(severity)) return EH_FILTERED;
  // Tested after the filter, so an error below the filter answers EH_FILTERED even when the stack
  // is full.
  if (ctx->stack.full()) return -1;
  return guarded([&]() -> int16_t {
    // Message and module name may each be a text or a string id. Both are read and checked before
    // an entry is built.
    TextOrId msg, mod;
    if (!readTextOrId(message, EH_MAX_MESSAGE_LENGTH, msg) ||
        !readTextOrId(moduleName, EH_MAX_MODULE_NAME_LENGTH, mod))
      return -1;
    // The entry is completed away from the stack, so running out of memory while its texts are
    // copied leaves the stack unchanged.
    ErrorEntry e;
    e.resourceModule = resourceModule;
    e.setMessage(msg);
    e.setModuleName(mod);
    e.errorId = errorId;
    e.errorClass = errorClass;
    e.severity = severity;
    return ctx->stack.push(std::move(e));
  });
}

// Leaves all checks but the null test to EH_StackPush, so both ways of pushing follow the same
// rules.
KVEH_API int16_t EH_StackPushIndirect(const EH_ERRORINFO *info) {
  if (!info) return -1;
  return EH_StackPush(info->resourceModule, info->message, info->moduleName, info->errorId,
                      info->errorClass, info->severity);
}

// Hands the top error to the caller's record or, without one, moves it to the saved slot; a call
// with a record leaves the saved slot alone. The result is the number of errors left, so 0 means
// that the last one was taken.
KVEH_API int16_t EH_StackPop(EH_ERRORINFO *info) {
  return guarded([&]() -> int16_t {
    Context *ctx = currentContext();
    if (!ctx || ctx->stack.empty()) return -1;
    // Must come before the pop: if handing out the texts fails, the error is still on the stack.
    if (info) fillRecord(*ctx, ctx->stack.entries().back(), *info);
    ErrorEntry e = ctx->stack.pop();
    if (!info) state().saved = std::move(e);
    return static_cast<int16_t>(ctx->stack.count());
  });
}

// ---- One error by its index ----------------------------------------------------------------

KVEH_API int16_t EH_StackGetError(int16_t index, EH_ERRORINFO *info) {
  // Delivers like EH_StackPop, to the record or the saved slot, but the error stays on the stack
  // and success is always 0.
  return guarded([&]() -> int16_t {
    Context *ctx = currentContext();
    if (!ctx) return -1;
    const ErrorEntry *e = ctx->stack.at(index);  // -1 is a bad index here
    if (!e) return -1;
    if (info) {
      fillRecord(*ctx, *e, *info);
    } else {
      ErrorEntry copy = *e;
      state().saved = std::move(copy);
    }
    return 0;
  });
}

KVEH_API int16_t EH_StackGetId(int16_t index, uint32_t *errorId) {
  return getField(index, errorId, [](const ErrorEntry &e) { return e.errorId; });
}

KVEH_API int16_t EH_StackGetClass(int16_t index, uint32_t *errorClass) {
  return getField(index, errorClass, [](const ErrorEntry &e) { return e.errorClass; });
}

KVEH_API int16_t EH_StackGetSeverity(int16_t index, uint16_t *severity) {
  return getField(index, severity, [](const ErrorEntry &e) { return e.severity; });
}

KVEH_API int16_t EH_StackGetResourceFile(int16_t index, EH_HMODULE *resourceModule) {
  return getField(index, resourceModule, [](const ErrorEntry &e) { return e.resourceModule; });
}

KVEH_API int16_t EH_StackGetMessageId(int16_t index, uint32_t *messageId) {
  return getField(index, messageId, [](const ErrorEntry &e) { return uint32_t{e.messageId}; });
}

KVEH_API int16_t EH_StackGetModuleNameId(int16_t index, uint32_t *moduleNameId) {
  return getField(index, moduleNameId,
                  [](const ErrorEntry &e) { return uint32_t{e.moduleNameId}; });
}

KVEH_API int16_t EH_StackGetMessage(int16_t index, char *buf, uint32_t length) {
  if (!buf || length == 0) return -1;
  // Done before anything can fail, so that after a -1 the buffer holds an empty string.
  buf[0] = '\0';
  return guarded([&]() -> int16_t {
    const ErrorEntry *e = entryAt(index);
    if (!e) return -1;
    // A text too long for the buffer is cut and the call still returns 0; the caller is not told
    // of the cut.
    copyOut(messageText(*e, true), buf, length);
    return 0;
  });
}

// Same buffer rules as EH_StackGetMessage: empty after a failure, cut without notice when too
// small.
KVEH_API int16_t EH_StackGetModuleName(int16_t index, char *buf, uint32_t length) {
  if (!buf || length == 0) return -1;
  buf[0] = '\0';
  return guarded([&]() -> int16_t {
    const ErrorEntry *e = entryAt(index);
    if (!e) return -1;
    copyOut(moduleNameText(*e), buf, length);
    return 0;
  });
}

KVEH_API int16_t EH_StackSetId(int16_t index, uint32_t errorId) {
  return setField(index, [&](ErrorEntry &e) -> int16_t {
    // EH_StackPush refuses id 0 as well, and kveh_test_Validate reports a filled saved slot that
    // has it.
    if (errorId == 0) return -1;
    e.errorId = errorId;
    return 0;
  });
}

KVEH_API int16_t EH_StackSetClass(int16_t index, uint32_t errorClass) {
  return setField(index, [&](ErrorEntry &e) -> int16_t {
    e.errorClass = errorClass;
    return 0;
  });
}

KVEH_API int16_t EH_StackSetSeverity(int16_t index, uint16_t severity) {
  return setField(index, [&](ErrorEntry &e) -> int16_t {
    if (severity == 0) return -1;
    e.severity = severity;
    // The stack keeps its highest severity as a stored value, which would be out of date after
    // this change. The saved error is not part of the stack and needs no update. The context
    // cannot be null here, because the entry was found through it.
    if (index != EH_SAVED_ERROR) currentContext()->stack.recomputeHighest();
    return 0;
  });
}

KVEH_API int16_t EH_StackSetResourceFile(int16_t index, EH_HMODULE resourceModule) {
  return setField(index, [&](ErrorEntry &e) -> int16_t {
    e.resourceModule = resourceModule;
    return 0;
  });
}

KVEH_API int16_t EH_StackSetMessage(int16_t index, const char *message) {
  return setField(index, [&](ErrorEntry &e) -> int16_t {
    TextOrId m;
    // Read into a separate value first, so a message that is refused leaves the old one in place.
    if (!readTextOrId(message, EH_MAX_MESSAGE_LENGTH, m)) return -1;
    e.setMessage(m);
    return 0;
  });
}

KVEH_API int16_t EH_StackSetModuleName(int16_t index, const char *moduleName) {
  return setField(index, [&](ErrorEntry &e) -> int16_t {
    TextOrId m;
    if (!readTextOrId(moduleName, EH_MAX_MODULE_NAME_LENGTH, m)) return -1;
    e.setModuleName(m);
    return 0;
  });
}

// ---- Removal -------------------------------------------------------------------------------

KVEH_API int16_t EH_StackRemove(int16_t index) {
  Context *ctx = currentContext();
  if (!ctx) return -1;
  // Removing the saved error needs a context, although reading or changing it through entryAt does
  // not.
  if (index == EH_SAVED_ERROR) {
    if (!state().saved.filled()) return -1;
    state().saved.clear();
    return 0;
  }
  return ctx->stack.removeAt(index);
}

// Also frees all texts handed out so far, so pointers in records filled earlier must not be used
// afterwards. The saved error is kept.
KVEH_API int16_t EH_StackReset(void) {
  Context *ctx = currentContext();
  if (!ctx) return -1;
  ctx->stack.removeAll();
  ctx->strings.freeAll();
  return 0;
}

// Removes the errors from startIndex upward that meet all the given conditions; a condition passed
// as 0 or null is not applied. With all of them left out, every error from startIndex on is
// marked.
KVEH_API int16_t EH_StackStrip(int16_t startIndex, EH_HMODULE resourceModule,
                               const char *moduleName, uint32_t errorId, uint32_t errorClass,
                               uint16_t severityBound) {
  return guarded([&]() -> int16_t {
    Context *ctx = currentContext();
    // The lookup refuses an index outside the stack, -1 included, which makes the conversion to an
    // unsigned start valid.
    if (!ctx || !ctx->stack.at(startIndex)) return -1;
    TextOrId name;
    if (!readTextOrId(moduleName, EH_MAX_MODULE_NAME_LENGTH, name)) return -1;
    const auto &entries = ctx->stack.entries();
    std::size_t start = static_cast<std::size_t>(startIndex);
    // Every decision is made before anything is removed, so a failure midway (a module
    // name that cannot be resolved for want of memory) leaves the stack as it was.
    std::vector<char, Alloc<char>> doomed(entries.size() - start, 0);
    for (std::size_t i = start; i < entries.size(); ++i) {
      const ErrorEntry &e = entries[i];
      if (errorId && e.errorId != errorId) continue;
      // One common bit is enough: mask 0x6 matches class 0x2.
      if (errorClass && (e.errorClass & errorClass) == 0) continue;
      // The bound is inclusive: errors of exactly this severity are still removed, more severe
      // ones stay.
      if (severityBound && e.severity > severityBound) continue;
      if (resourceModule && e.resourceModule != resourceModule) continue;
      // A name given as text is compared with the entry's resolved name, ignoring case, so it also
      // matches entries that hold their module name as an id. A name given as an id is compared
      // with ids only.
      if (name.text) {
        Text resolved = moduleNameText(e);
        if (!platform::equalIgnoringCase(resolved.c_str(), name.text)) continue;
      } else if (name.id && e.moduleNameId != name.id) {
        continue;
      }
      // Marks are counted from start: with start 2, the entry at index 5 sets mark 3. removeMarked
      // gets the same start.
      doomed[i - start] = 1;
    }
    return static_cast<int16_t>(ctx->stack.removeMarked(start, doomed));
  });
}

KVEH_API int16_t EH_StackFreeString(const char *text) {
  if (!text) return -1;
  Context *ctx = currentContext();
  if (!ctx) return -1;
  // EH_FREE_ALL is a marker compared by address and no handed-out text, so it must be caught
  // before the lookup of single strings.
  if (text == EH_FREE_ALL) {
    ctx->strings.freeAll();
    return 0;
  }
  return ctx->strings.free(text);
}

// ---- Others --------------------------------------------------------------------------------

KVEH_API int16_t EH_SetDefaultErrorCaption(const char *caption) {
  return guarded([&]() -> int16_t {
    Context *ctx = currentContext();
    if (!ctx) return -1;
    // Null takes the caption away; the swap with an empty text also gives up the old storage.
    if (!caption) {
      Text().swap(ctx->caption);
      return 0;
    }
    // A value that low can be no text; the caption takes no string ids.
    if (isStringId(caption)) return -1;
    // Looks at no more than one character past the limit, enough to tell a caption of exactly the
    // maximum length, which is accepted, from a longer one.
    std::size_t n = strnlen(caption, EH_MAX_MESSAGE_LENGTH + 1);
    if (n > EH_MAX_MESSAGE_LENGTH) return -1;
    // The new text is built before the swap, so if memory runs out the old caption stays.
    Text t(caption, n);
    ctx->caption.swap(t);
    return 0;
  });
}

KVEH_API int16_t EH_Dump(void) { return 0; }

// ---- Test hooks ----------------------------------------------------------------------------

KVEH_API void kveh_test_FailAllocation(int32_t n) { failAllocationAfter(n); }

KVEH_API int64_t kveh_test_LiveAllocations(void) { return liveAllocations(); }

KVEH_API int32_t kveh_test_HandedOutCount(void) {
  Context *ctx = currentContext();
  return ctx ? static_cast<int32_t>(ctx->strings.count()) : -1;
}

// Checks the context if there is one, then the saved slot, then the dialogs, and stops at the
// first fault found. Returns 0 with an empty reason when there is none, otherwise -1 with the
// reason cut to the buffer.
KVEH_API int16_t kveh_test_Validate(char *reason, uint32_t length) {
  const char *why = nullptr;
  if (Context *ctx = currentContext()) why = ctx->validate();
  if (!why) why = validate(state().saved, false);
  if (!why) why = dialogs::validate();
  if (!why && state().saved.filled() && state().saved.errorId == 0)
    why = "saved-error slot filled with error id 0";
  if (reason && length) copyOut(Text(why ? why : ""), reason, length);
  return why ? -1 : 0;
}
