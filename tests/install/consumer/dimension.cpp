// A C++ client of the installed data manager: a task opens a database on the embedded
// server, defines a dimension there and reads it back through the accessors. Exits 0 when
// every step gave what it should.
#include <kvbdm.h>
#include <kvedm.h>
#include <kvkdm.h>

#include <cstdio>
#include <cstring>

static int Check(bool ok, const char *what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  return ok ? 0 : 1;
}

int main() {
  int failures = 0;
  const uint32_t task = DM_TaskCreate();
  failures += Check(task != 0, "DM_TaskCreate");
  const uint32_t db = KDM_DBCreate(task, "CONSUMER");
  failures += Check(db != 0, "KDM_DBCreate on the embedded server");
  HANDLE_REC_struct *df = KDM_IsDF(DM_DFAttach(db, "SALES", 0, 0, 0));
  failures += Check(df != nullptr, "DM_DFAttach");
  if (failures != 0) return 1;

  DIMINFO info{};
  info.owner = df;
  info.elementType = DM_ELTYPE_TEXT;
  info.auth = 0xFFFF;
  info.authMask = 0xFFFF;
  const uint32_t heap = BDM_ObjDecodeHeap(task);
  DMDimObj *dim = DMDimObj::Create(heap, &info, BDM_NameCopy("REGION", heap, 0),
                                   BDM_NameCopy("Region", heap, 1), DM_DIMF_SERVER, 0);
  failures += Check(dim != nullptr, "a dimension REGION in the task");
  if (dim == nullptr) return 1;
  failures += Check(EDM_DimDefineAtServer(dim, EDM_DimGetDF(dim), EDM_DimGetElType(dim),
                                          EDM_DimGetBaseList(dim)) == 0,
                    "REGION defined at the server");
  HANDLE_REC_struct *back = EDM_IsDim(dim->handle);
  failures += Check(back == dim, "EDM_IsDim finds it by its handle");
  failures += Check(back != nullptr && EDM_DimGetElType(back) == DM_ELTYPE_TEXT && EDM_DimGetDF(back) == df,
                    "its element type and DF read back");
  failures += Check(DM_TaskDestroy(task) == 0, "DM_TaskDestroy");
  return failures == 0 ? 0 : 1;
}
