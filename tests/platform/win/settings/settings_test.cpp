// Settings files through the interface: bounded reads of a real-looking file, key and
// section lists, writes that keep every other byte, and the Windows settings file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win/settings.h"
#include "win/test_hooks.h"

namespace fs = std::filesystem;

namespace {

// Writes settings files as raw bytes, runs the library's read and write calls on them, and
// compares the returned count, the caller's buffer and the whole file afterwards. Each test gets
// an empty directory of its own, and KV_WINDIR points the library there, so that a bare name such
// as "a.ini" means the same file to the library and to the fixture's helpers. The helpers go
// straight to the disk and never through the library, which keeps a reader fault from hiding a
// writer fault. Tests of failed, interrupted or competing writes also compare the full directory
// listing, where a leftover temporary would show. The environment is shared by the whole process,
// so a test that sets further variables has to clear them again.
class KvwinSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run at the same time apart; the
    // removal below clears what an earlier run under the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("kvwin_ini_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("KV_WINDIR", dir_.c_str(), 1);
    // An inherited KV_WIN_INI would send the win.ini calls to a file outside the test directory.
    unsetenv("KV_WIN_INI");
  }
  void TearDown() override {
    unsetenv("KV_WINDIR");
    fs::remove_all(dir_);
  }
  void Write(const std::string &name, const std::string &text) {
    // Binary mode keeps CR, LF and NUL as given. The stream is a temporary, so the file is flushed
    // and closed by the end of this statement, before any library call opens it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string &name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    // The iterator leaves out only "." and "..", so dot files and subdirectories are listed too.
    // Its order is unspecified, hence the sort before any comparison.
    for (auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// The exact bytes matter here: the writer test edits a copy by searching for these strings.
// [Fonts] comes back as [fonts] at the end, and "dup" comes back as "DUP", to show that the first
// match in file order wins.
constexpr const char *kStudioIni =
    "; settings of the studio\r\n"
    "[Fonts]\r\n"
    "ToolTip_Font=Arial,0,0,0,0,34\r\n"
    "  Browser_Font = Courier New,0,1,0,0,49  \r\n"
    "Empty=\r\n"
    "Blank=   \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "NoEquals line\r\n"
    "=novalue\r\n"
    ";Comment=ignored\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "\r\n"
    "[Intl]\r\n"
    "sLanguage=deu\r\n"
    "[ Spaced Section ]  trailing\r\n"
    "k=v\r\n"
    "[fonts]\r\n"
    "Late=1\r\n";

struct ReadCase {
  const char *section, *key, *def;
  // The size passed to the call, terminator included, while `result` counts the bytes copied
  // without it.
  uint32_t size;
  const char *text;
  uint32_t result;
};

TEST_F(KvwinSettings, ReadsTable) {
  Write("KVSTUDIO.INI", kStudioIni);
  // Some rules behind the rows: a size of 2 leaves room for one byte and the terminator, so "deu"
  // gives "d" and 1. "Late" stands only in the second [fonts], which is never searched, so its
  // default comes back. "Empty=" is a key that is present, so the result is 0 and not the 7 bytes
  // of the default. Mismatched quotes are kept, and a default loses its trailing blanks.
  const ReadCase cases[] = {
      {"Fonts", "ToolTip_Font", "", 260, "Arial,0,0,0,0,34", 16},
      {"fonts", "browser_font", "", 260, "Courier New,0,1,0,0,49", 22},
      {"Fonts", "Empty", "default", 260, "", 0},
      {"Fonts", "Blank", "default", 260, "", 0},
      {"Fonts", "Quoted", "", 260, "  spaced  ", 10},
      {"Fonts", "Single", "", 260, "x", 1},
      {"Fonts", "Mismatch", "", 260, "\"abc'", 5},
      {"Fonts", "NoEquals line", "def", 260, "def", 3},
      {"Fonts", ";Comment", "def", 260, "def", 3},
      {"Fonts", "dup", "", 260, "first", 5},
      {"Fonts", "Late", "none", 260, "none", 4},
      {"Intl", "sLanguage", "ENU", 4, "deu", 3},
      {"Intl", "sLanguage", "ENU", 2, "d", 1},
      {"Intl", "sCountry", "ENU  \t", 260, "ENU", 3},
      {"Intl", "sCountry", "ENU", 3, "EN", 2},
      {"Intl", "sCountry", nullptr, 260, "", 0},
      {"Missing", "key", "fallback", 260, "fallback", 8},
      {"Spaced Section", "k", "", 260, "v", 1},
      {"Fonts", "ToolTip_Font", "", 6, "Arial", 5},
      {"Fonts", "ToolTip_Font", "", 1, "", 0},
      {" Fonts\t", "  ToolTip_Font ", "", 260, "Arial,0,0,0,0,34", 16},
  };
  for (const ReadCase &c : cases) {
    char buf[300];
    // The fill makes a stray write visible. The largest size in the table is 260, so the byte at
    // index c.size checked below still lies inside the 300.
    std::memset(buf, '#', sizeof buf);
    uint32_t n = win::GetPrivateProfileStringA(c.section, c.key, c.def, buf, c.size, "KVSTUDIO.INI");
    EXPECT_EQ(n, c.result) << c.section << "/" << c.key << " size " << c.size;
    EXPECT_STREQ(buf, c.text) << c.section << "/" << c.key << " size " << c.size;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
  }
}

TEST_F(KvwinSettings, SizeZeroAndNullBufferWriteNothing) {
  Write("a.ini", "[s]\nk=v\n");
  char buf[4] = "xyz";
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "k", "", buf, 0, "a.ini"), 0u);
  EXPECT_STREQ(buf, "xyz");
  // A null buffer gives 0 even though the size claims room for 10 bytes.
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "k", "", nullptr, 10, "a.ini"), 0u);
}

TEST_F(KvwinSettings, MissingOrUnreadableFilesGiveDefault) {
  fs::create_directories(dir_ / "folder.ini");
  // A missing file, a directory, no name at all and a path through a missing directory all have to
  // look the same to the caller: the default, with its length of 4.
  const char *files[] = {"none.ini", "folder.ini", nullptr, "", "/nonexistent/dir/x.ini"};
  for (const char *f : files) {
    char buf[16];
    EXPECT_EQ(win::GetPrivateProfileStringA("s", "k", "dflt", buf, 16, f), 4u);
    EXPECT_STREQ(buf, "dflt");
  }
}

TEST_F(KvwinSettings, FileNamesMatchWithoutCaseAndPathsWork) {
  Write("WinHelp.Ini", "[Files]\nkvsys.hlp=/opt/help\n");
  char buf[64];
  EXPECT_EQ(win::GetPrivateProfileStringA("Files", "KVSYS.HLP", "", buf, 64, "WINHELP.INI"), 9u);
  EXPECT_STREQ(buf, "/opt/help");
  // The path spells the file in lower case while the disk has "WinHelp.Ini", so the match without
  // case has to cover the last part of a full path as well as a bare name.
  std::string path = (dir_ / "winhelp.ini").string();
  EXPECT_EQ(win::GetPrivateProfileStringA("Files", "kvsys.hlp", "", buf, 64, path.c_str()), 9u);
}

TEST_F(KvwinSettings, ListsKeysAndSections) {
  Write("KVSTUDIO.INI", kStudioIni);
  char buf[1024];
  // Every name carries its own terminator, and the one the compiler adds to the literal closes the
  // list. Lines without '=', without a name or starting with ';' do not appear, but both spellings
  // of the repeated key do.
  static const char kKeys[] = "ToolTip_Font\0Browser_Font\0Empty\0Blank\0Quoted\0Single\0Mismatch\0dup\0DUP\0";
  std::string keys(kKeys, sizeof kKeys);
  uint32_t n = win::GetPrivateProfileStringA("FONTS", nullptr, "", buf, sizeof buf, "KVSTUDIO.INI");
  // The returned count leaves out only the closing terminator, so it is one less than the size of
  // the literal.
  EXPECT_EQ(n, keys.size() - 1);
  EXPECT_EQ(std::string(buf, n + 1), keys);

  // A list that does not fit is cut to size - 2 bytes and closed with two terminators. Size 5
  // gives "Too" and 3; size 15 holds the 12 letters of the first name, its own terminator and the
  // closing two, and returns 13. With size 1 there is room for a single terminator only.
  struct {
    uint32_t size, result;
    std::string text;
  } cuts[] = {
      {1, 0, std::string("\0", 1)},
      {2, 0, std::string("\0\0", 2)},
      {5, 3, std::string("Too\0\0", 5)},
      {14, 12, std::string("ToolTip_Font\0\0", 14)},
      {15, 13, std::string("ToolTip_Font\0\0\0", 15)},
      {16, 14, std::string("ToolTip_Font\0B\0\0", 16)},
  };
  for (auto &c : cuts) {
    char small[32];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(win::GetPrivateProfileStringA("Fonts", nullptr, "", small, c.size, "KVSTUDIO.INI"), c.result) << c.size;
    // Compares by length, since a C string comparison would stop at the first terminator and miss
    // the rest of the list.
    EXPECT_EQ(std::string(small, c.size), c.text) << c.size;
    EXPECT_EQ(small[c.size], '#');
  }

  // The section list shows "Fonts" and "fonts" as separate entries, although a lookup by either
  // name reaches only the first.
  n = win::GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, "KVSTUDIO.INI");
  static const char kSections[] = "Fonts\0Intl\0Spaced Section\0fonts\0";
  std::string sections(kSections, sizeof kSections);
  EXPECT_EQ(std::string(buf, n + 1), sections);
  n = win::GetPrivateProfileStringA("Nothing", nullptr, "", buf, sizeof buf, "KVSTUDIO.INI");
  EXPECT_EQ(n, 0u);
  // Even an empty list ends in two terminators, so a caller that walks the list name by name stops
  // at once.
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
}

TEST_F(KvwinSettings, GarbageAndLongLines) {
  std::string text = "[s]\n";
  text += "long=" + std::string(100000, 'v') + "\n";
  // The explicit lengths carry the NUL bytes into the text; without them the string would end at
  // the first one.
  text += std::string("bin\0ary=zz\n", 11);
  text += std::string("val=a\0b\n", 8);
  text += "\xff\xfe\x01=\x80\x81\n";
  text += "k=v";  // no final line break
  Write("g.ini", text);
  char buf[300];
  // The 100000-byte value is cut to 299 bytes plus the terminator.
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "long", "", buf, 300, "g.ini"), 299u);
  EXPECT_EQ(std::string(buf), std::string(299, 'v'));
  // A value ends at its first NUL: "a\0b" is read as "a".
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "val", "", buf, 300, "g.ini"), 1u);
  EXPECT_STREQ(buf, "a");
  // Bytes above 0x7F and control bytes are matched as they are, in the key and in the value; the 2
  // counts \x80\x81.
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "\xff\xfe\x01", "", buf, 300, "g.ini"), 2u);
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "k", "", buf, 300, "g.ini"), 1u);
  EXPECT_STREQ(buf, "v");
}

TEST_F(KvwinSettings, WriterKeepsUnrelatedLinesByteForByte) {
  Write("KVSTUDIO.INI", kStudioIni);
  ASSERT_EQ(win::WritePrivateProfileStringA("Fonts", "browser_font", "Arial,0,0,0,0,34", "KVSTUDIO.INI"), 1);
  std::string expected = kStudioIni;
  // The replaced stretch stops before the CR LF, so the line keeps its own break. The new line
  // takes the caller's spelling of the key and drops the old blanks around the name and the value.
  expected.replace(expected.find("  Browser_Font"), std::strlen("  Browser_Font = Courier New,0,1,0,0,49  "),
                   "browser_font=Arial,0,0,0,0,34");
  EXPECT_EQ(Read("KVSTUDIO.INI"), expected);

  // A new key goes after the section's last entry, before the blank line.
  ASSERT_EQ(win::WritePrivateProfileStringA("Fonts", "Graph_Font", "Arial,0,0,0,0,34", "KVSTUDIO.INI"), 1);
  // 12 is the length of "DUP=second" with its CR LF, so the new line lands directly after it.
  expected.insert(expected.find("DUP=second\r\n") + 12, "Graph_Font=Arial,0,0,0,0,34\r\n");
  EXPECT_EQ(Read("KVSTUDIO.INI"), expected);

  // A new section is appended with the file's line breaks.
  ASSERT_EQ(win::WritePrivateProfileStringA("Colors", "Back", "1", "KVSTUDIO.INI"), 1);
  expected += "[Colors]\r\nBack=1\r\n";
  EXPECT_EQ(Read("KVSTUDIO.INI"), expected);

  // Deleting a key, then a section.
  ASSERT_EQ(win::WritePrivateProfileStringA("fonts", "DUP", nullptr, "KVSTUDIO.INI"), 1);
  // Only the first match goes, the 11 bytes of "dup=first" and its break. "DUP=second" stays and
  // is from now on the value a reader finds.
  expected.erase(expected.find("dup=first\r\n"), 11);
  EXPECT_EQ(Read("KVSTUDIO.INI"), expected);
  ASSERT_EQ(win::WritePrivateProfileStringA("Intl", nullptr, nullptr, "KVSTUDIO.INI"), 1);
  // Deleting a section takes its header and its entries up to the next header, and nothing beyond.
  expected.erase(expected.find("[Intl]\r\n"), std::strlen("[Intl]\r\nsLanguage=deu\r\n"));
  EXPECT_EQ(Read("KVSTUDIO.INI"), expected);

  // Deleting what is not there changes nothing.
  ASSERT_EQ(win::WritePrivateProfileStringA("Nope", "x", nullptr, "KVSTUDIO.INI"), 1);
  ASSERT_EQ(win::WritePrivateProfileStringA("Nope", nullptr, nullptr, "KVSTUDIO.INI"), 1);
  EXPECT_EQ(Read("KVSTUDIO.INI"), expected);
  EXPECT_EQ(Files(), std::vector<std::string>{"KVSTUDIO.INI"});  // no temporary left behind
}

TEST_F(KvwinSettings, WriterCreatesFileAndReadsBack) {
  ASSERT_EQ(win::WritePrivateProfileStringA("Fonts", "ToolTip_Font", "Arial,0,0,0,0,34", "new.ini"), 1);
  // A file that did not exist before is written with plain LF, as there is no earlier line to take
  // the break from.
  EXPECT_EQ(Read("new.ini"), "[Fonts]\nToolTip_Font=Arial,0,0,0,0,34\n");
  ASSERT_EQ(win::WritePrivateProfileStringA("Fonts", "Empty", "", "new.ini"), 1);
  char buf[64] = "x";
  EXPECT_EQ(win::GetPrivateProfileStringA("Fonts", "Empty", "def", buf, 64, "new.ini"), 0u);
  EXPECT_STREQ(buf, "");
  // A file without a final line break gets one before the added line.
  Write("nobreak.ini", "[s]\r\na=1\r");
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "b", "2", "nobreak.ini"), 1);
  // The lone CR at the end of the old text becomes a full CR LF, not a second break, and the added
  // line follows the file's CR LF style.
  EXPECT_EQ(Read("nobreak.ini"), "[s]\r\na=1\r\nb=2\r\n");
  EXPECT_EQ(win::GetPrivateProfileStringA("s", "a", "", buf, 64, "nobreak.ini"), 1u);
}

TEST_F(KvwinSettings, WriterMatchesNameWithoutCaseAndKeepsModeAndLinks) {
  Write("KVSTUDIO.INI", "[s]\na=1\n");
  // The writer puts a new file in place of the old one, so the permission bits survive only if it
  // carries them over.
  chmod((dir_ / "KVSTUDIO.INI").c_str(), 0640);
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "a", "2", "kvstudio.ini"), 1);
  // The name was given in lower case; the existing file must be updated, not joined by a second
  // one that differs only in case.
  EXPECT_EQ(Read("KVSTUDIO.INI"), "[s]\na=2\n");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "KVSTUDIO.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  fs::create_directories(dir_ / "real");
  Write("real/target.ini", "[s]\na=1\n");
  fs::create_symlink(dir_ / "real" / "target.ini", dir_ / "link.ini");
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "a", "3", "link.ini"), 1);
  // The new text has to go to the link's target. Renaming over the link itself would leave a
  // regular file here and the old text in the target.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
  EXPECT_EQ(Read("real/target.ini"), "[s]\na=3\n");
}

TEST_F(KvwinSettings, WriterRefusesWhatWouldChangeOtherLines) {
  Write("a.ini", "[s]\na=1\n");
  // Each row would read back as something other than what was asked: "1\nb=2" would add a second
  // entry b, "a=b" would be split at its first '=', ";a" would become a comment and "s]x" would
  // end the header early. The last row shows that a delete checks the key too.
  struct {
    const char *section, *key, *value;
  } bad[] = {
      {nullptr, "a", "1"},      {"s", "a", "1\nb=2"},  {"s", "a", "1\r"},     {"s", "a=b", "1"},
      {"s]x", "a", "1"},        {"s\n[t", "a", "1"},   {"s", ";a", "1"},      {"s", "[a", "1"},
      {"s", "", "1"},           {"s", "  ", "1"},      {"s", "a\nb", nullptr},
  };
  for (auto &c : bad)
    EXPECT_EQ(win::WritePrivateProfileStringA(c.section, c.key, c.value, "a.ini"), 0)
        << (c.key ? c.key : "(null)");
  // One comparison after the loop is enough, since any row that got through would have changed the
  // text.
  EXPECT_EQ(Read("a.ini"), "[s]\na=1\n");
  EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "1", nullptr), 0);
  EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "1", (dir_ / "missing" / "x.ini").c_str()), 0);
  fs::create_directories(dir_ / "folder.ini");
  EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "1", "folder.ini"), 0);
  setenv("KV_WINDIR", (dir_ / "not-there").c_str(), 1);
  EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "1", "x.ini"), 0);
  // A directory named by KV_WINDIR has to exist already; the writer does not create it.
  EXPECT_FALSE(fs::exists(dir_ / "not-there"));
}

TEST_F(KvwinSettings, FailedWriteLeavesFileUnchanged) {
  Write("a.ini", "[s]\na=1\n");
  win::TestFailAllocation(1);
  EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "2", "a.ini"), 0);
  win::TestFailAllocation(0);
  EXPECT_EQ(Read("a.ini"), "[s]\na=1\n");
  // The listing is checked besides the content because a failed write could keep the old text and
  // still leave its temporary behind.
  EXPECT_EQ(Files(), std::vector<std::string>{"a.ini"});
}

TEST_F(KvwinSettings, ConcurrentWritersLoseNothing) {
  Write("shared.ini", "; shared\n[s]\n");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    // Every writer adds keys of its own, so nothing is overwritten on purpose. A write reads the
    // whole file and replaces it; without a lock around both steps, two threads could start from
    // the same text and the later one would drop the other's key.
    writers.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        win::WritePrivateProfileStringA("s", key.c_str(), std::to_string(i).c_str(), "shared.ini");
      }
    });
  }
  for (auto &w : writers) w.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) {
      std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
      char buf[8];
      // The length stands in for the value: "k2_17" holds "17", so 2 is expected. A lost key would
      // give 0.
      EXPECT_EQ(win::GetPrivateProfileStringA("s", key.c_str(), "", buf, 8, "shared.ini"),
                std::to_string(i).size()) << key;
    }
  EXPECT_EQ(Files(), std::vector<std::string>{"shared.ini"});
}

// A writer that dies between creating its temporary file and renaming it leaves the
// temporary behind; the next write of that file removes it, and only such leftovers.
TEST_F(KvwinSettings, NextWriteRemovesTemporariesOfDeadWriters) {
  Write("a.ini", "[s]\na=1\n");
  // The names follow the pattern of the writer's own temporaries: a dot, the file's name, a dot
  // and six letters or digits.
  const std::vector<std::string> stale = {".a.ini.Ab12Cd", ".a.ini.zzzzzz", ".a.ini.000000"};
  for (const std::string &t : stale) Write(t, "[s]\na=half-writ");
  const std::vector<std::string> others = {
      ".a.ini.short",    // not six characters
      ".a.ini.Ab12C-",   // not a name mkstemp makes
      ".a.ini.Ab12Cde",  // seven
      "a.ini.Ab12Cd",    // no leading dot
      ".b.ini.Ab12Cd",   // another file's
      ".A.INI.Ab12Cd",   // another name, however the lookup matches
  };
  for (const std::string &t : others) Write(t, "keep");
  // This name and the next fit the pattern fully, so only the type of the entry can keep them from
  // being removed.
  fs::create_directories(dir_ / ".a.ini.dir123");  // not a file
  fs::create_symlink(dir_ / "a.ini", dir_ / ".a.ini.lnk123");  // mkstemp never makes links
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "a", "2", "a.ini"), 1);
  EXPECT_EQ(Read("a.ini"), "[s]\na=2\n");
  std::vector<std::string> expected = others;
  expected.push_back("a.ini");
  expected.push_back(".a.ini.dir123");
  expected.push_back(".a.ini.lnk123");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
}

// A write that changes nothing still clears what a dead writer left.
TEST_F(KvwinSettings, WriteThatChangesNothingStillRemovesLeftovers) {
  Write("a.ini", "[s]\na=1\n");
  Write(".a.ini.Q1w2E3", "x");
  // Deleting a missing key counts as success and leaves the text alone, so the cleanup cannot
  // depend on there being something new to write.
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "missing", nullptr, "a.ini"), 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.ini"});
}

// A temporary that its writer still holds open and locked is in use and stays.
TEST_F(KvwinSettings, TemporaryOfALiveWriterStays) {
  Write("a.ini", "[s]\na=1\n");
  Write(".a.ini.Live01", "in progress");
  int held = open((dir_ / ".a.ini.Live01").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // An flock lock belongs to the open file and not to the process, so the writer's own attempt to
  // lock this file conflicts with `held` even though both run in this process.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "a", "2", "a.ini"), 1);
  EXPECT_TRUE(fs::exists(dir_ / ".a.ini.Live01"));
  // Closing the only descriptor drops the lock, which is what the kernel also does when a writer
  // dies.
  close(held);  // the writer is gone: its temporary is now a leftover
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "a", "3", "a.ini"), 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.ini"});
}

// Writers killed at random moments never tear the file, and after the next write none of
// their temporaries is left.
TEST_F(KvwinSettings, KilledWritersLeaveNothingAfterTheNextWrite) {
  Write("a.ini", "[s]\nk=start\n");
  // The fixed seed repeats the delays, though the point a child has reached when it is killed
  // still varies.
  std::mt19937 random(23);
  for (int round = 0; round < 60; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops until it is killed, so it never returns into the test framework and runs
      // the remaining tests a second time.
      for (int i = 0;; ++i)
        win::WritePrivateProfileStringA("s", "k", std::to_string(i).c_str(), "a.ini");
    }
    usleep(200 + random() % 3000);
    // SIGKILL cannot be caught, so the child gets no chance to clean up. The delay before it is
    // 200 to 3199 microseconds, which spreads the kills over the stages of a write.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting makes sure the child is gone, and its locks with it, before the file is read.
    waitpid(child, &status, 0);
    char buf[32];
    // Whole files hold either "start" or a number, so the length is above 0; an empty or missing
    // file would give 0.
    ASSERT_GT(win::GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, "a.ini"), 0u)
        << "round " << round;
  }
  ASSERT_EQ(win::WritePrivateProfileStringA("s", "k", "last", "a.ini"), 1);
  EXPECT_EQ(Read("a.ini"), "[s]\nk=last\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"a.ini"});
}

// A link that leads nowhere (a loop, or a target that is missing) is refused: the write
// would otherwise replace the link itself with a regular file.
TEST_F(KvwinSettings, WriterRefusesLinksThatLeadNowhere) {
  fs::create_symlink(dir_ / "loop.ini", dir_ / "loop.ini");
  fs::create_symlink(dir_ / "pong.ini", dir_ / "ping.ini");
  fs::create_symlink(dir_ / "ping.ini", dir_ / "pong.ini");
  fs::create_symlink(dir_ / "nowhere" / "x.ini", dir_ / "dangling.ini");
  fs::create_directories(dir_ / "real");
  // A relative target counts from the directory of the link, here "real", and not from the current
  // directory.
  fs::create_symlink("missing.ini", dir_ / "real" / "relative.ini");
  for (const char *name : {"loop.ini", "ping.ini", "dangling.ini"}) {
    EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "1", name), 0) << name;
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
  }
  const std::string relative = (dir_ / "real" / "relative.ini").string();
  EXPECT_EQ(win::WritePrivateProfileStringA("s", "a", "1", relative.c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(relative));
  // Refusing also means not creating the target, nor the directory it would lie in.
  EXPECT_FALSE(fs::exists(dir_ / "real" / "missing.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  std::vector<std::string> expected = {"dangling.ini", "loop.ini", "ping.ini", "pong.ini",
                                       "real"};
  EXPECT_EQ(Files(), expected);
}

TEST_F(KvwinSettings, WindowsSettings) {
  Write("win.ini", "[Intl]\nsLanguage=English\n");
  char buf[8];
  EXPECT_EQ(win::GetProfileStringA("Intl", "sLanguage", "ENU", buf, 4), 3u);
  // Four bytes hold three letters and the terminator, so "English" is cut to "Eng".
  EXPECT_STREQ(buf, "Eng");
  ASSERT_EQ(win::WriteProfileStringA("Intl", "sLanguage", ""), 1);
  EXPECT_EQ(win::GetProfileStringA("Intl", "sLanguage", "ENU", buf, 4), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(Read("win.ini"), "[Intl]\nsLanguage=\n");

  std::string other = (dir_ / "elsewhere.ini").string();
  setenv("KV_WIN_INI", other.c_str(), 1);
  EXPECT_EQ(win::GetProfileStringA("Intl", "sLanguage", "ENU", buf, 4), 3u);
  // win.ini in KV_WINDIR still has the empty entry written above and would give 0. Getting the
  // default shows that KV_WIN_INI replaces that file and is not searched in addition to it.
  EXPECT_STREQ(buf, "ENU");
  ASSERT_EQ(win::WriteProfileStringA("Intl", "sLanguage", "KOR"), 1);
  EXPECT_EQ(Read("elsewhere.ini"), "[Intl]\nsLanguage=KOR\n");
  unsetenv("KV_WIN_INI");
}

TEST_F(KvwinSettings, DefaultDirectoryIsPerUserAndCreatedOnWrite) {
  unsetenv("KV_WINDIR");
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  ASSERT_EQ(win::WriteProfileStringA("Intl", "sLanguage", "DEU"), 1);
  // Neither "config" nor "kvsystem" exists before the write. Both are created here, unlike a
  // missing directory named by KV_WINDIR.
  EXPECT_EQ(Read("config/kvsystem/win.ini"), "[Intl]\nsLanguage=DEU\n");
  char buf[8];
  EXPECT_EQ(win::GetProfileStringA("Intl", "sLanguage", "ENU", buf, 4), 3u);
  EXPECT_STREQ(buf, "DEU");
  // The fixture does not touch this variable, so it would stay set for later tests and point at a
  // removed directory.
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
