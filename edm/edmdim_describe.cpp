// Module EDMDIM: the describe query of a registration. One script asks the server about
// every name the task does not know yet; the reply's values are read by position only (one
// group of four per name line sent) into description records.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "edmdim.h"
#include "names_text.h"
#include "server.h"

using namespace edm;

namespace {

constexpr uint16_t Site(uint16_t n) { return Loc(fid::DimRegister, n); }

void DestroyTexts(DM_DIMDESCRIPTION &d) {
  (void)BDM_ObjDestroy(d.baseText);
  (void)BDM_ObjDestroy(d.name1Text);
  (void)BDM_ObjDestroy(d.dfText);
  (void)BDM_ObjDestroy(d.typeText);
  d.baseText = d.name1Text = d.dfText = d.typeText = nullptr;
}

// The name lines of the query: every name whose result-list entry is empty (all of them
// without a list), as the caller wrote it.
std::vector<std::string> QueryNames(HANDLE_REC_struct *results, const char *names) {
  std::vector<std::string> out;
  int32_t i = 0;
  for (const char *p = names; p != nullptr; ++i) {
    const NamePiece piece = NextName(p);
    if (results == nullptr || BDM_HandleListGetNth(results, i) == nullptr)
      out.emplace_back(piece.start, piece.length);
    p = piece.next;
  }
  return out;
}

// Reads the j-th description of the reply; false (after reporting) when a text cannot be
// copied. The texts made so far stay in `d` for the caller to release.
bool ReadDescription(HANDLE_REC_struct *values, int32_t j, uint32_t heap, const char *integerWords,
                     const char *textWords, DM_DIMDESCRIPTION &d) {
  DM_DATA v{};
  const bool haveCount = ValueAt(values, 4 * j + 1, v);
  d.elementCount = haveCount ? DM_PDataToLong(&v) : kvdmdata::kNotALong;

  DM_DATA dfValue{};
  HANDLE_REC_struct *df = ValueAt(values, 4 * j + 2, dfValue) ? ValueObject(dfValue) : nullptr;
  if ((d.dfText = df ? BDM_TextExtractText(df, 0, -1, heap) : nullptr) == nullptr) {
    ReportCall(kind::Bad, 56, Site(25));
    return false;
  }

  DM_DATA name1{};
  if (ValueAt(values, 4 * j + 3, name1) && DM_PDataGetDataType(&name1) != DM_NA_CODE) {
    char probe[5];
    HANDLE_REC_struct *t = ValueObject(name1);
    if (t != nullptr && BDM_TextExtractStr(t, 0, 1, probe, sizeof probe) == 0) {
      if ((d.name1Text = BDM_TextExtractText(t, 0, -1, heap)) == nullptr) {
        ReportCall(kind::Bad, 56, Site(27));
        return false;
      }
    }
  }

  DM_DATA typeValue{};
  HANDLE_REC_struct *type = ValueAt(values, 4 * j + 4, typeValue) ? ValueObject(typeValue) : nullptr;
  std::string word;
  if (type == nullptr || !TextString(type, word)) {
    ReportCall(kind::Bad, 56, Site(28));
    return false;
  }
  // An empty type text names no type: the record is kept (the order of the reply must
  // hold) but marks a name that cannot be registered.
  d.elementType = ClassifyTypeText(word, integerWords, textWords);
  if (d.elementType == 2048 || d.elementType == 3)
    d.typeText = BDM_TextExtractText(type, 0, 1, heap);
  else if (d.elementType == 6)
    d.baseText = BDM_TextExtractText(type, 0, -1, heap);
  if (d.elementType != -1 && d.typeText == nullptr && d.baseText == nullptr) {
    ReportCall(kind::Bad, 56, Site(28));
    return false;
  }
  return true;
}

int16_t Describe(HANDLE_REC_struct *db, HANDLE_REC_struct *results, const char *names,
                 HANDLE_REC_struct *records, uint32_t heap) {
  StatusScope status;
  char head[100];
  HANDLE_REC_struct *script = nullptr;
  if (LoadTemplate(297, head, sizeof head) <= 0 ||
      (script = BDM_ScriptCreate(head, 0, heap, 0, 0, 0)) == nullptr) {
    ReportCall(kind::Bad, 122, Site(20));
    return status.Status();
  }
  auto fail = [&](uint16_t site, int16_t k, uint16_t message) {
    ReportCall(k, message, Site(site));
    (void)BDM_ObjDestroy(script);
    return status.Status();
  };
  const std::vector<std::string> lines = QueryNames(results, names);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = lines[i] + "-";
    if (BDM_ScriptInsertStr(script, -1, line.c_str(), 0) != 0)
      return fail(i + 1 == lines.size() ? 22 : 21, kind::Bad, 60);
  }
  char end[3];
  if (LoadTemplate(402, end, sizeof end) <= 0 || BDM_ScriptInsertStr(script, -1, end, 0) != 0)
    return fail(23, kind::Bad, 60);

  HANDLE_REC_struct *xmit = kdm::XmitCreate(db, script, heap);
  if (xmit == nullptr) return fail(24, kind::Server, 43);
  script = nullptr;

  HANDLE_REC_struct *values = kdm::ReplyData(xmit);
  DM_DATA first{};
  const int32_t n = ValueAt(values, 0, first) ? DM_PDataToLong(&first) : kvdmdata::kNotALong;
  char integerWords[50], textWords[50];
  (void)LoadTemplate(237, integerWords, sizeof integerWords);
  (void)LoadTemplate(239, textWords, sizeof textWords);
  for (int32_t j = 0; j < n; ++j) {
    DM_DIMDESCRIPTION d{};
    bool ok = ReadDescription(values, j, heap, integerWords, textWords, d);
    if (ok && BDM_RecordListInsert(records, -1, &d) != 0) {
      ReportCall(kind::Bad, 76, Site(29));
      ok = false;
    }
    if (!ok) {
      // Nothing of a reply read halfway is kept.
      DestroyTexts(d);
      const int32_t kept = BDM_RecordListGetCount(records);
      for (int32_t r = 1; r <= kept; ++r)
        if (auto *rec = static_cast<DM_DIMDESCRIPTION *>(BDM_RecordListGetNth(records, r))) DestroyTexts(*rec);
      break;
    }
  }
  if (IsClass(xmit, DM_CLASS_XMIT)) (void)BDM_ObjDestroy(xmit);
  return status.Status();
}

}  // namespace

KVEDM_API int16_t EDM_DimDescribe(HANDLE_REC_struct *db, HANDLE_REC_struct *results, const char *names,
                                  HANDLE_REC_struct *records, uint32_t heap) {
  StatusScope status;
  if (names == nullptr || records == nullptr) return 1;
  try {
    return Describe(db, results, names, records, heap);
  } catch (const std::exception &) {
    Report(kind::Memory, 2, Site(20), kClassCall, kSevInfo);
    return status.Status() ? status.Status() : int16_t{1};
  }
}

KVEDM_API void EDM_NextLine(const char *text, uint16_t *length, const char **next) {
  const NamePiece piece = NextName(text);
  // A name too long for 16 bits must still fail every length check.
  if (length) *length = piece.length > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(piece.length);
  if (next) *next = piece.next;
}

KVEDM_API char *EDM_StrCopyN(char *dst, const char *src, int32_t n) {
  if (dst == nullptr) return nullptr;
  if (src == nullptr || n < 0) n = 0;
  const size_t len = src ? strnlen(src, static_cast<size_t>(n)) : 0;
  if (len) std::memcpy(dst, src, len);
  dst[len] = '\0';
  return dst + len;
}

KVEDM_API char *EDM_StrUpper(char *text) {
  if (text == nullptr) return nullptr;
  // Only ASCII letters: bytes of multi-byte characters stay as they are.
  for (char *p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return text;
}

KVEDM_API const char *EDM_StrFind(const char *text, const char *part) {
  return text && part ? std::strstr(text, part) : nullptr;
}
