// Formula reading, typing and computing (see formula.h).
#include "formula.h"

#include <algorithm>
#include <cmath>

#include "language.h"

namespace kvserver::detail {

namespace {

// Reads formula text into a tree of nodes, works out its result type and the dimensions it uses,
// and computes its value at one coordinate. ParseFormula runs Reader, a recursive descent reader,
// and then TypeOf over the finished tree. CellValue and EvalFormula call each other: a formula
// variable is parsed and evaluated, and each variable inside it goes back through CellValue until
// stored cells are reached. The depth they pass along counts steps between variables, not nesting
// within one formula.
constexpr int kMaxDepth = 16;
// Chain builds left-leaning trees without raising the depth, so this count is also what bounds
// recursion over a long sum such as a+a+a.
constexpr size_t kMaxNodes = 2000;

// The cursor i only moves forward. A null node means failure, and why is set where the failure
// arose, so callers just pass the null up.
struct Reader {
  const Server::Impl &db;
  const std::string &s;
  size_t i = 0;
  size_t nodes = 0;
  std::string why;

  void Skip() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  std::unique_ptr<FormulaNode> Make(char op) {
    if (++nodes > kMaxNodes) {
      why = "the formula is too long";
      return nullptr;
    }
    CountAllocation();
    auto n = std::make_unique<FormulaNode>();
    n->op = op;
    return n;
  }
  // A left-to-right chain of `term`s joined by the operators op1 and op2.
  std::unique_ptr<FormulaNode> Chain(int depth, char op1, char op2, std::unique_ptr<FormulaNode> (Reader::*term)(int)) {
    // Folding into l makes operators left-associative: 8-2-1 becomes (8-2)-1 = 5. If the first
    // term fails, l is null, the loop is skipped and the null is returned.
    auto l = (this->*term)(depth);
    while (l) {
      Skip();
      if (i >= s.size() || (s[i] != op1 && s[i] != op2)) break;
      char op = s[i++];
      auto r = (this->*term)(depth);
      if (!r) return nullptr;
      auto n = Make(op);
      if (!n) return nullptr;
      n->a = std::move(l);
      n->b = std::move(r);
      l = std::move(n);
    }
    return l;
  }
  std::unique_ptr<FormulaNode> Sum(int depth) { return Chain(depth, '+', '-', &Reader::Product); }
  std::unique_ptr<FormulaNode> Product(int depth) { return Chain(depth, '*', '/', &Reader::Unary); }
  std::unique_ptr<FormulaNode> Unary(int depth) {
    // Each sign and each bracket adds one to depth, so this check stops input such as a long run
    // of "(" or "-" from exhausting the stack.
    if (depth > 200) {
      why = "the formula nests too deeply";
      return nullptr;
    }
    Skip();
    if (i < s.size() && s[i] == '-') {
      ++i;
      auto a = Unary(depth + 1);
      if (!a) return nullptr;
      auto n = Make('u');
      if (!n) return nullptr;
      n->a = std::move(a);
      return n;
    }
    if (i < s.size() && s[i] == '+') {
      ++i;
      // A plus sign leaves no node, so it is accepted even before a text variable, unlike a minus.
      return Unary(depth + 1);
    }
    return Atom(depth);
  }
  std::unique_ptr<FormulaNode> Atom(int depth) {
    Skip();
    if (i >= s.size()) {
      why = "the formula ends too early";
      return nullptr;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '(') {
      ++i;
      auto n = Sum(depth + 1);
      if (!n) return nullptr;
      Skip();
      if (i >= s.size() || s[i] != ')') {
        why = "a bracket is not closed";
        return nullptr;
      }
      ++i;
      return n;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      size_t j = i;
      bool dot = false;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) {
        if (s[j] == '.') {
          // A second dot ends the number: "1.2.3" yields 1.2, and the leftover ".3" is then
          // rejected by ParseFormula.
          if (dot) break;
          dot = true;
        }
        ++j;
      }
      double v;
      if (!ParseNumber(std::string_view(s).substr(i, j - i), v)) {
        why = "a malformed number";
        return nullptr;
      }
      i = j;
      auto n = Make('n');
      if (!n) return nullptr;
      n->number = v;
      // A whole literal beyond the 32-bit range becomes a decimal: 3000000000 is not integral,
      // which keeps the int32_t cast in EvalFormula in range.
      n->integral = !dot && std::fabs(v) <= 2147483647.0;
      return n;
    }
    size_t j = i;
    while (j < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[j]);
      // Bytes from 0x80 up let UTF-8 names through. A hyphen is not a name character, so "a-b" is
      // a subtraction.
      bool ok = (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || (d >= '0' && d <= '9') || d == '_' ||
                d == '.' || d == '$' || d == '#' || d == '@' || d >= 0x80;
      if (!ok) break;
      ++j;
    }
    if (j == i) {
      why = "an unexpected character in the formula";
      return nullptr;
    }
    std::string name = s.substr(i, j - i);
    i = j;
    const Variable *v = db.VarNamed(name);
    if (!v) {
      why = "no variable " + name;
      return nullptr;
    }
    auto n = Make('v');
    if (!n) return nullptr;
    // The node keeps the oid rather than the pointer, so evaluation looks the variable up again.
    n->var = v->oid;
    return n;
  }
};

// 1 integer, 2 decimal, 3 text, 0 invalid mix.
int TypeOf(const Server::Impl &db, const FormulaNode &n, std::vector<uint32_t> &dims) {
  switch (n.op) {
    case 'n': return n.integral ? 1 : 2;
    case 'v': {
      const Variable *v = db.Var(n.var);
      for (uint32_t d : v->dims)
        if (std::find(dims.begin(), dims.end(), d) == dims.end()) dims.push_back(d);
      if (v->dataType == 3 || v->dataType == 4) return 3;
      if (v->dataType == 3072) return 2;
      return 1;
    }
    case 'u': {
      int t = TypeOf(db, *n.a, dims);
      return t == 3 ? 0 : t;
    }
    default: {
      // Both sides are visited before any check, so dims gathers the dimensions of the whole tree,
      // without duplicates, in order of first appearance.
      int a = TypeOf(db, *n.a, dims), b = TypeOf(db, *n.b, dims);
      if (a == 0 || b == 0 || a == 3 || b == 3) return 0;
      if (n.op == '/') return 2;
      return std::max(a, b);
    }
  }
}

}  // namespace

bool ParseFormula(const Server::Impl &db, const std::string &text, FormulaInfo &out, std::string &why) {
  Reader r{db, text, 0, 0, {}};
  auto root = r.Sum(0);
  if (!root) {
    why = r.why.empty() ? "a malformed formula" : r.why;
    return false;
  }
  r.Skip();
  // Sum stops at the first thing it cannot join, so "1 2" or "a)" would otherwise pass as a
  // shorter formula.
  if (r.i != text.size()) {
    why = "unexpected text after the formula";
    return false;
  }
  out.dims.clear();
  int t = TypeOf(db, *root, out.dims);
  if (t == 0) {
    why = "a text in arithmetic";
    return false;
  }
  out.dataType = t == 1 ? 2048 : t == 2 ? 3072 : 3;
  out.storage = t == 1 ? 1 : t == 2 ? 4 : 6;
  // The root is handed over only on success; a typing failure leaves the old root but has already
  // rewritten dims.
  out.root = std::move(root);
  return true;
}

Value CellValue(const Server::Impl &db, const Variable &v, const std::function<uint32_t(uint32_t)> &coord,
                int depth) {
  // Ends circular references: if A uses B and B uses A, depth climbs by one per variable until
  // this returns NoData, which then passes up through every operator.
  if (depth > kMaxDepth) return Value::NoData(Value::kNoDataFormula);
  if (v.dbClass == 2) {
    std::string text;
    // Lines are joined with a newline, which Skip treats as blank, so a formula may break between
    // tokens but not inside a name.
    for (size_t i = 0; i < v.formula.size(); ++i) text += (i ? "\n" : "") + v.formula[i];
    if (text.empty()) return Value::NA();
    FormulaInfo fi;
    std::string why;
    if (!ParseFormula(db, text, fi, why)) return Value::NoData(Value::kNoDataFormula);
    Value r = EvalFormula(db, *fi.root, coord, depth);
    // The variable's declared type wins over the computed one: 7/2 gives 3.5, stored as Long 3 in
    // an integer variable. The range test comes first because casting an outsize double to int32_t
    // is undefined.
    if (r.kind == Value::Kind::Number && v.dataType == 2048 && std::fabs(r.number) < 2147483648.0)
      return Value::Long(static_cast<int32_t>(std::trunc(r.number)));
    if (r.kind == Value::Kind::Long && v.dataType == 3072) return Value::Number(r.integer);
    return r;
  }
  std::vector<uint32_t> ids;
  ids.reserve(v.dims.size());
  for (uint32_t d : v.dims) {
    // A zero id means the caller has no coordinate for this dimension, so no cell can be picked.
    uint32_t id = coord(d);
    if (!id) return Value::NoData(Value::kNoDataStatus);
    ids.push_back(id);
  }
  // The key is built from ids in the order of v.dims. A cell that is absent reads as NA, not as an
  // error.
  auto it = v.cells->find(CellKey(ids));
  return it == v.cells->end() ? Value::NA() : it->second;
}

Value EvalFormula(const Server::Impl &db, const FormulaNode &n, const std::function<uint32_t(uint32_t)> &coord,
                  int depth) {
  if (depth > kMaxDepth) return Value::NoData(Value::kNoDataFormula);
  switch (n.op) {
    case 'n': return n.integral ? Value::Long(static_cast<int32_t>(n.number)) : Value::Number(n.number);
    case 'v': {
      const Variable *v = db.Var(n.var);
      if (!v) return Value::NoData(Value::kNoDataFormula);
      return CellValue(db, *v, coord, depth + 1);
    }
    default: break;
  }
  Value a = EvalFormula(db, *n.a, coord, depth);
  // NoData outranks NA, so it returns at once, while an NA on the left must wait until the right
  // side has been checked for NoData.
  if (a.kind == Value::Kind::NoData) return a;
  if (n.op == 'u') {
    // Negating INT32_MIN would overflow, so that one value becomes the decimal 2147483648.
    if (a.kind == Value::Kind::Long && a.integer != INT32_MIN) return Value::Long(-a.integer);
    if (a.kind == Value::Kind::Long) return Value::Number(-static_cast<double>(a.integer));
    if (a.kind == Value::Kind::Number) return Value::Number(-a.number);
    return a.kind == Value::Kind::NA ? a : Value::NoData(Value::kNoDataFormula);
  }
  Value b = EvalFormula(db, *n.b, coord, depth);
  if (b.kind == Value::Kind::NoData) return b;
  if (a.kind == Value::Kind::NA || b.kind == Value::Kind::NA) return Value::NA();
  if (a.kind == Value::Kind::Text || b.kind == Value::Kind::Text) return Value::NoData(Value::kNoDataFormula);
  // Integers are computed as doubles to avoid 32-bit overflow: 65536*65536 gives 4294967296, which
  // fails the range test below and is returned as a decimal.
  double x = a.kind == Value::Kind::Long ? a.integer : a.number;
  double y = b.kind == Value::Kind::Long ? b.integer : b.number;
  bool ints = a.kind == Value::Kind::Long && b.kind == Value::Kind::Long;
  double r;
  switch (n.op) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    default:
      if (y == 0) return Value::NA();
      r = x / y;
      // Division yields a decimal even when exact, so 6/2 is 3.0, in line with TypeOf.
      ints = false;
      break;
  }
  // Catches decimal overflow, such as 1e308*10, so infinity and NaN come back as NA.
  if (!std::isfinite(r)) return Value::NA();
  if (ints && r >= INT32_MIN && r <= INT32_MAX) return Value::Long(static_cast<int32_t>(r));
  return Value::Number(r);
}

}  // namespace kvserver::detail
