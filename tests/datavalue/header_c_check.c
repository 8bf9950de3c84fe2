/* The interface header used from C: values made, passed and classified through the
 * exported functions, with the bits checked. Returns 0, or the number of the first failed
 * check. */
#include <stdint.h>
#include <string.h>

#include "kvdmdata.h"

static DM_DATA value_of(uint64_t bits) {
  DM_DATA d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

static uint64_t bits_of(DM_DATA d) {
  uint64_t b;
  memcpy(&b, &d, sizeof b);
  return b;
}

int kvdmdata_c_check(void) {
  DM_DATA out;
  DM_DATA d = DM_DataFromLong(-1);
  if (bits_of(d) != UINT64_C(0x7FF8FFFFFFFF0800)) return 1;
  if (DM_DataToLong(d) != -1 || DM_DataGetDataClass(d) != DM_DATACLASS_LONG) return 2;
  d = DM_DataFromNan(DM_NA_CODE);
  if (bits_of(d) != UINT64_C(0x7FF8000000000010) || DM_DataToNan(d) != DM_NA_CODE) return 3;
  if (DM_PDataFromNan(0x8005, &out) != &out || DM_PDataToNan(&out) != 0x7805) return 4;
  d = value_of(UINT64_C(0x7FF8004000011403));
  if (DM_DataGetDataClass(d) != DM_DATACLASS_HANDLE || DM_DataGetDataType(d) != 0x0403) return 5;
  d = value_of(UINT64_C(0xFFF8000000000000)); /* the x86-64 default NaN */
  if (DM_DataGetDataClass(d) != DM_DATACLASS_NAN || DM_DataGetDataType(d) != 0x7800) return 6;
  if (DM_IsDataData(d) != 1 || DM_IsDataNumeric(d) != 0) return 7;
  if (DM_PDataGetDataClass(0) != 0 || DM_PIsDataData(0) != 1 || DM_PDataToLong(0) != INT32_MIN)
    return 8;
  if (DMD_GetAPIVersion() != 4) return 9;
  return 0;
}
