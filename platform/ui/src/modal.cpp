// Modal runs: dialogs from templates, the message box and the common save dialog. Each run
// disables its owner first when the owner is enabled (a dialog's initialisation already
// sees it disabled) and re-enables it at the end only when this run disabled it; the
// user's actions come from the scripted backend's queue.
#include <cstring>
#include <new>

#include "backend.h"
#include "state.h"

namespace win {
namespace ui {
namespace {

using script::Action;
using script::ActionKind;
using script::Event;
using script::EventKind;

enum class Taker { Dialog, MessageBox, SaveDialog };
enum class Outcome { Take, Default, Cap };

void record(State &s, Event e) {
  try {
    s.transcript.push_back(std::move(e));
  } catch (...) {
    // The transcript is a record only; losing an entry changes no window.
  }
}

void recordIgnored(State &s, HWND window, const char *why) {
  Event e{EventKind::Ignored};
  e.window = window;
  e.text = why;
  record(s, std::move(e));
}

bool fits(Taker t, ActionKind k) {
  if (k == ActionKind::Inspect) return true;
  switch (t) {
    case Taker::Dialog:
      return k == ActionKind::Press || k == ActionKind::Escape || k == ActionKind::CloseBox;
    case Taker::MessageBox:
      return k == ActionKind::MessageBoxOk;
    case Taker::SaveDialog:
      return k == ActionKind::SaveAs || k == ActionKind::CancelSave;
  }
  return false;
}

// The next action for a run of kind `t`. A dialog drops (and records) actions meant for a
// message box or a save dialog; those two take their default and leave a dialog's action
// where it is.
Outcome next(State &s, Taker t, HWND window, Action &out) {
  std::lock_guard<std::mutex> g(s.lock);
  for (;;) {
    if (s.taken >= s.cap) return Outcome::Cap;
    ++s.taken;
    if (s.queue.empty()) return Outcome::Default;
    if (fits(t, s.queue.front().kind)) {
      out = std::move(s.queue.front());
      s.queue.pop_front();
      return Outcome::Take;
    }
    if (t != Taker::Dialog) return Outcome::Default;
    s.queue.pop_front();
    recordIgnored(s, window, "action for a message box or save dialog while a dialog runs");
  }
}

void runInspection(const Action &a, HWND window) {
  if (!a.inspect) return;
  try {
    a.inspect(window);
  } catch (...) {
    // Test code; nothing of it may unwind through a modal run.
  }
}

// Disables an enabled owner for a run; whether this call disabled it.
bool disableOwner(State &s, HWND owner) {
  Window *w = find(s, owner);
  return w && !setEnabled(s, *w, owner, false);
}

void reenableOwner(State &s, HWND owner, bool disabledByUs) {
  if (!disabledByUs) return;
  if (Window *w = find(s, owner)) setEnabled(s, *w, owner, true);
}

bool isButton(ItemKind k) { return k == ItemKind::PushButton || k == ItemKind::DefPushButton; }

uint32_t itemStyle(const DialogItem &item) {
  uint32_t style = WS_CHILD | WS_VISIBLE | item.style;
  if (isButton(item.kind)) style |= WS_TABSTOP;
  return style;
}

// Dialog units to pixels by the base units of the template's font.
struct Units {
  int x = 6, y = 13;  // the headless backend's, those of DluToPixelsX and DluToPixelsY
  int px(int du) const { return du * x / 4; }
  int py(int du) const { return du * y / 8; }
};

// Creates the dialog window and its items; lock held. Throws on exhaustion.
HWND createDialog(State &s, const DialogTemplate &tpl, HWND owner, LPARAM param, const Units &u) {
  int clientWidth = u.px(tpl.cx), clientHeight = u.py(tpl.cy);
  int width = clientWidth + 2 * kFrameWidth;
  int height = clientHeight + 2 * kFrameWidth + ((tpl.style & WS_CAPTION) ? kCaptionHeight : 0);
  int x = u.px(tpl.x), y = u.py(tpl.y);
  if (Window *o = find(s, owner)) {
    x += o->rect.left;
    y += o->rect.top;
  }
  Window d;
  d.kind = WindowKind::Dialog;
  d.owner = owner;
  d.text = tpl.caption ? tpl.caption : "";
  d.style = tpl.style;
  d.rect = RECT{x, y, x + width, y + height};
  d.templateId = tpl.id;
  d.running = true;
  d.param = param;
  HWND dialog = create(s, std::move(d));
  try {
    std::vector<HWND> items;
    items.reserve(tpl.itemCount);
    for (size_t i = 0; i < tpl.itemCount; ++i) {
      const DialogItem &it = tpl.items[i];
      Window w;
      w.kind = WindowKind::Item;
      w.parent = dialog;
      w.text = it.text ? it.text : "";
      w.style = itemStyle(it);
      int ix = u.px(it.x), iy = u.py(it.y);
      w.rect = RECT{ix, iy, ix + u.px(it.cx), iy + u.py(it.cy)};
      w.controlId = it.id;
      w.itemKind = it.kind;
      items.push_back(create(s, std::move(w)));
      find(s, dialog)->items = items;
    }
  } catch (...) {
    destroy(s, dialog);
    throw;
  }
  return dialog;
}

Event shownEvent(State &s, HWND dialog) {
  Event e{EventKind::DialogShown};
  Window *d = find(s, dialog);
  if (!d) return e;
  e.window = dialog;
  e.owner = d->owner;
  e.templateId = d->templateId;
  e.style = d->style;
  e.caption = d->text;
  e.rect = d->rect;
  e.repaint = d->repaint;
  e.enabled = d->enabled;
  for (HWND h : d->items)
    if (Window *w = find(s, h)) e.items.push_back({w->controlId, w->text, w->icon});
  return e;
}

// The command an action stands for in `dialog`, or 0 when the dialog takes no input now
// (recorded). Lock held.
int commandFor(State &s, HWND dialog, const Action &a) {
  Window *d = find(s, dialog);
  if (!d) return 0;
  if (!d->enabled) {
    recordIgnored(s, dialog, "input to a disabled dialog");
    return 0;
  }
  if (a.kind != ActionKind::Press) return IDCANCEL;
  for (HWND h : d->items) {
    Window *w = find(s, h);
    if (!w || w->controlId != a.id) continue;
    if (isButton(w->itemKind) && w->enabled && w->visible) return a.id;
    break;
  }
  recordIgnored(s, dialog, "press of a control that is no enabled button");
  return 0;
}

// With the queue empty the user presses the default button (or cancels without one).
Action defaultAction(State &s, HWND dialog) {
  std::lock_guard<std::mutex> g(s.lock);
  if (Window *d = find(s, dialog))
    for (HWND h : d->items)
      if (Window *w = find(s, h); w && w->itemKind == ItemKind::DefPushButton)
        return Action{ActionKind::Press, w->controlId, {}, {}};
  return Action{ActionKind::Escape, 0, {}, {}};
}

}  // namespace
}  // namespace ui

using namespace ui;

BOOL DialogHandler::OnInitDialog(HWND) { return TRUE; }

void DialogHandler::OnCommand(HWND dialog, int id) {
  if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
}

void DialogHandler::OnDestroy(HWND) {}

intptr_t DialogBoxIndirectParamA(HMODULE, const DialogTemplate *tpl, HWND owner,
                                 DialogHandler &handler, LPARAM param) {
  if (!tpl || (tpl->itemCount && !tpl->items)) return -1;
  State &s = state();
  HWND dialog = nullptr;
  bool ownerDisabled = false;
  Backend *screen = screenBackend();
  Units units;
  if (screen) screen->baseUnits(*tpl, units.x, units.y);
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (owner && !find(s, owner)) return -1;
    if (s.failCreation > 0 && --s.failCreation == 0) return -1;
    ownerDisabled = disableOwner(s, owner);
    try {
      dialog = createDialog(s, *tpl, owner, param, units);
    } catch (...) {
      reenableOwner(s, owner, ownerDisabled);
      return -1;
    }
  }
  handler.OnInitDialog(dialog);
  {
    // A dialog ended by its own initialisation is never shown.
    std::lock_guard<std::mutex> g(s.lock);
    Window *d = find(s, dialog);
    if (d && !d->ended) record(s, shownEvent(s, dialog));
  }
  if (screen && !runEnded(dialog))
    screen->runDialog(dialog, [&](int id) { handler.OnCommand(dialog, id); });
  while (!screen) {
    {
      std::lock_guard<std::mutex> g(s.lock);
      Window *d = find(s, dialog);
      if (!d || d->ended) break;
    }
    Action a;
    Outcome o = next(s, Taker::Dialog, dialog, a);
    if (o == Outcome::Cap) {
      std::lock_guard<std::mutex> g(s.lock);
      if (Window *d = find(s, dialog)) {
        d->ended = true;
        d->endCode = IDCANCEL;
      }
      Event e{EventKind::CapReached};
      e.window = dialog;
      record(s, std::move(e));
      break;
    }
    if (o == Outcome::Default) a = defaultAction(s, dialog);
    if (a.kind == ActionKind::Inspect) {
      runInspection(a, dialog);
      continue;
    }
    int command;
    {
      std::lock_guard<std::mutex> g(s.lock);
      command = commandFor(s, dialog, a);
    }
    if (command) handler.OnCommand(dialog, command);
  }
  handler.OnDestroy(dialog);
  std::unique_lock<std::mutex> g(s.lock);
  intptr_t code = 0;
  if (Window *d = find(s, dialog)) {
    code = d->endCode;
    owner = d->owner;  // null when the owner was destroyed meanwhile
  }
  reenableOwner(s, owner, ownerDisabled);
  destroy(s, dialog);
  Event e{EventKind::DialogEnded};
  e.window = dialog;
  e.code = code;
  record(s, std::move(e));
  g.unlock();
  if (screen) screen->refresh();
  return code;
}

bool ui::runEnded(HWND dialog) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *d = find(s, dialog);
  return !d || d->ended;
}

BOOL EndDialog(HWND dialog, intptr_t code) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *d = find(s, dialog);
  if (!d || !d->running) return FALSE;
  if (!d->ended) {
    d->ended = true;
    d->endCode = code;
  }
  return TRUE;
}

LPARAM GetDialogParam(HWND dialog) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *d = find(s, dialog);
  return d && d->kind == WindowKind::Dialog ? d->param : 0;
}

int MessageBoxA(HWND owner, const char *text, const char *caption, unsigned type) {
  State &s = state();
  Backend *screen = screenBackend();
  HWND box;
  bool ownerDisabled;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (owner && !find(s, owner)) return 0;
    try {
      Window w;
      w.kind = WindowKind::MessageBox;
      w.owner = owner;
      w.text = caption ? caption : "Error";
      w.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
      box = create(s, std::move(w));
      Event e{EventKind::MessageBox};
      e.window = box;
      e.owner = owner;
      e.caption = caption ? caption : "Error";
      e.text = text ? text : "";
      e.code = type;
      s.transcript.push_back(std::move(e));
    } catch (...) {
      return 0;
    }
    ownerDisabled = disableOwner(s, owner);
  }
  if (screen) {
    try {
      screen->messageBox(box, owner, text ? text : "", caption ? caption : "Error", type);
    } catch (...) {
      // Shown or not, the box is over; the owner is enabled again below.
    }
  }
  while (!screen) {
    Action a;
    if (next(s, Taker::MessageBox, box, a) != Outcome::Take) break;
    if (a.kind != ActionKind::Inspect) break;
    runInspection(a, box);
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    reenableOwner(s, owner, ownerDisabled && find(s, owner));
    destroy(s, box);
  }
  if (screen) screen->refresh();
  return IDOK;
}

BOOL GetSaveFileNameA(OPENFILENAMEA *ofn) {
  if (!ofn || !ofn->file || ofn->maxFile == 0) return FALSE;
  State &s = state();
  Backend *screen = screenBackend();
  HWND owner = ofn->owner;
  HWND box;
  bool ownerDisabled;
  Event e{EventKind::SaveDialog};
  try {
    std::lock_guard<std::mutex> g(s.lock);
    if (owner && !find(s, owner)) return FALSE;
    for (const char *p = ofn->filter; p && *p;) {
      std::string description = p;
      p += description.size() + 1;
      if (!*p) break;
      std::string pattern = p;
      p += pattern.size() + 1;
      e.filters.emplace_back(std::move(description), std::move(pattern));
    }
    e.owner = owner;
    e.initialFile.assign(ofn->file, strnlen(ofn->file, ofn->maxFile));
    e.filterIndex = ofn->filterIndex;
    e.flags = ofn->flags;
    e.maxFile = ofn->maxFile;
    e.maxFileTitle = ofn->fileTitle ? ofn->maxFileTitle : 0;
    e.initialDir = ofn->initialDir ? ofn->initialDir : "";
    e.defExt = ofn->defExt ? ofn->defExt : "";
    e.hasTitle = ofn->title != nullptr;
    e.caption = ofn->title ? ofn->title : "Save As";
    Window w;
    w.kind = WindowKind::SaveDialog;
    w.owner = owner;
    w.text = e.caption;
    w.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    box = create(s, std::move(w));
    e.window = box;
    ownerDisabled = disableOwner(s, owner);
  } catch (...) {
    return FALSE;
  }
  std::string chosen;
  bool saved = false;
  if (screen) {
    try {
      SaveRequest request;
      request.owner = owner;
      request.filters = e.filters;
      request.filterIndex = e.filterIndex;
      request.initialFile = e.initialFile;
      request.initialDir = e.initialDir;
      request.defExt = e.defExt;
      request.title = e.caption;
      request.flags = e.flags;
      saved = screen->chooseSaveFile(box, request, chosen) && !chosen.empty();
    } catch (...) {
      saved = false;  // as a cancelled dialog
    }
  }
  while (!screen) {
    Action a;
    if (next(s, Taker::SaveDialog, box, a) != Outcome::Take) break;
    if (a.kind == ActionKind::Inspect) {
      runInspection(a, box);
      continue;
    }
    if (a.kind == ActionKind::SaveAs && !a.path.empty()) {
      chosen = std::move(a.path);
      saved = true;
    }
    break;
  }
  std::unique_lock<std::mutex> g(s.lock);
  BOOL result = FALSE;
  try {
    if (saved) {
      std::string full = chosen;
      if (full[0] != '/' && !e.initialDir.empty()) full = e.initialDir + "/" + full;
      size_t slash = full.rfind('/');
      std::string title = slash == std::string::npos ? full : full.substr(slash + 1);
      if (title.find('.') == std::string::npos && !e.defExt.empty()) {
        title += "." + e.defExt;
        full += "." + e.defExt;
      }
      bool titleFits = !ofn->fileTitle || ofn->maxFileTitle == 0 || title.size() < ofn->maxFileTitle;
      if (!title.empty() && full.size() < ofn->maxFile && titleFits) {
        std::memcpy(ofn->file, full.c_str(), full.size() + 1);
        if (ofn->fileTitle && ofn->maxFileTitle)
          std::memcpy(ofn->fileTitle, title.c_str(), title.size() + 1);
        e.path = full;
        e.title = title;
        result = TRUE;
      } else {
        e.text = "the chosen name does not fit the caller's buffers";
      }
    }
  } catch (...) {
    result = FALSE;
  }
  e.result = result;
  record(s, std::move(e));
  reenableOwner(s, owner, ownerDisabled && find(s, owner));
  destroy(s, box);
  g.unlock();
  if (screen) screen->refresh();
  return result;
}

}  // namespace win
