// Module EDMVAR: the definition of a new variable at the server. Lines, in order: the DF
// (template 219); the definition (272 relation, 273 formula variable, 271 stored) with the
// dimension list the server data manager writes and, for a byte integer or a fixed-width
// text, template 320 and the width; the formula (274, its further lines continued); the
// slot-1 name (275) when it differs; the end (276); the limits (200, codes 1 and 2).
#include <cstring>
#include <string>
#include <vector>

#include "edmgen.h"
#include "objects.h"
#include "server.h"
#include "var_common.h"
#include "var_work.h"

namespace edm {
namespace {

constexpr uint16_t f = 30;
constexpr int kLine = 200;  // a definition line with its dimension list
constexpr int kFormat = 100;
constexpr int kWord = 20;

unsigned TypeWord(int16_t type, int16_t width) {
  switch (type) {
    case 2048: return width == 2 ? 308 : 307;
    case 3072: return width == 4 ? 310 : 309;
    case 3:
    case 4: return 311;
    default: return 0;
  }
}

// The limit as the number template 200 writes: longs of the integer and text types as
// numbers; a decimal as it is.
double LimitNumber(const DM_DATA &v) { return IsLong(v) ? static_cast<double>(DM_PDataToLong(&v)) : v; }

// Appends the dimension list at the end of `line`; false when it could not be written.
bool AppendDimList(std::string &line, HANDLE_REC_struct *dims, int16_t mode) {
  if (line.size() + 1 >= static_cast<size_t>(kLine)) return false;
  char buf[kLine];
  std::memcpy(buf, line.c_str(), line.size() + 1);
  const int32_t room = kLine - static_cast<int32_t>(line.size());
  if (kdm::ConstructDimList(buf + line.size(), dims, mode, room) != 0) return false;
  buf[kLine - 1] = '\0';
  line = buf;
  return true;
}

}  // namespace

int16_t VarDefine(HANDLE_REC_struct *var, HANDLE_REC_struct *df, int16_t type, HANDLE_REC_struct *dims,
                  HANDLE_REC_struct *formula, int16_t width) {
  StatusScope status;
  if (var == nullptr) return 1;
  HANDLE_REC_struct *script = nullptr;
  bool failed = true;
  auto fail = [&](int16_t k, uint16_t message, uint16_t site) { ReportCall(k, message, Loc(f, site)); };
  try {
    HANDLE_REC_struct *db = kdm::DFGetDB(df);
    const uint32_t heap = var->heap;
    std::string dfName;
    if (std::vector<std::string> l; TextLines(kdm::DFGetName(df), l) && !l.empty()) dfName = l[0];
    const std::string n0 = SlotName(var, 0), n1 = SlotName(var, 1);
    std::string q0, q1, qdf, line;
    (void)QuoteName(n0.c_str(), q0);
    (void)QuoteName(n1.c_str(), q1);
    if (!QuoteName(dfName.c_str(), qdf) || !TemplateLine(219, kFormat, line, {qdf.c_str()}) ||
        (script = NewScript(line.c_str(), heap)) == nullptr) {
      fail(kind::Bad, 122, 30);
      return status.Status() ? status.Status() : int16_t{1};
    }

    // line 2
    const int32_t dimCount = dims ? BDM_HandleListGetCount(dims) : 0;
    const int16_t before = ErrorCount();
    bool ok = true;
    bool dimListFailed = false;
    std::string word;
    if (type != 5) {
      std::string w;
      ok = TemplateLine(TypeWord(type, width), kWord, w);
      word = w;
    }
    if (ok && type == 5) {
      std::string first;
      HANDLE_REC_struct *d0 = dims ? BDM_HandleListGetNth(dims, 0) : nullptr;
      ok = d0 != nullptr && QuoteName(SlotName(d0, 0).c_str(), first) &&
           TemplateLine(272, kFormat, line, {q0.c_str(), first.c_str()});
      if (ok && !AppendDimList(line, dims, 1)) ok = false, dimListFailed = true;
    } else if (ok && formula != nullptr) {
      ok = TemplateLine(273, kFormat, line, {q0.c_str(), word.c_str()});
      if (ok && dimCount > 0 && !AppendDimList(line, dims, 0)) ok = false, dimListFailed = true;
    } else if (ok) {
      ok = TemplateLine(271, kFormat, line, {q0.c_str(), word.c_str()});
      if (ok && dimCount > 0 && !AppendDimList(line, dims, 0)) ok = false, dimListFailed = true;
      // The width goes with every byte integer and fixed-width text, dimensioned or not.
      if (ok && ((type == 2048 && width == 1) || ((type == 3 || type == 4) && width != 0))) {
        std::string w;
        ok = TemplateLine(320, kFormat, w);
        line += " " + w + " " + Decimal(width);
      }
    }
    // A dimension list the server data manager refused is its own report; one that it did
    // not report must not pass for a definition.
    if (!ok && (!dimListFailed || ErrorCount() == before)) fail(kind::Bad, 60, 31);
    if (ok && !AppendLine(script, line)) ok = false, fail(kind::Bad, 60, 31);

    // formula: its first line with template 274, each further line continuing it
    if (ok && formula != nullptr) {
      std::vector<std::string> lines;
      if (!TextLines(formula, lines)) lines.clear();
      if (lines.empty()) lines.emplace_back();
      ok = TemplateLine(274, kFormat, line, {lines[0].c_str()});
      for (size_t i = 1; ok && i <= lines.size(); ++i) {
        if (i < lines.size()) line += "-";
        ok = AppendLine(script, line);
        if (i < lines.size()) line = lines[i];
      }
      if (!ok) fail(kind::Bad, 60, 32);
    }
    if (ok && n1 != n0) {
      ok = TemplateLine(275, kFormat, line, {q1.c_str()}) && AppendLine(script, line);
      if (!ok) fail(kind::Bad, 60, 33);
    }
    if (ok) {
      ok = TemplateLine(276, kFormat, line, {q0.c_str()}) && AppendLine(script, line);
      VARINFO *info = InfoOf<VARINFO>(var);
      for (int code = 1; ok && info && code <= 2; ++code) {
        const DM_DATA limit = code == 1 ? info->minimum : info->maximum;
        if (IsNA(limit)) continue;
        ok = TemplateLine(200, kFormat, line, {q0.c_str(), LimitNumber(limit), int32_t{code}}) &&
             AppendLine(script, line);
      }
      if (!ok) fail(kind::Bad, 60, 34);
    }
    if (ok) {
      HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
      if (xmit == nullptr) {
        fail(kind::Server, 43, 35);
      } else {
        script = nullptr;
        failed = kdm::Refused(xmit);
        (void)BDM_ObjDestroy(xmit);
      }
    }
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(f, 30), kClassCall, kSevInfo);
  }
  if (script != nullptr) (void)BDM_ObjDestroy(script);
  const int16_t s = status.Status();
  return failed && s < 1 ? int16_t{1} : s;
}

}  // namespace edm
