// Module OBJVAR: the class of variables and expressions. It builds and tears down variable
// records (the VARINFO block, private copies of the dimension and variable lists, the
// formula script, the private copy of a text extra value, the names, the user link to the
// DF) and answers the class operations the base data manager calls for variables.
#include <exception>

#include "edmgen.h"
#include "objclass.h"
#include "objects.h"
#include "objname.h"
#include "server.h"

namespace edm {
namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::OBJVAR, n); }

VARINFO *Info(const HANDLE_REC_struct *rec) { return InfoOf<VARINFO>(rec); }
Sources SourcesOf(HANDLE_REC_struct *rec) {
  return {EDM_VarGetDF(rec), EDM_VarGetDimList(rec), EDM_VarGetVarList(rec)};
}

bool IsExpression(const HANDLE_REC_struct *rec) {
  return (rec->classFlags & (DM_VARF_FORMULA | DM_VARF_EXPR)) == (DM_VARF_FORMULA | DM_VARF_EXPR);
}

// The object an extra value names when it is the private text line the constructor made:
// only such a line belongs to the variable (other handles are the caller's).
HANDLE_REC_struct *OwnedExtraLine(const VARINFO *info) {
  if (DM_DataGetDataClass(info->extra) != DM_DATACLASS_HANDLE) return nullptr;
  HANDLE_REC_struct *obj = BDM_IsObj(DM_PDataToHandle(&info->extra));
  if (!IsClass(obj, DM_CLASS_TEXTLINE) || !(obj->header & DM_OBJF_PRIVATE)) return nullptr;
  return obj;
}

void Teardown(DMVarObj *var) {
  if (VARINFO *info = Info(var)) {
    if (info->df != nullptr) {
      (void)BDM_ObjDropUser(info->df, var);
      info->df = nullptr;
    }
    for (HANDLE_REC_struct **owned : {&info->dimList, &info->varList, &info->formula}) {
      if (HANDLE_REC_struct *obj = *owned) {
        *owned = nullptr;
        (void)BDM_ObjDestroy(obj);
      }
    }
    if (HANDLE_REC_struct *line = OwnedExtraLine(info)) {
      info->extra = DM_DataFromNan(DM_NA_CODE);
      (void)BDM_ObjDestroy(line);
    }
  }
  if (var->header & DM_OBJF_VARIABLE) RemoveNames(var);
  ReleaseUsersAndHeapEntry(var);
  DestroyNameTexts(var);
}

uint16_t VarAuth(HANDLE_REC_struct *rec) { return EDM_VarGetAuth(rec); }
bool VarSendsToServer(HANDLE_REC_struct *rec) { return !IsExpression(rec); }
HANDLE_REC_struct *VarDatabase(HANDLE_REC_struct *rec) { return EDM_VarGetDB(rec); }
HANDLE_REC_struct *VarDirectoryDim(HANDLE_REC_struct *rec) {
  const int32_t *table = BDM_TaskGetTaskTable(TaskHandle(rec->handle));
  const uint32_t entry = table ? static_cast<uint32_t>(table[DM_TASKTABLE_VARDIM]) : 0;
  return entry ? EDM_IsDim(entry) : nullptr;  // no "_VARIABLES_": nobody is told
}

constexpr RenameProfile kVarRename{
    Site(50), 2, Site(61), DM_TASKMSG_VARRENAMED, true, VarAuth, VarSendsToServer, false, VarDatabase,
    VarDirectoryDim};

}  // namespace
}  // namespace edm

using namespace edm;

DMVarObj::DMVarObj(const VARINFO *info, HMHandle name0, HMHandle name1, const char *formula,
                   uint16_t classFlags, int16_t placeholder, int16_t notify)
    : DMObj() {
  if (!Build(info, name0, name1, formula, classFlags, placeholder, notify)) {
    Teardown(this);
    header = DM_CLASS_NONE;
  }
}

DMVarObj::~DMVarObj() { Teardown(this); }

bool DMVarObj::Build(const VARINFO *src, HMHandle name0, HMHandle name1, const char *formulaText,
                     uint16_t classFlags, int16_t placeholder, int16_t notify) {
  if (src == nullptr) {
    ReportCall(kind::Bad, 2, Site(3));
    FreeNameBlocks(name0, name1);
    return false;
  }
  // 1. header and class flags
  header = DM_CLASS_VAR | DM_OBJF_VARIABLE;
  this->classFlags = classFlags;

  // 2-3. the heap of the variable's task and its object list, then the names
  uint32_t task = DM_ObjGetTask(handle);
  if (task == 0) task = TaskHandle(handle);
  heap = BDM_ObjDecodeHeap(task);
  if (!JoinHeapAndName(this, name0, name1, notify, Site)) return false;

  // 4. the info block, without the caller's objects: those become private copies below
  const HMHandle block = AllocBlock(BDM_HeapGetHMHeap(heap), sizeof(VARINFO));
  if (block == 0) {
    Report(kind::Memory, 2, Site(3), kClassCall, kSevInfo);
    return false;
  }
  auto *info = static_cast<VARINFO *>(Heap_Lock(block));
  *info = *src;
  info->dimList = info->varList = info->formula = nullptr;
  info->df = nullptr;
  info->extra = DM_DataFromNan(DM_NA_CODE);
  data = block;

  // 5. dimension list
  bool ok = PrivateDimList(this, src->dimList, 0xC800, 0xC807, info->dimList, Site);

  // 6. variable list
  if (HANDLE_REC_struct *vars = src->varList; ok && vars != nullptr) {
    if (IsClass(vars, DM_CLASS_HANDLELIST) && placeholder == 0) {
      if ((info->varList = BDM_ObjCopy(vars, heap, 1, 0, DM_OBJF_PRIVATE, 0x1800, this)) == nullptr) {
        ReportCall(kind::Bad, 4, Site(8));
        ok = false;
      }
    } else if (HANDLE_REC_struct *list = BDM_HandleListCreate(DM_CLASS_VAR, 0x1800, DM_OBJF_PRIVATE, heap, handle, 0);
               list == nullptr) {
      ReportCall(kind::Bad, 33, Site(9));
      ok = false;
    } else {
      info->varList = list;
      if (IsClass(vars, DM_CLASS_HANDLELIST)) {
        bool selfPlaced = false;
        for (HANDLE_REC_struct *e : Entries(vars)) {
          if (e == nullptr) {
            if (selfPlaced) continue;
            e = this;  // the first empty entry stands for the new variable itself
            selfPlaced = true;
          }
          if (BDM_HandleListInsert(list, -1, e, 1) != 0) {
            ReportCall(kind::Bad, 41, Site(11));
            ok = false;
            break;
          }
        }
      } else if (BDM_HandleListInsert(list, -1, vars, 1) != 0) {
        ReportCall(kind::Bad, 41, Site(10));
        ok = false;
      }
    }
  }

  // 7. extra value: a text becomes a private copy of its first line, an empty one NA
  if (ok) {
    if (DM_PIsDataText(&src->extra)) {
      HANDLE_REC_struct *text = BDM_HndGetPtr(DM_PDataToHandle(&src->extra));
      HANDLE_REC_struct *line = IsClass(text, DM_CLASS_TEXTLINE) ? text : BDM_TextGetTextLine(text, 0);
      if (!IsClass(line, DM_CLASS_TEXTLINE) || BDM_TextLineGetLength(line) < 1) {
        info->extra = DM_DataFromNan(DM_NA_CODE);
      } else if (HANDLE_REC_struct *copy = BDM_ObjCopy(line, heap, 1, 0, DM_OBJF_PRIVATE, 0, this)) {
        (void)DM_PDataFromHandle(copy->handle, &info->extra);
      } else {
        ReportCall(kind::Bad, 4, Site(12));
        ok = false;
      }
    } else {
      info->extra = src->extra;
    }
  }

  // 8. formula
  if (ok && formulaText != nullptr) {
    if ((info->formula = BDM_ScriptCreate(formulaText, 0, heap, handle, DM_OBJF_PRIVATE, 0)) == nullptr) {
      ReportCall(kind::Bad, 122, Site(13));
      ok = false;
    } else {
      this->classFlags |= DM_VARF_FORMULA;
    }
  }

  // 9. the variable uses its DF (an expression: its database) for its whole life
  if (ok && src->df != nullptr) {
    if (BDM_ObjAddUser(src->df, this) != 0) {
      ReportCall(kind::Bad, 41, Site(14));  // the store says nothing of it
      ok = false;
    } else {
      info->df = src->df;
    }
  }

  Heap_Unlock(block);
  return ok;
}

DMVarObj *DMVarObj::Create(uint32_t task, const VARINFO *info, HMHandle name0, HMHandle name1,
                           const char *formula, uint16_t classFlags, int16_t placeholder,
                           int16_t notify) {
  DMVarObj *var = new (TaskNumber(task), -3) DMVarObj(info, name0, name1, formula, classFlags, placeholder, notify);
  return FinishCreate(var, DM_CLASS_VAR, name0, name1, Site(3));
}

// ---- class operations --------------------------------------------------------------------------

int16_t DMVarObj::ClassInit(uint32_t task, uint16_t) {
  return CreateNameDirectories(task, DM_CLASS_VAR, Site(60));
}

int16_t DMVarObj::ObjDestroy(HANDLE_REC_struct *rec) {
  return DestroyAs<DMVarObj>(rec, DM_CLASS_VAR);
}

int16_t DMVarObj::ObjIsRemappable(HANDLE_REC_struct *, uint32_t) { return 1; }

int16_t DMVarObj::ObjIsCopyable(HANDLE_REC_struct *rec, uint32_t heapValue, uint16_t) {
  return CopyableToOtherTask(rec, heapValue) && ObjIsRemappable(rec, heapValue) ? 1 : 0;
}

HANDLE_REC_struct *DMVarObj::ObjCopy(HANDLE_REC_struct *rec, uint32_t heapValue, int32_t, uint16_t,
                                     uint16_t, HANDLE_REC_struct *) {
  return CopyByRemap<DMVarObj>(rec, heapValue, Site(15));
}

HANDLE_REC_struct *DMVarObj::ObjRemap(HANDLE_REC_struct *rec, uint32_t heapValue, uint16_t severity) {
  return RemapWithDF(rec, heapValue, severity, Site(40));
}

int16_t DMVarObj::ObjDropSource(HANDLE_REC_struct *rec, HANDLE_REC_struct *source, int16_t query) {
  if (query) return (!BDM_IsObjLocked(rec) && !BDM_AreUsersLocked(rec)) ? 1 : 0;
  StatusScope status;
  const uint32_t cls = ClassOf(source);
  if (cls == DM_CLASS_DF || cls == DM_CLASS_DIM || cls == DM_CLASS_DB) {
    (void)BDM_ObjDestroy(rec);
  } else if (HANDLE_REC_struct *list = EDM_VarGetVarList(rec)) {
    const int32_t pos = BDM_HandleListLookup(list, 0, -1, source, 1);
    if (pos >= 0) (void)BDM_HandleListDelete(list, pos, 1, 1, 1);
  }
  return status.Status();
}

int32_t DMVarObj::ObjGetSrcCnt(uint32_t h, uint16_t filter) {
  HANDLE_REC_struct *rec = EDM_IsVar(h);
  return rec ? CountSources(SourcesOf(rec), filter) : 0;
}

uint32_t DMVarObj::ObjGetSrcList(uint32_t h, uint16_t filter, uint32_t heapValue) {
  HANDLE_REC_struct *rec = EDM_IsVar(h);
  return rec ? ListSources(SourcesOf(rec), filter, heapValue, Site, 30) : 0;
}

int16_t DMVarObj::ObjSetName(uint32_t h, DM_SLTYPE slot, HMHandle nameBlock, int16_t notify) {
  return RenameObject(kVarRename, h, slot, nameBlock, notify);
}

int32_t DMVarObj::ObjGetSize(HANDLE_REC_struct *rec, int16_t deep) {
  return ObjectSize<DMVarObj>(rec, deep, [&](auto add) {
    VARINFO *info = Info(rec);
    if (info == nullptr) return;
    if (DM_DataGetDataClass(info->extra) == DM_DATACLASS_HANDLE) {
      HANDLE_REC_struct *t = BDM_IsObj(DM_PDataToHandle(&info->extra));
      if (IsClass(t, DM_CLASS_TEXTLINE) || (IsClass(t, DM_CLASS_HANDLELIST) && t->classFlags == DM_TEXT_CLASSFLAGS))
        add(t, 1);
    }
    add(info->dimList, 1);
    add(info->varList, 1);
    add(info->formula, 1);
  });
}

int16_t DMVarObj::ObjDimUpdate(uint32_t h, uint32_t dimHandle, int32_t oldPos, int32_t newPos,
                               int16_t notify) {
  return UpdatePairedListUsers(h, dimHandle, oldPos, newPos, notify, Site(20));
}

uint32_t DMVarObj::ObjGetViewList(uint32_t h, uint32_t viewList, uint16_t viewId, int32_t value) {
  HANDLE_REC_struct *rec = BDM_HndGetPtr(h);
  if (rec == nullptr || !WalkStep(rec, viewId)) return viewList;
  try {
    for (HANDLE_REC_struct *list : {EDM_VarGetVarList(rec), EDM_VarGetDimList(rec)})
      for (HANDLE_REC_struct *e : Entries(list))
        if (e != nullptr)
          if (uint32_t v = BDM_ObjGetViews(e->handle, viewList, viewId, value)) viewList = v;
  } catch (const std::exception &) {
  }
  return viewList;
}

HANDLE_REC_struct *DMVarObj::ObjGetDF(HANDLE_REC_struct *rec) { return InfoField(rec, &VARINFO::df, nullptr); }

KVEDM_API void EDM_VarInstallClass(void) { InstallClass<DMVarObj>(DM_CLASS_VAR); }
