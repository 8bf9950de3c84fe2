// The dialog layer as its clients use it: windows and their enabling, thread enumeration,
// items, icons and metrics, modal runs driven by the scripted backend (owner disabling
// order, actions, defaults, the cap, nesting), the message box and the save dialog.
#include <gtest/gtest.h>
#include <win/ui.h>
#include <win/ui_script.h>

#include <string>
#include <thread>
#include <vector>

using namespace win;
namespace sc = win::script;

namespace {

// The button and item ids stay clear of IDOK and IDCANCEL, which the handler's log shows as "cmd
// 1" and "cmd 2", so a press of kOther appears as "cmd 10" and cannot be mistaken for either.
constexpr int kOther = 10, kLabel = 20, kIconItem = 30, kEdit = 40;

// Positions and sizes are in dialog units and go through DluToPixelsX and DluToPixelsY before they
// are compared with window rectangles. The order matters too: the geometry test reads the icon as
// items[3] and the edit as items[4] of the recorded event.
const DialogItem kItems[] = {
    {IDOK, ItemKind::DefPushButton, "OK", 10, 80, 50, 14, 0, 0},
    {kOther, ItemKind::PushButton, "Other...", 70, 80, 50, 14, 0, 0},
    {kLabel, ItemKind::StaticText, "hello", 8, 8, 100, 20, 0, 0},
    {kIconItem, ItemKind::Icon, nullptr, 8, 40, 18, 20, 0, 77},
    {kEdit, ItemKind::Edit, nullptr, 40, 40, 100, 30, ES_MULTILINE | ES_READONLY, 0},
};
// The template only points at kItems, and the closing 5 has to match the number of entries there.
// The id 7 is what the shown event and the template registry report back.
const DialogTemplate kTemplate = {7,       WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 30, 200, 100,
                                  "Tester", "MS Sans Serif", 8, kItems, 5};
// The only button here is a plain PushButton, so a run on this template has no default to press
// and ends with IDCANCEL once the queue is empty.
const DialogItem kBareItems[] = {{kOther, ItemKind::PushButton, "Other", 1, 1, 10, 10, 0, 0}};
const DialogTemplate kNoDefault = {8, WS_POPUP, 0, 0, 50, 50, "Bare", nullptr, 0, kBareItems, 1};

// A handler that logs what it is told and can do more in its initialisation and commands.
struct Recorder : DialogHandler {
  // Holds "init", "cmd <id>" and "destroy" in call order. A handler reused for several runs keeps
  // appending, so its log then covers all of them.
  std::vector<std::string> log;
  std::function<void(HWND)> onInit;
  // Returning true keeps DialogHandler::OnCommand from being called. That base call is what ends
  // the run for IDOK and IDCANCEL, so a hook that swallows both keeps the dialog open.
  std::function<bool(HWND, int)> onCommand;  // true: handled, the default is skipped
  BOOL OnInitDialog(HWND d) override {
    log.push_back("init");
    // The hook is optional, and calling an empty std::function would throw, hence the test. The
    // log entry comes first, so "init" is recorded even when the hook ends the dialog.
    if (onInit) onInit(d);
    return TRUE;
  }
  void OnCommand(HWND d, int id) override {
    // Logged before the hook runs, so a command shows up whether or not it is handled, and ahead
    // of anything a nested run started by the hook may log.
    log.push_back("cmd " + std::to_string(id));
    if (onCommand && onCommand(d, id)) return;
    DialogHandler::OnCommand(d, id);
  }
  void OnDestroy(HWND) override { log.push_back("destroy"); }
};

// Filters the transcript by kind and keeps its order. The events are copied, so the result stays
// usable after a later Reset or further recording.
std::vector<sc::Event> eventsOf(sc::EventKind k) {
  std::vector<sc::Event> out;
  for (const sc::Event &e : sc::Transcript())
    if (e.kind == k) out.push_back(e);
  return out;
}

// Each test starts from a reset script and must end with as many windows as it started with and no
// action left in the queue. Windows made through window() are destroyed by the teardown; others
// are the test's own business.
class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    sc::Reset();
    baseline_ = sc::WindowCount();
  }
  void TearDown() override {
    // A handle the test has already destroyed does no harm here: DestroyWindow just returns FALSE
    // for it.
    for (HWND w : mine_) DestroyWindow(w);
    EXPECT_EQ(sc::ValidateWindows(), nullptr);
    EXPECT_EQ(sc::WindowCount(), baseline_) << "windows left behind";
    // An action still queued means that a dialog ended earlier than the test planned, so it counts
    // as a failure even if every other check passed.
    EXPECT_EQ(sc::Pending(), 0u) << "actions not taken";
    sc::Reset();
  }
  HWND window(const char *title, HWND owner = nullptr) {
    HWND w = CreateTopLevelWindow(title, owner);
    mine_.push_back(w);
    return w;
  }
  // Blocks until the modal run ends and returns its code, or -1 if no dialog could be made. The
  // parameter 42 is what the geometry test reads back with GetDialogParam.
  static intptr_t run(DialogHandler &h, HWND owner = nullptr, const DialogTemplate *t = &kTemplate) {
    return DialogBoxIndirectParamA(nullptr, t, owner, h, 42);
  }
  std::vector<HWND> mine_;
  size_t baseline_ = 0;
};

TEST_F(Ui, EnableWindowReportsThePreviousDisabledState) {
  HWND w = window("w");
  // The window starts enabled. Disabling it returns FALSE, disabling it again TRUE, enabling it
  // TRUE, enabling it again FALSE. The last step passes 5 to show that any nonzero value enables
  // and that the state still reads back as TRUE.
  struct Step {
    BOOL enable;
    BOOL result;  // nonzero: was disabled
    BOOL enabledAfter;
  } steps[] = {{FALSE, FALSE, FALSE}, {FALSE, TRUE, FALSE}, {TRUE, TRUE, TRUE},
               {TRUE, FALSE, TRUE},   {5, FALSE, TRUE}};
  for (const Step &s : steps) {
    EXPECT_EQ(EnableWindow(w, s.enable) != 0, s.result != 0);
    EXPECT_EQ(IsWindowEnabled(w), s.enabledAfter);
  }
  // Only changes are recorded.
  auto changes = eventsOf(sc::EventKind::WindowEnabled);
  // Of the five calls only the first (enabled to disabled) and the third (disabled to enabled)
  // change anything, which makes two events.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[0].enabled);
  EXPECT_TRUE(changes[1].enabled);
}

TEST_F(Ui, MadeUpAndStaleHandlesFailQuietly) {
  // Made without window(), because the handle is destroyed at once and is wanted only as a stale
  // value.
  HWND stale = CreateTopLevelWindow("gone", nullptr);
  ASSERT_TRUE(DestroyWindow(stale));
  for (HWND bad : {stale, reinterpret_cast<HWND>(uintptr_t{12345}), static_cast<HWND>(nullptr)}) {
    RECT r{1, 2, 3, 4};
    // Filled beforehand, so the later check for an empty string proves that GetWindowTextA cleared
    // the buffer even though it failed.
    char buf[8] = "xyz";
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_FALSE(EnableWindow(bad, FALSE));
    EXPECT_FALSE(IsWindowEnabled(bad));
    EXPECT_FALSE(GetWindowRect(bad, &r));
    EXPECT_FALSE(MoveWindow(bad, 0, 0, 1, 1, FALSE));
    EXPECT_FALSE(SetWindowTextA(bad, "x"));
    EXPECT_EQ(GetWindowTextA(bad, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetDlgItem(bad, IDOK), nullptr);
    EXPECT_FALSE(SetDlgItemIcon(bad, kIconItem, LoadIconA(nullptr, IDI_HAND)));
    EXPECT_FALSE(EndDialog(bad, 1));
    EXPECT_FALSE(DestroyWindow(bad));
    // A null owner is a valid request for an unowned window, so only the stale and the made-up
    // handle must be refused as owners.
    if (bad) {
      EXPECT_EQ(CreateTopLevelWindow("orphan", bad), nullptr);
    }
  }
}

TEST_F(Ui, EnumerationVisitsTheThreadsTopLevelWindowsInOrder) {
  // b is owned by a but is still a top-level window, so the enumeration has to list it in its
  // place between a and c.
  HWND a = window("a"), b = window("b", a), c = window("c");
  HWND foreign = nullptr;
  std::thread([&] { foreign = CreateTopLevelWindow("other thread", nullptr); }).join();
  // Created on the other thread but registered here for the teardown. It must not appear in any of
  // the lists below, which ask for the current thread only.
  mine_.push_back(foreign);
  // The callback is a plain function pointer and cannot capture, so its state travels as a pointer
  // in the LPARAM. A null stopAt never matches a visited window, and a null destroy leaves the
  // windows alone.
  struct Visit {
    std::vector<HWND> seen;
    HWND stopAt = nullptr;
    HWND destroy = nullptr;
  };
  auto proc = [](HWND w, LPARAM p) -> BOOL {
    auto *v = reinterpret_cast<Visit *>(p);
    v->seen.push_back(w);
    // Runs in the first callback only, since the field is cleared afterwards. With b as the
    // target, b is destroyed while a is being visited, so the enumeration must skip it and go on
    // to c.
    if (v->destroy) DestroyWindow(v->destroy), v->destroy = nullptr;
    return w == v->stopAt ? FALSE : TRUE;
  };
  Visit all;
  EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), proc, reinterpret_cast<LPARAM>(&all)));
  EXPECT_EQ(all.seen, (std::vector<HWND>{a, b, c}));
  Visit stopped{{}, b, nullptr};
  // The result is FALSE because the callback stopped the walk. The window it stopped at has
  // already been seen, so the list is a, b.
  EXPECT_FALSE(EnumThreadWindows(GetCurrentThreadId(), proc, reinterpret_cast<LPARAM>(&stopped)));
  EXPECT_EQ(stopped.seen, (std::vector<HWND>{a, b}));
  Visit destroying{{}, nullptr, b};
  EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), proc, reinterpret_cast<LPARAM>(&destroying)));
  EXPECT_EQ(destroying.seen, (std::vector<HWND>{a, c}));
  EXPECT_EQ(GetOwner(c), nullptr);
  EXPECT_FALSE(EnumThreadWindows(GetCurrentThreadId(), nullptr, 0));
}

TEST_F(Ui, TheModalRunDisablesAnEnabledOwnerBeforeTheInitialisation) {
  // Both starting states matter: an enabled owner has to be enabled again after the run, while one
  // that was already disabled has to stay disabled.
  for (bool ownerEnabled : {true, false}) {
    HWND owner = window("owner");
    EnableWindow(owner, ownerEnabled);
    Recorder h;
    // Starts as TRUE so that the check below also fails if the hook never ran.
    BOOL enabledInInit = TRUE;
    h.onInit = [&](HWND) { enabledInInit = IsWindowEnabled(owner); };
    EXPECT_EQ(run(h, owner), IDOK);
    EXPECT_FALSE(enabledInInit);
    EXPECT_EQ(IsWindowEnabled(owner) != 0, ownerEnabled) << "owner state restored";
    EXPECT_EQ(h.log, (std::vector<std::string>{"init", "cmd 1", "destroy"}));
  }
}

TEST_F(Ui, DialogGeometryTextsAndItems) {
  HWND owner = window("owner");
  // Gives the owner a known corner at (100, 50). The dialog's position is an offset from it, so
  // the expected left edge is 100 plus the converted 20, and the top 50 plus the converted 30.
  MoveWindow(owner, 100, 50, 300, 200, FALSE);
  Recorder h;
  h.onInit = [&](HWND d) {
    EXPECT_EQ(GetDialogParam(d), 42);
    EXPECT_EQ(GetOwner(d), owner);
    RECT r;
    // An ASSERT inside the lambda returns from the lambda only. The run itself continues and the
    // checks after it are still made.
    ASSERT_TRUE(GetWindowRect(d, &r));
    EXPECT_EQ(r.left, 100 + DluToPixelsX(20));
    EXPECT_EQ(r.top, 50 + DluToPixelsY(30));
    // The template's 200 by 100 units describe the inner area. The window adds a frame on both
    // sides, and its height also includes the caption.
    EXPECT_EQ(r.right - r.left, DluToPixelsX(200) + 2 * kFrameWidth);
    EXPECT_EQ(r.bottom - r.top, DluToPixelsY(100) + 2 * kFrameWidth + kCaptionHeight);
    // An item's rectangle is relative to the dialog: no owner position, frame or caption enters
    // the expected numbers.
    ASSERT_TRUE(GetWindowRect(GetDlgItem(d, kOther), &r));
    EXPECT_EQ(r.left, DluToPixelsX(70));
    // Top and height are converted separately and then added. Converting their sum of 94 units in
    // one step could round differently.
    EXPECT_EQ(r.bottom, DluToPixelsY(80) + DluToPixelsY(14));
    // Room for exactly the five letters of "hello" and the terminator.
    char buf[6];
    EXPECT_EQ(GetDlgItemTextA(d, kLabel, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
    // A size of 3 includes the terminator, so two characters are copied and 2 is returned.
    EXPECT_EQ(GetDlgItemTextA(d, kLabel, buf, 3), 2);
    EXPECT_STREQ(buf, "he");
    EXPECT_EQ(GetDlgItemTextA(d, kLabel, buf, 0), 0);
    EXPECT_TRUE(SetDlgItemTextA(d, kEdit, "line 1\r\nline 2\r\n"));
    // Two times six characters plus two CR LF pairs makes 16; both bytes of a line break count.
    EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(d, kEdit)), 16);
    EXPECT_FALSE(SetDlgItemTextA(d, 999, "none"));
    EXPECT_EQ(GetDlgItemIcon(d, kIconItem), nullptr) << "the template's icon is not held";
    EXPECT_TRUE(SetDlgItemIcon(d, kIconItem, LoadIconA(nullptr, IDI_EXCLAMATION)));
    // The icon setter works on icon items only; kLabel exists but is static text.
    EXPECT_FALSE(SetDlgItemIcon(d, kLabel, LoadIconA(nullptr, IDI_EXCLAMATION)));
    EXPECT_TRUE(SetWindowTextA(d, "New caption"));
    EXPECT_EQ(GetWindowStyle(GetDlgItem(d, kEdit)) & (ES_MULTILINE | ES_READONLY | WS_CHILD),
              ES_MULTILINE | ES_READONLY | WS_CHILD);
  };
  EXPECT_EQ(run(h, owner), IDOK);
  auto shown = eventsOf(sc::EventKind::DialogShown);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].templateId, 7);
  // The event carries the caption, texts and icon set during OnInitDialog, so the dialog is
  // recorded as shown only after its initialisation has returned.
  EXPECT_EQ(shown[0].caption, "New caption");
  EXPECT_EQ(shown[0].owner, owner);
  ASSERT_EQ(shown[0].items.size(), 5u);
  EXPECT_EQ(shown[0].items[3].id, kIconItem);
  EXPECT_EQ(shown[0].items[3].icon, IDI_EXCLAMATION);
  EXPECT_EQ(shown[0].items[4].text, "line 1\r\nline 2\r\n");
  EXPECT_FALSE(IsWindow(shown[0].window)) << "destroyed after the run";
}

TEST_F(Ui, AMoveRecordsItsRepaintFlag) {
  // The expected value is the flag of the last move: -1 without any move, otherwise 0 or 1. In the
  // last case the first move repaints and the second does not, so 0 must win over the earlier 1.
  struct Case {
    int moves;  // 0: never moved
    BOOL repaint;
    int shown;
  } cases[] = {{0, FALSE, -1}, {1, FALSE, 0}, {1, TRUE, 1}, {2, FALSE, 0}};
  for (const Case &c : cases) {
    // Clears the previous case's events; otherwise the check for exactly one shown dialog would
    // fail from the second case on.
    sc::Reset();
    Recorder h;
    h.onInit = [&](HWND d) {
      for (int i = 0; i < c.moves; ++i) {
        // A second move takes the case's flag after a repainting one.
        BOOL repaint = c.moves == 2 && i == 0 ? TRUE : c.repaint;
        // Each move shifts the left edge by one, so two moves end at 11 and the final rectangle
        // proves that the last one counted.
        EXPECT_TRUE(MoveWindow(d, 10 + i, 20, 300, 200, repaint));
      }
    };
    EXPECT_EQ(run(h), IDOK);
    auto shown = eventsOf(sc::EventKind::DialogShown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].repaint, c.shown) << c.moves << " " << c.repaint;
    if (c.moves) {
      EXPECT_EQ(shown[0].rect.left, 10 + c.moves - 1);
      EXPECT_EQ(shown[0].rect.right - shown[0].rect.left, 300);
    }
  }
}

TEST_F(Ui, ActionsReachTheHandlerAsCommands) {
  // Where the listed actions do not end the run, the emptied queue presses the default button,
  // which is where the closing "cmd 1" comes from. A press on the static text and one on the
  // absent id 999 never reach the handler: each is recorded as Ignored, making 2.
  struct Case {
    const char *what;
    std::vector<sc::Action> actions;
    intptr_t code;
    std::vector<std::string> log;
    size_t ignored;
  } cases[] = {
      {"empty queue presses the default button", {}, IDOK, {"init", "cmd 1", "destroy"}, 0},
      {"escape", {{sc::ActionKind::Escape}}, IDCANCEL, {"init", "cmd 2", "destroy"}, 0},
      {"close box", {{sc::ActionKind::CloseBox}}, IDCANCEL, {"init", "cmd 2", "destroy"}, 0},
      {"other button, then the default",
       {{sc::ActionKind::Press, kOther}},
       IDOK,
       {"init", "cmd 10", "cmd 1", "destroy"},
       0},
      {"a static and a missing control are no buttons",
       {{sc::ActionKind::Press, kLabel}, {sc::ActionKind::Press, 999}},
       IDOK,
       {"init", "cmd 1", "destroy"},
       2},
      {"a save-dialog action is dropped", {{sc::ActionKind::SaveAs, 0, "x"}}, IDOK,
       {"init", "cmd 1", "destroy"}, 1},
  };
  for (const Case &c : cases) {
    sc::Reset();
    for (const sc::Action &a : c.actions) sc::Push(a);
    Recorder h;
    EXPECT_EQ(run(h), c.code) << c.what;
    EXPECT_EQ(h.log, c.log) << c.what;
    EXPECT_EQ(eventsOf(sc::EventKind::Ignored).size(), c.ignored) << c.what;
    // However the run finishes, exactly one end event is recorded, and its code is the one the
    // caller received.
    auto ended = eventsOf(sc::EventKind::DialogEnded);
    ASSERT_EQ(ended.size(), 1u) << c.what;
    EXPECT_EQ(ended[0].code, c.code) << c.what;
  }
  // Without a default button an empty queue cancels.
  Recorder h;
  EXPECT_EQ(run(h, nullptr, &kNoDefault), IDCANCEL);
}

TEST_F(Ui, ADisabledDialogTakesNoInput) {
  Recorder h;
  h.onInit = [](HWND d) { EnableWindow(d, FALSE); };
  // This press meets a disabled dialog and is ignored. The inspection still runs and enables the
  // dialog, so the press of kOther gets through as "cmd 10", and the empty queue then presses the
  // default as "cmd 1".
  sc::Press(IDOK);
  sc::Inspect([](HWND d) { EnableWindow(d, TRUE); });
  sc::Press(kOther);
  EXPECT_EQ(run(h), IDOK);
  EXPECT_EQ(h.log, (std::vector<std::string>{"init", "cmd 10", "cmd 1", "destroy"}));
  EXPECT_EQ(eventsOf(sc::EventKind::Ignored).size(), 1u);
}

TEST_F(Ui, TheCapEndsADialogThatNeverCloses) {
  // Nothing is queued, so each turn presses the default button and the handler swallows it. After
  // five such commands the run is ended with IDCANCEL, and the log holds "init", five commands and
  // "destroy", seven entries in all.
  sc::SetActionCap(5);
  Recorder h;
  h.onCommand = [](HWND, int) { return true; };  // swallows OK and Cancel
  EXPECT_EQ(run(h), IDCANCEL);
  EXPECT_EQ(h.log.size(), 2u + 5u);
  EXPECT_EQ(eventsOf(sc::EventKind::CapReached).size(), 1u);
}

TEST_F(Ui, NestedRunsShareOneQueue) {
  HWND owner = window("owner");
  Recorder outer, inner;
  intptr_t innerCode = 0;
  // Only kOther opens the inner dialog. For IDOK the hook returns false, so the base handler runs
  // and ends the outer run.
  outer.onCommand = [&](HWND d, int id) {
    if (id != kOther) return false;
    EXPECT_TRUE(IsWindowEnabled(d));
    // Passing the outer dialog as owner is what disables it during the inner run. The call returns
    // only when the inner dialog has closed, so innerCode is set before the outer run takes its
    // next action.
    innerCode = DialogBoxIndirectParamA(nullptr, &kTemplate, d, inner, 0);
    EXPECT_TRUE(IsWindowEnabled(d)) << "the inner run re-enables its owner";
    return true;
  };
  inner.onInit = [&](HWND d) {
    EXPECT_FALSE(IsWindowEnabled(GetOwner(d)));
    // The outer run is still in progress, so its owner stays disabled along with the outer dialog.
    EXPECT_FALSE(IsWindowEnabled(owner));
  };
  // The order of these three follows the nesting: the outer run takes the first, whose handler
  // starts the inner run; that takes the Escape and returns IDCANCEL; the outer run then takes the
  // press of IDOK.
  sc::Press(kOther);
  sc::Escape();       // the inner dialog
  sc::Press(IDOK);    // the outer one
  EXPECT_EQ(run(outer, owner), IDOK);
  EXPECT_EQ(innerCode, IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(eventsOf(sc::EventKind::DialogShown).size(), 2u);
}

TEST_F(Ui, EndingARunFromTheInitialisationOrFromElsewhere) {
  Recorder early;
  early.onInit = [](HWND d) {
    // Ending during initialisation skips showing the dialog and all input, but OnDestroy is still
    // called. A second EndDialog succeeds without changing the stored code, so the run returns 77.
    EXPECT_TRUE(EndDialog(d, 77));
    EXPECT_TRUE(EndDialog(d, 78)) << "the first code stays";
  };
  EXPECT_EQ(run(early), 77);
  EXPECT_EQ(early.log, (std::vector<std::string>{"init", "destroy"}));
  EXPECT_TRUE(eventsOf(sc::EventKind::DialogShown).empty()) << "never shown";
  EXPECT_EQ(eventsOf(sc::EventKind::DialogEnded).size(), 1u);

  Recorder inspected;
  sc::Inspect([](HWND d) { EndDialog(d, 5); });
  EXPECT_EQ(run(inspected), 5);

  HWND owner = window("owner");
  Recorder orphaned;
  // Destroying the owner takes the dialog with it. The run then returns 0 without any command, and
  // the handler still hears of the destruction.
  sc::Inspect([&](HWND) { DestroyWindow(owner); });
  EXPECT_EQ(run(orphaned, owner), 0);
  EXPECT_EQ(orphaned.log, (std::vector<std::string>{"init", "destroy"}));
  // The owner is the only handle registered here and it is already gone, so the teardown has
  // nothing left to destroy.
  mine_.clear();
}

TEST_F(Ui, DialogsThatCannotBeMade) {
  HWND owner = window("owner");
  Recorder h;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, owner, h, 0), -1);
  EXPECT_EQ(run(h, reinterpret_cast<HWND>(uintptr_t{0xdead})), -1);
  // Counts creations from here: the first succeeds, the second fails and the third succeeds again,
  // which gives IDOK, -1, IDOK.
  sc::FailDialogCreation(2);
  EXPECT_EQ(run(h, owner), IDOK);
  EXPECT_EQ(run(h, owner), -1);
  EXPECT_TRUE(IsWindowEnabled(owner)) << "a failed creation gives the owner back";
  EXPECT_EQ(run(h, owner), IDOK);
  // One handler served all the runs. The three that returned -1 added nothing, not even "destroy",
  // so only the two successful runs appear.
  EXPECT_EQ(h.log, (std::vector<std::string>{"init", "cmd 1", "destroy", "init", "cmd 1", "destroy"}));
}

TEST_F(Ui, StockIconsAndMetrics) {
  for (unsigned id : {IDI_HAND, IDI_EXCLAMATION, IDI_ASTERISK}) {
    EXPECT_NE(LoadIconA(nullptr, id), nullptr);
    // IconId undoes LoadIconA for the stock icons; for a null icon it gives 0.
    EXPECT_EQ(IconId(LoadIconA(nullptr, id)), id);
  }
  EXPECT_EQ(LoadIconA(nullptr, 104), nullptr);
  EXPECT_EQ(LoadIconA(nullptr, 32512), nullptr);
  EXPECT_EQ(IconId(nullptr), 0u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(GetSystemMetrics(2), 0);
  // Metrics follow the scripted size at once, so a caller that stores them would miss this change.
  sc::SetScreenSize(640, 480);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
}

TEST_F(Ui, TemplatesAreRegisteredPerModule) {
  HMODULE mod = RegisterModule("UITEST.DLL", nullptr, 0, reinterpret_cast<const void *>(&IconId));
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(FindDialogTemplate(mod, 7), nullptr);
  // The lookups below compare addresses: the registry hands back pointers into the array it was
  // given, not copies. A registered array therefore has to live as long as the registration, and
  // this one is local to the test.
  const DialogTemplate both[] = {kTemplate, kNoDefault};
  ASSERT_TRUE(RegisterDialogTemplates(mod, both, 2));
  EXPECT_EQ(FindDialogTemplate(mod, 7), &both[0]);
  EXPECT_EQ(FindDialogTemplate(mod, 8), &both[1]);
  EXPECT_EQ(FindDialogTemplate(nullptr, 7), nullptr);
  ASSERT_TRUE(RegisterDialogTemplates(mod, &kTemplate, 1));
  EXPECT_EQ(FindDialogTemplate(mod, 7), &kTemplate) << "a later registration replaces";
  EXPECT_FALSE(RegisterDialogTemplates(mod, nullptr, 1));
  // The registry must not keep pointers into this test's stack.
  ASSERT_TRUE(RegisterDialogTemplates(mod, &kNoDefault, 1));
}

TEST_F(Ui, TheMessageBoxIsModalOverItsOwner) {
  HWND owner = window("owner");
  // Queued ahead of MessageBoxOk, so it runs while the box is still up and the owner is disabled.
  sc::Inspect([&](HWND box) {
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(GetOwner(box), owner);
  });
  sc::MessageBoxOk();
  EXPECT_EQ(MessageBoxA(owner, "Something failed.", "Trouble", MB_OK), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // An empty queue acknowledges; a dialog's action is left for the dialog.
  sc::Press(IDOK);
  // The box does not take the queued press of IDOK. It closes as if the queue were empty and
  // leaves one action pending, which the dialog run below then uses.
  EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_OK), IDOK);
  EXPECT_EQ(sc::Pending(), 1u);
  Recorder h;
  EXPECT_EQ(run(h), IDOK);
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(uintptr_t{0xbad}), "x", "y", MB_OK), 0);
  auto boxes = eventsOf(sc::EventKind::MessageBox);
  // Three boxes were requested, but the one with a made-up owner returned 0 and left no event.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, "Something failed.");
  EXPECT_EQ(boxes[0].caption, "Trouble");
  EXPECT_EQ(boxes[0].code, MB_OK);
}

TEST_F(Ui, TheSaveDialog) {
  HWND owner = window("owner");
  // Sizes include the terminator. The long path needs 5 + 300 + 1 = 306 characters and has 256;
  // "abcdef.txt" needs 11 and the title buffer has 8. Either failure must leave both buffers
  // empty. The default extension is added to "report" but not to "a.log", which already has one.
  struct Case {
    const char *what;
    std::vector<sc::Action> actions;
    uint32_t maxFile, maxTitle;
    BOOL result;
    std::string path, title;
  } cases[] = {
      {"absolute path gets the default extension", {{sc::ActionKind::SaveAs, 0, "/tmp/x/report"}},
       256, 256, TRUE, "/tmp/x/report.txt", "report.txt"},
      {"relative to the initial directory", {{sc::ActionKind::SaveAs, 0, "a.log"}}, 256, 256, TRUE,
       "./a.log", "a.log"},
      {"cancel", {{sc::ActionKind::CancelSave}}, 256, 256, FALSE, "", ""},
      {"empty queue cancels", {}, 256, 256, FALSE, "", ""},
      {"path does not fit", {{sc::ActionKind::SaveAs, 0, "/tmp/" + std::string(300, 'p')}}, 256,
       256, FALSE, "", ""},
      {"title does not fit", {{sc::ActionKind::SaveAs, 0, "/tmp/abcdef.txt"}}, 256, 8, FALSE, "",
       ""},
  };
  for (const Case &c : cases) {
    sc::Reset();
    for (const sc::Action &a : c.actions) sc::Push(a);
    // Both strings are created at full size because the dialog writes straight into their storage.
    // They are later read through c_str(), so that the zero padding is not compared.
    std::string file(c.maxFile, '\0'), title(c.maxTitle, '\0');
    OPENFILENAMEA ofn{};
    ofn.owner = owner;
    // Name and pattern alternate, each ended by a zero, and an empty string closes the list. The
    // literal's own terminator supplies that last zero, which gives two pairs.
    ofn.filter = "Text files (*.txt)\0*.txt\0All\0*\0";
    ofn.filterIndex = 1;
    ofn.file = file.data();
    ofn.maxFile = c.maxFile;
    ofn.fileTitle = title.data();
    ofn.maxFileTitle = c.maxTitle;
    ofn.initialDir = ".";
    ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    ofn.defExt = "txt";
    // In the case without actions this is the first thing the call finds, and the then empty queue
    // cancels. In the others the first call ends on its own action, and the inspection is left for
    // the second call.
    sc::Inspect([&](HWND) { EXPECT_FALSE(IsWindowEnabled(owner)) << c.what; });
    // The inspection comes after the case's actions: take it with a second call.
    EXPECT_EQ(GetSaveFileNameA(&ofn), c.result) << c.what;
    EXPECT_EQ(std::string(file.c_str()), c.path) << c.what;
    EXPECT_EQ(std::string(title.c_str()), c.title) << c.what;
    if (!c.actions.empty()) {
      // Queued behind the inspection, so that the second call first checks the owner and then
      // ends.
      sc::CancelSave();
      EXPECT_FALSE(GetSaveFileNameA(&ofn));
    }
    EXPECT_TRUE(IsWindowEnabled(owner)) << c.what;
    auto shown = eventsOf(sc::EventKind::SaveDialog);
    ASSERT_FALSE(shown.empty()) << c.what;
    // Only the first call's event fits the expectations. After a successful save the file buffer
    // holds a path, which the second call would offer as its initial name.
    const sc::Event &e = shown.front();
    EXPECT_EQ(e.owner, owner);
    ASSERT_EQ(e.filters.size(), 2u);
    EXPECT_EQ(e.filters[0], (std::pair<std::string, std::string>{"Text files (*.txt)", "*.txt"}));
    EXPECT_EQ(e.filterIndex, 1u);
    EXPECT_EQ(e.initialDir, ".");
    EXPECT_EQ(e.defExt, "txt");
    EXPECT_EQ(e.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_FALSE(e.hasTitle);
    EXPECT_EQ(e.maxFile, c.maxFile);
    EXPECT_EQ(e.initialFile, "") << c.what;
    EXPECT_EQ(e.result, c.result) << c.what;
  }
  // The name offered at first is read within the buffer, terminated or not.
  for (std::string initial : {std::string("start.txt"), std::string("abc")}) {
    sc::Reset();
    std::vector<char> file(initial.begin(), initial.end());
    // "start.txt" is padded with zeros to 64 bytes. "abc" stays a buffer of exactly three bytes
    // without a terminator, so only maxFile can stop the read.
    if (initial == "start.txt") file.resize(64, '\0');
    OPENFILENAMEA ofn{};
    ofn.file = file.data();
    ofn.maxFile = static_cast<uint32_t>(file.size());
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    auto shown = eventsOf(sc::EventKind::SaveDialog);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].initialFile, initial);
  }
  EXPECT_FALSE(GetSaveFileNameA(nullptr));
  OPENFILENAMEA none{};
  EXPECT_FALSE(GetSaveFileNameA(&none));
}

TEST_F(Ui, ADialogOnAnotherThreadBelongsToThatThread) {
  HWND mainWindow = window("main");
  uint32_t dialogThread = 0;
  Recorder h;
  // The window to look for and whether it was seen. The enumeration callback captures nothing, so
  // it gets the address of this pair as its parameter.
  std::pair<HWND, bool> probe(mainWindow, false);
  h.onInit = [&](HWND) {
    dialogThread = GetCurrentThreadId();
    EnumThreadWindows(
        dialogThread,
        [](HWND w, LPARAM p) -> BOOL {
          auto *seen = reinterpret_cast<std::pair<HWND, bool> *>(p);
          if (w == seen->first) seen->second = true;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&probe));
  };
  // The join comes before the checks, so dialogThread and probe are read only after the other
  // thread has finished writing them.
  std::thread([&] { EXPECT_EQ(run(h), IDOK); }).join();
  EXPECT_NE(dialogThread, GetCurrentThreadId());
  EXPECT_FALSE(probe.second) << "the dialog's thread has none of the main thread's windows";
}

}  // namespace
