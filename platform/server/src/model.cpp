// The model's bookkeeping: lookups, before-images for the undo of a refused script, element
// deletion with its consequences (composite elements, cells and contexts), the registry of
// named servers, and the state's canonical dump and invariant check.
#include "model.h"

#include <algorithm>
#include <mutex>

#include "language.h"

namespace kvserver {
using namespace detail;

// Returns the 0-based position, or -1 for an unknown id. The index is rebuilt only when posDirty
// is set, so code that moves or removes elements must set it. A lookup may therefore write to the
// index although the method is const.
int32_t detail::Dimension::PositionOf(uint32_t id) const {
  if (posDirty) {
    posOf.clear();
    posOf.reserve(elems.size());
    for (size_t i = 0; i < elems.size(); ++i) posOf.emplace(elems[i].id, static_cast<uint32_t>(i));
    posDirty = false;
  }
  auto it = posOf.find(id);
  return it == posOf.end() ? -1 : static_cast<int32_t>(it->second);
}

Dimension *Server::Impl::Dim(uint32_t oid) const {
  auto it = dims.find(oid);
  return it == dims.end() ? nullptr : it->second.get();
}
Variable *Server::Impl::Var(uint32_t oid) const {
  auto it = vars.find(oid);
  return it == vars.end() ? nullptr : it->second.get();
}
// Returns 0 when the name is unknown. The key has to be folded exactly as Upper does it, because
// slot0 holds upper-cased names.
uint32_t Server::Impl::ObjectNamed(std::string_view name) const {
  // Names a call can carry are short: upper-cased on the stack, longer ones on the heap.
  char buf[128];
  std::string heap;
  std::string_view key;
  if (name.size() <= sizeof buf) {
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      buf[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    key = std::string_view(buf, name.size());
  } else {
    heap = Upper(name);
    key = heap;
  }
  auto it = slot0.find(key);
  return it == slot0.end() ? 0 : it->second;
}
// Dimensions and variables share one name index, so the name of a variable gives null here, and
// the other way round in VarNamed.
Dimension *Server::Impl::DimNamed(std::string_view name) const { return Dim(ObjectNamed(name)); }
Variable *Server::Impl::VarNamed(std::string_view name) const { return Var(ObjectNamed(name)); }

// Call before the first change to a dimension. Only the first call in a script copies it, so the
// copy is the state to go back to. A null entry records that the dimension did not exist, and
// Rollback then erases it.
Dimension *Server::Impl::TouchDim(uint32_t oid) {
  Dimension *d = Dim(oid);
  if (undo && !undo->dims.count(oid)) {
    CountAllocation();
    undo->dims.emplace(oid, d ? std::make_shared<Dimension>(*d) : nullptr);
  }
  return d;
}

// A cheaper mark than a full copy: the element count and the next id. It suffices only while
// elements are added at the end; any other change needs TouchDim. A dimension already copied needs
// no mark.
Dimension *Server::Impl::AppendDim(uint32_t oid) {
  Dimension *d = Dim(oid);
  if (d && undo && !undo->dims.count(oid) && !undo->appended.count(oid)) {
    CountAllocation();
    undo->appended.emplace(oid, Undo::Appended{d->elems.size(), d->nextElemId});
  }
  return d;
}

// Works like TouchDim, with null for a variable that did not exist yet. Changes to single cells
// are logged separately by SetCell.
Variable *Server::Impl::TouchVar(uint32_t oid) {
  Variable *v = Var(oid);
  if (undo && !undo->vars.count(oid)) {
    CountAllocation();
    undo->vars.emplace(oid, v ? std::make_shared<Variable>(*v) : nullptr);
  }
  return v;
}

// Both name indexes, the DF table and the oid counter are saved together once, so a rollback
// cannot leave names and issued oids out of step.
void Server::Impl::TouchNames() {
  if (undo && !undo->namesSaved) {
    CountAllocation();
    undo->slot0 = slot0;
    undo->slot1 = slot1;
    undo->dfs = dfs;
    undo->nextOid = nextOid;
    undo->namesSaved = true;
  }
}

ContextMap &Server::Impl::TouchContexts(SessionId s) {
  // Creates an empty entry for a session that has none. The copy is taken before the caller gets
  // the reference, so it holds the contexts as they were.
  ContextMap &m = sessions[s];
  if (undo && !undo->contexts.count(s)) {
    CountAllocation();
    undo->contexts.emplace(s, m);
  }
  return m;
}

// A null pointer or an NA value removes the cell. NA is therefore expressed by absence, a rule
// Validate checks.
void Server::Impl::SetCell(Variable &v, const std::string &key, const Value *value) {
  CellMap &m = *v.cells;
  auto it = m.find(key);
  if (undo) {
    CountAllocation();
    // Logged on each call, also when the same cell is written again, and before the map changes.
    // Rollback relies on having the full sequence.
    undo->cells.push_back(Undo::Cell{v.cells, key, it != m.end(), it != m.end() ? it->second : Value{}});
  }
  if (!value || value->kind == Value::Kind::NA) {
    if (it != m.end()) m.erase(it);
  } else if (it != m.end()) {
    it->second = *value;
  } else {
    CountAllocation();
    m.emplace(key, *value);
  }
}

// Puts back what the Touch methods, AppendDim and SetCell recorded. It moves parts out of u, so
// one Undo serves for a single rollback.
void Server::Impl::Rollback(Undo &u) {
  // Newest first matters when a cell was written twice: going from 1 to 2 to 3 logs 1, then 2.
  // Undoing restores 2 and then 1; the other order would end at 2.
  u.cells.ForEachNewestFirst([](Undo::Cell &c) {
    if (c.had)
      (*c.map)[c.key] = c.old;
    else
      c.map->erase(c.key);
  });
  for (auto &[oid, before] : u.dims) {
    if (before)
      dims[oid] = before;
    else
      dims.erase(oid);
  }
  // After the before-images: a dimension copied later in the script held the appended
  // elements at its end when it was copied.
  for (auto &[oid, mark] : u.appended) {
    Dimension *d = Dim(oid);
    // The dimension may be gone by now, for example when the loop above erased it.
    if (d == nullptr) continue;
    // Every name of an element issued by this script goes, also one whose element never
    // reached the list (a refusal between the two steps).
    if (d->nextElemId != mark.nextElemId) {
      for (auto it = d->byName.begin(); it != d->byName.end();) {
        // Ids are issued in rising order, so with a mark of 8 the names of ids 8, 9 and up belong
        // to this script.
        if (it->second >= mark.nextElemId) it = d->byName.erase(it);
        else ++it;
      }
    }
    // Only ever shortens the list. Elements before the mark stay in place, which is why the mark
    // holds for additions at the end only.
    if (mark.count < d->elems.size()) d->elems.resize(mark.count);
    d->nextElemId = mark.nextElemId;
    // The position index may still list the removed ids, so the next lookup has to rebuild it.
    d->posDirty = true;
  }
  for (auto &[oid, before] : u.vars) {
    if (before)
      vars[oid] = before;
    else
      vars.erase(oid);
  }
  if (u.namesSaved) {
    slot0 = std::move(u.slot0);
    slot1 = std::move(u.slot1);
    dfs = std::move(u.dfs);
    nextOid = u.nextOid;
  }
  for (auto &[s, m] : u.contexts) sessions[s] = std::move(m);
}

// Packs each id into four bytes, lowest first: 258 becomes the bytes 2, 1, 0, 0. The key is binary
// and may contain zero bytes. DeleteElements and Dump unpack it by hand, so the layout must change
// in all three places together.
std::string detail::CellKey(const uint32_t *ids, size_t n) {
  std::string k(n * 4, '\0');
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) k[i * 4 + b] = static_cast<char>((ids[i] >> (8 * b)) & 0xFF);
  return k;
}

std::string detail::CellKey(const std::vector<uint32_t> &ids) { return CellKey(ids.data(), ids.size()); }

// place_[v] is the 1-based place of value v, or 0 when v is absent. With values 4 and 2, place_[4]
// is 1 and place_[2] is 2. Starting later than 0 assumes the places before it are still right.
void SavedStatus::Reindex(size_t from) {
  if (from == 0) place_.assign(place_.size(), 0);
  int32_t top = 0;
  for (size_t i = from; i < values_.size(); ++i) top = std::max(top, values_[i]);
  // The table only grows; it is sized by the largest value, not by the number of values.
  if (static_cast<size_t>(top) + 1 > place_.size()) place_.resize(static_cast<size_t>(top) + 1, 0);
  for (size_t i = from; i < values_.size(); ++i)
    if (values_[i] > 0) place_[static_cast<size_t>(values_[i])] = static_cast<int32_t>(i + 1);
}

void SavedStatus::Insert(size_t at, const std::vector<int32_t> &add) {
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
  Reindex(at);  // the values behind moved up
}

void SavedStatus::Erase(size_t at, size_t n) {
  // Cleared while the values can still be read. Reindex only writes places for values that remain,
  // so the removed ones would otherwise keep a stale place.
  for (size_t i = at; i < at + n; ++i)
    if (values_[i] > 0) place_[static_cast<size_t>(values_[i])] = 0;
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at),
                values_.begin() + static_cast<std::ptrdiff_t>(at + n));
  Reindex(at);
}

void SavedStatus::Replace(size_t at, int32_t v) {
  // The old place is cleared before the new one is written, so replacing a value by itself keeps
  // its entry.
  if (values_[at] > 0 && static_cast<size_t>(values_[at]) < place_.size()) place_[static_cast<size_t>(values_[at])] = 0;
  values_[at] = v;
  // Zero and negative values stay in the list but get no place.
  if (v <= 0) return;
  if (static_cast<size_t>(v) >= place_.size()) place_.resize(static_cast<size_t>(v) + 1, 0);
  place_[static_cast<size_t>(v)] = static_cast<int32_t>(at + 1);  // the others keep their places
}

// Calls change(status) on every saved status of the dimension, in every session, with
// each session's contexts saved before they change.
template <class F>
static void ChangeStatuses(Server::Impl &db, uint32_t dimOid, F change) {
  for (auto &[sid, ctxs] : db.sessions) {
    // A first pass only looks, so sessions without a status on this dimension are not copied for
    // the undo.
    bool touches = false;
    for (auto &[name, c] : ctxs)
      if (c.statuses.count(dimOid)) touches = true;
    if (!touches) continue;
    ContextMap &m = db.TouchContexts(sid);
    for (auto &[name, c] : m) {
      auto it = c.statuses.find(dimOid);
      if (it == c.statuses.end()) continue;
      change(it->second);
    }
  }
}

// Positions are 0-based, in range and without duplicates, since their count is subtracted when
// rest is reserved. The dimension must exist. Contexts, elements, cells and dependent composites
// are all brought into line, in that order.
void Server::Impl::DeleteElements(uint32_t dimOid, const std::vector<int32_t> &positions0) {
  if (positions0.empty()) return;
  Dimension *d = TouchDim(dimOid);
  std::vector<uint32_t> goneIds;
  goneIds.reserve(positions0.size());
  std::vector<char> gone(d->elems.size(), 0);
  for (int32_t p : positions0) {
    gone[p] = 1;
    // The ids are collected now because the cells and composites below refer to elements by id,
    // and the elements themselves are gone by then.
    goneIds.push_back(d->elems[p].id);
  }
  // Contexts of every session: drop the deleted positions, close up the rest.
  std::vector<int32_t> shift(d->elems.size() + 1, 0);  // deleted positions up to 1-based p
  // With five elements and 0-based positions 1 and 3 deleted, shift is 0 0 1 1 2 2. A status of 2,
  // 3, 5 then loses the 2, and 3 and 5 become 2 and 3.
  for (size_t i = 0; i < d->elems.size(); ++i) shift[i + 1] = shift[i] + gone[i];
  ChangeStatuses(*this, dimOid, [&](SavedStatus &status) {
    std::vector<int32_t> kept;
    for (int32_t v : status)
      if (!gone[v - 1]) kept.push_back(v - shift[v]);
    status = std::move(kept);
  });
  // The elements themselves.
  std::vector<Element> rest;
  rest.reserve(d->elems.size() - positions0.size());
  for (size_t i = 0; i < d->elems.size(); ++i) {
    if (gone[i]) {
      // The key in byName depends on the kind: the packed parts for a composite, the name
      // otherwise. Integer dimensions keep no such index.
      if (d->kind == DimKind::Composite)
        d->byName.erase(CellKey(d->elems[i].parts));
      else if (d->kind != DimKind::Integer)
        d->byName.erase(d->elems[i].name);
    } else {
      rest.push_back(std::move(d->elems[i]));
    }
  }
  d->elems = std::move(rest);
  d->posDirty = true;
  // Sorted for the binary search in isGone, which runs once for each cell and composite part.
  std::sort(goneIds.begin(), goneIds.end());
  auto isGone = [&](uint32_t id) { return std::binary_search(goneIds.begin(), goneIds.end(), id); };
  // Cells along this dimension.
  for (auto &[oid, vp] : vars) {
    Variable &v = *vp;
    for (size_t k = 0; k < v.dims.size(); ++k) {
      if (v.dims[k] != dimOid) continue;
      // The keys are gathered first, because SetCell erases from the very map being walked.
      std::vector<std::string> drop;
      for (auto &[key, val] : *v.cells) {
        uint32_t id = 0;
        // Unpacks the k-th id of the key, lowest byte first, as CellKey wrote it.
        for (int b = 0; b < 4; ++b) id |= static_cast<uint32_t>(static_cast<unsigned char>(key[k * 4 + b])) << (8 * b);
        if (isGone(id)) drop.push_back(key);
      }
      for (auto &key : drop) SetCell(v, key, nullptr);
    }
  }
  // Composite elements built on the deleted ones go with them.
  for (auto &[oid, cp] : dims) {
    Dimension &c = *cp;
    if (c.kind != DimKind::Composite) continue;
    for (size_t b = 0; b < c.bases.size(); ++b) {
      if (c.bases[b] != dimOid) continue;
      std::vector<int32_t> doomed;
      for (size_t i = 0; i < c.elems.size(); ++i)
        if (isGone(c.elems[i].parts[b])) doomed.push_back(static_cast<int32_t>(i));
      // The recursion also cleans up the contexts, the variables and any further composites built
      // on this one. With nothing doomed it returns at once, before copying the dimension.
      DeleteElements(oid, doomed);
      break;
    }
  }
}

// pos1 is the 1-based place of the new element. After an insert at 2, a status of 1, 2, 5 becomes
// 1, 3, 6: it still selects the same elements, and the new one is not added.
void Server::Impl::NoteInsert(uint32_t dimOid, int32_t pos1) {
  ChangeStatuses(*this, dimOid, [&](SavedStatus &status) {
    status.Change([&](std::vector<int32_t> &values) {
      for (int32_t &v : values)
        if (v >= pos1) ++v;
    });
  });
}

// An integer element is named by its 1-based position. A composite element is shown by the
// positions of its parts, such as <1 3>, with 0 for a part that cannot be found.
std::string Server::Impl::ElementName(const Dimension &d, int32_t pos0) const {
  if (d.kind == DimKind::Integer) return std::to_string(pos0 + 1);
  const Element &e = d.elems[pos0];
  if (d.kind != DimKind::Composite) return e.name;
  std::string s = "<";
  for (size_t b = 0; b < e.parts.size(); ++b) {
    const Dimension *base = Dim(d.bases[b]);
    int32_t p = base ? base->PositionOf(e.parts[b]) : -1;
    if (b) s += ' ';
    s += std::to_string(p + 1);
  }
  return s + ">";
}

// ---- registry of named servers ----------------------------------------------------------

namespace {
std::mutex g_registryLock;
// Allocated once and never freed, so it stays usable while other static objects are destroyed.
// Callers hold g_registryLock.
std::map<std::string, std::shared_ptr<Server>> &Registry() {
  static auto *r = new std::map<std::string, std::shared_ptr<Server>>();
  return *r;
}
}  // namespace

// Names are compared without regard to case, and the first request creates the server. Exceptions,
// such as failing memory, turn into a null pointer, which callers have to expect.
std::shared_ptr<Server> ServerNamed(std::string_view name) {
  try {
    // Held over both the lookup and the insertion, so two threads asking for one new name get the
    // same server.
    std::lock_guard<std::mutex> g(g_registryLock);
    auto &r = Registry();
    std::string key = Upper(name);
    auto it = r.find(key);
    if (it != r.end()) return it->second;
    auto s = std::make_shared<Server>();
    r.emplace(key, s);
    return s;
  } catch (...) {
    return nullptr;
  }
}

void ForgetServers() {
  std::lock_guard<std::mutex> g(g_registryLock);
  // Drops only the registry's own references: a server still held elsewhere lives on, but the same
  // name then gives a new one.
  Registry().clear();
}

// ---- dump and validate ----------------------------------------------------------------

static std::string Show(const Value &v) {
  // The prefix keeps kinds apart that would print alike: the integer 5 is L5 and the number 5 is
  // N5.
  switch (v.kind) {
    case Value::Kind::Long: return "L" + std::to_string(v.integer);
    case Value::Kind::Number: {
      char b[40];
      // Seventeen significant digits tell any two different doubles apart, so even a difference in
      // the last bit shows.
      std::snprintf(b, sizeof b, "N%.17g", v.number);
      return b;
    }
    case Value::Kind::Text: {
      std::string s = "T";
      for (auto &l : v.lines) s += QuoteLiteral(l);
      return s;
    }
    case Value::Kind::NA: return "NA";
    case Value::Kind::NoData: return "ND" + std::to_string(v.code);
  }
  return "?";
}

// Objects are listed by upper-cased name and cells by position, so the oids and element ids behind
// them do not show in those parts of the text.
std::string Server::Dump() const {
  const Impl &d = *impl_;
  std::string o;
  for (auto &[u, p] : d.dfs) o += "DF " + p + "\n";
  std::map<std::string, uint32_t> byName;
  for (auto &[oid, dp] : d.dims) byName[Upper(dp->name0)] = oid;
  for (auto &[oid, vp] : d.vars) byName[Upper(vp->name0)] = oid;
  auto dimName = [&](uint32_t oid) {
    const Dimension *x = d.Dim(oid);
    return x ? x->name0 : std::string("?");
  };
  for (auto &[key, oid] : byName) {
    if (const Dimension *x = d.Dim(oid)) {
      o += "DIM " + x->name0 + " alias=" + x->name1 + " df=" + x->df + " kind=" +
           std::to_string(static_cast<int>(x->kind)) + " bases=";
      for (uint32_t b : x->bases) o += dimName(b) + ",";
      o += "\n";
      for (int32_t i = 0; i < x->Count(); ++i) o += "  " + QuoteLiteral(d.ElementName(*x, i)) + "\n";
    } else if (const Variable *v = d.Var(oid)) {
      o += "VAR " + v->name0 + " alias=" + v->name1 + " df=" + v->df + " class=" + std::to_string(v->dbClass) +
           " type=" + std::to_string(v->dataType) + " storage=" + std::to_string(v->storage) +
           " width=" + std::to_string(v->width) + " min=" + Show(v->min) + " max=" + Show(v->max) + " dims=";
      for (uint32_t b : v->dims) o += dimName(b) + ",";
      o += "\n";
      for (auto &l : v->formula) o += "  F " + QuoteLiteral(l) + "\n";
      std::map<std::string, std::string> cells;
      for (auto &[k, val] : *v->cells) {
        std::string at;
        for (size_t j = 0; j < v->dims.size(); ++j) {
          uint32_t id = 0;
          for (int b = 0; b < 4; ++b) id |= static_cast<uint32_t>(static_cast<unsigned char>(k[j * 4 + b])) << (8 * b);
          const Dimension *x = d.Dim(v->dims[j]);
          // Positions are 1-based; 0 marks an element that is not found and -1 a dimension that is
          // not found.
          at += std::to_string(x ? x->PositionOf(id) + 1 : -1) + " ";
        }
        // Collected in a sorted map, since the packed keys follow ids rather than positions. The
        // sorting is by text, so position 10 comes before 2.
        cells[at] = Show(val);
      }
      for (auto &[at, val] : cells) o += "  C " + at + "= " + val + "\n";
    }
  }
  for (auto &[sid, ctxs] : d.sessions)
    for (auto &[name, c] : ctxs) {
      o += "CTX " + std::to_string(sid) + " " + name + "\n";
      for (auto &[oid, st] : c.statuses) {
        o += "  " + dimName(oid) + ":";
        for (int32_t v : st) o += " " + std::to_string(v);
        o += "\n";
      }
    }
  return o;
}

// Returns null when every rule holds, otherwise a fixed text for the first one broken.
const char *Server::Validate() const {
  const Impl &d = *impl_;
  size_t named = 0;
  for (auto &[key, oid] : d.slot0) {
    const Dimension *x = d.Dim(oid);
    const Variable *v = d.Var(oid);
    if (!x && !v) return "a name names nothing";
    if (Upper(x ? x->name0 : v->name0) != key) return "a name index entry does not match its object";
    ++named;
  }
  // An object has one name0 and so matches at most one key. Equal counts therefore prove that each
  // object has its entry.
  if (named != d.dims.size() + d.vars.size()) return "an object without its name";
  // Second names are checked only for leading to an existing object, not against its name1.
  for (auto &[key, oid] : d.slot1)
    if (!d.Dim(oid) && !d.Var(oid)) return "a second name names nothing";
  for (auto &[oid, dp] : d.dims) {
    const Dimension &x = *dp;
    if (x.oid != oid) return "a dimension under another id";
    if (!d.dfs.count(Upper(x.df))) return "a dimension in an unknown DF";
    std::set<uint32_t> ids;
    for (auto &e : x.elems) {
      if (!ids.insert(e.id).second) return "an element id twice";
      // Rollback depends on this: it recognises the names added by a script by ids at or above the
      // saved counter.
      if (e.id >= x.nextElemId) return "an element id not yet issued";
      if (x.kind == DimKind::Composite) {
        // Checked before the loop, which uses the same index for parts and bases.
        if (e.parts.size() != x.bases.size()) return "a composite element of the wrong arity";
        for (size_t b = 0; b < e.parts.size(); ++b) {
          const Dimension *base = d.Dim(x.bases[b]);
          if (!base || base->PositionOf(e.parts[b]) < 0) return "a composite element on a gone base element";
        }
      }
    }
    // Compares the sizes only. Integer dimensions are left out because their names follow from the
    // position.
    if (x.kind != DimKind::Integer && x.byName.size() != x.elems.size()) return "an element index out of step";
    for (uint32_t b : x.bases)
      if (!d.Dim(b)) return "a composite on a gone base";
  }
  for (auto &[oid, vp] : d.vars) {
    for (uint32_t b : vp->dims)
      if (!d.Dim(b)) return "a variable on a gone dimension";
    for (auto &[k, val] : *vp->cells) {
      // Four bytes for each dimension, which the unpacking loops take for granted. A variable
      // without dimensions has the empty key.
      if (k.size() != vp->dims.size() * 4) return "a cell key of the wrong size";
      if (val.kind == Value::Kind::NA) return "an NA cell is stored";
    }
  }
  for (auto &[sid, ctxs] : d.sessions)
    for (auto &[name, c] : ctxs)
      for (auto &[oid, st] : c.statuses) {
        const Dimension *x = d.Dim(oid);
        if (!x) return "a context on a gone dimension";
        std::set<int32_t> seen;
        for (size_t i = 0; i < st.size(); ++i) {
          const int32_t v = st[i];
          if (v < 1 || v > x->Count()) return "a context value outside its dimension";
          if (!seen.insert(v).second) return "a context value twice";
          // Places are 1-based, hence i + 1; 0 is kept for values not in the status.
          if (st.PlaceOf(v) != static_cast<int32_t>(i + 1)) return "a context's index out of step";
        }
        // The other direction: a value outside the status must have no place. This finds entries
        // left behind by a removal, looking one past the last element as well.
        for (int32_t v = 1; v <= x->Count() + 1; ++v)
          if (st.PlaceOf(v) != 0 && !seen.count(v)) return "a context's index names a value it lacks";
      }
  return nullptr;
}

}  // namespace kvserver
