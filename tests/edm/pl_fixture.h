// What the paired-list tests stand on: the index-list fixture's server dimensions (PRODUCT
// with 5 elements, REGION with 10), a server variable over both, a composite dimension over
// both, handle lists of dimensions, dimension-less index lists of positions, and readers of
// a paired list's pairs.
#pragma once
#include <initializer_list>

#include "il_fixture.h"

namespace edmtest {

using Positions = std::vector<int32_t>;

class PlTest : public IlTest {
 protected:
  void SetUp() override {
    IlTest::SetUp();
    dims = DimList({dim5, dim10}, DM_LIST_POSITIONAL);
    var = EDM_IsVar(DM_VarCreate(df->handle, "SALESV", nullptr, 3072, dims->handle, nullptr, 0, 0, 0,
                                 DM_DataFromNan(DM_NA_CODE), DM_DataFromNan(DM_NA_CODE), 0));
    ASSERT_NE(var, nullptr) << testing::PrintToString(Errors());
    comp = DirDim("COMP", dims);
    ASSERT_NE(comp, nullptr);
    // The class directories and the variable's users list exist from the first list on.
    BDM_ObjDestroy(Make(var, Idx({0, 0}), 0));
    Clear();
  }

  // A handle list of dimensions with the given list flags.
  HANDLE_REC_struct *DimList(std::initializer_list<HANDLE_REC_struct *> entries, uint16_t flags = 0) {
    HANDLE_REC_struct *l = BDM_HandleListCreate(DM_CLASS_DIM, flags, 0, heap, 0, 0);
    for (HANDLE_REC_struct *e : entries) BDM_HandleListInsert(l, -1, e, 0);
    return l;
  }

  // A dimension-less index list of positions.
  HANDLE_REC_struct *Idx(Positions entries, uint16_t flags = DM_LIST_POSITIONAL | DM_LIST_NAALLOWED) {
    return List(nullptr, flags, std::move(entries));
  }

  static Positions Pairs(HANDLE_REC_struct *pl) {
    Positions out;
    const int32_t n = EDM_PairedListGetCount(pl);
    for (int32_t i = 0; i < n; ++i) out.push_back(EDM_PairedListGetNthIndex(pl, i));
    return out;
  }
  static std::vector<HANDLE_REC_struct *> DimsOf(HANDLE_REC_struct *pl) {
    std::vector<HANDLE_REC_struct *> out;
    HANDLE_REC_struct *hl = EDM_PairedListGetHL(pl);
    for (int32_t i = 0; i < BDM_HandleListGetCount(hl); ++i) out.push_back(BDM_HandleListGetNth(hl, i));
    return out;
  }
  HANDLE_REC_struct *HeapRec() const { return BDM_HndGetPtr(heap); }

  // A paired list through the unchecked layer in the task's heap.
  HANDLE_REC_struct *Make(HANDLE_REC_struct *source, HANDLE_REC_struct *il, uint16_t flags) {
    return EDM_PairedListCreate(source, il, flags, HeapRec());
  }

  HANDLE_REC_struct *dims = nullptr;  // PRODUCT, REGION (positional)
  HANDLE_REC_struct *var = nullptr;   // SALESV over PRODUCT and REGION
  HANDLE_REC_struct *comp = nullptr;  // a composite over PRODUCT and REGION
};

}  // namespace edmtest
