// Country and character set as a process finds them at load, from its own settings: each
// ctest entry runs this program with another win.ini and keyboard code page, and names what
// it expects (EXPECT_COUNTRY, EXPECT_CHARSET, EXPECT_ENGLISH). The same program checks the
// country's replacement and the search for localized resource libraries.
#include <gtest/gtest.h>
#include <kvintnat.h>
#include <strings.h>
#include <unistd.h>
#include <win/module.h>
#include <win/test_hooks.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

std::string Env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

TEST(IntlCountry, ChosenAtLoad) {
  EXPECT_STREQ(INTGetCountry(), Env("EXPECT_COUNTRY").c_str());
  EXPECT_EQ(INTGetCharset(), std::atoi(Env("EXPECT_CHARSET").c_str()));
  EXPECT_EQ(INTIsEnglish(), std::atoi(Env("EXPECT_ENGLISH").c_str()));
  EXPECT_EQ(IcsIsDBCS(), INTGetCharset() == 2 || INTGetCharset() >= 4 ? 1 : 0);
}

TEST(IntlCountry, SetCountryKeepsTheCharset) {
  const int charset = INTGetCharset();
  const std::string original = INTGetCountry();
  char *previous = INTSetCountry("FRA");
  EXPECT_STREQ(previous, original.c_str());
  EXPECT_STREQ(INTGetCountry(), "FRA");
  EXPECT_EQ(INTIsEnglish(), 0);
  EXPECT_EQ(INTSetCountry("FRAN"), previous);  // too long: nothing changes
  EXPECT_STREQ(INTGetCountry(), "FRA");
  EXPECT_EQ(INTSetCountry(""), previous);
  EXPECT_EQ(INTSetCountry(nullptr), previous);
  EXPECT_STREQ(INTGetCountry(), "FRA");
  INTSetCountry("CHS");
  EXPECT_STREQ(previous, "FRA");
  EXPECT_EQ(INTGetCharset(), charset);  // never chosen again
  INTSetCountry("eng");
  EXPECT_EQ(INTIsEnglish(), 1);
  INTSetCountry("ENZ");
  EXPECT_EQ(INTIsEnglish(), 1);
  INTSetCountry(original.empty() ? "ENU" : original.c_str());
}

// The exported Ics functions follow the set chosen at load; case mapping follows the ANSI
// code page (932 in the Japanese cases) and never changes a trail byte.
TEST(IntlCountry, IcsExportsFollowTheChosenSet) {
  const char *pair = "\x82\x60";
  if (INTGetCharset() == INT_CHARSET_JAPANESE) {
    EXPECT_EQ(IcsCurrChar(pair), 0x8260u);
    EXPECT_EQ(IcsNextCharAddr(pair), pair + 2);
    EXPECT_EQ(Ics1ByteEquiv(0x8260), uint32_t('A'));
    EXPECT_EQ(Ics1ByteEquiv(0x816A), uint32_t(')'));
    EXPECT_EQ(Ics1ByteEquiv(0x889F), 0u);
    EXPECT_EQ(IcsIsDigit(0x8250), 1);
    EXPECT_EQ(IcsIsCharAlpha(0x889F), -1);
    EXPECT_EQ(IcsIsCharAlpha(0x8260), 1);
    EXPECT_EQ(IcsMaxByteLen(10), 20u);
    char text[] = "\x82\x61" "a" "\x82\x81";
    EXPECT_EQ(IcsUpper(text), text);
    EXPECT_STREQ(text, "\x82\x61" "A" "\x82\x60");  // full-width b stays, a and full-width a map
  } else if (INTGetCharset() == INT_CHARSET_KOREAN) {
    EXPECT_EQ(IcsCharCmpI("\xA3\xE1", "\xA3\xC1", 2), 0);
    EXPECT_EQ(IcsCharWidth(0xA3C1), 2);
  } else if (!IcsIsDBCS()) {
    EXPECT_EQ(IcsCurrChar(pair), 0x82u);
    EXPECT_EQ(IcsNextCharAddr(pair), pair + 1);
    EXPECT_EQ(IcsMaxByteLen(10), 10u);
    EXPECT_EQ(IcsCharWidth(0x8260), 1);
    EXPECT_EQ(IcsIsDigit(0x8250), 0);
  }
  EXPECT_EQ(IcsIsDigit('7'), 1);
  EXPECT_EQ(IcsNameLen("ab  ", 4), 2u);
  EXPECT_EQ(IcsStrspn("aab", "ab"), 3u);
}

// The file names tried, in order, with the error mode of each try.
std::vector<win::LibraryLoadRecord> Tries(const char *base) {
  win::TestClearLibraryLoads();
  win::HMODULE m = INTGetLibHandle(base);
  if (m) win::FreeLibrary(m);
  return win::TestLibraryLoads();
}

std::string OwnDirectory() {
  char path[512];
  win::GetModuleFileNameA(win::GetModuleHandleA("KVINTNAT.DLL"), path, sizeof path);
  std::string p = path;
  return p.substr(0, p.rfind('/') + 1);
}

TEST(IntlCountry, LibrarySearchOrder) {
  const std::string saved = INTGetCountry();
  INTSetCountry("DEU");
  auto tries = Tries("KVHPRES");
  const std::string dir = OwnDirectory();
  ASSERT_EQ(tries.size(), 4u);
  EXPECT_EQ(tries[0].fileName, "KVHPRES.DEU");
  EXPECT_EQ(tries[0].errorMode, win::SEM_NOOPENFILEERRORBOX);
  EXPECT_EQ(tries[1].fileName, "KVHPRES.ENU");
  EXPECT_EQ(tries[1].errorMode, 0u);
  EXPECT_EQ(tries[2].fileName, dir + "KVHPRES.DEU");
  EXPECT_EQ(tries[3].fileName, dir + "KVHPRES.ENU");

  INTSetCountry("enu");
  tries = Tries("KVHPRES");
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_EQ(tries[0].fileName, "KVHPRES.ENU");
  EXPECT_EQ(tries[1].fileName, dir + "KVHPRES.ENU");

  EXPECT_EQ(INTGetLibHandle(nullptr), nullptr);
  // A base that makes the own-directory path too long skips that retry.
  const std::string longBase(300, 'b');
  INTSetCountry("DEU");
  tries = Tries(longBase.c_str());
  EXPECT_EQ(tries.size(), 2u);
  // A country code that could name a directory is never put into a file name.
  for (const char *country : {"../", "a/b", "a\\b"}) {
    INTSetCountry(country);
    tries = Tries("KVHPRES");
    ASSERT_EQ(tries.size(), 2u) << country;
    EXPECT_EQ(tries[0].fileName, "KVHPRES.ENU");
  }
  INTSetCountry(saved.empty() ? "ENU" : saved.c_str());
}

void WriteLibrary(const std::string &path, const char *text) {
  std::ofstream out(path);
  out << "KVRES 1\nSTRINGTABLE\n1 \"" << text << "\"\nEND\n";
}

std::string FirstString(win::HMODULE m) {
  char buf[64];
  win::LoadStringA(m, 1, buf, sizeof buf);
  return buf;
}

TEST(IntlCountry, LocalizedLibrariesAreDataFoundOnTheLibraryPath) {
  intltest::TempDir libs, cwd;
  WriteLibrary(libs.File("kvhpres.deu"), "Deutsch");
  WriteLibrary(libs.File("KVHPRES.ENU"), "English");
  WriteLibrary(cwd.File("KVHPRES.FRA"), "planted");
  WriteLibrary(cwd.File("KVHPRES.ENU"), "planted");
  const std::string saved = INTGetCountry();
  const std::string savedPath = Env("KV_LIBPATH");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(cwd.path().c_str()), 0);

  INTSetCountry("FRA");  // only in the current directory: never loaded from there
  EXPECT_EQ(INTGetLibHandle("KVHPRES"), nullptr);

  setenv("KV_LIBPATH", libs.path().c_str(), 1);
  INTSetCountry("DEU");
  win::HMODULE m = INTGetLibHandle("KVHPRES");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FirstString(m), "Deutsch");  // names match without regard to case
  win::FreeLibrary(m);
  INTSetCountry("FRA");
  m = INTGetLibHandle("KVHPRES");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FirstString(m), "English");  // the fallback
  win::FreeLibrary(m);

  ASSERT_EQ(chdir(here), 0);
  setenv("KV_LIBPATH", savedPath.c_str(), 1);
  INTSetCountry(saved.empty() ? "ENU" : saved.c_str());
}

}  // namespace
