// Choosing the backend once per process: KV_UI names it; unset, a screen backend is taken
// when a display is set and libkvui-gtk.so loads from beside this library. The library is
// opened only then, so a program that links the dialog layer never needs GTK to start.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "backend.h"

namespace win::ui {
namespace {

enum class Choice { Open, Headless, Screen };

struct BackendChoice {
  std::mutex lock;
  Choice choice = Choice::Open;
  Backend *backend = nullptr;  // lives as long as the process, as the core's state
};

BackendChoice &choiceState() {
  static BackendChoice *c = new BackendChoice();
  return *c;
}

std::string besideThisLibrary(const char *file) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&screenBackend), &info) || !info.dli_fname) return file;
  std::string self = info.dli_fname;
  size_t slash = self.rfind('/');
  return slash == std::string::npos ? file : self.substr(0, slash + 1) + file;
}

Backend *loadScreenBackend(bool asked) {
  const std::string path = besideThisLibrary("libkvui-gtk.so");
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string why;
  Backend *backend = nullptr;
  if (!library) {
    const char *e = dlerror();
    why = e ? e : "cannot be loaded";
  } else if (auto factory = reinterpret_cast<BackendFactory>(dlsym(library, kBackendFactoryName))) {
    backend = factory(kBackendAbi, &why);
  } else {
    why = "no backend entry point";
  }
  // Only a person who asked for the screen hears why it did not come.
  if (!backend && asked)
    std::fprintf(stderr, "KV_UI=gtk: %s: %s; the headless backend runs instead\n", path.c_str(),
                 why.c_str());
  return backend;
}

bool displaySet() {
  const char *x = std::getenv("DISPLAY");
  const char *w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

Backend *screenBackend() {
  BackendChoice &c = choiceState();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.choice == Choice::Open) {
    const char *asked = std::getenv("KV_UI");
    bool wantScreen = asked ? std::strcmp(asked, "gtk") == 0 : displaySet();
    c.backend = wantScreen ? loadScreenBackend(asked != nullptr) : nullptr;
    c.choice = c.backend ? Choice::Screen : Choice::Headless;
  }
  if (!c.backend || !c.backend->servesThisThread()) return nullptr;
  return c.backend;
}

void pinHeadless() {
  BackendChoice &c = choiceState();
  std::lock_guard<std::mutex> g(c.lock);
  const char *asked = std::getenv("KV_UI");
  if (c.choice == Choice::Open && !(asked && std::strcmp(asked, "gtk") == 0))
    c.choice = Choice::Headless;
}

}  // namespace win::ui

namespace win {

const char *GetUiBackendName() { return ui::screenBackend() ? "gtk" : "headless"; }

}  // namespace win
