// Module EDMDIM: registration. Brings dimensions that exist at the server into a task by
// name: the names the task knows are taken as they are, the others are described by the
// server in one query and built as DMDimObj records, each composite after its bases (which
// register through the same road, to a bounded depth, so that a cyclic description can
// never recurse without end).
#include <cstring>
#include <exception>
#include <string>

#include "edmdim.h"
#include "names_text.h"
#include "server.h"

using namespace edm;

namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::DimRegister, n); }
// Composite bases nest this deep at most; deeper (or cyclic) descriptions are refused.
constexpr int kMaxNesting = 8;

struct Registration {
  uint32_t db;
  uint32_t taskHandle;
  uint16_t taskNo;
  uint32_t heap;
  HANDLE_REC_struct *dbRec;
};

uint32_t Register(uint32_t db, const char *names, int16_t notify, int depth);

// The name as the store keeps it for a lookup: upper-cased ASCII.
std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void ReleaseTexts(DM_DIMDESCRIPTION &d) {
  (void)BDM_ObjDestroy(d.baseText);
  (void)BDM_ObjDestroy(d.name1Text);
  (void)BDM_ObjDestroy(d.dfText);
  (void)BDM_ObjDestroy(d.typeText);
  d.baseText = d.name1Text = d.dfText = d.typeText = nullptr;
}

std::string BlockString(HMHandle block) {
  const char *p = block ? static_cast<const char *>(Heap_GetAddress(block)) : nullptr;
  return p ? std::string(p, strnlen(p, Heap_AllocSize(block))) : std::string();
}

// The list of base dimensions a description names, each known to the task or registered
// now; null (after reporting) when one cannot be had.
HANDLE_REC_struct *BaseList(const Registration &g, HANDLE_REC_struct *baseText, int depth, bool &failed) {
  failed = false;
  if (baseText == nullptr || BDM_TextGetCount(baseText) <= 0) return nullptr;
  HANDLE_REC_struct *list = BDM_HandleListCreate(DM_CLASS_DIM, 0x8000, 0, g.heap, 0, 0);
  if (list == nullptr) {
    ReportCall(kind::Bad, 33, Site(13));
    failed = true;
    return nullptr;
  }
  const int32_t n = BDM_TextGetCount(baseText);
  for (int32_t i = 0; i < n; ++i) {
    std::string name;
    (void)TextString(BDM_TextGetTextLine(baseText, i), name);
    HANDLE_REC_struct *base = nullptr;
    // Only a valid name is looked up or registered: a line holding separators would
    // register several dimensions at once.
    if (DM_IsNameValid(g.taskHandle, name.c_str(), 0)) {
      base = BDM_HndGetPtr(DM_ObjLookupNoUpper(g.taskHandle, DM_CLASS_DIM, name.c_str(), 0, 0));
      if (base == nullptr && depth < kMaxNesting) base = EDM_IsDim(Register(g.db, name.c_str(), 0, depth + 1));
    }
    if (base == nullptr) {
      Report(kind::Rule, 23, Site(14), kClassCall, kSevInfo);
      failed = true;
      break;
    }
    // A base missing from the list would give the composite fewer bases than the server's.
    if (BDM_HandleListInsert(list, -1, base, 0) != 0) {
      ReportCall(kind::Bad, 41, Site(15));
      failed = true;
      break;
    }
  }
  if (failed) {
    (void)BDM_ObjDestroy(list);
    return nullptr;
  }
  return list;
}

enum class Outcome { NotRegistered, Found, Created };

// The second pass for one name: finds or creates its dimension from the description.
Outcome Resolve(const Registration &g, const std::string &name, DM_DIMDESCRIPTION *d, HANDLE_REC_struct *results,
                int32_t j, int depth, HANDLE_REC_struct *&dim) {
  dim = nullptr;
  std::string dfPath;
  if (d == nullptr || !TextString(d->dfText, dfPath) || dfPath.empty() || d->elementCount < 0 ||
      d->elementType == -1)
    return Outcome::NotRegistered;
  HMHandle copy0 = BDM_NameCopy(name.c_str(), g.heap, 0);
  if (copy0 == 0) {
    ReportCheck(kind::Bad, 29, Site(9));
    return Outcome::NotRegistered;
  }
  HMHandle copy1 = BDM_NameCopy(BlockString(copy0).c_str(), g.heap, 0);
  if (copy1 == 0) {
    Heap_Free(copy0);
    ReportCheck(kind::Bad, 29, Site(10));
    return Outcome::NotRegistered;
  }
  auto release = [&] {
    if (copy0) Heap_Free(copy0);
    if (copy1) Heap_Free(copy1);
    copy0 = copy1 = 0;
  };

  if (HANDLE_REC_struct *known = BDM_ObjLookup(g.taskNo, DM_CLASS_TASK, 0, copy0)) {
    release();
    if (!IsClass(known, DM_CLASS_DIM)) {
      ReportCheck(kind::Bad, 31, Site(11));
      return Outcome::NotRegistered;
    }
    if (results) (void)BDM_HandleListReplace(results, j, known, 1, 1);
    dim = known;
    return Outcome::Found;
  }

  if (d->name1Text != nullptr) {
    std::string server1;
    (void)TextString(BDM_TextGetTextLine(d->name1Text, 0), server1);
    const HMHandle c = server1.empty() ? 0 : BDM_NameCopy(server1.c_str(), g.heap, 1);
    if (c != 0 && BDM_ObjLookup(g.taskNo, DM_CLASS_TASK, 1, c) == nullptr) {
      Heap_Free(copy1);
      copy1 = c;
    } else if (c != 0) {
      Heap_Free(c);
    }
  }

  HANDLE_REC_struct *df = kdm::DFLookupPath(d->dfText);
  if (df == nullptr) df = BDM_HndGetPtr(kdm::DFAttach(g.db, dfPath.c_str()));
  if (df == nullptr) {
    release();
    ReportCall(kind::Server, 29, Site(12));
    return Outcome::NotRegistered;
  }

  bool basesFailed = false;
  HANDLE_REC_struct *bases = BaseList(g, d->baseText, depth, basesFailed);
  if (basesFailed) {
    release();
    return Outcome::NotRegistered;
  }
  DIMINFO info{};
  info.baseList = bases;
  info.owner = df;
  info.elementCount = d->elementCount;
  info.elementType = d->elementType;
  info.auth = 0xFFFF;
  info.authMask = 0xFFFF;
  // The constructor takes over both name blocks whatever happens, and copies the bases.
  DMDimObj *made = DMDimObj::Create(g.heap, &info, copy0, copy1, DM_DIMF_SERVER, 0);
  copy0 = copy1 = 0;
  (void)BDM_ObjDestroy(bases);
  if (made == nullptr) return Outcome::NotRegistered;
  dim = made;
  if (results && BDM_HandleListReplace(results, j, made, 1, 1) != 0) {
    ReportCall(kind::Bad, 95, Site(16));
    return Outcome::NotRegistered;  // the dimension stays in the task
  }
  return Outcome::Created;
}

uint32_t RegisterNames(uint32_t db, const char *names, int16_t notify, int depth) {
  Registration g{};
  g.db = db;
  g.taskHandle = TaskHandle(db);
  g.taskNo = TaskNumber(db);
  g.heap = BDM_ObjGetHeap(g.taskHandle);
  if ((g.dbRec = kdm::DBOfHandle(db)) == nullptr) {
    ReportCheck(kind::Bad, 16, Site(0));
    return 0;
  }
  if (names == nullptr) {
    ReportCheck(kind::Bad, 27, Site(1));
    return 0;
  }

  // First pass: which names the task knows.
  HANDLE_REC_struct *results = nullptr;
  HANDLE_REC_struct *single = nullptr;
  bool allKnown = true;
  int32_t count = 0;
  auto endCall = [&] {
    (void)BDM_ObjDestroy(results);
    return uint32_t{0};
  };
  for (const char *p = names; p != nullptr; ++count) {
    const NamePiece piece = NextName(p);
    p = piece.next;
    if (piece.length >= kRegisterNameLimit) {
      ReportCheck(kind::Bad, 29, Site(2));
      return endCall();
    }
    const std::string name = Upper(std::string(piece.start, piece.length));
    if (!DM_IsNameValid(g.taskHandle, name.c_str(), 0)) {
      ReportCheck(kind::Bad, 29, Site(3));
      return endCall();
    }
    if (count == 1 && results == nullptr) {
      if ((results = BDM_HandleListCreate(DM_CLASS_DIM, 0xA800, 0, g.heap, 0, 0)) == nullptr) {
        ReportCall(kind::Bad, 33, Site(4));
        return endCall();
      }
      if (BDM_HandleListInsert(results, 0, single, 1) != 0) {
        ReportCall(kind::Bad, 41, Site(5));
        return endCall();
      }
    }
    HANDLE_REC_struct *rec = BDM_HndGetPtr(DM_ObjLookupNoUpper(g.taskHandle, DM_CLASS_DIM, name.c_str(), 0, 0));
    if (rec == nullptr) allKnown = false;
    if (count == 0) single = rec;
    if (results != nullptr && BDM_HandleListInsert(results, count, rec, 1) != 0) {
      ReportCall(kind::Bad, 41, Site(6));
      return endCall();
    }
  }
  if (allKnown) return results ? results->handle : single->handle;

  HANDLE_REC_struct *records =
      BDM_RecordListCreate(0xC000, sizeof(DM_DIMDESCRIPTION), g.heap, 0x8000, 32, 0, 0);
  if (records == nullptr) {
    ReportCall(kind::Bad, 69, Site(7));
    return endCall();
  }
  if (EDM_DimDescribe(g.dbRec, results, names, records, g.heap) != 0) {
    Report(kind::Rule, 33, Site(8), kClassInner, kSevInfo);
    (void)BDM_ObjDestroy(records);
    return endCall();
  }

  // Second pass: the j-th name not known before takes the next description.
  int32_t r = 1, resolved = 0, created = 0;
  HANDLE_REC_struct *one = nullptr;
  int32_t j = 0;
  for (const char *p = names; p != nullptr; ++j) {
    const NamePiece piece = NextName(p);
    p = piece.next;
    if (results != nullptr && BDM_HandleListGetNth(results, j) != nullptr) continue;
    auto *d = static_cast<DM_DIMDESCRIPTION *>(BDM_RecordListGetNth(records, r++));
    HANDLE_REC_struct *dim = nullptr;
    const Outcome o = Resolve(g, std::string(piece.start, piece.length), d, results, j, depth, dim);
    if (d != nullptr) ReleaseTexts(*d);
    if (o == Outcome::NotRegistered) {
      Report(kind::Rule, 33, Site(17), kClassInner, kSevInfo);
      continue;
    }
    ++resolved;
    if (o == Outcome::Created) ++created;
    if (results == nullptr) one = dim;
  }
  // Descriptions the server gave beyond the names asked are released too.
  for (const int32_t n = BDM_RecordListGetCount(records); r <= n; ++r)
    if (auto *d = static_cast<DM_DIMDESCRIPTION *>(BDM_RecordListGetNth(records, r))) ReleaseTexts(*d);
  (void)BDM_ObjDestroy(records);

  uint32_t result = 0;
  if (results == nullptr) {
    result = one ? one->handle : 0;
  } else if (resolved > 0) {
    result = results->handle;
  } else {
    (void)BDM_ObjDestroy(results);
  }
  if (notify && created > 0 && result != 0)
    (void)BDM_ObjTaskMsg(g.taskHandle, results ? DM_TASKMSG_DIMSCREATED : DM_TASKMSG_DIMCREATED, 0, result, 0);
  return result;
}

uint32_t Register(uint32_t db, const char *names, int16_t notify, int depth) {
  try {
    return RegisterNames(db, names, notify, depth);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Site(7), kClassCall, kSevInfo);
    return 0;
  }
}

}  // namespace

KVEDM_API uint32_t DM_DimRegister(uint32_t db, const char *names, int16_t notify) {
  return Register(db, names, notify, 0);
}
