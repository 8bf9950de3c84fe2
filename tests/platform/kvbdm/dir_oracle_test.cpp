// Directories against an oracle: random sequences of naming, renaming, unnaming, destroying
// and looking up, in both name slots, checked step by step against a std::map keyed by the
// directory's folding rule (ASCII letters upper-cased, every other byte as it is). Lookups
// ask for present and absent names in any case; the order, positions and counts the readers
// see are compared with the map's order as the directory grows through several thousand
// names and shrinks again.
#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bdm_fixture.h"

using namespace bdmtest;

namespace {

std::string Fold(const std::string &s) {
  std::string k = s;
  for (char &c : k)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return k;
}

// Names with long shared prefixes and few distinct endings, so that equal prefixes, equal
// folded keys and crowded hash slots all come up; a few are long system-style names
// (made with mode -1) with bytes that must not fold (a space, '-', Latin-1 letters).
class NameSource {
 public:
  explicit NameSource(uint32_t seed) : rng_(seed) {}
  // A name and the BDM_NameCopy mode it needs.
  std::pair<std::string, int16_t> Next() {
    static const char *const kStems[] = {"N", "SALES", "sales", "Product", "PRODUCTLINE_", "Region.", "x$"};
    static const char kTail[] = "aAbB09_.$";
    if (rng_() % 10 == 0) {
      std::string s = "long name-with bytes ";
      s += char(0xE9 - (rng_() % 2) * 0x20);  // e acute or E acute: not the same key
      std::size_t n = rng_() % 40;
      for (std::size_t i = 0; i < n; ++i) s += char("qQ- "[rng_() % 4]);
      return {s, -1};
    }
    std::string s = kStems[rng_() % std::size(kStems)];
    std::size_t n = rng_() % 4;
    for (std::size_t i = 0; i < n; ++i) s += kTail[rng_() % (sizeof kTail - 1)];
    if (rng_() % 3 == 0) s += std::to_string(rng_() % 3000);
    if (s.size() > DM_SERVER_NAME_MAX) s.resize(DM_SERVER_NAME_MAX);
    return {s, 0};
  }
  // The same key in another case.
  std::string Recase(const std::string &s) {
    std::string r = s;
    for (char &c : r) {
      if (rng_() % 2 == 0) continue;
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return r;
  }
  uint32_t Below(uint32_t n) { return uint32_t(rng_() % n); }

 private:
  std::mt19937 rng_;
};

struct Oracle {
  std::array<std::map<std::string, uint32_t>, 2> byKey;                 // per slot: key -> handle
  std::map<uint32_t, std::array<std::string, 2>> names;                  // handle -> key per slot ("" = none)

  bool Taken(int16_t slot, const std::string &key, uint32_t by) const {
    auto it = byKey[std::size_t(slot)].find(key);
    return it != byKey[std::size_t(slot)].end() && it->second != by;
  }
  void Set(uint32_t h, int16_t slot, const std::string &key) {
    Clear(h, slot);
    names[h][std::size_t(slot)] = key;
    byKey[std::size_t(slot)][key] = h;
  }
  void Clear(uint32_t h, int16_t slot) {
    std::string &old = names[h][std::size_t(slot)];
    if (!old.empty()) byKey[std::size_t(slot)].erase(old);
    old.clear();
  }
  void Forget(uint32_t h) {
    Clear(h, 0);
    Clear(h, 1);
    names.erase(h);
  }
  uint32_t Lookup(int16_t slot, const std::string &key) const {
    auto it = byKey[std::size_t(slot)].find(key);
    return it == byKey[std::size_t(slot)].end() ? 0 : it->second;
  }
};

class KvbdmDirectoryOracle : public KvbdmStore {
 protected:
  // Names obj in slot with text; the store must accept it exactly when no other object holds
  // the key.
  void SetName(uint32_t h, int16_t slot, const std::string &text, int16_t mode) {
    HANDLE_REC_struct *obj = BDM_HndGetPtr(h);
    ASSERT_NE(obj, nullptr);
    HMHandle block = BDM_NameCopy(text.c_str(), heap, mode);
    ASSERT_NE(block, 0u) << text;
    const std::string key = Fold(text);
    const bool ok = !oracle.Taken(slot, key, h);
    ASSERT_EQ(BDM_ObjSetName(obj, slot, block, 0) == 0, ok) << text;
    if (ok) oracle.Set(h, slot, key);
  }

  void CheckLookup(int16_t slot, const std::string &text) {
    const uint32_t want = oracle.Lookup(slot, Fold(text));
    ++(want ? hits : misses);
    ASSERT_EQ(DM_ObjLookup(task, kNamedClass, text.c_str(), slot, 0), want) << text;
    ASSERT_EQ(DM_ObjLookupNoUpper(task, DM_CLASS_TASK, text.c_str(), slot, 0), want) << text;
    HMHandle block = BDM_NameCopy(text.c_str(), heap, -1);
    ASSERT_NE(block, 0u);
    HANDLE_REC_struct *rec = BDM_ObjLookup(tn, kNamedClass, slot, block);
    Heap_Free(block);
    ASSERT_EQ(rec ? rec->handle : 0u, want) << text;
  }

  void CheckOrder() {
    for (int16_t slot = 0; slot < 2; ++slot) {
      HANDLE_REC_struct *dir = BDM_ClassGetDir(tn, kNamedClass, slot);
      const auto &want = oracle.byKey[std::size_t(slot)];
      ASSERT_EQ(BDM_DirGetCount(dir), int32_t(want.size()));
      int32_t pos = 0;
      for (const auto &[key, h] : want) {  // std::map: byte order of the folded keys
        HANDLE_REC_struct *line = BDM_DirGetNth(dir, pos);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->handle, DM_ObjGetName(h, slot));
        ASSERT_EQ(DM_ObjGetClassIndex(h, slot), pos);
        ASSERT_EQ(BDM_DirSearch(dir, line), pos);
        ++pos;
      }
    }
    ASSERT_EQ(BDMTest_Validate(), nullptr);
  }

  Oracle oracle;
  int hits = 0, misses = 0;  // lookups that found a name, and that found none
  std::size_t most = 0;      // the most names slot 0 held at once
};

TEST_F(KvbdmDirectoryOracle, RandomSequencesMatchAMapUnderTheFoldingRule) {
  NameSource source(2024);
  std::vector<uint32_t> objects;
  for (int step = 0; step < 30000; ++step) {
    // Grow to a few thousand names (the hash grows through several sizes), then shrink.
    const bool growing = (step / 10000) % 2 == 0;
    const uint32_t creates = growing ? 40 : 5, renames = growing ? 55 : 30, removals = growing ? 62 : 75;
    const uint32_t op = source.Below(100);
    const int16_t slot = int16_t(source.Below(4) == 0 ? 1 : 0);
    if (op < creates || objects.empty()) {
      HANDLE_REC_struct *obj = Named(nullptr);
      ASSERT_NE(obj, nullptr);
      objects.push_back(obj->handle);
      oracle.names[obj->handle] = {};
      auto [text, mode] = source.Next();
      ASSERT_NO_FATAL_FAILURE(SetName(obj->handle, slot, text, mode));
    } else if (op < renames) {  // rename, possibly to the key it has or to another's
      const uint32_t h = objects[source.Below(uint32_t(objects.size()))];
      auto [text, mode] = source.Next();
      if (source.Below(5) == 0 && !oracle.names[h][std::size_t(slot)].empty()) {
        text = source.Recase(oracle.names[h][std::size_t(slot)]);
        mode = -1;
      }
      ASSERT_NO_FATAL_FAILURE(SetName(h, slot, text, mode));
    } else if (op < removals) {  // unname or destroy
      const std::size_t at = source.Below(uint32_t(objects.size()));
      const uint32_t h = objects[at];
      if (source.Below(2) == 0) {
        ASSERT_EQ(BDM_ObjSetName(BDM_HndGetPtr(h), slot, 0, 0), 0);
        oracle.Clear(h, slot);
      } else {
        ASSERT_EQ(BDM_ObjDestroy(BDM_HndGetPtr(h)), 0);
        oracle.Forget(h);
        objects[at] = objects.back();
        objects.pop_back();
      }
    } else {  // look up a held key in another case, or any name
      std::string text = source.Next().first;
      const auto &held = oracle.byKey[std::size_t(slot)];
      if (!held.empty() && source.Below(2) == 0) {
        auto it = held.begin();
        std::advance(it, source.Below(uint32_t(std::min<std::size_t>(held.size(), 64))));
        text = source.Recase(it->first);
      }
      ASSERT_NO_FATAL_FAILURE(CheckLookup(slot, text));
    }
    if (step % 500 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckOrder());
    }
    most = std::max(most, oracle.byKey[0].size());
  }
  ASSERT_NO_FATAL_FAILURE(CheckOrder());
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 1000);
  EXPECT_GT(most, 2000u);
  for (uint32_t h : objects) ASSERT_EQ(BDM_ObjDestroy(BDM_HndGetPtr(h)), 0);
  oracle = Oracle{};
  ASSERT_NO_FATAL_FAILURE(CheckOrder());
}

}  // namespace
