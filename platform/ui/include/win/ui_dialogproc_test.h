// The user's actions on dialogs of DialogBoxParamA (win/ui_dialogproc.h) for the scripted
// backend of win/ui_script.h: each is queued as one action and taken in turn by the running
// dialog, followed by the messages it posted. For tests and demonstrations.
#pragma once
#include <string>

#include <win/ui_dialogproc.h>
#include <win/ui_script.h>

namespace win::script {

// The user's actions on a dialog of DialogBoxParamA (each taken as one action):
void TypeText(int id, std::string text);  // focus the edit, type one character at a time
void Click(int id);                       // a button or radio button: focus, check, BN_CLICKED
void Focus(int id);                       // the focus moves to control `id`
void SelectLine(int id, int line);        // focus the list, select `line` (LBN_SELCHANGE)
void DoubleClickLine(int id, int line);   // as SelectLine, then LBN_DBLCLK
void Enter();                             // the Enter key: the current default id
void SysCommand(unsigned code);           // WM_SYSCOMMAND `code` (the close box: SC_CLOSE)

// A person's view of a dialog of DialogBoxParamA: one line per control (id, kind, text,
// check, focus, default, list lines, selection, extent).
std::string DescribeDialog(HWND dialog);

}  // namespace win::script
