// Data values: the shared 8-byte `DM_DATA` type and the exports of kvdmdata, which codes
// longs and missing-value codes into values, reads them back and classifies any value.
// Every library of the system codes values through this header, so that the layout is
// defined once. A value is an IEEE-754 double whose bits are the interface: a value whose
// exponent bits are all ones carries a kind word in bits 0-15 (long, object handle or
// missing-value code), a 32-bit payload in bits 16-47 and a top word in bits 48-63.
// Values are only ever copied and looked at as raw 64-bit patterns (std::bit_cast), never
// run through floating-point arithmetic or comparison, so that every NaN payload survives.
// Never build this library or its callers with -ffast-math or -ffinite-math-only.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
#define KVDMDATA_API extern "C" __attribute__((visibility("default")))
#else
#define KVDMDATA_API extern __attribute__((visibility("default")))
#endif

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "data values carry NaN payloads: do not build with -ffast-math or -ffinite-math-only"
#endif

// The 8-byte data value: a little-endian IEEE-754 double. Passing and returning it by value
// keeps every bit on x86-64 and AArch64 (it travels in a vector register, untouched).
typedef double DM_DATA;

// Data classes (a signed int; 0 means none of these, and is the class of a null pointer).
#define DM_DATACLASS_NUMBER (-3)  // an ordinary number (exponent bits not all ones)
#define DM_DATACLASS_LONG (-2)    // a 32-bit integer in bits 16-47, kind word 0x0800-0x0BFF
#define DM_DATACLASS_HANDLE (-4)  // an object handle, kind word 0x1000-0x17FF
#define DM_DATACLASS_NAN (-30)    // a missing-value code, kind word below 0x0800 or bit 15 set

// Data types (16-bit unsigned), derived from the class: numbers and longs have these two;
// a handle has its object's type (0-0x07FF); a missing-value code has its code
// (0x7800-0x7FFF); class 0 has type 0. The same numbers are the data types of decimal and
// integer variables.
#define DM_DATATYPE_NUMBER 0x0C00
#define DM_DATATYPE_LONG 0x0800

// Missing-value codes are the data types 0x7800-0x7FFF. NA (known to be missing) counts as
// data; every code from DM_NODATA_CODE up is not data, and DM_NODATA_CODE is what a call
// returns where it has no value.
#define DM_NA_CODE 0x7810
#define DM_NODATA_CODE 0x7C00

// ---- Value forms -------------------------------------------------------------------------
// None of these fails, allocates or reports errors; all may be called from any thread.

// The interface version of this library: always 4.
KVDMDATA_API uint16_t DMD_GetAPIVersion(void);

// A long value holding v: top word 0x7FF8, payload v, kind word 0x0800.
KVDMDATA_API DM_DATA DM_DataFromLong(int32_t v);

// A missing-value value holding code c: top word 0x7FF8, payload 0, kind word c & 0x87FF.
// A code 0x7800-0x7FFF reads back unchanged; a code with bit 15 set reads back as
// 0x7800 | (c & 0x000F); other bits of c are lost (0x0010 reads back as NA 0x7810).
KVDMDATA_API DM_DATA DM_DataFromNan(uint16_t c);

// The class of d: DM_DATACLASS_NUMBER, _LONG, _HANDLE, _NAN, or 0 for an unknown kind
// (kind words 0x0C00-0x0FFF and 0x1800-0x7FFF). Infinities and the processor's default NaN
// (kind word 0) are missing-value code 0x7800.
KVDMDATA_API int DM_DataGetDataClass(DM_DATA d);

// The data type of d (see above).
KVDMDATA_API uint16_t DM_DataGetDataType(DM_DATA d);

// The long that d holds; 0x80000000 (INT32_MIN) when d is not a long. A long INT32_MIN
// therefore reads back the same as "not a long".
KVDMDATA_API int32_t DM_DataToLong(DM_DATA d);

// The missing-value code of d (its data type when that is 0x7800 or more), else
// DM_NODATA_CODE.
KVDMDATA_API uint16_t DM_DataToNan(DM_DATA d);

// 0 when d is not data (data type & 0x7C00 == 0x7C00), else 1. NA, numbers, longs,
// handles and unknown kinds are data.
KVDMDATA_API int DM_IsDataData(DM_DATA d);

// 1 when d is a number or a long, else 0.
KVDMDATA_API int DM_IsDataNumeric(DM_DATA d);

// ---- Pointer forms -----------------------------------------------------------------------
// Behave as the value forms; only these can be given a null pointer.

// Stores a long v in *out; returns out (null, writing nothing, for a null out).
KVDMDATA_API DM_DATA *DM_PDataFromLong(int32_t v, DM_DATA *out);

// Stores the missing-value code c in *out; returns out (null, writing nothing, for a null out).
KVDMDATA_API DM_DATA *DM_PDataFromNan(uint16_t c, DM_DATA *out);

// As DM_DataGetDataClass; 0 for a null p.
KVDMDATA_API int DM_PDataGetDataClass(const DM_DATA *p);

// As DM_DataGetDataType; 0 for a null p.
KVDMDATA_API uint16_t DM_PDataGetDataType(const DM_DATA *p);

// As DM_DataToLong; 0x80000000 for a null p.
KVDMDATA_API int32_t DM_PDataToLong(const DM_DATA *p);

// As DM_DataToNan; DM_NODATA_CODE for a null p.
KVDMDATA_API uint16_t DM_PDataToNan(const DM_DATA *p);

// As DM_IsDataData; 1 for a null p (a missing value is treated as data).
KVDMDATA_API int DM_PIsDataData(const DM_DATA *p);

// As DM_IsDataNumeric; 0 for a null p.
KVDMDATA_API int DM_PIsDataNumeric(const DM_DATA *p);

#ifdef __cplusplus
#include <bit>
#include <limits>

static_assert(sizeof(DM_DATA) == 8 && std::numeric_limits<DM_DATA>::is_iec559,
              "DM_DATA must be an 8-byte IEEE-754 double");

// The coding itself, as constexpr functions on raw bit patterns. The exports above are
// built from these, so callers that inline them (the object store codes handle values
// with them) get exactly the library's results. Nothing here is exported.
namespace kvdmdata {

inline constexpr uint16_t kApiVersion = 4;        // DMD_GetAPIVersion
inline constexpr uint16_t kTopWord = 0x7FF8;       // top word of every value made here
inline constexpr uint16_t kKindLong = 0x0800;      // kind word of a long
inline constexpr uint16_t kKindHandle = 0x1000;    // kind word of a handle, | object type
inline constexpr uint16_t kHandleTypeMask = 0x07FF;
inline constexpr int32_t kNotALong = INT32_MIN;    // DM_DataToLong of a value not a long

constexpr uint64_t Bits(DM_DATA d) { return std::bit_cast<uint64_t>(d); }
constexpr DM_DATA FromBits(uint64_t b) { return std::bit_cast<DM_DATA>(b); }

constexpr uint16_t KindWord(uint64_t b) { return static_cast<uint16_t>(b); }
constexpr uint32_t Payload(uint64_t b) { return static_cast<uint32_t>(b >> 16); }
constexpr uint16_t TopWord(uint64_t b) { return static_cast<uint16_t>(b >> 48); }

// A value made here: top word 0x7FF8, the payload and the kind word.
constexpr uint64_t MakeBits(uint32_t payload, uint16_t kind) {
  return uint64_t{kTopWord} << 48 | uint64_t{payload} << 16 | kind;
}

// A number unless exponent bits 52-62 are all ones, i.e. (top word & 0x7FF0) != 0x7FF0;
// tested with the sign shifted out, which compiles to one compare.
constexpr bool IsNumberBits(uint64_t b) { return (b << 1) < (uint64_t{0x7FF} << 53); }

namespace detail {
// A non-number's class and type depend only on its kind word's top six bits (bit 15
// included). The tables are indexed by the kind word's high byte, row i covering the kind
// words i << 8 up to (i << 8) | 0xFF (so four rows alike for each six bits): one
// instruction picks that byte out. A classification reads the row of the value's kind
// word, whatever the value is, and the number test then picks between that row and the
// number's constant with a conditional move: no result depends on a branch, so that a mix
// of kinds costs no mispredictions, and the whole test is a handful of instructions.
constexpr unsigned RowOf(uint64_t b) { return static_cast<uint8_t>(b >> 8); }
constexpr int ClassOfRow(unsigned row) {
  const unsigned top = row >> 2;  // the kind word's top six bits
  if (top < 2 || top >= 32) return DM_DATACLASS_NAN;  // below 0x0800, or bit 15 set
  if (top == 2) return DM_DATACLASS_LONG;             // 0x0800-0x0BFF
  if (top == 4 || top == 5) return DM_DATACLASS_HANDLE;  // 0x1000-0x17FF
  return 0;
}
// The type word is (kind & mask) | bits: the low half of a rule holds the mask, the high half
// the bits.
inline constexpr uint32_t kNumberTypeRule = uint32_t{DM_DATATYPE_NUMBER} << 16;
constexpr uint32_t TypeRuleOfRow(unsigned row) {
  switch (ClassOfRow(row)) {
    case DM_DATACLASS_LONG: return uint32_t{DM_DATATYPE_LONG} << 16;
    case DM_DATACLASS_HANDLE: return 0x07FF;                          // the object type
    case DM_DATACLASS_NAN: return row >= 128 ? 0x7800u << 16 | 0x000F  // bit 15: 0x7800 | low four bits
                                            : 0x7800u << 16 | 0x07FF;  // below 0x0800: the word | 0x7800
    default: return 0;
  }
}
struct Tables {
  signed char classOf[256];
  uint32_t typeRule[256];
};
constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned row = 0; row < 256; ++row) {
    t.classOf[row] = static_cast<signed char>(ClassOfRow(row));
    t.typeRule[row] = TypeRuleOfRow(row);
  }
  return t;
}
inline constexpr Tables kTables = MakeTables();
// All ones when c holds, else 0.
constexpr uint32_t MaskOf(bool c) { return 0u - static_cast<uint32_t>(c); }
}  // namespace detail

constexpr int ClassOfBits(uint64_t b) {
  const int ofKind = detail::kTables.classOf[detail::RowOf(b)];
  return IsNumberBits(b) ? DM_DATACLASS_NUMBER : ofKind;
}

constexpr uint16_t TypeOfBits(uint64_t b) {
  const uint32_t ofKind = detail::kTables.typeRule[detail::RowOf(b)];
  // A mask rather than a choice: the compiler makes a choice between these two a branch.
  const uint32_t rule = ofKind ^ ((ofKind ^ detail::kNumberTypeRule) & detail::MaskOf(IsNumberBits(b)));
  return static_cast<uint16_t>((KindWord(b) & rule) | rule >> 16);
}

constexpr uint64_t LongBits(int32_t v) { return MakeBits(static_cast<uint32_t>(v), kKindLong); }
constexpr uint64_t NanBits(uint16_t code) { return MakeBits(0, code & 0x87FF); }

// The selections below are masks, not branches. A long is a non-number of kind word
// 0x0800-0x0BFF.
constexpr bool IsLongBits(uint64_t b) { return !IsNumberBits(b) & ((KindWord(b) >> 10) == 2); }
constexpr int32_t LongOfBits(uint64_t b) {
  uint32_t isLong = detail::MaskOf(IsLongBits(b));
  return static_cast<int32_t>((Payload(b) & isLong) | (static_cast<uint32_t>(kNotALong) & ~isLong));
}
constexpr uint16_t NanOfBits(uint64_t b) {
  uint32_t type = TypeOfBits(b);
  uint32_t isCode = detail::MaskOf(type >= 0x7800);
  return static_cast<uint16_t>((type & isCode) | (uint32_t{DM_NODATA_CODE} & ~isCode));
}
constexpr bool IsDataBits(uint64_t b) { return (TypeOfBits(b) & 0x7C00) != 0x7C00; }
// Numbers and longs; every non-number of kind word 0x0800-0x0BFF is a long.
constexpr bool IsNumericBits(uint64_t b) { return IsNumberBits(b) | ((KindWord(b) >> 10) == 2); }

// The handle coding that the object store uses (it owns the handle exports): the handle in
// the payload, kind word 0x1000 | object type, top word 0x7FF8.
constexpr uint64_t HandleBits(uint32_t handle, uint16_t objectType) {
  return MakeBits(handle, kKindHandle | (objectType & kHandleTypeMask));
}
constexpr uint32_t HandleOfBits(uint64_t b) { return Payload(b); }

}  // namespace kvdmdata

// Inline forms for optimised C++ callers: a classification in a loop then costs a few bit
// tests instead of a call into the shared library. These definitions are only ever
// inlined (gnu_inline never emits them); every call that is not inlined, every address
// taken and every caller built with KVDMDATA_NO_INLINE reaches the exported functions,
// which are built from the same constexpr coding and give the same results.
#if !defined(KVDMDATA_BUILD) && !defined(KVDMDATA_NO_INLINE)
#define KVDMDATA_INLINE_FORM extern "C" inline __attribute__((gnu_inline))
KVDMDATA_INLINE_FORM uint16_t DMD_GetAPIVersion(void) { return kvdmdata::kApiVersion; }
KVDMDATA_INLINE_FORM DM_DATA DM_DataFromLong(int32_t v) {
  return kvdmdata::FromBits(kvdmdata::LongBits(v));
}
KVDMDATA_INLINE_FORM DM_DATA DM_DataFromNan(uint16_t c) {
  return kvdmdata::FromBits(kvdmdata::NanBits(c));
}
KVDMDATA_INLINE_FORM int DM_DataGetDataClass(DM_DATA d) {
  return kvdmdata::ClassOfBits(kvdmdata::Bits(d));
}
KVDMDATA_INLINE_FORM uint16_t DM_DataGetDataType(DM_DATA d) {
  return kvdmdata::TypeOfBits(kvdmdata::Bits(d));
}
KVDMDATA_INLINE_FORM int32_t DM_DataToLong(DM_DATA d) {
  return kvdmdata::LongOfBits(kvdmdata::Bits(d));
}
KVDMDATA_INLINE_FORM uint16_t DM_DataToNan(DM_DATA d) {
  return kvdmdata::NanOfBits(kvdmdata::Bits(d));
}
KVDMDATA_INLINE_FORM int DM_IsDataData(DM_DATA d) {
  return kvdmdata::IsDataBits(kvdmdata::Bits(d)) ? 1 : 0;
}
KVDMDATA_INLINE_FORM int DM_IsDataNumeric(DM_DATA d) {
  return kvdmdata::IsNumericBits(kvdmdata::Bits(d)) ? 1 : 0;
}
KVDMDATA_INLINE_FORM DM_DATA *DM_PDataFromLong(int32_t v, DM_DATA *out) {
  if (out == nullptr) return nullptr;
  *out = kvdmdata::FromBits(kvdmdata::LongBits(v));
  return out;
}
KVDMDATA_INLINE_FORM DM_DATA *DM_PDataFromNan(uint16_t c, DM_DATA *out) {
  if (out == nullptr) return nullptr;
  *out = kvdmdata::FromBits(kvdmdata::NanBits(c));
  return out;
}
KVDMDATA_INLINE_FORM int DM_PDataGetDataClass(const DM_DATA *p) {
  return p == nullptr ? 0 : kvdmdata::ClassOfBits(kvdmdata::Bits(*p));
}
KVDMDATA_INLINE_FORM uint16_t DM_PDataGetDataType(const DM_DATA *p) {
  return p == nullptr ? 0 : kvdmdata::TypeOfBits(kvdmdata::Bits(*p));
}
KVDMDATA_INLINE_FORM int32_t DM_PDataToLong(const DM_DATA *p) {
  return p == nullptr ? kvdmdata::kNotALong : kvdmdata::LongOfBits(kvdmdata::Bits(*p));
}
KVDMDATA_INLINE_FORM uint16_t DM_PDataToNan(const DM_DATA *p) {
  return p == nullptr ? DM_NODATA_CODE : kvdmdata::NanOfBits(kvdmdata::Bits(*p));
}
KVDMDATA_INLINE_FORM int DM_PIsDataData(const DM_DATA *p) {
  return p == nullptr ? 1 : (kvdmdata::IsDataBits(kvdmdata::Bits(*p)) ? 1 : 0);
}
KVDMDATA_INLINE_FORM int DM_PIsDataNumeric(const DM_DATA *p) {
  return p == nullptr ? 0 : (kvdmdata::IsNumericBits(kvdmdata::Bits(*p)) ? 1 : 0);
}
#undef KVDMDATA_INLINE_FORM
#endif
#endif  // __cplusplus
