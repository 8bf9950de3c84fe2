// Module EDMVAR1: the describe script of expressions and the reading of its reply, shared by
// the making of expressions and the formula change of an expression.
#include <cstring>
#include <string>
#include <vector>

#include "edmgen.h"
#include "objects.h"
#include "var_common.h"
#include "var_work.h"

namespace edm {
namespace {
// Builds the script that asks the server to describe one expression, and reads the answer back
// into an ExprDescription. FormulaDescribeScript opens with one template line, adds the formula
// from plain text or from a text object, and closes with a second template line; the finished
// script goes to the caller through out. FormulaParseReply walks the reply's data list from *pos,
// moving it past each entry it reads, and tells through inStep whether the reply had the expected
// layout.
constexpr size_t kLongestPiece = 495;
constexpr size_t kLongestLine = 500;
}  // namespace

int16_t FormulaDescribeScript(const char *text, HANDLE_REC_struct *formula, HANDLE_REC_struct **out, uint16_t f,
                              uint32_t heap) {
  StatusScope status;
  if (out) *out = nullptr;
  std::string head;
  HANDLE_REC_struct *script = nullptr;
  if (!TemplateLine(258, 501, head) || (script = NewScript(head.c_str(), heap)) == nullptr) {
    ReportCall(kind::Bad, 122, Loc(f, 20));
    return status.Status() ? status.Status() : int16_t{1};
  }
  // Once the script exists, a failure ends here or in tooLong; both destroy it, and *out stays
  // null. The 1 stands in when no status was recorded, so that a failure never returns 0.
  auto fail = [&](uint16_t site) {
    ReportCall(kind::Bad, 60, Loc(f, site));
    (void)BDM_ObjDestroy(script);
    return status.Status() ? status.Status() : int16_t{1};
  };
  auto tooLong = [&]() {
    ReportCheck(kind::Bad, 48, Loc(f, 21));
    (void)BDM_ObjDestroy(script);
    return int16_t{1};
  };
  if (text != nullptr) {
    for (const std::string &piece : SplitPieces(text)) {
      if (piece.size() > kLongestPiece) return tooLong();
      if (!AppendLine(script, "1-")) return fail(22);
      if (!AppendLine(script, piece + "-")) return fail(23);
    }
  } else {
    std::vector<std::string> lines;
    if (!TextLines(formula, lines)) lines.clear();
    if (!AppendLine(script, Decimal(lines.size()) + "-")) return fail(24);
    for (const std::string &line : lines) {
      // A longer line would reach the server cut, as another formula.
      if (line.size() > kLongestLine) return tooLong();
      if (!AppendLine(script, line + "-")) return fail(25);
    }
  }
  std::string close;
  if (!TemplateLine(402, 3, close) || !AppendLine(script, close)) return fail(26);
  if (out) *out = script;
  return status.Status();
}

int16_t FormulaParseReply(HANDLE_REC_struct *db, HANDLE_REC_struct *data, uint16_t f, int32_t *pos,
                          ExprDescription &out, bool &inStep) {
  StatusScope status;
  out = ExprDescription{};
  inStep = true;
  auto next = [&](DM_DATA &v) {
    if (data == nullptr || BDM_DataListGetNth(data, *pos, &v) != 0) return inStep = false;
    ++*pos;
    return true;
  };
  auto notValid = [&]() {
    Report(kind::Rule, 49, Loc(f, 30), kClassInner, kSevInfo);
    return status.Status() ? status.Status() : int16_t{1};
  };
  DM_DATA v;
  // Only a long says whether the expression is valid; anything else cannot be trusted.
  if (!next(v)) return notValid();
  if (!IsLong(v) || DM_PDataToLong(&v) == 0) {
    DM_DATA reason;
    // A long of 0 is followed by a reason, which is read just to move *pos past it, so that the
    // position ends behind this expression's entries.
    if (IsLong(v)) (void)next(reason);
    else inStep = false;
    return notValid();
  }
  DM_DATA type, storage, dims;
  if (!next(type) || !next(storage) || !next(dims) || !IsLong(type) || !IsLong(storage)) {
    inStep = false;
    return notValid();
  }
  out.type = static_cast<int16_t>(DM_PDataToLong(&type) & 0xFFFF);
  out.storage = DM_PDataToLong(&storage);
  if (!IsNA(dims)) {
    HANDLE_REC_struct *text = DM_PIsDataText(&dims) ? BDM_HndGetPtr(DM_PDataToHandle(&dims)) : nullptr;
    std::vector<std::string> lines;
    // All entries are read by now, so a failure from here on leaves inStep true: the layout was
    // right even though the dimensions cannot be used.
    if (text == nullptr) {
      Report(kind::Rule, 55, Loc(f, 32), kClassCall, kSevInfo);
      return status.Status() ? status.Status() : int16_t{1};
    }
    if (!TextLines(text, lines)) {
      Report(kind::Rule, 55, Loc(f, 32), kClassCall, kSevInfo);
      return status.Status() ? status.Status() : int16_t{1};
    }
    std::string names;
    for (size_t i = 0; i < lines.size(); ++i) names += (i ? "\n" : "") + lines[i];
    out.dims = RegisterDimensions(db, names);
    if (out.dims == nullptr) {
      Report(kind::Rule, 23, Loc(f, 33), kClassCall, kSevInfo);
      return status.Status() ? status.Status() : int16_t{1};
    }
  }
  out.valid = true;
  return status.Status();
}

}  // namespace edm
