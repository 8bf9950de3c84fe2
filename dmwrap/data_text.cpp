// Values as text: the wrapper's own number form (10 significant digits, fixed notation for
// decimal exponents -1 to 9, otherwise one digit, the decimals and a three-digit exponent;
// trailing zeros cut, the point kept), integers in decimal, texts of handle values.
#include <kvbdm.h>
#include <kvdmwrap.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wrap.h"

namespace dmw {

namespace {

// Cuts the zeros after the last significant decimal; the point itself stays.
void CutZeros(std::string &s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
}

}  // namespace

std::string NumberText(double x) {
  if (x == 0) return "0.";  // negative zero too: it is no negative number
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.9e", x);  // rounded to 10 digits: the exponent after rounding
  const char *e = std::strchr(sci, 'e');
  if (e == nullptr) return sci;
  const int d = std::atoi(e + 1);
  if (d >= -1 && d <= 9) {
    char fixed[48];
    std::snprintf(fixed, sizeof fixed, "%.*f", 9 - d, x);
    std::string s(fixed);
    CutZeros(s);
    return s;
  }
  std::string mant(sci, static_cast<size_t>(e - sci));
  CutZeros(mant);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%03d", d < 0 ? '-' : '+', d < 0 ? -d : d);
  return mant + exp;
}

std::optional<std::string> DataToNarrow(DM_DATA value) {
  switch (DM_DataGetDataClass(value)) {
    case DM_DATACLASS_NAN:
      return std::string();
    case DM_DATACLASS_NUMBER:
      return NumberText(value);
    case DM_DATACLASS_LONG:
      return std::to_string(DM_DataToLong(value));
    case DM_DATACLASS_HANDLE: {
      const uint32_t h = DM_DataToHandle(value);
      if (h == 0) return std::nullopt;
      const uint16_t cls = DM_ObjGetClass(h);
      if (cls == DM_CLASS_TEXTLINE) return TextNarrow(h);
      if (cls == DM_CLASS_INDEXLIST) {
        const int32_t first = edm::IndexListGetNth(h, 0);
        if (first == 0) return std::nullopt;
        // A negative entry (NA, or a failed read) names no object.
        if (first < 0) return std::string();
        const uint32_t named = static_cast<uint32_t>(first);
        if (DM_IsObj(named) && DM_ObjGetClass(named) == DM_CLASS_TEXTLINE) return TextNarrow(named);
        return std::string();
      }
      return std::string();
    }
    default:
      return std::string();
  }
}

}  // namespace dmw

KVDMWRAP_API win::BSTR DMDataToText(DM_DATA value) {
  try {
    auto t = dmw::DataToNarrow(value);
    return t ? dmw::ToBstr(*t) : nullptr;
  } catch (...) {
    return nullptr;
  }
}
