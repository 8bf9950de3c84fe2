// Shared state of the selection library: one record per selection in the object store
// (class 19), its dimension and the copy of its definition kept here by handle.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include <dm_object.h>

namespace ddm {

struct SelInfo {
  uint32_t dim = 0;
  uint32_t def = 0;  // the selection's own copy of its definition
};

struct State {
  std::unordered_map<uint32_t, SelInfo> sels;
  int32_t failCreate = 0, failEvaluate = 0, failDestroy = 0;
  bool takeOver = false;
  std::string lastScript;
};

State &S();
// Counts down a fault hook; true when this call is the one to fail.
bool Trip(int32_t &counter);
// The live selection record of a handle, or null.
HANDLE_REC_struct *SelRecord(uint32_t handle);
SelInfo *InfoOf(uint32_t handle);
// A text's lines joined by line feeds; false when it is no text.
bool TextOf(uint32_t text, std::string &out);

}  // namespace ddm
