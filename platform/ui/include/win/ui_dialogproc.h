// Dialogs driven by a dialog procedure and window messages, as the Windows dialog manager
// runs them, over the modal runs of win/ui.h: control messages (edit limit, button check
// and style, list box lines, item data, selection and horizontal extent), the focus with
// its notifications, the default button id, posted messages, the cursor and the font's
// text metrics. WM_COMMAND is packed the 32-bit way: the control id in the low word of
// wParam, the notification code in its high word, the control's handle in lParam. Posted
// messages to a dialog are delivered once the user action or command being handled is done;
// others wait for PeekMessageA. The user's typing, clicks and keys are queued for the
// scripted backend through win/ui_dialogproc_test.h.
#pragma once
#include <cstdint>

#include <win/ui.h>

namespace win {

using WPARAM = uintptr_t;
using LRESULT = intptr_t;
using DLGPROC = intptr_t (*)(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
struct CursorHandle;
using HCURSOR = CursorHandle *;

constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_USER = 0x0400;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SB_HORZ = 0, SB_LINERIGHT = 1, SB_TOP = 6;

constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BM_SETSTYLE = 0x00F4;
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr unsigned BST_UNCHECKED = 0, BST_CHECKED = 1;
constexpr uint32_t DM_GETDEFID = WM_USER + 0;
constexpr uint32_t DM_SETDEFID = WM_USER + 1;
constexpr uint16_t DC_HASDEFID = 0x534B;

constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETTEXT = 0x0189;
constexpr uint32_t LB_GETTEXTLEN = 0x018A;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_GETHORIZONTALEXTENT = 0x0193;
constexpr uint32_t LB_SETHORIZONTALEXTENT = 0x0194;
constexpr uint32_t LB_GETITEMDATA = 0x0199;
constexpr uint32_t LB_SETITEMDATA = 0x019A;
constexpr LRESULT LB_ERR = -1;

// Notification codes.
constexpr uint16_t BN_CLICKED = 0;
constexpr uint16_t LBN_SELCHANGE = 1;
constexpr uint16_t LBN_DBLCLK = 2;
constexpr uint16_t LBN_SETFOCUS = 4;
constexpr uint16_t LBN_KILLFOCUS = 5;
constexpr uint16_t EN_SETFOCUS = 0x0100;
constexpr uint16_t EN_KILLFOCUS = 0x0200;
constexpr uint16_t EN_CHANGE = 0x0300;

// Styles of list box and radio items (DialogItem::style).
constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr uint32_t WS_GROUP = 0x00020000u;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080u;

constexpr unsigned IDC_ARROW = 32512;
constexpr unsigned IDC_WAIT = 32514;

constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

// Runs a modal dialog made from `tpl` whose events go to `proc`: WM_INITDIALOG (wParam the
// control that would get the focus, lParam `param`; TRUE puts the focus on the first
// enabled tab stop), WM_COMMAND for buttons, Enter (the current default id), Escape
// (IDCANCEL) and control notifications, WM_SYSCOMMAND for the close command (when the
// procedure answers FALSE, SC_CLOSE then sends IDCANCEL). The code given to EndDialog; -1
// when the dialog cannot be made or `proc` is null.
intptr_t DialogBoxParamA(HMODULE module, const DialogTemplate *tpl, HWND owner, DLGPROC proc,
                         LPARAM param);

// To a dialog of DialogBoxParamA: its procedure (DM_GETDEFID and DM_SETDEFID are answered
// when it does not handle them). To one of its controls: the control messages above. 0 for
// anything else.
LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, uint32_t message, WPARAM wParam, LPARAM lParam);

struct MSG {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};
constexpr unsigned PM_NOREMOVE = 0, PM_REMOVE = 1;
// Queues a message for `window`; FALSE when it is not a window.
BOOL PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The oldest posted message for `window` (null: any window) within [min, max] (both 0: any
// message); TRUE when there was one. Messages to destroyed windows are dropped.
BOOL PeekMessageA(MSG *msg, HWND window, uint32_t min, uint32_t max, unsigned remove);

BOOL CheckDlgButton(HWND dialog, int id, unsigned check);
unsigned IsDlgButtonChecked(HWND dialog, int id);

// The focus among the controls of dialogs of DialogBoxParamA: the control losing it and the
// control getting it notify their dialog (LBN_KILLFOCUS/LBN_SETFOCUS, EN_KILLFOCUS/
// EN_SETFOCUS). SetFocus answers the previous focus (null for a window that takes none).
HWND SetFocus(HWND window);
HWND GetFocus();

// Horizontal scroll position of a list box (WM_HSCROLL SB_TOP scrolls fully left).
int GetScrollPos(HWND window, int bar);

HCURSOR LoadCursorA(HMODULE module, unsigned id);  // stock cursors only (module null)
HCURSOR SetCursor(HCURSOR cursor);                   // answers the previous one
HCURSOR GetCursor();
unsigned CursorId(HCURSOR cursor);  // the stock id, 0 for none

struct TEXTMETRICA {
  int32_t tmHeight;
  int32_t tmAveCharWidth;
  int32_t tmMaxCharWidth;
};
// The metrics of the font a window shows its text in (every window here uses the system
// font: height 16, average width 7, widest character 14).
BOOL GetWindowTextMetrics(HWND window, TEXTMETRICA *metrics);

}  // namespace win
