// The error dialogs: the error dialog of EH_DisplayError, the error-detail dialog it opens,
// the saving of the detail text to a file, the enumeration procedure that disables and
// re-enables the thread's other windows, and the count of open dialogs with 3D controls.
// Dialogs read the process's context afresh at each step and never change its stack; the
// texts they show are built for them and never handed out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "context.h"
#include "dialog_templates.h"
#include "dialogs.h"
#include "kveh_test.h"
#include "platform.h"

namespace eh {
namespace {

using win::BOOL;
using win::HWND;

// ---- Open-dialog count ---------------------------------------------------------------------

struct OpenDialogs {
  using Map = std::unordered_map<pid_t, uint16_t, std::hash<pid_t>, std::equal_to<pid_t>,
                                 Alloc<std::pair<const pid_t, uint16_t>>>;
  Map perProcess;
  uint32_t total = 0;
};

OpenDialogs &openDialogs() {
  static OpenDialogs counts;
  return counts;
}

void dialogAddRef() {
  OpenDialogs &c = openDialogs();
  ++c.perProcess[::getpid()];
  ++c.total;
}

void dialogRelease() noexcept {
  OpenDialogs &c = openDialogs();
  auto it = c.perProcess.find(::getpid());
  if (it != c.perProcess.end() && it->second) --it->second;
  if (c.total) --c.total;
  if (c.total == 0) OpenDialogs::Map().swap(c.perProcess);
}

// ---- The dialogs ---------------------------------------------------------------------------

// Base of both dialogs: centring on the screen after the initialisation and the count of
// open dialogs made with 3D controls.
class EHDialog : public win::DialogHandler {
 public:
  explicit EHDialog(bool threeD) : threeD_(threeD) {
    if (threeD_) dialogAddRef();
  }
  ~EHDialog() override {
    if (threeD_) dialogRelease();
  }
  EHDialog(const EHDialog &) = delete;
  EHDialog &operator=(const EHDialog &) = delete;

  BOOL OnInitDialog(HWND dialog) override {
    win::DialogHandler::OnInitDialog(dialog);
    centerOnScreen(dialog);
    return win::TRUE;
  }

  virtual void centerOnScreen(HWND dialog) {
    win::RECT r;
    if (!win::GetWindowRect(dialog, &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = ((win::GetSystemMetrics(win::SM_CXSCREEN) - w) / 2 + 4) & ~7;
    int y = (win::GetSystemMetrics(win::SM_CYSCREEN) - h) / 2;
    // A dialog larger than the screen keeps its caption on the screen.
    win::MoveWindow(dialog, std::max(x, 0), std::max(y, 0), w, h, win::FALSE);
  }

 private:
  bool threeD_;
};

// The detail text: every error's line (message without the fallback), newest first, each
// ended by "\r\n".
Text detailText() {
  Text out;
  Context *ctx = currentContext();
  if (!ctx) return out;
  const auto &entries = ctx->stack.entries();
  for (std::size_t i = entries.size(); i-- > 0;) {
    Text message = messageText(entries[i], false);
    out += formatLine(entries[i], message.c_str());
    out += "\r\n";
  }
  return out;
}

class DetailDialog : public EHDialog {
 public:
  using EHDialog::EHDialog;

  BOOL OnInitDialog(HWND dialog) override {
    EHDialog::OnInitDialog(dialog);
    try {
      Text text = detailText();
      win::SetDlgItemTextA(dialog, dialogs::kDetailText, text.c_str());
    } catch (...) {
      // Out of memory: the list stays empty; the dialog still closes as usual.
    }
    return win::TRUE;
  }

  void OnCommand(HWND dialog, int id) override {
    if (id == dialogs::kSaveButton) {
      saveToFile(dialog);
      return;
    }
    EHDialog::OnCommand(dialog, id);  // "Close" and Escape end the dialog
  }

 private:
  // The save dialog's file-name room: any path the system takes, so that a long one is not
  // refused as if the user had cancelled.
  static constexpr uint32_t kPathRoom = 4096;
  static constexpr uint32_t kTitleRoom = 256;

  static bool chooseSaveFile(HWND dialog, char *file, char *title) {
    win::OPENFILENAMEA ofn{};
    ofn.owner = dialog;
    ofn.filter = "Text files (*.txt)\0*.txt\0";
    ofn.filterIndex = 1;
    ofn.file = file;
    ofn.maxFile = kPathRoom;
    ofn.fileTitle = title;
    ofn.maxFileTitle = kTitleRoom;
    ofn.initialDir = ".";
    ofn.title = nullptr;
    ofn.flags = win::OFN_HIDEREADONLY | win::OFN_OVERWRITEPROMPT;
    ofn.defExt = "txt";
    return win::GetSaveFileNameA(&ofn) != win::FALSE;
  }

  static void reportSaveError(HWND dialog, const char *title, int code) {
    char text[kTitleRoom + 64];
    std::snprintf(text, sizeof text, "Saving %s returned a 0x%lx.", title,
                  static_cast<unsigned long>(static_cast<unsigned>(code)));
    win::MessageBoxA(dialog, text, "File Save Error", win::MB_OK);
  }

  // 0, or the system's error code of the first failing write.
  static int writeAll(int fd, const Text &text) {
    const char *p = text.data();
    std::size_t left = text.size();
    while (left) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  static void saveToFile(HWND dialog) {
    char file[kPathRoom] = "";
    char title[kTitleRoom] = "";
    if (!chooseSaveFile(dialog, file, title)) return;
    Text text;
    try {
      text = detailText();
    } catch (...) {
      reportSaveError(dialog, title, ENOMEM);
      return;
    }
    int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Said aloud: a user told nothing would believe the list was saved.
      reportSaveError(dialog, title, errno);
      return;
    }
    int code = writeAll(fd, text);
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code) reportSaveError(dialog, title, code);
  }
};

class ErrorDialog;

// Error dialogs now open, so that the enumeration procedure acts only for one of them.
std::vector<ErrorDialog *, Alloc<ErrorDialog *>> &openErrorDialogs() {
  static std::vector<ErrorDialog *, Alloc<ErrorDialog *>> open;
  return open;
}

BOOL countWindow(HWND, win::LPARAM count) {
  ++*reinterpret_cast<std::size_t *>(count);
  return win::TRUE;
}

win::HICON iconFor(uint16_t severity) {
  unsigned level = severity >> 8;
  // Levels outside 1 to 4 (set through EH_StackSetSeverity) take the nearer end.
  unsigned id = level <= 1 ? win::IDI_ASTERISK : level <= 3 ? win::IDI_EXCLAMATION : win::IDI_HAND;
  return win::LoadIconA(nullptr, id);
}

class ErrorDialog : public EHDialog {
 public:
  ErrorDialog(uint16_t flags, uint32_t ignored1, uint16_t ignored2, bool threeD)
      : EHDialog(threeD), flags_(flags), ignored1_(ignored1), ignored2_(ignored2) {
    openErrorDialogs().push_back(this);
  }
  ~ErrorDialog() override {
    auto &open = openErrorDialogs();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (open.empty()) std::vector<ErrorDialog *, Alloc<ErrorDialog *>>().swap(open);
  }

  BOOL OnInitDialog(HWND dialog) override {
    EHDialog::OnInitDialog(dialog);
    window_ = dialog;
    try {
      if (disablesOthers()) {
        // Room for every window first, so that none already disabled goes unnoted.
        std::size_t windows = 0;
        win::EnumThreadWindows(win::GetCurrentThreadId(), countWindow,
                               reinterpret_cast<win::LPARAM>(&windows));
        alreadyDisabled_.reserve(windows);
        othersDisabled_ = true;
        win::EnumThreadWindows(win::GetCurrentThreadId(), lpfnEnumThreadWndProc,
                               reinterpret_cast<win::LPARAM>(dialog));
        win::EnableWindow(dialog, win::TRUE);
      }
      showErrors(dialog);
      reenableMode_ = true;
      Context *ctx = currentContext();
      if (ctx && !ctx->caption.empty()) win::SetWindowTextA(dialog, ctx->caption.c_str());
      shown_ = true;
    } catch (...) {
      // Out of memory: the dialog cannot be shown as it should; it ends at once and the
      // display fails. The others are re-enabled as the dialog goes.
      reenableMode_ = true;
      win::EndDialog(dialog, -1);
    }
    return win::TRUE;
  }

  void OnCommand(HWND dialog, int id) override {
    switch (id) {
      case dialogs::kDetailButton:
        showDetail(dialog);
        return;
      case win::IDOK:
      case win::IDCANCEL:
        reenableOthers();
        win::EndDialog(dialog, id);
        return;
      default:
        EHDialog::OnCommand(dialog, id);
    }
  }

  // However the dialog ended (also without OK or Cancel), the others come back.
  void OnDestroy(HWND) override { reenableOthers(); }

  HWND window() const { return window_; }
  // Whether the dialog came up as it should (its initialisation went through).
  bool shown() const { return shown_; }

  // One window of the thread's enumeration.
  void enumerate(HWND window) noexcept {
    if (!reenableMode_) {
      if (win::EnableWindow(window, win::FALSE)) {
        try {
          alreadyDisabled_.push_back(window);
        } catch (...) {
          // Room was reserved for every window; a window made meanwhile is not noted.
        }
      }
      return;
    }
    if (std::find(alreadyDisabled_.begin(), alreadyDisabled_.end(), window) ==
        alreadyDisabled_.end())
      win::EnableWindow(window, win::TRUE);
  }

 private:
  bool disablesOthers() const {
    return (flags_ & EH_DISPLAY_DISABLEOTHERS) && !(flags_ & EH_DISPLAY_SYSTEMMODAL);
  }

  void reenableOthers() {
    if (!othersDisabled_) return;
    othersDisabled_ = false;
    reenableMode_ = true;
    win::EnumThreadWindows(win::GetCurrentThreadId(), lpfnEnumThreadWndProc,
                           reinterpret_cast<win::LPARAM>(window_));
    alreadyDisabled_.clear();
  }

  // The newest error's message, then the oldest one's when there are several; the icon by
  // the newest error's level.
  static void showErrors(HWND dialog) {
    Context *ctx = currentContext();
    if (!ctx || ctx->stack.empty()) return;
    const auto &entries = ctx->stack.entries();
    const ErrorEntry &newest = entries.back();
    Text text = messageText(newest, true);
    if (entries.size() > 1) {
      text += "\n";
      text += messageText(entries.front(), true);
    }
    win::SetDlgItemTextA(dialog, dialogs::kMessage, text.c_str());
    win::SetDlgItemIcon(dialog, dialogs::kIcon, iconFor(newest.severity));
  }

  static void showDetail(HWND dialog) {
    Context *ctx = currentContext();
    bool threeD = !(ctx && (ctx->flags & EH_INIT_NO3D));
    try {
      DetailDialog detail(threeD);
      EH_HMODULE own = platform::ownModule();
      win::DialogBoxIndirectParamA(own, win::FindDialogTemplate(own, dialogs::kDetailDialog),
                                   dialog, detail, 0);
    } catch (...) {
      // Out of memory: the detail is not shown; the error dialog stays.
    }
  }

  HWND window_ = nullptr;  // the dialog's window, once it exists
  bool shown_ = false;
  uint16_t flags_;
  uint32_t ignored1_;  // kept, as given; never used
  uint16_t ignored2_;
  bool reenableMode_ = false;  // false until the initialisation ends
  std::vector<HWND, Alloc<HWND>> alreadyDisabled_;  // disabled before the dialog disabled them
  bool othersDisabled_ = false;  // the others are disabled and not yet re-enabled
};

// The open error dialog whose window `value` names, or null: the enumeration procedure is
// exported, so any value may come in and only a live dialog's own window is acted on.
ErrorDialog *openErrorDialog(intptr_t value) {
  if (!value) return nullptr;
  for (ErrorDialog *d : openErrorDialogs())
    if (reinterpret_cast<intptr_t>(d->window()) == value) return d;
  return nullptr;
}

}  // namespace

const char *dialogs::validate() {
  const OpenDialogs &c = openDialogs();
  uint32_t sum = 0;
  for (const auto &[pid, n] : c.perProcess) sum += n;
  if (sum != c.total) return "open-dialog counts do not add up to the total";
  for (const ErrorDialog *d : openErrorDialogs())
    if (!d) return "null error dialog in the open list";
  return nullptr;
}

}  // namespace eh

using namespace eh;

KVEH_API int16_t EH_DisplayError(EH_HWND parent, uint32_t ignored1, uint16_t ignored2,
                                 uint16_t flags) {
  try {
    Context *ctx = currentContext();
    if (!ctx || ctx->stack.empty()) return -1;
    if (ctx->flags & EH_INIT_NO3D) flags |= EH_DISPLAY_NO3D;
    if ((flags & 0xFF) != EH_DISPLAY_DIALOG) return -1;
    bool threeD = !(flags & EH_DISPLAY_NO3D);
    EH_HMODULE own = platform::ownModule();
    const win::DialogTemplate *tpl = win::FindDialogTemplate(own, dialogs::kErrorDialog);
    // A dialog that could not be made, or not set up, was never shown: that is no success.
    // One that was shown counts as shown however it ended.
    if (!(flags & EH_DISPLAY_SYSTEMMODAL)) {
      ErrorDialog dialog(flags, ignored1, ignored2, threeD);
      win::DialogBoxIndirectParamA(own, tpl, parent, dialog, 0);
      return dialog.shown() ? 0 : -1;
    }
    if (!tpl) return -1;
    // A copy, so that the template itself never becomes system modal.
    win::DialogTemplate copy = *tpl;
    copy.style |= win::DS_SYSMODAL;
    ErrorDialog dialog(flags, ignored1, ignored2, threeD);
    win::DialogBoxIndirectParamA(own, &copy, nullptr, dialog, 0);
    return dialog.shown() ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

KVEH_API int32_t lpfnEnumThreadWndProc(EH_HWND window, intptr_t dialog) {
  if (ErrorDialog *d = openErrorDialog(dialog)) d->enumerate(window);
  return win::TRUE;
}

KVEH_API int32_t kveh_test_OpenDialogCount(void) {
  return static_cast<int32_t>(openDialogs().total);
}
