// Dispatch of the aggregation slots (21-25) through the object table: an empty slot of an
// object's class, or a class outside the table, is answered by the default record.
#include "edm_fixture.h"
#include "objects.h"

namespace {
using namespace edmtest;

HANDLE_REC_struct *OwnAggSpec(HANDLE_REC_struct *obj, int16_t, int32_t) { return obj; }

class EdmDispatch : public EdmTest {};

TEST_F(EdmDispatch, EmptySlotFallsBackToTheDefaultRecord) {
  const DM_CLASSOPS *table = BDM_GetObjTable();
  HANDLE_REC_struct *p = Probe();  // the probe class leaves every aggregation slot empty
  EXPECT_EQ(edm::ClassSlot(p, &DM_CLASSOPS::ObjGetAggSpec), table[0].ObjGetAggSpec);
  EXPECT_EQ(edm::ClassSlot(p, &DM_CLASSOPS::ObjGetAggType), table[0].ObjGetAggType);

  DM_CLASSOPS own{};
  own.ObjGetAggSpec = OwnAggSpec;
  BDM_ClassInit(DM_CLASS_TEST2, &own);
  p->header = DM_CLASS_TEST2 | DM_OBJF_PRIVATE;  // flags do not change the class
  EXPECT_EQ(edm::ClassSlot(p, &DM_CLASSOPS::ObjGetAggSpec), &OwnAggSpec);
  EXPECT_EQ(edm::ClassSlot(p, &DM_CLASSOPS::ObjGetAggLabel), table[0].ObjGetAggLabel);
  p->header = DM_CLASS_TEST2 | 0x10000;  // bits 16-31 set: of no class
  EXPECT_EQ(edm::ClassRecord(p), &table[0]);
  EXPECT_EQ(edm::ClassSlot(p, &DM_CLASSOPS::ObjGetAggSpec), table[0].ObjGetAggSpec);
  p->header = kProbeClass;
  BDMTest_ClearClass(DM_CLASS_TEST2);
  BDM_ObjDestroy(p);
}

}  // namespace
