// A process's error context (its stack, its handed-out texts, its flags, the dialog caption
// and its user count) and the process-wide state of kveh: the context and the saved-error
// slot. Each process has its own copy of the library's data, so one context slot serves.
#pragma once
#include "stack.h"
#include "handed_out.h"

namespace eh {

struct Context {
  explicit Context(uint16_t f) : flags(f) {}
  ErrorStack stack;
  StringList strings;
  uint16_t flags;  // EH_INIT_NO3D
  Text caption;    // empty: the error dialog keeps its own caption
  uint32_t users = 0;

  const char *validate() const;
};

struct ProcessState {
  Owned<Context> context;  // null until the first initialisation
  ErrorEntry saved;        // the saved-error slot, filled while its severity is non-zero
};

// Created at load and never destroyed: a client's exit-time EH_Terminate may run after
// static destructors, and the library's unload only forgets its contexts.
ProcessState &state();

inline Context *currentContext() { return state().context.get(); }

}  // namespace eh
