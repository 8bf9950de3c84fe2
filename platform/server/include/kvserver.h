// kvserver: the embedded server that answers the command scripts of the server data manager
// (kvkdm) and the context library (kvkdc). It keeps, per named database, the dimensions and
// their elements, the variables with their cells, and, per client session, each dimension's
// current status and the named contexts. A script runs whole or not at all: a refused script
// leaves the state exactly as it was. The command language is described in
// platform/server/README.md; this header is its only interface (pure C++, no kvbdm).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#define KVSERVER_API __attribute__((visibility("default")))

namespace kvserver {

// One value of a reply: a long, a number, a text of lines, NA, or a not-data code.
struct Value {
  enum class Kind : uint8_t { Long, Number, Text, NA, NoData };
  Kind kind = Kind::NA;
  int32_t integer = 0;              // Kind::Long
  double number = 0;                // Kind::Number
  uint16_t code = 0;                // Kind::NoData: 0x7C00-0x7FFF
  std::vector<std::string> lines;   // Kind::Text
  // Kind::Text of a cell: the client gets it as one line object holding the lines joined
  // by line feeds, the way cell values are read (not part of the value's equality).
  bool cellText = false;

  static Value Long(int32_t v) { Value x; x.kind = Kind::Long; x.integer = v; return x; }
  static Value Number(double v) { Value x; x.kind = Kind::Number; x.number = v; return x; }
  static Value Text(std::vector<std::string> l) { Value x; x.kind = Kind::Text; x.lines = std::move(l); return x; }
  static Value Line(std::string s) { return Text({std::move(s)}); }
  static Value NA() { return Value{}; }
  static Value NoData(uint16_t c = kNoDataUnknown) { Value x; x.kind = Kind::NoData; x.code = c; return x; }
  bool operator==(const Value &o) const {
    return kind == o.kind && integer == o.integer && number == o.number && code == o.code && lines == o.lines;
  }

  static constexpr uint16_t kNoDataUnknown = 0x7C00;   // no such variable or dimension
  static constexpr uint16_t kNoDataPosition = 0x7C01;  // a position outside the dimension
  static constexpr uint16_t kNoDataStatus = 0x7C02;    // an open dimension with an empty status
  static constexpr uint16_t kNoDataFormula = 0x7C03;   // a formula that cannot be computed
};

// What a script gives back: the printed lines and the values produced, in statement order.
struct Reply {
  bool refused = false;
  std::string error;                 // why the script was refused (also the last printed line)
  std::vector<std::string> printed;
  std::vector<Value> data;
};

using SessionId = uint32_t;

// Anything that answers scripts: the server itself, or a scripted responder in tests.
class KVSERVER_API Endpoint {
 public:
  virtual ~Endpoint();
  // Runs the physical lines of one script for a client session.
  virtual Reply Run(const std::vector<std::string> &lines, SessionId session) = 0;
};

// One database's server.
class KVSERVER_API Server final : public Endpoint {
 public:
  Server();
  ~Server() override;
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  Reply Run(const std::vector<std::string> &lines, SessionId session) override;

  // Sessions hold the named contexts of one client. Session 0 always exists.
  SessionId OpenSession();
  void CloseSession(SessionId session);

  // The context calls of kvkdc, one per call; positions and values are 1-based. Each
  // returns what the context library returns (see kvkdc.h) and changes nothing on failure.
  int ContextCreate(SessionId s, std::string_view ctx, std::string_view dim);
  int ContextDiscard(SessionId s, std::string_view ctx);
  int ContextInsert(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos,
                    const int32_t *valuesEndedByZero);
  int ContextDelete(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos, int32_t n);
  int32_t ContextGetNth(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos);
  int32_t ContextLookup(SessionId s, std::string_view ctx, std::string_view dim, int32_t value);
  int ContextReplace(SessionId s, std::string_view ctx, std::string_view dim, int32_t pos, int32_t value);
  int ContextSelectAll(SessionId s, std::string_view ctx, std::string_view dim);
  int ContextCopy(SessionId s, std::string_view from, std::string_view to, std::string_view dim);
  int ContextAnd(SessionId s, std::string_view c1, std::string_view c2, std::string_view dim,
                 std::string_view result, int32_t *count);
  int ContextOr(SessionId s, std::string_view c1, std::string_view c2, std::string_view dim,
                std::string_view result, int32_t *count);
  int ContextExtractSave(SessionId s, std::string_view from, std::string_view dim, int32_t first,
                         int32_t count, std::string_view result);
  int32_t ContextLookupSubset(SessionId s, std::string_view c1, std::string_view dim, int32_t first,
                              int32_t count, std::string_view c2);
  int32_t ContextExtractReplace(SessionId s, std::string_view full, std::string_view dim,
                                int32_t first, int32_t count, std::string_view extract);
  int32_t ContextGetCount(SessionId s, std::string_view ctx, std::string_view dim);
  // True when the session holds a context of that name (kvkdc finds a context's server so).
  bool HasContext(SessionId s, std::string_view ctx) const;
  // Element count of a dimension, -1 when there is none of that name.
  int32_t DimensionCount(std::string_view dim) const;

  // A canonical text of the whole state (tests compare it before and after a refusal).
  std::string Dump() const;
  // Null when every invariant holds, else the reason.
  const char *Validate() const;

  struct __attribute__((visibility("hidden"))) Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The process-wide server of a database name (names compare case-insensitively), made on
// first use. Null only when memory fails.
KVSERVER_API std::shared_ptr<Server> ServerNamed(std::string_view name);
// Drops every named server (tests start afresh with it).
KVSERVER_API void ForgetServers();

// A stand-in for a server in tests: records every script exactly as received and answers
// from a queue of canned replies (an empty reply when the queue is empty).
class KVSERVER_API ScriptedResponder final : public Endpoint {
 public:
  Reply Run(const std::vector<std::string> &lines, SessionId session) override;
  void Queue(Reply reply) { replies_.push_back(std::move(reply)); }
  void QueueRefusal(std::string why);
  std::vector<std::vector<std::string>> scripts;  // every script received, in order
 private:
  std::vector<Reply> replies_;
  size_t next_ = 0;
};

// ---- the command language -----------------------------------------------------------

// The one escaping rule: inside an apostrophe literal a backslash takes the next character
// as it is, except that n, r and t after it stand for line feed, carriage return and tab.
// QuoteLiteral writes `text` as such a literal, apostrophes included; EscapeLiteral writes
// only what goes between them. Neither result contains a line break or a bare apostrophe.
KVSERVER_API std::string QuoteLiteral(std::string_view text);
KVSERVER_API std::string EscapeLiteral(std::string_view text);
// A name as a bare word when it is one (a letter or _ first, then letters, digits, _ . $ # @;
// not FORMULA), else as a literal.
KVSERVER_API std::string QuoteName(std::string_view name);
KVSERVER_API bool IsPlainName(std::string_view name);

// One command template: its id, its text, the printf-style conversions it holds in order
// (e.g. "s g d"), and which library's string table holds it.
struct TemplateInfo {
  uint16_t id;
  const char *text;
  const char *owner;  // "kvkdm" or "kvkdc"
};
KVSERVER_API std::span<const TemplateInfo> Templates();
KVSERVER_API const TemplateInfo *FindTemplate(uint16_t id);
// The conversion letters of a printf-style format, blank-separated ("%%" skipped); an
// unknown or malformed conversion gives "?".
KVSERVER_API std::string ConversionsOf(std::string_view format);

// Fills a template with arguments by walking its conversions itself (the template is never
// handed to printf after other text was put into it). Strings go in as they are: the
// caller quotes names and texts first. Empty when the arguments do not match the
// conversions or the template is unknown.
using TemplateArg = std::variant<std::string_view, int32_t, double>;
KVSERVER_API bool FillTemplate(uint16_t id, std::initializer_list<TemplateArg> args, std::string &out);

// The items of a LIMIT statement: values and runs "v UPTO w", separated by commas or blanks
// (line feeds count as blanks). Values must lie in 0..count (0 is NA and is kept). True
// and the values in order, or false and the reason.
KVSERVER_API bool ParseLimitItems(std::string_view text, int32_t count, std::vector<int32_t> &out,
                                  std::string &why);

// What a script works on, read with the language's own statement and token reader (names
// as the server reads them, quoted ones included): the dimension that its first LIMIT or
// STATUS statement, or CONTEXT statement other than CONTEXT CREATE, names; and the context
// that its first CONTEXT statement names, when one comes before. Empty names for a script
// the language cannot read, or when memory fails.
struct ScriptTarget {
  std::string dimension;
  std::string context;
};
KVSERVER_API ScriptTarget ReadScriptTarget(const std::vector<std::string> &lines);

// Test hook: make the n-th allocation from now fail (n >= 1), 0 switches it off. A failed
// allocation refuses the script that needed it.
KVSERVER_API void FailNthAllocation(int n);

}  // namespace kvserver
