// The LIMIT text writer (see limit_text.h): one pass over the window, one line buffer.
#include "limit_text.h"


#include "edmgen.h"
#include "server.h"

namespace edm::limit {
namespace {

constexpr size_t kLineRoom = 80;       // a line holds at most 79 characters
constexpr int32_t kStatementItems = 150;

void AppendDecimal(std::string &out, int64_t v) {
  char buf[24];
  char *p = buf + sizeof buf;
  const bool negative = v < 0;
  // Negating in unsigned arithmetic stays defined for INT64_MIN, whose magnitude has no int64_t
  // form.
  uint64_t u = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) *--p = '-';
  out.append(p, buf + sizeof buf);
}

std::string Load(unsigned id) {
  char buf[10] = "";
  const int n = LoadTemplate(id, buf, sizeof buf);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

class ScriptSink final : public Sink {
 public:
  ScriptSink(HANDLE_REC_struct *script, HANDLE_REC_struct *nameText) : script_(script), nameText_(nameText) {}
  void Head(int16_t mode) override { kdm::LimitDimStr(script_, nameText_, mode); }
  bool Line(std::string_view text) override {
    // A string_view need not end in a NUL, so the text is copied before it goes out as a C string.
    line_.assign(text);
    return BDM_ScriptInsertStr(script_, -1, line_.c_str(), 0) == 0;
  }

 private:
  HANDLE_REC_struct *script_;
  HANDLE_REC_struct *nameText_;
  std::string line_;
};

}  // namespace

Words LoadWords() { return {Load(327), Load(328)}; }

int Write(const Entries &entries, int32_t start, int32_t n, const Words &words, Sink &sink) {
  sink.Head(0);
  if (n <= 0) return sink.Line(words.empty) ? 0 : 1;
  const int64_t end = int64_t(start) + n;
  std::string line, item;
  line.reserve(kLineRoom + 32);
  int32_t items = 0;
  bool pending = false;
  for (int64_t j = start; j < end; ++j) {
    // The 150th item opens the next statement and the count restarts at 0 without it, so the first
    // statement gets 149 items and a full later one 150.
    if (++items == kStatementItems) pending = true;
    // One item: the run that starts at j.
    const int64_t v = int64_t(entries.At(static_cast<int32_t>(j))) + 1;
    int64_t w = v;
    // The 1-based end w of the run equals the 0-based entry that would extend it: entries 4, 5, 6
    // start with v = 5 and move w to 6, then 7.
    while (j + 1 < end && int64_t(entries.At(static_cast<int32_t>(j + 1))) == w) {
      ++j;
      w = int64_t(entries.At(static_cast<int32_t>(j))) + 1;
    }
    item.clear();
    AppendDecimal(item, v);
    if (w != v) {
      item += ' ';
      item += words.run;
      item += ' ';
      AppendDecimal(item, w);
    }
    item += ',';
    // The item's comma is counted here because it later turns into the "-" or is dropped, so no
    // line passes 79 characters.
    if (line.size() + item.size() >= kLineRoom || pending) {
      if (!line.empty()) {
        if (pending) {
          line.pop_back();
          items = 0;
        } else {
          line.back() = '-';
        }
      }
      if (!sink.Line(line)) return 2;
      line.clear();
    }
    line += item;
    if (pending) {
      // The old statement's last line is out and the new item is still only buffered, so the head
      // lands between them.
      sink.Head(2);
      pending = false;
    }
  }
  // After the loop the line holds at least the last item, whose comma has nothing to separate.
  if (!line.empty()) line.pop_back();
  return sink.Line(line) ? 0 : 3;
}

int16_t WriteToScript(const Entries &entries, int32_t start, int32_t n, HANDLE_REC_struct *nameText,
                      HANDLE_REC_struct *script) {
  StatusScope status;
  ScriptSink sink(script, nameText);
  const int failed = Write(entries, start, n, LoadWords(), sink);
  // Failed steps 1 to 3 map to sites 45 to 47.
  if (failed != 0) Report(kind::Bad, 60, Loc(fid::EDMIL, static_cast<uint16_t>(44 + failed)), kClassCall, kSevInfo);
  return status.Status();
}

}  // namespace edm::limit
