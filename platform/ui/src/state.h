// The state of the dialog layer: the window registry, the registered dialog templates and
// the scripted backend's queue, transcript and settings, behind one lock. The lock is never
// held while a handler, an enumeration callback or an inspection runs, so those may call
// back into the layer.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <win/ui.h>
#include <win/ui_script.h>

namespace win::ui {

enum class WindowKind : uint8_t { Plain, Dialog, Item, MessageBox, SaveDialog };

struct Window {
  uint64_t id = 0;
  uint32_t thread = 0;
  WindowKind kind = WindowKind::Plain;
  HWND owner = nullptr;   // top-level windows: the owner, or null
  HWND parent = nullptr;  // items: their dialog
  bool enabled = true;
  bool visible = true;
  RECT rect{};  // screen pixels; items: relative to the dialog's client area
  int repaint = -1;  // the repaint flag of the last MoveWindow; -1 when never moved
  std::string text;
  uint32_t style = 0;
  // Dialogs:
  uint16_t templateId = 0;
  std::vector<HWND> items;  // in template order
  bool running = false;     // inside its modal run
  bool ended = false;       // EndDialog was called
  intptr_t endCode = 0;
  LPARAM param = 0;
  // Items:
  int controlId = 0;
  ItemKind itemKind = ItemKind::StaticText;
  unsigned icon = 0;  // stock icon id shown
};

struct State {
  std::mutex lock;
  std::map<uint64_t, Window> windows;  // by id, hence in creation order
  uint64_t nextId = 0x1000;
  std::map<std::pair<HMODULE, uint16_t>, const DialogTemplate *> templates;
  // Scripted backend:
  std::deque<script::Action> queue;
  std::vector<script::Event> transcript;
  size_t cap = 1000;
  size_t taken = 0;  // actions taken since the last Reset or SetActionCap
  int screenWidth = 1024;
  int screenHeight = 768;
  int failCreation = 0;  // countdown; 0 = never
};

State &state();

inline HWND handleOf(uint64_t id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }
inline uint64_t idOf(HWND h) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)); }

// The live window a handle names, or null; the caller holds the lock.
Window *find(State &s, HWND h);

// Makes a window of the calling thread; the caller holds the lock. Throws on exhaustion.
HWND create(State &s, Window w);

// Removes a window and its items; the caller holds the lock.
void destroy(State &s, HWND h);

// Sets the enabled state, recording a change; the previous disabled state. Lock held.
bool setEnabled(State &s, Window &w, HWND h, bool enable);

}  // namespace win::ui
