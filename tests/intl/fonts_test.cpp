// Fonts from the settings file: defaults written as "face,charset,italic,underline,
// strikeout,pitchfamily" and read back, entries that override them (also malformed ones),
// the settings file name's limits, and the system font in double-byte sets. Each test works
// on a settings file in a temporary folder.
#include <gtest/gtest.h>
#include <kvintnat.h>
#include <win/settings.h>

#include <fstream>
#include <sstream>
#include <string>

#include "charset.h"
#include "test_support.h"

namespace {

// A file that cannot be opened gives "", so a test that looks for text in it fails on the
// comparison instead of stopping here.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Entry(const std::string &ini, const char *key) {
  char buf[300];
  win::GetPrivateProfileStringA("Fonts", key, "<none>", buf, sizeof buf, ini.c_str());
  return buf;
}

// The character set and the settings file name are state of the library, not of this object, so
// SetUp chooses both before each test and TearDown puts set 0 back for whatever runs next. A new
// fixture object is made per test, so each one starts with its own folder and no settings file in
// it.
class IntlFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    kvintnat::SelectCharset(0);
    ini_ = dir_.File("KVSTUDIO.INI");
    ASSERT_NE(INTSetIniFileName(ini_.c_str()), nullptr);
  }
  void TearDown() override { kvintnat::SelectCharset(0); }
  intltest::TempDir dir_;
  std::string ini_;
};

TEST_F(IntlFonts, DefaultIsWrittenAndReadBack) {
  INT_LOGFONT font;
  // The pattern makes fields that the call leaves alone visible: the zero checks below would read
  // 0x5A. It also lets the memcmp at the end prove that all bytes are set, those after the face
  // name's terminator included.
  std::memset(&font, 0x5A, sizeof font);
  EXPECT_EQ(INTGetLogFont(INT_FONT_TOOLTIP, &font), 1);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(font.lfCharSet, 0);
  EXPECT_EQ(font.lfPitchAndFamily, 0x22);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfOutPrecision, 4);
  EXPECT_EQ(font.lfClipPrecision, 0);
  EXPECT_EQ(font.lfQuality, 2);
  EXPECT_EQ(font.lfHeight, 0);
  EXPECT_EQ(font.lfItalic, 0);
  // The last field is decimal in the file: 34 is the 0x22 checked above.
  EXPECT_EQ(Entry(ini_, "ToolTip_Font"), "Arial,0,0,0,0,34");
  EXPECT_NE(ReadFile(ini_).find("[Fonts]"), std::string::npos);

  INT_LOGFONT again;
  // The entry exists now, so this call takes its values from the file, where the first one took
  // the built-in defaults. Both ways must fill the structure alike, byte for byte.
  EXPECT_EQ(INTGetLogFont(INT_FONT_TOOLTIP, &again), 1);
  EXPECT_EQ(std::memcmp(&font, &again, sizeof font), 0);
}

TEST_F(IntlFonts, EveryKindHasItsKeyAndDefault) {
  struct Kind { uint32_t kind; const char *key; const char *value; };
  const Kind kinds[] = {
      {0, "ToolTip_Font", "Arial,0,0,0,0,34"},         {1, "NCTitle_Font", "Small Fonts,0,0,0,0,34"},
      {2, "Browser_Font", "MS Sans Serif,0,0,0,0,32"}, {3, "Control_Font", "MS Sans Serif,0,0,0,0,32"},
      {4, "GridCtl_Font", "MS Sans Serif,0,0,0,0,32"}, {5, "MenuEdt_Font", "Arial,0,0,0,0,34"},
      {6, "EditCtl_Font", "Arial,0,0,0,0,34"},         {7, "PageEdt_Font", "Arial,0,0,0,0,34"},
      {8, "Dialogs_Font", "MS Sans Serif,0,0,0,0,32"}, {9, "SelStatus_Font", "Arial,0,0,0,0,34"},
      {10, "TabCtl_Font", "MS Sans Serif,0,0,0,0,32"}, {11, "BtnText_Font", "MS Sans Serif,0,0,0,0,32"},
      {12, "Table_Font", "Arial,0,0,0,0,34"},          {13, "Graph_Font", "Arial,0,0,0,0,34"},
  };
  // The settings file is new for this test, so each kind finds no entry and has to write its own
  // default under its own key. A new kind needs a row here, and moves the first refused number
  // used in the next test.
  for (const Kind &k : kinds) {
    INT_LOGFONT font;
    EXPECT_EQ(INTGetLogFont(k.kind, &font), 1) << k.key;
    EXPECT_EQ(Entry(ini_, k.key), k.value) << k.key;
  }
}

TEST_F(IntlFonts, KindOutOfRangeLeavesTheSystemFont) {
  INT_LOGFONT font;
  // 14 is one past the last kind. The structure is filled even though the result is 0, so a caller
  // that ignores the result still holds a usable font.
  EXPECT_EQ(INTGetLogFont(14, &font), 0);
  EXPECT_STREQ(font.lfFaceName, "System");
  EXPECT_EQ(font.lfWeight, 700);
  // The largest value would slip under an upper limit compared as a signed number, where it is -1.
  EXPECT_EQ(INTGetLogFont(UINT32_MAX, &font), 0);
  EXPECT_FALSE(std::filesystem::exists(ini_));  // the settings file was not touched
  EXPECT_EQ(INTGetLogFont(0, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(IntlFonts, EntriesOverrideTheDefaults) {
  struct Case {
    const char *value;
    const char *face;
    int charset, italic, underline, strikeOut, pitch;
  };
  // Fields are taken from left to right and the ones that are missing keep the defaults of this
  // kind: "Lucida,2,1" sets the face, charset 2 and italic 1, and leaves pitch 0x22. Numbers end
  // up in one byte, so 300 becomes 300 - 256 = 44 and -1 becomes 255. The long face has 38
  // characters and is cut to 31, which leaves room for the terminator. A leading comma gives an
  // empty face, not the default one.
  const Case cases[] = {
      {"Courier New,0,1,0,0,49", "Courier New", 0, 1, 0, 0, 49},
      {"Times,186,0,1,1,18", "Times", 186, 0, 1, 1, 18},
      {"Lucida", "Lucida", 0, 0, 0, 0, 0x22},           // fewer fields keep the defaults
      {"Lucida,2,1", "Lucida", 2, 1, 0, 0, 0x22},
      {"Face,x,y,1,z,17", "Face", 0, 0, 1, 0, 17},      // non-numbers read 0
      {"Face,300,-1,0,0,34", "Face", 44, 255, 0, 0, 34}, // the low byte is kept
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl,0,0,0,0,1",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 0, 0, 0, 0, 1},  // a face of at most 31 characters
      {",1,0,0,0,2", "", 1, 0, 0, 0, 2},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(win::WritePrivateProfileStringA("Fonts", "Graph_Font", c.value, ini_.c_str()));
    INT_LOGFONT font;
    EXPECT_EQ(INTGetLogFont(INT_FONT_GRAPH, &font), 1) << c.value;
    EXPECT_STREQ(font.lfFaceName, c.face) << c.value;
    EXPECT_EQ(font.lfCharSet, c.charset) << c.value;
    EXPECT_EQ(font.lfItalic, c.italic) << c.value;
    EXPECT_EQ(font.lfUnderline, c.underline) << c.value;
    EXPECT_EQ(font.lfStrikeOut, c.strikeOut) << c.value;
    EXPECT_EQ(font.lfPitchAndFamily, c.pitch) << c.value;
    // The entry has no field for the weight, so it is 400 whatever the entry says.
    EXPECT_EQ(font.lfWeight, 400) << c.value;
    EXPECT_EQ(Entry(ini_, "Graph_Font"), c.value);  // an entry that was read is not rewritten
  }
  // An empty entry counts as missing and is overwritten with the defaults.
  ASSERT_TRUE(win::WritePrivateProfileStringA("Fonts", "Graph_Font", "", ini_.c_str()));
  INT_LOGFONT font;
  EXPECT_EQ(INTGetLogFont(INT_FONT_GRAPH, &font), 1);
  EXPECT_EQ(Entry(ini_, "Graph_Font"), "Arial,0,0,0,0,34");
}

TEST_F(IntlFonts, AFailedWriteGivesZero) {
  // The name itself is accepted because it is short enough. The missing folder matters only when
  // INTGetLogFont tries to write the default entry.
  const std::string missing = dir_.File("no/such/folder/KVSTUDIO.INI");
  ASSERT_NE(INTSetIniFileName(missing.c_str()), nullptr);
  INT_LOGFONT font;
  EXPECT_EQ(INTGetLogFont(INT_FONT_TABLE, &font), 0);
  EXPECT_STREQ(font.lfFaceName, "Arial");  // the defaults are still filled in
}

TEST_F(IntlFonts, SettingsFileNameLimits) {
  char *stored = INTSetIniFileName(ini_.c_str());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(INTSetIniFileName(nullptr), nullptr);  // refused, the old name kept
  EXPECT_STREQ(stored, ini_.c_str());
  // This makes 260 characters, one more than allowed. The longest name below has 1 + 258 = 259,
  // which is 260 bytes with its terminator.
  const std::string tooLong = "/" + std::string(259, 'n');
  EXPECT_EQ(INTSetIniFileName(tooLong.c_str()), nullptr);
  EXPECT_STREQ(stored, ini_.c_str());
  const std::string longest = "/" + std::string(258, 'n');
  // The result is the same address each time, so text behind a pointer kept from an earlier call
  // changes with the next accepted name.
  EXPECT_EQ(INTSetIniFileName(longest.c_str()), stored);
  EXPECT_STREQ(stored, longest.c_str());
  EXPECT_EQ(INTSetIniFileName(ini_.c_str()), stored);
}

TEST_F(IntlFonts, DoubleByteSetsUseTheSystemFont) {
  for (int id : {2, 3, 4, 5, 6}) {
    kvintnat::SelectCharset(id);
    // Each set gets a settings file of its own. With a shared one, the second set would read back
    // the entry written for the first and its own default would not be tested.
    intltest::TempDir own;
    const std::string ini = own.File("fonts.ini");
    ASSERT_NE(INTSetIniFileName(ini.c_str()), nullptr);
    INT_LOGFONT font;
    EXPECT_EQ(INTGetLogFont(INT_FONT_DIALOGS, &font), 1) << id;
    EXPECT_STREQ(font.lfFaceName, "System") << id;
    EXPECT_EQ(font.lfWeight, 700) << id;
    EXPECT_EQ(font.lfCharSet, 128) << id;  // the ANSI code page of this test is 932
    EXPECT_EQ(Entry(ini, "Dialogs_Font"), "System,128,0,0,0,34") << id;
    EXPECT_EQ(INTGetSystemFont(), win::GetStockObject(win::SYSTEM_FONT)) << id;
  }
  for (int id : {0, 1}) {
    kvintnat::SelectCharset(id);
    EXPECT_EQ(INTGetSystemFont(), win::GetStockObject(win::ANSI_VAR_FONT)) << id;
  }
}

}  // namespace
