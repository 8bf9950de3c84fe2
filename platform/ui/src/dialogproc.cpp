// Dialogs run by a dialog procedure: the control state the core does not keep (edit limits,
// checks, list box lines and selection, the focus, the default id, posted messages, the
// cursor), kept beside the core's registry under a lock of its own. That lock is taken
// before the core's, never the other way, and is never held while a procedure runs, so a
// procedure may send messages to its own dialog and controls.
#include <win/ui_dialogproc_test.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "state.h"

namespace win {
namespace ui {
namespace {

// Turns the core's events, queued test actions and a screen backend's calls into window messages
// for a dialog's procedure. The core's modal run calls ProcHandler, which registers the dialog and
// its controls on initialisation and forgets them on destruction; in between, SendMessageA routes
// a message either to the procedure or to controlMessage. Actions that alter a control do so
// first, then notify the procedure, then deliver what was posted. State needed around a procedure
// call is copied under the lock or looked up again afterwards, since the procedure may end its own
// dialog.
constexpr int kDefaultEditLimit = 30000;
// Bounds a procedure that posts to itself on each delivery: after 10000 messages deliverPosted
// returns and leaves the rest queued instead of looping for ever.
constexpr int kDeliveryCap = 10000;  // posted messages one action may deliver

struct Control {
  HWND dialog = nullptr;
  int id = 0;
  ItemKind kind = ItemKind::StaticText;
  uint32_t style = 0;
  // Not applied by controlMessage, which only stores and reports it; TypeText compares the text
  // length with it before adding a character.
  int limit = kDefaultEditLimit;
  bool checked = false;
  // Runs parallel to `data`: LB_ADDSTRING appends to both and LB_RESETCONTENT clears both, so an
  // index checked against lines.size() is used for either.
  std::vector<std::string> lines;
  std::vector<LPARAM> data;
  // -1 for no selection, otherwise an index into `lines`.
  int selection = -1;
  int extent = 0;
  int scroll = 0;
};

struct ProcDialog {
  DLGPROC proc = nullptr;
  // 0 means no default id: DM_GETDEFID then answers 0 and Enter falls back to IDOK.
  int defId = 0;
  std::vector<HWND> controls;  // template order
  HWND focusBefore = nullptr;  // restored when the dialog ends
};

struct ProcState {
  std::mutex lock;
  std::map<HWND, Control> controls;
  std::map<HWND, ProcDialog> dialogs;
  // One queue for all windows in posting order. deliverPosted takes only the messages whose window
  // is in `dialogs`; the others stay until PeekMessageA removes them.
  std::deque<MSG> posted;
  HWND focus = nullptr;
  // A cursor handle is the stock id cast to a pointer; it is compared and converted back by
  // CursorId and must not be dereferenced.
  HCURSOR cursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(IDC_ARROW));
};

ProcState &procState() {
  static ProcState *s = new ProcState();  // never destroyed, as the core's state
  return *s;
}

// Null tells the caller that the window is not a live procedure dialog; SendMessageA uses that to
// choose between the procedure and controlMessage.
DLGPROC procOf(HWND dialog) {
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.dialogs.find(dialog);
  return it == p.dialogs.end() ? nullptr : it->second.proc;
}

// Tells a control's dialog of a notification; no lock held.
void notify(HWND control, uint16_t code) {
  HWND dialog;
  int id;
  {
    // The dialog and id are copied out and the lock released before sending: the mutex is not
    // recursive, and SendMessageA takes it again. An unregistered control, for instance one whose
    // dialog has just gone, is passed over silently.
    ProcState &p = procState();
    std::lock_guard<std::mutex> g(p.lock);
    auto it = p.controls.find(control);
    if (it == p.controls.end()) return;
    dialog = it->second.dialog;
    id = it->second.id;
  }
  SendMessageA(dialog, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), code),
               reinterpret_cast<LPARAM>(control));
}

// 0 stands for "no notification"; SetFocus sends nothing for such kinds, so buttons gain and lose
// the focus silently.
uint16_t focusCode(ItemKind k, bool gained) {
  if (k == ItemKind::ListBox) return gained ? LBN_SETFOCUS : LBN_KILLFOCUS;
  if (k == ItemKind::Edit) return gained ? EN_SETFOCUS : EN_KILLFOCUS;
  return 0;
}

// Delivers the messages posted to dialogs of this layer, oldest first.
void deliverPosted() {
  for (int n = 0; n < kDeliveryCap; ++n) {
    MSG m{};
    {
      ProcState &p = procState();
      std::lock_guard<std::mutex> g(p.lock);
      // The search restarts from the front each time, because the procedure called below may have
      // posted more messages or ended a dialog, which would invalidate a kept iterator.
      auto it = p.posted.begin();
      while (it != p.posted.end() && !p.dialogs.count(it->hwnd)) ++it;
      if (it == p.posted.end()) return;
      m = *it;
      // Removed before it is sent, so a delivery nested inside the procedure, such as from a
      // dialog it opens, cannot deliver the same message twice.
      p.posted.erase(it);
    }
    SendMessageA(m.hwnd, m.message, m.wParam, m.lParam);
  }
}

// Mirrors a button's new kind into the core's window, which is what snapshotWindows hands to a
// screen backend.
void setCoreKind(HWND item, ItemKind kind) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (Window *w = find(s, item)) w->itemKind = kind;
}

bool isRadio(ItemKind k) { return k == ItemKind::AutoRadioButton; }

// Checks a radio button and clears the others of its group; lock held.
void checkInGroup(ProcState &p, HWND button) {
  // A group runs from the nearest item at or before the button that has WS_GROUP (or from the
  // first item) up to the next item with WS_GROUP. With items A (WS_GROUP), B, C and D (WS_GROUP),
  // a click on C gives at = 2 and first = 0; A and B are cleared, C is checked, and the loop stops
  // at D.
  Control &c = p.controls[button];
  auto d = p.dialogs.find(c.dialog);
  if (d == p.dialogs.end()) return;
  const std::vector<HWND> &all = d->second.controls;
  size_t at = 0;
  while (at < all.size() && all[at] != button) ++at;
  size_t first = at;
  while (first > 0 && !(p.controls[all[first]].style & WS_GROUP)) --first;
  for (size_t i = first; i < all.size(); ++i) {
    if (i > first && (p.controls[all[i]].style & WS_GROUP)) break;
    Control &o = p.controls[all[i]];
    // Other kinds of control inside the range keep their state.
    if (isRadio(o.kind)) o.checked = all[i] == button;
  }
}

// `handled` is false, with an answer of 0, when the window is not a registered control. The text
// messages return lengths without the terminator, and the list messages answer LB_ERR for an index
// outside the lines.
LRESULT controlMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, bool &handled) {
  ProcState &p = procState();
  std::unique_lock<std::mutex> g(p.lock);
  auto it = p.controls.find(window);
  handled = it != p.controls.end();
  if (!handled) return 0;
  Control &c = it->second;
  // Going through the signed type makes a wParam of -1 the index -1, which fails the range check
  // rather than becoming a huge index.
  int index = static_cast<int>(static_cast<intptr_t>(wParam));
  bool inRange = index >= 0 && static_cast<size_t>(index) < c.lines.size();
  try {
    switch (message) {
      case EM_LIMITTEXT:
        // Zero or a value above 0x7FFFFFFE selects the default: a limit of 0 becomes 30000, while
        // 12 stays 12.
        c.limit = wParam == 0 || wParam > 0x7FFFFFFE ? kDefaultEditLimit : static_cast<int>(wParam);
        return 0;
      case EM_GETLIMITTEXT: return c.limit;
      case BM_GETCHECK: return c.checked ? BST_CHECKED : BST_UNCHECKED;
      case BM_SETCHECK:
        // Sets this button alone. Clearing the others of a radio group happens in checkInGroup, on
        // a click.
        c.checked = wParam == BST_CHECKED;
        return 0;
      case BM_SETSTYLE: {
        ItemKind k = (wParam & 0xF) == BS_DEFPUSHBUTTON ? ItemKind::DefPushButton : ItemKind::PushButton;
        // Only push buttons change between plain and default; a radio button or list box is left
        // as it is. The dialog's defId is untouched too, so moving the Enter key's target takes
        // DM_SETDEFID as well.
        if (c.kind != ItemKind::PushButton && c.kind != ItemKind::DefPushButton) return 0;
        c.kind = k;
        // `c` must not be used past this point, since without the lock another thread could remove
        // the control.
        g.unlock();
        setCoreKind(window, k);
        return 0;
      }
      case LB_ADDSTRING: {
        if (!lParam) return LB_ERR;
        c.lines.emplace_back(reinterpret_cast<const char *>(lParam));
        c.data.push_back(0);
        return static_cast<LRESULT>(c.lines.size() - 1);
      }
      case LB_RESETCONTENT:
        c.lines.clear();
        c.data.clear();
        c.selection = -1;
        return 0;
      case LB_SETCURSEL:
        // An index out of range, -1 included, clears the selection and answers LB_ERR. No
        // LBN_SELCHANGE is sent from here; the user actions send it themselves, so a procedure
        // setting the selection does not notify itself.
        c.selection = inRange ? index : -1;
        return inRange ? index : LB_ERR;
      case LB_GETCURSEL: return c.selection >= 0 ? c.selection : LB_ERR;
      case LB_GETTEXTLEN: return inRange ? static_cast<LRESULT>(c.lines[index].size()) : LB_ERR;
      case LB_GETTEXT:
        if (!inRange || !lParam) return LB_ERR;
        // Copies the terminator too, so the caller's buffer needs LB_GETTEXTLEN + 1 bytes: "abc"
        // writes 4 bytes and answers 3.
        std::memcpy(reinterpret_cast<char *>(lParam), c.lines[index].c_str(), c.lines[index].size() + 1);
        return static_cast<LRESULT>(c.lines[index].size());
      case LB_GETCOUNT: return static_cast<LRESULT>(c.lines.size());
      case LB_GETHORIZONTALEXTENT: return c.extent;
      case LB_SETHORIZONTALEXTENT:
        c.extent = static_cast<int>(wParam & 0x7FFFFFFF);
        return 0;
      case LB_GETITEMDATA: return inRange ? c.data[index] : LB_ERR;
      case LB_SETITEMDATA:
        if (!inRange) return LB_ERR;
        c.data[index] = lParam;
        return 0;
      case WM_HSCROLL:
        // The scroll code is in the low word of wParam. SB_TOP returns to 0, SB_LINERIGHT moves
        // one step, and other codes change nothing.
        if ((wParam & 0xFFFF) == SB_TOP) c.scroll = 0;
        if ((wParam & 0xFFFF) == SB_LINERIGHT) ++c.scroll;
        return 0;
      default: return 0;
    }
  } catch (...) {
    return LB_ERR;  // exhaustion: the list stays as it was
  }
}

// The item handles of a dialog in template order; lock of the core taken here.
std::vector<HWND> itemsOf(HWND dialog) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *d = find(s, dialog);
  return d ? d->items : std::vector<HWND>{};
}

// Adapts the core's handler interface to a dialog procedure. It keeps the template by reference
// and lives on the stack of DialogBoxParamA, so both must last for the whole modal run.
class ProcHandler : public DialogHandler {
 public:
  ProcHandler(const DialogTemplate &tpl, DLGPROC proc, LPARAM param) : tpl_(tpl), proc_(proc), param_(param) {}

  BOOL OnInitDialog(HWND dialog) override {
    HWND first = nullptr;
    try {
      // Fetched before this layer's lock is taken; itemsOf locks the core for itself and returns a
      // copy.
      std::vector<HWND> items = itemsOf(dialog);
      ProcState &p = procState();
      std::lock_guard<std::mutex> g(p.lock);
      ProcDialog d;
      d.proc = proc_;
      d.focusBefore = p.focus;
      // Pairs the core's items with the template's by position, stopping at the shorter of the
      // two.
      for (size_t i = 0; i < items.size() && i < tpl_.itemCount; ++i) {
        const DialogItem &it = tpl_.items[i];
        Control c;
        c.dialog = dialog;
        c.id = it.id;
        c.kind = it.kind;
        c.style = it.style;
        p.controls[items[i]] = std::move(c);
        d.controls.push_back(items[i]);
        // The first default button with a nonzero id wins; later ones do not replace it.
        if (!d.defId && it.kind == ItemKind::DefPushButton) d.defId = it.id;
        // Push buttons count as tab stops even without WS_TABSTOP; other kinds need the style.
        bool tabStop = (it.style & WS_TABSTOP) || it.kind == ItemKind::PushButton || it.kind == ItemKind::DefPushButton;
        if (!first && tabStop) first = items[i];
      }
      p.dialogs[dialog] = std::move(d);
    } catch (...) {
      // The lock guard belongs to the try block, so the lock is already free here. The run ends
      // with -1 and the procedure never receives WM_INITDIALOG.
      EndDialog(dialog, -1);
      return FALSE;
    }
    // Registration must come first: the procedure usually fills its controls while handling this
    // message, and SendMessageA finds them only once they are in the maps.
    LRESULT r = proc_(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param_);
    // A procedure that sets the focus itself answers FALSE, and its choice is then kept.
    if (r && first) SetFocus(first);
    deliverPosted();
    return r ? TRUE : FALSE;
  }

  void OnCommand(HWND dialog, int id) override {
    // For an id without a control, such as Escape in a dialog with no IDCANCEL button, lParam
    // carries a null handle.
    SendMessageA(dialog, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    deliverPosted();
  }

  void OnDestroy(HWND dialog) override {
    ProcState &p = procState();
    std::lock_guard<std::mutex> g(p.lock);
    auto d = p.dialogs.find(dialog);
    if (d == p.dialogs.end()) return;
    bool hadFocus = false;
    for (HWND c : d->second.controls) {
      hadFocus = hadFocus || p.focus == c;
      p.controls.erase(c);
    }
    // The focus goes back to the earlier control only if that is still registered, otherwise to
    // nothing. This happens without notifications, and only when the focus was in the dialog being
    // destroyed.
    if (hadFocus || p.focus == dialog) p.focus = p.controls.count(d->second.focusBefore) ? d->second.focusBefore : nullptr;
    p.dialogs.erase(d);
    // Drops undelivered messages, so none can reach a later dialog that might get the same handle.
    for (auto it = p.posted.begin(); it != p.posted.end();)
      it = it->hwnd == dialog ? p.posted.erase(it) : it + 1;
  }

 private:
  const DialogTemplate &tpl_;
  DLGPROC proc_;
  LPARAM param_;
};

// Runs one user action on the running dialog, then what it posted.
void userAction(std::function<void(HWND)> act) {
  script::Inspect([act = std::move(act)](HWND dialog) {
    act(dialog);
    deliverPosted();
  });
}

const char *kindName(ItemKind k) {
  switch (k) {
    case ItemKind::PushButton: return "button";
    case ItemKind::DefPushButton: return "default-button";
    case ItemKind::StaticText: return "static";
    case ItemKind::BlackFrame: return "frame";
    case ItemKind::Icon: return "icon";
    case ItemKind::Edit: return "edit";
    case ItemKind::ListBox: return "listbox";
    case ItemKind::AutoRadioButton: return "radio";
  }
  return "?";
}

}  // namespace
}  // namespace ui

using namespace ui;

intptr_t DialogBoxParamA(HMODULE module, const DialogTemplate *tpl, HWND owner, DLGPROC proc,
                         LPARAM param) {
  if (!tpl || !proc) return -1;
  ProcHandler handler(*tpl, proc, param);
  return DialogBoxIndirectParamA(module, tpl, owner, handler, param);
}

LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (DLGPROC proc = procOf(window)) {
    LRESULT r = proc(window, message, wParam, lParam);
    // A nonzero answer means the procedure handled the message, so the defaults below are skipped.
    if (r) return r;
    ProcState &p = procState();
    if (message == DM_GETDEFID || message == DM_SETDEFID) {
      std::lock_guard<std::mutex> g(p.lock);
      // Looked up again because the procedure just called may have ended the dialog.
      auto it = p.dialogs.find(window);
      if (it == p.dialogs.end()) return 0;
      if (message == DM_SETDEFID) {
        it->second.defId = static_cast<int>(wParam & 0xFFFF);
        return TRUE;
      }
      // The id is in the low word and DC_HASDEFID in the high word, so a default id of 1 answers
      // 0x534B0001. The marker lets the caller tell a real answer from 0.
      return it->second.defId ? static_cast<LRESULT>(MakeWParam(static_cast<unsigned>(it->second.defId), DC_HASDEFID)) : 0;
    }
    // Windows uses the low four bits of a system command internally, so they are masked off:
    // 0xF063 still counts as SC_CLOSE.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE)
      SendMessageA(window, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
    return 0;
  }
  bool handled = false;
  return controlMessage(window, message, wParam, lParam, handled);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, uint32_t message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return FALSE;
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  try {
    p.posted.push_back(MSG{window, message, wParam, lParam});
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

BOOL PeekMessageA(MSG *msg, HWND window, uint32_t min, uint32_t max, unsigned remove) {
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  for (auto it = p.posted.begin(); it != p.posted.end();) {
    // Messages to dead windows are dropped as the scan meets them, whatever filter was given.
    if (!IsWindow(it->hwnd)) {
      it = p.posted.erase(it);
      continue;
    }
    bool inRange = (min == 0 && max == 0) || (it->message >= min && it->message <= max);
    if ((!window || it->hwnd == window) && inRange) {
      if (msg) *msg = *it;
      // Without PM_REMOVE the message stays queued, and the next call with the same filter finds
      // it again. `msg` may be null to test only for presence.
      if (remove & PM_REMOVE) p.posted.erase(it);
      return TRUE;
    }
    ++it;
  }
  return FALSE;
}

BOOL CheckDlgButton(HWND dialog, int id, unsigned check) {
  // The handle is resolved before the lock is taken; an id that has no control makes the call
  // answer FALSE.
  HWND item = GetDlgItem(dialog, id);
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.controls.find(item);
  if (!item || it == p.controls.end()) return FALSE;
  it->second.checked = check == BST_CHECKED;
  return TRUE;
}

unsigned IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.controls.find(item);
  return item && it != p.controls.end() && it->second.checked ? BST_CHECKED : BST_UNCHECKED;
}

HWND SetFocus(HWND window) {
  HWND old;
  ItemKind oldKind = ItemKind::StaticText, newKind = ItemKind::StaticText;
  {
    ProcState &p = procState();
    std::lock_guard<std::mutex> g(p.lock);
    auto c = p.controls.find(window);
    // A handle this layer does not know leaves the focus alone and answers null. A null window is
    // accepted and clears the focus.
    if (window && c == p.controls.end() && !p.dialogs.count(window)) return nullptr;
    old = p.focus;
    // Setting the focus where it already is sends no notifications.
    if (old == window) return old;
    // The new focus is stored before either side is notified, so GetFocus called from an
    // LBN_KILLFOCUS handler already answers the new window.
    p.focus = window;
    if (auto o = p.controls.find(old); o != p.controls.end()) oldKind = o->second.kind;
    if (c != p.controls.end()) newKind = c->second.kind;
  }
  if (uint16_t code = focusCode(oldKind, false)) notify(old, code);
  if (uint16_t code = focusCode(newKind, true)) notify(window, code);
  return old;
}

HWND GetFocus() {
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  return p.focus;
}

int GetScrollPos(HWND window, int bar) {
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  auto it = p.controls.find(window);
  return bar == SB_HORZ && it != p.controls.end() ? it->second.scroll : 0;
}

HCURSOR LoadCursorA(HMODULE module, unsigned id) {
  // Only the two stock ids are known; a module handle or another id answers null.
  if (module || (id != IDC_ARROW && id != IDC_WAIT)) return nullptr;
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
}

HCURSOR SetCursor(HCURSOR cursor) {
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  HCURSOR old = p.cursor;
  p.cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  ProcState &p = procState();
  std::lock_guard<std::mutex> g(p.lock);
  return p.cursor;
}

unsigned CursorId(HCURSOR cursor) {
  auto id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(cursor));
  return id == IDC_ARROW || id == IDC_WAIT ? id : 0;
}

BOOL GetWindowTextMetrics(HWND window, TEXTMETRICA *metrics) {
  if (!metrics || !IsWindow(window)) return FALSE;
  *metrics = TEXTMETRICA{16, 7, 14};
  return TRUE;
}

namespace script {

void TypeText(int id, std::string text) {
  ui::userAction([id, text = std::move(text)](HWND dialog) {
    HWND edit = GetDlgItem(dialog, id);
    if (!edit) return;
    SetFocus(edit);
    for (char ch : text) {
      // Limit and text are read afresh for each character, because the EN_CHANGE handler may have
      // changed both. With a limit of 3, typing "abcd" into an empty edit sends three EN_CHANGE
      // and drops the "d".
      LRESULT limit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
      int length = GetWindowTextLengthA(edit);
      if (limit > 0 && length >= limit) continue;  // the edit refuses the character
      // One byte more than the length, for the terminator GetWindowTextA writes; the resize below
      // takes it off again before the character is appended.
      std::string now(static_cast<size_t>(length) + 1, '\0');
      GetWindowTextA(edit, now.data(), length + 1);
      now.resize(static_cast<size_t>(length));
      now.push_back(ch);
      SetWindowTextA(edit, now.c_str());
      ui::notify(edit, EN_CHANGE);
    }
  });
}

void Click(int id) {
  ui::userAction([id](HWND dialog) {
    HWND item = GetDlgItem(dialog, id);
    if (!item || !IsWindowEnabled(item)) return;
    SetFocus(item);
    {
      // The radio is checked before BN_CLICKED, so the procedure reads the new state with
      // IsDlgButtonChecked. The block ends first because notify needs the lock.
      ui::ProcState &p = ui::procState();
      std::lock_guard<std::mutex> g(p.lock);
      auto it = p.controls.find(item);
      if (it != p.controls.end() && ui::isRadio(it->second.kind)) ui::checkInGroup(p, item);
    }
    ui::notify(item, BN_CLICKED);
  });
}

void Focus(int id) {
  ui::userAction([id](HWND dialog) {
    if (HWND item = GetDlgItem(dialog, id)) SetFocus(item);
  });
}

void SelectLine(int id, int line) {
  ui::userAction([id, line](HWND dialog) {
    HWND list = GetDlgItem(dialog, id);
    if (!list) return;
    SetFocus(list);
    // Selecting the line that is already selected notifies again; a line out of range clears the
    // selection and sends nothing.
    if (SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0) != LB_ERR) ui::notify(list, LBN_SELCHANGE);
  });
}

void DoubleClickLine(int id, int line) {
  ui::userAction([id, line](HWND dialog) {
    HWND list = GetDlgItem(dialog, id);
    if (!list) return;
    SetFocus(list);
    if (SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0) == LB_ERR) return;
    // The selection change comes first, so a procedure that tracks the line is up to date when
    // LBN_DBLCLK arrives. If this first notification ends the dialog, notify no longer finds the
    // list and the second is dropped.
    ui::notify(list, LBN_SELCHANGE);
    ui::notify(list, LBN_DBLCLK);
  });
}

void Enter() {
  ui::userAction([](HWND dialog) {
    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // The high word is checked before the low word is taken as an id: 0x534B0002 presses id 2,
    // while an answer of 0 presses IDOK.
    int id = (static_cast<uintptr_t>(def) >> 16) == DC_HASDEFID ? static_cast<int>(def & 0xFFFF) : IDOK;
    SendMessageA(dialog, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  });
}

void SysCommand(unsigned code) {
  ui::userAction([code](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, code, 0); });
}

std::string DescribeDialog(HWND dialog) {
  char caption[256];
  GetWindowTextA(dialog, caption, sizeof caption);
  std::string out = std::string("dialog \"") + caption + "\"\n";
  ui::ProcState &p = ui::procState();
  // Held across the core's text calls, which fits the lock order; sending a message from here
  // would deadlock. A dialog without a procedure yields only its caption line.
  std::lock_guard<std::mutex> g(p.lock);
  auto d = p.dialogs.find(dialog);
  if (d == p.dialogs.end()) return out;
  for (HWND h : d->second.controls) {
    const ui::Control &c = p.controls[h];
    int n = GetWindowTextLengthA(h);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(h, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    // A focused default button reads, for example: [1] default-button "OK" default-id focus.
    out += "  [" + std::to_string(c.id) + "] " + ui::kindName(c.kind);
    if (!text.empty()) out += " \"" + text + "\"";
    if (ui::isRadio(c.kind)) out += c.checked ? " (checked)" : " (unchecked)";
    if (c.id == d->second.defId) out += " default-id";
    if (p.focus == h) out += " focus";
    if (c.kind == ItemKind::ListBox) {
      out += " lines=" + std::to_string(c.lines.size()) + " selection=" + std::to_string(c.selection) +
             " extent=" + std::to_string(c.extent);
      out += "\n";
      for (size_t i = 0; i < c.lines.size(); ++i)
        out += std::string("      ") + (static_cast<int>(i) == c.selection ? "> " : "  ") + c.lines[i] + "\n";
      // A list box has already ended its own line and printed its contents, so the shared line end
      // below is skipped.
      continue;
    }
    out += "\n";
  }
  return out;
}

}  // namespace script

}  // namespace win

// ---- A person's actions, for a screen backend ------------------------------------------
// The same steps as the scripted actions above, done at once on the running dialog.
namespace win::ui {

bool isProcDialog(HWND dialog) { return procOf(dialog) != nullptr; }

// Changes no text itself: the new text must already be in the core's window, as the procedure
// reads it from there.
void personTyped(HWND edit) {
  notify(edit, EN_CHANGE);
  deliverPosted();
}

void personClicked(HWND item) {
  // A click on a disabled control does nothing at all: no focus change, no notification, no
  // delivery.
  if (!IsWindowEnabled(item)) return;
  SetFocus(item);
  {
    ProcState &p = procState();
    std::lock_guard<std::mutex> g(p.lock);
    auto it = p.controls.find(item);
    if (it != p.controls.end() && isRadio(it->second.kind)) checkInGroup(p, item);
  }
  notify(item, BN_CLICKED);
  deliverPosted();
}

void personFocused(HWND item) {
  SetFocus(item);
  deliverPosted();
}

void personSelected(HWND list, int line, bool doubleClick) {
  SetFocus(list);
  // As in SelectLine, a line out of range notifies nobody; posted messages are still delivered,
  // since the focus change may have caused some.
  if (SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0) != LB_ERR) {
    notify(list, LBN_SELCHANGE);
    if (doubleClick) notify(list, LBN_DBLCLK);
  }
  deliverPosted();
}

}  // namespace win::ui
