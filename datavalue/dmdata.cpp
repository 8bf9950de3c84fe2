// The exports of kvdmdata: thin wrappers over the constexpr coding in kvdmdata.h, in the
// value form and the pointer form (the header's inline forms are the same wrappers). Values are read and written only as 64-bit patterns;
// nothing here touches floating-point arithmetic, allocates, or can fail.
#include "kvdmdata.h"

using namespace kvdmdata;

// The documented codings, checked where the exports are built.
static_assert(LongBits(-1) == 0x7FF8FFFFFFFF0800);
static_assert(NanBits(DM_NA_CODE) == 0x7FF8000000000010);
static_assert(NanBits(DM_NODATA_CODE) == 0x7FF8000000000400);
static_assert(NanBits(0x8005) == 0x7FF8000000008005 && NanOfBits(NanBits(0x8005)) == 0x7805);
static_assert(ClassOfBits(0xFFF8000000000000) == DM_DATACLASS_NAN);  // x86-64 default NaN
static_assert(TypeOfBits(0x7FF0000000000000) == 0x7800);             // +infinity
static_assert(ClassOfBits(HandleBits(0x00400001, 0x403)) == DM_DATACLASS_HANDLE);

KVDMDATA_API uint16_t DMD_GetAPIVersion(void) { return kApiVersion; }

// ---- value forms ----

KVDMDATA_API DM_DATA DM_DataFromLong(int32_t v) { return FromBits(LongBits(v)); }

KVDMDATA_API DM_DATA DM_DataFromNan(uint16_t c) { return FromBits(NanBits(c)); }

KVDMDATA_API int DM_DataGetDataClass(DM_DATA d) { return ClassOfBits(Bits(d)); }

KVDMDATA_API uint16_t DM_DataGetDataType(DM_DATA d) { return TypeOfBits(Bits(d)); }

KVDMDATA_API int32_t DM_DataToLong(DM_DATA d) { return LongOfBits(Bits(d)); }

KVDMDATA_API uint16_t DM_DataToNan(DM_DATA d) { return NanOfBits(Bits(d)); }

KVDMDATA_API int DM_IsDataData(DM_DATA d) { return IsDataBits(Bits(d)) ? 1 : 0; }

KVDMDATA_API int DM_IsDataNumeric(DM_DATA d) { return IsNumericBits(Bits(d)) ? 1 : 0; }

// ---- pointer forms ----
// A null destination is refused without writing: the callers' null checks rely on the
// result being the pointer they passed.

KVDMDATA_API DM_DATA *DM_PDataFromLong(int32_t v, DM_DATA *out) {
  if (out == nullptr) return nullptr;
  *out = FromBits(LongBits(v));
  return out;
}

KVDMDATA_API DM_DATA *DM_PDataFromNan(uint16_t c, DM_DATA *out) {
  if (out == nullptr) return nullptr;
  // A long 0 with its kind word replaced by the code: payload 0, top word 0x7FF8.
  *out = FromBits(NanBits(c));
  return out;
}

KVDMDATA_API int DM_PDataGetDataClass(const DM_DATA *p) {
  return p == nullptr ? 0 : ClassOfBits(Bits(*p));
}

KVDMDATA_API uint16_t DM_PDataGetDataType(const DM_DATA *p) {
  return p == nullptr ? 0 : TypeOfBits(Bits(*p));
}

KVDMDATA_API int32_t DM_PDataToLong(const DM_DATA *p) {
  return p == nullptr ? kNotALong : LongOfBits(Bits(*p));
}

KVDMDATA_API uint16_t DM_PDataToNan(const DM_DATA *p) {
  return p == nullptr ? DM_NODATA_CODE : NanOfBits(Bits(*p));
}

KVDMDATA_API int DM_PIsDataData(const DM_DATA *p) {
  return p == nullptr ? 1 : (IsDataBits(Bits(*p)) ? 1 : 0);
}

KVDMDATA_API int DM_PIsDataNumeric(const DM_DATA *p) {
  return p == nullptr ? 0 : (IsNumericBits(Bits(*p)) ? 1 : 0);
}
