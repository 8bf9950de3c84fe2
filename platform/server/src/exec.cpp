// Running a script: each statement is read and carried out in order against the database,
// with every change noted for undo; the first statement that cannot be carried out refuses
// the whole script and everything it changed is put back.
#include <algorithm>
#include <cmath>
#include <new>

#include "formula.h"
#include "language.h"
#include "model.h"

namespace kvserver {
using namespace detail;

namespace {

// Turns the statements of one script into work on the database and gathers the answers in one
// Reply. Server::Run splits the lines into statements, Execute picks a handler from the first
// tokens, and most handlers read their operands through a Cursor. RunState is passed to them all
// and holds what lasts for one script: the DF in use, the object being changed, an open definition
// and the dimension statuses. Contexts belong to the session and outlast the script. A handler
// stops by throwing Refusal; one that reaches Run leads to Rollback, so changes must go through
// the database calls that note them.
struct Refusal {
  std::string why;
};
// Being noreturn, it can end functions that must return a value, such as Cursor::Name, without a
// return after it.
[[noreturn]] void Refuse(std::string why) { throw Refusal{std::move(why)}; }

// In status a missing entry stands for all elements in order and an empty list for none, so
// erasing an entry and clearing it are different acts. Positions count from 1, and 0 is NA.
struct RunState {
  Server::Impl &db;
  SessionId session;
  Reply reply;
  std::string df;          // DF chosen by USE
  uint32_t current = 0;    // object that ALIAS and FORMULA change
  uint32_t defining = 0;   // object of an open DEFINE block
  std::unordered_map<uint32_t, std::vector<int32_t>> status;  // dimension -> status; absent = all
  std::unordered_map<uint32_t, std::vector<int32_t>> saved;   // status when a context save began
  // The objects the last value queries and assignments named, by the name as written:
  // neither statement changes a name, so a run of them looks each name up once. Every
  // other statement starts the list afresh.
  struct Named {
    std::string name;
    uint32_t oid;
  };
  std::vector<Named> named;
  std::vector<Token> tokens;  // the current statement's, kept for the next one's room
};

// ObjectNamed, through the names of the current run of value queries and assignments.
uint32_t NamedInRun(RunState &r, const std::string &name) {
  for (const RunState::Named &n : r.named)
    if (n.name == name) return n.oid;
  const uint32_t oid = r.db.ObjectNamed(name);
  // Unknown names are not stored, so they are looked up again. The limit of 8 keeps the scan
  // short. Names compare by exact spelling, so Sales and SALES would take two entries.
  if (oid != 0 && r.named.size() < 8) r.named.push_back({name, oid});
  return oid;
}

// A cursor over a statement's tokens.
struct Cursor {
  const std::vector<Token> &t;
  size_t i = 0;
  bool AtEnd() const { return i >= t.size(); }
  const Token *Peek() const { return i < t.size() ? &t[i] : nullptr; }
  // Only bare words match, so a quoted 'DIMENSION' is read as a name and not as a keyword.
  bool IsWord(const char *w) const { return i < t.size() && t[i].kind == Tok::Word && EqualNoCase(t[i].text, w); }
  bool Accept(const char *w) {
    if (!IsWord(w)) return false;
    ++i;
    return true;
  }
  void Expect(const char *w) {
    if (!Accept(w)) Refuse(std::string("expected ") + w);
  }
  bool AcceptTok(Tok k) {
    if (i < t.size() && t[i].kind == k) {
      ++i;
      return true;
    }
    return false;
  }
  void ExpectTok(Tok k, const char *what) {
    if (!AcceptTok(k)) Refuse(std::string("expected ") + what);
  }
  // A name: a bare word or a literal.
  std::string Name(const char *what) {
    if (i < t.size() && (t[i].kind == Tok::Word || t[i].kind == Tok::Literal)) return t[i++].text;
    Refuse(std::string("expected ") + what);
  }
  // The name of a new object, or a second name: a bare word must be a plain name (so that
  // FORMULA is written as a literal), a literal may hold any object name.
  std::string NewName(const char *what) {
    if (i < t.size() && (t[i].kind == Tok::Word || t[i].kind == Tok::Literal)) {
      const Token &tok = t[i++];
      if (tok.kind == Tok::Word ? !IsNameText(tok.text) : !IsObjectName(tok.text))
        Refuse("not a valid name: " + tok.text);
      return tok.text;
    }
    Refuse(std::string("expected ") + what);
  }
  int32_t Long(const char *what) {
    int32_t v;
    if (i < t.size() && t[i].kind == Tok::Word && ParseLong(t[i].text, v)) {
      ++i;
      return v;
    }
    Refuse(std::string("expected ") + what);
  }
  // Without this check, extra text after a complete statement would pass unnoticed.
  void End() {
    if (!AtEnd()) Refuse("unexpected text: " + t[i].text);
  }
};

Dimension &NeedDim(RunState &r, const std::string &name) {
  Dimension *d = r.db.DimNamed(name);
  if (!d) Refuse("no dimension " + name);
  return *d;
}

Variable &NeedVar(RunState &r, const std::string &name) {
  Variable *v = r.db.VarNamed(name);
  if (!v) Refuse("no variable " + name);
  return *v;
}

// self lets an object meet its own name: RENAME passes its oid, so sales can become Sales. DEFINE
// passes none, and a name that is in use is then refused.
void CheckNewName(RunState &r, const std::string &name, uint32_t self = 0) {
  if (!IsObjectName(name)) Refuse("not a valid name: " + name);
  uint32_t o = r.db.ObjectNamed(name);
  if (o && o != self) Refuse("the name is taken: " + name);
}

// Current status of a dimension (1-based positions, 0 = NA).
std::vector<int32_t> StatusOf(RunState &r, const Dimension &d) {
  auto it = r.status.find(d.oid);
  if (it != r.status.end()) return it->second;
  // A dimension of three elements without an entry gives 1 2 3. The list is a copy, so a caller
  // that changes it must store it in r.status.
  std::vector<int32_t> all(d.elems.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i + 1);
  return all;
}
// Answers without building the full list, which counts when many cells are read. 0 covers an empty
// dimension, an empty status and a leading NA; PlaceDim gives the same not-data code for all
// three.
int32_t FirstOfStatus(RunState &r, const Dimension &d) {
  auto it = r.status.find(d.oid);
  if (it == r.status.end()) return d.Count() > 0 ? 1 : 0;
  return it->second.empty() ? 0 : it->second.front();
}

// An empty pair of brackets gives an empty list. DoDefine accepts that for a variable and refuses
// it for a composite dimension.
std::vector<uint32_t> ReadDimList(RunState &r, Cursor &c) {
  std::vector<uint32_t> dims;
  c.ExpectTok(Tok::LAngle, "<");
  while (!c.AcceptTok(Tok::RAngle)) {
    if (c.AtEnd()) Refuse("a dimension list is not closed");
    Dimension &d = NeedDim(r, c.Name("a dimension name"));
    if (std::find(dims.begin(), dims.end(), d.oid) != dims.end()) Refuse("a dimension listed twice");
    dims.push_back(d.oid);
  }
  return dims;
}

// Element positions as a composite text "<p1 ... pk>" (or the same between apostrophes).
bool ReadParts(RunState &r, const Dimension &d, const std::string &text, std::vector<uint32_t> &parts,
               bool refuse) {
  if (!refuse) {
    // A question about an element that cannot be one (wrong arity, no numbers) is answered
    // "absent", never a refusal of the script.
    try {
      return ReadParts(r, d, text, parts, true);
    } catch (const Refusal &) {
      // The inner call may have stored some parts before it refused, so they are dropped here.
      parts.clear();
      return false;
    }
  }
  std::vector<Token> toks;
  std::string why;
  if (!TokenizeText(text, toks, why)) Refuse(why);
  Cursor c{toks};
  parts.clear();
  if (!c.AcceptTok(Tok::LAngle)) Refuse("expected a composite element");
  for (size_t b = 0; b < d.bases.size(); ++b) {
    int32_t p = c.Long("a base position");
    const Dimension *base = r.db.Dim(d.bases[b]);
    if (p < 1 || p > base->Count()) {
      if (refuse) Refuse("a base position outside its dimension");
      return false;
    }
    // The position becomes an element id at once. Positions shift when elements are put in before
    // others, while an element keeps its id, and the key of a composite element is built from
    // these ids.
    parts.push_back(base->elems[p - 1].id);
  }
  c.ExpectTok(Tok::RAngle, ">");
  c.End();
  return true;
}

// ---- definitions -------------------------------------------------------------------------

void DoUse(RunState &r, Cursor &c) {
  std::string df = c.Name("a DF name");
  c.End();
  // DF names are found in upper case, but the spelling stored by ATTACH is the one used and
  // printed.
  auto it = r.db.dfs.find(Upper(df));
  if (it == r.db.dfs.end()) Refuse("no DF " + df);
  r.df = it->second;
  r.reply.printed.push_back("USING " + it->second);
}

void DoAttach(RunState &r, Cursor &c) {
  std::string df = c.Name("a DF name");
  c.End();
  if (df.empty() || df.size() > 255) Refuse("not a valid DF name");
  for (unsigned char ch : df)
    if (ch < 0x20) Refuse("not a valid DF name");
  // Attaching a known DF again changes nothing: after ATTACH Sales, ATTACH SALES prints ATTACHED
  // Sales. TouchNames comes before the new entry so that Rollback can remove it.
  if (!r.db.dfs.count(Upper(df))) {
    r.db.TouchNames();
    r.db.dfs.emplace(Upper(df), df);
  }
  r.reply.printed.push_back("ATTACHED " + r.db.dfs[Upper(df)]);
}

// 0 must not be given out as an oid: RunState and the callers of ObjectNamed take it to mean no
// object.
uint32_t NewOid(RunState &r) {
  r.db.TouchNames();
  return r.db.nextOid++;
}

// Enters a newly defined dimension or variable in the DF in use under its first name and
// opens its definition; `touch` notes the oid as new for the undo of a refused script.
template <class Object>
void Enter(RunState &r, const std::string &name, const std::shared_ptr<Object> &obj,
           std::map<uint32_t, std::shared_ptr<Object>> &table, Object *(Server::Impl::*touch)(uint32_t)) {
  // The oid is noted through touch while the table does not hold it yet; the entry follows. Both
  // defining and current are set, so the next ALIAS or FORMULA acts on the new object.
  obj->oid = NewOid(r);
  obj->name0 = name;
  obj->df = r.df;
  (r.db.*touch)(obj->oid);
  r.db.slot0[Upper(name)] = obj->oid;
  table[obj->oid] = obj;
  r.defining = r.current = obj->oid;
}

void DoDefine(RunState &r, Cursor &c) {
  // Definitions do not nest. END closes one, and Run refuses a script that leaves one open.
  if (r.defining) Refuse("a definition is still open");
  if (r.df.empty()) Refuse("no DF in use");
  std::string name = c.NewName("a name");
  CheckNewName(r, name);
  if (c.Accept("DIMENSION")) {
    auto d = std::make_shared<Dimension>();
    if (c.Accept("INTEGER"))
      d->kind = DimKind::Integer;
    else if (c.Accept("TEXT"))
      d->kind = DimKind::Text;
    else if (c.Accept("NAME8"))
      d->kind = DimKind::Name8;
    else if (c.Peek() && c.Peek()->kind == Tok::LAngle) {
      // A list of bases stands in place of a type word. The elements of such a dimension are later
      // written as one position per base, in the order of this list.
      d->kind = DimKind::Composite;
      d->bases = ReadDimList(r, c);
      if (d->bases.empty()) Refuse("a composite dimension without bases");
    } else {
      Refuse("a dimension needs a type or a list of bases");
    }
    c.End();
    Enter(r, name, d, r.db.dims, &Server::Impl::TouchDim);
  } else {
    auto v = std::make_shared<Variable>();
    // Sets the type and storage codes together, and the width for the two short types. VARIABLE
    // and FORMULA share these words; a relation has fixed codes instead.
    auto typeWord = [&]() {
      if (c.Accept("INTEGER")) {
        v->dataType = 2048, v->storage = 1;
      } else if (c.Accept("SHORTINT")) {
        v->dataType = 2048, v->storage = 2, v->width = 2;
      } else if (c.Accept("DECIMAL")) {
        v->dataType = 3072, v->storage = 4;
      } else if (c.Accept("SHORTDEC")) {
        v->dataType = 3072, v->storage = 4, v->width = 4;
      } else if (c.Accept("TEXT")) {
        v->dataType = 3, v->storage = 6;
      } else {
        Refuse("expected a type word");
      }
    };
    if (c.Accept("VARIABLE")) {
      v->dbClass = 1;
      typeWord();
    } else if (c.Accept("FORMULA")) {
      v->dbClass = 2;
      typeWord();
    } else if (c.Accept("RELATION")) {
      v->dbClass = 3, v->dataType = 5, v->storage = 0;
      // The related dimension stands first in dims, ahead of the listed ones, so the check for
      // repeats below also refuses it when it is listed again.
      v->dims.push_back(NeedDim(r, c.Name("the related dimension")).oid);
    } else {
      Refuse("expected DIMENSION, VARIABLE, FORMULA or RELATION");
    }
    if (c.Peek() && c.Peek()->kind == Tok::LAngle) {
      for (uint32_t d : ReadDimList(r, c)) {
        if (std::find(v->dims.begin(), v->dims.end(), d) != v->dims.end()) Refuse("a dimension listed twice");
        v->dims.push_back(d);
      }
    }
    if (c.Accept("WIDTH")) {
      // A width is for class 1 alone. An integer variable takes just 1, which also sets storage to
      // 1, while a text takes 1 to 498, a limit that DoAssign applies to literals.
      if (v->dbClass != 1) Refuse("a width for a variable that stores nothing");
      int32_t w = c.Long("a width");
      if (v->dataType == 2048 && w == 1)
        v->width = 1, v->storage = 1;
      else if (v->dataType == 3 && w >= 1 && w <= 498)
        v->width = w;
      else
        Refuse("a width that does not suit the type");
    }
    c.End();
    Enter(r, name, v, r.db.vars, &Server::Impl::TouchVar);
  }
  r.reply.printed.push_back("DEFINED " + name);
}

void SetAlias(RunState &r, uint32_t oid, const std::string &alias) {
  if (!IsObjectName(alias)) Refuse("not a valid name: " + alias);
  auto it = r.db.slot1.find(Upper(alias));
  // An alias that already leads to this same object passes, so giving it again or in another case
  // is no error.
  if (it != r.db.slot1.end() && it->second != oid) Refuse("the second name is taken: " + alias);
  r.db.TouchNames();
  std::string *slot;
  if (Dimension *d = r.db.TouchDim(oid))
    slot = &d->name1;
  else
    slot = &r.db.TouchVar(oid)->name1;
  // The old key is erased before the new one is entered. The other way round, a change from qty to
  // Qty would erase the key just set, since both are QTY in upper case.
  if (!slot->empty()) r.db.slot1.erase(Upper(*slot));
  *slot = alias;
  r.db.slot1[Upper(alias)] = oid;
}

void DoAlias(RunState &r, Cursor &c) {
  std::string alias = c.NewName("a name");
  c.End();
  // current is 0 until DEFINE or CHANGE sets it, and DESTROY of that object makes it 0 again.
  if (!r.current || (!r.db.Dim(r.current) && !r.db.Var(r.current))) Refuse("no object to name");
  SetAlias(r, r.current, alias);
}

// The formula follows FORMULA on its line and runs on over the statement's further lines.
std::string RawRest(const Statement &st, const std::string &word) {
  // Works on raw characters and not on tokens, so quotes, blanks and line breaks inside the
  // formula reach the parser as written. Blanks around the word are skipped: "  FORMULA  a + b"
  // leaves "a + b".
  std::string s(st.segments[0]);
  size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  p += word.size();
  // The limit keeps substr from throwing should p lie beyond the end of the line.
  std::string text = s.substr(std::min(p, s.size()));
  for (size_t k = 1; k < st.segments.size(); ++k) (text += "\n") += st.segments[k];
  size_t b = 0;
  while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
  return text.substr(b);
}

void DoFormula(RunState &r, const Statement &st) {
  Variable *v = r.db.Var(r.current);
  if (!v || v->dbClass != 2) Refuse("no formula variable to change");
  std::string text = RawRest(st, "FORMULA");
  FormulaInfo fi;
  std::string why;
  // The parse serves to find errors; its result is dropped and the text itself is stored as lines.
  // An empty text skips the parse and clears the formula.
  if (!text.empty() && !ParseFormula(r.db, text, fi, why)) Refuse(why);
  v = r.db.TouchVar(r.current);
  v->formula = text.empty() ? std::vector<std::string>{} : SplitLines(text);
}

void DoEnd(RunState &r, Cursor &c) {
  std::string name = c.Name("a name");
  c.End();
  if (!r.defining) Refuse("END without a definition");
  uint32_t o = r.db.ObjectNamed(name);
  // Oids are compared, not texts. current is left alone, so ALIAS and FORMULA still act on this
  // object after END.
  if (o != r.defining) Refuse("END names another object: " + name);
  r.defining = 0;
}

void DoChange(RunState &r, Cursor &c) {
  if (r.defining) Refuse("a definition is still open");
  std::string name = c.Name("a name");
  c.End();
  uint32_t o = r.db.ObjectNamed(name);
  if (!o) Refuse("no object " + name);
  r.current = o;
}

void DoRename(RunState &r, Cursor &c) {
  std::string from = c.Name("a name");
  std::string to = c.NewName("a name");
  c.End();
  uint32_t o = r.db.ObjectNamed(from);
  if (!o) Refuse("no object " + from);
  CheckNewName(r, to, o);
  r.db.TouchNames();
  // Erased before the new key is set: a rename that changes only the case has the same key for
  // both names, and the reverse order would leave the object without one.
  r.db.slot0.erase(Upper(from));
  r.db.slot0[Upper(to)] = o;
  if (Dimension *d = r.db.TouchDim(o))
    d->name0 = to;
  else
    r.db.TouchVar(o)->name0 = to;
}

void DoBound(RunState &r, Cursor &c) {
  Variable &v0 = NeedVar(r, c.Name("a variable"));
  const Token *t = c.Peek();
  double x;
  if (!t || t->kind != Tok::Word || !ParseNumber(t->text, x)) Refuse("expected a number");
  ++c.i;
  int32_t code = c.Long("a code");
  c.End();
  if (code < 1 || code > 4) Refuse("a bound code outside 1-4");
  Variable &v = *r.db.TouchVar(v0.oid);
  Value b;
  // Codes 1 and 3 act on min, 2 and 4 on max. Codes 3 and 4 leave b as a fresh Value, so the
  // number must still be written but has no effect.
  if (code <= 2) {
    if (v.dataType == 3072 || v.dataType == 5) {
      b = Value::Number(x);
    } else {
      // The range is tested before the cast, because converting a double that does not fit an
      // int32_t is undefined. 2.5 and 3000000000 are both refused.
      if (x != std::trunc(x) || std::fabs(x) > 2147483647.0) Refuse("a bound that is not a long");
      b = Value::Long(static_cast<int32_t>(x));
    }
  }
  (code == 1 || code == 3 ? v.min : v.max) = b;
  if (v.dataType == 2048 && v.dbClass == 1) {
    // Bounds of exactly 0 and 1 switch an integer variable to storage 3. One BOUND sets one bound,
    // so the test looks at both after every change.
    bool flag = v.min == Value::Long(0) && v.max == Value::Long(1);
    if (flag)
      v.storage = 3;
    else if (v.storage == 3)
      v.storage = 1;
  }
}

void DoDestroy(RunState &r, Cursor &c) {
  std::string name = c.Name("a name");
  c.End();
  uint32_t o = r.db.ObjectNamed(name);
  if (!o) Refuse("no object " + name);
  if (o == r.defining || o == r.current) r.current = 0;
  r.db.TouchNames();
  if (Dimension *d = r.db.Dim(o)) {
    // A dimension in use must stay: variables and composite dimensions hold its oid, and
    // FirstNames and PlaceDim follow such oids without a test for null.
    for (auto &[k, v] : r.db.vars)
      if (std::find(v->dims.begin(), v->dims.end(), o) != v->dims.end())
        Refuse("dimension " + name + " is used by variable " + v->name0);
    for (auto &[k, x] : r.db.dims)
      if (std::find(x->bases.begin(), x->bases.end(), o) != x->bases.end())
        Refuse("dimension " + name + " is a base of " + x->name0);
    // Contexts of all sessions are searched, since any of them may hold a status under this oid.
    // Looking first keeps the undo note of TouchContexts to sessions that really change.
    for (auto &[sid, ctxs] : r.db.sessions) {
      bool touches = false;
      for (auto &[n, cx] : ctxs)
        if (cx.statuses.count(o)) touches = true;
      if (!touches) continue;
      for (auto &[n, cx] : r.db.TouchContexts(sid)) cx.statuses.erase(o);
    }
    if (!d->name1.empty()) r.db.slot1.erase(Upper(d->name1));
    // Touched while it is still in the table, so that Rollback has it to put back.
    r.db.TouchDim(o);
    r.db.dims.erase(o);
    r.status.erase(o);
  } else {
    Variable *v = r.db.TouchVar(o);
    if (!v->name1.empty()) r.db.slot1.erase(Upper(v->name1));
    r.db.vars.erase(o);
  }
  r.db.slot0.erase(Upper(name));
}

// ---- describing ---------------------------------------------------------------------------

Value TextOrNA(const std::vector<std::string> &lines) { return lines.empty() ? Value::NA() : Value::Text(lines); }

// The first names of dimensions, in the order given.
std::vector<std::string> FirstNames(const Server::Impl &db, const std::vector<uint32_t> &dims) {
  std::vector<std::string> names;
  for (uint32_t d : dims) names.push_back(db.Dim(d)->name0);
  return names;
}

// The names of a describe statement stand one per line between its head and ";".
std::vector<std::string> DescribeNames(const Statement &st) {
  std::vector<std::string> names;
  size_t last = st.segments.size() - 1;
  std::vector<Token> t;
  std::string why;
  if (!Tokenize(st, 0, 1, t, why)) Refuse(why);
  // The head must be exactly two tokens; a name written behind them is refused instead of being
  // dropped in silence.
  if (t.size() != 2) Refuse("a describe head stands alone on its line");
  if (!Tokenize(st, last, last + 1, t, why)) Refuse(why);
  if (st.segments.size() < 2 || t.size() != 1 || t[0].kind != Tok::Semicolon) Refuse("a describe ends with ;");
  for (size_t k = 1; k < last; ++k) {
    if (!Tokenize(st, k, k + 1, t, why)) Refuse(why);
    // Blank lines are passed over, so the count in the answer is that of the names and not of the
    // lines.
    if (t.empty()) continue;
    if (t.size() != 1 || (t[0].kind != Tok::Word && t[0].kind != Tok::Literal))
      Refuse("a describe line holds one name");
    names.push_back(t[0].text);
  }
  return names;
}

// The type words of a dimension describe. They hold no letter, so that the name of a single
// base of a composite dimension can never be found inside the type words the reader
// searches (templates 237 and 239), whatever the name.
constexpr const char *kTypeInteger = "#2048";
constexpr const char *kTypeText = "#3";
constexpr const char *kTypeNames = "#0";

void DoDescribeDimensions(RunState &r, const Statement &st) {
  auto names = DescribeNames(st);
  auto &out = r.reply.data;
  // The number of names comes first, then four values per name in the order asked: element count,
  // DF, second name, and type words or bases.
  out.push_back(Value::Long(static_cast<int32_t>(names.size())));
  for (auto &n : names) {
    const Dimension *d = r.db.DimNamed(n);
    if (!d) {
      // An unknown name fills the same four places, so the values of the names after it stay where
      // a reader counts them. The empty DF marks it, as a count of 0 may also belong to an
      // existing dimension without elements.
      out.push_back(Value::Long(0));
      out.push_back(Value::Line(""));
      out.push_back(Value::NA());
      out.push_back(Value::Line(kTypeText));
      continue;
    }
    out.push_back(Value::Long(d->Count()));
    out.push_back(Value::Line(d->df));
    out.push_back(d->name1.empty() ? Value::NA() : Value::Line(d->name1));
    switch (d->kind) {
      case DimKind::Integer: out.push_back(Value::Line(kTypeInteger)); break;
      case DimKind::Text: out.push_back(Value::Line(kTypeText)); break;
      case DimKind::Name8: out.push_back(Value::Line(kTypeNames)); break;
      // The base names stand one per line in list order, in place of a type word.
      case DimKind::Composite: out.push_back(Value::Text(FirstNames(r.db, d->bases))); break;
    }
  }
}

void DoDescribeVariables(RunState &r, const Statement &st) {
  auto names = DescribeNames(st);
  auto &out = r.reply.data;
  out.push_back(Value::Long(static_cast<int32_t>(names.size())));
  for (auto &n : names) {
    const Variable *v = r.db.VarNamed(n);
    if (!v) {
      // Ten values, as many as a known variable gets below and in matching places; a value added
      // there must be added here too. The leading 0 differs from the classes 1, 2 and 3 that
      // DoDefine gives.
      for (Value x : {Value::Long(0), Value::Long(0), Value::Line(""), Value::Long(0), Value::NA(), Value::NA(),
                      Value::NA(), Value::Long(0), Value::NA(), Value::NA()})
        out.push_back(x);
      continue;
    }
    std::vector<std::string> dims = FirstNames(r.db, v->dims);
    out.push_back(Value::Long(v->dbClass));
    out.push_back(Value::Long(v->dataType));
    out.push_back(Value::Line(v->df));
    out.push_back(Value::Long(v->width));
    out.push_back(TextOrNA(v->formula));
    out.push_back(v->name1.empty() ? Value::NA() : Value::Line(v->name1));
    out.push_back(TextOrNA(dims));
    out.push_back(Value::Long(v->storage));
    // A relation answers NA for both bounds, whatever BOUND has stored.
    out.push_back(v->dbClass == 3 ? Value::NA() : v->min);
    out.push_back(v->dbClass == 3 ? Value::NA() : v->max);
  }
}

// Groups of "k" and k formula lines stand between the head and ";".
void DoDescribeExpressions(RunState &r, const Statement &st) {
  std::vector<Token> t;
  std::string why;
  if (!Tokenize(st, 0, 1, t, why)) Refuse(why);
  if (t.size() != 2) Refuse("a describe head stands alone on its line");
  size_t last = st.segments.size() - 1;
  if (st.segments.size() < 2 || !Tokenize(st, last, last + 1, t, why) || t.size() != 1 ||
      t[0].kind != Tok::Semicolon)
    Refuse("a describe ends with ;");
  size_t k = 1;
  std::vector<Value> out;
  // With the head on segment 0, "2" on segment 1, two formula lines and ";" on segment 4, last is
  // 4 and k is 1. The count may then be at most 4 - 1 - 1 = 2, and k moves on to 4, which ends the
  // loop.
  while (k < last) {
    int32_t n;
    if (!Tokenize(st, k, k + 1, t, why) || t.size() != 1 || t[0].kind != Tok::Word || !ParseLong(t[0].text, n) ||
        n < 1 || static_cast<size_t>(n) > last - k - 1)
      Refuse("expected the line count of an expression");
    std::string text;
    for (int32_t j = 0; j < n; ++j) (text += (j ? "\n" : "")) += st.segments[k + 1 + j];
    k += 1 + n;
    FormulaInfo fi;
    if (!ParseFormula(r.db, text, fi, why)) {
      // A formula that does not parse is an answer, not a refusal. A leading 0 is followed by one
      // value, the reason; a leading 1 by three.
      out.push_back(Value::Long(0));
      out.push_back(Value::Line(why));
      continue;
    }
    std::vector<std::string> dims = FirstNames(r.db, fi.dims);
    out.push_back(Value::Long(1));
    out.push_back(Value::Long(fi.dataType));
    out.push_back(Value::Long(fi.storage));
    out.push_back(TextOrNA(dims));
  }
  for (auto &v : out) r.reply.data.push_back(std::move(v));
}

// ---- elements -----------------------------------------------------------------------------

// Element names as long as a client may write them: a line of a script holds one escaped.
constexpr size_t kMaxElementName = 16384;

void CheckElementName(const Dimension &d, const std::string &name) {
  if (name.empty()) Refuse("an empty element name");
  if (name.size() > kMaxElementName) Refuse("an element name is too long");
  // The size is in bytes, so a character encoded in several bytes uses up several of the 8.
  if (d.kind == DimKind::Name8 && name.size() > 8) Refuse("a name of more than 8 characters");
  // ELEMENT NAMES and KV_SLLIMIT hold one name per line, so a line break inside a name would split
  // it in two.
  for (char ch : name)
    if (ch == '\n' || ch == '\r' || ch == '\0') Refuse("a line break in an element name");
  if (d.byName.count(name)) Refuse("the element exists: " + name);
}

void ElementAdd(RunState &r, Dimension &d0, const std::string &text, int32_t before) {
  int32_t n = d0.Count();
  if (before != -1 && (before < 1 || before > n)) Refuse("a position outside the dimension");
  // With 5 elements, BEFORE 2 gives index 1 and no BEFORE gives 5. BEFORE stops at n, so at equals
  // n only when appending, where no present element moves and AppendDim is used instead of
  // TouchDim.
  int32_t at = before == -1 ? n : before - 1;  // 0-based insertion point
  Dimension &d = at == n ? *r.db.AppendDim(d0.oid) : *r.db.TouchDim(d0.oid);
  std::vector<Element> fresh;
  if (d.kind == DimKind::Integer) {
    int32_t k;
    // An integer dimension may reach 10000000 elements. Subtracting n avoids the overflow that k +
    // n could have; with 4 elements k may be up to 9999996.
    if (!ParseLong(text, k) || k < 1 || k > 10000000 - n) Refuse("an integer dimension adds a count of elements");
    for (int32_t i = 0; i < k; ++i) fresh.push_back(Element{d.nextElemId++, {}, {}});
  } else if (d.kind == DimKind::Composite) {
    Element e{d.nextElemId++, {}, {}};
    ReadParts(r, d, text, e.parts, true);
    // A composite element has an empty name. byName holds the key made from its base ids instead,
    // which is how the same combination is refused a second time.
    std::string key = CellKey(e.parts);
    if (d.byName.count(key)) Refuse("the composite element exists");
    CountAllocation();
    d.byName.emplace(key, e.id);
    fresh.push_back(std::move(e));
  } else {
    CheckElementName(d, text);
    Element e{d.nextElemId++, text, {}};
    CountAllocation();
    d.byName.emplace(text, e.id);
    fresh.push_back(std::move(e));
  }
  CountAllocation();
  d.elems.insert(d.elems.begin() + at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  d.posDirty = true;
  // Without an entry the dimension stands at all its elements again, the new ones included. A kept
  // status could point at elements that have moved.
  r.status.erase(d.oid);
  // Elements put in before others are noted singly at the same 1-based place: three new ones
  // BEFORE 2 note position 2 three times. Appended elements shift nothing and get no note.
  if (at < n)
    for (size_t i = 0; i < fresh.size(); ++i) r.db.NoteInsert(d.oid, at + 1);
}

// An element as written: its name, or a composite element written bare, "<p1 p2 ...>".
std::string ElementText(Cursor &c) {
  const Token *t = c.Peek();
  if (!t || t->kind != Tok::LAngle) return c.Name("an element");
  // <3 5> comes back as "< 3 5>"; the extra blank does no harm, as ReadParts splits the text into
  // tokens again.
  std::string text = "<";
  ++c.i;
  while (c.Peek() && c.Peek()->kind == Tok::Word) text += " " + c.t[c.i++].text;
  c.ExpectTok(Tok::RAngle, ">");
  return text + ">";
}

void DoElement(RunState &r, Cursor &c) {
  if (c.Accept("ADD")) {
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    std::string text = ElementText(c);
    int32_t before = -1;
    if (c.Accept("BEFORE")) before = c.Long("a position");
    c.End();
    ElementAdd(r, d, text, before);
  } else if (c.Accept("DELETE")) {
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    std::vector<int32_t> pos;
    if (c.Accept("ALL")) {
      // The list holds 0-based positions, though scripts write them from 1.
      for (int32_t i = 0; i < d.Count(); ++i) pos.push_back(i);
    } else {
      int32_t p = c.Long("a position");
      if (p < 1 || p > d.Count()) Refuse("a position outside the dimension");
      pos.push_back(p - 1);
    }
    c.End();
    r.db.DeleteElements(d.oid, pos);
    r.status.clear();  // positions moved: statuses start afresh
  } else if (c.Accept("RENAME")) {
    Dimension &d0 = NeedDim(r, c.Name("a dimension"));
    int32_t p = c.Long("a position");
    std::string name = c.Name("a new name");
    c.End();
    if (d0.kind == DimKind::Integer || d0.kind == DimKind::Composite) Refuse("these elements have no names");
    if (p < 1 || p > d0.Count()) Refuse("a position outside the dimension");
    // This must come before CheckElementName, which would find the element under its own name and
    // refuse.
    if (d0.elems[p - 1].name == name) return;
    CheckElementName(d0, name);
    Dimension &d = *r.db.TouchDim(d0.oid);
    Element &e = d.elems[p - 1];
    // The index entry moves to the new name while the id stays, so references by id still lead to
    // this element.
    d.byName.erase(e.name);
    CountAllocation();
    d.byName.emplace(name, e.id);
    e.name = name;
  } else if (c.Accept("COUNT")) {
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    c.End();
    r.reply.data.push_back(Value::Long(d.Count()));
  } else if (c.Accept("NAMES")) {
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    c.End();
    std::vector<std::string> lines;
    // An NA entry gives an empty line, so the lines match the status entry for entry.
    for (int32_t v : StatusOf(r, d)) lines.push_back(v == 0 ? std::string() : r.db.ElementName(d, v - 1));
    r.reply.data.push_back(Value::Text(std::move(lines)));
  } else if (c.Accept("NAME")) {
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    Dimension &d2 = NeedDim(r, c.Name("a dimension"));
    int32_t p = c.Long("a position");
    c.End();
    if (&d != &d2) Refuse("the two dimension names differ");
    if (p < 1 || p > d.Count()) Refuse("a position outside the dimension");
    r.reply.data.push_back(Value::Line(r.db.ElementName(d, p - 1)));
  } else if (c.Accept("POSITION")) {
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    Dimension &d2 = NeedDim(r, c.Name("a dimension"));
    // The statement names its dimension twice. Objects are compared, so two spellings of one name
    // agree.
    if (&d != &d2) Refuse("the two dimension names differ");
    std::string text = ElementText(c);
    c.End();
    int32_t pos = -1;
    if (d.kind == DimKind::Integer) {
      int32_t k;
      if (ParseLong(text, k) && k >= 1 && k <= d.Count()) pos = k - 1;
    } else if (d.kind == DimKind::Composite) {
      std::vector<uint32_t> parts;
      if (ReadParts(r, d, text, parts, false)) {
        auto it = d.byName.find(CellKey(parts));
        if (it != d.byName.end()) pos = d.PositionOf(it->second);
      }
    } else {
      auto it = d.byName.find(text);
      if (it != d.byName.end()) pos = d.PositionOf(it->second);
    }
    // The answer counts from 0, unlike the positions that scripts write: the third element gives
    // 2. An element that does not exist gives NA, and the script goes on.
    r.reply.data.push_back(pos < 0 ? Value::NA() : Value::Long(pos));
  } else {
    Refuse("expected ADD, DELETE, RENAME, COUNT, NAME, NAMES or POSITION");
  }
}

// ---- statuses and contexts -----------------------------------------------------------------

// LIMIT is read token by token: a list of a hundred thousand items is never held as tokens.
void DoLimit(RunState &r, const Statement &st) {
  TokenReader rd(st, 0, st.segments.size());
  Token t;
  std::string why;
  // Next answers below 0 for text it cannot read, 0 at the end and above 0 for a token, so an
  // early end and bad text get different messages.
  auto next = [&](const char *what) {
    int k = rd.Next(t, why);
    if (k < 0) Refuse(why);
    if (k == 0) Refuse(std::string("expected ") + what);
  };
  next("LIMIT");
  next("a dimension");
  if (t.kind != Tok::Word && t.kind != Tok::Literal) Refuse("expected a dimension");
  Dimension &d = NeedDim(r, t.text);
  next("TO or ADD");
  bool to = t.kind == Tok::Word && EqualNoCase(t.text, "TO");
  if (!to && !(t.kind == Tok::Word && EqualNoCase(t.text, "ADD"))) Refuse("expected TO or ADD");
  const Token *peek = nullptr;
  int k = rd.Peek(peek, why);
  if (k < 0) Refuse(why);
  if (to && k > 0 && peek->kind == Tok::Word && (EqualNoCase(peek->text, "ALL") || EqualNoCase(peek->text, "NULL"))) {
    // Read before the Next calls, which move the reader on from the token that peek points to. ALL
    // then erases the entry, whereas NULL stores an empty list.
    bool all = EqualNoCase(peek->text, "ALL");
    rd.Next(t, why);
    int e = rd.Next(t, why);
    if (e != 0) Refuse(e < 0 ? why : "unexpected text: " + t.text);
    if (all)
      r.status.erase(d.oid);
    else
      r.status[d.oid].clear();
    return;
  }
  std::vector<int32_t> items;
  // All items are read before the status changes. ADD then appends them without a look for
  // positions already there, and CONTEXT SAVE refuses a status in which one stands twice.
  if (!ReadLimitItems(rd, d.Count(), items, why)) Refuse(why);
  if (to) {
    r.status[d.oid] = std::move(items);
  } else {
    auto it = r.status.find(d.oid);  // copy the full status only when there is none yet
    if (it == r.status.end()) it = r.status.emplace(d.oid, StatusOf(r, d)).first;
    it->second.insert(it->second.end(), items.begin(), items.end());
  }
}

Context &NeedContext(RunState &r, const std::string &name, bool touch) {
  // A caller that will write must pass touch as true, so that the session's contexts are noted for
  // undo first.
  ContextMap &m = touch ? r.db.TouchContexts(r.session) : r.db.sessions[r.session];
  auto it = m.find(name);
  if (it == m.end()) Refuse("no context " + name);
  return it->second;
}

void DoContext(RunState &r, Cursor &c) {
  if (c.Accept("CREATE")) {
    std::string name = c.Name("a context");
    c.End();
    if (name.empty() || name.size() > 64) Refuse("not a valid context name");
    // An existing context of this name loses its statuses for all dimensions, while
    // Server::ContextCreate empties just one.
    r.db.TouchContexts(r.session)[name] = Context{};
  } else if (c.Accept("SAVE")) {
    std::string name = c.Name("a context");
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    c.End();
    auto st = StatusOf(r, d);
    // Indexed by 1-based position, hence the extra slot. Refusing NA and repeats gives contexts
    // the same kind of list that ContextInsert and ContextReplace keep.
    std::vector<char> seen(d.elems.size() + 1, 0);
    for (int32_t v : st) {
      if (v == 0) Refuse("a context cannot hold NA");
      if (seen[v]) Refuse("a context cannot hold a value twice");
      seen[v] = 1;
    }
    NeedContext(r, name, true).statuses[d.oid] = std::move(st);
  } else if (c.Accept("END")) {
    std::string name = c.Name("a context");
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    c.End();
    // Called for its refusal alone: the context must exist, but nothing is read from it. The
    // dimension then stands at all elements.
    NeedContext(r, name, false);
    r.status.erase(d.oid);
  } else if (c.Accept("LOAD")) {
    std::string name = c.Name("a context");
    Dimension &d = NeedDim(r, c.Name("a dimension"));
    int32_t first = c.Long("a first position"), last = c.Long("a last position");
    c.End();
    Context &cx = NeedContext(r, name, false);
    auto it = cx.statuses.find(d.oid);
    if (it == cx.statuses.end()) Refuse("the context holds no status of " + d.name0);
    const auto &src = it->second;
    std::vector<int32_t> st;
    // First 2 and last 4 of a context holding 9 7 5 3 1 give 7 5 3. A first after last, such as 1
    // and 0, gives an empty status without a range check.
    if (first <= last) {
      if (first < 1 || last > static_cast<int32_t>(src.size())) Refuse("a window outside the context");
      st.assign(src.begin() + (first - 1), src.begin() + last);
    }
    r.status[d.oid] = std::move(st);
  } else {
    Refuse("expected CREATE, SAVE, END or LOAD");
  }
}

void DoStatus(RunState &r, Cursor &c) {
  Dimension &d = NeedDim(r, c.Name("a dimension"));
  int32_t max = c.Long("a count");
  c.End();
  auto st = StatusOf(r, d);
  // A negative count asks for the whole status, and a count beyond its length shortens nothing.
  if (max >= 0 && static_cast<size_t>(max) < st.size()) st.resize(max);
  for (int32_t v : st) r.reply.data.push_back(Value::Long(v));
}

// ---- values ---------------------------------------------------------------------------------

// Items "dim position" or "dim OPEN(dim)" up to ")": dimension oid -> 1-based position (0 open).
// A statement names a few dimensions: a flat list searched in place costs no allocation
// per entry, which counts when a script asks for 100,000 cells.
struct Placement {
  std::vector<std::pair<uint32_t, int32_t>> at;
  bool unknown = false;  // a dimension the database does not have
  // A dimension placed twice keeps the later position, so at holds one entry per dimension.
  void Put(uint32_t dim, int32_t pos) {
    for (auto &e : at)
      if (e.first == dim) {
        e.second = pos;
        return;
      }
    at.emplace_back(dim, pos);
  }
  const int32_t *Find(uint32_t dim) const {
    for (const auto &e : at)
      if (e.first == dim) return &e.second;
    return nullptr;
  }
};

Placement ReadPlacement(RunState &r, Cursor &c) {
  Placement p;
  while (!c.AcceptTok(Tok::RParen)) {
    if (c.AtEnd()) Refuse("the items are not closed with )");
    std::string name = c.Name("a dimension");
    Dimension *d = r.db.Dim(NamedInRun(r, name));
    int32_t pos = 0;
    // The name inside OPEN( ) is read but not compared with the item's own. pos stays 0, which
    // PlaceDim takes as the first of the status and DoAssign as the whole status.
    if (c.Accept("OPEN")) {
      c.ExpectTok(Tok::LParen, "(");
      c.Name("a dimension");
      c.ExpectTok(Tok::RParen, ")");
    } else {
      pos = c.Long("a position");
    }
    // Reading goes on after an unknown dimension, so the cursor still ends behind the ")". The
    // caller decides what follows: a VALUE answers no data, an assignment is refused.
    if (!d)
      p.unknown = true;
    else
      p.Put(d->oid, pos);
  }
  return p;
}

// The element id at which a dimension stands: the placed position, else the first of its
// status. 0 and a not-data code when it cannot be placed.
uint32_t PlaceDim(RunState &r, const Placement &p, uint32_t dimOid, uint16_t &why) {
  const Dimension *d = r.db.Dim(dimOid);
  const int32_t *placed = p.Find(dimOid);
  int32_t pos = placed ? *placed : 0;
  if (pos == 0) {
    pos = FirstOfStatus(r, *d);
    if (pos == 0) {
      why = Value::kNoDataStatus;
      return 0;
    }
  }
  // A written position can lie outside the dimension and must not index elems. Here it gives a
  // not-data code, while DoAssign refuses the script for it.
  if (pos < 1 || pos > d->Count()) {
    why = Value::kNoDataPosition;
    return 0;
  }
  return d->elems[pos - 1].id;
}

Value ValueAt(RunState &r, const Placement &p, const std::function<Value(const std::function<uint32_t(uint32_t)> &)> &eval,
              const std::vector<uint32_t> &dims) {
  if (p.unknown) return Value::NoData(Value::kNoDataUnknown);
  std::vector<std::pair<uint32_t, uint32_t>> ids;  // dimension, element id
  ids.reserve(dims.size());
  // All of dims are placed before eval runs, so a dimension that cannot be placed answers with its
  // reason and nothing is computed.
  for (uint32_t d : dims) {
    uint16_t why = 0;
    uint32_t id = PlaceDim(r, p, d, why);
    if (!id) return Value::NoData(why);
    ids.emplace_back(d, id);
  }
  auto coord = [&](uint32_t dim) -> uint32_t {
    for (const auto &[d, id] : ids)
      if (d == dim) return id;
    // Should eval ask for a dimension outside dims, it is placed at this point. A result of 0
    // tells eval that there is no place; the reason is dropped.
    uint16_t why = 0;
    return PlaceDim(r, p, dim, why);
  };
  return eval(coord);
}

// A cell's text goes back as a cell value (one line object for the client).
Value AsCell(Value v) {
  v.cellText = v.kind == Value::Kind::Text;
  return v;
}

// `line0` and `whole`: the tokens of the first line and of the whole statement when the
// caller already has them (null: read them here), so a statement is read once.
void DoValue(RunState &r, const Statement &st, const std::vector<Token> *line0, const std::vector<Token> *whole) {
  std::vector<Token> own;
  std::string why;
  if (!line0) {
    if (!Tokenize(st, 0, 1, own, why)) Refuse(why);
    line0 = &own;
  }
  const std::vector<Token> &head = *line0;
  // The formula form has exactly VALUE EXPR ( on its first line. VALUE EXPR (D 1) on one line has
  // more tokens and reads a variable named EXPR.
  bool expr = st.segments.size() >= 2 && head.size() == 3 && head[1].kind == Tok::Word &&
              EqualNoCase(head[1].text, "EXPR") && head[2].kind == Tok::LParen;
  if (expr) {
    size_t last = st.segments.size() - 1;
    std::string text;
    // The lines between the first and the last are the formula. The last line holds the placement
    // items and the closing ")".
    for (size_t k = 1; k < last; ++k) (text += (k > 1 ? "\n" : "")) += st.segments[k];
    std::vector<Token> tail;
    if (!Tokenize(st, last, last + 1, tail, why)) Refuse(why);
    Cursor c{tail};
    Placement p = ReadPlacement(r, c);
    c.End();
    FormulaInfo fi;
    if (!ParseFormula(r.db, text, fi, why)) {
      // A formula that does not parse answers with a not-data code, as an unknown variable does
      // below, so the script's other answers still come back.
      r.reply.data.push_back(Value::NoData(Value::kNoDataFormula));
      return;
    }
    r.reply.data.push_back(AsCell(ValueAt(
        r, p, [&](const std::function<uint32_t(uint32_t)> &coord) { return EvalFormula(r.db, *fi.root, coord, 0); },
        fi.dims)));
    return;
  }
  std::vector<Token> all;
  if (!whole) {
    if (!Tokenize(st, 0, st.segments.size(), all, why)) Refuse(why);
    whole = &all;
  }
  Cursor c{*whole};
  c.Expect("VALUE");
  std::string name = c.Name("a variable");
  Placement p;
  if (c.AcceptTok(Tok::LParen)) p = ReadPlacement(r, c);
  c.End();
  const Variable *v = r.db.Var(NamedInRun(r, name));
  if (!v) {
    r.reply.data.push_back(Value::NoData(Value::kNoDataUnknown));
    return;
  }
  r.reply.data.push_back(AsCell(ValueAt(
      r, p, [&](const std::function<uint32_t(uint32_t)> &coord) { return CellValue(r.db, *v, coord, 0); }, v->dims)));
}

// The assignment of a placement that names a position of every dimension: its one cell,
// checked as the general walk below checks it, without the lists the walk builds. False
// when some dimension is open.
bool AssignOneCell(RunState &r, Variable &v, const Placement &p, const Value &val) {
  // Bounds the two arrays on the stack. A variable with more dimensions goes through the general
  // walk.
  constexpr size_t kMost = 16;
  const size_t n = v.dims.size();
  if (n > kMost) return false;
  int32_t at[kMost];
  // This loop refuses nothing, because an open dimension must still be left to the walk. A
  // variable without dimensions passes both loops and has its one cell set under the key of no
  // ids.
  for (size_t k = 0; k < n; ++k) {
    const int32_t *placed = p.Find(v.dims[k]);
    if (!placed || *placed == 0) return false;
    at[k] = *placed;
  }
  uint32_t ids[kMost];
  for (size_t k = 0; k < n; ++k) {
    const Dimension *d = r.db.Dim(v.dims[k]);
    if (at[k] < 1 || at[k] > d->Count()) Refuse("a position outside the dimension");
    ids[k] = d->elems[at[k] - 1].id;
  }
  r.db.SetCell(v, CellKey(ids, n), &val);
  return true;
}

// "name(items)=" and the value on the lines that follow.
void DoAssign(RunState &r, const Statement &st, const std::vector<Token> *whole) {
  std::vector<Token> all;
  std::string why;
  if (!whole) {
    if (!Tokenize(st, 0, st.segments.size(), all, why)) Refuse(why);
    whole = &all;
  }
  Cursor c{*whole};
  const std::string varName = c.Name("a variable");
  Variable *named = r.db.Var(NamedInRun(r, varName));
  if (!named) Refuse("no variable " + varName);
  Variable &v0 = *named;
  Placement p;
  if (c.AcceptTok(Tok::LParen)) p = ReadPlacement(r, c);
  c.ExpectTok(Tok::Equals, "=");
  // vt points into the token list, which must stay unchanged while the value is read. End then
  // makes sure that exactly one token follows the "=".
  const Token *vt = c.Peek();
  if (!vt) Refuse("an assignment without a value");
  ++c.i;
  c.End();
  if (p.unknown) Refuse("an item names no dimension");
  if (v0.dbClass == 2) Refuse("a formula variable takes no values");
  Value val;
  if (vt->kind == Tok::Literal) {
    if (v0.dataType != 3 && v0.dataType != 4 && v0.dbClass != 3) Refuse("a text for a variable that holds no texts");
    val = Value::Text(SplitLines(vt->text));
    // The width is measured on the whole literal in bytes, its line breaks included.
    if (v0.width > 0 && v0.dataType == 3 && vt->text.size() > static_cast<size_t>(v0.width))
      Refuse("a text longer than the variable's width");
  } else if (vt->kind == Tok::Word) {
    int32_t l;
    double x;
    // The order of these tests matters. A bare NA means not available even for a text variable,
    // and a bare YES or 12 is refused there; written as literals they are texts.
    if (EqualNoCase(vt->text, "NA")) {
      val = Value::NA();
    } else if (EqualNoCase(vt->text, "YES") || EqualNoCase(vt->text, "NO")) {
      if (v0.dataType != 2048) Refuse("YES and NO are for integer variables");
      val = Value::Long(EqualNoCase(vt->text, "YES") ? 1 : 0);
    } else if (ParseLong(vt->text, l)) {
      if (v0.dataType == 3072)
        val = Value::Number(l);
      else if (v0.dataType == 2048 || v0.dbClass == 3)
        val = Value::Long(l);
      else if (v0.dataType == 5) {
        if (v0.dims.size() != 1) Refuse("a position value needs one dimension");
        if (l < 1 || l > r.db.Dim(v0.dims[0])->Count()) Refuse("a position outside the dimension");
        // Stored counted from 0, as ELEMENT POSITION answers it: position 3 becomes 2.
        val = Value::Long(l - 1);
      } else
        Refuse("a long for a variable that holds texts");
    } else if (ParseNumber(vt->text, x)) {
      if (v0.dataType != 3072 && v0.dbClass != 3) Refuse("a number for a variable that holds no numbers");
      val = Value::Number(x);
    } else if (v0.dataType == 3 || v0.dataType == 4) {
      val = Value::Line(vt->text);
    } else {
      Refuse("not a value: " + vt->text);
    }
  } else {
    Refuse("not a value");
  }
  // Every cell that the placement names; open dimensions take their whole status.
  Variable &v = *r.db.TouchVar(v0.oid);
  if (AssignOneCell(r, v, p, val)) return;
  std::vector<std::vector<uint32_t>> choices;
  size_t total = 1;
  for (uint32_t dimOid : v.dims) {
    const Dimension *d = r.db.Dim(dimOid);
    const int32_t *placed = p.Find(dimOid);
    std::vector<uint32_t> ids;
    if (placed && *placed != 0) {
      if (*placed < 1 || *placed > d->Count()) Refuse("a position outside the dimension");
      ids.push_back(d->elems[*placed - 1].id);
    } else {
      for (int32_t pos : StatusOf(r, *d)) {
        if (pos == 0) Refuse("an NA position in an open dimension");
        ids.push_back(d->elems[pos - 1].id);
      }
    }
    // Tested after each factor, so the product stops before it can grow far: open dimensions of
    // 5000 and 3000 entries make 15000000 and are refused.
    total *= ids.size();
    if (total > 10000000) Refuse("too many cells at once");
    choices.push_back(std::move(ids));
  }
  // An open dimension with an empty status leaves no cells, and nothing changes. The walk below
  // reads the first id of each list and needs one to be there.
  if (total == 0) return;
  std::vector<size_t> idx(choices.size(), 0);
  std::vector<uint32_t> key(choices.size());
  // Counts through the combinations with the last dimension fastest. Lists of 2 and 3 ids give 0
  // 0, 0 1, 0 2, 1 0, 1 1, 1 2, and the walk ends when the first index wraps.
  while (true) {
    for (size_t k = 0; k < choices.size(); ++k) key[k] = choices[k][idx[k]];
    r.db.SetCell(v, CellKey(key), &val);
    size_t k = choices.size();
    while (k > 0) {
      --k;
      if (++idx[k] < choices[k].size()) break;
      idx[k] = 0;
      if (k == 0) return;
    }
    if (choices.empty()) return;
  }
}

// ---- selection programs ---------------------------------------------------------------------

// 0-based position of the element written as `text` (as ELEMENT POSITION reads it), -1 when
// the dimension has none of that name.
int32_t ElementNamed(RunState &r, Dimension &d, const std::string &text) {
  if (d.kind == DimKind::Integer) {
    int32_t k;
    // The elements of an integer dimension are named by their number, so text 3 means index 2.
    return ParseLong(text, k) && k >= 1 && k <= d.Count() ? k - 1 : -1;
  }
  if (d.kind == DimKind::Composite) {
    std::vector<uint32_t> parts;
    if (!ReadParts(r, d, text, parts, false)) return -1;
    auto it = d.byName.find(CellKey(parts));
    return it == d.byName.end() ? -1 : d.PositionOf(it->second);
  }
  auto it = d.byName.find(text);
  return it == d.byName.end() ? -1 : d.PositionOf(it->second);
}

// CALL KV_SLLIMIT('d', 'word', 'names'): the selection program that sets d's status from
// element names, one per line of the third literal. SELECT: the status becomes those
// elements in the order given; ADD: those not yet in the status are appended; KEEP: the
// status keeps only its entries that are named; DELETE: every entry that is named goes.
// A name repeated counts once; a name that is no element of d refuses the script.
void DoCall(RunState &r, Cursor &c) {
  std::string prog = c.Name("a program");
  if (!EqualNoCase(prog, "KV_SLLIMIT")) Refuse("no program " + prog);
  c.ExpectTok(Tok::LParen, "(");
  Dimension &d = NeedDim(r, c.Name("a dimension"));
  c.ExpectTok(Tok::Comma, ",");
  std::string word = Upper(c.Name("SELECT, ADD, KEEP or DELETE"));
  c.ExpectTok(Tok::Comma, ",");
  const Token *t = c.Peek();
  if (!t || t->kind != Tok::Literal) Refuse("expected the element names");
  std::string names = c.t[c.i++].text;
  c.ExpectTok(Tok::RParen, ")");
  c.End();
  if (word != "SELECT" && word != "ADD" && word != "KEEP" && word != "DELETE")
    Refuse("expected SELECT, ADD, KEEP or DELETE");
  // Indexed by 1-based position. Slot 0 stays 0, so NA counts as not named.
  std::vector<char> named(d.elems.size() + 1, 0);
  std::vector<int32_t> given;
  for (const std::string &line : SplitLines(names)) {
    int32_t p = ElementNamed(r, d, line);
    if (p < 0) Refuse("no element " + line + " in " + d.name0);
    // given keeps the order in which names first appear, while named drops repeats: names at
    // positions 4, 2, 4 give 4 2.
    if (!named[p + 1]) given.push_back(p + 1);
    named[p + 1] = 1;
  }
  if (word == "SELECT") {
    r.status[d.oid] = std::move(given);
    return;
  }
  std::vector<int32_t> st = StatusOf(r, d);
  if (word == "ADD") {
    std::vector<char> in(d.elems.size() + 1, 0);
    for (int32_t v : st) in[v] = 1;
    for (int32_t v : given)
      if (!in[v]) st.push_back(v);
  } else {
    // One test serves both words. With status 2 0 3 and position 2 named, KEEP leaves 2 and DELETE
    // leaves 0 3, so NA goes with KEEP and stays with DELETE.
    const bool keep = word == "KEEP";
    std::vector<int32_t> out;
    for (int32_t v : st)
      if ((v != 0 && named[v]) == keep) out.push_back(v);
    st = std::move(out);
  }
  r.status[d.oid] = std::move(st);
}

void Execute(RunState &r, const Statement &st) {
  std::vector<Token> &head = r.tokens;  // statements run one at a time, never nested
  std::string why;
  const bool line0 = Tokenize(st, 0, 1, head, why);
  if (!line0) {
    // A literal may run on over the line end; read the whole statement then.
    if (!Tokenize(st, 0, st.segments.size(), head, why)) Refuse(why);
  }
  // The tokens of the whole statement, when `head` already holds them.
  const std::vector<Token> *whole = !line0 || st.segments.size() == 1 ? &head : nullptr;
  if (head.empty()) Refuse("a statement starts with an empty line");
  // An assignment reads all of its statement. A first line read on its own ends outside a
  // literal, so the rest reads from there as the whole statement would: add its tokens.
  auto wholeAssignment = [&]() -> const std::vector<Token> * {
    // Only the lines after the first are added. Reading the first line again would put its tokens
    // in the list twice.
    if (whole) return whole;
    if (!TokenizeAppend(st, 1, st.segments.size(), head, why)) Refuse(why);
    return &head;
  };
  // An assignment to a variable whose name must be quoted starts with that literal.
  if (head[0].kind == Tok::Literal && head.size() >= 2 &&
      (head[1].kind == Tok::LParen || head[1].kind == Tok::Equals))
    return DoAssign(r, st, wholeAssignment());
  if (head[0].kind != Tok::Word) Refuse("a statement starts with a word");
  std::string w = Upper(head[0].text);
  // An assignment is the one statement whose second token is "(" or "=": its first word is
  // a variable's name, which may be spelled like a command word.
  if (w != "FORMULA" && head.size() >= 2 && (head[1].kind == Tok::LParen || head[1].kind == Tok::Equals))
    return DoAssign(r, st, wholeAssignment());
  if (w == "VALUE") return DoValue(r, st, line0 ? &head : nullptr, whole);
  // Later statements can rename or destroy objects, so the remembered names end here. A kept entry
  // would still answer the oid of an object that is gone.
  r.named.clear();
  // LIMIT and FORMULA branch off before the whole statement is split into tokens: a LIMIT list can
  // be very long, and a formula is taken as raw text.
  if (w == "LIMIT") return DoLimit(r, st);
  if (w == "FORMULA") return DoFormula(r, st);
  if (w == "DESCRIBE") {
    if (head.size() < 2 || head[1].kind != Tok::Word) Refuse("DESCRIBE what?");
    std::string what = Upper(head[1].text);
    if (what == "DIMENSIONS") return DoDescribeDimensions(r, st);
    if (what == "VARIABLES") return DoDescribeVariables(r, st);
    if (what == "EXPRESSIONS") return DoDescribeExpressions(r, st);
    Refuse("DESCRIBE what?");
  }
  std::vector<Token> all;
  if (!whole) {
    if (!Tokenize(st, 0, st.segments.size(), all, why)) Refuse(why);
    whole = &all;
  }
  // Starts at token 1, behind the command word that has already chosen the handler.
  Cursor c{*whole, 1};
  if (w == "USE") return DoUse(r, c);
  if (w == "ATTACH") return DoAttach(r, c);
  if (w == "DEFINE") return DoDefine(r, c);
  if (w == "ALIAS") return DoAlias(r, c);
  if (w == "END") return DoEnd(r, c);
  if (w == "CHANGE") return DoChange(r, c);
  if (w == "RENAME") return DoRename(r, c);
  if (w == "BOUND") return DoBound(r, c);
  if (w == "DESTROY") return DoDestroy(r, c);
  if (w == "ELEMENT") return DoElement(r, c);
  if (w == "CONTEXT") return DoContext(r, c);
  if (w == "STATUS") return DoStatus(r, c);
  if (w == "CALL") return DoCall(r, c);
  Refuse("no statement starts with " + head[0].text);
}

}  // namespace

// Session 0 exists from the start and CloseSession leaves it alone, so scripts can run without
// OpenSession.
Server::Server() : impl_(std::make_unique<Impl>()) { impl_->sessions[0]; }
Server::~Server() = default;

SessionId Server::OpenSession() {
  SessionId s = impl_->nextSession++;
  impl_->sessions[s];
  return s;
}

void Server::CloseSession(SessionId s) {
  if (s != 0) impl_->sessions.erase(s);
}

int32_t Server::DimensionCount(std::string_view dim) const {
  const Dimension *d = impl_->DimNamed(dim);
  return d ? d->Count() : -1;
}

Reply Server::Run(const std::vector<std::string> &lines, SessionId session) {
  Impl &db = *impl_;
  Undo undo;
  // The DF, the statuses and the open definition start empty on every Run, so a script that
  // defines objects must say USE itself.
  RunState r{db, session, {}, {}, 0, 0, {}, {}, {}, {}};
  size_t line = 0;
  std::string why;
  try {
    if (!db.sessions.count(session)) Refuse("no such session");
    // undo is a local object, so both ways out reset db.undo before returning; otherwise it would
    // point to an object that is gone.
    db.undo = &undo;
    std::vector<Statement> sts;
    if (!SplitStatements(lines, sts, why)) Refuse(why);
    for (const Statement &st : sts) {
      // firstLine counts from 0 and the message from 1. The number stays set while the statement
      // runs, so the handlers below need not know it.
      line = st.firstLine + 1;
      Execute(r, st);
    }
    // An open definition belongs to no single line, so the message then carries no line number.
    line = 0;
    if (r.defining) Refuse("a definition is not ended");
    db.undo = nullptr;
    return std::move(r.reply);
  } catch (const Refusal &e) {
    why = e.why;
  } catch (const std::bad_alloc &) {
    why = "out of memory";
  } catch (const std::exception &e) {
    why = e.what();
  }
  // The notes are detached before Rollback, so putting the old state back is not itself noted for
  // undo.
  db.undo = nullptr;
  db.Rollback(undo);
  // A new Reply is used, so what earlier statements answered or printed is dropped along with
  // their changes.
  Reply out;
  out.refused = true;
  out.error = line ? "line " + std::to_string(line) + ": " + why : why;
  out.printed.push_back("ERROR " + out.error);
  return out;
}

}  // namespace kvserver
