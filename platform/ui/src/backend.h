// The seam between the dialog layer's core and a backend that shows its windows on a
// screen. The core keeps every window's state and runs the dialogs' handlers; a screen
// backend (libkvui-gtk.so, loaded at run time only when chosen) draws what the core holds
// and turns a person's clicks and keys into the commands the scripted backend would take
// from its queue. Without a screen backend the scripted headless one runs, as before.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <win/ui.h>

#include "state.h"

namespace win::ui {

// What the common save-file dialog was asked for.
struct SaveRequest {
  HWND owner = nullptr;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  uint32_t filterIndex = 0;                                  // 1-based
  std::string initialFile, initialDir, defExt;
  std::string title;  // the caption shown
  uint32_t flags = 0;  // OFN_*
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Whether this backend shows the runs of the calling thread (a toolkit serves one thread).
  virtual bool servesThisThread() = 0;
  // The base units of a template's font: x per 4 dialog units, y per 8 dialog units.
  virtual void baseUnits(const DialogTemplate &tpl, int &x, int &y) = 0;
  virtual void screenSize(int &width, int &height) = 0;
  // Shows `dialog` (made and initialised by the core) and hands the person's commands to
  // `command` until the core says the run has ended.
  virtual void runDialog(HWND dialog, const std::function<void(int id)> &command) = 0;
  // A message box for the core's window `box`; returns when the person has acknowledged it.
  virtual void messageBox(HWND box, HWND owner, const std::string &text, const std::string &caption,
                          unsigned type) = 0;
  // The save dialog for the core's window `box`; the chosen path, or false when cancelled.
  virtual bool chooseSaveFile(HWND box, const SaveRequest &request, std::string &path) = 0;
  // The core's windows changed outside a run (a run ended, a window went): show it.
  virtual void refresh() = 0;
};

// The screen backend in use for the calling thread, or null for the scripted headless one.
// The choice is made once: KV_UI=headless or gtk; unset, GTK when a display is set and the
// backend library loads, unless the program scripted the dialogs first.
Backend *screenBackend();
// The scripted backend's controls call this: a program that scripts its dialogs keeps the
// headless backend unless KV_UI asks otherwise.
void pinHeadless();

// For a screen backend: every live window (by handle, in creation order) as the core holds
// it, and whether a dialog's modal run has ended (or the dialog is gone).
std::vector<std::pair<HWND, Window>> snapshotWindows();
bool runEnded(HWND dialog);

// A person's actions on a dialog run by a dialog procedure (win/ui_dialogproc.h), done at
// once, with what they post delivered: the text of an edit changed (EN_CHANGE), a button or
// radio button clicked (a radio is checked in its group), the focus moved to a control, a
// list line selected or double-clicked. isProcDialog tells such a dialog from the others.
bool isProcDialog(HWND dialog);
void personTyped(HWND edit);
void personClicked(HWND item);
void personFocused(HWND item);
void personSelected(HWND list, int line, bool doubleClick);

// The entry point a backend library exports: a new backend, or null when it cannot start
// (no display). `abi` is kBackendAbi of the core that loads it.
constexpr int kBackendAbi = 1;
using BackendFactory = Backend *(*)(int abi, std::string *why);
constexpr const char *kBackendFactoryName = "kvui_backend_create";

}  // namespace win::ui
