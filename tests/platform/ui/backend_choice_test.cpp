// How the dialog layer chooses its backend, each case in a child process of its own (the
// choice is made once per process): KV_UI, the display, a program that scripts its dialogs,
// and that GTK is never loaded unless the screen backend is chosen and starts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/ui.h>
#include <win/ui_script.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

bool loaded(const char *library) {
  void *h = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// Runs `body` in a child with the environment given; the child's exit code: 0 for a
// headless choice with neither GTK nor the backend module loaded, 1 for "gtk", 2 for a
// headless choice with something loaded anyway.
int childChoice(const char *kvUi, const char *display, const std::function<void()> &before = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    if (kvUi) setenv("KV_UI", kvUi, 1); else unsetenv("KV_UI");
    if (display) setenv("DISPLAY", display, 1); else unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (before) before();
    const std::string name = win::GetUiBackendName();
    if (name == "gtk") _exit(1);
    _exit(loaded("libgtk-3.so.0") || loaded(KVUI_GTK_MODULE) ? 2 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UiBackendChoice, HeadlessWithoutADisplayAndGtkNeverLoaded) {
  EXPECT_EQ(childChoice(nullptr, nullptr), 0);
  EXPECT_EQ(childChoice("headless", ":0"), 0) << "asked for headless, a display or not";
  EXPECT_EQ(childChoice("anything else", nullptr), 0);
}

TEST(UiBackendChoice, AProgramThatScriptsItsDialogsStaysHeadless) {
  EXPECT_EQ(childChoice(nullptr, ":0", [] { win::script::Reset(); }), 0);
}

TEST(UiBackendChoice, ADisplayThatCannotBeOpenedFallsBackToHeadless) {
  // The module is tried and stays loaded, but GTK found no display: the headless backend
  // runs, and a dialog still ends with its default button.
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KV_UI", "gtk", 1);
    setenv("DISPLAY", ":65000", 1);
    unsetenv("WAYLAND_DISPLAY");
    if (std::string(win::GetUiBackendName()) != "headless") _exit(1);
    const win::DialogItem items[] = {{win::IDOK, win::ItemKind::DefPushButton, "OK", 1, 1, 40, 14, 0, 0}};
    const win::DialogTemplate tpl = {1, win::WS_POPUP, 0, 0, 60, 30, "T", nullptr, 0, items, 1};
    win::DialogHandler handler;
    _exit(win::DialogBoxIndirectParamA(nullptr, &tpl, nullptr, handler, 0) == win::IDOK ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
