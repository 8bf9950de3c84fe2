// The server's model of one database: DFs, dimensions with their elements, variables with
// their cells, and per client session the named contexts. Elements carry stable ids so that
// cells and composite elements survive the shifting of positions; positions are 1-based
// wherever the language shows them.
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cell_map.h"
#include "kvserver.h"

namespace kvserver::detail {

// Upper-cased object names -> oid, found by a string_view too (no string built to look up).
// Names are short, so the hash is worked inline, eight bytes a step.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    if (i < s.size()) {
      uint64_t w = 0;
      for (size_t k = i; k < s.size(); ++k) w |= uint64_t(static_cast<unsigned char>(s[k])) << (8 * (k - i));
      h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 29;
    return static_cast<size_t>(h);
  }
};
using NameIndex = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;

enum class DimKind : uint8_t { Integer, Text, Name8, Composite };

struct Element {
  uint32_t id = 0;
  std::string name;             // text and names dimensions
  std::vector<uint32_t> parts;  // composite: one element id per base
};

struct Dimension {
  uint32_t oid = 0;
  std::string name0, name1;  // name1 empty: no second name
  std::string df;
  DimKind kind = DimKind::Text;
  std::vector<uint32_t> bases;  // composite: base dimension oids
  std::vector<Element> elems;
  uint32_t nextElemId = 1;
  std::unordered_map<std::string, uint32_t> byName;  // name (or packed parts) -> element id
  mutable std::unordered_map<uint32_t, uint32_t> posOf;  // element id -> 0-based position
  mutable bool posDirty = true;

  int32_t Count() const { return static_cast<int32_t>(elems.size()); }
  int32_t PositionOf(uint32_t id) const;  // 0-based, -1 when gone
};

// Element ids packed four bytes each, low byte first: the key of a cell, and of a composite
// element in its dimension's byName.
std::string CellKey(const std::vector<uint32_t> &ids);
std::string CellKey(const uint32_t *ids, size_t n);

struct Variable {
  uint32_t oid = 0;
  std::string name0, name1, df;
  int32_t dbClass = 1;     // 1 stored, 2 formula, 3 relation
  int32_t dataType = 2048; // 2048 integer, 3072 decimal, 3 text, 5 relation
  int32_t storage = 1;
  int32_t width = 0;
  std::vector<std::string> formula;  // lines
  std::vector<uint32_t> dims;        // dimension oids
  Value min, max;                    // NA when unset
  std::shared_ptr<CellMap> cells = std::make_shared<CellMap>();
};

// A saved status: distinct 1-based positions in order, with where each value stands (a
// dense table by value, kept in step with every change), so that looking a value up takes
// constant time.
class SavedStatus {
 public:
  SavedStatus() = default;
  SavedStatus(std::vector<int32_t> values) { Assign(std::move(values)); }  // NOLINT: implicit
  SavedStatus &operator=(std::vector<int32_t> values) {
    Assign(std::move(values));
    return *this;
  }

  const std::vector<int32_t> &values() const { return values_; }
  std::vector<int32_t>::const_iterator begin() const { return values_.begin(); }
  std::vector<int32_t>::const_iterator end() const { return values_.end(); }
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  int32_t operator[](size_t i) const { return values_[i]; }

  // The 1-based place of a value, 0 when it is not held.
  int32_t PlaceOf(int32_t v) const {
    return v > 0 && static_cast<size_t>(v) < place_.size() ? place_[static_cast<size_t>(v)] : 0;
  }
  // Inserts values before index `at` (0-based); the caller has checked them.
  void Insert(size_t at, const std::vector<int32_t> &add);
  void Erase(size_t at, size_t n);
  void Replace(size_t at, int32_t v);
  void clear() { Assign({}); }
  // Any other change: f(values) changes them, then the table is built again.
  template <class F>
  void Change(F f) {
    f(values_);
    Reindex(0);
  }

 private:
  void Assign(std::vector<int32_t> values) {
    values_ = std::move(values);
    place_.clear();
    Reindex(0);
  }
  void Reindex(size_t from);  // places of values_[from..] (and room for every value)

  std::vector<int32_t> values_;
  std::vector<int32_t> place_;  // value -> 1-based place, 0 for none
};

// A context: per dimension one saved status (distinct 1-based positions, no NA).
struct Context {
  std::map<uint32_t, SavedStatus> statuses;
};
using ContextMap = std::map<std::string, Context, std::less<>>;  // found by string_view too

// What a script changed, to put it back when the script is refused.
struct Undo {
  std::unordered_map<uint32_t, std::shared_ptr<Dimension>> dims;  // before-images; null = new
  std::unordered_map<uint32_t, std::shared_ptr<Variable>> vars;
  bool namesSaved = false;
  NameIndex slot0, slot1;
  std::map<std::string, std::string> dfs;
  uint32_t nextOid = 0;
  std::map<SessionId, ContextMap> contexts;
  struct Cell {
    std::shared_ptr<CellMap> map;
    std::string key;
    bool had;
    Value old;
  };
  // The cells' before-images in blocks that grow from a few cells to thousands: no cell is
  // moved as the log grows, and a script of 100,000 cells allocates a few dozen times.
  class CellLog {
   public:
    void push_back(Cell c) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        const size_t size = blocks_.empty() ? 8 : std::min<size_t>(blocks_.back().capacity() * 2, 4096);
        std::vector<Cell> block;
        block.reserve(size);
        blocks_.push_back(std::move(block));
      }
      blocks_.back().push_back(std::move(c));
    }
    template <class F>
    void ForEachNewestFirst(F f) {
      for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
        for (auto it = b->rbegin(); it != b->rend(); ++it) f(*it);
    }

   private:
    std::vector<std::vector<Cell>> blocks_;
  };
  CellLog cells;
  // Dimensions that so far only had elements added at their end: their element count and
  // next element id before the script. Taking these back needs no copy of the dimension,
  // so a script that appends costs the same whatever the dimension's size.
  struct Appended {
    size_t count;
    uint32_t nextElemId;
  };
  std::unordered_map<uint32_t, Appended> appended;
};

}  // namespace kvserver::detail

namespace kvserver {

struct __attribute__((visibility("hidden"))) Server::Impl {
  std::map<uint32_t, std::shared_ptr<detail::Dimension>> dims;
  std::map<uint32_t, std::shared_ptr<detail::Variable>> vars;
  detail::NameIndex slot0, slot1;  // upper-cased names -> oid
  std::map<std::string, std::string> dfs;                   // upper-cased path -> path as written
  uint32_t nextOid = 1;
  std::map<SessionId, detail::ContextMap> sessions;
  SessionId nextSession = 1;
  detail::Undo *undo = nullptr;  // set while a script or a context call runs

  detail::Dimension *Dim(uint32_t oid) const;
  detail::Variable *Var(uint32_t oid) const;
  detail::Dimension *DimNamed(std::string_view name) const;
  detail::Variable *VarNamed(std::string_view name) const;
  uint32_t ObjectNamed(std::string_view name) const;  // 0 when none

  // Before-image helpers: call before changing the thing.
  detail::Dimension *TouchDim(uint32_t oid);
  // For elements added at the end only (see Undo::appended).
  detail::Dimension *AppendDim(uint32_t oid);
  detail::Variable *TouchVar(uint32_t oid);
  void TouchNames();
  detail::ContextMap &TouchContexts(SessionId s);
  void SetCell(detail::Variable &v, const std::string &key, const Value *value);  // null erases
  void Rollback(detail::Undo &u);

  // Element changes with everything that follows from them.
  void DeleteElements(uint32_t dimOid, const std::vector<int32_t> &positions0);  // ascending
  void NoteInsert(uint32_t dimOid, int32_t pos1);  // an element now stands at pos1
  std::string ElementName(const detail::Dimension &d, int32_t pos0) const;
};

}  // namespace kvserver
