// Dialogs run by a dialog procedure: the messages the procedure gets (initialisation,
// commands, notifications of focus, typing and list actions, the close command), the
// control messages (edit limit, checks and radio groups, list lines, selection, item data,
// extent, button styles and the default id), posted messages and the scripted user actions.
#include <gtest/gtest.h>
#include <win/ui_dialogproc_test.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace win;
namespace sc = win::script;

namespace {

// Runs one template through DialogBoxParamA with a procedure that records what it is told, then
// compares that record with the expected lines. User actions are queued through the script layer
// before run() is called and are carried out in order while the modal dialog is up, so a queue has
// to end the run itself or leave that to the default button. Control messages go out from Inspect
// callbacks, where the dialog handle exists. The fixture clears the shared record and both flags
// before a test and looks for leftover windows and actions after it.
constexpr int kEdit = 10, kList = 11, kA = 12, kB = 13, kC = 14, kD = 15, kOther = 16;

// WS_GROUP on A and C splits the four radio buttons into the groups A, B and C, D. The edit is the
// first tab stop, so it gets the focus when a run starts.
const DialogItem kItems[] = {
    {-1, ItemKind::StaticText, "label", 1, 1, 20, 8, 0, 0},
    {kEdit, ItemKind::Edit, nullptr, 1, 10, 50, 12, WS_TABSTOP | WS_BORDER, 0},
    {kList, ItemKind::ListBox, nullptr, 1, 30, 50, 40, LBS_NOTIFY | WS_TABSTOP, 0},
    {kA, ItemKind::AutoRadioButton, "A", 60, 10, 30, 10, WS_GROUP | WS_TABSTOP, 0},
    {kB, ItemKind::AutoRadioButton, "B", 60, 20, 30, 10, 0, 0},
    {kC, ItemKind::AutoRadioButton, "C", 60, 30, 30, 10, WS_GROUP, 0},
    {kD, ItemKind::AutoRadioButton, "D", 60, 40, 30, 10, 0, 0},
    {IDOK, ItemKind::DefPushButton, "OK", 10, 80, 30, 14, 0, 0},
    {IDCANCEL, ItemKind::PushButton, "Cancel", 50, 80, 30, 14, 0, 0},
    {kOther, ItemKind::PushButton, "Other", 90, 80, 30, 14, 0, 0},
};
const DialogTemplate kTemplate = {9, WS_POPUP | WS_CAPTION, 0, 0, 150, 100, "Proc", nullptr, 0,
                                  kItems, sizeof kItems / sizeof kItems[0]};

// What the procedure was told, as "message id code" lines.
std::vector<std::string> told;
bool endOnOther = false;
bool swapDefaultAtInit = false;

intptr_t recordingProc(HWND d, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    told.push_back("init " + std::to_string(lParam));
    // Moving the default takes three messages: the old button gets the plain style, the dialog
    // gets the new id, and the new button gets the default style.
    if (swapDefaultAtInit) {
      SendDlgItemMessageA(d, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      SendMessageA(d, DM_SETDEFID, kOther, 0);
      SendDlgItemMessageA(d, kOther, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
    return TRUE;
  }
  if (message == WM_COMMAND) {
    // The low 16 bits of wParam carry the control id and the bits above them the notification
    // code; a pressed push button arrives with code 0.
    int id = static_cast<int>(wParam & 0xFFFF), code = static_cast<int>(wParam >> 16);
    told.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    if (id == IDCANCEL || (id == kOther && endOnOther)) EndDialog(d, id);
    // Posted rather than sent, so the double click is finished before the kOther command arrives
    // as a message of its own.
    if (id == kList && code == LBN_DBLCLK) PostMessageA(d, WM_COMMAND, kOther, 0);
    return FALSE;
  }
  if (message == WM_SYSCOMMAND) told.push_back("syscommand " + std::to_string(wParam));
  return FALSE;
}

class DialogProc : public ::testing::Test {
 protected:
  void SetUp() override {
    sc::Reset();
    told.clear();
    endOnOther = swapDefaultAtInit = false;
    // Windows alive before the test are counted, so that TearDown does not take them for leaks.
    baseline_ = sc::WindowCount();
  }
  void TearDown() override {
    EXPECT_EQ(sc::ValidateWindows(), nullptr);
    EXPECT_EQ(sc::WindowCount(), baseline_);
    // An action still pending here means the run ended before the whole script was played.
    EXPECT_EQ(sc::Pending(), 0u);
    sc::Reset();
  }
  intptr_t run() { return DialogBoxParamA(nullptr, &kTemplate, nullptr, recordingProc, 77); }
  size_t baseline_ = 0;
};

std::string cmd(int id, int code) { return "command " + std::to_string(id) + " " + std::to_string(code); }

TEST_F(DialogProc, FocusAndTypingNotify) {
  sc::Inspect([](HWND d) { SendDlgItemMessageA(d, kEdit, EM_LIMITTEXT, 2, 0); });
  // Under the limit of 2, "a" and "b" raise one EN_CHANGE each and "c" raises none, hence two in
  // the expected list.
  sc::TypeText(kEdit, "abc");  // the third character does not fit
  sc::Focus(kList);
  sc::Focus(kOther);
  sc::Press(IDCANCEL);
  EXPECT_EQ(run(), IDCANCEL);
  std::vector<std::string> expected = {
      "init 77",          cmd(kEdit, EN_SETFOCUS), cmd(kEdit, EN_CHANGE), cmd(kEdit, EN_CHANGE),
      cmd(kEdit, EN_KILLFOCUS), cmd(kList, LBN_SETFOCUS), cmd(kList, LBN_KILLFOCUS), cmd(IDCANCEL, 0)};
  EXPECT_EQ(told, expected);
}

TEST_F(DialogProc, RadioGroupsAndChecks) {
  std::vector<unsigned> checks;
  auto look = [&] {
    sc::Inspect([&](HWND d) {
      for (int id : {kA, kB, kC, kD}) checks.push_back(IsDlgButtonChecked(d, id));
    });
  };
  sc::Inspect([](HWND d) {
    CheckDlgButton(d, kA, BST_CHECKED);
    CheckDlgButton(d, kC, BST_CHECKED);
  });
  look();
  sc::Click(kB);
  look();
  sc::Click(kD);
  look();
  sc::Press(IDCANCEL);
  run();
  // Three looks at A, B, C, D in turn: 1 0 1 0 at the start, 0 1 1 0 after the click on B, 0 1 0 1
  // after the click on D. A click clears its own group's other button and leaves the second group
  // alone.
  EXPECT_EQ(checks, (std::vector<unsigned>{1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1}));
  EXPECT_NE(std::find(told.begin(), told.end(), cmd(kB, BN_CLICKED)), told.end());
}

TEST_F(DialogProc, ListBoxMessages) {
  sc::Inspect([](HWND d) {
    HWND l = GetDlgItem(d, kList);
    EXPECT_EQ(SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")), 0);
    EXPECT_EQ(SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("three")), 1);
    // A null string is refused and adds no line, so the count below stays at 2.
    EXPECT_EQ(SendMessageA(l, LB_ADDSTRING, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(l, LB_GETTEXTLEN, 1, 0), 5);
    EXPECT_EQ(SendMessageA(l, LB_GETTEXTLEN, 2, 0), LB_ERR);
    char buf[8];
    EXPECT_EQ(SendMessageA(l, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_STREQ(buf, "three");
    EXPECT_EQ(SendMessageA(l, LB_SETITEMDATA, 1, 42), 0);
    EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 1, 0), 42);
    EXPECT_EQ(SendMessageA(l, LB_SETITEMDATA, 9, 42), LB_ERR);
    SendMessageA(l, LB_SETHORIZONTALEXTENT, 300, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETHORIZONTALEXTENT, 0, 0), 300);
    SendMessageA(l, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(GetScrollPos(l, SB_HORZ), 1);
    SendMessageA(l, WM_HSCROLL, SB_TOP, 0);
    EXPECT_EQ(GetScrollPos(l, SB_HORZ), 0);
    SendMessageA(l, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("again"));
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetWindowTextMetrics(l, &tm));
    EXPECT_EQ(tm.tmMaxCharWidth, 14);
  });
  sc::DoubleClickLine(kList, 0);  // posts kOther, delivered after the action
  sc::SelectLine(kList, 3);       // no such line: no selection change
  sc::Press(IDCANCEL);
  run();
  std::vector<std::string> tail(told.end() - 5, told.end());
  std::vector<std::string> expected = {cmd(kList, LBN_SETFOCUS), cmd(kList, LBN_SELCHANGE), cmd(kList, LBN_DBLCLK),
                                       cmd(kOther, 0), cmd(IDCANCEL, 0)};
  EXPECT_EQ(tail, expected);
}

TEST_F(DialogProc, DefaultIdFollowsTheProcedure) {
  // The default button the procedure sets is the one Enter and an empty queue press.
  swapDefaultAtInit = true;
  endOnOther = true;
  std::vector<LRESULT> ids;
  sc::Inspect([&](HWND d) { ids.push_back(SendMessageA(d, DM_GETDEFID, 0, 0)); });
  sc::Enter();
  EXPECT_EQ(run(), kOther);
  ASSERT_EQ(ids.size(), 1u);
  // The reply packs the default id, 16, into the low word and the DC_HASDEFID flag into the high
  // word.
  EXPECT_EQ(ids[0], static_cast<LRESULT>(MakeWParam(kOther, DC_HASDEFID)));
  // The record is emptied so that the last entry checked below can only come from the second run.
  told.clear();
  sc::ClearTranscript();
  EXPECT_EQ(run(), kOther);  // nothing queued: the default button is pressed
  EXPECT_EQ(told.back(), cmd(kOther, 0));
}

TEST_F(DialogProc, TheCloseCommandCancelsWhenNotHandled) {
  // The command carries an extra low bit, and the close must still be recognised. The procedure
  // returns FALSE for it, so the layer goes on to send the Cancel command, which ends the run.
  sc::SysCommand(SC_CLOSE | 2);
  EXPECT_EQ(run(), IDCANCEL);
  EXPECT_EQ(told, (std::vector<std::string>{"init 77", cmd(kEdit, EN_SETFOCUS),
                                            "syscommand " + std::to_string(SC_CLOSE | 2), cmd(IDCANCEL, 0)}));
}

TEST_F(DialogProc, PostedMessagesAndCursors) {
  HWND w = CreateTopLevelWindow("target", nullptr);
  EXPECT_TRUE(PostMessageA(w, WM_USER + 5, 1, 2));
  EXPECT_TRUE(PostMessageA(w, WM_USER + 6, 3, 4));
  EXPECT_FALSE(PostMessageA(nullptr, WM_USER, 0, 0));
  MSG m{};
  // The filter admits one message number, so the second message is taken ahead of the first. The
  // first is then only looked at, which leaves it queued for the check after DestroyWindow.
  EXPECT_TRUE(PeekMessageA(&m, w, WM_USER + 6, WM_USER + 6, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_TRUE(PeekMessageA(&m, w, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 5);
  DestroyWindow(w);
  EXPECT_FALSE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));  // dropped with its window
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR before = SetCursor(wait);
  EXPECT_EQ(CursorId(GetCursor()), IDC_WAIT);
  SetCursor(before);
  EXPECT_EQ(CursorId(GetCursor()), IDC_ARROW);
  EXPECT_EQ(LoadCursorA(nullptr, 1), nullptr);
  // Without a procedure or without a template no dialog runs and the call returns -1.
  EXPECT_EQ(DialogBoxParamA(nullptr, &kTemplate, nullptr, nullptr, 0), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, nullptr, nullptr, recordingProc, 0), -1);
}

}  // namespace
