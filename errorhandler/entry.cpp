// Error entries: text-or-id arguments, text resolution through the module's string table
// and the formatted error line.
#include "entry.h"

#include <cstdio>
#include <cstring>

#include "platform.h"

namespace eh {

namespace {
// Strings of an id are loaded into a buffer of this size, terminator included.
constexpr int kLoadBuffer = 256;

// The string `id` of `module`, or "" when the module does not hold it.
Text loadString(EH_HMODULE module, uint16_t id) {
  char buf[kLoadBuffer];
  int n = platform::loadString(module, id, buf, kLoadBuffer);
  if (n <= 0) return Text();
  return Text(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                           : sizeof buf - 1);
}
}  // namespace

bool readTextOrId(const char *arg, std::size_t limit, TextOrId &out) {
  out = TextOrId{};
  if (isStringId(arg)) {
    out.id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(arg));
    return true;
  }
  std::size_t n = strnlen(arg, limit + 1);
  if (n > limit) return false;
  out.text = arg;
  out.length = n;
  return true;
}

void ErrorEntry::setMessage(const TextOrId &m) {
  Text t(m.text ? m.text : "", m.length);
  messageText.swap(t);
  messageId = m.id;
}

void ErrorEntry::setModuleName(const TextOrId &m) {
  Text t(m.text ? m.text : "", m.length);
  moduleNameText.swap(t);
  moduleNameId = m.id;
}

void ErrorEntry::clear() {
  resourceModule = nullptr;
  messageId = moduleNameId = 0;
  Text().swap(messageText);
  Text().swap(moduleNameText);
  errorId = errorClass = 0;
  severity = 0;
}

Text messageText(const ErrorEntry &e, bool fallback, std::size_t *capacity) {
  if (!e.messageText.empty()) {
    if (capacity) *capacity = e.messageText.size() + 1;
    return e.messageText;
  }
  if (capacity) *capacity = kLoadBuffer;
  if (e.messageId != 0) {
    Text t = loadString(e.resourceModule, e.messageId);
    if (!t.empty()) return t;
  }
  if (fallback) return formatLine(e, nullptr, capacity);
  return Text();
}

Text moduleNameText(const ErrorEntry &e, std::size_t *capacity) {
  if (!e.moduleNameText.empty()) {
    if (capacity) *capacity = e.moduleNameText.size() + 1;
    return e.moduleNameText;
  }
  if (capacity) *capacity = kLoadBuffer;
  if (e.moduleNameId != 0) return loadString(e.resourceModule, e.moduleNameId);
  return Text();
}

const char *severityName(uint16_t severity) {
  static const char *const names[] = {"", "Informational", "Warning", "Non-fatal", "Fatal"};
  unsigned level = severity >> 8;
  return level < 5 ? names[level] : names[0];
}

Text formatLine(const ErrorEntry &e, const char *message, std::size_t *capacity) {
  Text module = moduleNameText(e);
  if (!message) message = "";
  // The fixed part is at most 49 bytes (ten digits of the id, the longest severity name),
  // so 128 spare bytes always hold it.
  std::size_t size = std::strlen(message) + module.size() + 128;
  Text line(size, '\0');
  int n;
  if (!module.empty())
    n = std::snprintf(line.data(), size, "Error #%u in %s: %s (%04x): %s", unsigned{e.errorId},
                      module.c_str(), severityName(e.severity), unsigned{e.severity}, message);
  else
    n = std::snprintf(line.data(), size, "Error #%u: %s (%04x): %s", unsigned{e.errorId},
                      severityName(e.severity), unsigned{e.severity}, message);
  line.resize(n > 0 ? std::min(static_cast<std::size_t>(n), size - 1) : 0);
  if (capacity) *capacity = size;
  return line;
}

const char *validate(const ErrorEntry &e, bool onStack) {
  if (e.messageId != 0 && !e.messageText.empty()) return "message has both an id and a text";
  if (e.moduleNameId != 0 && !e.moduleNameText.empty())
    return "module name has both an id and a text";
  if (e.messageText.size() > EH_MAX_MESSAGE_LENGTH) return "message text too long";
  if (e.moduleNameText.size() > EH_MAX_MODULE_NAME_LENGTH) return "module name too long";
  if (e.messageText.find('\0') != Text::npos) return "message text holds a NUL";
  if (e.moduleNameText.find('\0') != Text::npos) return "module name holds a NUL";
  if (onStack && e.errorId == 0) return "error id 0 on the stack";
  if (onStack && e.severity == 0) return "severity 0 on the stack";
  return nullptr;
}

}  // namespace eh
