// The printing side of kv-demo (see report.h).
#include "report.h"

#include <cstdio>

#include <kvbdm.h>
#include <kvedm.h>
#include <kveh.h>

namespace demo {

// Prints a run as numbered sections with "ok" or "FAIL" lines, and turns handles and data values
// into text that such lines can hold. Report's own state is two counters: Section advances one,
// and a failed Step raises the other and adds the newest error message through Note. The free
// functions keep no state and print nothing; they return strings built from what the data manager
// reports. ValueText leans on most of the others: a text value goes through TextOf, which falls
// back on LinesOf, and a not-data code goes through Hex and NoDataReason.
void Report::Section(const char *title) {
  std::printf("\n%d. %s\n", ++section_, title);
}

bool Report::Step(bool ok, const std::string &what) {
  std::printf("  %-4s %s\n", ok ? "ok" : "FAIL", what.c_str());
  if (!ok) {
    ++failures_;
    // What went wrong, as far as the error stack knows.
    char message[512] = "";
    const int16_t n = EH_GetNumErrors();
    // Entries count from 0, so the newest of n errors is n - 1; with an empty stack or a failed
    // read the FAIL line stands alone.
    if (n > 0 && EH_StackGetMessage(static_cast<int16_t>(n - 1), message, sizeof message) == 0)
      Note("the newest of " + std::to_string(n) + " errors on the stack: " + message);
  }
  return ok;
}

void Report::Note(const std::string &text) const { std::printf("       %s\n", text.c_str()); }

// `digits` is a minimum width: 0x7C01 with 4 digits gives "0x7C01", with the default 8
// "0x00007C01", and a wider value is never cut. The longest result, 16 digits plus the prefix,
// fits the buffer.
std::string Hex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

std::string ObjName(uint32_t handle, int slot) {
  char buf[300] = "";
  const uint32_t line = DM_ObjGetName(handle, static_cast<DM_SLTYPE>(slot));
  // A zero line handle is not passed on for extraction; it ends in "(none)" just as a failed
  // extraction does.
  if (line == 0 || DM_TextLineExtractStr(line, buf, sizeof buf) != 0) return "(none)";
  return buf;
}

std::vector<std::string> LinesOf(uint32_t text) {
  std::vector<std::string> out;
  const int32_t n = DM_TextGetCount(text);
  for (int32_t i = 0; i < n; ++i) {
    // Made anew and empty for each line, so a call that writes nothing adds an empty entry instead
    // of repeating the line before.
    char buf[600] = "";
    DM_TextExtractStr(text, i, 1, buf, sizeof buf);
    out.emplace_back(buf);
  }
  return out;
}

std::string TextOf(uint32_t text) {
  char buf[600] = "";
  // A single text line is tried first; only when that extraction fails is the handle read as a
  // text of several lines.
  if (DM_TextLineExtractStr(text, buf, sizeof buf) == 0) return buf;
  std::string joined;
  for (const std::string &l : LinesOf(text)) joined += (joined.empty() ? "" : " | ") + l;
  return joined;
}

namespace {

const char *NoDataReason(uint16_t code) {
  switch (code) {
    case 0x7C00: return "no such variable or dimension";
    case 0x7C01: return "a position outside the dimension";
    case 0x7C02: return "an open dimension with an empty status";
    case 0x7C03: return "a formula that cannot be computed";
    default: return "not data";
  }
}

}  // namespace

std::string ValueText(DM_DATA v) {
  char buf[128];
  switch (DM_DataGetDataClass(v)) {
    case DM_DATACLASS_NUMBER:
      std::snprintf(buf, sizeof buf, "number %.15g", v);
      return buf;
    case DM_DATACLASS_LONG:
      return "long " + std::to_string(DM_DataToLong(v));
    case DM_DATACLASS_HANDLE:
      // Texts share the handle class with other objects, so this test must come before the plain
      // object form.
      if (DM_PIsDataText(&v)) return "text " + Quoted(TextOf(DM_DataToHandle(v)));
      return "object " + Hex(DM_DataToHandle(v));
    case DM_DATACLASS_NAN: {
      const uint16_t code = DM_DataToNan(v);
      // NA arrives in the same class as the error codes and is picked out first, or it would print
      // as "not data".
      if (code == DM_NA_CODE) return "NA";
      std::snprintf(buf, sizeof buf, "not data %s (%s)", Hex(code, 4).c_str(), NoDataReason(code));
      return buf;
    }
    default:
      return "?";
  }
}

std::string EntriesOf(uint32_t indexList) {
  const int32_t n = DM_IndexListGetCount(indexList);
  // A negative count marks something that is no list; an empty list has count 0 and gives "[]".
  if (n < 0) return "(not a list)";
  std::string out = "[";
  for (int32_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(DM_IndexListGetNth(indexList, i));
  return out + "]";
}

std::string FormOf(uint32_t indexList) {
  const HANDLE_REC_struct *rec = EDM_IsIndexList(indexList);
  if (rec == nullptr) return "(not a list)";
  // The order decides: a list carrying both flags is reported as "on the server".
  if (rec->classFlags & DM_LIST_CONTEXT) return "on the server";
  if (rec->classFlags & DM_LIST_ALL) return "all elements";
  return "local";
}

std::string ThresholdText(int32_t value) { return value == 0x7FFFFFFF ? "no limit" : std::to_string(value); }

// Returns string literals, so the pointer stays valid and must not be freed; a code without a case
// gives "message".
const char *TaskMessageName(uint16_t msg) {
  switch (msg) {
    case DM_TASKMSG_DIMDEREGISTERED: return "dimension deregistered";
    case DM_TASKMSG_DIMQUERYDEREGISTER: return "may a dimension be deregistered?";
    case DM_TASKMSG_DIMQUERYDESTROY: return "may a dimension be destroyed?";
    case DM_TASKMSG_DIMELRENAMED: return "element renamed";
    case DM_TASKMSG_DIMELCHANGED: return "elements changed";
    case DM_TASKMSG_DIMCREATED: return "dimension created";
    case DM_TASKMSG_DIMRENAMED: return "dimension renamed";
    case DM_TASKMSG_VARDEREGISTERED: return "variable deregistered";
    case DM_TASKMSG_VARQUERYDEREGISTER: return "may a variable be deregistered?";
    case DM_TASKMSG_VARDESTROYED: return "variable destroyed";
    case DM_TASKMSG_VARQUERYDESTROY: return "may a variable be destroyed?";
    case DM_TASKMSG_VARCHANGED: return "variable changed";
    case DM_TASKMSG_VARCREATED: return "variable created";
    case DM_TASKMSG_VARRENAMED: return "variable renamed";
    case DM_TASKMSG_VARSCHANGED: return "variables changed";
    case DM_TASKMSG_VARSCREATED: return "variables created";
    case DM_TASKMSG_DIMDESTROYED: return "dimension destroyed";
    case DM_TASKMSG_DIMSCREATED: return "dimensions created";
    default: return "message";
  }
}

}  // namespace demo
