// Module EDMDIM: reading texts, reply values and a dimension's database (see edmdim.h).
#include <kvdmdata.h>

#include "edmdim.h"
#include "server.h"

namespace edm {

// False means no text could be read; an empty text is a success with an empty string.
bool TextString(HANDLE_REC_struct *text, std::string &out) {
  out.clear();
  if (text == nullptr) return false;
  // The length counts the terminating null: "abc" gives 4, four bytes are extracted and the string
  // is then cut to 3.
  const int32_t length = BDM_TextGetLength(text, 0, -1);
  if (length < 1) return false;
  out.resize(static_cast<size_t>(length));
  if (BDM_TextExtractStr(text, 0, -1, out.data(), length) != 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(length - 1));
  return true;
}

std::string LineString(uint32_t handle) {
  std::string s;
  if (HANDLE_REC_struct *line = BDM_IsTextLine(handle)) (void)TextString(line, s);
  return s;
}

// Only the lower bound is checked here; an index past the end shows as a failing
// BDM_DataListGetNth.
bool ValueAt(HANDLE_REC_struct *list, int32_t i, DM_DATA &out) {
  return list != nullptr && i >= 0 && BDM_DataListGetNth(list, i, &out) == 0;
}

HANDLE_REC_struct *ValueObject(const DM_DATA &value) {
  const uint32_t h = DM_PDataToHandle(&value);
  return h ? BDM_HndGetPtr(h) : nullptr;
}

HANDLE_REC_struct *DimDatabase(HANDLE_REC_struct *dim) { return kdm::DFGetDB(EDM_DimGetDF(dim)); }
bool DimConnected(HANDLE_REC_struct *dim) { return kdm::DBConnected(DimDatabase(dim)); }

}  // namespace edm
