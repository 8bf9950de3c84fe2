// Modules and string resources through the interface, as the libraries use them: string
// tables registered at load, strings loaded into small buffers, resource libraries found
// on the library path, and the error mode seen by each load.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "win/module.h"
#include "win/test_hooks.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace {

// Id 1 appears twice and lookups must give the first text, "Disk full". Id 2 holds an empty
// string, which loads with length 0 just as the absent id 3 does.
const win::StringEntry kTable[] = {
    {1, "Disk full"}, {2, ""}, {300, "abcdefghij"}, {1, "duplicate loses"}, {7, "x"},
};

// The static local registers the table once, on the first call, and later callers share that
// handle. The last argument is this function's own address, which lies in the test program, so
// FileNames expects the module's path to be the test executable.
win::HMODULE TestModule() {
  static win::HMODULE m = win::RegisterModule("KVTEST.DLL", kTable, 5, (const void *)&TestModule);
  return m;
}

// cch is the buffer size passed in, terminator included; result is the expected count without the
// terminator.
struct LoadCase {
  unsigned id;
  int cch;
  int result;
  const char *text;
};

TEST(KvwinLoadString, CopiesAndCuts) {
  // "Disk full" has 9 characters, so cch 10 just fits it, cch 9 leaves room for 8, and cch 1 holds
  // the terminator alone. Id 0x10000 + 300 finds entry 300: the bits above the low 16 are ignored.
  const LoadCase cases[] = {
      {1, 256, 9, "Disk full"},  {1, 10, 9, "Disk full"}, {1, 9, 8, "Disk ful"},
      {1, 2, 1, "D"},            {1, 1, 0, ""},           {2, 256, 0, ""},
      {3, 256, 0, ""},           {300, 4, 3, "abc"},      {0x10000 + 300, 256, 10, "abcdefghij"},
      {7, 256, 1, "x"},
  };
  for (const LoadCase &c : cases) {
    char buf[300];
    // The fill makes the rows that expect "" prove that a terminator was written, since an
    // untouched buffer would start with '#'.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(win::LoadStringA(TestModule(), c.id, buf, c.cch), c.result) << c.id << " " << c.cch;
    EXPECT_STREQ(buf, c.text) << c.id << " " << c.cch;
  }
}

TEST(KvwinLoadString, BadArgumentsWriteNothingOrEmpty) {
  char buf[8] = "keep";
  // A size of zero or less leaves no room even for a terminator, so the old contents must survive.
  EXPECT_EQ(win::LoadStringA(TestModule(), 1, buf, 0), 0);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(win::LoadStringA(TestModule(), 1, buf, -5), 0);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(win::LoadStringA(TestModule(), 1, nullptr, 8), 0);
  // The address of a local int serves as a handle that was never registered. The buffer is usable
  // this time, so the failed load empties it.
  int notAModule = 0;
  EXPECT_EQ(win::LoadStringA(reinterpret_cast<win::HMODULE>(&notAModule), 1, buf, 8), 0);
  EXPECT_STREQ(buf, "");
}

TEST(KvwinLoadString, ProgramTable) {
  char buf[16] = "x";
  // A null handle selects the program's own table. None is set yet, so the load fails and clears
  // the "x".
  EXPECT_EQ(win::LoadStringA(nullptr, 5, buf, 16), 0);
  EXPECT_STREQ(buf, "");
  const win::StringEntry program[] = {{5, "main"}};
  win::SetProgramStrings(program, 1);
  EXPECT_EQ(win::LoadStringA(nullptr, 5, buf, 16), 4);
  EXPECT_STREQ(buf, "main");
  // Removing the table brings back the state the first check starts from, so the test can run
  // twice in one process.
  win::SetProgramStrings(nullptr, 0);
  EXPECT_EQ(win::LoadStringA(nullptr, 5, buf, 16), 0);
}

TEST(KvwinLoadString, CutNeverLeavesLoneLeadByte) {
  // The variable has to be set before the reload, which is what puts code page 932 into effect.
  setenv("KV_ACP", "932", 1);
  win::TestReloadCodePages();
  // "A" + two Shift-JIS characters whose trail bytes look like letters.
  const win::StringEntry sjis[] = {{1, "A\x82\x61\x82\x62"}};
  win::HMODULE m = win::RegisterModule("KVSJIS.DLL", sjis, 1, nullptr);
  char buf[8];
  // With cch 3 there is room for two bytes, "A" and the lead byte 0x82; half a character may not
  // be stored, so the result drops to 1. With cch 4 the trail byte fits too and the result is 3.
  struct {
    int cch, result;
    const char *text;
  } cases[] = {{2, 1, "A"}, {3, 1, "A"}, {4, 3, "A\x82\x61"}, {5, 3, "A\x82\x61"}, {6, 5, "A\x82\x61\x82\x62"}};
  for (auto &c : cases) {
    EXPECT_EQ(win::LoadStringA(m, 1, buf, c.cch), c.result) << c.cch;
    EXPECT_STREQ(buf, c.text) << c.cch;
  }
  // The code page is shared by the whole process, so it is put back before other tests run.
  unsetenv("KV_ACP");
  win::TestReloadCodePages();
}

TEST(KvwinModule, RegistryByName) {
  win::HMODULE m = TestModule();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(win::GetModuleHandleA("kvtest.dll"), m);
  EXPECT_EQ(win::GetModuleHandleA("KVTEST.DLL"), m);
  EXPECT_EQ(win::GetModuleHandleA("KVOTHER.DLL"), nullptr);
  EXPECT_EQ(win::GetModuleHandleA(nullptr), nullptr);
  // The name differs from the registered one only in case, so this counts as a repeat: the old
  // handle comes back and its table is kept, which the load of "Disk full" confirms.
  const win::StringEntry other[] = {{1, "other"}};
  EXPECT_EQ(win::RegisterModule("KvTest.dll", other, 1, nullptr), m);  // the first stays
  char buf[16];
  win::LoadStringA(m, 1, buf, 16);
  EXPECT_STREQ(buf, "Disk full");
  EXPECT_EQ(win::RegisterModule(nullptr, other, 1, nullptr), nullptr);
  EXPECT_EQ(win::RegisterModule("", other, 1, nullptr), nullptr);
}

TEST(KvwinModule, FileNames) {
  char buf[4096];
  ASSERT_GT(win::GetModuleFileNameA(TestModule(), buf, sizeof buf), 0u);
  EXPECT_EQ(fs::path(buf).filename(), "kvwin_module_test");
  EXPECT_EQ(buf[0], '/');

  // LoadStringA's address lies in the shared library, so the path must name that library instead
  // of the test program. The module has no strings, hence the null table with count 0.
  win::HMODULE lib = win::RegisterModule("KVLIBSIDE.DLL", nullptr, 0, (const void *)&win::LoadStringA);
  ASSERT_GT(win::GetModuleFileNameA(lib, buf, sizeof buf), 0u);
  // The file itself, behind the soname links: libkvwin.so.<version>.
  EXPECT_TRUE(fs::path(buf).filename().string().starts_with("libkvwin.so")) << buf;

  uint32_t full = win::GetModuleFileNameA(nullptr, buf, sizeof buf);
  // More than four characters are needed, or the five-byte buffer below would not force a cut.
  ASSERT_GT(full, 4u);
  EXPECT_EQ(fs::path(buf).filename(), "kvwin_module_test");
  char small[5];
  // Four characters of the path and the terminator fill the buffer; the result counts what was
  // stored, not the full length.
  EXPECT_EQ(win::GetModuleFileNameA(nullptr, small, 5), 4u);
  EXPECT_EQ(std::string(small), std::string(buf, 4));
  EXPECT_EQ(win::GetModuleFileNameA(nullptr, small, 0), 0u);
  EXPECT_EQ(win::GetModuleFileNameA(nullptr, nullptr, 5), 0u);
  int bogus = 0;
  EXPECT_EQ(win::GetModuleFileNameA(reinterpret_cast<win::HMODULE>(&bogus), buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

TEST(KvwinModule, SetErrorModeGivesPrevious) {
  // The second call does two jobs: it restores the earlier mode and returns the one just set.
  unsigned before = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
  EXPECT_EQ(win::SetErrorMode(before), win::SEM_NOOPENFILEERRORBOX);
}

// Gives each test a temporary directory and a library path that points into it. The process id in
// the name keeps test programs running at the same time apart.
class KvwinResourceLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kvwin_res_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "other");
    // "other" is listed before dir_, which SearchOrderAndPaths depends on.
    setenv("KV_LIBPATH", ("relative:" + (dir_ / "other").string() + ":" + dir_.string()).c_str(), 1);
    // The load log outlives a single test; without clearing it, RecordsErrorModeAtEachLoad could
    // not expect exactly two entries.
    win::TestClearLibraryLoads();
  }
  void TearDown() override {
    unsetenv("KV_LIBPATH");
    fs::remove_all(dir_);
  }
  // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
  // statement, so the file is complete before a load reads it.
  void Write(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path dir_;
};

// The first table uses CRLF line ends and the second plain LF. Doubled backslashes put the escapes
// into the file itself, so the loader has to decode \n, \" and \x84. Id 1 is repeated to check
// that its first text wins, and 65535 is the highest id accepted.
constexpr const char *kGerman =
    "KVRES 1\r\n"
    "# German texts\r\n"
    "STRINGTABLE\r\n"
    "  1 \"Platte voll\"\r\n"
    "  2 \"Zeile\\neins \\\"zitiert\\\" \\x84\\xe4\"\r\n"
    "  1 \"ignored\"\r\n"
    "END\r\n"
    "STRINGTABLE\n"
    "65535 \"last\"\n"
    "END\n";

TEST_F(KvwinResourceLibrary, LoadsByBareNameCaseInsensitively) {
  Write(dir_ / "KVHPRES.DEU", kGerman);
  win::HMODULE m = win::LoadLibraryA("kvhpres.deu");
  ASSERT_NE(m, nullptr);
  char buf[64];
  EXPECT_EQ(win::LoadStringA(m, 1, buf, 64), 11);
  EXPECT_STREQ(buf, "Platte voll");
  // The count is of decoded bytes: 5 for "Zeile", 1 for the newline, 4 for "eins", 9 for the
  // quoted word, 2 for the high bytes and 2 spaces make 23.
  EXPECT_EQ(win::LoadStringA(m, 2, buf, 64), 23);
  EXPECT_STREQ(buf, "Zeile\neins \"zitiert\" \x84\xe4");
  EXPECT_EQ(win::LoadStringA(m, 65535, buf, 64), 4);
  EXPECT_EQ(win::LoadStringA(m, 3, buf, 64), 0);
  EXPECT_EQ(win::GetModuleHandleA("KVHPRES.DEU"), m);
  ASSERT_GT(win::GetModuleFileNameA(m, buf, sizeof buf), 0u);
  EXPECT_EQ(fs::path(buf).filename(), "KVHPRES.DEU");

  // Loads count; the last free makes the handle invalid.
  EXPECT_EQ(win::LoadLibraryA("KVHPRES.DEU"), m);
  EXPECT_EQ(win::FreeLibrary(m), 1);
  EXPECT_EQ(win::LoadStringA(m, 1, buf, 64), 11);
  EXPECT_EQ(win::FreeLibrary(m), 1);
  EXPECT_EQ(win::LoadStringA(m, 1, buf, 64), 0);
  // A free beyond the number of loads reports 0.
  EXPECT_EQ(win::FreeLibrary(m), 0);
  EXPECT_EQ(win::GetModuleHandleA("KVHPRES.DEU"), nullptr);
  // Loaded again later, it works again.
  win::HMODULE again = win::LoadLibraryA("KVHPRES.DEU");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(win::LoadStringA(again, 1, buf, 64), 11);
  EXPECT_EQ(win::FreeLibrary(again), 1);
}

TEST_F(KvwinResourceLibrary, SearchOrderAndPaths) {
  // Both files match "a.ENU" when case is ignored, so the order of directories alone decides which
  // one loads.
  Write(dir_ / "other" / "A.ENU", "KVRES 1\nSTRINGTABLE\n1 \"first dir\"\nEND\n");
  Write(dir_ / "a.enu", "KVRES 1\nSTRINGTABLE\n1 \"second dir\"\nEND\n");
  Write(dir_ / "B.ENU", "KVRES 1\nSTRINGTABLE\n1 \"by path\"\nEND\n");
  char buf[32];
  win::HMODULE a = win::LoadLibraryA("a.ENU");
  ASSERT_NE(a, nullptr);
  win::LoadStringA(a, 1, buf, 32);
  EXPECT_STREQ(buf, "first dir");
  win::HMODULE b = win::LoadLibraryA((dir_ / "b.enu").c_str());
  ASSERT_NE(b, nullptr);
  win::LoadStringA(b, 1, buf, 32);
  EXPECT_STREQ(buf, "by path");
  // B.ENU exists in dir_, but a name with a directory in it is looked up only there and does not
  // fall back to the library path.
  EXPECT_EQ(win::LoadLibraryA((dir_ / "missing" / "b.enu").c_str()), nullptr);
  win::FreeLibrary(a);
  win::FreeLibrary(b);
}

TEST_F(KvwinResourceLibrary, NeverTheCurrentDirectory) {
  fs::path cwdDir = dir_ / "cwd";
  fs::create_directories(cwdDir);
  Write(cwdDir / "PLANTED.ENU", "KVRES 1\nSTRINGTABLE\n1 \"planted\"\nEND\n");
  fs::path old = fs::current_path();
  // The working directory belongs to the whole process. It is restored at the end, before TearDown
  // deletes the tree that contains cwdDir.
  fs::current_path(cwdDir);
  EXPECT_EQ(win::LoadLibraryA("PLANTED.ENU"), nullptr);
  // Even a "." listed in the library path must not make the current directory searchable.
  setenv("KV_LIBPATH", ".:relative", 1);
  EXPECT_EQ(win::LoadLibraryA("PLANTED.ENU"), nullptr);
  fs::current_path(old);
}

TEST_F(KvwinResourceLibrary, RefusesWhatIsNotAResourceLibrary) {
  // Each text breaks one rule, such as a wrong version, a missing END, an id above 65535 or an
  // escaped zero byte. The ELF literal is split because "E" is a hex digit and would otherwise be
  // read as part of \x7f.
  const char *bad[] = {
      "",
      "\x7f" "ELF\x02\x01\x01",
      "KVRES 2\nSTRINGTABLE\n1 \"x\"\nEND\n",
      "KVRES 1\nSTRINGTABLE\n1 \"unterminated\nEND\n",
      "KVRES 1\nSTRINGTABLE\n1 \"x\"\n",
      "KVRES 1\nSTRINGTABLE\n65536 \"too big\"\nEND\n",
      "KVRES 1\nSTRINGTABLE\n1 \"nul \\x00\"\nEND\n",
      "KVRES 1\nSTRINGTABLE\n1 \"bad \\q\"\nEND\n",
      "KVRES 1\nSTRINGTABLE\nx1 \"id\"\nEND\n",
      "KVRES 1\nSTRINGTABLE\n1 \"x\" trailing\nEND\n",
      "KVRES 1\nDIALOG\nEND\n",
  };
  int i = 0;
  for (const char *text : bad) {
    std::string name = "BAD" + std::to_string(i++) + ".ENU";
    Write(dir_ / name, text);
    EXPECT_EQ(win::LoadLibraryA(name.c_str()), nullptr) << name;
  }
  EXPECT_EQ(win::LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(win::LoadLibraryA(""), nullptr);
  EXPECT_EQ(win::LoadLibraryA(".."), nullptr);
  // A directory whose name matches must not be taken for a library file.
  fs::create_directories(dir_ / "DIR.ENU");
  EXPECT_EQ(win::LoadLibraryA("DIR.ENU"), nullptr);
  EXPECT_EQ(win::FreeLibrary(nullptr), 0);
  EXPECT_EQ(win::FreeLibrary(TestModule()), 0);  // a built-in module is not a loaded library
}

TEST_F(KvwinResourceLibrary, RecordsErrorModeAtEachLoad) {
  Write(dir_ / "KVHPRES.ENU", "KVRES 1\nSTRINGTABLE\n1 \"x\"\nEND\n");
  unsigned old = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
  // This load fails because only the .ENU file exists, yet it must still be logged, with the mode
  // in force at that moment.
  EXPECT_EQ(win::LoadLibraryA("KVHPRES.DEU"), nullptr);
  win::SetErrorMode(old);
  win::HMODULE m = win::LoadLibraryA("KVHPRES.ENU");
  ASSERT_NE(m, nullptr);
  auto log = win::TestLibraryLoads();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].fileName, "KVHPRES.DEU");
  EXPECT_EQ(log[0].errorMode, win::SEM_NOOPENFILEERRORBOX);
  EXPECT_FALSE(log[0].loaded);
  EXPECT_EQ(log[1].fileName, "KVHPRES.ENU");
  EXPECT_EQ(log[1].errorMode, old);
  EXPECT_TRUE(log[1].loaded);
  win::FreeLibrary(m);
}

// Runs random loads and frees beside a plain count per library and compares the two after each
// step. The fixed seed makes a failure repeatable.
TEST_F(KvwinResourceLibrary, LoadAndFreeAgainstModel) {
  const char *names[] = {"R0.ENU", "R1.ENU", "R2.ENU", "R3.ENU"};
  for (int i = 0; i < 4; ++i)
    Write(dir_ / names[i], "KVRES 1\nSTRINGTABLE\n1 \"lib " + std::to_string(i) + "\"\nEND\n");
  std::map<int, int> model;  // library -> loads
  std::map<int, win::HMODULE> handles;
  std::mt19937 rng(7);
  for (int step = 0; step < 2000; ++step) {
    int i = int(rng() % 4);
    if (rng() % 2) {
      win::HMODULE m = win::LoadLibraryA(names[i]);
      ASSERT_NE(m, nullptr);
      // The handle must stay the same only while loads are outstanding. After the last free a new
      // load may return another one, so the stored handle is replaced each time.
      if (model[i] > 0) {
        EXPECT_EQ(m, handles[i]);
      }
      handles[i] = m;
      ++model[i];
    } else if (handles.count(i)) {
      // Handles are kept after the last free, so this also frees stale ones; those must return 0
      // and leave the count at zero.
      EXPECT_EQ(win::FreeLibrary(handles[i]), model[i] > 0 ? 1 : 0);
      if (model[i] > 0) --model[i];
    }
    for (auto &[lib, loads] : model) {
      char buf[16];
      int n = win::LoadStringA(handles[lib], 1, buf, 16);
      // The texts "lib 0" to "lib 3" are 5 characters long; a library with no loads left must give
      // 0.
      EXPECT_EQ(n, loads > 0 ? 5 : 0) << lib;
    }
    const char *broken = win::TestValidateModules();
    ASSERT_EQ(broken, nullptr) << broken;
  }
  // loads is a reference into the model, so each count runs down to zero as the outstanding loads
  // are released.
  for (auto &[lib, loads] : model)
    while (loads-- > 0) EXPECT_EQ(win::FreeLibrary(handles[lib]), 1);
}

// Garbled resource files: each is refused or loads with strings that stay within what
// the file said; nothing is read past a cut buffer.
TEST_F(KvwinResourceLibrary, GarbledFilesNeverBreakLoading) {
  // Fragments of the real format, mixed with about one random byte in five. Half the files get a
  // valid start and about half a closing END, so that some get beyond the first checks.
  const char *pieces[] = {"KVRES 1\n", "STRINGTABLE\n", "END\n", "1 \"", "\"", "\\x", "\\",
                          "\n", "\r\n", "65535", "99999", " ", "#", "\\n", "ab", "\x01"};
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text = rng() % 2 ? "KVRES 1\nSTRINGTABLE\n" : "";
    int n = int(rng() % 30);
    for (int i = 0; i < n; ++i) {
      if (rng() % 5 == 0) text.push_back(char(rng() & 0xFF));
      else text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    if (rng() % 2) text += "END\n";
    std::string name = "G" + std::to_string(round) + ".ENU";
    Write(dir_ / name, text);
    win::HMODULE m = win::LoadLibraryA(name.c_str());
    // Refusing the file is a valid outcome; only files that load are checked further.
    if (!m) continue;
    for (unsigned id : {0u, 1u, 65535u}) {
      char buf[12];
      std::memset(buf, '#', sizeof buf);
      int got = win::LoadStringA(m, id, buf, 8);
      ASSERT_GE(got, 0);
      ASSERT_LT(got, 8);
      ASSERT_EQ(buf[got], '\0');
      // The buffer has 12 bytes but the call is told 8, so index 8 is the first byte it must leave
      // alone.
      ASSERT_EQ(buf[8], '#');
    }
    EXPECT_EQ(win::FreeLibrary(m), 1);
    const char *broken = win::TestValidateModules();
    ASSERT_EQ(broken, nullptr) << broken;
  }
}

TEST_F(KvwinResourceLibrary, FailureSetsLastError) {
  // Cleared first, so the code read afterwards must come from this load.
  win::SetLastError(0);
  EXPECT_EQ(win::LoadLibraryA("NOSUCH.ENU"), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

TEST_F(KvwinResourceLibrary, ExhaustionFailsCleanly) {
  Write(dir_ / "OOM.ENU", "KVRES 1\nSTRINGTABLE\n1 \"x\"\nEND\n");
  win::TestFailAllocation(1);
  EXPECT_EQ(win::LoadLibraryA("OOM.ENU"), nullptr);
  win::TestFailAllocation(0);
  // The same file loads once the forced failure is switched off, so the failed attempt left
  // nothing behind that blocks it.
  win::HMODULE m = win::LoadLibraryA("OOM.ENU");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(win::FreeLibrary(m), 1);
  // One free was enough, which shows that the failed load was not counted.
  EXPECT_EQ(win::FreeLibrary(m), 0);
}

}  // namespace
