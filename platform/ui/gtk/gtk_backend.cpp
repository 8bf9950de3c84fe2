// The GTK 3 backend of the dialog layer, built as libkvui-gtk.so and loaded by the core only
// when it is chosen. Each modal run of the core becomes a modal GtkWindow whose items sit
// in a fixed layout at the pixels the core computed from the template font's metrics; the
// window follows the core's state (texts, enabled windows, icons) after every command and
// on a short tick, so whatever a dialog's handler changes shows, and the other windows it
// disables grey out. A click on a button, Enter (the default button), Escape and the close
// box become the commands the handler would get from the scripted backend. The message box
// and the save dialog are GTK's own.
// The layer's headers first: GLib's TRUE and FALSE macros would otherwise rewrite them.
#include "backend.h"
#include "font_units.h"
#include "item_widgets.h"
#include "kvui_gtk_test.h"

#include <gtk/gtk.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win::gtkui {
namespace {

constexpr guint kTickMs = 100;      // how often a shown window catches up with the core
constexpr guint kSettledMs = 300;   // after mapping, when a window counts as drawn

KvuiGtkShownHook shownHook = nullptr;  // test hook only
void *shownHookUser = nullptr;

struct View {
  HWND handle = nullptr;
  GtkWidget *window = nullptr;
  bool plain = false;  // a plain top-level window, not a dialog
  std::vector<std::unique_ptr<ItemWidget>> items;
  std::function<void(int)> press;  // dialogs: a person's command
  std::string title;
  bool enabled = true;
  GtkCssProvider *css = nullptr;
  bool procDriven = false;            // run by a dialog procedure: its layer keeps the focus
  std::vector<GtkWidget *> groupNones;  // hidden radio members, one per group
};

struct Settled {
  class GtkBackend *backend;
  HWND handle;
  GtkWidget *window;
};

const ui::Window *findIn(const std::vector<std::pair<HWND, ui::Window>> &all, HWND h) {
  for (const auto &[handle, w] : all)
    if (handle == h) return &w;
  return nullptr;
}

std::string handleName(HWND h) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
}

class GtkBackend final : public ui::Backend {
  struct NextFont {
    std::string family = "Sans";
    int points = 8;
    FontUnits units;
  };

 public:
  GtkBackend() : thread_(GetCurrentThreadId()) {}

  bool servesThisThread() override { return GetCurrentThreadId() == thread_; }

  void baseUnits(const DialogTemplate &tpl, int &x, int &y) override {
    FontUnits u = MeasureFont(tpl.font, tpl.pointSize);
    x = u.baseX;
    y = u.baseY;
    // The run that follows draws in this font.
    next_ = NextFont{FamilyFor(tpl.font), tpl.pointSize ? tpl.pointSize : 8, u};
  }

  void screenSize(int &width, int &height) override {
    width = 1024;
    height = 768;
    GdkDisplay *display = gdk_display_get_default();
    GdkMonitor *monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (area.width > 0 && area.height > 0) {
      width = area.width;
      height = area.height;
    }
  }

  void runDialog(HWND dialog, const std::function<void(int)> &command) override {
    refresh();  // an owner that is a plain window shows before the dialog it owns
    std::vector<std::pair<HWND, ui::Window>> all = ui::snapshotWindows();
    const ui::Window *d = findIn(all, dialog);
    if (!d) return;
    auto view = std::make_unique<View>();
    View &v = *view;
    v.handle = dialog;
    v.press = [this, dialog, &command](int id) {
      if (ui::runEnded(dialog) || !IsWindowEnabled(dialog)) return;
      command(id);
      refresh();
    };
    v.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string name = "kv-dialog-" + handleName(dialog);
    gtk_widget_set_name(v.window, name.c_str());
    g_object_set_data(G_OBJECT(v.window), "kv-window", dialog);
    gtk_window_set_title(GTK_WINDOW(v.window), d->text.c_str());
    v.title = d->text;
    gtk_window_set_resizable(GTK_WINDOW(v.window), FALSE);
    gtk_window_set_modal(GTK_WINDOW(v.window), TRUE);
    if (d->style & DS_SYSMODAL) gtk_window_set_keep_above(GTK_WINDOW(v.window), TRUE);
    const NextFont font = next_;
    useTemplateFont(v, dialog, font);

    GtkWidget *layout = gtk_fixed_new();
    const int clientWidth = (d->rect.right - d->rect.left) - 2 * kFrameWidth;
    const int clientHeight = (d->rect.bottom - d->rect.top) - 2 * kFrameWidth -
                             ((d->style & WS_CAPTION) ? kCaptionHeight : 0);
    gtk_widget_set_size_request(layout, clientWidth > 0 ? clientWidth : 1,
                                clientHeight > 0 ? clientHeight : 1);
    gtk_container_add(GTK_CONTAINER(v.window), layout);
    const int charWidth = font.units.baseX;
    v.procDriven = ui::isProcDialog(dialog);
    GtkWidget *defaultButton = nullptr;
    GtkWidget *groupNone = nullptr;  // of the radio group being laid out
    for (HWND h : d->items) {
      const ui::Window *item = findIn(all, h);
      if (!item) continue;
      const int maxChars = (item->rect.right - item->rect.left) / (charWidth > 0 ? charWidth : 6);
      std::unique_ptr<ItemWidget> w = MakeItemWidget(h, *item, maxChars, &v.press, v.procDriven);
      gtk_fixed_put(GTK_FIXED(layout), w->outer, item->rect.left, item->rect.top);
      if (!defaultButton && item->itemKind == ItemKind::DefPushButton) defaultButton = w->inner;
      // Radio buttons form groups from one WS_GROUP item to the next, as the dialog manager
      // groups them; a hidden member is active while the layer has none checked.
      if (item->style & WS_GROUP) groupNone = nullptr;
      if (item->itemKind == ItemKind::AutoRadioButton) {
        if (!groupNone) {
          groupNone = GTK_WIDGET(g_object_ref_sink(gtk_radio_button_new(nullptr)));
          v.groupNones.push_back(groupNone);
        }
        w->updating = true;
        gtk_radio_button_join_group(GTK_RADIO_BUTTON(w->inner), GTK_RADIO_BUTTON(groupNone));
        w->updating = false;
        w->groupNone = groupNone;
        w->fresh = true;
        UpdateItemWidget(*w, *item);
      }
      v.items.push_back(std::move(w));
    }

    if (GtkWidget *owner = windowOf(d->owner))
      gtk_window_set_transient_for(GTK_WINDOW(v.window), GTK_WINDOW(owner));
    if (d->repaint != -1)  // the dialog placed itself (centred on the screen)
      gtk_window_move(GTK_WINDOW(v.window), d->rect.left, d->rect.top);
    else
      gtk_window_set_position(GTK_WINDOW(v.window),
                              d->owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    g_signal_connect(v.window, "key-press-event", G_CALLBACK(onKey), &v);
    g_signal_connect(v.window, "delete-event", G_CALLBACK(onClose), &v);
    watchSettled(v.window, dialog);
    views_[dialog] = std::move(view);

    refresh();  // the windows the initialisation disabled grey out before this one shows
    gtk_widget_show_all(v.window);
    if (defaultButton) gtk_window_set_default(GTK_WINDOW(v.window), defaultButton);
    if (v.procDriven) {
      // The procedure's layer says where the focus is, and hears where the person puts it.
      syncFocus(v);
      g_signal_connect(v.window, "set-focus", G_CALLBACK(onSetFocus), &v);
    } else if (defaultButton) {
      gtk_widget_grab_focus(defaultButton);
    }
    guint tick = g_timeout_add(kTickMs, onTick, this);
    while (!ui::runEnded(dialog)) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    dropView(dialog);
  }

  void messageBox(HWND box, HWND owner, const std::string &text, const std::string &caption,
                  unsigned) override {
    refresh();
    GtkWidget *dialog = gtk_message_dialog_new(
        asWindow(windowOf(owner)), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_widget_set_name(dialog, "kv-message-box");
    g_object_set_data(G_OBJECT(dialog), "kv-window", box);
    watchSettled(dialog, box);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  bool chooseSaveFile(HWND box, const ui::SaveRequest &request, std::string &path) override {
    refresh();
    GtkWidget *chooser = gtk_file_chooser_dialog_new(
        request.title.c_str(), asWindow(windowOf(request.owner)), GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_widget_set_name(chooser, "kv-save-dialog");
    gtk_window_set_default_size(GTK_WINDOW(chooser), 640, 420);
    gtk_window_set_position(GTK_WINDOW(chooser), GTK_WIN_POS_CENTER_ON_PARENT);
    g_object_set_data(G_OBJECT(chooser), "kv-window", box);
    GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
    const bool askOverwrite = (request.flags & OFN_OVERWRITEPROMPT) != 0;
    gtk_file_chooser_set_do_overwrite_confirmation(fc, askOverwrite);
    char real[PATH_MAX];
    const std::string dir = request.initialDir.empty() ? "." : request.initialDir;
    if (realpath(dir.c_str(), real)) gtk_file_chooser_set_current_folder(fc, real);
    if (!request.initialFile.empty()) gtk_file_chooser_set_current_name(fc, request.initialFile.c_str());
    for (size_t i = 0; i < request.filters.size(); ++i) {
      GtkFileFilter *filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request.filters[i].first.c_str());
      const std::string &patterns = request.filters[i].second;
      for (size_t at = 0; at <= patterns.size();) {
        size_t end = patterns.find(';', at);
        if (end == std::string::npos) end = patterns.size();
        if (end > at) gtk_file_filter_add_pattern(filter, patterns.substr(at, end - at).c_str());
        at = end + 1;
      }
      gtk_file_chooser_add_filter(fc, filter);
      if (i + 1 == request.filterIndex) gtk_file_chooser_set_filter(fc, filter);
    }
    watchSettled(chooser, box);
    bool chosen = false;
    while (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      gchar *file = gtk_file_chooser_get_filename(fc);
      if (!file) continue;
      path = file;
      g_free(file);
      // The default extension is added here, so that the overwrite question is asked of
      // the file that will really be written.
      const size_t slash = path.rfind('/');
      const std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
      struct stat st;
      if (title.find('.') == std::string::npos && !request.defExt.empty()) {
        path += "." + request.defExt;
        if (askOverwrite && stat(path.c_str(), &st) == 0 && !confirmReplace(chooser, path)) continue;
      }
      chosen = true;
      break;
    }
    gtk_widget_destroy(chooser);
    return chosen;
  }

  void refresh() override {
    std::vector<std::pair<HWND, ui::Window>> all = ui::snapshotWindows();
    // Plain windows of this thread show as plain top-level windows.
    for (const auto &[h, w] : all)
      if (w.kind == ui::WindowKind::Plain && w.thread == thread_ && !views_.count(h)) addPlain(h, w);
    std::vector<HWND> gone;
    for (auto &[h, view] : views_) {
      const ui::Window *w = findIn(all, h);
      if (!w) {
        if (view->plain) gone.push_back(h);
        continue;
      }
      if (w->text != view->title) {
        gtk_window_set_title(GTK_WINDOW(view->window), w->text.c_str());
        view->title = w->text;
      }
      if (w->enabled != view->enabled) {
        gtk_widget_set_sensitive(view->window, w->enabled);
        view->enabled = w->enabled;
      }
      for (auto &item : view->items) {
        const ui::Window *iw = findIn(all, item->handle);
        if (!iw) continue;
        UpdateItemWidget(*item, *iw);
        if (iw->itemKind == ItemKind::DefPushButton &&
            gtk_window_get_default_widget(GTK_WINDOW(view->window)) != item->inner)
          gtk_window_set_default(GTK_WINDOW(view->window), item->inner);
      }
      if (view->procDriven) syncFocus(*view);
    }
    for (HWND h : gone) dropView(h);
  }

 private:
  static GtkWindow *asWindow(GtkWidget *w) { return w ? GTK_WINDOW(w) : nullptr; }

  GtkWidget *windowOf(HWND h) {
    auto it = h ? views_.find(h) : views_.end();
    return it == views_.end() ? nullptr : it->second->window;
  }

  void addPlain(HWND h, const ui::Window &w) {
    auto view = std::make_unique<View>();
    view->handle = h;
    view->plain = true;
    view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string name = "kv-window-" + handleName(h);
    gtk_widget_set_name(view->window, name.c_str());
    g_object_set_data(G_OBJECT(view->window), "kv-window", h);
    gtk_window_set_title(GTK_WINDOW(view->window), w.text.c_str());
    view->title = w.text;
    GtkWidget *label = gtk_label_new(w.text.c_str());
    gtk_container_add(GTK_CONTAINER(view->window), label);
    gtk_window_set_default_size(GTK_WINDOW(view->window), w.rect.right - w.rect.left,
                                w.rect.bottom - w.rect.top);
    gtk_window_move(GTK_WINDOW(view->window), w.rect.left, w.rect.top);
    if (GtkWidget *owner = windowOf(w.owner))
      gtk_window_set_transient_for(GTK_WINDOW(view->window), GTK_WINDOW(owner));
    g_signal_connect(view->window, "delete-event", G_CALLBACK(gtk_true), nullptr);  // stays
    view->enabled = w.enabled;
    gtk_widget_set_sensitive(view->window, w.enabled);
    gtk_widget_show_all(view->window);
    views_[h] = std::move(view);
  }

  void dropView(HWND h) {
    auto it = views_.find(h);
    if (it == views_.end()) return;
    std::unique_ptr<View> view = std::move(it->second);
    views_.erase(it);
    if (view->css)
      gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                   GTK_STYLE_PROVIDER(view->css));
    if (view->css) g_object_unref(view->css);
    gtk_widget_destroy(view->window);
    for (GtkWidget *none : view->groupNones) g_object_unref(none);
  }

  // The template's face and size for every widget of the dialog, with the compact button
  // padding of the system the templates were laid out for.
  void useTemplateFont(View &v, HWND dialog, const NextFont &font) {
    const std::string family = font.family;
    const int points = font.points;
    const std::string id = "#kv-dialog-" + handleName(dialog);
    const std::string css = id + ", " + id + " * { font-family: \"" + family + "\"; font-size: " +
                            std::to_string(points) + "pt; }\n" + id +
                            " button { padding: 0 4px; min-height: 0; min-width: 0; }\n";
    v.css = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(v.css, css.c_str(), -1, nullptr))
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(v.css),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  void watchSettled(GtkWidget *window, HWND handle) {
    g_signal_connect(window, "map-event", G_CALLBACK(onMapped), this);
    g_object_set_data(G_OBJECT(window), "kv-window", handle);
  }

  static gboolean onMapped(GtkWidget *window, GdkEvent *, gpointer data) {
    if (!shownHook) return FALSE;
    auto *s = new Settled{static_cast<GtkBackend *>(data),
                          static_cast<HWND>(g_object_get_data(G_OBJECT(window), "kv-window")), window};
    g_object_ref(window);
    g_timeout_add(kSettledMs, onSettled, s);
    return FALSE;
  }

  static gboolean onSettled(gpointer data) {
    std::unique_ptr<Settled> s(static_cast<Settled *>(data));
    // A window destroyed meanwhile is no longer realized; nothing to show the hook.
    if (shownHook && gtk_widget_get_realized(s->window) && gtk_widget_get_mapped(s->window))
      shownHook(s->window, s->handle, shownHookUser);
    g_object_unref(s->window);
    return G_SOURCE_REMOVE;
  }

  // The widget of the control the layer has the focus on takes the keyboard focus.
  static void syncFocus(View &v) {
    HWND focus = GetFocus();
    for (auto &item : v.items)
      if (item->handle == focus && !gtk_widget_is_focus(item->inner) &&
          gtk_widget_get_can_focus(item->inner))
        gtk_widget_grab_focus(item->inner);
  }

  static void onSetFocus(GtkWindow *, GtkWidget *widget, gpointer data) {
    auto &v = *static_cast<View *>(data);
    if (!widget) return;
    for (auto &item : v.items)
      if ((item->inner == widget || item->outer == widget) && GetFocus() != item->handle) {
        ui::personFocused(item->handle);
        return;
      }
  }

  static gboolean onTick(gpointer data) {
    static_cast<GtkBackend *>(data)->refresh();
    return G_SOURCE_CONTINUE;
  }

  static gboolean onKey(GtkWidget *, GdkEventKey *event, gpointer data) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<View *>(data)->press(IDCANCEL);
    return TRUE;
  }

  static gboolean onClose(GtkWidget *, GdkEvent *, gpointer data) {
    static_cast<View *>(data)->press(IDCANCEL);
    return TRUE;  // the run decides when the window goes
  }

  bool confirmReplace(GtkWidget *parent, const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    GtkWidget *ask = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                            "%s already exists.\nDo you want to replace it?",
                                            name.c_str());
    const bool yes = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(ask);
    return yes;
  }

  uint32_t thread_;
  std::map<HWND, std::unique_ptr<View>> views_;
  NextFont next_;  // the font of the template measured last, for the run that follows
};

}  // namespace
}  // namespace win::gtkui

extern "C" __attribute__((visibility("default"))) win::ui::Backend *kvui_backend_create(
    int abi, std::string *why) {
  if (abi != win::ui::kBackendAbi) {
    if (why) *why = "built for another version of the dialog layer";
    return nullptr;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    if (why) *why = "GTK cannot open the display";
    return nullptr;
  }
  // Lives as long as the process, as the core's state does.
  static win::gtkui::GtkBackend *backend = new win::gtkui::GtkBackend();
  return backend;
}

extern "C" __attribute__((visibility("default"))) void kvui_gtk_test_set_shown_hook(
    KvuiGtkShownHook hook, void *user) {
  win::gtkui::shownHook = hook;
  win::gtkui::shownHookUser = user;
}
