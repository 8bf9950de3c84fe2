// Module EDMVAR1: expressions. The server describes every expression of a text in one
// query; each valid one becomes an expression variable named "_EXPR" and the next number of
// the process's counter.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "edmgen.h"
#include "objclass.h"
#include "objects.h"
#include "server.h"
#include "var_common.h"
#include "var_work.h"

using namespace edm;

namespace {

// The one state of the variable modules: the number of the next expression name. It only
// grows and is shared by every task; unsigned, so that it never overflows into undefined
// behaviour.
std::atomic<uint32_t> g_nextExpression{1};

constexpr uint16_t f = 96;

// Destroys a handle list of dimensions that a reply's registration gave (a single dimension
// stays: it is registered in the task).
void DropDimList(HANDLE_REC_struct *dims) {
  if (IsClass(dims, DM_CLASS_HANDLELIST)) (void)BDM_ObjDestroy(dims);
}

HANDLE_REC_struct *DescribeAndCreate(HANDLE_REC_struct *db, const char *text, uint32_t heap, int16_t notify) {
  HANDLE_REC_struct *script = nullptr;
  if (FormulaDescribeScript(text, nullptr, &script, f, heap) != 0 || script == nullptr) return nullptr;
  const bool several = BDM_TextGetCount(script) > 4;
  HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    ReportCall(kind::Server, 43, Loc(f, 20));
    return nullptr;
  }
  HANDLE_REC_struct *data = kdm::ReplyData(xmit);
  HANDLE_REC_struct *list = nullptr;
  if (several && (list = BDM_HandleListCreate(DM_CLASS_VAR, 0xA000, 0, heap, 0, 0)) == nullptr) {
    ReportCall(kind::Bad, 33, Loc(f, 21));
    (void)BDM_ObjDestroy(xmit);
    return nullptr;
  }
  HANDLE_REC_struct *made = nullptr;
  int madeCount = 0;
  int32_t pos = 0;
  bool inStep = true;
  for (const std::string &piece : SplitPieces(text)) {
    HANDLE_REC_struct *expr = nullptr;
    ExprDescription d;
    if (inStep && FormulaParseReply(db, data, f, &pos, d, inStep) == 0 && d.valid) {
      expr = EDM_ExprCreate(db, piece.c_str(), d.type, d.storage, d.dims, heap, kLibEDM, Loc(f, 50), notify);
    }
    DropDimList(d.dims);
    if (expr != nullptr) {
      made = expr;
      ++madeCount;
    }
    if (list == nullptr) {
      if (expr == nullptr) break;
      continue;
    }
    // One entry per piece: a piece that gave no expression leaves its entry empty.
    if (BDM_HandleListInsert(list, -1, expr, 1) != 0) {
      ReportCall(kind::Bad, 41, Loc(f, 24));
      (void)BDM_ObjDestroy(list);
      list = nullptr;
      made = nullptr;
      break;
    }
  }
  (void)BDM_ObjDestroy(xmit);
  if (list != nullptr && madeCount == 0) {
    (void)BDM_ObjDestroy(list);
    list = nullptr;
  }
  HANDLE_REC_struct *result = list ? list : made;
  if (notify && result != nullptr)
    (void)BDM_ObjTaskMsg(TaskHandle(db->handle), list ? DM_TASKMSG_VARSCREATED : DM_TASKMSG_VARCREATED, 0,
                         result->handle, 0);
  return result;
}

}  // namespace

KVEDM_API HANDLE_REC_struct *EDM_ExprCreate(HANDLE_REC_struct *db, const char *text, int16_t type, int32_t storage,
                                            HANDLE_REC_struct *dims, uint32_t heap, uint16_t library, uint16_t base,
                                            int16_t notify) {
  if (db == nullptr) return nullptr;
  try {
    char name[24];
    std::snprintf(name, sizeof name, "_EXPR%.4u", g_nextExpression.fetch_add(1));
    HMHandle name0 = BDM_NameCopy(name, heap, -1);
    if (name0 == 0) {
      Report(kind::Bad, 29, base, kClassCall, kSevInfo, library);
      return nullptr;
    }
    HMHandle name1 = BDM_NameCopy(NameBlockText(name0).c_str(), heap, -1);
    if (name1 == 0) {
      Heap_Free(name0);
      Report(kind::Bad, 29, static_cast<uint16_t>(base + 1), kClassCall, kSevInfo, library);
      return nullptr;
    }
    VARINFO info{};
    info.minimum = info.maximum = info.extra = NAValue();
    info.dimList = dims;
    info.df = db;
    info.auth = info.authMask = 0xFFFF;
    info.dbObjClass = -1;
    info.dataType = type;
    info.storage = storage;
    info.width = 1;
    return DMVarObj::Create(TaskHandle(db->handle), &info, name0, name1, text, DM_VARF_FORMULA | DM_VARF_EXPR, 0,
                            notify);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, base, kClassCall, kSevInfo, library);
    return nullptr;
  }
}

KVEDM_API uint32_t DM_ExprCreate(uint32_t dbHandle, const char *text, int16_t notify) {
  try {
    HANDLE_REC_struct *db = kdm::DBOfHandle(dbHandle);
    if (db == nullptr) return ReportCheck(kind::Bad, 16, Loc(f, 0)), 0u;
    if (text == nullptr || *text == '\0') return ReportCheck(kind::Bad, 27, Loc(f, 1)), 0u;
    HANDLE_REC_struct *result = DescribeAndCreate(db, text, BDM_ObjGetHeap(TaskHandle(dbHandle)), notify);
    if (result == nullptr) {
      Report(kind::Rule, 49, Loc(f, 2), kClassInner, kSevError);
      return 0;
    }
    return result->handle;
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(f, 2), kClassCall, kSevInfo);
    return 0;
  }
}
