// What the variable workers share: the kinds of a variable record, the tests of a data
// value, its names, the lines of a text, the formatting of one command line from a server
// template, and the sending of a script (which owns the script once a transmission took it).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvedm.h>

#include "format.h"

namespace edm {

inline bool IsFormulaVar(const HANDLE_REC_struct *rec) { return rec && (rec->classFlags & DM_VARF_FORMULA); }
inline bool IsExprVar(const HANDLE_REC_struct *rec) {
  return rec && (rec->classFlags & (DM_VARF_FORMULA | DM_VARF_EXPR)) == (DM_VARF_FORMULA | DM_VARF_EXPR);
}
inline bool IsPrivateObj(const HANDLE_REC_struct *rec) { return rec && (rec->header & DM_OBJF_PRIVATE); }

inline bool IsNA(const DM_DATA &v) { return DM_PDataGetDataType(&v) == DM_NA_CODE; }
inline bool IsLong(const DM_DATA &v) { return DM_PDataGetDataClass(&v) == DM_DATACLASS_LONG; }
inline bool IsNumber(const DM_DATA &v) { return DM_PDataGetDataClass(&v) == DM_DATACLASS_NUMBER; }
inline DM_DATA NAValue() { return DM_DataFromNan(DM_NA_CODE); }
inline DM_DATA NoDataValue() { return DM_DataFromNan(DM_NODATA_CODE); }

// A decimal integer as text ("-" for a negative one).
std::string Decimal(int64_t v);
void AppendDecimal(std::string &out, int64_t v);

// The name text of an object's slot (the text line at handle + 1 + slot), "" when none.
std::string SlotName(const HANDLE_REC_struct *rec, int slot);
// The characters of a name block made by BDM_NameCopy.
std::string NameBlockText(HMHandle block);

// The lines of a text line (one line) or of a text of lines, in order (an empty entry is an
// empty line). False for anything else.
bool TextLines(HANDLE_REC_struct *text, std::vector<std::string> &out);

// Template `id` loaded into `room` bytes and filled with `args` into `out`; false when the
// template is missing or does not take these arguments.
bool TemplateLine(unsigned id, int room, std::string &out, std::initializer_list<FormatArg> args = {});

// The pieces of a names or expressions text: each ends at a line feed or at the two
// characters backslash and n; nothing after the last separator gives no further piece.
std::vector<std::string> SplitPieces(const char *text);

// A script whose first line is `first` (or empty for null), in `heap`; null on failure.
HANDLE_REC_struct *NewScript(const char *first, uint32_t heap);
// Appends one line; true when done.
bool AppendLine(HANDLE_REC_struct *script, const std::string &line);

}  // namespace edm
