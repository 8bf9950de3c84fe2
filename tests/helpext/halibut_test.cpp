// A help file written by an independent producer: halibut (the Debian package) builds one
// from data/sample.but, and another of 400 index terms, whose keyword tree has two levels.
// kvhelp searches both through the viewer stand-in. Skipped where halibut is not installed.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "help_test.h"

namespace {

std::string halibut() {
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/halibut";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

class Halibut : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    tool_ = halibut();
    if (tool_.empty()) GTEST_SKIP() << "halibut is not installed (apt-get install halibut): no independent help file";
  }
  // Runs halibut on `source`; the help file's path.
  std::string make(const std::string &source, const std::string &name) {
    std::string out = dir_ + "/" + name;
    std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' --winhelp='" + out + "' '" + source + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(std::filesystem::exists(out));
    return out;
  }
  std::string tool_;
};

TEST_F(Halibut, FindsTheKeywordsOfAFileHalibutWrote) {
  std::string sample = make(KVHELP_TEST_DATA "/sample.but", "sample.hlp");
  std::string other = keywords("other.hlp", {"unrelated"});
  std::string s = set({other, sample});
  EXPECT_EQ(findKey(s, "widgets"), sample);
  EXPECT_EQ(findKey(s, "SPROCKET-WHEEL"), sample);
  EXPECT_EQ(findKey(s, "drive shaft"), sample);
  EXPECT_EQ(findKey(s, "frobnication"), sample);
  EXPECT_EQ(findKey(s, "Sprocket"), other);
  EXPECT_EQ(findContext(s, 1), other);  // halibut's context map holds no numbers
  EXPECT_TRUE(helpviewer::GetJournal().refusals.empty());

  // The Find dialog over the same set, and a jump to a keyword that holds '-'.
  namespace sc = win::script;
  std::vector<std::string> lines;
  sc::TypeText(101, "wheel");
  sc::Press(win::IDOK);
  sc::Inspect([&](win::HWND d) {
    win::HWND list = win::GetDlgItem(d, 102);
    for (int i = 0; i < win::SendMessageA(list, win::LB_GETCOUNT, 0, 0); ++i) {
      char line[512];
      win::SendMessageA(list, win::LB_GETTEXT, static_cast<win::WPARAM>(i), reinterpret_cast<win::LPARAM>(line));
      lines.push_back(line);
    }
  });
  sc::Enter();
  sc::Press(win::IDCANCEL);
  FIND(window_, s.c_str(), "Set");
  EXPECT_EQ(lines, std::vector<std::string>{sample + "-Sprocket-Wheel"});
  std::vector<helpviewer::HelpCommand> c = helpviewer::GetJournal().commands;
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].file, sample);
  EXPECT_EQ(c[1].keyword, "Sprocket-Wheel");
}

TEST_F(Halibut, TwoLevelTreeOfAFileHalibutWrote) {
  std::string source = dir_ + "/many.but";
  {
    std::ofstream out(source);
    out << "\\title Many terms\n\n\\C{words} Words\n\n";
    for (int i = 0; i < 400; ++i) out << "Term \\i{keyword" << 1000 + i << "} here.\n\n";
  }
  std::string many = make(source, "many.hlp");
  std::string other = keywords("other.hlp", {"unrelated"});
  std::string s = set({other, many});
  for (const char *k : {"KEYWORD1000", "keyword1113", "Keyword1250", "keyword1399"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(findKey(s, k), many);
  }
  // An index page read as a leaf would give its first key less two characters.
  for (const char *k : {"YWORD1113", "YWORD1226", "YWORD1339"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(findKey(s, k), other);
  }
  namespace sc = win::script;
  std::string count;
  sc::TypeText(101, "WORD");
  sc::Press(win::IDOK);
  sc::Inspect([&](win::HWND d) {
    char text[16];
    win::GetDlgItemTextA(d, 105, text, sizeof text);
    count = text;
  });
  sc::Press(win::IDCANCEL);
  FIND(window_, s.c_str(), "Set");
  EXPECT_EQ(count, "400");  // every keyword once, and nothing else
}

}  // namespace
