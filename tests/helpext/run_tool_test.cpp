// kvhelp-run as a person runs it on their own files: the posted names, the Find dialog's
// lines after a scripted search, and the jump Enter makes.
#include <cstdio>
#include <string>

#include "help_test.h"

namespace {

using RunTool = HelpTest;

std::string output(const std::string &command) {
  std::string out;
  FILE *p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

TEST_F(RunTool, RunsTheSearchesOnGivenFiles) {
  std::string a = keywords("a.hlp", {"Alpha"});
  std::string b = keywords("b-two.hlp", {"Beta-Max", "beta"});
  std::string out = output(std::string(KVHELP_RUN) + " --key beta --key nothing --context 3 --find BETA " + a + " " + b);
  EXPECT_NE(out.find("FINDKEY \"beta\"\n  posted: " + b + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FINDKEY \"nothing\"\n  posted: " + a + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FINDCONTEXT 3\n  posted: " + a + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> " + b + "-Beta-Max\n"), std::string::npos) << out;
  EXPECT_NE(out.find("help command 0x101 on " + b + ": Beta-Max\n"), std::string::npos) << out;
  EXPECT_NE(output(std::string(KVHELP_RUN) + " 2>&1").find("usage"), std::string::npos);
}

}  // namespace
