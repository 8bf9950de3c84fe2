// The scripted headless backend: the user's actions come from one flat queue shared by every
// modal run (dialogs, nested dialogs, the save dialog and message boxes), and everything the
// user would have seen is written to a transcript. It never blocks: with the queue empty a
// dialog's default button is pressed, the save dialog is cancelled and a message box is
// acknowledged; and after a hard cap of actions every running dialog is ended, so that CI
// can never hang on a dialog.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <win/ui.h>

namespace win::script {

enum class ActionKind {
  Press,         // press button `id` of the running dialog
  Escape,        // the Escape key (IDCANCEL)
  CloseBox,      // the close box (IDCANCEL)
  SaveAs,        // the save dialog returns `path` (the user confirms any overwrite prompt)
  CancelSave,    // the save dialog is cancelled
  MessageBoxOk,  // the message box is acknowledged
  Inspect,       // runs `inspect` with the running modal window (test code, checks)
};

struct Action {
  Action() = default;
  Action(ActionKind k, int i = 0, std::string p = {}, std::function<void(HWND)> fn = {})
      : kind(k), id(i), path(std::move(p)), inspect(std::move(fn)) {}
  ActionKind kind = ActionKind::Press;
  int id = 0;
  std::string path;
  std::function<void(HWND)> inspect;
};

// Queueing actions; they are taken oldest first.
void Push(Action action);
inline void Press(int id) { Push({ActionKind::Press, id, {}, {}}); }
inline void Escape() { Push({ActionKind::Escape, 0, {}, {}}); }
inline void CloseBox() { Push({ActionKind::CloseBox, 0, {}, {}}); }
inline void SaveAs(std::string path) { Push({ActionKind::SaveAs, 0, std::move(path), {}}); }
inline void CancelSave() { Push({ActionKind::CancelSave, 0, {}, {}}); }
inline void MessageBoxOk() { Push({ActionKind::MessageBoxOk, 0, {}, {}}); }
inline void Inspect(std::function<void(HWND)> fn) {
  Push({ActionKind::Inspect, 0, {}, std::move(fn)});
}
// Actions not yet taken.
size_t Pending();

enum class EventKind {
  DialogShown,    // a modal dialog after its initialisation (none when that ended it)
  DialogEnded,    // a modal dialog's run ended (`code`)
  WindowEnabled,  // a window's enabled state changed (`enabled`)
  MessageBox,     // a message box was shown
  SaveDialog,     // the save dialog was shown (`result` nonzero when a file was chosen)
  Ignored,        // an action that did not fit where it came (`text` says why)
  CapReached,     // the action cap ended a dialog
};

struct Item {
  int id;
  std::string text;
  unsigned icon;  // stock icon id shown by an icon item, 0 for none
};

struct Event {
  explicit Event(EventKind k = EventKind::Ignored) : kind(k) {}
  EventKind kind;
  HWND window = nullptr;  // the dialog, window or message box's owner
  HWND owner = nullptr;
  uint16_t templateId = 0;
  uint32_t style = 0;
  std::string caption;
  std::string text;  // message box text; Ignored: why
  RECT rect{};
  int repaint = -1;  // DialogShown: the repaint flag of the dialog's last move, -1: never moved
  std::vector<Item> items;  // DialogShown: every item in template order
  bool enabled = false;
  intptr_t code = 0;  // DialogEnded: the end code; MessageBox: its type
  // SaveDialog:
  std::vector<std::pair<std::string, std::string>> filters;
  uint32_t filterIndex = 0, flags = 0, maxFile = 0, maxFileTitle = 0;
  std::string initialFile;  // the name in the file buffer when the dialog was called
  std::string initialDir, defExt, path, title;  // path and title: what was returned
  bool hasTitle = false;                        // a title other than the default was given
  int result = 0;

  std::string describe() const;  // one line, for test diagnostics
};

std::vector<Event> Transcript();
void ClearTranscript();

// Empties the queue and the transcript, restores the screen size and the cap.
void Reset();

// Actions a modal run may take before every running dialog is ended (default 1000);
// counted since the last Reset or SetActionCap.
void SetActionCap(size_t cap);

// The screen size GetSystemMetrics reports (default 1024 x 768).
void SetScreenSize(int width, int height);

// Fault injection: the n-th dialog creation from now fails (1 = the next one); 0 = never.
void FailDialogCreation(int n);

// Checks the window registry; null when sound, else what is broken.
const char *ValidateWindows();
// Live windows of every thread (dialogs, their items and plain windows).
size_t WindowCount();

}  // namespace win::script
