// FINDKEY and FINDCONTEXT through the exports, over fixture files read by the viewer
// stand-in: which file is posted, what the viewer was asked to open, the error for an empty
// set, the bounds on names, paths and damaged indexes, and multi-level keyword trees.
#include <cstring>
#include <string>
#include <vector>

#include "help_test.h"

namespace {

using Search = HelpTest;

TEST_F(Search, TheViewersMessages) {
  EXPECT_EQ(LDLLHANDLER(KVHELP_DW_WHATMSG, 0, 0), KVHELP_DC_CALLBACKS);
  EXPECT_EQ(LDLLHANDLER(KVHELP_DW_CALLBACKS, reinterpret_cast<intptr_t>(helpviewer::FunctionTable()), 0), 1);
  EXPECT_EQ(LDLLHANDLER(KVHELP_DW_CALLBACKS, 0, 0), 1);  // a null table keeps the one held
  EXPECT_EQ(LDLLHANDLER(7, 1, 2), 1);
  EXPECT_EQ(WEP(0), 1);
  std::string s = set({keywords("a.hlp", {"one"})});
  EXPECT_EQ(findKey(s, "one"), dir_ + "/a.hlp");
}

TEST_F(Search, KeywordEdgeCases) {
  std::string a = keywords("a.hlp", {"Apple", "Banana"});
  std::string b = keywords("b.hlp", {"Cherry"});
  std::string c = keywords("c.hlp", {"DURIAN", "Elder-Berry"});
  std::string s = set({a, b, c});
  struct Case {
    const char *keyword;
    std::string expected;
  } cases[] = {
      {"DURIAN", c},       // only the third holds it
      {"durian", c},       // case is ignored
      {"Elder-Berry", c},  // '-' is part of a keyword
      {"banana", a},
      {"cherry", b},
      {"Fig", a},          // none holds it: the first is posted
      {"", a},
      {"DURIANS", a},      // whole keywords only
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keyword);
    EXPECT_EQ(findKey(s, k.keyword), k.expected);
  }
}

TEST_F(Search, ContextEdgeCases) {
  std::string a = contexts("a.hlp", {});         // a map with no records
  std::string b = contexts("b.hlp", {10, 0xFFFFFFFF});
  helpfixture::HelpFile cut;
  helpfixture::Bytes map = helpfixture::BuildContextMap({30, 40});
  map.resize(map.size() - 2);                    // the second record is cut
  cut.raw["|CTXOMAP"] = map;
  std::string c = help("c.hlp", cut);
  std::string d = keywords("d.hlp", {"x"});      // no context map at all
  std::string s = set({a, d, b, c});
  struct Case {
    uint32_t context;
    std::string expected;
  } cases[] = {{10, b}, {0xFFFFFFFF, b}, {30, c}, {40, a}, {0, a}, {11, a}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.context);
    EXPECT_EQ(findContext(s, k.context), k.expected);
  }
}

TEST_F(Search, EmptyOrMissingSetReportsTheError) {
  std::string s = set({});
  struct Case {
    std::string file;
    const char *section;
  } cases[] = {{s, "Set"}, {s, "Nothing"}, {dir_ + "/missing.ini", "Set"}};
  for (const Case &c : cases) {
    helpviewer::Reset();
    FINDKEY(c.file.c_str(), c.section, "x", window());
    FINDCONTEXT(c.file.c_str(), c.section, 1, window());
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(helpviewer::GetJournal().errors, (std::vector<int16_t>{3017, 3017}));
  }
  helpviewer::Reset();
  FINDKEY(nullptr, "Set", "x", window());
  FINDKEY(s.c_str(), nullptr, "x", window());  // not the file's list of sections
  EXPECT_EQ(helpviewer::GetJournal().errors, (std::vector<int16_t>{3017, 3017}));
  EXPECT_TRUE(posted().empty());
}

TEST_F(Search, NamesWithoutBackslashAreFoundThroughWinhelpIni) {
  std::string sub = dir_ + "/sub";
  std::system(("mkdir -p " + sub).c_str());
  helpfixture::HelpFile f;
  f.keywords = helpfixture::KeywordTree{{"Found"}, 0, 0};
  helpfixture::WriteFile(sub + "/x.hlp", helpfixture::Build(f));
  helpfixture::WriteFile(sub + "/y.hlp", helpfixture::Build(f));
  winhelp({{"X.HLP", sub}, {"y.hlp", sub + "\\"}});
  std::string s = set({"nowhere.hlp", "x.hlp", "y.hlp"});
  EXPECT_EQ(findKey(s, "found"), "x.hlp");  // the name as listed, not the path
  std::vector<std::string> opened = helpviewer::GetJournal().opened;
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "nowhere.hlp");
  EXPECT_EQ(opened[1], sub + "\\x.hlp");
  helpviewer::Reset();
  std::string only = set({"y.hlp"}, "y.ini");
  EXPECT_EQ(findContext(only, 1), "y.hlp");
  EXPECT_EQ(helpviewer::GetJournal().opened, std::vector<std::string>{sub + "\\y.hlp"});  // no second backslash
}

TEST_F(Search, SmallIndexesAndDamagedBlocksHoldNothing) {
  helpfixture::HelpFile small;
  small.raw["|KWBTREE"] = helpfixture::Bytes(40, 0);
  std::string tiny = help("tiny.hlp", small);
  // A block whose count runs past its entries, and entries without a terminator.
  helpfixture::Bytes junk(40 + 2048, 'A');
  junk[40] = 0xFF, junk[41] = 0x7F;
  helpfixture::HelpFile broken;
  broken.raw["|KWBTREE"] = junk;
  std::string bad = help("bad.hlp", broken);
  helpfixture::Bytes late(40 + 20, 0);
  late[40] = 2;
  std::memcpy(&late[46], "HIT\0\0\0\0\0\0\0LONGE", 14);  // the second entry reaches past the read
  helpfixture::HelpFile shortRead;
  shortRead.raw["|KWBTREE"] = late;
  std::string cut = help("cut.hlp", shortRead);
  std::string s = set({keywords("first.hlp", {"other"}), tiny, bad, cut});
  EXPECT_EQ(findKey(s, "HIT"), cut);
  EXPECT_EQ(findKey(s, "LONGER"), dir_ + "/first.hlp");
  EXPECT_EQ(findKey(s, std::string(100, 'A')), dir_ + "/first.hlp");
}

// Index pages of a tree of two or three levels never give keywords: read as leaves, the
// first index record of a page would yield its key without its first two characters.
TEST_F(Search, MultiLevelKeywordTrees) {
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back("KEYWORD" + std::to_string(1000 + i));
  std::vector<std::string> few;
  for (int i = 0; i < 20; ++i) few.push_back("TERM" + std::to_string(100 + i));
  struct Case {
    std::vector<std::string> keys;
    int leaf, index, levels;
    std::vector<std::string> falseKeys;
  } cases[] = {
      {many, 0, 0, 2, {"YWORD1113", "YWORD1226"}},
      {few, 3, 3, 3, {"RM103", "RM112", "RM109"}},
  };
  for (const Case &c : cases) {
    int levels = 0;
    helpfixture::BuildKeywordTree({c.keys, c.leaf, c.index}, &levels);
    ASSERT_EQ(levels, c.levels);
    std::string first = keywords("first.hlp", {"nothing"});
    std::string tree = keywords("tree.hlp", c.keys, c.leaf, c.index);
    std::string s = set({first, tree});
    for (const std::string &k : {c.keys.front(), c.keys[c.keys.size() / 2], c.keys.back()}) {
      SCOPED_TRACE(k);
      EXPECT_EQ(findKey(s, k), tree);
    }
    for (const std::string &k : c.falseKeys) {
      SCOPED_TRACE(k);
      EXPECT_EQ(findKey(s, k), first);
    }
  }
}

TEST_F(Search, FilesThatFailArePassedOver) {
  std::string a = keywords("a.hlp", {"none"});
  std::string b = keywords("b.hlp", {"key"});
  std::string s = set({a, b});
  struct Case {
    int entry, call;
    std::string expected;
  } cases[] = {
      {HELP_ENTRY_OPEN_FS, 2, a},    // b does not open
      {HELP_ENTRY_OPEN_FILE, 2, a},  // b's index does not open
      {HELP_ENTRY_SEEK, 2, b},       // a's seek to its blocks fails (after its header's)
      {HELP_ENTRY_SEEK, 4, a},       // b's seek to its blocks fails
      {HELP_ENTRY_SEEK, 3, b},       // b's header cannot be read: its blocks still are
      {HELP_ENTRY_READ, 4, a},       // b's only block fails to read
      {HELP_ENTRY_SIZE, 2, a},       // b's size fails
      {HELP_ENTRY_OPEN_FS, 1, b},    // a does not open
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry * 10 + c.call);
    helpviewer::Reset();
    helpviewer::FailCall(c.entry, c.call);
    EXPECT_EQ(findKey(s, "key"), c.expected);
  }
}

TEST_F(Search, NamesAndPathsBeyondTheBuffers) {
  std::string longName(300, 'n');
  std::string s = set({longName, keywords("b.hlp", {"x"})});
  EXPECT_EQ(findKey(s, "x"), dir_ + "/b.hlp");
  EXPECT_EQ(findKey(s, "y"), "(nothing)");  // the first name does not fit the found-file buffer
  winhelp({{"c.hlp", std::string(255, 'd')}});
  std::string t = set({"c.hlp", keywords("d.hlp", {"x"})}, "t.ini");
  helpviewer::Reset();
  EXPECT_EQ(findKey(t, "x"), dir_ + "/d.hlp");
  // The path of c.hlp would not fit in 260 bytes: c.hlp is passed over, never opened.
  EXPECT_EQ(helpviewer::GetJournal().opened, std::vector<std::string>{dir_ + "/d.hlp"});
}

TEST_F(Search, ANameCutByTheSetBufferIsDropped) {
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) names.push_back(std::string(99, static_cast<char>('a' + i)));
  std::string s = set(names);  // 11 x 100 bytes: the eleventh does not fit in 1024
  FINDKEY(s.c_str(), "Set", "x", window());
  std::vector<std::string> opened = helpviewer::GetJournal().opened;
  ASSERT_EQ(opened.size(), 10u);
  EXPECT_EQ(opened.back(), names[9]);
  EXPECT_EQ(posted(), std::vector<std::string>{names[0]});
}

// A map larger than one 64 KB allocation of the 16-bit library is read whole (the count
// cannot name more than 65,535 records).
TEST_F(Search, ContextMapsOverSixtyFourKilobytes) {
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 9000; ++i) many.push_back(100000 + i);
  std::string big = contexts("big.hlp", many);
  std::string s = set({contexts("first.hlp", {1}), big});
  EXPECT_EQ(findContext(s, 108999), big);
  EXPECT_EQ(findContext(s, 109000), dir_ + "/first.hlp");
}

// The table is copied by entry number (slot 0 unused), and a second table replaces the first.
std::vector<int16_t> ownErrors;
void ownError(int16_t e) { ownErrors.push_back(e); }

TEST_F(Search, ASecondTableReplacesTheFirst) {
  HELP_ENTRY table[HELP_TABLE_SLOTS];
  for (int i = 0; i < HELP_TABLE_SLOTS; ++i) table[i] = helpviewer::FunctionTable()[i];
  table[HELP_ENTRY_ERROR] = reinterpret_cast<HELP_ENTRY>(ownError);
  table[0] = nullptr;
  EXPECT_EQ(LDLLHANDLER(KVHELP_DW_CALLBACKS, reinterpret_cast<intptr_t>(table), 0), 1);
  table[HELP_ENTRY_ERROR] = nullptr;  // the copy was made when the table was handed over
  std::string empty = set({});
  FINDKEY(empty.c_str(), "Set", "x", window());
  EXPECT_EQ(ownErrors, std::vector<int16_t>{3017});
  EXPECT_TRUE(helpviewer::GetJournal().errors.empty());
  LDLLHANDLER(KVHELP_DW_CALLBACKS, reinterpret_cast<intptr_t>(helpviewer::FunctionTable()), 0);
  FINDKEY(empty.c_str(), "Set", "x", window());
  EXPECT_EQ(ownErrors.size(), 1u);
  EXPECT_EQ(helpviewer::GetJournal().errors, std::vector<int16_t>{3017});
}

}  // namespace
