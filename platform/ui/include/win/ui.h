// Windows and dialogs: the part of the Windows window service that the libraries' dialogs
// rely on. The core holds the whole state of every window (thread, owner, enabled, rect,
// text, style, items, icon), so a dialog behaves the same whichever backend shows it: the
// scripted headless one of win/ui_script.h, which takes the user's actions from a queue and
// never blocks, or a GTK 3 one for a person (GetUiBackendName). Window handles are opaque ids, checked
// against the registry on every call (a stale or made-up handle fails, it is never
// dereferenced). Dialog templates are plain data that a library registers for its module
// at load. All state is created on first use, so load-time constructors may call in.
#pragma once
#include <cstddef>
#include <cstdint>

#include <win/module.h>

namespace win {

struct WindowHandle;
using HWND = WindowHandle *;  // opaque id, never dereferenced
struct IconHandle;
using HICON = IconHandle *;  // a stock icon's id
using BOOL = int32_t;
using LPARAM = intptr_t;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// ---- Styles and ids ------------------------------------------------------------------------

constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_VSCROLL = 0x00200000u;
constexpr uint32_t WS_HSCROLL = 0x00100000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_TABSTOP = 0x00010000u;
constexpr uint32_t DS_SYSMODAL = 0x0002u;
constexpr uint32_t DS_SETFONT = 0x0040u;
constexpr uint32_t DS_MODALFRAME = 0x0080u;
constexpr uint32_t ES_MULTILINE = 0x0004u;
constexpr uint32_t ES_READONLY = 0x0800u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Stock icons of LoadIconA(nullptr, id).
constexpr unsigned IDI_HAND = 32513;         // stop
constexpr unsigned IDI_EXCLAMATION = 32515;  // exclamation
constexpr unsigned IDI_ASTERISK = 32516;     // information

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr unsigned MB_OK = 0x0000;

// Common save-dialog options.
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x0002;
constexpr uint32_t OFN_HIDEREADONLY = 0x0004;

// ---- Dialog templates ----------------------------------------------------------------------

enum class ItemKind : uint8_t {
  PushButton,
  DefPushButton,  // the default button: Enter presses it
  StaticText,     // left-aligned text
  BlackFrame,
  Icon,  // shows the icon set with SetDlgItemIcon; `iconResource` names its template icon
  Edit,
  ListBox,          // lines of text with a selection (win/ui_dialogproc.h drives it)
  AutoRadioButton,  // checked by a click, clearing the others of its group
};

struct DialogItem {
  int id;
  ItemKind kind;
  const char *text;  // null for none
  int16_t x, y, cx, cy;  // dialog units
  uint32_t style;        // extra style bits (edit: ES_MULTILINE, ES_READONLY, WS_BORDER, ...)
  uint16_t iconResource;  // icon items: the module's icon id, 0 for none
};

// A template is plain data; copying one copies the value (the items and texts it points to
// are shared and never written), so a copy may change its style and leave the original.
struct DialogTemplate {
  uint16_t id;
  uint32_t style;        // WS_* and DS_* bits
  int16_t x, y, cx, cy;  // dialog units
  const char *caption;
  const char *font;
  uint16_t pointSize;
  const DialogItem *items;
  size_t itemCount;
};

// Registers templates for `module` (their data must outlive the process's use of them,
// normally static). A later registration of the same id replaces the earlier one. False
// for a null table or on exhaustion.
bool RegisterDialogTemplates(HMODULE module, const DialogTemplate *templates, size_t count);

// The registered template `id` of `module`, or null.
const DialogTemplate *FindDialogTemplate(HMODULE module, uint16_t id);

// Dialog units to pixels, with the platform's base units 6 x 13.
constexpr int DluToPixelsX(int du) { return du * 6 / 4; }
constexpr int DluToPixelsY(int du) { return du * 13 / 8; }
// Frame and caption around a dialog's client area, in pixels.
constexpr int kFrameWidth = 3;
constexpr int kCaptionHeight = 19;

// ---- Windows -------------------------------------------------------------------------------

struct RECT {
  int32_t left, top, right, bottom;
};

// The calling thread's id (the kernel's thread id).
uint32_t GetCurrentThreadId();

// A plain top-level window of the calling thread, enabled and visible, for clients and
// tests that need windows of their own; null on exhaustion or for an invalid owner.
HWND CreateTopLevelWindow(const char *title, HWND owner);
// Destroys a window made by CreateTopLevelWindow (not a dialog that is running). Nonzero
// on success.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// Calls `proc` for each top-level window of thread `threadId` in creation order (windows
// destroyed meanwhile are skipped); stops when it returns FALSE. TRUE when every window was
// visited and there was at least one.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumThreadWindows(uint32_t threadId, WNDENUMPROC proc, LPARAM param);

// Enables or disables a window; nonzero when the window WAS disabled before the call
// (0 for an invalid window).
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

BOOL GetWindowRect(HWND window, RECT *rect);
// Moves and sizes a window; `repaint` is only recorded. Nonzero on success.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

BOOL SetWindowTextA(HWND window, const char *text);
// Copies at most size-1 bytes and a terminator; the length copied (0 when size <= 0).
int GetWindowTextA(HWND window, char *buf, int size);
int GetWindowTextLengthA(HWND window);
// The style bits the window was made with.
uint32_t GetWindowStyle(HWND window);
HWND GetOwner(HWND window);

HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextA(HWND dialog, int id, const char *text);
int GetDlgItemTextA(HWND dialog, int id, char *buf, int size);
// Sets the icon that an icon item shows (null clears it); nonzero on success.
BOOL SetDlgItemIcon(HWND dialog, int id, HICON icon);
HICON GetDlgItemIcon(HWND dialog, int id);

// Stock icons: LoadIconA(nullptr, IDI_*) gives the icon of that id; null for any other id
// or module (modules hold no icons here).
HICON LoadIconA(HMODULE module, unsigned id);
// The id a stock icon stands for; 0 for null or an unknown handle.
unsigned IconId(HICON icon);

// SM_CXSCREEN / SM_CYSCREEN: the screen size in pixels; 0 for other indices.
int GetSystemMetrics(int index);

// The backend that shows the windows: "gtk" (on a screen, libkvui-gtk.so loaded at run
// time) or "headless" (scripted, win/ui_script.h). Chosen once, on first need: KV_UI=gtk
// or KV_UI=headless; unset, GTK when a display is set and the library loads, unless the
// program used the scripted backend's controls first. Dialog units then map to pixels by
// the template font's metrics, and the screen size is the display's. The GTK backend
// serves the thread that chose it; runs on other threads take the headless road.
const char *GetUiBackendName();

// ---- Modal dialogs -------------------------------------------------------------------------

// What a dialog does with its events. Handlers are called on the thread running the
// dialog; they must not throw.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // After the dialog and its items exist; TRUE gives the default button the focus.
  virtual BOOL OnInitDialog(HWND dialog);
  // A button, Enter (the default button's id), Escape or the close box (IDCANCEL). The
  // default ends the dialog for IDOK and IDCANCEL and ignores the rest.
  virtual void OnCommand(HWND dialog, int id);
  // Once, after the run loop ends and before the dialog is destroyed.
  virtual void OnDestroy(HWND dialog);
};

// Runs a modal dialog made from `tpl` of `module`: disables the owner if it is enabled,
// creates the dialog and its items, calls OnInitDialog, takes the user's actions until
// EndDialog, calls OnDestroy, destroys the dialog and re-enables the owner if this call
// disabled it. The code given to EndDialog; -1 when the dialog cannot be made (null
// template, an owner that is not a window, exhaustion).
intptr_t DialogBoxIndirectParamA(HMODULE module, const DialogTemplate *tpl, HWND owner,
                                 DialogHandler &handler, LPARAM param);
// Ends a running modal dialog with `code` once its current event is done; nonzero on
// success, 0 when `dialog` is not a running modal dialog.
BOOL EndDialog(HWND dialog, intptr_t code);
// The LPARAM the running dialog was started with (0 for others).
LPARAM GetDialogParam(HWND dialog);

// A modal message box; IDOK (its one button) or 0 when it cannot be shown.
int MessageBoxA(HWND owner, const char *text, const char *caption, unsigned type);

// The common save-file dialog: the fields used here.
struct OPENFILENAMEA {
  HWND owner;
  const char *filter;  // pairs of "description\0pattern\0", ended by a second "\0"
  uint32_t filterIndex;  // 1-based
  char *file;            // in: the initial name; out: the chosen full path
  uint32_t maxFile;
  char *fileTitle;  // out: the chosen name without its directory (may be null)
  uint32_t maxFileTitle;
  const char *initialDir;
  const char *title;  // null: the system's default title
  uint32_t flags;     // OFN_*
  const char *defExt;  // appended (with a dot) to a name that has no extension
};
// Nonzero when the user chose a file (path and title copied, both terminated); 0 when the
// user cancelled, for a null record or buffer, or when the path does not fit.
BOOL GetSaveFileNameA(OPENFILENAMEA *ofn);

}  // namespace win
