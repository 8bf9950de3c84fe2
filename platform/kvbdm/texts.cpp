// Text lines, texts of lines and scripts. A text line's data word is a heap manager block
// holding its NUL-ended bytes (callers lock it to read); a text of lines is a handle list
// with class flag word 0xAC03 whose entries are lines it owns, empty entries or nested texts.
// Lines join with "\n". Two length conventions: BDM_TextLineGetLength leaves the terminator
// out; BDM_TextGetLength and the DM_ lengths count it.
#include <cstring>
#include <string>

#include <win/text.h>

#include "store.h"

namespace bdm {

// Returns a pointer into the line's own block, not a copy, so it must not be kept across
// LineSetEmpty, which frees that block. A null line, a line without a block and a block without an
// address all read as "", which lets callers use strlen and memcpy unchecked.
const char *LineText(const TextLineObj *line) {
  if (!line || !line->data) return "";
  auto *p = static_cast<const char *>(Heap_GetAddress(line->data));
  return p ? p : "";
}

void LineSetEmpty(TextLineObj *line) {
  uintptr_t old = line->data;
  // The handle is cleared before the block is freed, so data never names a freed block. If the
  // heap lookup or the allocation below fails, data stays 0, which LineText also reads as "".
  line->data = 0;
  if (old) Heap_Free(old);
  if (HeapObj *h = HeapOf(line->heap))
    if (HMHandle b = AllocBlock(h->hm, 1)) line->data = b;  // zero-filled: ""
}

TextLineObj *NewLine(const char *text, uint32_t heap, uint32_t owner, uint16_t objFlags, int64_t request) {
  HeapObj *h = HeapOf(heap);
  if (!h) return nullptr;
  std::size_t len = text ? std::strlen(text) : 0;
  // The block needs len + 1 bytes, hence >= and not >: with a maximum of 100 the longest text is
  // 99 bytes. Passing this test also keeps the cast to uint32_t below from cutting the length.
  if (len >= Heap_GetMaxAllocation()) return nullptr;  // longer than a block can hold
  TextLineObj *line = Make<TextLineObj>(h->handle, DM_CLASS_TEXTLINE, objFlags, owner, request);
  if (!line) return nullptr;
  HMHandle block = AllocBlock(h->hm, uint32_t(len + 1));
  if (!block) {
    Unmake(line);
    return nullptr;
  }
  // Only the text bytes are copied; the ending NUL is the last byte of the zero-filled block. The
  // new line knows its owner but stands in no list yet, so the caller has to insert it or destroy
  // it.
  if (len) std::memcpy(Heap_GetAddress(block), text, len);
  line->data = block;
  return line;
}

namespace {

// The entries of a text, or the one line; false for anything else.
struct TextRef {
  ListObj *list = nullptr;
  TextLineObj *line = nullptr;
  // Meaningful only after Resolve returned true: an unresolved reference would also count 1.
  int32_t Count() const { return list ? int32_t(list->entries.size()) : 1; }
};

// Exactly one of the two pointers is set on success. Any live handle list passes, whatever its
// element class; a null or dead record gives false.
bool Resolve(HANDLE_REC_struct *rec, TextRef &ref) {
  if ((ref.line = AsLine(rec))) return true;
  ref.list = AsList(rec);
  return ref.list != nullptr;
}

// Flattens nested texts depth first. An empty entry adds no text but keeps its separator, so a
// nested list of "a", an empty entry and a list of "b" and "c" gives "a\n\nb\nc". The depth limit
// ends the recursion if lists nest too deeply or contain themselves; a list at depth 16 adds
// nothing.
void AppendEntry(const HANDLE_REC_struct *rec, std::string &out, int depth) {
  if (!rec) return;
  if (auto *line = AsLine(rec)) {
    out += LineText(line);
  } else if (auto *list = AsList(rec); list && depth < 16) {
    bool first = true;
    for (const ListEntry &e : list->entries) {
      if (!first) out += '\n';
      first = false;
      AppendEntry(EntryRec(e), out, depth + 1);
    }
  }
}

// Validates [first, first + count) (count -1 = to the end) over n entries.
bool Range(int32_t n, int32_t first, int32_t &count) {
  // first == n is allowed and leaves an empty range. With n = 5 and first = 2, a count of -1
  // becomes 3, written back for the caller to loop on. The sum is taken in 64 bits because first +
  // count could overflow an int32_t.
  if (first < 0 || first > n) return false;
  if (count == -1) count = n - first;
  return count >= 0 && int64_t(first) + count <= n;
}

// The list branch appends to out, so callers pass an empty string. A single line acts as a text of
// one entry: count 1 gives its text, count 0 gives "" and still succeeds.
bool Joined(HANDLE_REC_struct *text, int32_t first, int32_t count, std::string &out) {
  TextRef ref;
  if (!Resolve(text, ref) || !Range(ref.Count(), first, count)) return false;
  if (ref.line) {
    if (count) out = LineText(ref.line);
    return true;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (i) out += '\n';
    AppendEntry(EntryRec(ref.list->entries[std::size_t(first + i)]), out, 0);
  }
  return true;
}

// size must be at least 1: with 0, size - 1 would turn into a huge unsigned bound. Callers check
// this first.
void CopyOut(const std::string &s, char *buf, int32_t size) {
  std::size_t n = std::min<std::size_t>(s.size(), std::size_t(size - 1));
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
}

// A copy of a line or nested text for a text owned by `owner`.
HANDLE_REC_struct *CopyEntry(HANDLE_REC_struct *rec, uint32_t heap, uint32_t owner) {
  // A line is rebuilt straight from its text, while a nested list goes through Copy with the
  // owner's record. Null means that nothing was made, or that rec is neither kind.
  if (auto *line = AsLine(rec)) return NewLine(LineText(line), heap, owner, DM_OBJF_PRIVATE);
  if (AsList(rec)) return Copy(rec, heap, 0, DM_OBJF_PRIVATE, 0, Live(owner));
  return nullptr;
}

ListObj *Text(HANDLE_REC_struct *rec) { return AsList(rec); }

}  // namespace

// Inserts copies of `sources` (null = an empty line) at pos; all or nothing.
int16_t InsertCopies(ListObj *text, int32_t pos, const std::vector<HANDLE_REC_struct *> &sources) {
  int32_t n = int32_t(text->entries.size());
  if (pos == -1) pos = n;
  if (pos < 0 || pos > n) return 1;
  std::vector<HANDLE_REC_struct *> made;
  // Every copy is made before the text is touched, so a failure halfway only has to destroy the
  // copies and leaves the entries as they were.
  for (HANDLE_REC_struct *src : sources) {
    HANDLE_REC_struct *c = src ? CopyEntry(src, text->heap, text->handle)
                               : NewLine("", text->heap, text->handle, DM_OBJF_PRIVATE);
    if (!c) {
      for (HANDLE_REC_struct *m : made) Destroy(m);
      return 1;
    }
    made.push_back(c);
  }
  try {
    std::vector<ListEntry> add;
    // The entries are marked as owned and carry no link: the copies belong to the text and go with
    // it.
    for (HANDLE_REC_struct *m : made) add.push_back(ListEntry{m, m->handle, nullptr, true});
    text->entries.Insert(std::size_t(pos), add.data(), add.data() + add.size());
  } catch (...) {
    for (HANDLE_REC_struct *m : made) Destroy(m);
    return 1;
  }
  return 0;
}

}  // namespace bdm

using namespace bdm;

KVBDM_API HANDLE_REC_struct *BDM_TextLineCreate(const char *text, int32_t, uint32_t heap, uint32_t owner,
                                                uint16_t objFlags, int32_t) {
  try {
    if (Fault("BDM_TextLineCreate")) return nullptr;
    return NewLine(text, heap, owner, objFlags);
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int32_t BDM_TextLineGetLength(HANDLE_REC_struct *line) {
  TextLineObj *l = AsLine(line);
  return l ? int32_t(std::strlen(LineText(l))) : -1;
}

KVBDM_API int32_t BDM_TextLineGetCharCount(HANDLE_REC_struct *line) {
  TextLineObj *l = AsLine(line);
  if (!l) return -1;
  // Characters as the platform's ANSI code page walks them: a lead byte and its trail byte
  // are one character (a UTF-8 sequence is one under code page 65001).
  int32_t n = 0;
  for (const char *p = LineText(l); *p; p = win::CharNextA(p)) ++n;
  return n;
}

KVBDM_API int16_t BDM_TextLineExtractStr(HANDLE_REC_struct *line, char *buf, int32_t size) {
  TextLineObj *l = AsLine(line);
  if (!l || !buf || size < 1) return 1;
  const char *t = LineText(l);
  // A short buffer truncates and still returns 0: "hello" with size 4 gives "hel". Callers that
  // need the whole text have to compare lengths themselves.
  std::size_t n = std::min<std::size_t>(std::strlen(t), std::size_t(size - 1));
  std::memcpy(buf, t, n);
  buf[n] = 0;
  return 0;
}

KVBDM_API HANDLE_REC_struct *BDM_ScriptCreate(const char *text, int32_t, uint32_t heap, uint32_t owner,
                                              uint16_t objFlags, int32_t) {
  try {
    if (Fault("BDM_ScriptCreate")) return nullptr;
    // NewList takes the element class and the list flags apart, so the class bits are masked out
    // here. Together they must give DM_TEXT_CLASSFLAGS again, the exact word DM_IsScript compares
    // with.
    ListObj *t = NewList(DM_CLASS_TEXTLINE, DM_TEXT_CLASSFLAGS & ~DM_LIST_ELEMCLASS_MASK, objFlags, heap, owner);
    if (!t) return nullptr;
    if (text) {
      const char *p = text;
      // "a\r\n\nb\n" becomes the lines "a", "" and "b": one '\r' before each break is dropped, and
      // a final newline starts no further line. An empty or null text gives a text with no
      // entries.
      while (*p) {
        const char *nl = std::strchr(p, '\n');
        std::size_t len = nl ? std::size_t(nl - p) : std::strlen(p);
        std::string line(p, len);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TextLineObj *l = NewLine(line.c_str(), t->heap, t->handle, DM_OBJF_PRIVATE);
        // A line that could not be inserted is not yet held by the text, so it is destroyed on its
        // own before the text and the lines already in it.
        if (!l || ListInsert(t, -1, l, false, true)) {
          if (l) Destroy(l);
          Destroy(t);
          return nullptr;
        }
        if (!nl) break;
        p = nl + 1;
      }
    }
    return t;
  } catch (...) {
    return nullptr;
  }
}

KVBDM_API int16_t BDM_ScriptInsertStr(HANDLE_REC_struct *text, int32_t pos, const char *str, int32_t) {
  try {
    ListObj *t = Text(text);
    if (!t || Fault("BDM_ScriptInsertStr")) return 1;
    int32_t n = int32_t(t->entries.size());
    if (pos < -1 || pos > n) return 1;
    // The string is not split: a "\n" inside it stays within this one line. A null str makes an
    // empty line.
    TextLineObj *l = NewLine(str, t->heap, t->handle, DM_OBJF_PRIVATE);
    if (!l) return 1;
    if (ListInsert(t, pos, l, false, true)) {
      Destroy(l);
      return 1;
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_ScriptInsertText(HANDLE_REC_struct *text, int32_t pos, HANDLE_REC_struct *source) {
  try {
    ListObj *t = Text(text);
    if (!t || Fault("BDM_ScriptInsertText")) return 1;
    std::vector<HANDLE_REC_struct *> sources;
    if (!source) {
      sources.push_back(nullptr);
    } else if (AsLine(source)) {
      sources.push_back(source);
    } else if (ListObj *s = AsList(source)) {
      // The records are gathered before anything is inserted, so a text can be inserted into
      // itself without walking a list that is changing. Empty entries arrive as null and become
      // real empty lines in the copy.
      for (const ListEntry &e : s->entries) sources.push_back(EntryRec(e));
    } else {
      return 1;
    }
    return InsertCopies(t, pos, sources);
  } catch (...) {
    return 1;
  }
}

KVBDM_API int32_t BDM_TextGetCount(HANDLE_REC_struct *text) {
  TextRef ref;
  return Resolve(text, ref) ? ref.Count() : -1;
}

KVBDM_API int32_t BDM_TextGetLength(HANDLE_REC_struct *text, int32_t first, int32_t count) {
  try {
    std::string s;
    if (!Joined(text, first, count, s)) return -1;
    // The lines "ab" and "c" give 5: four bytes of "ab\nc" and the terminator. An empty range
    // gives 1, so -1 stays distinct as the failure result.
    return int32_t(std::min<std::size_t>(s.size() + 1, 0x7FFFFFFF));
  } catch (...) {
    return -1;
  }
}

KVBDM_API int16_t BDM_TextExtractStr(HANDLE_REC_struct *text, int32_t first, int32_t count, char *buf,
                                     int32_t size) {
  try {
    if (!buf || size < 1) return 1;
    std::string s;
    if (!Joined(text, first, count, s)) return 1;
    CopyOut(s, buf, size);
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API HANDLE_REC_struct *BDM_TextExtractText(HANDLE_REC_struct *text, int32_t first, int32_t count,
                                                 uint32_t heap) {
  try {
    if (Fault("BDM_TextExtractText")) return nullptr;
    TextRef ref;
    if (!Resolve(text, ref) || !Range(ref.Count(), first, count)) return nullptr;
    // The result has no owner, so it is the caller's to destroy. It holds copies only, and later
    // changes to the source don't reach it.
    ListObj *out = NewList(DM_CLASS_TEXTLINE, DM_TEXT_CLASSFLAGS & ~DM_LIST_ELEMCLASS_MASK, 0, heap, 0);
    if (!out) return nullptr;
    std::vector<HANDLE_REC_struct *> sources;
    if (ref.line) {
      if (count) sources.push_back(ref.line);
    } else {
      for (int32_t i = 0; i < count; ++i) sources.push_back(EntryRec(ref.list->entries[std::size_t(first + i)]));
    }
    if (InsertCopies(out, 0, sources)) {
      Destroy(out);
      return nullptr;
    }
    return out;
  } catch (...) {
    return nullptr;
  }
}

// Returns the entry itself, not a copy, and it may be a nested text. Null stands both for an index
// out of range and for an empty entry.
KVBDM_API HANDLE_REC_struct *BDM_TextGetTextLine(HANDLE_REC_struct *text, int32_t n) {
  TextRef ref;
  if (!Resolve(text, ref) || n < 0 || n >= ref.Count()) return nullptr;
  if (ref.line) return ref.line;
  return EntryRec(ref.list->entries[std::size_t(n)]);
}

KVBDM_API int16_t BDM_TextReplaceStr(HANDLE_REC_struct *text, int32_t i, const char *str, int32_t) {
  try {
    ListObj *t = Text(text);
    if (!t || i < 0 || std::size_t(i) >= t->entries.size() || Fault("BDM_TextReplaceStr")) return 1;
    HANDLE_REC_struct *line = nullptr;
    // A null str leaves an empty entry, while "" makes a real empty line. The line is made first,
    // so that a failed allocation leaves the old entry in place.
    if (str && !(line = NewLine(str, t->heap, t->handle, DM_OBJF_PRIVATE))) return 1;
    // The old entry is saved by value because Set overwrites it. It is dropped last, when the list
    // already holds the replacement and no longer refers to the record being let go.
    ListEntry old = t->entries[std::size_t(i)];
    t->entries.Set(std::size_t(i), ListEntry{line, line ? line->handle : 0, nullptr, line != nullptr});
    ListDropEntry(t, old, true);
    return 0;
  } catch (...) {
    return 1;
  }
}

KVBDM_API int16_t BDM_TextDelete(HANDLE_REC_struct *text, int32_t first, int32_t count) {
  return BDM_HandleListDelete(text, first, count, 1, 1);
}

KVBDM_API HANDLE_REC_struct *BDM_IsTextLine(uint32_t handle) { return AsLine(Live(handle)); }

// ---- DM_ face -----------------------------------------------------------------------------
KVBDM_API uint32_t DM_ScriptCreate(const char *text, int32_t, uint32_t heap) {
  HANDLE_REC_struct *t = BDM_ScriptCreate(text, 0, heap, 0, 0, 0);
  return t ? t->handle : 0;
}

KVBDM_API int16_t DM_TextDestroy(uint32_t text) {
  HANDLE_REC_struct *rec = Live(text);
  // Any live handle list is accepted here, not only those DM_IsText recognises.
  if (!AsLine(rec) && !AsList(rec)) return 1;
  return BDM_ObjDestroy(rec);
}

KVBDM_API int16_t DM_TextExtractStr(uint32_t text, int32_t first, int32_t count, char *buf, int32_t size) {
  // A dead handle becomes a null record, which Resolve refuses, so the call returns 1.
  return BDM_TextExtractStr(Live(text), first, count, buf, size);
}

KVBDM_API int32_t DM_TextGetLength(uint32_t text, int32_t first, int32_t count) {
  return BDM_TextGetLength(Live(text), first, count);
}

KVBDM_API uint32_t DM_TextGetTextLine(uint32_t text, int32_t n) {
  HANDLE_REC_struct *r = BDM_TextGetTextLine(Live(text), n);
  return r ? r->handle : 0;
}

KVBDM_API int32_t DM_TextGetCount(uint32_t text) { return BDM_TextGetCount(Live(text)); }

KVBDM_API int16_t DM_TextLineExtractStr(uint32_t line, char *buf, int32_t size) {
  return BDM_TextLineExtractStr(Live(line), buf, size);
}

KVBDM_API int32_t DM_TextLineGetLength(uint32_t line) {
  int32_t n = BDM_TextLineGetLength(Live(line));
  return n < 0 ? -1 : n + 1;
}

KVBDM_API int16_t DM_IsScript(uint32_t handle) {
  ListObj *l = AsList(Live(handle));
  // The whole flag word has to match, so a list of text lines with other flags is no script.
  return l && l->classFlags == DM_TEXT_CLASSFLAGS ? 1 : 0;
}

KVBDM_API int16_t DM_IsText(uint32_t handle) {
  HANDLE_REC_struct *rec = Live(handle);
  return AsLine(rec) || DM_IsScript(handle) ? 1 : 0;
}
