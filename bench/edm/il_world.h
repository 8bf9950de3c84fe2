// What the index-list benchmarks share: a clock for sides that time only their own part of
// the work (kvbench::PairedSeconds; making and destroying lists stays out of the times), and
// a task with a database and an integer dimension of n elements on an embedded server of its
// own.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <kvbdm.h>
#include <kvedm.h>
#include <kvkdm.h>

#include "../paired_ratio.h"

namespace ilbench {

// Seconds since the clock was made.
struct Clock {
  kvbench::Clock::time_point start = kvbench::Clock::now();
  double Seconds() const { return kvbench::Seconds(start, kvbench::Clock::now()); }
};

struct World {
  uint32_t task = 0, heap = 0;
  HANDLE_REC_struct *dim = nullptr;
  std::string dimName;  // unique in the process: a move's script is routed by its dimension
  World(const char *name, int32_t n) {
    // A server of its own each time: a run may be repeated, and the server keeps its dimension.
    static int serial = 0;
    dimName = "BIG" + std::to_string(serial);
    const std::string server = std::string(name) + "_" + std::to_string(serial++);
    task = DM_TaskCreate();
    heap = BDM_ObjDecodeHeap(task);
    HANDLE_REC_struct *df = KDM_IsDF(DM_DFAttach(KDM_DBCreate(task, server.c_str()), "BENCH", 0, 0, 0));
    DIMINFO info{};
    info.owner = df;
    info.elementType = DM_ELTYPE_INTEGER;
    info.auth = info.authMask = 0xFFFF;
    dim = DMDimObj::Create(heap, &info, BDM_NameCopy(dimName.c_str(), heap, 0), BDM_NameCopy(dimName.c_str(), heap, 1),
                           DM_DIMF_SERVER, 0);
    if (dim == nullptr || EDM_DimDefineAtServer(dim, df, DM_ELTYPE_INTEGER, nullptr) != 0) std::abort();
    HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
    const std::string add = "ELEMENT ADD " + dimName + " '" + std::to_string(n) + "'";
    BDM_ScriptInsertStr(script, -1, add.c_str(), 0);
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_DFGetDB(df), script, 0, 0, heap, 0, 0);
    if (x == nullptr) std::abort();
    BDM_ObjDestroy(x);
    static_cast<DIMINFO *>(Heap_GetAddress(dim->data))->elementCount = n;
  }
  ~World() { DM_TaskDestroy(task); }
  World(const World &) = delete;
  World &operator=(const World &) = delete;
};

}  // namespace ilbench
