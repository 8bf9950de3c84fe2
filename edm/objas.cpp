// Module OBJAS: the aggregation specification class. A specification belongs to the object
// it describes (the users field), names the dimension it aggregates over and, once labels
// are given, a label block holding that dimension and a text of eight label entries, one
// per aggregation type bit. The class answers destroy and size; its record is installed at
// start-up so that destroying a specification never hands the dimension's record to the
// heap manager as if it were a block.
#include <array>

#include "edmgen.h"
#include "objects.h"

namespace edm {
namespace {

constexpr uint16_t kFid = fid::OBJAS;
constexpr uint16_t Site(uint16_t n) { return Loc(kFid, n); }

// Class flag word bits beside the aggregation type.
constexpr uint16_t kTypeBits = 0x80FF;
constexpr uint16_t kNanCtrl1 = 0x1000;
constexpr uint16_t kNanCtrl0 = 0x2000;
constexpr uint16_t kNanBits = kNanCtrl1 | kNanCtrl0;
constexpr uint16_t kHasLabelBlock = 0x4000;
constexpr uint16_t kKeepType = 0xFFFF;
constexpr int32_t kLabelEntries = 8;
constexpr int32_t kLabelChars = 101;

// What the data word names once the specification has labels.
struct LabelBlock {
  HANDLE_REC_struct *dim;
  HANDLE_REC_struct *labels;  // text of eight entries, owned by the specification
};

LabelBlock *BlockOf(const HANDLE_REC_struct *rec) {
  if ((rec->classFlags & kHasLabelBlock) == 0 || rec->data == 0) return nullptr;
  return static_cast<LabelBlock *>(Heap_GetAddress(rec->data));
}

bool IsText(const HANDLE_REC_struct *rec) {
  return IsClass(rec, DM_CLASS_HANDLELIST) && rec->classFlags == DM_TEXT_CLASSFLAGS;
}

// The label entry of an aggregation type, or -1 for a type that has none.
int32_t AggLabelEntry(uint16_t type) {
  static constexpr std::array<uint16_t, kLabelEntries> kTypes = {2, 4, 8, 16, 32, 64, 128, 0x8000};
  for (int32_t i = 0; i < kLabelEntries; ++i)
    if (kTypes[static_cast<size_t>(i)] == type) return i;
  return -1;
}

}  // namespace
}  // namespace edm

using namespace edm;

DMAggSpecObj::DMAggSpecObj(HANDLE_REC_struct *object, HANDLE_REC_struct *dim, uint16_t type,
                           DM_NANCTRL nanCtrl, HANDLE_REC_struct *labels)
    : DMObj() {
  header = DM_CLASS_AGGSPEC | DM_OBJF_OWNED | DM_OBJF_PRIVATE;
  classFlags = static_cast<uint16_t>(type & kTypeBits);
  if (nanCtrl == 1) classFlags |= kNanCtrl1;
  if (nanCtrl == 0) classFlags |= kNanCtrl0;
  users = object;
  data = reinterpret_cast<uintptr_t>(dim);
  heap = object->heap;
  BDM_IncCount(TaskNumber(heap), DM_CLASS_AGGSPEC);
  // Without its class the creator sees a failed construction; the destructor undoes the rest.
  if (labels != nullptr && Edit(kKeepType, -1, labels) != 0) header = DM_CLASS_NONE;
}

DMAggSpecObj::~DMAggSpecObj() {
  if (LabelBlock *block = BlockOf(this)) {
    HANDLE_REC_struct *text = block->labels;
    block->labels = nullptr;
    if (text != nullptr) (void)BDM_ObjDestroy(text);
  } else {
    // The data word is the dimension's record, which is not ours to release.
    data = 0;
  }
  classFlags &= static_cast<uint16_t>(~kHasLabelBlock);
  BDM_DecCount(TaskNumber(heap), DM_CLASS_AGGSPEC);
  // The aggregated object is no users list of ours.
  users = nullptr;
}

int16_t DMAggSpecObj::ObjDestroy(HANDLE_REC_struct *rec) {
  StatusScope status;
  if (!IsClass(rec, DM_CLASS_AGGSPEC)) return 1;
  auto *spec = static_cast<DMAggSpecObj *>(rec);
  spec->~DMAggSpecObj();
  DMObj::operator delete(spec);
  return status.Status();
}

int32_t DMAggSpecObj::ObjGetSize(HANDLE_REC_struct *rec, int16_t deep) {
  if (rec == nullptr) return 0;
  int32_t size = static_cast<int32_t>(sizeof(DMAggSpecObj));
  if (LabelBlock *block = BlockOf(rec)) {
    size += Heap_AllocSize(rec->data);
    if (deep && block->labels != nullptr) {
      const int32_t labels = BDM_ObjGetSize(block->labels, 1);
      if (labels > 0) size += labels;
    }
  }
  return size;
}

HANDLE_REC_struct *DMAggSpecObj::GetDim() {
  if (LabelBlock *block = BlockOf(this)) return block->dim;
  if (classFlags & kHasLabelBlock) return nullptr;
  return reinterpret_cast<HANDLE_REC_struct *>(data);
}

uint16_t DMAggSpecObj::GetType() { return static_cast<uint16_t>(classFlags & kTypeBits); }

DM_NANCTRL DMAggSpecObj::GetNANCtrl() {
  if (classFlags & kNanCtrl1) return 1;
  if (classFlags & kNanCtrl0) return 0;
  return 2;
}

HANDLE_REC_struct *DMAggSpecObj::GetLabels() {
  LabelBlock *block = BlockOf(this);
  return block ? block->labels : nullptr;
}

HANDLE_REC_struct *DMAggSpecObj::GetLabel(uint16_t type) {
  HANDLE_REC_struct *labels = GetLabels();
  const int32_t entry = AggLabelEntry(type);
  if (labels == nullptr || entry < 0) return nullptr;
  HANDLE_REC_struct *label = BDM_HandleListGetNth(labels, entry);
  if (IsClass(label, DM_CLASS_TEXTLINE) || IsText(label)) return label;
  return nullptr;
}

int16_t DMAggSpecObj::Edit(uint16_t type, DM_NANCTRL nanCtrl, HANDLE_REC_struct *labels) {
  StatusScope status;
  const bool overItself = GetDim() == users;

  if (IsText(labels) && BDM_TextGetCount(labels) >= 1) {
    HANDLE_REC_struct *own = GetLabels();
    if (own == nullptr) {
      own = BDM_ScriptCreate(nullptr, 0, heap, handle, DM_OBJF_OWNED | DM_OBJF_PRIVATE, 0);
      if (own == nullptr) {
        ReportCall(kind::Bad, 122, Site(0));
        return status.Status();
      }
      if (BDM_HandleListInsertNulls(own, 0, kLabelEntries) != 0) {
        ReportCall(kind::Bad, 94, Site(1));
        (void)BDM_ObjDestroy(own);
        return status.Status();
      }
      const HMHandle blockHandle = AllocBlock(BDM_HeapGetHMHeap(heap), sizeof(LabelBlock));
      auto *block = blockHandle ? static_cast<LabelBlock *>(Heap_GetAddress(blockHandle)) : nullptr;
      if (block == nullptr) {
        if (blockHandle) Heap_Free(blockHandle);
        ReportCall(kind::Memory, 2, Site(2));
        (void)BDM_ObjDestroy(own);
        return status.Status();
      }
      block->dim = reinterpret_cast<HANDLE_REC_struct *>(data);
      block->labels = own;
      data = blockHandle;
      classFlags |= kHasLabelBlock;
    }
    const int32_t lines = BDM_TextGetCount(labels);
    for (int32_t i = 0; i < lines && i < kLabelEntries; ++i) {
      HANDLE_REC_struct *line = BDM_TextGetTextLine(labels, i);
      if (line == nullptr) continue;
      char text[kLabelChars];
      if (BDM_TextLineExtractStr(line, text, sizeof text) != 0) {
        ReportCall(kind::Bad, 55, Site(3));
        continue;
      }
      int16_t replaced = 0;
      if (text[0] != '\0')
        replaced = BDM_TextReplaceStr(own, i, text, 0);
      else if (!overItself)
        replaced = BDM_TextReplaceStr(own, i, nullptr, 0);
      if (replaced != 0) ReportCall(kind::Bad, 62, Site(4));
    }
  }

  if (type != kKeepType && type != GetType() && !(type == 1 && overItself))
    classFlags = static_cast<uint16_t>((type & kTypeBits) | (classFlags & 0x7F00));

  if ((nanCtrl == 0 || nanCtrl == 1) && nanCtrl != GetNANCtrl()) {
    classFlags &= static_cast<uint16_t>(~kNanBits);
    classFlags |= nanCtrl == 1 ? kNanCtrl1 : kNanCtrl0;
  }
  return status.Status();
}

KVEDM_API void EDM_AggSpecInstallClass(void) {
  DM_CLASSOPS ops{};
  ops.ObjDestroy = DMAggSpecObj::ObjDestroy;
  ops.ObjGetSize = DMAggSpecObj::ObjGetSize;
  (void)BDM_ClassInit(DM_CLASS_AGGSPEC, &ops);
}
