// What the files of module EDMDIM share: the function ids of the dimension functions (their
// location codes), reading a dimension's names and texts, sending a one-script command to
// a dimension's database, and reading values of a reply.
#pragma once
#include <cstdint>
#include <string>

#include <kvbdm.h>
#include <kvdmdata.h>

#include "edmgen.h"
#include "objects.h"

namespace edm {

namespace fid {
constexpr uint16_t DimDeregister = 4;
constexpr uint16_t DimDestroy = 5;
constexpr uint16_t DimElDelete = 6;
constexpr uint16_t DimElGetName = 7;
constexpr uint16_t DimElInsert = 8;
constexpr uint16_t DimElLookup = 9;
constexpr uint16_t DimElSetName = 10;
constexpr uint16_t DimGetAuth = 11;
constexpr uint16_t DimGetBaseList = 12;
constexpr uint16_t DimGetCount = 13;
constexpr uint16_t DimGetDF = 14;
constexpr uint16_t DimElDeleteAll = 15;
constexpr uint16_t DimGetElType = 16;
constexpr uint16_t DimElGetNames = 17;
constexpr uint16_t DimGetVarList = 20;
constexpr uint16_t DimRegister = 23;
constexpr uint16_t DimSetAuth = 25;
constexpr uint16_t DimUpdateAdd = 26;
}  // namespace fid

inline DIMINFO *DimInfo(const HANDLE_REC_struct *dim) { return InfoOf<DIMINFO>(dim); }
inline bool IsPrivateDim(const HANDLE_REC_struct *dim) { return dim && (dim->header & DM_OBJF_PRIVATE) != 0; }

// The whole text of a text or text line (its lines joined by line feeds); false when it is
// neither.
bool TextString(HANDLE_REC_struct *text, std::string &out);
// The text of the line at `handle` (a dimension's name texts are handle + 1 and + 2); ""
// when there is none.
std::string LineString(uint32_t handle);

// Value i of a data list into `out`; false when there is none.
bool ValueAt(HANDLE_REC_struct *list, int32_t i, DM_DATA &out);
// The object a handle value names, or null.
HANDLE_REC_struct *ValueObject(const DM_DATA &value);

// The database a server dimension's commands go to (its DF's), or null.
HANDLE_REC_struct *DimDatabase(HANDLE_REC_struct *dim);
// True when that database is connected.
bool DimConnected(HANDLE_REC_struct *dim);

}  // namespace edm
