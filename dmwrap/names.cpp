// Names and texts as automation strings: object names, whole texts, dimensions by name,
// element names one at a time and for a whole index list.
#include <kvbdm.h>
#include <kvdmwrap.h>
#include <kvedm.h>

#include "wrap.h"

using dmw::ScratchHeap;

using namespace dmw;

namespace {

// Element types whose elements have names the wrapper hands out.
bool NamedElementType(int16_t t) {
  return t == DM_ELTYPE_NAME || t == DM_ELTYPE_TEXT || t == DM_ELTYPE_COMPOSITE || t == DM_ELTYPE_INTEGER;
}

}  // namespace

namespace dmw {

// The lookup result is handed on only if it really is a dimension, so callers need to test for 0
// alone.
uint32_t DimNamed(const char *name, uint32_t task) {
  if (name == nullptr || task == 0) return 0;
  const uint32_t d = DM_ObjLookup(task, DM_CLASS_DIM, name, 0, 0);
  return DM_IsDim(d) ? d : 0;
}

// Fetches all names in one request as a script whose line i belongs to entry i. On failure out may
// hold the names read so far, so callers must drop it.
bool EntryNames(uint32_t list, std::vector<std::string> &out) {
  out.clear();
  const int32_t count = edm::IndexListGetCount(list);
  if (count <= 0) return false;
  ScratchHeap scratch(DM_ObjGetTask(list));
  if (scratch.get() == 0) return false;
  // The script is made on the scratch heap, so every return below releases it.
  const uint32_t names = edm::DimElGetNames(0, list, scratch.get());
  if (!DM_IsScript(names)) return false;
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Each line sized by its own length: a long name is never cut.
    const int32_t length = DM_TextGetLength(names, i, 1);
    // The length includes the terminator: "north" gives 6, is read into 6 bytes and cut back to 5.
    // An empty line gives 1 and passes as an empty name.
    if (length < 1) return false;
    std::string line(static_cast<size_t>(length), '\0');
    if (DM_TextExtractStr(names, i, 1, line.data(), length) != 0) return false;
    line.resize(static_cast<size_t>(length) - 1);
    out.push_back(std::move(line));
  }
  return true;
}

}  // namespace dmw

// An unnamed object gives an empty string, while null means failure, such as a slot other than 0
// or 1. The catch keeps C++ exceptions from leaving the exported function.
KVDMWRAP_API win::BSTR DMObjGetName(uint32_t object, int16_t slot) {
  try {
    auto name = ObjNameNarrow(object, slot);
    return name ? ToBstr(*name) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

KVDMWRAP_API win::BSTR DMGetText(uint32_t text) {
  try {
    auto t = TextNarrow(text);
    return t ? ToBstr(*t) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

KVDMWRAP_API uint32_t DMGethDim(const char *name, uint32_t task) {
  try {
    return DimNamed(name, task);
  } catch (...) {
    return 0;
  }
}

KVDMWRAP_API win::BSTR DMGetSVN(uint32_t object, int32_t n) {
  try {
    if (!DM_IsObj(object)) return nullptr;
    const uint32_t task = DM_ObjGetTask(object);
    if (task == 0) return nullptr;
    uint32_t dim = 0;
    const uint16_t cls = DM_ObjGetClass(object);
    if (cls == DM_CLASS_INDEXLIST) {
      dim = edm::IndexListGetDim(object);
      if (!DM_IsDim(dim)) return nullptr;
    } else if (cls == DM_CLASS_DIM) {
      dim = object;
    } else {
      return nullptr;
    }
    if (!NamedElementType(edm::DimGetElType(dim))) return nullptr;
    // n counts from 1. With n = 3, an index list gives the element stored at its entry 2, while a
    // dimension gives its own element 2.
    const int32_t element = cls == DM_CLASS_INDEXLIST ? edm::IndexListGetNth(object, n - 1) : n - 1;
    const uint32_t text = edm::DimElGetName(dim, element, task);
    if (text == 0) return nullptr;
    auto name = TextNarrow(text);
    // The name text was created on the task and would stay there; TextNarrow has already copied
    // it.
    DM_ObjDestroy(text);
    // Here an empty name counts as failure, unlike in DMObjGetName.
    if (!name || name->empty()) return nullptr;
    return ToBstr(*name);
  } catch (...) {
    return nullptr;
  }
}

KVDMWRAP_API int32_t DMGetSVNList(uint32_t, uint32_t list, CPtrArray *array) {
  try {
    if (array == nullptr) return 0;
    const int32_t count = edm::IndexListGetCount(list);
    // The caller's array must hold every entry: a smaller one is refused, never overrun.
    if (count <= 0 || array->GetSize() < count) return 0;
    std::vector<std::string> names;
    if (!EntryNames(list, names)) return 0;
    // All strings are made before the array is touched, so a failure leaves the caller's array as
    // it was. The reserve keeps push_back from reallocating, and so from throwing while strings
    // are held.
    std::vector<win::BSTR> made;
    made.reserve(names.size());
    for (const std::string &n : names) {
      win::BSTR b = ToBstr(n);
      if (b == nullptr) {
        for (win::BSTR m : made) win::SysFreeString(m);
        return 0;
      }
      made.push_back(b);
    }
    // From here the strings belong to the caller, since CPtrArray holds bare pointers and frees
    // nothing. Slots past the count keep their old contents.
    for (size_t i = 0; i < made.size(); ++i) array->SetAt(static_cast<INT_PTR>(i), made[i]);
    return 1;
  } catch (...) {
    return 0;
  }
}
