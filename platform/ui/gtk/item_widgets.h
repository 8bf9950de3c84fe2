// One widget per dialog item, made from the item as the core holds it and brought up to
// date from it after every step: buttons (the default one takes Enter), left-aligned
// static texts, the black frame, stock icons, edit fields (one line, or several in a
// scrolled view; what the person types goes back into the core, so the dialog's handler
// reads it as it would on the headless backend), and for dialogs run by a procedure, radio
// buttons and list boxes, whose checks, lines and selection live in that layer.
#pragma once
// The layer's headers first: GLib's TRUE and FALSE macros would otherwise rewrite them.
#include "state.h"
#include <win/ui_dialogproc.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win::gtkui {

struct ItemWidget {
  HWND handle = nullptr;
  int id = 0;
  ItemKind kind = ItemKind::StaticText;
  GtkWidget *outer = nullptr;  // what sits in the dialog's layout
  GtkWidget *inner = nullptr;  // the button, label, image, entry or text view
  std::string text;            // the core's text last shown
  unsigned icon = 0;
  bool enabled = true;
  bool updating = false;  // set while the core's text is put into an edit field
  bool fresh = true;      // not yet brought up to date
  bool procDriven = false;  // the dialog is run by a dialog procedure
  // Radio buttons: the hidden member of the group that is active while none is checked.
  GtkWidget *groupNone = nullptr;
  // List boxes: the lines and the selection last shown.
  GtkListStore *store = nullptr;
  std::vector<std::string> lines;
  int selection = -1;
};

// `press` is called with the control id when a button is clicked.
std::unique_ptr<ItemWidget> MakeItemWidget(HWND handle, const ui::Window &item, int maxChars,
                                           const std::function<void(int)> *press,
                                           bool procDriven);
void UpdateItemWidget(ItemWidget &w, const ui::Window &item);

// The stock icon's name in the icon theme (0: none).
const char *IconName(unsigned stockId);

// A button text with its '&' mnemonic as GTK writes it ('_'), literal '_' doubled.
std::string MnemonicText(const std::string &text);

}  // namespace win::gtkui
