// One error entry: where its texts come from (own copies or string ids of its resource
// module), the resolution of those texts and the error's formatted line.
#pragma once
#include <kveh.h>

#include "alloc.h"

namespace eh {

// A value whose bits above the low 16 are zero is a string id, anything else a text.
inline bool isStringId(const void *p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Where a text-or-id argument leads: an id (text empty) or a text (id 0).
struct TextOrId {
  uint16_t id = 0;
  const char *text = nullptr;  // null for an id
  std::size_t length = 0;
};

// Reads a text-or-id argument; false for a text longer than `limit` bytes (scanned no
// further than limit + 1 bytes).
bool readTextOrId(const char *arg, std::size_t limit, TextOrId &out);

struct ErrorEntry {
  EH_HMODULE resourceModule = nullptr;
  uint16_t messageId = 0;     // 0 = none
  uint16_t moduleNameId = 0;  // 0 = none
  Text messageText;           // own copy; empty when given as an id
  Text moduleNameText;        // own copy; empty when given as an id
  uint32_t errorId = 0;       // never 0 on a stack
  uint32_t errorClass = 0;
  uint16_t severity = 0;  // 0 only in an empty saved-error slot

  void setMessage(const TextOrId &m);
  void setModuleName(const TextOrId &m);
  void clear();
  bool filled() const { return severity != 0; }  // as the saved-error slot counts it
};

// The message: the own text, else the string of its id, else (with the fallback) the
// formatted line with no message, else "". `capacity` receives the size of buffer the text
// is handed out in.
Text messageText(const ErrorEntry &e, bool fallback, std::size_t *capacity = nullptr);

// The module name: the own text, else the string of its id, else "".
Text moduleNameText(const ErrorEntry &e, std::size_t *capacity = nullptr);

// "Error #%u in %s: %s (%04x): %s", or "Error #%u: %s (%04x): %s" without a module name.
Text formatLine(const ErrorEntry &e, const char *message, std::size_t *capacity = nullptr);

// The name of a severity code's level; "" for levels 0 and above 4.
const char *severityName(uint16_t severity);

// Null when the entry is sound, else why not.
const char *validate(const ErrorEntry &e, bool onStack);

}  // namespace eh
