// Module EDMVAR: registration of variables that exist at the server. Names the task knows
// are taken as they are; the others are described in one query (template 298, a line per
// name, template 402) and made from the ten values the server gives per name, with the
// dimensions they need registered on the way.
#include <algorithm>
#include <cstring>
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

// Every error location reported in the registration code is built from this number and a site
// number, so two places that should be told apart need different site numbers.
constexpr uint16_t f = 49;
// The test is size() >= kNameLimit, so a name of 18 characters passes and one of 19 is refused.
constexpr size_t kNameLimit = 19;  // a name must be shorter

// What the server said of one variable. The texts are copies in the registration's heap.
struct Description {
  HANDLE_REC_struct *dims = nullptr;
  HANDLE_REC_struct *dfPath = nullptr;
  HANDLE_REC_struct *name1 = nullptr;
  HANDLE_REC_struct *formula = nullptr;
  DM_DATA maximum = 0;
  DM_DATA minimum = 0;
  int32_t dbClass = 0;
  int16_t dataType = 0;
  int32_t storage = 0;
  int16_t width = 0;
};

// Sets each pointer to null after destroying it, so a second call on the same record does nothing.
// The code relies on this: the second pass of DM_VarRegister clears a record as soon as its name
// is done, and its final clean-up sweeps all records again.
void DestroyTexts(Description &d) {
  for (HANDLE_REC_struct **t : {&d.dims, &d.dfPath, &d.name1, &d.formula}) {
    if (*t) (void)BDM_ObjDestroy(*t);
    *t = nullptr;
  }
}

// Records are read from 1 here, while Describe inserts them with k counted from 0: the record
// inserted with k = 0 is read back as number 1.
void DestroyAllTexts(HANDLE_REC_struct *records) {
  const int32_t n = BDM_RecordListGetCount(records);
  for (int32_t i = 1; i <= n; ++i)
    if (auto *d = static_cast<Description *>(BDM_RecordListGetNth(records, i))) DestroyTexts(*d);
}

// A copy of a reply text that has a first line; null for NA or a value that is no text.
// False when the copy failed.
bool CopyText(const DM_DATA &v, uint32_t heap, HANDLE_REC_struct *&out) {
  out = nullptr;
  if (!DM_PIsDataText(&v)) return true;
  HANDLE_REC_struct *text = BDM_HndGetPtr(DM_PDataToHandle(&v));
  char probe[5];
  // The probe's content is not used. A nonzero result means there is no first line to extract,
  // which counts as "no text" (true, with out null) and not as a failure.
  if (BDM_TextExtractStr(text, 0, 1, probe, sizeof probe) != 0) return true;
  // The text has to be copied because Describe destroys the transmission, and the reply with it,
  // before the description is used.
  return (out = BDM_TextExtractText(text, 0, -1, heap)) != nullptr;
}

// Asks the server about the names marked in `ask` and appends one Description per answer to
// `records`, in the order asked. Returns 0 when all went well. Fewer records than names asked is
// not an error here; the caller then finds no description for the names left over.
int16_t Describe(HANDLE_REC_struct *db, const std::vector<std::string> &pieces, const std::vector<bool> &ask,
                 HANDLE_REC_struct *records, uint32_t heap) {
  StatusScope status;
  // Keeps a failure from being returned as 0 when the call that failed added no status of its own.
  auto failed = [&]() { return status.Status() ? status.Status() : int16_t{1}; };
  std::string line;
  HANDLE_REC_struct *script = nullptr;
  if (!TemplateLine(298, 100, line) || (script = NewScript(line.c_str(), heap)) == nullptr)
    return ReportCall(kind::Bad, 122, Loc(f, 20)), failed();
  // Counting the asked names gives the upper bound for the server's count further down; the index
  // of the last one only chooses the error location, 22 for the last name and 21 for those before
  // it.
  size_t lastAsked = 0, lines = 0;
  for (size_t j = 0; j < pieces.size(); ++j)
    if (ask[j]) lastAsked = j, ++lines;
  for (size_t j = 0; j < pieces.size(); ++j) {
    if (!ask[j]) continue;
    if (!AppendLine(script, pieces[j] + "-")) {
      (void)BDM_ObjDestroy(script);
      return ReportCall(kind::Bad, 60, Loc(f, j == lastAsked ? 22 : 21)), failed();
    }
  }
  if (!TemplateLine(402, 3, line) || !AppendLine(script, line)) {
    (void)BDM_ObjDestroy(script);
    return ReportCall(kind::Bad, 60, Loc(f, 23)), failed();
  }
  HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
  if (xmit == nullptr) {
    (void)BDM_ObjDestroy(script);
    return ReportCall(kind::Server, 43, Loc(f, 24)), failed();
  }
  HANDLE_REC_struct *data = kdm::ReplyData(xmit);
  // The server's count is believed only as far as the reply and the name lines go.
  DM_DATA v;
  int32_t n = data && BDM_DataListGetNth(data, 0, &v) == 0 && IsLong(v) ? DM_PDataToLong(&v) : 0;
  const int32_t count = data ? BDM_DataListGetCount(data) : 0;
  // Item 0 is the count and each name takes ten items after it. With 3 names asked, a server count
  // of 3 and 21 items in the reply, (21 - 1) / 10 leaves 2. Without data, (0 - 1) / 10 truncates
  // to 0 and the loop does not run.
  n = std::max(0, std::min({n, static_cast<int32_t>(lines), (count - 1) / 10}));
  bool ok = true;
  for (int32_t k = 0; ok && k < n; ++k) {
    DM_DATA g[10];
    // Name k has items 10k + 1 to 10k + 10, so the second name (k = 1) reads 11 to 20. An item
    // that cannot be read is treated as NA.
    for (int32_t i = 0; i < 10; ++i)
      if (BDM_DataListGetNth(data, 10 * k + 1 + i, &g[i]) != 0) g[i] = NAValue();
    Description d;
    // A class that is no long becomes 0, which lies outside the range 1 to 3 that the second pass
    // accepts, so that name is turned down there.
    d.dbClass = IsLong(g[0]) ? DM_PDataToLong(&g[0]) : 0;
    d.dataType = static_cast<int16_t>(DM_PDataToLong(&g[1]) & 0xFFFF);
    d.width = static_cast<int16_t>(DM_PDataToLong(&g[3]) & 0xFFFF);
    d.storage = DM_PDataToLong(&g[7]);
    d.minimum = g[8];
    d.maximum = g[9];
    // Ties each text value to its field and to the error location of its copy, so that one loop
    // handles the four.
    const struct {
      const DM_DATA *value;
      HANDLE_REC_struct **into;
      uint16_t site;
    } texts[] = {{&g[2], &d.dfPath, 25}, {&g[4], &d.formula, 27}, {&g[5], &d.name1, 29}, {&g[6], &d.dims, 31}};
    for (const auto &t : texts) {
      if (!CopyText(*t.value, heap, *t.into)) {
        ReportCall(kind::Bad, 56, Loc(f, t.site));
        ok = false;
        break;
      }
    }
    if (ok && BDM_RecordListInsert(records, k, &d) != 0) {
      ReportCall(kind::Bad, 76, Loc(f, 32));
      ok = false;
    }
    // The description at hand is not in the list yet, so its texts are destroyed separately from
    // those already recorded. The list itself stays with the caller, who can sweep it again
    // because the pointers are now null.
    if (!ok) {
      DestroyTexts(d);
      DestroyAllTexts(records);
    }
  }
  (void)BDM_ObjDestroy(xmit);
  return ok ? status.Status() : failed();
}

// Gives an empty string when the text cannot be split or has no lines, so callers test for empty()
// only.
std::string FirstLine(HANDLE_REC_struct *text) {
  std::vector<std::string> lines;
  return TextLines(text, lines) && !lines.empty() ? lines[0] : std::string();
}

// The dimensions of a described variable: those the task knows first, then the others,
// registered together. Null (after reporting) when one could not be had.
bool DimensionsOf(uint32_t dbHandle, uint32_t task, uint32_t heap, HANDLE_REC_struct *names,
                  HANDLE_REC_struct *&list) {
  list = nullptr;
  std::vector<std::string> lines;
  if (names == nullptr || !TextLines(names, lines) || lines.empty()) return true;
  if ((list = BDM_HandleListCreate(DM_CLASS_DIM, 0x8000, 0, heap, 0, 0)) == nullptr)
    return ReportCall(kind::Bad, 33, Loc(f, 13)), false;
  std::string missing;
  for (const std::string &line : lines) {
    HANDLE_REC_struct *d = BDM_HndGetPtr(DM_ObjLookupNoUpper(task, DM_CLASS_DIM, line.c_str(), 0, 0));
    if (d == nullptr)
      missing += (missing.empty() ? "" : "\n") + line;
    else if (BDM_HandleListInsert(list, -1, d, 1) != 0)
      ReportCall(kind::Bad, 41, Loc(f, 14));
  }
  if (missing.empty()) return true;
  // The names are passed in one call, separated by newlines. The answer is the dimension itself or
  // a handle list of dimensions, and both forms are handled below.
  HANDLE_REC_struct *got = BDM_HndGetPtr(DM_DimRegister(dbHandle, missing.c_str(), 0));
  // A single dimension goes straight into the list and is not destroyed afterwards, unlike the
  // handle list, which is only a container for the answer.
  if (IsClass(got, DM_CLASS_DIM)) {
    if (BDM_HandleListInsert(list, -1, got, 1) != 0) return ReportCall(kind::Bad, 41, Loc(f, 16)), false;
    return true;
  }
  if (!IsClass(got, DM_CLASS_HANDLELIST)) return ReportCall(kind::Rule, 23, Loc(f, 15)), false;
  bool ok = true;
  for (HANDLE_REC_struct *d : Entries(got)) {
    // A dimension that could not be registered would leave the variable short of one.
    if (!IsClass(d, DM_CLASS_DIM)) {
      ReportCall(kind::Rule, 23, Loc(f, 15));
      ok = false;
      break;
    }
    if (BDM_HandleListInsert(list, -1, d, 1) != 0) {
      ReportCall(kind::Bad, 41, Loc(f, 17));
      ok = false;
      break;
    }
  }
  (void)BDM_ObjDestroy(got);
  return ok;
}

}  // namespace

// Returns a variable's handle for one name and a handle list for several, or 0 when there is
// nothing to give. The names are first checked and looked up, then the unknown ones are described
// in one exchange, then made one by one; a name that fails in that last step does not stop the
// others.
KVEDM_API uint32_t DM_VarRegister(uint32_t dbHandle, const char *names, int16_t notify) {
  HANDLE_REC_struct *db = kdm::DBOfHandle(dbHandle);
  if (db == nullptr) return ReportCheck(kind::Bad, 16, Loc(f, 0)), 0u;
  // Declared outside the try block so that the handler at the end can still release them.
  HANDLE_REC_struct *known = nullptr, *records = nullptr;
  uint32_t last = 0;
  int made = 0;
  try {
    const uint32_t task = TaskHandle(dbHandle);
    const uint32_t heap = BDM_ObjGetHeap(task);
    // Common exit once names are being processed: releases the descriptions, drops the list when
    // no variable was made, and sends one task message if any was. Without a list the result is
    // the handle last found or made.
    auto finish = [&]() -> uint32_t {
      if (records != nullptr) {
        DestroyAllTexts(records);
        (void)BDM_ObjDestroy(records);
      }
      if (made == 0 && known != nullptr) {
        (void)BDM_ObjDestroy(known);
        known = nullptr;
      }
      if (notify && made > 0)
        (void)BDM_ObjTaskMsg(task, known ? DM_TASKMSG_VARSCREATED : DM_TASKMSG_VARCREATED, 0,
                             known ? known->handle : last, 0);
      return known ? known->handle : last;
    };
    if (names == nullptr) return ReportCheck(kind::Bad, 27, Loc(f, 1)), 0u;

    // First pass: every name valid, and the variables the task knows.
    const std::vector<std::string> pieces = SplitPieces(names);
    std::vector<HANDLE_REC_struct *> have(pieces.size(), nullptr);
    for (size_t j = 0; j < pieces.size(); ++j) {
      if (pieces[j].size() >= kNameLimit) return ReportCheck(kind::Bad, 29, Loc(f, 2)), finish();
      // Validity and lookup use an upper-case copy, while pieces[j] keeps the caller's spelling
      // for the query and for the new variable's name.
      std::string upper = pieces[j];
      (void)EDM_StrUpper(upper.data());
      if (DM_IsNameValid(task, upper.c_str(), 0) == 0) return ReportCheck(kind::Bad, 29, Loc(f, 3)), finish();
      // The list is created only when a second name turns up, and the first name's result is then
      // put in at position 0. From there on position j belongs to name j, with null for a name not
      // known yet.
      if (j == 1) {
        if ((known = BDM_HandleListCreate(DM_CLASS_VAR, 0xA000, 0, heap, 0, 0)) == nullptr)
          return ReportCall(kind::Bad, 33, Loc(f, 4)), finish();
        if (BDM_HandleListInsert(known, 0, have[0], 1) != 0) return ReportCall(kind::Bad, 41, Loc(f, 5)), finish();
      }
      have[j] = BDM_HndGetPtr(DM_ObjLookupNoUpper(task, DM_CLASS_VAR, upper.c_str(), 0, 0));
      if (have[j] != nullptr) last = have[j]->handle;
      if (known != nullptr && j >= 1 && BDM_HandleListInsert(known, static_cast<int32_t>(j), have[j], 1) != 0)
        return ReportCall(kind::Bad, 41, Loc(f, 6)), finish();
    }
    std::vector<bool> ask(pieces.size());
    bool any = false;
    for (size_t j = 0; j < pieces.size(); ++j) any |= (ask[j] = have[j] == nullptr);
    // Returns directly and not through finish(), which would destroy the list because nothing was
    // made.
    if (!any) return known ? known->handle : last;

    if ((records = BDM_RecordListCreate(0xC000, sizeof(Description), heap, DM_OBJF_PRIVATE, 32, 0, 0)) == nullptr)
      return ReportCall(kind::Bad, 69, Loc(f, 7)), finish();
    if (Describe(db, pieces, ask, records, heap) != 0)
      return Report(kind::Rule, 32, Loc(f, 8), kClassInner, kSevInfo), finish();

    // Second pass: the next description for each name without a variable.
    int32_t next = 1;
    for (size_t j = 0; j < pieces.size(); ++j) {
      if (!ask[j]) continue;
      // The counter moves only for names that were asked, which keeps records and names in step:
      // if the first of three names is known, the second takes record 1 and the third record 2.
      auto *d = static_cast<Description *>(BDM_RecordListGetNth(records, next++));
      HANDLE_REC_struct *var = nullptr;
      HMHandle name0 = 0, name1 = 0;
      HANDLE_REC_struct *dims = nullptr;
      // A loop that runs once, so that a break from any step leads to the shared clean-up below
      // it.
      do {
        if (d == nullptr || d->dbClass < 1 || d->dbClass > 3) break;
        if ((name0 = BDM_NameCopy(pieces[j].c_str(), heap, 0)) == 0) {
          ReportCheck(kind::Bad, 29, Loc(f, 9));
          break;
        }
        const std::string text0 = NameBlockText(name0);
        if ((name1 = BDM_NameCopy(text0.c_str(), heap, 1)) == 0) {
          ReportCheck(kind::Bad, 29, Loc(f, 10));
          break;
        }
        // The name is looked up again because it may be taken by an object of another class, which
        // is refused, or by a variable that has appeared since the first pass, such as one made
        // for the same name earlier in the list. Such a variable is used but not counted in
        // `made`.
        if (HANDLE_REC_struct *other = BDM_HndGetPtr(DM_ObjLookupNoUpper(task, 1, text0.c_str(), 0, 0))) {
          if (!IsClass(other, DM_CLASS_VAR)) {
            ReportCheck(kind::Bad, 31, Loc(f, 11));
            break;
          }
          var = other;
        } else {
          if (const std::string alias = FirstLine(d->name1); !alias.empty()) {
            const HMHandle own = BDM_NameCopy(alias.c_str(), heap, 1);
            // The server's own second name replaces the default, the variable's name, only if the
            // task has no object by it. Otherwise it is freed and the default stays.
            if (own != 0 && BDM_ObjLookup(TaskNumber(task), 1, 1, own) == nullptr) {
              Heap_Free(name1);
              name1 = own;
            } else if (own != 0) {
              Heap_Free(own);
            }
          }
          HANDLE_REC_struct *df = kdm::DFLookupPath(d->dfPath);
          const std::string path = FirstLine(d->dfPath);
          // The server is asked to attach the path only when the lookup of an already present one
          // found nothing.
          if (df == nullptr && !path.empty()) df = kdm::IsDF(kdm::DFAttach(dbHandle, path.c_str()));
          if (df == nullptr) {
            ReportCall(kind::Server, 29, Loc(f, 12));
            break;
          }
          if (!DimensionsOf(dbHandle, task, heap, d->dims, dims)) break;
          VARINFO info{};
          info.minimum = d->minimum;
          info.maximum = d->maximum;
          info.extra = 0.0;
          info.dimList = dims;
          info.df = df;
          info.auth = info.authMask = 0xFFFF;
          info.dbObjClass = d->dbClass;
          info.dataType = d->dataType;
          info.storage = d->storage;
          info.width = d->width;
          const std::string formula = FirstLine(d->formula);
          const HMHandle give0 = name0, give1 = name1;
          // From here on the names are Create's, also when it returns null. Zeroing them keeps
          // FreeNameBlocks below from freeing them a second time.
          name0 = name1 = 0;
          var = DMVarObj::Create(task, &info, give0, give1, d->formula ? formula.c_str() : nullptr, 0, 0, notify);
          if (var != nullptr) ++made;
        }
        // Fills the null that the first pass left at this name's position. A failure is reported,
        // but the variable stays made and counted.
        if (var != nullptr && known != nullptr &&
            BDM_HandleListReplace(known, static_cast<int32_t>(j), var, 1, 1) != 0) {
          ReportCall(kind::Bad, 95, Loc(f, 18));
        }
      } while (false);
      if (var != nullptr) last = var->handle;
      else Report(kind::Rule, 32, Loc(f, 19), kClassInner, kSevInfo);
      // Reached on success and after each break: the dimension list served only for the creation,
      // and name blocks not handed over are still to be freed.
      if (dims != nullptr) (void)BDM_ObjDestroy(dims);
      FreeNameBlocks(name0, name1);
      if (d != nullptr) DestroyTexts(*d);
    }
    return finish();
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Loc(f, 7), kClassCall, kSevInfo);
    // The same releases as in finish(), which is out of scope here.
    if (records != nullptr) {
      DestroyAllTexts(records);
      (void)BDM_ObjDestroy(records);
    }
    if (made == 0 && known != nullptr) (void)BDM_ObjDestroy(known), known = nullptr;
    return known ? known->handle : last;
  }
}
