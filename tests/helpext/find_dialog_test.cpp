// Scripted Find dialog sessions on the headless dialog layer: the template, the initial
// state, conventional and incremental searching, the list's lines, count and extent, the
// default button following the list's focus, the jump (Goto, Enter, double click), the
// ways the dialog ends, files that fail, long keywords and a FIND entered again while one
// runs.
#include <string>
#include <vector>

#include "help_test.h"

namespace {

namespace sc = win::script;
using win::HWND;

// These are the control ids of the dialog's template, which TemplateAndInitialState checks. OK and
// Cancel have the standard ids 1 and 2.
constexpr int kEdit = 101, kList = 102, kGoto = 103, kIncremental = 104, kCount = 105, kConventional = 106;

// What a person would see at one moment.
struct View {
  std::vector<std::string> lines;
  std::string count, text;
  // A selection of -1 is what the list box answers when no line is selected, and a defId of 0
  // means that the dialog names no default button.
  int selection = -1, extent = 0, scroll = 0, defId = 0, limit = 0;
  int focus = 0;  // control id, 0 for none of the dialog's
  bool incremental = false, conventional = false;
  unsigned cursor = 0;
};

// Reads everything by asking the live controls, so it works only while the dialog exists. The
// tests call it from inside the script and check the copy once FIND has returned.
View viewOf(HWND d) {
  View v;
  HWND list = win::GetDlgItem(d, kList);
  for (int i = 0; i < win::SendMessageA(list, win::LB_GETCOUNT, 0, 0); ++i) {
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, so the buffer gets one
    // byte more, and pop_back takes it off again.
    std::string line(static_cast<size_t>(win::SendMessageA(list, win::LB_GETTEXTLEN, static_cast<win::WPARAM>(i), 0)) + 1, '\0');
    win::SendMessageA(list, win::LB_GETTEXT, static_cast<win::WPARAM>(i), reinterpret_cast<win::LPARAM>(line.data()));
    line.pop_back();
    v.lines.push_back(line);
  }
  char buf[600];
  win::GetDlgItemTextA(d, kCount, buf, sizeof buf);
  v.count = buf;
  win::GetDlgItemTextA(d, kEdit, buf, sizeof buf);
  v.text = buf;
  v.selection = static_cast<int>(win::SendMessageA(list, win::LB_GETCURSEL, 0, 0));
  v.extent = static_cast<int>(win::SendMessageA(list, win::LB_GETHORIZONTALEXTENT, 0, 0));
  v.scroll = win::GetScrollPos(list, win::SB_HORZ);
  win::LRESULT def = win::SendMessageA(d, win::DM_GETDEFID, 0, 0);
  // DM_GETDEFID answers with DC_HASDEFID in the high word and the button's id in the low word;
  // without that mark the low word means nothing.
  v.defId = (static_cast<uintptr_t>(def) >> 16) == win::DC_HASDEFID ? static_cast<int>(def & 0xFFFF) : 0;
  v.limit = static_cast<int>(win::SendDlgItemMessageA(d, kEdit, win::EM_GETLIMITTEXT, 0, 0));
  for (int id : {kEdit, kList, kGoto, kIncremental, kConventional, 1, 2})
    if (win::GetFocus() == win::GetDlgItem(d, id)) v.focus = id;
  v.incremental = win::IsDlgButtonChecked(d, kIncremental) == win::BST_CHECKED;
  v.conventional = win::IsDlgButtonChecked(d, kConventional) == win::BST_CHECKED;
  v.cursor = win::CursorId(win::GetCursor());
  return v;
}

// FIND is modal and returns after its dialog has ended, so a test first queues its whole script,
// the ending action included, then calls run(), and checks views_, the transcript and the viewer's
// journal afterwards. Snapshots land in views_ in script order, whatever the number of look()
// calls in between other actions.
class Find : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    // The two files share words in different case, so one search has to find lines in both.
    // "Apple" and "apricot" share just a prefix, and "Cherry-Pie" contains the character that
    // separates file and keyword in a line.
    a_ = keywords("a.hlp", {"Apple", "Banana", "Cherry-Pie"});
    b_ = keywords("b.hlp", {"apricot", "BANANA", "Cherry"});
    set_ = set({a_, b_});
  }
  // Queues a snapshot that is taken when the script gets there, not at the moment of this call.
  void look() {
    sc::Inspect([this](HWND d) { views_.push_back(viewOf(d)); });
  }
  // Returns the code of the first dialog that ended, so a test with several sessions has to clear
  // the transcript between them; -99 means that none ended.
  intptr_t endCode() {
    for (const sc::Event &e : sc::Transcript())
      if (e.kind == sc::EventKind::DialogEnded) return e.code;
    return -99;
  }
  std::vector<helpviewer::HelpCommand> jumps() { return helpviewer::GetJournal().commands; }
  // One jump is two viewer commands: the first brings up the file, the second looks up the keyword
  // in it. The position counts commands, so the second jump of a test starts at 2.
  void expectJump(size_t at, const std::string &file, const std::string &keyword) {
    std::vector<helpviewer::HelpCommand> c = jumps();
    // Leaves this helper before the indexing below could run past the end; the calling test
    // carries on.
    ASSERT_GE(c.size(), at + 2);
    EXPECT_EQ(c[at].file, file);
    EXPECT_EQ(c[at].command, HELP_CMD_FORCE_FILE);
    EXPECT_EQ(c[at].data, 0u);
    EXPECT_EQ(c[at + 1].file, file);
    EXPECT_EQ(c[at + 1].command, HELP_CMD_KEY);
    EXPECT_EQ(c[at + 1].keyword, keyword);
  }
  void run() { FIND(window_, set_.c_str(), "Set"); }
  std::string a_, b_, set_;
  std::vector<View> views_;
};

TEST_F(Find, TemplateAndInitialState) {
  look();
  sc::Press(win::IDCANCEL);
  run();
  // The copy must stay alive, because shown points into it.
  std::vector<sc::Event> t = sc::Transcript();
  const sc::Event *shown = nullptr;
  for (const sc::Event &e : t)
    if (e.kind == sc::EventKind::DialogShown) shown = &e;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->caption, "Find...");
  EXPECT_EQ(shown->owner, window_);
  EXPECT_TRUE(shown->style & win::WS_SYSMENU);
  EXPECT_TRUE(shown->style & win::DS_MODALFRAME);
  EXPECT_EQ(shown->rect.left, win::DluToPixelsX(13));
  // 225 dialog units is the width of the client area; the window adds a frame on both sides.
  EXPECT_EQ(shown->rect.right - shown->rect.left, win::DluToPixelsX(225) + 2 * win::kFrameWidth);
  std::vector<std::pair<int, std::string>> items;
  for (const sc::Item &i : shown->items) items.emplace_back(i.id, i.text);
  // The order is part of the check. Items with id -1 are labels.
  std::vector<std::pair<int, std::string>> expected = {
      {-1, "&Find string:"}, {101, ""},  {-1, "Method of searching:"}, {104, "&Incremental"},
      {106, "&Conventional"}, {-1, "&Matched entries:"}, {105, "0"}, {102, ""},
      {1, "OK"}, {2, "Cancel"}, {103, "&Goto"}};
  EXPECT_EQ(items, expected);
  ASSERT_EQ(views_.size(), 1u);
  const View &v = views_[0];
  EXPECT_EQ(v.limit, 511);
  EXPECT_TRUE(v.conventional);
  EXPECT_FALSE(v.incremental);
  EXPECT_EQ(v.focus, kEdit);
  EXPECT_EQ(v.defId, 1);
  EXPECT_EQ(v.count, "0");
  EXPECT_EQ(endCode(), 1);
  // The modal dialog must leave its owner enabled again.
  EXPECT_TRUE(win::IsWindowEnabled(window_));
}

TEST_F(Find, ConventionalSearchListsEveryMatchAndEnterJumps) {
  sc::TypeText(kEdit, "an");
  look();  // typing does not search in conventional mode
  // A search that finds something selects the first line and moves the focus to the list, which
  // makes Goto the default button. That is why the Enter that follows jumps instead of searching
  // again.
  sc::Press(win::IDOK);
  look();
  sc::Enter();  // Goto is the default now
  look();       // the dialog stays open
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 3u);
  EXPECT_TRUE(views_[0].lines.empty());
  EXPECT_EQ(views_[0].count, "0");
  const View &v = views_[1];
  // "an" stands in the middle of both words, so conventional mode matches anywhere and ignores
  // case. A line is the file's path, a '-' and the keyword.
  std::vector<std::string> expected = {a_ + "-Banana", b_ + "-BANANA"};
  EXPECT_EQ(v.lines, expected);
  EXPECT_EQ(v.count, "2");
  // The extent allows for the longest line at the widest character's width; both lines are equally
  // long here.
  EXPECT_EQ(v.extent, static_cast<int>(expected[0].size()) * 14);  // the font's widest character
  EXPECT_EQ(v.selection, 0);
  EXPECT_EQ(v.focus, kList);
  EXPECT_EQ(v.defId, kGoto);
  EXPECT_EQ(v.cursor, win::IDC_ARROW);  // the wait cursor is gone again
  expectJump(0, a_, "Banana");
  // Exactly one jump, made of two commands.
  EXPECT_EQ(jumps().size(), 2u);
  EXPECT_EQ(views_[2].lines, expected);
  EXPECT_EQ(endCode(), 1);
}

TEST_F(Find, IncrementalSearchRunsOnEveryCharacter) {
  sc::Click(kIncremental);
  // The searches run for "a", "aP" and "aPx" in turn. "a" doesn't bring up Banana, since this mode
  // compares beginnings, and "aPx" matches nothing.
  sc::TypeText(kEdit, "a");
  look();
  sc::TypeText(kEdit, "P");
  look();
  sc::TypeText(kEdit, "x");
  look();
  // Incremental searching leaves the focus in the edit field, so OK keeps its place as default,
  // and Enter repeats the search for "aPx".
  sc::Enter();  // OK stays the default: a search, no jump
  look();
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 4u);
  EXPECT_TRUE(views_[0].incremental);
  EXPECT_FALSE(views_[0].conventional);
  EXPECT_EQ(views_[0].lines, (std::vector<std::string>{a_ + "-Apple", b_ + "-apricot"}));  // prefixes only
  EXPECT_EQ(views_[0].focus, kEdit);
  EXPECT_EQ(views_[0].selection, -1);
  EXPECT_EQ(views_[0].defId, 1);
  EXPECT_EQ(views_[1].lines, (std::vector<std::string>{a_ + "-Apple", b_ + "-apricot"}));
  EXPECT_EQ(views_[1].text, "aP");
  EXPECT_TRUE(views_[2].lines.empty());
  EXPECT_EQ(views_[2].count, "0");
  // An empty list must give up the extent of the lines it had before.
  EXPECT_EQ(views_[2].extent, 0);
  EXPECT_TRUE(views_[3].lines.empty());
  EXPECT_TRUE(jumps().empty());
}

TEST_F(Find, EmptyTextAndNoMatch) {
  sc::TypeText(kEdit, "cherry");
  sc::Press(win::IDOK);
  look();
  // Clears the text and scrolls the list to the right while it still has lines, so the zero scroll
  // position checked later comes from the search's own reset.
  sc::Push({sc::ActionKind::Inspect, 0, {}, [](HWND d) {
              win::SetDlgItemTextA(d, kEdit, "");
              win::SendMessageA(win::GetDlgItem(d, kList), win::WM_HSCROLL, win::SB_LINERIGHT, 0);
            }});
  sc::Focus(kGoto);  // the list loses the focus: OK is the default again
  sc::Press(win::IDOK);
  look();
  sc::TypeText(kEdit, "zzz");
  sc::Press(win::IDOK);
  look();
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 3u);
  EXPECT_EQ(views_[0].lines, (std::vector<std::string>{a_ + "-Cherry-Pie", b_ + "-Cherry"}));
  // Empty text and text without a match must leave the same state behind, though the first follows
  // a filled list and the second an empty one.
  for (const View &v : {views_[1], views_[2]}) {
    EXPECT_TRUE(v.lines.empty());
    EXPECT_EQ(v.count, "0");
    EXPECT_EQ(v.extent, 0);
    EXPECT_EQ(v.scroll, 0);
    EXPECT_EQ(v.defId, 1);
  }
  EXPECT_EQ(views_[1].focus, kGoto);  // left where it was
  EXPECT_EQ(views_[2].focus, kEdit);  // where the typing put it
}

TEST_F(Find, DoubleClickAndGotoJumpToTheirLine) {
  sc::TypeText(kEdit, "CHERRY");
  sc::Press(win::IDOK);
  sc::DoubleClickLine(kList, 1);
  sc::SelectLine(kList, 0);
  sc::Press(kGoto);
  look();
  sc::Press(win::IDCANCEL);
  run();
  expectJump(0, b_, "Cherry");
  expectJump(2, a_, "Cherry-Pie");  // a '-' in the keyword belongs to the keyword
  EXPECT_EQ(jumps().size(), 4u);
}

// Goto is pressed with the list still empty, once in each search mode; with no line selected there
// is nothing to jump to.
TEST_F(Find, GotoWithoutSelectionDoesNothing) {
  sc::Press(kGoto);
  sc::TypeText(kEdit, "q");
  sc::Click(kIncremental);
  sc::Press(kGoto);
  sc::Press(win::IDCANCEL);
  run();
  EXPECT_TRUE(jumps().empty());
}

TEST_F(Find, FileNamesHoldingTheSeparator) {
  // The line holds a '-' in the file name, one as separator and one in the keyword. Cutting it at
  // the first or at the last would give a wrong file or keyword, yet the jump must name both in
  // full.
  std::string dashed = keywords("my-help.hlp", {"Sprocket-Wheel"});
  set_ = set({dashed, a_}, "dashed.ini");
  sc::TypeText(kEdit, "wheel");
  sc::Press(win::IDOK);
  sc::Enter();
  sc::Press(win::IDCANCEL);
  run();
  expectJump(0, dashed, "Sprocket-Wheel");
}

TEST_F(Find, TheWaysTheDialogEnds) {
  struct Case {
    const char *what;
    std::function<void()> end;
  } cases[] = {
      {"Cancel", [] { sc::Press(win::IDCANCEL); }},
      {"Escape", [] { sc::Escape(); }},
      {"close box", [] { sc::CloseBox(); }},
      {"close command with low bits", [] { sc::SysCommand(win::SC_CLOSE | 3); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // endCode() reports the first ending it finds, so without this every later case would be
    // judged by the first one.
    sc::ClearTranscript();
    c.end();
    run();
    EXPECT_EQ(endCode(), 1);
    // The single queued action must have been used up by ending the dialog.
    EXPECT_EQ(sc::Pending(), 0u);
  }
}

TEST_F(Find, FilesThatFailContributeNothing) {
  helpfixture::HelpFile noIndex;
  // A help file with contexts but no keywords.
  noIndex.contexts = std::vector<uint32_t>{1};
  std::string bare = help("bare.hlp", noIndex);
  helpfixture::Bytes broken = helpfixture::Build(helpfixture::HelpFile{helpfixture::KeywordTree{{"Banana"}, 0, 0}, {}, {}});
  // Half a file: it exists and can be opened, but its contents break off.
  broken.resize(broken.size() / 2);
  std::string cut = dir_ + "/cut.hlp";
  helpfixture::WriteFile(cut, broken);
  // The one usable file comes last, so the search reaches it only if it goes on after each of the
  // three failures.
  set_ = set({dir_ + "/missing.hlp", bare, cut, b_}, "failing.ini");
  sc::TypeText(kEdit, "banana");
  sc::Press(win::IDOK);
  look();
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 1u);
  EXPECT_EQ(views_[0].lines, std::vector<std::string>{b_ + "-BANANA"});
  // The failures are passed over silently, with no error reported to the viewer.
  EXPECT_TRUE(helpviewer::GetJournal().errors.empty());
  // The dialog opens every name as listed.
  std::vector<std::string> opened = helpviewer::GetJournal().opened;
  EXPECT_EQ(opened, (std::vector<std::string>{dir_ + "/missing.hlp", bare, cut, b_}));
}

TEST_F(Find, EmptySetFindsNothing) {
  set_ = set({}, "empty.ini");
  sc::TypeText(kEdit, "a");
  sc::Press(win::IDOK);
  look();
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 1u);
  EXPECT_TRUE(views_[0].lines.empty());
  EXPECT_TRUE(helpviewer::GetJournal().errors.empty());
}

TEST_F(Find, LongKeywordsAndLines) {
  std::string longName = dir_ + "/" + std::string(200, 'n') + ".hlp";
  helpfixture::HelpFile f;
  // Both keywords begin with X and so match the search; the single line expected below shows that
  // the 601-byte one was left out.
  std::string tooLong = "X" + std::string(600, 'k');  // no room for its copy: never listed
  std::string fits = "X" + std::string(400, 'w');      // its line is cut to 511 bytes
  f.keywords = helpfixture::KeywordTree{{tooLong, fits}, 0, 0};
  helpfixture::WriteFile(longName, helpfixture::Build(f));
  set_ = set({longName}, "long.ini");
  sc::TypeText(kEdit, "x");
  sc::Press(win::IDOK);
  look();
  sc::Enter();
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 1u);
  ASSERT_EQ(views_[0].lines.size(), 1u);
  // Path, separator and the 401-byte keyword together exceed 511 bytes, so the end of the line is
  // cut off.
  EXPECT_EQ(views_[0].lines[0], (longName + "-" + fits).substr(0, 511));
  EXPECT_EQ(views_[0].extent, 511 * 14);
  // The keyword can't come from the visible line, which has lost its end.
  expectJump(0, longName, fits);  // the jump still names the whole keyword
}

// A FIND entered while another runs has its own names; the outer dialog's survive the
// inner one's end.
TEST_F(Find, EnteredAgainWhileOneRuns) {
  std::string c = keywords("c.hlp", {"Zebra"});
  std::string inner = set({c}, "inner.ini");
  // The inner FIND runs inside the outer dialog's script step. It takes the queued actions that
  // follow, up to and including the first Cancel, and the rest go to the outer dialog.
  sc::Inspect([&](HWND outer) { FIND(outer, inner.c_str(), "Set"); });
  sc::TypeText(kEdit, "e");  // taken by the inner dialog
  sc::Press(win::IDOK);
  look();
  sc::Press(win::IDCANCEL);
  sc::TypeText(kEdit, "e");  // the outer dialog again
  sc::Press(win::IDOK);
  look();
  sc::Press(win::IDCANCEL);
  run();
  ASSERT_EQ(views_.size(), 2u);
  EXPECT_EQ(views_[0].lines, std::vector<std::string>{c + "-Zebra"});
  // The outer dialog must search its own two files again. A list still belonging to the inner set
  // would show Zebra or nothing.
  EXPECT_EQ(views_[1].lines, (std::vector<std::string>{a_ + "-Apple", a_ + "-Cherry-Pie", b_ + "-Cherry"}));
  EXPECT_EQ(sc::ValidateWindows(), nullptr);
}

TEST_F(Find, TheProcedureCalledDirectly) {
  // Outside a dialog of FIND: answers as the table says, and touches nothing.
  EXPECT_EQ(FINDDLGPROC(nullptr, win::WM_INITDIALOG, 0, 0), 1);
  EXPECT_EQ(FINDDLGPROC(nullptr, win::WM_COMMAND, win::IDOK, 0), 0);
  EXPECT_EQ(FINDDLGPROC(nullptr, win::WM_COMMAND, kGoto, 0), 0);
  // window_ is a real window but no Find dialog, so a valid handle alone must not lead to a jump.
  EXPECT_EQ(FINDDLGPROC(window_, win::WM_COMMAND, kGoto, 0), 0);
  EXPECT_EQ(FINDDLGPROC(window_, win::WM_SYSCOMMAND, win::SC_CLOSE, 0), 0);
  EXPECT_EQ(FINDDLGPROC(window_, 0x9999, 1, 2), 0);
  EXPECT_TRUE(jumps().empty());
  // The 16-bit packing of a double click (the notification in the high word of lParam).
  bool posted = false;
  sc::TypeText(kEdit, "apple");
  sc::Press(win::IDOK);
  // Runs with one match in the list. The procedure is called with the list's id alone in wParam
  // and the notification in the high word of lParam, and has to recognise the double click in that
  // form too.
  sc::Inspect([&](HWND d) {
    FINDDLGPROC(d, win::WM_COMMAND, kList, static_cast<intptr_t>(win::LBN_DBLCLK) << 16);
    win::MSG m;
    // The procedure answers by posting a Goto command to the dialog instead of jumping at once.
    // PM_NOREMOVE looks at the message and leaves it queued for the dialog.
    posted = win::PeekMessageA(&m, d, win::WM_COMMAND, win::WM_COMMAND, win::PM_NOREMOVE) && m.wParam == kGoto;
  });
  sc::Press(win::IDCANCEL);
  run();
  EXPECT_TRUE(posted);
}

}  // namespace
