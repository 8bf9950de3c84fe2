// The scripted backend's controls: the action queue, the transcript, the cap, the screen
// size, fault injection and the registry check.
#include <cstdio>

#include "backend.h"
#include "state.h"

namespace win::script {

using ui::State;
using ui::state;

void Push(Action action) {
  ui::pinHeadless();
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.queue.push_back(std::move(action));
}

size_t Pending() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.queue.size();
}

std::vector<Event> Transcript() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.transcript;
}

void ClearTranscript() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.transcript.clear();
}

void Reset() {
  ui::pinHeadless();
  State &s = state();
  std::deque<Action> dropped;  // destroyed outside the lock: inspections are test code
  std::lock_guard<std::mutex> g(s.lock);
  dropped.swap(s.queue);
  s.transcript.clear();
  s.cap = 1000;
  s.taken = 0;
  s.screenWidth = 1024;
  s.screenHeight = 768;
  s.failCreation = 0;
}

void SetActionCap(size_t cap) {
  ui::pinHeadless();
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.cap = cap;
  s.taken = 0;
}

void SetScreenSize(int width, int height) {
  ui::pinHeadless();
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.screenWidth = width;
  s.screenHeight = height;
}

void FailDialogCreation(int n) {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.failCreation = n > 0 ? n : 0;
}

const char *ValidateWindows() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  for (const auto &[id, w] : s.windows) {
    if (w.id != id) return "window filed under another id";
    if (w.owner && !ui::find(s, w.owner)) return "window owned by a destroyed window";
    if (w.kind == ui::WindowKind::Item) {
      ui::Window *d = ui::find(s, w.parent);
      if (!d || d->kind != ui::WindowKind::Dialog) return "item without its dialog";
    }
    if (w.kind == ui::WindowKind::Dialog) {
      if (!w.running) return "dialog outside its modal run";
      for (HWND h : w.items) {
        ui::Window *item = ui::find(s, h);
        if (!item || item->parent != ui::handleOf(id)) return "dialog lists a foreign item";
      }
    }
    if (w.rect.right < w.rect.left || w.rect.bottom < w.rect.top) return "negative size";
  }
  return nullptr;
}

size_t WindowCount() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.windows.size();
}

std::string Event::describe() const {
  static const char *const names[] = {"DialogShown", "DialogEnded", "WindowEnabled", "MessageBox",
                                      "SaveDialog",  "Ignored",     "CapReached"};
  char head[160];
  std::snprintf(head, sizeof head, "%s window=%#llx owner=%#llx template=%u style=%#x code=%lld",
                names[static_cast<int>(kind)],
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)),
                unsigned{templateId}, unsigned{style}, static_cast<long long>(code));
  std::string out = head;
  if (kind == EventKind::WindowEnabled) out += enabled ? " enabled" : " disabled";
  if (!caption.empty()) out += " caption=\"" + caption + "\"";
  if (!text.empty()) out += " text=\"" + text + "\"";
  if (!path.empty()) out += " path=\"" + path + "\" title=\"" + title + "\"";
  for (const Item &i : items) out += " [" + std::to_string(i.id) + ":" + i.text + "]";
  return out;
}

}  // namespace win::script
