// kvhelp-run: runs kvhelp on help files given on the command line, over the viewer stand-in
// and the scripted dialog layer, and prints what a person would see: the name FINDKEY or
// FINDCONTEXT posts, the Find dialog after a scripted search, and the viewer's journal.
//
//   kvhelp-run [--key KEYWORD]... [--context N]... [--find TEXT [--incremental]] FILE...
//
// The files form one help-file set, in the order given.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <helpviewer/viewer.h>
#include <kvhelp.h>
#include <win/ui_dialogproc_test.h>
#include <win/ui_script.h>

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: kvhelp-run [--key KEYWORD]... [--context N]... [--find TEXT [--incremental]] FILE...\n");
  std::exit(2);
}

void printPosted(win::HWND window) {
  win::MSG m;
  bool any = false;
  while (win::PeekMessageA(&m, window, KVHELP_WM_FOUNDFILE, KVHELP_WM_FOUNDFILE, win::PM_REMOVE)) {
    std::printf("  posted: %s\n", reinterpret_cast<const char *>(m.lParam));
    any = true;
  }
  if (!any) std::printf("  nothing posted\n");
}

void printJournal() {
  helpviewer::Journal j = helpviewer::GetJournal();
  for (int16_t e : j.errors) std::printf("  viewer error %d\n", e);
  for (const auto &r : j.refusals) std::printf("  viewer refused %s: %s\n", r.name.c_str(), r.reason.c_str());
  for (const auto &c : j.commands)
    std::printf("  help command %#x on %s%s%s\n", c.command, c.file.c_str(), c.keyword.empty() ? "" : ": ",
                c.keyword.c_str());
  helpviewer::Reset();
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> keys, files;
  std::vector<uint32_t> contexts;
  std::string findText;
  bool find = false, incremental = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--key" && i + 1 < argc) keys.push_back(argv[++i]);
    else if (a == "--context" && i + 1 < argc) contexts.push_back(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)));
    else if (a == "--find" && i + 1 < argc) find = true, findText = argv[++i];
    else if (a == "--incremental") incremental = true;
    else if (!a.empty() && a[0] == '-') usage();
    else files.push_back(a);
  }
  if (files.empty()) usage();

  // The set: a settings file with one section whose keys are the files.
  char settings[] = "/tmp/kvhelp-run-XXXXXX";
  int fd = ::mkstemp(settings);
  if (fd < 0) return 1;
  ::close(fd);
  {
    std::ofstream out(settings);
    out << "[Help]\n";
    for (const std::string &f : files) out << f << "=\n";
  }

  LDLLHANDLER(KVHELP_DW_CALLBACKS, reinterpret_cast<intptr_t>(helpviewer::FunctionTable()), 0);
  win::HWND window = win::CreateTopLevelWindow("kvhelp-run", nullptr);
  auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));

  for (const std::string &k : keys) {
    std::printf("FINDKEY \"%s\"\n", k.c_str());
    FINDKEY(settings, "Help", k.c_str(), id);
    printPosted(window);
    printJournal();
  }
  for (uint32_t c : contexts) {
    std::printf("FINDCONTEXT %u\n", c);
    FINDCONTEXT(settings, "Help", c, id);
    printPosted(window);
    printJournal();
  }
  if (find) {
    namespace sc = win::script;
    std::printf("FIND: type \"%s\" (%s)\n", findText.c_str(), incremental ? "incremental" : "conventional");
    if (incremental) sc::Click(104);
    sc::TypeText(101, findText);
    if (!incremental) sc::Press(win::IDOK);
    sc::Inspect([](win::HWND d) { std::printf("%s", sc::DescribeDialog(d).c_str()); });
    sc::Enter();  // after a conventional search with results, Enter jumps to the first line
    sc::Press(win::IDCANCEL);
    FIND(window, settings, "Help");
    printJournal();
  }
  win::DestroyWindow(window);
  std::remove(settings);
  return 0;
}
