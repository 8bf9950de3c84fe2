// Test hook of the GTK backend (never installed): a test that runs dialogs under a
// display learns of every window the backend shows, once it is on screen and drawn, and can
// look at its widget tree, take a screenshot and press its buttons. Every widget that stands
// for a dialog item carries the item's control id (object data "kv-control-id") and the
// name "kv-item-<id>"; message boxes are named "kv-message-box", save dialogs
// "kv-save-dialog". The hook runs on the thread of the modal run, inside its main loop.
#pragma once
// The layer's header first: GLib's TRUE and FALSE macros would otherwise rewrite it.
#include <win/ui.h>

#include <gtk/gtk.h>

using KvuiGtkShownHook = void (*)(GtkWidget *window, win::HWND handle, void *user);

extern "C" __attribute__((visibility("default"))) void kvui_gtk_test_set_shown_hook(
    KvuiGtkShownHook hook, void *user);
