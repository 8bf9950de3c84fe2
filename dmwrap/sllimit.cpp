// DMMakeSLLimit: the KV_SLLIMIT script of an index list's element names.
#include <kvbdm.h>
#include <kvdmwrap.h>

#include "wrap.h"

using namespace dmw;

KVDMWRAP_API win::BSTR DMMakeSLLimit(uint32_t list, int16_t mode, int32_t *overflow) {
  try {
    if (overflow == nullptr) return nullptr;
    *overflow = 0;
    const uint32_t dim = edm::IndexListGetDim(list);
    if (dim == 0) return nullptr;
    auto name = ObjNameNarrow(dim, 0);
    if (!name || name->empty()) return nullptr;
    const int32_t count = edm::IndexListGetCount(list);
    if (count < 0) return nullptr;
    std::vector<std::string> names;
    if (count > 0) {
      if (!EntryNames(list, names) || names.size() != static_cast<size_t>(count)) return nullptr;
      for (std::string &n : names) n = EscapeLiteral(n);
    }
    // The dimension name goes inside a literal too: escaped by the same rule.
    const std::string dimText = count > 0 ? EscapeLiteral(*name) : *name;
    std::string script;
    switch (BuildSLLimit(dimText, mode, names, script)) {
      case SLResult::Ok:
        return ToBstr(script);
      case SLResult::Overflow:
        *overflow = 1;
        return nullptr;
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}
