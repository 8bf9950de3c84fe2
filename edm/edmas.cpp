// Module EDMAS: the interface of aggregation specifications. The unchecked layer reads and
// edits a specification or asks the aggregated object's class (slots 21 to 25) when the
// caller wants the inherited answer; the generic DM_Obj functions find or make an object's
// specification; the checked getters say that they are not supported.
#include "edmgen.h"
#include "objects.h"

namespace edm {
namespace {

// Answers questions about aggregation specifications and edits them. The unchecked functions read
// a specification's own values, or go through it to the aggregated object and ask that object's
// class through its slot table. Object functions accept a specification in place of the object,
// since EDM_ObjGetAggSpec gives a specification back as it is. Both editing functions end in Edit,
// which resolves the handle, settles where the labels come from and reports through the caller's
// StatusScope.
constexpr uint16_t kFidGetDim = 102;
constexpr uint16_t kFidGetLabel = 103;
constexpr uint16_t kFidGetNANCtrl = 104;
constexpr uint16_t kFidGetType = 105;
constexpr uint16_t kFidEdit = 106;
constexpr uint16_t kFidObjGetAggSpec = 107;
constexpr uint16_t kFidObjGetAggLabels = 108;
constexpr uint16_t kFidGetLabels = 111;
constexpr int32_t kLabelEntries = 8;
// The limit of the fill loop in EDM_AggSpecGetLabels, which therefore handles entries 0 to 6.
constexpr int32_t kInheritedEntries = 7;  // the caller's entry 7 is left as it is
constexpr int32_t kLabelChars = 101;

// The answer of every checked getter: not supported.
void ReportNotSupported(uint16_t functionId) {
  Report(kind::Rule, 53, Loc(functionId, 0), kClassInner, kSevInfo);
}

// The cast to DMAggSpecObj rests on the class check, so a record of another class gives null and
// is never read as a specification.
DMAggSpecObj *Spec(HANDLE_REC_struct *rec) {
  return IsClass(rec, DM_CLASS_AGGSPEC) ? static_cast<DMAggSpecObj *>(rec) : nullptr;
}

// The handle of a record, 0 for none.

int16_t Edit(uint32_t object, uint16_t type, DM_NANCTRL nanCtrl, HANDLE_REC_struct *labels,
             const char *labelText, bool labelsGiven, StatusScope &status) {
  HANDLE_REC_struct *rec = BDM_IsObj(object);
  // Create is 1 here, so the object's class is asked to make a specification if need be;
  // DM_ObjGetAggSpec passes 0 and only looks.
  DMAggSpecObj *spec = rec ? Spec(EDM_ObjGetAggSpec(rec, 1)) : nullptr;
  if (spec == nullptr) {
    ReportCheck(kind::Bad, 25, Loc(kFidEdit, 0));
    return status.RejectedStatus();
  }
  // Null labels alone are allowed and reach the specification as no labels. The flag separates
  // that case (handle 0) from a nonzero handle that led to no record.
  if (labelsGiven && labels == nullptr) {
    // A labels handle that names no object is refused, never read as anything else.
    ReportCheck(kind::Bad, 25, Loc(kFidEdit, 2));
    return status.RejectedStatus();
  }
  HANDLE_REC_struct *temporary = nullptr;
  // Label text is wrapped in a script on the specification's heap, which then stands in for the
  // labels record. That script lives only for the one edit call and is destroyed right after it.
  if (labelText != nullptr) {
    temporary = BDM_ScriptCreate(labelText, 0, spec->heap, 0, 0, 0);
    if (temporary == nullptr) {
      ReportCall(kind::Bad, 122, Loc(kFidEdit, 1));
      return status.RejectedStatus();
    }
    labels = temporary;
  }
  (void)spec->Edit(type, nanCtrl, labels);
  if (temporary != nullptr) (void)BDM_ObjDestroy(temporary);
  // The edit call's own result is dropped, so the outcome is whatever the status scope has seen.
  return status.Status();
}

}  // namespace
}  // namespace edm

using namespace edm;

// ---- checked ----------------------------------------------------------------------------------

KVEDM_API int16_t DM_IsAggSpec(uint32_t handle) {
  uint32_t slot = 0;
  const uint16_t task = BDM_HDecompose(handle, &slot);
  // Handle 0 is answered before the class is looked up, so it is no specification whatever its
  // slot holds.
  return handle != 0 && BDM_ObjGetClass(task, slot) == DM_CLASS_AGGSPEC ? 1 : 0;
}

KVEDM_API uint32_t DM_AggSpecGetDim(uint32_t) {
  ReportNotSupported(kFidGetDim);
  return 0;
}

KVEDM_API uint32_t DM_AggSpecGetLabel(uint32_t, uint16_t, int16_t) {
  ReportNotSupported(kFidGetLabel);
  return 0;
}

KVEDM_API uint32_t DM_AggSpecGetLabels(uint32_t, uint32_t, int16_t *) {
  ReportNotSupported(kFidGetLabels);
  return 0;
}

KVEDM_API DM_NANCTRL DM_AggSpecGetNANCtrl(uint32_t, int16_t) {
  ReportNotSupported(kFidGetNANCtrl);
  return -1;
}

KVEDM_API uint16_t DM_AggSpecGetType(uint32_t, int16_t) {
  ReportNotSupported(kFidGetType);
  return 0;
}

KVEDM_API uint32_t DM_ObjGetAggSpec(uint32_t object) {
  HANDLE_REC_struct *rec = BDM_IsObj(object);
  if (rec == nullptr) {
    ReportCheck(kind::Bad, 25, Loc(kFidObjGetAggSpec, 0));
    return 0;
  }
  return HandleOf(EDM_ObjGetAggSpec(rec, 0));
}

KVEDM_API uint32_t DM_ObjGetAggLabels(uint32_t object, uint32_t heapOrTask) {
  HANDLE_REC_struct *rec = BDM_IsObj(object);
  if (rec == nullptr) {
    ReportCheck(kind::Bad, 25, Loc(kFidObjGetAggLabels, 0));
    return 0;
  }
  const uint32_t heap = BDM_ObjDecodeHeap(heapOrTask);
  if (heap == 0) {
    ReportCheck(kind::Bad, 34, Loc(kFidObjGetAggLabels, 1));
    return 0;
  }
  HANDLE_REC_struct *labels = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  // The list starts with eight null entries, so the class slot called below gets a list with its
  // positions already in place.
  if (labels == nullptr || BDM_HandleListInsertNulls(labels, 0, kLabelEntries) != 0) {
    // Two failures share this report: 122 when the script could not be made, 94 when its null
    // entries could not be inserted. Only the second leaves a list to destroy.
    Report(kind::Bad, labels == nullptr ? 122 : 94, Loc(kFidObjGetAggLabels, 2), kClassCall, kSevInfo, kLibBDM);
    if (labels != nullptr) (void)BDM_ObjDestroy(labels);
    return 0;
  }
  if (EDM_ObjGetAggLabels(rec, labels) != 0) {
    (void)BDM_ObjDestroy(labels);
    // A nonzero result is not reported here. It only takes the new list away again, so the caller
    // gets either a filled list or 0.
    return 0;
  }
  return labels->handle;
}

KVEDM_API int16_t DM_ObjEditAggSpec(uint32_t object, uint16_t type, DM_NANCTRL nanCtrl, uint32_t labels) {
  StatusScope status;
  // A handle that names nothing also gives null here, which is why the flag passed to Edit is
  // taken from the handle itself.
  HANDLE_REC_struct *text = labels != 0 ? BDM_HndGetPtr(labels) : nullptr;
  return Edit(object, type, nanCtrl, text, nullptr, labels != 0, status);
}

KVEDM_API int16_t DM_ObjEditAggSpecText(uint32_t object, uint16_t type, DM_NANCTRL nanCtrl,
                                        const char *labels) {
  StatusScope status;
  return Edit(object, type, nanCtrl, nullptr, labels, false, status);
}

// ---- unchecked --------------------------------------------------------------------------------

KVEDM_API HANDLE_REC_struct *EDM_IsAggSpec(uint32_t handle) { return Spec(BDM_HndGetPtr(handle)); }

KVEDM_API HANDLE_REC_struct *EDM_AggSpecCreate(HANDLE_REC_struct *object, HANDLE_REC_struct *dim,
                                               uint16_t type, DM_NANCTRL nanCtrl,
                                               HANDLE_REC_struct *labels) {
  if (object == nullptr) return nullptr;
  auto *spec = new (TaskNumber(object->handle), 0) DMAggSpecObj(object, dim, type, nanCtrl, labels);
  if (spec == nullptr) return nullptr;
  // A constructor has no result, so success is read from the class the record ended up with. A
  // record without it is taken down in two steps, destructor first and then its storage.
  if (!IsClass(spec, DM_CLASS_AGGSPEC)) {
    spec->~DMAggSpecObj();
    DMObj::operator delete(spec);
    return nullptr;
  }
  return spec;
}

KVEDM_API HANDLE_REC_struct *EDM_AggSpecGetDim(HANDLE_REC_struct *spec) {
  DMAggSpecObj *s = Spec(spec);
  return s ? s->GetDim() : nullptr;
}

KVEDM_API HANDLE_REC_struct *EDM_AggSpecGetLabel(HANDLE_REC_struct *spec, uint16_t type, int16_t inherit) {
  DMAggSpecObj *s = Spec(spec);
  if (s == nullptr) return nullptr;
  if (inherit == 0) return s->GetLabel(type);
  // For a specification, the users field holds the aggregated object itself and not a list as it
  // does for a dimension. The slot gets that object together with the specification's dimension;
  // without an object or a slot the answer is null.
  auto slot = ClassSlot(s->users, &DM_CLASSOPS::ObjGetAggLabel);
  return slot && s->users ? slot(s->users, type, s->GetDim()) : nullptr;
}

KVEDM_API DM_NANCTRL EDM_AggSpecGetNANCtrl(HANDLE_REC_struct *spec, int16_t inherit) {
  DMAggSpecObj *s = Spec(spec);
  if (s == nullptr) return 2;
  if (inherit == 0) return s->GetNANCtrl();
  auto slot = ClassSlot(s->users, &DM_CLASSOPS::ObjGetAggNANCtrl);
  // The fallback 2 is the same for no specification, no aggregated object and a class without the
  // slot, so a caller cannot tell these apart.
  return slot && s->users ? slot(s->users, s->GetDim()) : 2;
}

KVEDM_API uint16_t EDM_AggSpecGetType(HANDLE_REC_struct *spec, int16_t inherit) {
  DMAggSpecObj *s = Spec(spec);
  if (s == nullptr) return 0;
  if (inherit == 0) return s->GetType();
  auto slot = ClassSlot(s->users, &DM_CLASSOPS::ObjGetAggType);
  return slot && s->users ? slot(s->users, s->GetDim()) : 0;
}

KVEDM_API HANDLE_REC_struct *EDM_AggSpecGetLabels(HANDLE_REC_struct *spec, HANDLE_REC_struct *labels,
                                                  int16_t *complete) {
  // Cleared first, so that the early return below reports an incomplete list.
  if (complete != nullptr) *complete = 0;
  DMAggSpecObj *s = Spec(spec);
  HANDLE_REC_struct *own = s ? s->GetLabels() : nullptr;
  // Without a list to fill, the specification's own labels are still returned.
  if (own == nullptr || labels == nullptr) return own;
  int16_t all = 1;
  for (int32_t i = 0; i < kInheritedEntries; ++i) {
    if (BDM_HandleListGetNth(labels, i) != nullptr) continue;
    HANDLE_REC_struct *line = BDM_TextGetTextLine(own, i);
    if (line == nullptr) {
      all = 0;
      continue;
    }
    char text[kLabelChars];
    if (BDM_TextLineExtractStr(line, text, sizeof text) != 0) {
      ReportCall(kind::Bad, 50, Loc(kFidGetLabels, 10));
      all = 0;
      continue;
    }
    if (BDM_TextReplaceStr(labels, i, text, 0) != 0) {
      ReportCall(kind::Bad, 62, Loc(kFidGetLabels, 11));
      all = 0;
    }
  }
  if (complete != nullptr) *complete = all;
  return own;
}

KVEDM_API HANDLE_REC_struct *EDM_ObjGetAggSpec(HANDLE_REC_struct *object, int16_t create) {
  if (object == nullptr) return nullptr;
  // A specification is its own answer, which lets callers pass either an object or its
  // specification.
  if (IsClass(object, DM_CLASS_AGGSPEC)) return object;
  auto slot = ClassSlot(object, &DM_CLASSOPS::ObjGetAggSpec);
  return slot ? slot(object, create, 0) : nullptr;
}

KVEDM_API int16_t EDM_ObjGetAggLabels(HANDLE_REC_struct *object, HANDLE_REC_struct *labels) {
  if (object == nullptr) return 1;
  HANDLE_REC_struct *dim = nullptr;
  // A specification passed as the object is replaced by the object it belongs to, and its
  // dimension narrows the question. For any other object the dimension stays null. The result 1
  // means no labels, on which DM_ObjGetAggLabels destroys its list.
  if (DMAggSpecObj *s = Spec(object)) {
    dim = s->GetDim();
    object = s->users;
    if (object == nullptr) return 1;
  }
  auto slot = ClassSlot(object, &DM_CLASSOPS::ObjGetAggLabels);
  return slot ? slot(object, dim, labels) : 1;
}
