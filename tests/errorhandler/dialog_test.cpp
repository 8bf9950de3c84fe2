// The error dialogs as a client sees them, run by the scripted backend: the results of
// EH_DisplayError and its flags, what the error dialog shows, the disabling and re-enabling
// of the thread's other windows, system-modal displays, the detail list, saving it to a
// file and the save-error message box.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/ui.h>
#include <win/ui_script.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "eh_test.h"

using namespace ehtest;
namespace sc = win::script;

namespace {

// Control ids within the two dialog templates: 101, 140 and 105 belong to the error dialog, 202
// and 203 to the detail dialog.
constexpr int kDetailButton = 101, kIcon = 140, kMessage = 105, kSave = 202, kDetailText = 203;

// Copies the matching events in transcript order, so the result stays usable after the next
// sc::Reset.
std::vector<sc::Event> events(sc::EventKind k) {
  std::vector<sc::Event> out;
  for (const sc::Event &e : sc::Transcript())
    if (e.kind == k) out.push_back(e);
  return out;
}

// The pointer leads into e's own item list, so e must outlive it; callers keep the event in a
// variable for that. Null means no item has this id.
const sc::Item *item(const sc::Event &e, int id) {
  for (const sc::Item &i : e.items)
    if (i.id == id) return &i;
  return nullptr;
}

// A missing item reads as "<no item>", so it cannot pass for an item whose text is empty.
std::string itemText(const sc::Event &e, int id) {
  const sc::Item *i = item(e, id);
  return i ? i->text : "<no item>";
}

std::string readFile(const std::string &path) {
  // Binary mode keeps the bytes as written, which the "\r\n" comparisons need. A file that cannot
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class KvehDialog : public KvehWithContext {
 protected:
  void SetUp() override {
    KvehWithContext::SetUp();
    sc::Reset();
    // The number of windows at the start; teardown compares against it after destroying the test's
    // own, so a dialog left behind shows as a difference.
    windows_ = sc::WindowCount();
    // mkdtemp replaces the XXXXXX in place, so this must be a writable array and not a pointer to
    // a literal.
    char dir[] = "/tmp/kveh_dialog_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  // Order matters: the test's windows go first so that the count can match, and the pending
  // actions are read before sc::Reset clears the script.
  void TearDown() override {
    for (win::HWND w : mine_) win::DestroyWindow(w);
    EXPECT_EQ(sc::ValidateWindows(), nullptr);
    EXPECT_EQ(sc::WindowCount(), windows_) << "windows left behind";
    EXPECT_EQ(sc::Pending(), 0u) << "script actions not taken";
    EXPECT_EQ(kveh_test_OpenDialogCount(), 0);
    sc::Reset();
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    KvehWithContext::TearDown();
  }
  // Records the window so that teardown destroys it even when an ASSERT ends the test early.
  win::HWND window(const char *title) {
    win::HWND w = win::CreateTopLevelWindow(title, nullptr);
    mine_.push_back(w);
    return w;
  }
  // Three errors: the oldest, a middle one and the newest.
  static void pushThree() {
    ASSERT_EQ(push("Oldest problem", 11, EH_SEV_FATAL, 0, "Mod"), 0);
    ASSERT_EQ(push("Middle problem", 12, EH_SEV_NONFATAL), 1);
    ASSERT_EQ(push("Newest problem", 13, 0x0201, 0, "Other"), 2);
  }
  // The detail text for pushThree: newest first, one line per error, each closed by "\r\n", the
  // line break of a Windows edit control. The middle error has no module name, hence the "".
  static std::string threeLines() {
    return line(13, "Other", 0x0201, "Newest problem") + "\r\n" +
           line(12, "", EH_SEV_NONFATAL, "Middle problem") + "\r\n" +
           line(11, "Mod", EH_SEV_FATAL, "Oldest problem") + "\r\n";
  }
  std::vector<win::HWND> mine_;
  size_t windows_ = 0;
  std::string dir_;
};

TEST_F(KvehNoContext, DisplayWithoutContextShowsNothing) {
  sc::Reset();
  EXPECT_EQ(EH_DisplayError(nullptr, 0, 0, EH_DISPLAY_DIALOG), -1);
  EXPECT_TRUE(sc::Transcript().empty());
}

TEST_F(KvehDialog, ResultsOfTheDisplay) {
  struct Case {
    const char *what;
    bool errors;
    // The low byte must be exactly 1: 0x0081 and 0x1002 are refused. The high byte carries
    // options, and an unknown bit there is tolerated: 0x0801 still displays.
    uint16_t flags;
    int failCreation;  // the n-th dialog creation fails
    int16_t result;
  } cases[] = {
      {"empty stack", false, EH_DISPLAY_DIALOG, 0, -1},
      {"the dialog", true, EH_DISPLAY_DIALOG, 0, 0},
      {"low byte 0", true, 0x0000, 0, -1},
      {"low byte 2", true, 0x0002, 0, -1},
      {"low byte 0xff", true, 0x00FF, 0, -1},
      {"high bits of the low byte", true, 0x0081, 0, -1},
      {"system modal", true, 0x1001, 0, 0},
      {"disable others", true, 0x2001, 0, 0},
      {"no 3D", true, 0x4001, 0, 0},
      {"all flags", true, 0x7001, 0, 0},
      {"unknown high bits are ignored", true, 0x0801, 0, 0},
      {"system modal with low byte 2", true, 0x1002, 0, -1},
      {"dialog cannot be made", true, EH_DISPLAY_DIALOG, 1, -1},
      {"system-modal dialog cannot be made", true, 0x1001, 1, -1},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(EH_StackReset(), 0);
    if (c.errors) {
      ASSERT_EQ(push("Disk full"), 0);
    }
    sc::Reset();
    sc::FailDialogCreation(c.failCreation);
    // The second and third arguments carry arbitrary values here and 0 in the other tests, and the
    // expected results do not depend on them.
    EXPECT_EQ(EH_DisplayError(nullptr, 0x12345678u, 0x9abc, c.flags), c.result) << c.what;
    // A dialog appears exactly when the answer is 0, so a refused call must not flash one up
    // first.
    EXPECT_EQ(events(sc::EventKind::DialogShown).size(), c.result == 0 ? 1u : 0u) << c.what;
    EXPECT_EQ(EH_GetNumErrors(), c.errors ? 1 : 0) << c.what << ": the stack stays";
  }
}

TEST_F(KvehDialog, AParentThatIsNoWindowFails) {
  ASSERT_EQ(push("Disk full"), 0);
  // A handle value that no window has; the call must notice before it creates a dialog.
  EXPECT_EQ(EH_DisplayError(reinterpret_cast<EH_HWND>(uintptr_t{0xdead0}), 0, 0, 1), -1);
  EXPECT_TRUE(events(sc::EventKind::DialogShown).empty());
}

TEST_F(KvehDialog, TheErrorDialogAsShown) {
  ASSERT_EQ(push("Disk full", 42, EH_SEV_WARNING), 0);
  win::HWND parent = window("client");
  // Starts as TRUE, so the check below fails if the callback never runs.
  win::BOOL parentEnabled = win::TRUE;
  // Inspect only queues the callback; it runs while the dialog is up, inside EH_DisplayError. What
  // it captures by reference must therefore still exist at that call.
  sc::Inspect([&](win::HWND) { parentEnabled = win::IsWindowEnabled(parent); });
  EXPECT_EQ(EH_DisplayError(parent, 0, 0, EH_DISPLAY_DIALOG), 0);
  EXPECT_FALSE(parentEnabled) << "the parent is disabled while the dialog is up";
  EXPECT_TRUE(win::IsWindowEnabled(parent));
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 1u);
  const sc::Event &e = shown[0];
  EXPECT_EQ(e.templateId, 100);
  EXPECT_EQ(e.owner, parent);
  EXPECT_EQ(e.caption, "Tarvix Kevra");
  EXPECT_EQ(e.style & win::DS_SYSMODAL, 0u);
  EXPECT_EQ(e.style & (win::WS_POPUP | win::WS_CAPTION | win::DS_MODALFRAME | win::WS_VISIBLE),
            win::WS_POPUP | win::WS_CAPTION | win::DS_MODALFRAME | win::WS_VISIBLE);
  EXPECT_EQ(itemText(e, win::IDOK), "OK");
  EXPECT_EQ(itemText(e, kDetailButton), "Detail...");
  EXPECT_NE(item(e, 103), nullptr);
  EXPECT_EQ(itemText(e, kMessage), "Disk full");
  ASSERT_NE(item(e, kIcon), nullptr);
  EXPECT_EQ(item(e, kIcon)->icon, win::IDI_EXCLAMATION);
  // The size is the template's; the position is centred on the screen.
  int w = e.rect.right - e.rect.left, h = e.rect.bottom - e.rect.top;
  // A frame on either side is added to the template's 340 dialog units; the height below also adds
  // the caption bar.
  EXPECT_EQ(w, win::DluToPixelsX(340) + 2 * win::kFrameWidth);
  EXPECT_EQ(h, win::DluToPixelsY(127) + 2 * win::kFrameWidth + win::kCaptionHeight);
  // Centred, then rounded to the nearest multiple of 8: a half-difference of 171 gives 175 & ~7 =
  // 168, and 172 gives 176. The top is centred without rounding.
  EXPECT_EQ(e.rect.left, ((1024 - w) / 2 + 4) & ~7);
  EXPECT_EQ(e.rect.top, (768 - h) / 2);
  auto ended = events(sc::EventKind::DialogEnded);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].code, win::IDOK) << "the default button closed it";
}

TEST_F(KvehDialog, CentringOnOtherScreens) {
  ASSERT_EQ(push("Disk full"), 0);
  struct Case {
    int width, height;
  } cases[] = {{1024, 768}, {801, 601}, {1920, 1080}, {640, 480}, {1003, 777}};
  for (const Case &c : cases) {
    sc::Reset();
    sc::SetScreenSize(c.width, c.height);
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
    // The event is copied because the vector returned by events() is gone at the end of this
    // statement; a reference to its element would dangle.
    const sc::Event e = events(sc::EventKind::DialogShown).at(0);
    int w = e.rect.right - e.rect.left, h = e.rect.bottom - e.rect.top;
    EXPECT_EQ(e.rect.left, ((c.width - w) / 2 + 4) & ~7) << c.width;
    EXPECT_EQ(e.rect.left % 8, 0);
    EXPECT_EQ(e.rect.top, (c.height - h) / 2) << c.height;
  }
  // A screen smaller than the dialog keeps the caption on it.
  sc::Reset();
  sc::SetScreenSize(300, 200);
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  const sc::Event e = events(sc::EventKind::DialogShown).at(0);
  // (300 - w) / 2 is negative for a dialog wider than 300 pixels, so the position is held at 0.
  EXPECT_EQ(e.rect.left, 0);
  EXPECT_EQ(e.rect.top, 0);
}

TEST_F(KvehDialog, TheMessageShowsTheNewestAndTheOldestError) {
  struct Case {
    const char *what;
    std::vector<std::string> messages;  // oldest first
    // The newest message comes first, then the oldest after a line break; a single error, being
    // both, is not repeated.
    std::string shown;
  } cases[] = {
      {"one error", {"Only one"}, "Only one"},
      {"two errors", {"First", "Second"}, "Second\nFirst"},
      {"three errors: the middle one is not shown", {"First", "Middle", "Last"}, "Last\nFirst"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(EH_StackReset(), 0);
    for (const std::string &m : c.messages) ASSERT_GE(push(m.c_str()), 0);
    sc::Reset();
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0) << c.what;
    EXPECT_EQ(itemText(events(sc::EventKind::DialogShown).at(0), kMessage), c.shown) << c.what;
  }
  // A long message is shown whole.
  ASSERT_EQ(EH_StackReset(), 0);
  // Exactly the length limit, so cutting off even one character would show.
  std::string longest(EH_MAX_MESSAGE_LENGTH, 'm');
  ASSERT_EQ(push(longest.c_str()), 0);
  sc::Reset();
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  EXPECT_EQ(itemText(events(sc::EventKind::DialogShown).at(0), kMessage), longest);
}

TEST_F(KvehDialog, AMissingMessageIdShowsTheLineInTheDialogAndAnEmptyMessageInTheDetail) {
  ASSERT_EQ(EH_StackPush(testModule(), EH_TEXTID(kMissing), nullptr, 42, 0, 0x0201), 0);
  sc::Press(kDetailButton);
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(itemText(shown[0], kMessage), "Error #42: Warning (0201): ");
  // The detail line already carries the prefix, so the message part stays empty; putting the
  // fallback line there would print "Error #42: Warning (0201): " twice.
  EXPECT_EQ(itemText(shown[1], kDetailText), "Error #42: Warning (0201): \r\n");
}

TEST_F(KvehDialog, TheIconFollowsTheNewestErrorsLevel) {
  struct Case {
    const char *what;
    std::vector<uint16_t> severities;  // oldest first
    uint16_t setNewest;                // 0: leave; else EH_StackSetSeverity on the newest
    // Levels 0 and 1 take the asterisk, 2 and 3 the exclamation mark, 4 and above the hand: 0x03FF
    // is level 3, 0xFF00 is level 0xff.
    unsigned icon;
  } cases[] = {
      {"informational", {0x0100}, 0, win::IDI_ASTERISK},
      {"warning", {0x0201}, 0, win::IDI_EXCLAMATION},
      {"non-fatal", {0x03FF}, 0, win::IDI_EXCLAMATION},
      {"fatal", {0x0400}, 0, win::IDI_HAND},
      {"newest, not most severe", {0x0400, 0x0100}, 0, win::IDI_ASTERISK},
      {"level 0 set afterwards", {0x0400}, 0x0050, win::IDI_ASTERISK},
      {"level 5 set afterwards", {0x0100}, 0x0500, win::IDI_HAND},
      {"level 0xff set afterwards", {0x0100}, 0xFF00, win::IDI_HAND},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(EH_StackReset(), 0);
    for (uint16_t sev : c.severities) ASSERT_GE(push("x", 1, sev), 0);
    if (c.setNewest) {
      // EH_StackPushIndirect refuses level 5, so the setter is used to get 0x0500 onto the stack.
      // The index is size - 1, the newest entry.
      ASSERT_EQ(EH_StackSetSeverity(static_cast<int16_t>(c.severities.size() - 1), c.setNewest), 0);
    }
    sc::Reset();
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0) << c.what;
    const sc::Event shown = events(sc::EventKind::DialogShown).at(0);
    const sc::Item *icon = item(shown, kIcon);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon, c.icon) << c.what;
  }
}

TEST_F(KvehDialog, TheDefaultCaptionReplacesTheTemplatesOne) {
  ASSERT_EQ(push("Disk full"), 0);
  struct Case {
    const char *caption;
    std::string shown;
  } cases[] = {{"My Application", "My Application"}, {"", "Tarvix Kevra"},
               {"Other", "Other"}, {nullptr, "Tarvix Kevra"}};
  for (const Case &c : cases) {
    // The caption stays set between rounds, so "" and null are each tried after a real caption and
    // have something to undo.
    ASSERT_EQ(EH_SetDefaultErrorCaption(c.caption), 0);
    sc::Reset();
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(events(sc::EventKind::DialogShown).at(0).caption, c.shown);
  }
}

TEST_F(KvehDialog, DisableOthersRestoresEveryWindowAsItWas) {
  ASSERT_EQ(push("Disk full"), 0);
  // Three ways to close the dialog, because giving the windows back must not depend on which one
  // the user takes.
  for (auto close : {sc::ActionKind::Press, sc::ActionKind::Escape, sc::ActionKind::CloseBox}) {
    sc::Reset();
    win::HWND parent = window("parent"), a = window("a"), b = window("b"), c = window("c");
    // b is disabled beforehand, so simply enabling every window at the end would fail this test.
    win::EnableWindow(b, win::FALSE);
    // The flag proves that the callback ran; without it a display that skipped the inspection
    // would pass unnoticed.
    bool checked = false;
    sc::Inspect([&](win::HWND dialog) {
      checked = true;
      EXPECT_TRUE(win::IsWindowEnabled(dialog)) << "the dialog itself is enabled again";
      for (win::HWND w : {parent, a, b, c}) EXPECT_FALSE(win::IsWindowEnabled(w));
    });
    sc::Push({close, win::IDOK});
    ASSERT_EQ(EH_DisplayError(parent, 0, 0, EH_DISPLAY_DIALOG | EH_DISPLAY_DISABLEOTHERS), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(win::IsWindowEnabled(parent));
    EXPECT_TRUE(win::IsWindowEnabled(a));
    EXPECT_FALSE(win::IsWindowEnabled(b)) << "disabled before, disabled after";
    EXPECT_TRUE(win::IsWindowEnabled(c));
  }
  // Without the flag the others stay enabled.
  sc::Reset();
  win::HWND d = window("d");
  sc::Inspect([&](win::HWND) { EXPECT_TRUE(win::IsWindowEnabled(d)); });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, EH_DISPLAY_DIALOG), 0);
}

TEST_F(KvehDialog, AnotherThreadsWindowsAreNotTouched) {
  ASSERT_EQ(push("Disk full"), 0);
  win::HWND mine = window("mine"), foreign = nullptr;
  // The window belongs to the thread that created it, here one other than the test's. join()
  // guarantees that foreign is set before it is used.
  std::thread([&] { foreign = win::CreateTopLevelWindow("foreign", nullptr); }).join();
  // Created without window(), so it is added by hand for teardown to destroy.
  mine_.push_back(foreign);
  sc::Inspect([&](win::HWND) {
    EXPECT_FALSE(win::IsWindowEnabled(mine));
    EXPECT_TRUE(win::IsWindowEnabled(foreign));
  });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 0x2001), 0);
  EXPECT_TRUE(win::IsWindowEnabled(mine));
}

TEST_F(KvehDialog, ADialogEndedElsewhereStillReenablesTheOthers) {
  ASSERT_EQ(push("Disk full"), 0);
  win::HWND a = window("a");
  // Ends the dialog from outside with code 9, neither IDOK nor IDCANCEL, so the re-enabling cannot
  // hang on the handling of those two.
  sc::Inspect([](win::HWND dialog) { win::EndDialog(dialog, 9); });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 0x2001), 0);
  EXPECT_TRUE(win::IsWindowEnabled(a));
}

TEST_F(KvehDialog, SystemModalUsesACopyAndDisablesNothing) {
  ASSERT_EQ(push("Disk full"), 0);
  win::HWND parent = window("parent"), a = window("a");
  sc::Inspect([&](win::HWND) {
    EXPECT_TRUE(win::IsWindowEnabled(parent)) << "no parent is given to the dialog";
    EXPECT_TRUE(win::IsWindowEnabled(a));
  });
  // 0x3001 asks for system-modal and for disabling the others at once; system-modal wins, and the
  // other windows stay enabled.
  ASSERT_EQ(EH_DisplayError(parent, 0, 0, 0x3001), 0);
  // A plain display follows, to show that the template itself was not changed by adding
  // DS_SYSMODAL for the first one.
  ASSERT_EQ(EH_DisplayError(parent, 0, 0, 0x0001), 0);
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].templateId, 100);
  EXPECT_EQ(shown[0].style & win::DS_SYSMODAL, win::DS_SYSMODAL);
  EXPECT_EQ(shown[0].owner, nullptr);
  EXPECT_EQ(shown[0].style & ~win::DS_SYSMODAL, shown[1].style) << "otherwise the same template";
  EXPECT_EQ(shown[1].style & win::DS_SYSMODAL, 0u) << "the system-modal bit does not stick";
  EXPECT_EQ(shown[1].owner, parent);
  EXPECT_EQ(itemText(shown[0], kMessage), "Disk full");
}

TEST_F(KvehDialog, TheEnumerationProcedureIgnoresWhatIsNoErrorDialog) {
  win::HWND a = window("a");
  for (intptr_t bogus : {intptr_t{0}, intptr_t{1}, intptr_t{0x7fff0000}, reinterpret_cast<intptr_t>(a)}) {
    // 1 is expected even for a value that names no error dialog, because a window enumeration
    // stops when its callback returns 0.
    EXPECT_EQ(lpfnEnumThreadWndProc(a, bogus), 1);
    EXPECT_TRUE(win::IsWindowEnabled(a));
  }
  EXPECT_EQ(lpfnEnumThreadWndProc(nullptr, 0), 1);
  // Also while an error dialog is open: only its own window names it.
  ASSERT_EQ(push("Disk full"), 0);
  // The window is disabled first, since with a dialog up the procedure re-enables; a wrongly
  // accepted value would show as an enabled window.
  win::HWND off = window("off");
  win::EnableWindow(off, win::FALSE);
  sc::Inspect([&](win::HWND dialog) {
    // A readable address that is no window; together with the dialog's own handle shifted by one
    // it makes a near miss that must not be taken for an error dialog.
    int local = 0;
    for (intptr_t bogus : {intptr_t{0}, intptr_t{1}, reinterpret_cast<intptr_t>(a),
                           reinterpret_cast<intptr_t>(&local),
                           reinterpret_cast<intptr_t>(dialog) + 1}) {
      EXPECT_EQ(lpfnEnumThreadWndProc(off, bogus), 1);
      EXPECT_FALSE(win::IsWindowEnabled(off));
    }
  });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
}

TEST_F(KvehDialog, TheDetailDialogListsEveryErrorNewestFirst) {
  pushThree();
  win::HWND parent = window("parent");
  win::HWND errorDialog = nullptr;
  // Filled when the first dialog is up; the later callbacks compare against it, which works
  // because the script runs in the order queued.
  sc::Inspect([&](win::HWND dialog) { errorDialog = dialog; });
  sc::Press(kDetailButton);
  sc::Inspect([&](win::HWND detail) {
    EXPECT_EQ(win::GetOwner(detail), errorDialog);
    EXPECT_FALSE(win::IsWindowEnabled(errorDialog)) << "the error dialog is the detail's owner";
  });
  sc::Press(win::IDOK);  // "Close": the error dialog stays
  sc::Inspect([&](win::HWND dialog) {
    EXPECT_EQ(dialog, errorDialog);
    EXPECT_TRUE(win::IsWindowEnabled(errorDialog));
  });
  sc::Press(kDetailButton);
  sc::Escape();           // the detail again, ended with Escape
  sc::CloseBox();         // the error dialog
  // The count is compared across the display rather than with 0, so only texts kept by the dialogs
  // make a difference.
  int16_t handedOut = kveh_test_HandedOutCount();
  ASSERT_EQ(EH_DisplayError(parent, 0, 0, 1), 0);
  EXPECT_EQ(kveh_test_HandedOutCount(), handedOut) << "every text given back";
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 3u);
  // Index 0 is the error dialog, 1 the first detail dialog and 2 the second one.
  const sc::Event &detail = shown[1];
  EXPECT_EQ(detail.templateId, 200);
  EXPECT_EQ(detail.caption, "Error Detail");
  EXPECT_EQ(detail.owner, errorDialog);
  EXPECT_EQ(itemText(detail, win::IDOK), "Close");
  EXPECT_EQ(itemText(detail, kSave), "Save to file...");
  EXPECT_EQ(itemText(detail, kDetailText), threeLines());
  int w = detail.rect.right - detail.rect.left, h = detail.rect.bottom - detail.rect.top;
  EXPECT_EQ(w, win::DluToPixelsX(335) + 2 * win::kFrameWidth);
  EXPECT_EQ(h, win::DluToPixelsY(149) + 2 * win::kFrameWidth + win::kCaptionHeight);
  EXPECT_EQ(detail.rect.left, ((1024 - w) / 2 + 4) & ~7);
  EXPECT_EQ(detail.rect.top, (768 - h) / 2);
  EXPECT_EQ(EH_GetNumErrors(), 3) << "the stack is unchanged";
  EXPECT_EQ(message(1), "Middle problem");
  auto ended = events(sc::EventKind::DialogEnded);
  ASSERT_EQ(ended.size(), 3u);
  // Endings come innermost first: the detail closed by its button, the second detail by Escape,
  // and last the error dialog by its close box; the latter two give IDCANCEL.
  EXPECT_EQ(ended[0].code, win::IDOK);
  EXPECT_EQ(ended[1].code, win::IDCANCEL);
  EXPECT_EQ(ended[2].code, win::IDCANCEL);
}

TEST_F(KvehDialog, OpenDialogsWithThreeDControlsAreCounted) {
  ASSERT_EQ(push("Disk full"), 0);
  struct Case {
    uint16_t contextFlags;
    uint16_t displayFlags;
    // Dialogs with 3D controls open at each point. The error dialog still counts while its detail
    // is up, so 1 becomes 2; with 0x4001 it does not count itself, so 0 becomes 1.
    int32_t inError, inDetail;
  } cases[] = {
      {0, 0x0001, 1, 2},
      {0, 0x4001, 0, 1},  // the detail takes its 3D flag from the context
      {EH_INIT_NO3D, 0x0001, 0, 0},
  };
  for (const Case &c : cases) {
    // The fixture's context has to go first: flags are taken when a context is made, and another
    // initialisation would merely add a user.
    dropEverything();
    ASSERT_EQ(EH_InitializeWithFlags(c.contextFlags), 0);
    ASSERT_EQ(push("Disk full"), 0);
    sc::Reset();
    // -1 matches none of the expected counts, so a callback that did not run is noticed.
    int32_t inError = -1, inDetail = -1;
    sc::Inspect([&](win::HWND) { inError = kveh_test_OpenDialogCount(); });
    sc::Press(kDetailButton);
    sc::Inspect([&](win::HWND) { inDetail = kveh_test_OpenDialogCount(); });
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, c.displayFlags), 0);
    EXPECT_EQ(inError, c.inError) << c.displayFlags;
    EXPECT_EQ(inDetail, c.inDetail) << c.displayFlags;
    EXPECT_EQ(kveh_test_OpenDialogCount(), 0);
  }
}

// Opens the detail dialog and presses its save button; the save dialog takes `choice`.
void saveThrough(sc::Action choice) {
  // Queues the steps only; the caller's EH_DisplayError plays them, in this order.
  sc::Press(kDetailButton);
  sc::Press(kSave);
  sc::Push(std::move(choice));
}

TEST_F(KvehDialog, SavingWritesTheDetailTextByteForByte) {
  pushThree();
  std::string path = dir_ + "/errors.txt";
  {
    // The inner block closes the stream, which flushes the old content to the file before the save
    // starts.
    std::ofstream old(path, std::ios::binary);
    // 5000 bytes are longer than the three lines written, so a save that did not truncate would
    // leave a tail of them.
    old << std::string(5000, 'o');  // an existing file is emptied first
  }
  saveThrough({sc::ActionKind::SaveAs, 0, path});
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  EXPECT_EQ(readFile(path), threeLines());
  EXPECT_TRUE(events(sc::EventKind::MessageBox).empty());
  auto saves = events(sc::EventKind::SaveDialog);
  ASSERT_EQ(saves.size(), 1u);
  const sc::Event &s = saves[0];
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(s.owner, shown[1].window) << "owned by the detail dialog";
  ASSERT_EQ(s.filters.size(), 1u);
  EXPECT_EQ(s.filters[0].first, "Text files (*.txt)");
  EXPECT_EQ(s.filters[0].second, "*.txt");
  EXPECT_EQ(s.filterIndex, 1u);
  EXPECT_EQ(s.initialDir, ".");
  EXPECT_FALSE(s.hasTitle);
  EXPECT_EQ(s.flags, win::OFN_HIDEREADONLY | win::OFN_OVERWRITEPROMPT);
  EXPECT_EQ(s.defExt, "txt");
  EXPECT_EQ(s.initialFile, "") << "no name offered at first";
  EXPECT_GE(s.maxFile, 4096u) << "room for long paths";
  EXPECT_EQ(s.maxFileTitle, 256u);
  EXPECT_EQ(s.title, "errors.txt");
  // After the save both dialogs closed by default: detail, then error dialog.
  EXPECT_EQ(events(sc::EventKind::DialogEnded).size(), 2u);
}

TEST_F(KvehDialog, EachSaveBuildsTheTextAnew) {
  ASSERT_EQ(push("One"), 0);
  std::string base = dir_ + "/report";
  sc::Press(kDetailButton);
  sc::Press(kSave);
  sc::SaveAs(base);  // no extension: the save dialog adds ".txt"
  // Pushed while the detail dialog is open, between two saves: the second file must have it and
  // the text on display must not.
  sc::Inspect([](win::HWND) { ASSERT_EQ(push("Two", 2), 1); });
  sc::Press(kSave);
  sc::SaveAs(dir_ + "/second.log");
  // One OK closes the detail dialog, the other the error dialog.
  sc::Press(win::IDOK);
  sc::Press(win::IDOK);
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  std::string one = line(1, "", EH_SEV_WARNING, "One") + "\r\n";
  EXPECT_EQ(readFile(base + ".txt"), one);
  EXPECT_EQ(readFile(dir_ + "/second.log"), line(2, "", EH_SEV_WARNING, "Two") + "\r\n" + one);
  EXPECT_EQ(itemText(events(sc::EventKind::DialogShown).at(1), kDetailText), one)
      << "the list shown stays as it was built";
}

TEST_F(KvehDialog, CancellingTheSaveDialogWritesNothing) {
  ASSERT_EQ(push("Disk full"), 0);
  saveThrough({sc::ActionKind::CancelSave});
  // Runs after the cancelled save; the window it gets must still be the detail dialog, recognised
  // by its caption.
  sc::Inspect([](win::HWND detail) {
    char buf[32];
    win::GetWindowTextA(detail, buf, sizeof buf);
    EXPECT_STREQ(buf, "Error Detail") << "the detail dialog stays";
  });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  EXPECT_TRUE(events(sc::EventKind::MessageBox).empty());
  EXPECT_EQ(events(sc::EventKind::SaveDialog).at(0).result, 0);
  // test -z succeeds when ls -A lists nothing, so an exit status of 0 means an empty directory.
  std::string cmd = "test -z \"$(ls -A '" + dir_ + "')\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "no file written";
}

TEST_F(KvehDialog, SaveFailuresAreReportedInAMessageBox) {
  ASSERT_EQ(push("Disk full"), 0);
  std::string full = dir_ + "/full.txt";
  // Writes to /dev/full fail with ENOSPC, which is 28 or 0x1c on Linux; the link gives it a name
  // inside the test directory.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  const std::string longName = std::string(251, 'n') + ".txt";  // 255 bytes, the most a name has
  struct Case {
    const char *what;
    std::string path;
    // The number is the errno value in hex: ENOENT is 2, and EISDIR is 21, hence 0x15.
    std::string text;
  } cases[] = {
      {"a directory that does not exist", dir_ + "/missing/errors.txt",
       "Saving errors.txt returned a 0x2."},
      {"a device that is always full", full, "Saving full.txt returned a 0x1c."},
      {"a directory in place of the file", dir_ + "/sub.txt", "Saving sub.txt returned a 0x15."},
      {"the longest file name is reported whole", dir_ + "/missing/" + longName,
       "Saving " + longName + " returned a 0x2."},
  };
  ASSERT_EQ(mkdir((dir_ + "/sub.txt").c_str(), 0700), 0);
  for (const Case &c : cases) {
    sc::Reset();
    saveThrough({sc::ActionKind::SaveAs, 0, c.path});
    win::HWND detail = nullptr;
    // The box is answered first and the inspection then lands on the detail dialog, whose handle
    // is compared with the box's owner.
    sc::MessageBoxOk();
    sc::Inspect([&](win::HWND d) { detail = d; });  // the detail dialog, after the box
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0) << c.what;
    auto boxes = events(sc::EventKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text) << c.what;
    EXPECT_EQ(boxes[0].caption, "File Save Error");
    EXPECT_EQ(boxes[0].code, win::MB_OK);
    EXPECT_EQ(boxes[0].owner, detail) << "owned by the detail dialog, which stays";
  }
}

TEST_F(KvehDialog, TheContextEndingWhileTheDialogIsUp) {
  ASSERT_EQ(push("Disk full"), 0);
  // Ends the last use of the context from inside the running dialog; from here on the detail and
  // the save must manage without a stack.
  sc::Inspect([](win::HWND) { ASSERT_EQ(EH_Terminate(), 0); });
  sc::Press(kDetailButton);
  sc::Press(kSave);
  sc::SaveAs(dir_ + "/late.txt");
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(itemText(shown[1], kDetailText), "") << "no stack left to list";
  EXPECT_EQ(readFile(dir_ + "/late.txt"), "");
  EXPECT_EQ(EH_GetNumErrors(), -1);
}

TEST_F(KvehDialog, AllocationFailuresLeaveEverythingAsItWas) {
  pushThree();
  win::HWND a = window("a");
  int refused = 0, shownPartly = 0;
  // Moves the failing allocation one further each round and leaves the loop once the full detail
  // text appears; the limit of 200 stops a display that never succeeds.
  for (int32_t n = 1;; ++n) {
    // A refused display leaves its queued button press untaken, so the script is cleared before
    // each round.
    sc::Reset();
    sc::Press(kDetailButton);
    // Read after the script is queued and before the failure is armed, so the difference covers
    // the display alone.
    int64_t live = kveh_test_LiveAllocations();
    kveh_test_FailAllocation(n);
    int16_t r = EH_DisplayError(nullptr, 0, 0, 0x2001);
    kveh_test_FailAllocation(0);
    EXPECT_TRUE(r == 0 || r == -1) << n;
    EXPECT_TRUE(win::IsWindowEnabled(a)) << n;
    EXPECT_EQ(kveh_test_LiveAllocations(), live) << n;
    EXPECT_EQ(kveh_test_OpenDialogCount(), 0) << n;
    EXPECT_EQ(EH_GetNumErrors(), 3);
    // The size is tested before element 1 is read, since a detail dialog that failed to open
    // leaves a single event.
    if (r == 0 && events(sc::EventKind::DialogShown).size() == 2 &&
        itemText(events(sc::EventKind::DialogShown)[1], kDetailText) == threeLines())
      break;
    (r == -1 ? refused : shownPartly)++;
    ASSERT_LT(n, 200) << "never succeeded";
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(shownPartly, 0) << "a detail that could not be built leaves the error dialog up";
  std::printf("allocation failures: %d refused, %d shown without the full detail\n", refused,
              shownPartly);
}


// ---- The dialogs as built, checked against their templates ---------------------------------

struct ItemCase {
  int id;
  win::ItemKind kind;
  const char *text;  // null: none
  // Position and size in dialog units, as in the template; checkItems converts them to pixels.
  int16_t x, y, cx, cy;
  uint32_t style;  // extra style bits the item must carry
  uint16_t iconResource;
};

struct TemplateCase {
  uint16_t id;
  const char *caption;
  int16_t x, y, cx, cy;
  std::vector<ItemCase> items;
};

const uint32_t kEditStyle =
    win::ES_MULTILINE | win::ES_READONLY | win::WS_BORDER | win::WS_VSCROLL | win::WS_HSCROLL;

const TemplateCase kTemplateCases[] = {
    {100,
     "Tarvix Kevra",
     63, 72, 340, 127,
     {
         {win::IDOK, win::ItemKind::DefPushButton, "OK", 97, 100, 56, 16, 0, 0},
         {kDetailButton, win::ItemKind::PushButton, "Detail...", 187, 100, 56, 16, 0, 0},
         {103, win::ItemKind::BlackFrame, nullptr, 42, 8, 291, 81, 0, 0},
         {kIcon, win::ItemKind::Icon, nullptr, 12, 36, 18, 20, 0, 104},
         {kMessage, win::ItemKind::StaticText, nullptr, 44, 11, 287, 75, 0, 0},
     }},
    {200,
     "Error Detail",
     67, 72, 335, 149,
     {
         {win::IDOK, win::ItemKind::DefPushButton, "Close", 94, 118, 56, 16, 0, 0},
         {kSave, win::ItemKind::PushButton, "Save to file...", 184, 118, 56, 16, 0, 0},
         {kDetailText, win::ItemKind::Edit, nullptr, 10, 10, 315, 94, kEditStyle, 0},
     }},
};

TEST(KvehDialogTemplates, BothTemplatesHoldTheirCaptionsGeometryAndItems) {
  win::HMODULE own = win::GetModuleHandleA("KVEH.DLL");
  ASSERT_NE(own, nullptr);
  const uint32_t style = win::WS_POPUP | win::WS_CAPTION | win::DS_MODALFRAME | win::WS_VISIBLE;
  for (const TemplateCase &c : kTemplateCases) {
    const win::DialogTemplate *t = win::FindDialogTemplate(own, c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_STREQ(t->caption, c.caption);
    EXPECT_EQ(t->style, style) << c.id;
    EXPECT_EQ(t->x, c.x);
    EXPECT_EQ(t->y, c.y);
    EXPECT_EQ(t->cx, c.cx);
    EXPECT_EQ(t->cy, c.cy);
    EXPECT_STREQ(t->font, "MS Sans Serif");
    EXPECT_EQ(t->pointSize, 8);
    // ASSERT, not EXPECT, because the loop below indexes t->items up to this size.
    ASSERT_EQ(t->itemCount, c.items.size()) << c.id;
    for (size_t i = 0; i < c.items.size(); ++i) {
      const win::DialogItem &got = t->items[i];
      const ItemCase &want = c.items[i];
      EXPECT_EQ(got.id, want.id) << c.id << " item " << i;
      EXPECT_EQ(got.kind, want.kind) << want.id;
      EXPECT_STREQ(got.text ? got.text : "<none>", want.text ? want.text : "<none>") << want.id;
      EXPECT_EQ(got.x, want.x) << want.id;
      EXPECT_EQ(got.y, want.y) << want.id;
      EXPECT_EQ(got.cx, want.cx) << want.id;
      EXPECT_EQ(got.cy, want.cy) << want.id;
      EXPECT_EQ(got.style, want.style) << want.id;
      EXPECT_EQ(got.iconResource, want.iconResource) << want.id;
    }
  }
  // The icon the template names is not in kveh: the icon comes at run time.
  EXPECT_EQ(win::LoadIconA(own, 104), nullptr);
}

// Every item of a running dialog where its template puts it, with its style.
void checkItems(win::HWND dialog, const TemplateCase &c) {
  for (const ItemCase &it : c.items) {
    win::HWND h = win::GetDlgItem(dialog, it.id);
    ASSERT_NE(h, nullptr) << c.id << ":" << it.id;
    win::RECT r{};
    ASSERT_TRUE(win::GetWindowRect(h, &r));
    // The expected values leave out the dialog's own position, so the item rectangles are taken as
    // relative to the dialog although it has been centred.
    EXPECT_EQ(r.left, win::DluToPixelsX(it.x)) << it.id;
    EXPECT_EQ(r.top, win::DluToPixelsY(it.y)) << it.id;
    EXPECT_EQ(r.right - r.left, win::DluToPixelsX(it.cx)) << it.id;
    EXPECT_EQ(r.bottom - r.top, win::DluToPixelsY(it.cy)) << it.id;
    // Masked, so an item may carry further bits beyond those its template asks for.
    EXPECT_EQ(win::GetWindowStyle(h) & it.style, it.style) << it.id;
  }
}

TEST_F(KvehDialog, TheItemsSitWhereTheTemplatesPutThemAndCentringDoesNotRepaint) {
  ASSERT_EQ(push("Disk full"), 0);
  int checked = 0;
  sc::Inspect([&](win::HWND d) {
    checkItems(d, kTemplateCases[0]);
    ++checked;
  });
  sc::Press(kDetailButton);
  sc::Inspect([&](win::HWND d) {
    checkItems(d, kTemplateCases[1]);
    ++checked;
  });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  EXPECT_EQ(checked, 2);
  auto shown = events(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 2u);
  for (const sc::Event &e : shown) EXPECT_EQ(e.repaint, 0) << "moved once, without repainting";
}

// ---- Results ------------------------------------------------------------------------------

TEST_F(KvehDialog, AShownDialogCountsAsShownHoweverItEnds) {
  ASSERT_EQ(push("Disk full"), 0);
  win::HWND a = window("a");
  struct Case {
    const char *what;
    // A code of -1 is what DialogBox also returns when it cannot create a dialog, so the result
    // has to rest on whether the dialog was shown, not on its end code.
    intptr_t endCode;  // ended from elsewhere with this code; 0x7fff: the action cap
  } cases[] = {
      {"ended with -1", -1}, {"ended with 0", 0}, {"ended with 9", 9}, {"the action cap", 0x7fff}};
  for (const Case &c : cases) {
    sc::Reset();
    if (c.endCode == 0x7fff)
      sc::SetActionCap(0);
    else
      sc::Inspect([&](win::HWND d) { win::EndDialog(d, c.endCode); });
    EXPECT_EQ(EH_DisplayError(nullptr, 0, 0, 0x2001), 0) << c.what;
    EXPECT_EQ(events(sc::EventKind::DialogShown).size(), 1u) << c.what;
    EXPECT_TRUE(win::IsWindowEnabled(a)) << c.what;
  }
}

TEST_F(KvehDialog, ADetailDialogThatCannotBeMadeLeavesTheErrorDialogUp) {
  ASSERT_EQ(push("Disk full"), 0);
  sc::FailDialogCreation(2);  // the error dialog is the first, the detail the second
  sc::Press(kDetailButton);
  bool stillUp = false;
  // The failed attempt may have disabled the error dialog as the detail's owner; it has to be
  // enabled again for the user to go on.
  sc::Inspect([&](win::HWND d) { stillUp = win::IsWindowEnabled(d) != 0; });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0);
  EXPECT_TRUE(stillUp);
  EXPECT_EQ(events(sc::EventKind::DialogShown).size(), 1u);
  auto ended = events(sc::EventKind::DialogEnded);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].code, win::IDOK);
  EXPECT_EQ(kveh_test_OpenDialogCount(), 0);
}

// ---- Texts ------------------------------------------------------------------------------

TEST_F(KvehDialog, MessagesAndModuleNamesGivenAsStringIds) {
  struct Case {
    const char *what;
    const char *message, *module;
    // For a missing message id the dialog shows the built line and the detail the same line with
    // "\r\n"; a missing module-name id drops the "in ..." part, as if no name had been given.
    std::string shown, detail;
  } cases[] = {
      {"both from the string table", EH_TEXTID(kDiskFull), EH_TEXTID(kModName), "Disk full",
       "Error #5 in MyMod: Non-fatal (0300): Disk full\r\n"},
      {"a missing message id with a module name", EH_TEXTID(kMissing), EH_TEXTID(kModName),
       "Error #5 in MyMod: Non-fatal (0300): ", "Error #5 in MyMod: Non-fatal (0300): \r\n"},
      {"a missing module-name id", "Own text", EH_TEXTID(kMissing), "Own text",
       "Error #5: Non-fatal (0300): Own text\r\n"},
      {"a text module name", EH_TEXTID(kDiskFull), "Texted", "Disk full",
       "Error #5 in Texted: Non-fatal (0300): Disk full\r\n"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(EH_StackReset(), 0);
    ASSERT_EQ(EH_StackPush(testModule(), c.message, c.module, 5, 0, 0x0300), 0) << c.what;
    sc::Reset();
    sc::Press(kDetailButton);
    int16_t handedOut = kveh_test_HandedOutCount();
    ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 1), 0) << c.what;
    EXPECT_EQ(kveh_test_HandedOutCount(), handedOut) << c.what;
    auto shown = events(sc::EventKind::DialogShown);
    ASSERT_EQ(shown.size(), 2u) << c.what;
    EXPECT_EQ(itemText(shown[0], kMessage), c.shown) << c.what;
    EXPECT_EQ(itemText(shown[1], kDetailText), c.detail) << c.what;
  }
}

// ---- Disabling and re-enabling ---------------------------------------------------------------

TEST_F(KvehDialog, AParentDisabledBeforeTheDisplayStaysDisabled) {
  ASSERT_EQ(push("Disk full"), 0);
  // 0x0001 involves the parent as the dialog's owner, 0x2001 as one of the thread's windows too;
  // neither may enable it at the end.
  for (uint16_t flags : {uint16_t{0x0001}, uint16_t{0x2001}}) {
    sc::Reset();
    win::HWND parent = window("parent");
    win::EnableWindow(parent, win::FALSE);
    ASSERT_EQ(EH_DisplayError(parent, 0, 0, flags), 0) << flags;
    EXPECT_FALSE(win::IsWindowEnabled(parent)) << flags;
  }
}

TEST_F(KvehDialog, AWindowDestroyedWhileTheDialogIsUpIsSkipped) {
  ASSERT_EQ(push("Disk full"), 0);
  // Not made through window(), because the test destroys it and teardown would otherwise do so
  // again.
  win::HWND gone = win::CreateTopLevelWindow("gone", nullptr);
  win::HWND stays = window("stays");
  // The window was there when the dialog disabled the others, so re-enabling must pass over its
  // dead handle and still reach "stays".
  sc::Inspect([&](win::HWND) { ASSERT_TRUE(win::DestroyWindow(gone)); });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 0x2001), 0);
  EXPECT_FALSE(win::IsWindow(gone));
  EXPECT_TRUE(win::IsWindowEnabled(stays));
}

TEST_F(KvehDialog, TheOthersStayDisabledWhileTheDetailIsUp) {
  ASSERT_EQ(push("Disk full"), 0);
  win::HWND a = window("a");
  win::HWND errorDialog = nullptr;
  sc::Inspect([&](win::HWND d) { errorDialog = d; });
  sc::Press(kDetailButton);
  sc::Inspect([&](win::HWND detail) {
    EXPECT_TRUE(win::IsWindowEnabled(detail));
    EXPECT_FALSE(win::IsWindowEnabled(errorDialog));
    EXPECT_FALSE(win::IsWindowEnabled(a));
  });
  // After the detail closes the error dialog is still up, so only that dialog is enabled again and
  // a has to wait.
  sc::Press(win::IDOK);
  sc::Inspect([&](win::HWND d) {
    EXPECT_TRUE(win::IsWindowEnabled(d));
    EXPECT_FALSE(win::IsWindowEnabled(a)) << "still the error dialog's doing";
  });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 0x2001), 0);
  EXPECT_TRUE(win::IsWindowEnabled(a));
}

TEST_F(KvehDialog, TheEnumerationProcedureActsForAnOpenErrorDialogsWindow) {
  ASSERT_EQ(push("Disk full"), 0);
  win::HWND byDialog = window("disabled by the dialog");
  win::HWND before = window("disabled before");
  win::EnableWindow(before, win::FALSE);
  win::HWND dialog = nullptr;
  sc::Inspect([&](win::HWND d) {
    dialog = d;
    ASSERT_FALSE(win::IsWindowEnabled(byDialog));
    // Once the dialog is up the procedure re-enables, except what was disabled before.
    EXPECT_EQ(lpfnEnumThreadWndProc(byDialog, reinterpret_cast<intptr_t>(d)), 1);
    // byDialog was enabled before the display, so the procedure turns it on; before was off
    // already and stays off under the same call.
    EXPECT_TRUE(win::IsWindowEnabled(byDialog));
    EXPECT_EQ(lpfnEnumThreadWndProc(before, reinterpret_cast<intptr_t>(d)), 1);
    EXPECT_FALSE(win::IsWindowEnabled(before));
    EXPECT_EQ(lpfnEnumThreadWndProc(nullptr, reinterpret_cast<intptr_t>(d)), 1);
  });
  ASSERT_EQ(EH_DisplayError(nullptr, 0, 0, 0x2001), 0);
  EXPECT_FALSE(win::IsWindowEnabled(before));
  // A dialog that has gone names nothing.
  win::EnableWindow(byDialog, win::FALSE);
  EXPECT_EQ(lpfnEnumThreadWndProc(byDialog, reinterpret_cast<intptr_t>(dialog)), 1);
  EXPECT_FALSE(win::IsWindowEnabled(byDialog));
  win::EnableWindow(byDialog, win::TRUE);
}
}  // namespace
