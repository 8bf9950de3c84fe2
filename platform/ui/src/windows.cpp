// The window registry and the calls on single windows: creation of plain windows, thread
// enumeration, enabling, rects, texts, dialog items and their icons, stock icons, screen
// metrics and the registry of dialog templates.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "backend.h"
#include "state.h"

namespace win {
namespace ui {

State &state() {
  static State *s = new State();  // never destroyed: exit-time callers may still come
  return *s;
}

Window *find(State &s, HWND h) {
  if (!h) return nullptr;
  auto it = s.windows.find(idOf(h));
  return it == s.windows.end() ? nullptr : &it->second;
}

HWND create(State &s, Window w) {
  w.id = s.nextId++;
  w.thread = GetCurrentThreadId();
  HWND h = handleOf(w.id);
  s.windows.emplace(w.id, std::move(w));
  return h;
}

void destroy(State &s, HWND h) {
  Window *w = find(s, h);
  if (!w) return;
  std::vector<HWND> items = std::move(w->items);
  for (HWND item : items) s.windows.erase(idOf(item));
  s.windows.erase(idOf(h));
  // Destroying an owner ends the modal runs it owns, as the system destroys owned windows.
  for (auto &[id, other] : s.windows) {
    if (other.owner != h) continue;
    other.owner = nullptr;
    if (other.running && !other.ended) {
      other.ended = true;
      other.endCode = 0;
    }
  }
}

bool setEnabled(State &s, Window &w, HWND h, bool enable) {
  bool wasDisabled = !w.enabled;
  if (w.enabled != enable) {
    w.enabled = enable;
    script::Event e{script::EventKind::WindowEnabled};
    e.window = h;
    e.enabled = enable;
    try {
      s.transcript.push_back(std::move(e));
    } catch (...) {
      // The transcript is a record only; the window's state is what counts.
    }
  }
  return wasDisabled;
}

namespace {
// Finds an item of a dialog by control id; lock held.
Window *findItem(State &s, HWND dialog, int id) {
  Window *d = find(s, dialog);
  if (!d) return nullptr;
  for (HWND item : d->items) {
    Window *w = find(s, item);
    if (w && w->controlId == id) return w;
  }
  return nullptr;
}

int copyText(const std::string &text, char *buf, int size) {
  if (!buf || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}
}  // namespace

}  // namespace ui

using namespace ui;

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

HWND CreateTopLevelWindow(const char *title, HWND owner) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (owner && !find(s, owner)) return nullptr;
  try {
    Window w;
    w.kind = WindowKind::Plain;
    w.owner = owner;
    w.text = title ? title : "";
    w.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    w.rect = RECT{0, 0, 200, 100};
    return create(s, std::move(w));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

BOOL DestroyWindow(HWND window) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  if (!w || w->kind != WindowKind::Plain) return FALSE;
  destroy(s, window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return find(s, window) ? TRUE : FALSE;
}

BOOL EnumThreadWindows(uint32_t threadId, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  State &s = state();
  std::vector<uint64_t> ids;
  {
    std::lock_guard<std::mutex> g(s.lock);
    try {
      for (const auto &[id, w] : s.windows)
        if (w.thread == threadId && w.kind != WindowKind::Item) ids.push_back(id);
    } catch (const std::bad_alloc &) {
      return FALSE;
    }
  }
  if (ids.empty()) return FALSE;
  for (uint64_t id : ids) {
    {
      std::lock_guard<std::mutex> g(s.lock);
      if (!s.windows.count(id)) continue;  // destroyed by an earlier callback
    }
    if (!proc(handleOf(id), param)) return FALSE;
  }
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  if (!w) return FALSE;
  return setEnabled(s, *w, window, enable != FALSE) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT *rect) {
  if (!rect) return FALSE;
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  if (!w) return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (width < 0 || height < 0) return FALSE;
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  if (!w) return FALSE;
  w->rect = RECT{x, y, x + width, y + height};
  w->repaint = repaint != FALSE;
  return TRUE;
}

BOOL SetWindowTextA(HWND window, const char *text) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  if (!w) return FALSE;
  try {
    w->text = text ? text : "";
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  return TRUE;
}

int GetWindowTextA(HWND window, char *buf, int size) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  if (!w) {
    copyText("", buf, size);
    return 0;
  }
  return copyText(w->text, buf, size);
}

int GetWindowTextLengthA(HWND window) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  return w ? static_cast<int>(w->text.size()) : 0;
}

uint32_t GetWindowStyle(HWND window) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  return w ? w->style : 0;
}

HWND GetOwner(HWND window) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = find(s, window);
  return w ? w->owner : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = findItem(s, dialog, id);
  return w ? handleOf(w->id) : nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char *text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

int GetDlgItemTextA(HWND dialog, int id, char *buf, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    copyText("", buf, size);
    return 0;
  }
  return GetWindowTextA(item, buf, size);
}

BOOL SetDlgItemIcon(HWND dialog, int id, HICON icon) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = findItem(s, dialog, id);
  if (!w || w->itemKind != ItemKind::Icon) return FALSE;
  if (icon && !IconId(icon)) return FALSE;
  w->icon = IconId(icon);
  return TRUE;
}

HICON GetDlgItemIcon(HWND dialog, int id) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window *w = findItem(s, dialog, id);
  return w && w->icon ? reinterpret_cast<HICON>(static_cast<uintptr_t>(w->icon)) : nullptr;
}

HICON LoadIconA(HMODULE module, unsigned id) {
  if (module) return nullptr;
  if (id != IDI_HAND && id != IDI_EXCLAMATION && id != IDI_ASTERISK) return nullptr;
  return reinterpret_cast<HICON>(static_cast<uintptr_t>(id));
}

unsigned IconId(HICON icon) {
  auto id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(icon));
  return id == IDI_HAND || id == IDI_EXCLAMATION || id == IDI_ASTERISK ? id : 0;
}

int GetSystemMetrics(int index) {
  if (Backend *screen = screenBackend()) {
    int width = 0, height = 0;
    screen->screenSize(width, height);
    return index == SM_CXSCREEN ? width : index == SM_CYSCREEN ? height : 0;
  }
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (index == SM_CXSCREEN) return s.screenWidth;
  if (index == SM_CYSCREEN) return s.screenHeight;
  return 0;
}

bool RegisterDialogTemplates(HMODULE module, const DialogTemplate *templates, size_t count) {
  if (!templates) return false;
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  try {
    for (size_t i = 0; i < count; ++i) s.templates[{module, templates[i].id}] = &templates[i];
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

std::vector<std::pair<HWND, Window>> ui::snapshotWindows() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<std::pair<HWND, Window>> out;
  out.reserve(s.windows.size());
  for (const auto &[id, w] : s.windows) out.emplace_back(handleOf(id), w);
  return out;
}

const DialogTemplate *FindDialogTemplate(HMODULE module, uint16_t id) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.templates.find({module, id});
  return it == s.templates.end() ? nullptr : it->second;
}

}  // namespace win
