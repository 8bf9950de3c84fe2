// The Find dialog: its procedure, the search over the keyword indexes of every file of the
// set, the list of matches and the jump. The set's names and the matches belong to the one
// dialog they were made for (FIND passes them as the dialog's parameter), so a FIND entered
// again while one runs has its own. Each line of the list remembers the file and keyword it
// came from, so a jump never has to take a line apart (names and keywords may hold '-').
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <kvhelp.h>
#include <win/text.h>
#include <win/ui_dialogproc.h>

#include "find_template.h"
#include "help_set.h"
#include "keyword_index.h"
#include "viewer.h"

namespace kvhelp {
namespace {

constexpr int kTextLimit = 511;  // search text, keyword copy and list line, without terminator

struct Match {
  size_t file;          // index into the session's names
  std::string keyword;  // as stored
  std::string line;     // as listed
};

struct FindSession {
  Viewer viewer;
  std::vector<std::string> names;
  std::vector<Match> matches;  // the list's lines carry their index + 1 as item data
};

// The sessions of dialogs now running; a dialog's parameter is taken as a session only when
// it is one of them.
struct Sessions {
  std::mutex lock;
  std::set<const FindSession *> live;
};
Sessions &sessions() {
  static Sessions s;
  return s;
}

FindSession *sessionOf(win::HWND dialog) {
  auto *s = reinterpret_cast<FindSession *>(win::GetDialogParam(dialog));
  Sessions &all = sessions();
  std::lock_guard<std::mutex> g(all.lock);
  return s && all.live.count(s) ? s : nullptr;
}

std::string upper(std::string_view text) {
  std::string s(text);
  win::CharUpperBuffA(s.data(), static_cast<uint32_t>(s.size()));
  return s;
}

// `line` cut to at most `limit` bytes, never inside a double-byte character.
void cutAtCharacter(std::string &line, size_t limit) {
  if (line.size() <= limit) return;
  const char *start = line.c_str(), *p = start;
  while (*p) {
    const char *next = win::CharNextA(p);
    if (static_cast<size_t>(next - start) > limit) break;
    p = next;
  }
  line.resize(static_cast<size_t>(p - start));
}

// Appends the lines of the block's matching keywords; the longest line added (0: none).
size_t addMatchingKeywords(bool incremental, win::HWND list, FindSession &s, size_t file,
                           const uint8_t *block, size_t delivered, const std::string &wanted) {
  size_t longest = 0;
  ForEachKeyword(block, delivered, [&](std::string_view keyword) {
    if (keyword.size() > static_cast<size_t>(kTextLimit)) return false;  // no room for its copy
    std::string copy = upper(keyword);
    bool match = incremental ? copy.compare(0, wanted.size(), wanted) == 0
                             : copy.find(wanted) != std::string::npos;
    if (!match) return false;
    std::string line = s.names[file] + '-' + std::string(keyword);
    cutAtCharacter(line, kTextLimit);
    s.matches.push_back({file, std::string(keyword), line});
    win::LRESULT at = win::SendMessageA(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(line.c_str()));
    if (at == win::LB_ERR) {
      s.matches.pop_back();
      return false;
    }
    win::SendMessageA(list, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at),
                      static_cast<win::LPARAM>(s.matches.size()));
    longest = std::max(longest, line.size());
    return false;
  });
  return longest;
}

size_t searchAllKeywords(FindSession &s, const std::string &text, win::HWND list, bool incremental) {
  if (text.empty()) return 0;
  std::string wanted = upper(text);
  size_t longest = 0;
  for (size_t file = 0; file < s.names.size(); ++file) {
    OpenHelpFile f(s.viewer);
    if (!f.open(s.names[file].c_str(), "|KWBTREE")) continue;
    ReadKeywordBlocks(s.viewer, f.file(), [&](const uint8_t *block, size_t n) {
      longest = std::max(longest, addMatchingKeywords(incremental, list, s, file, block, n, wanted));
      return false;
    });
  }
  return longest;
}

void search(win::HWND dialog) {
  win::HCURSOR previous = win::SetCursor(win::LoadCursorA(nullptr, win::IDC_WAIT));
  bool incremental = win::IsDlgButtonChecked(dialog, kIncremental) == win::BST_CHECKED;
  char text[kTextLimit + 1];
  win::GetDlgItemTextA(dialog, kSearchText, text, sizeof text);
  win::HWND list = win::GetDlgItem(dialog, kMatches);
  win::SendMessageA(list, win::LB_RESETCONTENT, 0, 0);
  win::SendMessageA(list, win::WM_HSCROLL, win::SB_TOP, 0);
  win::SendMessageA(list, win::LB_SETHORIZONTALEXTENT, 0, 0);
  size_t longest = 0;
  if (FindSession *s = sessionOf(dialog)) {
    s->matches.clear();
    try {
      longest = searchAllKeywords(*s, text, list, incremental);
    } catch (...) {
      // Out of memory: the list keeps what was found so far.
    }
  }
  char count[16];
  std::snprintf(count, sizeof count, "%d", static_cast<int>(win::SendMessageA(list, win::LB_GETCOUNT, 0, 0)));
  win::SetDlgItemTextA(dialog, kMatchCount, count);
  if (longest) {
    win::TEXTMETRICA tm{};
    win::GetWindowTextMetrics(list, &tm);
    win::SendMessageA(list, win::LB_SETHORIZONTALEXTENT, longest * static_cast<size_t>(tm.tmMaxCharWidth), 0);
    if (!incremental) {
      win::SetFocus(list);
      win::SendMessageA(list, win::LB_SETCURSEL, 0, 0);
    }
  }
  win::SetCursor(previous);
}

// The file and keyword of a line that carries no match of its own: after the longest name
// of the set that begins the line and is followed by '-', else split at the first '-'.
bool splitLine(const FindSession *s, const std::string &line, std::string &file, std::string &keyword) {
  size_t best = std::string::npos;
  if (s)
    for (const std::string &name : s->names)
      if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '-' &&
          (best == std::string::npos || name.size() > best))
        best = name.size();
  if (best == std::string::npos) best = line.find('-');
  if (best == std::string::npos) return false;
  file = line.substr(0, best);
  keyword = line.substr(best + 1);
  return true;
}

void jump(win::HWND dialog) {
  win::HWND list = win::GetDlgItem(dialog, kMatches);
  win::LRESULT selected = win::SendMessageA(list, win::LB_GETCURSEL, 0, 0);
  if (selected == win::LB_ERR) return;
  win::LRESULT length = win::SendMessageA(list, win::LB_GETTEXTLEN, static_cast<win::WPARAM>(selected), 0);
  if (length < 0) return;
  std::string line(static_cast<size_t>(length) + 1, '\0');
  if (win::SendMessageA(list, win::LB_GETTEXT, static_cast<win::WPARAM>(selected),
                        reinterpret_cast<win::LPARAM>(line.data())) == win::LB_ERR)
    return;
  line.resize(static_cast<size_t>(length));
  FindSession *s = sessionOf(dialog);
  Viewer v;
  if (s)
    v = s->viewer;
  else if (!HeldViewer(v))
    return;
  std::string file, keyword;
  win::LRESULT data = win::SendMessageA(list, win::LB_GETITEMDATA, static_cast<win::WPARAM>(selected), 0);
  if (s && data > 0 && static_cast<size_t>(data) <= s->matches.size() &&
      s->matches[static_cast<size_t>(data) - 1].line == line) {
    const Match &m = s->matches[static_cast<size_t>(data) - 1];
    file = s->names[m.file];
    keyword = m.keyword;
  } else if (!splitLine(s, line, file, keyword)) {
    return;
  }
  v.command(file.c_str(), HELP_CMD_FORCE_FILE, 0);
  v.command(file.c_str(), HELP_CMD_KEY, reinterpret_cast<uintptr_t>(keyword.c_str()));
}

void setDefaultButton(win::HWND dialog, int from, int to) {
  win::SendDlgItemMessageA(dialog, from, win::BM_SETSTYLE, win::BS_PUSHBUTTON, win::TRUE);
  win::SendMessageA(dialog, win::DM_SETDEFID, static_cast<win::WPARAM>(to), 0);
  win::SendDlgItemMessageA(dialog, to, win::BM_SETSTYLE, win::BS_DEFPUSHBUTTON, win::TRUE);
}

void command(win::HWND dialog, int id, unsigned code) {
  switch (id) {
    case win::IDOK: search(dialog); break;
    case win::IDCANCEL: win::EndDialog(dialog, 1); break;
    case kSearchText:
      if (code == win::EN_CHANGE && win::IsDlgButtonChecked(dialog, kIncremental) == win::BST_CHECKED)
        win::SendMessageA(dialog, win::WM_COMMAND, win::IDOK, 0);
      break;
    case kMatches:
      if (code == win::LBN_DBLCLK) win::PostMessageA(dialog, win::WM_COMMAND, kGoto, 0);
      if (code == win::LBN_SETFOCUS) setDefaultButton(dialog, win::IDOK, kGoto);
      if (code == win::LBN_KILLFOCUS) setDefaultButton(dialog, kGoto, win::IDOK);
      break;
    case kGoto: jump(dialog); break;
    default: break;
  }
}

}  // namespace
}  // namespace kvhelp

using namespace kvhelp;

KVHELP_API intptr_t FINDDLGPROC(KVHELP_HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  try {
    switch (message) {
      case win::WM_INITDIALOG:
        win::SendDlgItemMessageA(dialog, kSearchText, win::EM_LIMITTEXT, kTextLimit, 0);
        win::CheckDlgButton(dialog, kIncremental, win::BST_UNCHECKED);
        win::CheckDlgButton(dialog, kConventional, win::BST_CHECKED);
        return win::TRUE;
      case win::WM_COMMAND: {
        unsigned code = static_cast<unsigned>((wParam >> 16) & 0xFFFF);
        // 16-bit packing: the notification in the high word of lParam, which is no window.
        if (code == 0 && lParam && !win::IsWindow(reinterpret_cast<win::HWND>(lParam)))
          code = static_cast<unsigned>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
        command(dialog, static_cast<int>(wParam & 0xFFFF), code);
        return win::FALSE;
      }
      case win::WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == win::SC_CLOSE) win::EndDialog(dialog, 1);
        return win::FALSE;
      default: return win::FALSE;
    }
  } catch (...) {
    return win::FALSE;
  }
}

KVHELP_API void FIND(KVHELP_HWND owner, const char *settingsFile, const char *section) {
  try {
    FindSession session;
    if (!HeldViewer(session.viewer)) return;
    session.names = ReadHelpFileSet(settingsFile, section);
    Sessions &all = sessions();
    {
      std::lock_guard<std::mutex> g(all.lock);
      all.live.insert(&session);
    }
    win::DialogBoxParamA(OwnModule(), FindTemplate(), owner, FINDDLGPROC,
                         reinterpret_cast<win::LPARAM>(&session));
    std::lock_guard<std::mutex> g(all.lock);
    all.live.erase(&session);
  } catch (...) {
    // Out of memory before the dialog ran: no dialog.
  }
}
