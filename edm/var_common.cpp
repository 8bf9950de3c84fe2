// Shared helpers of the variable workers (see var_common.h).
#include "var_common.h"

#include <cstdio>
#include <cstring>

#include "edmgen.h"
#include "objects.h"

namespace edm {

// As %lld, without a format parse: this runs for every position of every cell of a script.
void AppendDecimal(std::string &out, int64_t v) {
  // The digits are written from the end backwards. The longest result, -9223372036854775808, has
  // 20 characters, so 24 are enough; no terminator is stored.
  char buf[24];
  char *p = buf + sizeof buf;
  // The sign is removed in unsigned arithmetic, because negating the smallest int64_t as a signed
  // value would overflow.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  // The body runs at least once, so that 0 gives "0" and not an empty text.
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

std::string Decimal(int64_t v) {
  std::string s;
  AppendDecimal(s, v);
  return s;
}

std::string SlotName(const HANDLE_REC_struct *rec, int slot) {
  if (rec == nullptr) return {};
  // A handle that is no text line gives length -1 and so the same empty name as an empty line.
  HANDLE_REC_struct *line = BDM_IsTextLine(rec->handle + 1 + static_cast<uint32_t>(slot));
  const int32_t n = line ? BDM_TextLineGetLength(line) : -1;
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  if (BDM_TextLineExtractStr(line, s.data(), n + 1) != 0) return {};
  // Drops the terminator and whatever follows the first zero byte, so that size() is the length of
  // the name.
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string NameBlockText(HMHandle block) {
  if (block == 0) return {};
  const char *p = static_cast<const char *>(Heap_GetAddress(block));
  const uint32_t size = Heap_AllocSize(block);
  if (p == nullptr || size == 0) return {};
  // The search for the terminator stops at the block's size, so a block filled to its end is not
  // read beyond it.
  return std::string(p, strnlen(p, size));
}

// When this returns false, out is empty: each refusal comes before the first line is stored.
bool TextLines(HANDLE_REC_struct *text, std::vector<std::string> &out) {
  out.clear();
  if (IsClass(text, DM_CLASS_TEXTLINE)) {
    const int32_t n = BDM_TextLineGetLength(text);
    // A negative length is clamped first, since its conversion to size_t would ask for a huge
    // string; the test below then refuses it.
    std::string s(static_cast<size_t>(n < 0 ? 0 : n) + 1, '\0');
    if (n < 0 || BDM_TextLineExtractStr(text, s.data(), n + 1) != 0) return false;
    s.resize(std::strlen(s.c_str()));
    out.push_back(std::move(s));
    return true;
  }
  // A text of lines is a handle list with exactly these class flags. Any other handle list is
  // refused, so its entries are not taken for lines.
  if (!IsClass(text, DM_CLASS_HANDLELIST) || text->classFlags != DM_TEXT_CLASSFLAGS) return false;
  const int32_t count = BDM_TextGetCount(text);
  if (count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t len = BDM_TextGetLength(text, i, 1);
    std::string s(static_cast<size_t>(len > 0 ? len : 1), '\0');
    // An entry that is empty or cannot be read is kept as an empty line, so the lines after it
    // keep their positions.
    if (len <= 0 || BDM_TextExtractStr(text, i, 1, s.data(), len) != 0) s.assign(1, '\0');
    s.resize(std::strlen(s.c_str()));
    out.push_back(std::move(s));
  }
  return true;
}

bool TemplateLine(unsigned id, int room, std::string &out, std::initializer_list<FormatArg> args) {
  out.clear();
  std::string tmpl(static_cast<size_t>(room), '\0');
  if (LoadTemplate(id, tmpl.data(), room) <= 0) return false;
  tmpl.resize(std::strlen(tmpl.c_str()));
  size_t cap = tmpl.size() + 1;
  // Reserves the length of each text argument and a further 400 for every argument, on top of the
  // template itself.
  for (const FormatArg &a : args) cap += (a.kind == FormatArg::Kind::Text && a.text ? std::strlen(a.text) : 0) + 400;
  std::string buf(cap, '\0');
  const int n = FormatTemplate(buf.data(), buf.size(), tmpl.c_str(), args);
  if (n < 0) return false;
  buf.resize(static_cast<size_t>(n));
  out = std::move(buf);
  return true;
}

// A line feed ends a piece even when the piece is empty, so a, two line feeds, b and a last line
// feed give "a", "" and "b". A null or empty text gives no pieces.
std::vector<std::string> SplitPieces(const char *text) {
  std::vector<std::string> out;
  if (text == nullptr) return out;
  std::string piece;
  bool open = false;  // characters or a separator seen since the last piece ended
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p == '\n' || (p[0] == '\\' && p[1] == 'n')) {
      out.push_back(std::move(piece));
      piece.clear();
      open = false;
      // Skips the n of the two-character separator, which would otherwise begin the next piece.
      if (*p == '\\') ++p;
      continue;
    }
    piece.push_back(*p);
    open = true;
  }
  if (open) out.push_back(std::move(piece));
  return out;
}

HANDLE_REC_struct *NewScript(const char *first, uint32_t heap) {
  HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  // A script whose first line cannot be inserted is destroyed here, so the caller gets a complete
  // script or null and has nothing to clean up.
  if (script != nullptr && first != nullptr && BDM_ScriptInsertStr(script, -1, first, 0) != 0) {
    (void)BDM_ObjDestroy(script);
    return nullptr;
  }
  return script;
}

bool AppendLine(HANDLE_REC_struct *script, const std::string &line) {
  return BDM_ScriptInsertStr(script, -1, line.c_str(), 0) == 0;
}

}  // namespace edm
