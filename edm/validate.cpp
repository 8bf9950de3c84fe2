// Structural checks of kvedm's objects, for tests: what every dimension, variable and index
// list record must hold between calls. Null when sound, else the reason.
#include "edmgen.h"
#include "il_entry_index.h"
#include "objects.h"

using namespace edm;

namespace {

// ValidateDim and ValidateVar call this only after testing the list for null, since a dimension
// without a base list or a variable without dimensions is sound.
bool IsList(const HANDLE_REC_struct *r) { return IsClass(r, DM_CLASS_HANDLELIST); }

// True when the object's list of users holds the given record. A null object, or one that has no
// users list, counts as not used, so the caller reports it instead of reading through null.
bool Uses(HANDLE_REC_struct *object, HANDLE_REC_struct *user) {
  return object && object->users && BDM_HandleListLookup(object->users, 0, -1, user, 0) >= 0;
}

// The name of slot 0 is the text line at the object's handle + 1, that of slot 1 the one at handle
// + 2. A text and its directory entry must agree; a negative class index means no entry.
const char *ValidateNames(HANDLE_REC_struct *rec) {
  if (!BDM_IsTextLine(rec->handle + 1) && DM_ObjGetClassIndex(rec->handle, 0) >= 0)
    return "slot-0 name entered without its text";
  // Lengths up to 1 pass without a directory entry, so an unnamed object is sound.
  if (DM_ObjGetClassIndex(rec->handle, 0) < 0 && DM_TextLineGetLength(rec->handle + 1) > 1)
    return "slot-0 name text not in its directory";
  if (DM_ObjGetClassIndex(rec->handle, 1) < 0 && DM_TextLineGetLength(rec->handle + 2) > 1)
    return "slot-1 name text not in its directory";
  return nullptr;
}

const char *ValidateDim(HANDLE_REC_struct *rec) {
  const DIMINFO *info = InfoOf<DIMINFO>(rec);
  // The block's size is tested before any field is read, because a shorter block would be read
  // past its end by the checks below.
  if (info == nullptr || Heap_AllocSize(rec->data) < sizeof(DIMINFO)) return "dimension without its info block";
  if (info->owner == nullptr) return "dimension without an owner";
  const bool server = IsClass(info->owner, DM_CLASS_DF);
  if (server != ((rec->classFlags & DM_DIMF_SERVER) != 0)) return "server flag does not match the owner";
  // The two flags must be opposites: a dimension of a DF may not be private, and one owned by a
  // directory must be. Equal values therefore mean a mismatch in either direction.
  if (server == ((rec->header & DM_OBJF_PRIVATE) != 0)) return "private flag does not match the owner";
  if (!server && !IsClass(info->owner, DM_CLASS_DIRECTORY)) return "owner is neither a DF nor a directory";
  if (server && !Uses(info->owner, rec)) return "server dimension is not a user of its DF";
  if (info->baseList != nullptr && !IsList(info->baseList)) return "base list is not a handle list";
  if (info->baseList != nullptr && !(rec->classFlags & DM_DIMF_BASELIST)) return "base list without its flag";
  for (HANDLE_REC_struct *b : Entries(info->baseList))
    if (!IsClass(b, DM_CLASS_DIM)) return "base list holds something that is not a dimension";
  return ValidateNames(rec);
}

const char *ValidateVar(HANDLE_REC_struct *rec) {
  const VARINFO *info = InfoOf<VARINFO>(rec);
  if (info == nullptr || Heap_AllocSize(rec->data) < sizeof(VARINFO)) return "variable without its info block";
  if (!(rec->header & DM_OBJF_VARIABLE)) return "variable without its header flag";
  if (info->dimList && !IsList(info->dimList)) return "dimension list is not a handle list";
  if (info->varList && !IsList(info->varList)) return "variable list is not a handle list";
  for (HANDLE_REC_struct *d : Entries(info->dimList))
    if (!IsClass(d, DM_CLASS_DIM)) return "dimension list holds something that is not a dimension";
  if (info->formula && !(rec->classFlags & DM_VARF_FORMULA)) return "formula without the formula flag";
  if (info->df && !Uses(info->df, rec)) return "variable is not a user of its DF";
  // Only a handle in extra can be checked against an object; values of other data classes pass as
  // they are.
  if (DM_DataGetDataClass(info->extra) == DM_DATACLASS_HANDLE) {
    HANDLE_REC_struct *t = BDM_IsObj(DM_PDataToHandle(&info->extra));
    if (t == nullptr) return "extra value names no object";
  }
  return ValidateNames(rec);
}

}  // namespace

// Gives the first broken rule found and looks no further, so one record may need several runs
// until null comes back.
KVEDM_API const char *EDM_TestValidate(uint32_t handle) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(handle);
  if (rec == nullptr) return "no object";
  switch (ClassOf(rec)) {
    case DM_CLASS_DIM: return ValidateDim(rec);
    case DM_CLASS_VAR: return ValidateVar(rec);
    case DM_CLASS_INDEXLIST: return edm::il::ValidateEntryIndex(rec);
    default: return "not an object of kvedm";
  }
}
