// What the kvhelp tests share: a directory of help files written by the fixture writer,
// settings files naming the set, the viewer stand-in's table handed over, and a window
// that receives the posted names. Every test checks that the viewer's handles balance.
#pragma once
#include <gtest/gtest.h>
#include <helpviewer/viewer.h>
#include <kvhelp.h>
#include <win/ui_dialogproc_test.h>
#include <win/ui_script.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "help_fixture.h"

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = helpfixture::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    setenv("KV_WINDIR", dir_.c_str(), 1);
    helpviewer::Reset();
    win::script::Reset();
    if (handOver_) LDLLHANDLER(KVHELP_DW_CALLBACKS, reinterpret_cast<intptr_t>(helpviewer::FunctionTable()), 0);
    window_ = win::CreateTopLevelWindow("receiver", nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(helpviewer::OpenHandles(), 0u) << "the viewer's handles do not balance";
    EXPECT_TRUE(helpviewer::GetJournal().unexpected.empty());
    win::DestroyWindow(window_);
    EXPECT_EQ(win::script::Pending(), 0u) << "actions not taken";
    win::script::Reset();
  }

  // Writes a help file; its path.
  std::string help(const std::string &name, const helpfixture::HelpFile &f) {
    std::string p = dir_ + "/" + name;
    helpfixture::WriteFile(p, helpfixture::Build(f));
    return p;
  }
  std::string keywords(const std::string &name, std::vector<std::string> k, int leaf = 0, int index = 0) {
    helpfixture::HelpFile f;
    f.keywords = helpfixture::KeywordTree{std::move(k), leaf, index};
    return help(name, f);
  }
  std::string contexts(const std::string &name, std::vector<uint32_t> c) {
    helpfixture::HelpFile f;
    f.contexts = std::move(c);
    return help(name, f);
  }
  // A settings file whose section "Set" names `names`; its path.
  std::string set(const std::vector<std::string> &names, const std::string &file = "set.ini") {
    std::string p = dir_ + "/" + file;
    std::ofstream out(p);
    out << "[Other]\nx=1\n[Set]\n";
    for (const std::string &n : names) out << n << "=\n";
    return p;
  }
  // Section "Files" of "WINHELP.INI" in the settings directory.
  void winhelp(const std::vector<std::pair<std::string, std::string>> &files) {
    std::ofstream out(dir_ + "/WINHELP.INI");
    out << "[Files]\n";
    for (const auto &[k, v] : files) out << k << "=" << v << "\n";
  }
  uint32_t window() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_)); }
  // The names posted to the window, oldest first.
  std::vector<std::string> posted() {
    std::vector<std::string> out;
    win::MSG m;
    while (win::PeekMessageA(&m, window_, 0, 0, win::PM_REMOVE)) {
      EXPECT_EQ(m.message, static_cast<uint32_t>(KVHELP_WM_FOUNDFILE));
      EXPECT_EQ(m.wParam, 0u);
      out.emplace_back(reinterpret_cast<const char *>(m.lParam));
    }
    return out;
  }
  std::string findKey(const std::string &settings, const std::string &keyword) {
    FINDKEY(settings.c_str(), "Set", keyword.c_str(), window());
    std::vector<std::string> p = posted();
    EXPECT_LE(p.size(), 1u);
    return p.empty() ? "(nothing)" : p[0];
  }
  std::string findContext(const std::string &settings, uint32_t context) {
    FINDCONTEXT(settings.c_str(), "Set", context, window());
    std::vector<std::string> p = posted();
    EXPECT_LE(p.size(), 1u);
    return p.empty() ? "(nothing)" : p[0];
  }

  bool handOver_ = true;
  std::string dir_;
  win::HWND window_ = nullptr;
};
