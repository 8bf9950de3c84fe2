// Names and class directories: copies and validity, the two slots, sorted directories whose
// order and positions follow renames, lookups, and a model check of random renames.
#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>

#include "bdm_fixture.h"

using namespace bdmtest;

namespace {
// Folds a copy to upper case, giving the key under which two names count as the same. The cast
// matters because std::toupper is undefined for a negative char.
std::string Upper(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// The result is compared as a number, so a valid name has to give exactly 1, not just something
// nonzero.
TEST_F(KvbdmStore, NameValidity) {
  struct Case {
    const char *name;
    int16_t valid;
  } cases[] = {
      {"TIME", 1}, {"a", 1}, {"X1_2.3$", 1}, {"sales_1997", 1}, {"Zz9", 1},
      // at most 18 characters: the callers' "shorter than 19"
      {"ABCDEFGHIJKLMNOPQR", 1}, {"abcdefghijklmnopqr", 1}, {"ABCDEFGHIJKLMNOPQRS", 0},
      {"", 0}, {"1ABC", 0}, {".A", 0}, {"$A", 0},
      // the system's own names begin with '_' and are made with mode -1 only
      {"_DIMENSIONS_", 0}, {"_VARIABLES_", 0}, {"_EXPR0001", 0}, {"_DM_IL00C00005", 0}, {"_", 0},
      // nothing that could change a server command, nothing outside ASCII
      {"A B", 0}, {"A'B", 0}, {"A\"", 0}, {"A-", 0}, {"A%s", 0}, {"A\n", 0}, {"A\t", 0}, {"A(B)", 0},
      {"A<B", 0}, {"A;B", 0}, {"A,B", 0}, {"A\\n", 0}, {"A#", 0}, {"A@", 0},
      {"\xC4RGER", 0}, {"A\xE9", 0}, {"\xC3\x84", 0}};
  for (const Case &c : cases) EXPECT_EQ(DM_IsNameValid(task, c.name, 0), c.valid) << c.name;
  EXPECT_EQ(DM_IsNameValid(task, nullptr, 0), 0);
}

// Modes 0 and 1 apply the name rules. Mode -1 takes freer text, such as a leading underscore,
// spaces and commas, but still refuses empty, null and tabbed text. Mode 2 is refused even for a
// good name.
TEST_F(KvbdmStore, NameCopyModes) {
  struct Case {
    const char *text;
    int16_t mode;
    bool ok;
  } cases[] = {{"TIME", 0, true},          {"TIME", 1, true},    {"_DIMENSIONS_", -1, true},
               {"_DIMENSIONS_", 0, false}, {"", -1, false},      {"a\tb", -1, false},
               {"any text, here", -1, true}, {"TIME", 2, false}, {nullptr, -1, false},
               // names as the caller wrote them, lower case included
               {"Sales", 0, true},         {"sales", 1, true},   {"ABCDEFGHIJKLMNOPQR", 1, true},
               {"ABCDEFGHIJKLMNOPQRS", 0, false}, {"ABCDEFGHIJKLMNOPQRS", 1, false},
               {"", 0, false},             {"A B", 1, false},
               // the names the system makes for itself
               {"_VARIABLES_", -1, true},  {"_EXPR0001", -1, true}, {"_EXPR10000", -1, true},
               {"_EXPR0001", 0, false},    {"_EXPR0001", 1, false}, {"_VARIABLES_", 1, false}};
  for (const Case &c : cases) {
    // A successful copy is a heap block that belongs to the caller, who frees it or hands it to
    // BDM_ObjSetName. A refusal gives 0, so there is nothing to free.
    HMHandle b = BDM_NameCopy(c.text, heap, c.mode);
    EXPECT_EQ(b != 0, c.ok) << (c.text ? c.text : "null") << " " << c.mode;
    if (b) {
      EXPECT_STREQ(static_cast<const char *>(Heap_GetAddress(b)), c.text);  // case kept
      Heap_Free(b);
    }
  }
  // Mode -1 has its own length limit: 256 characters are refused, and after pop_back the remaining
  // 255 are accepted.
  std::string longName(256, 'x');
  EXPECT_EQ(BDM_NameCopy(longName.c_str(), heap, -1), 0u);
  longName.pop_back();
  HMHandle b = BDM_NameCopy(longName.c_str(), heap, -1);
  EXPECT_NE(b, 0u);
  Heap_Free(b);
  EXPECT_EQ(BDM_NameCopy("TIME", 0, 0), 0u);
}

TEST_F(KvbdmStore, TwoSlotsAndTheirTexts) {
  HANDLE_REC_struct *obj = Named("Time", "Zeit");
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(DM_IsObjNamed(obj->handle));
  EXPECT_EQ(Name(obj, 0), "Time");
  EXPECT_EQ(Name(obj, 1), "Zeit");
  // The text of slot s has the handle right after its owner's, at owner + 1 + s. With both slots
  // filled, an object and its names take three consecutive handles.
  EXPECT_EQ(DM_ObjGetName(obj->handle, 0), obj->handle + 1);
  EXPECT_EQ(DM_ObjGetName(obj->handle, 1), obj->handle + 2);
  EXPECT_EQ(DM_ObjGetClass(obj->handle + 1), DM_CLASS_TEXTLINE);
  // "Time" has four characters, so the length is 5. The emptied slot below gives 1, the terminator
  // alone.
  EXPECT_EQ(DM_TextLineGetLength(obj->handle + 1), 5);  // counts the terminator
  EXPECT_TRUE(DM_IsObjPrivate(obj->handle + 1));
  // removing a name keeps an empty text
  EXPECT_EQ(BDM_ObjSetName(obj, 1, 0, 0), 0);
  EXPECT_EQ(Name(obj, 1), "");
  EXPECT_EQ(BDM_ObjGetName(obj, 1), 0u);
  EXPECT_EQ(DM_TextLineGetLength(obj->handle + 2), 1);
  // Only slot 1 lost its directory position. Slot 0 has a directory of its own, where "Time" still
  // stands first.
  EXPECT_EQ(DM_ObjGetClassIndex(obj->handle, 1), -1);
  EXPECT_EQ(DM_ObjGetClassIndex(obj->handle, 0), 0);
  HANDLE_REC_struct *unnamed = Named(nullptr);
  EXPECT_FALSE(DM_IsObjNamed(unnamed->handle));
  EXPECT_EQ(DM_ObjGetName(unnamed->handle, 0), 0u);
  EXPECT_EQ(DM_ObjGetClassIndex(unnamed->handle, 0), -1);
}

TEST_F(KvbdmStore, DirectoryOrderAndPositionsFollowRenames) {
  const char *names[] = {"delta", "Alpha", "charlie", "BRAVO"};
  std::vector<HANDLE_REC_struct *> objs;
  for (const char *n : names) objs.push_back(Named(n));
  HANDLE_REC_struct *dir = BDM_ClassGetDir(tn, kNamedClass, 0);
  ASSERT_NE(dir, nullptr);
  // Reads the directory afresh at each call, so the same lambda shows the order after every rename
  // and destroy. The 32-byte buffer is ample for names of at most 18 characters.
  auto order = [&] {
    std::vector<std::string> out;
    for (int32_t i = 0; i < BDM_DirGetCount(dir); ++i) {
      char buf[32];
      BDM_TextLineExtractStr(BDM_DirGetNth(dir, i), buf, sizeof buf);
      out.push_back(buf);
    }
    return out;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"Alpha", "BRAVO", "charlie", "delta"}));
  EXPECT_EQ(DM_ObjGetClassIndex(objs[0]->handle, 0), 3);
  EXPECT_EQ(DM_ObjGetClassIndex(objs[1]->handle, 0), 0);
  // rename "delta" to "aardvark": it moves to the front, the others move up one
  EXPECT_EQ(BDM_ObjSetName(objs[0], 0, BDM_NameCopy("aardvark", heap, 0), 0), 0);
  // Shows that order ignores case: in plain byte order "Alpha" would come before "aardvark", since
  // 'A' is less than 'a'.
  EXPECT_EQ(order(), (std::vector<std::string>{"aardvark", "Alpha", "BRAVO", "charlie"}));
  EXPECT_EQ(DM_ObjGetClassIndex(objs[0]->handle, 0), 0);
  // "charlie" was not renamed itself, yet its stored position goes from 2 to 3 because an entry
  // was inserted before it.
  EXPECT_EQ(DM_ObjGetClassIndex(objs[2]->handle, 0), 3);
  EXPECT_EQ(objs[0]->handle + 1, BDM_DirGetNth(dir, 0)->handle);  // the same text, renamed
  // a case-only rename of itself is allowed; another object's name is not
  EXPECT_EQ(BDM_ObjSetName(objs[1], 0, BDM_NameCopy("ALPHA", heap, 0), 0), 0);
  // The clash is found although the case differs, because objs[1] is now "ALPHA". The refused
  // rename must leave the old name in place.
  EXPECT_NE(BDM_ObjSetName(objs[2], 0, BDM_NameCopy("alpha", heap, 0), 0), 0);
  EXPECT_EQ(Name(objs[2], 0), "charlie");
  EXPECT_EQ(BDM_DirSearch(dir, BDM_HndGetPtr(objs[3]->handle + 1)), 2);
  // A free-standing text line that was never entered in the directory. The search goes by its text
  // without regard to case, so "CHARLIE" finds "charlie" at 3.
  HANDLE_REC_struct *probe = BDM_TextLineCreate("CHARLIE", 0, heap, 0, 0, 0);
  EXPECT_EQ(BDM_DirSearch(dir, probe), 3);
  HANDLE_REC_struct *absent = BDM_TextLineCreate("zulu", 0, heap, 0, 0, 0);
  EXPECT_LT(BDM_DirSearch(dir, absent), 0);
  // Four names are entered, so valid positions run from 0 to 3, and one step past either end gives
  // null.
  EXPECT_EQ(BDM_DirGetNth(dir, 4), nullptr);
  EXPECT_EQ(BDM_DirGetNth(dir, -1), nullptr);
  // A text line is not a directory: its count is -1 and a search in it gives a negative result.
  EXPECT_EQ(BDM_DirGetCount(probe), -1);
  EXPECT_LT(BDM_DirSearch(probe, probe), 0);
  BDM_ObjDestroy(probe);
  BDM_ObjDestroy(absent);
  // destroying an object takes its name out
  BDM_ObjDestroy(objs[1]);
  EXPECT_EQ(order(), (std::vector<std::string>{"aardvark", "BRAVO", "charlie"}));
}

TEST_F(KvbdmStore, NamesThatShareTheirFirstEightLettersKeepTheirOrderAndLookups) {
  const char *names[] = {"SALESREG2", "salesreg", "SalesRe", "SALESREGION", "SALESREG10", "SALESREG1", "SALESREH"};
  std::map<std::string, uint32_t> handles;
  // Keyed by the upper-case name, so the map's byte order is the order expected of the directory,
  // however each name was typed.
  for (const char *n : names) handles[Upper(n)] = Named(n)->handle;
  HANDLE_REC_struct *dir = BDM_ClassGetDir(tn, kNamedClass, 0);
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> order;
  for (int32_t i = 0; i < BDM_DirGetCount(dir); ++i) {
    char buf[32];
    BDM_TextLineExtractStr(BDM_DirGetNth(dir, i), buf, sizeof buf);
    order.push_back(Upper(buf));
  }
  std::vector<std::string> sorted;
  for (const auto &[key, handle] : handles) sorted.push_back(key);  // std::map: byte order
  // Comparison goes character by character, not by number: SALESRE, SALESREG, SALESREG1,
  // SALESREG10, SALESREG2, SALESREGION, SALESREH.
  EXPECT_EQ(order, sorted);
  for (const auto &[key, handle] : handles) {
    EXPECT_EQ(DM_ObjLookupNoUpper(task, kNamedClass, key.c_str(), 0, 0), handle) << key;
    EXPECT_EQ(DM_ObjGetClassIndex(handle, 0), int32_t(std::find(sorted.begin(), sorted.end(), key) - sorted.begin())) << key;
  }
  // Near misses: "SALESREGI" is a prefix of a stored name and "SALESREGIONS" extends one. A lookup
  // that stopped after eight equal letters would wrongly find them.
  for (const char *absent : {"SALESREG0", "SALESREGIONS", "SALESRE1", "SALESREGI", "S"})
    EXPECT_EQ(DM_ObjLookupNoUpper(task, kNamedClass, absent, 0, 0), 0u) << absent;
  EXPECT_EQ(BDMTest_Validate(), nullptr);
}

TEST_F(KvbdmStore, LookupsByNameAndSlot) {
  HANDLE_REC_struct *a = Named("TIME", "ZEIT");
  HANDLE_REC_struct *b = Named("PRODUCT");
  // Lookups only read the key block, so one block serves them all and is freed here afterwards.
  HMHandle key = BDM_NameCopy("time", heap, 0);
  EXPECT_EQ(BDM_ObjLookup(tn, kNamedClass, 0, key), a);
  EXPECT_EQ(BDM_ObjLookup(tn, DM_CLASS_TASK, 0, key), a);  // class 1: any class
  EXPECT_EQ(BDM_ObjLookup(tn, kNamedClass, 1, key), nullptr);
  EXPECT_EQ(BDM_ObjLookup(tn, DM_CLASS_DIM, 0, key), nullptr);
  EXPECT_EQ(BDM_ObjLookup(tn, kNamedClass, 0, 0), nullptr);
  Heap_Free(key);
  EXPECT_EQ(DM_ObjLookup(task, kNamedClass, "Zeit", 1, 0), a->handle);
  EXPECT_EQ(DM_ObjLookupNoUpper(task, DM_CLASS_TASK, "product", 0, 0), b->handle);
  EXPECT_EQ(DM_ObjLookupNoUpper(task, kNamedClass, "nothing", 0, 0), 0u);
  EXPECT_EQ(DM_ObjLookupNoUpper(heap, kNamedClass, "TIME", 0, 0), 0u);  // not a task
  EXPECT_EQ(DM_ObjLookupNoUpper(task, kNamedClass, nullptr, 0, 0), 0u);
  EXPECT_EQ(DM_ObjLookupNoUpper(task, kNamedClass, "TIME", 2, 0), 0u);
}

TEST_F(KvbdmStore, SetNameRefusalsTakeOverTheBlock) {
  HMHeap hm = BDM_HeapGetHMHeap(heap);
  HANDLE_REC_struct *obj = Named("TIME");
  HANDLE_REC_struct *plain = Plain();  // a class without directories
  // Baseline for the leak check. BDM_ObjSetName takes over the block even when it refuses, so
  // callers must not free it again. The unnamed twin made later must not add a block either.
  int32_t blocks = Heap_GetCount(hm);
  EXPECT_NE(BDM_ObjSetName(plain, 0, BDM_NameCopy("OTHER", heap, 0), 0), 0);
  EXPECT_NE(BDM_ObjSetName(obj, 5, BDM_NameCopy("OTHER", heap, 0), 0), 0);
  EXPECT_NE(BDM_ObjSetName(nullptr, 0, BDM_NameCopy("OTHER", heap, 0), 0), 0);
  EXPECT_NE(DMObj::ObjSetName(0, 0, BDM_NameCopy("OTHER", heap, 0), 0), 0);
  HANDLE_REC_struct *twin = Named(nullptr);
  EXPECT_NE(BDM_ObjSetName(twin, 0, BDM_NameCopy("time", heap, 0), 0), 0);  // duplicate
  // One byte has room for a terminator only, so this block cannot hold a name.
  HMHandle empty = Heap_Alloc(hm, 1);
  EXPECT_NE(BDM_ObjSetName(twin, 0, empty, 0), 0);
  EXPECT_EQ(Heap_GetCount(hm), blocks);  // every refused block was freed
  // a plain object asked for one handle: its handle + 1 is not its to name
  HANDLE_REC_struct *single = Plain();
  // Switching the class gets the object past the test for directories, so the refusal has to come
  // from its not owning the next handle. That handle belongs to neighbour, whose record would
  // otherwise be at risk.
  single->header = kNamedClass;
  HANDLE_REC_struct *neighbour = Plain();
  ASSERT_EQ(neighbour->handle, single->handle + 1);
  EXPECT_NE(BDM_ObjSetName(single, 0, BDM_NameCopy("SINGLE", heap, 0), 0), 0);
  BDM_ObjDestroy(neighbour);
  // Puts back the class it was created with, so that it is later destroyed as a plain object.
  single->header = kPlainClass;
}

// Random names, renames and destroys against a model: the directory stays sorted, holds
// exactly the live names, and every object knows its position.
TEST_F(KvbdmStore, DirectoryModel) {
  // The fixed seed repeats the same sequence of steps on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(7);
  std::map<uint32_t, std::string> model;  // handle -> name
  HANDLE_REC_struct *dir = BDM_ClassGetDir(tn, kNamedClass, 0);
  // Only 6 * 4 = 24 names are possible, "Aa" to "Fd", so clashes come up often.
  auto randomName = [&] {
    std::string s(1, char('A' + rng() % 6));
    s += char('a' + rng() % 4);
    return s;
  };
  auto taken = [&](const std::string &n) {
    for (auto &[h, m] : model)
      if (Upper(m) == Upper(n)) return true;
    return false;
  };
  for (int step = 0; step < 1500; ++step) {
    int op = int(rng() % 3);
    // An empty model forces a creation, since the other branch needs an object to pick and would
    // otherwise divide by zero in the modulo.
    if (op == 0 || model.empty()) {
      std::string n = randomName();
      HANDLE_REC_struct *o = Named(n.c_str());
      ASSERT_NE(o, nullptr);
      if (taken(n))
        EXPECT_FALSE(DM_IsObjNamed(o->handle));
      else
        model[o->handle] = n;
      // A creation with a taken name still yields an object, but an unnamed one. It is not in the
      // model, so it is destroyed at once.
      if (!DM_IsObjNamed(o->handle)) BDM_ObjDestroy(o);
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      HANDLE_REC_struct *o = BDM_HndGetPtr(it->first);
      ASSERT_NE(o, nullptr);
      if (op == 1) {
        std::string n = randomName();
        // taken() also sees the object's own entry, so the second condition is needed to allow
        // renaming "Ab" to "Ab".
        bool ok = !taken(n) || Upper(n) == Upper(it->second);
        EXPECT_EQ(BDM_ObjSetName(o, 0, BDM_NameCopy(n.c_str(), heap, 0), 0) == 0, ok);
        if (ok) it->second = n;
      } else {
        BDM_ObjDestroy(o);
        model.erase(it);
      }
    }
    if (step % 50 == 0) {
      std::vector<std::string> want;
      for (auto &[h, m] : model) want.push_back(Upper(m));
      std::sort(want.begin(), want.end());
      ASSERT_EQ(BDM_DirGetCount(dir), int32_t(want.size()));
      for (auto &[h, m] : model) {
        int32_t pos = DM_ObjGetClassIndex(h, 0);
        ASSERT_GE(pos, 0);
        // Live names are unique and the counts agree, so matching each name at its own position
        // proves that no two objects share a position.
        ASSERT_EQ(Upper(m), want[std::size_t(pos)]);
      }
      ASSERT_EQ(BDMTest_Validate(), nullptr);
    }
  }
}
