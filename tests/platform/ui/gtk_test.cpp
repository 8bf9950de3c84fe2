// The GTK backend on a virtual X server that this test starts itself (Xvfb picks a free
// display number and reports it) and stops at the end. Each dialog is opened on the GTK
// backend; once it is drawn, a screenshot goes into the build folder and the test checks the
// window, its title, its buttons and texts through the widget tree, then presses a button
// and checks that the modal run ends with that button's result. Without Xvfb, or without a
// display it can open, every test here is reported skipped.
#include "kvui_gtk_test.h"  // first: GLib's TRUE and FALSE macros

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <kveh.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/ui_dialogproc.h>
#include <win/ui_script.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Pairs each window the GTK backend shows with one queued step, a function that checks the widgets
// and arranges the input that will close the window. A global test environment starts the X
// server, brings up the backend and installs the hook that takes steps from the queue. Tests queue
// their steps first and then make a blocking dialog call, so input is put on a timer by later()
// and reaches the dialog's own event loop. The result of the blocking call shows which button
// ended the run, and the fixture fails a test whose steps were not all used.
extern char **environ;

namespace fs = std::filesystem;
using namespace win;

namespace {

// ---- The virtual X server --------------------------------------------------------------

class Xvfb : public ::testing::Environment {
 public:
  // The steps run in a fixed order: start the server, read its display number, set the
  // environment, choose the backend, install the hook. A failure at any point records a reason and
  // returns with ready_ still false, which makes the tests skip.
  void SetUp() override {
    int fds[2];
    if (pipe(fds) != 0) return fail("no pipe");
    // The child must inherit the write end, whose number it gets on its command line, but has no
    // use for the read end.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char *> argv;
    // The pointers refer to the strings in args, so args must not change or go away before the
    // spawn. The list must end with a null pointer.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb's own complaints (fonts, keymaps) stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that dies gives end of file on the
    // pipe, and the read loop stops at once instead of waiting for the timeout.
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = 0;
      return fail("Xvfb cannot be started (is the xvfb package installed?)");
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads a byte at a time up to the newline, waiting at most 10 seconds for each. "99" and a
    // newline give number "99" and display ":99"; a timeout or end of file before any digit leaves
    // number empty.
    while (poll(&p, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return fail("Xvfb started but reported no display");
    display_ = ":" + number;
    // The environment has to be complete before GetUiBackendName is called below, because the
    // backend is chosen once per process.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("KV_UI", "gtk", 1);
    // No session bus here: settings stay in memory, and no accessibility bus is looked for.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    if (std::string(GetUiBackendName()) != "gtk") return fail("the GTK backend did not start on " + display_);
    // RTLD_NOLOAD finds the module the backend has already loaded and never loads it itself, so
    // the hook is set in the copy that is in use.
    void *module = dlopen(KVUI_GTK_MODULE, RTLD_NOW | RTLD_NOLOAD);
    auto setHook = module ? reinterpret_cast<void (*)(KvuiGtkShownHook, void *)>(
                                dlsym(module, "kvui_gtk_test_set_shown_hook"))
                          : nullptr;
    if (!setHook) return fail("the GTK backend has no test hook");
    setHook(&Xvfb::shown, this);
    // Set last, so that a test runs only when both the backend and the hook are in place.
    ready_ = true;
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting after the signal collects the child, so no zombie process is left behind.
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  bool ready() const { return ready_; }
  const std::string &why() const { return why_; }

  // What the next windows shown get done to them, in order.
  using Step = std::function<void(GtkWidget *window, HWND handle)>;
  // Shared between the hook, which takes from the front, and the tests, which add at the back. One
  // step serves one window, so a dialog that opens two more windows needs three steps.
  std::deque<Step> steps;

 private:
  void fail(const std::string &why) { why_ = why; }

  static void shown(GtkWidget *window, HWND handle, void *user) {
    auto *self = static_cast<Xvfb *>(user);
    if (self->steps.empty()) {
      // Closing the unexpected window lets its modal run end, so the test fails with a message
      // instead of hanging until the alarm.
      ADD_FAILURE() << "a window nobody expected: " << gtk_window_get_title(GTK_WINDOW(window));
      gtk_window_close(GTK_WINDOW(window));
      return;
    }
    // The step is taken off the queue before it runs, so a window shown meanwhile gets the next
    // step and not this one again.
    Step step = std::move(self->steps.front());
    self->steps.pop_front();
    step(window, handle);
  }

  pid_t pid_ = 0;
  std::string display_;
  bool ready_ = false;
  std::string why_ = "not started";
};

// Registration happens during static initialisation, before the tests run. GoogleTest owns the
// object and deletes it, so this pointer is only for access.
Xvfb *server = static_cast<Xvfb *>(::testing::AddGlobalTestEnvironment(new Xvfb));

// ---- The widget tree -------------------------------------------------------------------

void collect(GtkWidget *w, std::vector<GtkWidget *> &out) {
  // A parent is stored before its children, so searches that stop at the first match find the
  // outermost widget.
  out.push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList *children = nullptr;
    // gtk_container_forall also visits internal children, which gtk_container_foreach leaves out,
    // so the parts a composite widget builds for itself can be found too.
    gtk_container_forall(
        GTK_CONTAINER(w), [](GtkWidget *c, gpointer list) {
          *static_cast<GList **>(list) = g_list_append(*static_cast<GList **>(list), c);
        },
        &children);
    for (GList *l = children; l; l = l->next) collect(GTK_WIDGET(l->data), out);
    // Frees the list cells only; the widgets still belong to their containers.
    g_list_free(children);
  }
}

std::vector<GtkWidget *> tree(GtkWidget *root) {
  std::vector<GtkWidget *> all;
  collect(root, all);
  return all;
}

GtkWidget *byId(GtkWidget *root, int id) {
  // Look up nonzero ids only: a widget without this data reads as 0, so a search for 0 would stop
  // at the first such widget.
  for (GtkWidget *w : tree(root))
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "kv-control-id")) == id) return w;
  return nullptr;
}

// Every label text below a widget, joined by "|".
std::string texts(GtkWidget *root) {
  std::string out;
  for (GtkWidget *w : tree(root))
    if (GTK_IS_LABEL(w)) out += std::string(out.empty() ? "" : "|") + gtk_label_get_text(GTK_LABEL(w));
  return out;
}

std::string textOf(GtkWidget *w) {
  // The placeholder texts turn a missing widget into a readable mismatch in the caller's
  // comparison instead of a crash.
  if (!w) return "<none>";
  if (GTK_IS_BUTTON(w)) return gtk_button_get_label(GTK_BUTTON(w)) ? gtk_button_get_label(GTK_BUTTON(w)) : "";
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  // A text view may sit inside a scroller or frame, so the whole subtree is searched and the first
  // view found supplies the text.
  for (GtkWidget *c : tree(w))
    if (GTK_IS_TEXT_VIEW(c)) {
      GtkTextBuffer *b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c));
      GtkTextIter s, e;
      gtk_text_buffer_get_bounds(b, &s, &e);
      // GTK returns a new copy of the text, which has to be freed once it is in the string.
      gchar *t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
      std::string out = t;
      g_free(t);
      return out;
    }
  return "<no text>";
}

std::string iconOf(GtkWidget *w) {
  if (!w || !GTK_IS_IMAGE(w)) return "<no image>";
  const gchar *name = nullptr;
  // The name stays null when the image was not set from a named icon, and the empty string is
  // returned then.
  gtk_image_get_icon_name(GTK_IMAGE(w), &name, nullptr);
  return name ? name : "";
}

// The shown top-level window that stands for a core window.
GtkWidget *windowFor(HWND handle) {
  GList *all = gtk_window_list_toplevels();
  GtkWidget *found = nullptr;
  for (GList *l = all; l; l = l->next)
    if (g_object_get_data(G_OBJECT(l->data), "kv-window") == handle) found = GTK_WIDGET(l->data);
  // The list belongs to the caller but the windows in it do not, so found stays usable after this.
  g_list_free(all);
  return found;
}

void screenshot(const std::string &name) {
  fs::create_directories(KV_SCREENSHOT_DIR);
  // Captures the root window, so the picture shows the whole screen with an owner or parent dialog
  // beside the one being tested.
  GdkWindow *root = gdk_get_default_root_window();
  GdkPixbuf *shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  // A failed assertion returns from this helper only; the calling step goes on and still closes
  // its dialog.
  ASSERT_NE(shot, nullptr);
  const std::string path = std::string(KV_SCREENSHOT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
  g_object_unref(shot);
}

// A click or a key after the hook has returned, as a person's would come.
void later(std::function<void()> act, guint ms = 50) {
  // The timer fires after the caller's locals are gone, so the function lives on the heap. The
  // callback takes it into a unique_ptr, which frees it after the call, and G_SOURCE_REMOVE makes
  // the timer fire just once.
  auto *fn = new std::function<void()>(std::move(act));
  g_timeout_add(ms, [](gpointer p) -> gboolean {
    std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()> *>(p));
    (*f)();
    return G_SOURCE_REMOVE;
  }, fn);
}

void click(GtkWidget *button) {
  // The button is checked now but pressed about 50 ms later, so it must still exist when the timer
  // fires.
  ASSERT_TRUE(button && GTK_IS_BUTTON(button));
  later([button] { gtk_button_clicked(GTK_BUTTON(button)); });
}

void pressKey(GtkWidget *window, guint key) {
  later([window, key] {
    GdkEvent *e = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    e->key.keyval = key;
    e->key.send_event = TRUE;
    // GTK 3 expects an input event to name its device, and a hand-made event starts without one.
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // The event goes straight to GTK and not through the X server, so the result does not hang on
    // which window has the X keyboard focus.
    gtk_main_do_event(e);
    gdk_event_free(e);
  });
}

class Gtk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server->ready()) GTEST_SKIP() << "no X server for the GTK backend: " << server->why();
    // If the 120 seconds run out, SIGALRM ends the whole test process, not just this test.
    alarm(120);  // a dialog nobody closes must not hang the run
  }
  void TearDown() override {
    alarm(0);
    // A step left over means that an expected window did not open. The queue is then cleared so
    // that the step is not applied to a window of the next test.
    EXPECT_TRUE(server->steps.empty()) << server->steps.size() << " windows never shown";
    server->steps.clear();
  }
};

// ---- A dialog of the layer itself ------------------------------------------------------

constexpr int kSeven = 7, kLabel = 20, kEntry = 30;
const DialogItem kItems[] = {
    {IDOK, ItemKind::DefPushButton, "OK", 10, 80, 50, 14, 0, 0},
    {kSeven, ItemKind::PushButton, "&Seven", 70, 80, 50, 14, 0, 0},
    {IDCANCEL, ItemKind::PushButton, "Cancel", 130, 80, 50, 14, 0, 0},
    {kLabel, ItemKind::StaticText, "Pick a button", 8, 8, 150, 20, 0, 0},
    {kEntry, ItemKind::Edit, "typed", 8, 40, 150, 14, WS_BORDER, 0},
};
const DialogTemplate kTemplate = {7,       WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME,
                                  20,      30,
                                  190,     100,
                                  "Chooser", "MS Sans Serif",
                                  8,       kItems,
                                  sizeof kItems / sizeof kItems[0]};

// Ends the run with the id of whatever command comes.
struct EndsWithCommand : DialogHandler {
  // Ending with the command's own id makes the return value of the modal call name the button, for
  // example 7 for kSeven.
  void OnCommand(HWND dialog, int id) override { EndDialog(dialog, id); }
};

TEST_F(Gtk, AButtonEndsTheRunWithItsId) {
  server->steps.push_back([](GtkWidget *window, HWND dialog) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Chooser");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
    EXPECT_EQ(textOf(byId(window, IDOK)), "OK");
    // The template's ampersand, which marks the mnemonic, has become the underscore GTK uses for
    // the same purpose.
    EXPECT_EQ(textOf(byId(window, kSeven)), "_Seven");
    EXPECT_EQ(textOf(byId(window, kLabel)), "Pick a button");
    GtkWidget *entry = byId(window, kEntry);
    ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "typed");
    // Items sit where the core placed them, in pixels of the template font's units.
    RECT r{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kSeven), &r));
    int x = -1, y = -1;
    // Gives the button's corner measured from the window's single child, the content area, which
    // is compared with the rectangle the core holds for the same item.
    gtk_widget_translate_coordinates(byId(window, kSeven), gtk_bin_get_child(GTK_BIN(window)), 0, 0, &x, &y);
    EXPECT_EQ(x, r.left);
    EXPECT_EQ(y, r.top);
    // What the person types reaches the core, where the handler reads it.
    gtk_entry_set_text(GTK_ENTRY(entry), "changed by hand");
    char buf[64];
    GetDlgItemTextA(dialog, kEntry, buf, sizeof buf);
    EXPECT_STREQ(buf, "changed by hand");
    screenshot("chooser");
    click(byId(window, kSeven));
  });
  EndsWithCommand handler;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kTemplate, nullptr, handler, 0), kSeven);
}

TEST_F(Gtk, EscapeAndTheCloseBoxCancel) {
  // The key is delivered through the timer, after this step returns and the dialog waits for
  // input.
  server->steps.push_back([](GtkWidget *window, HWND) { pressKey(window, GDK_KEY_Escape); });
  EndsWithCommand handler;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kTemplate, nullptr, handler, 0), IDCANCEL);
  // Queued only after the first run has returned; the second run opens a new window and so needs
  // its own step.
  server->steps.push_back([](GtkWidget *window, HWND) {
    later([window] { gtk_window_close(GTK_WINDOW(window)); });
  });
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kTemplate, nullptr, handler, 0), IDCANCEL);
}

TEST_F(Gtk, EnterPressesTheDefaultButton) {
  server->steps.push_back([](GtkWidget *window, HWND) {
    // No item in this template has WS_TABSTOP, and the focus is expected on the default button.
    EXPECT_TRUE(gtk_widget_has_focus(byId(window, IDOK)));
    // Activates the window's default widget directly, so this checks which button is the default
    // and not how the Enter key is routed.
    later([window] { gtk_window_activate_default(GTK_WINDOW(window)); });
  });
  EndsWithCommand handler;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kTemplate, nullptr, handler, 0), IDOK);
}

TEST_F(Gtk, TheOwnerIsDisabledDuringTheRunAndEnabledAfter) {
  HWND owner = CreateTopLevelWindow("Main window", nullptr);
  ASSERT_NE(owner, nullptr);
  // The handle is captured by value; the GTK window is looked up inside the step, when both
  // windows are shown.
  server->steps.push_back([owner](GtkWidget *window, HWND) {
    GtkWidget *main = windowFor(owner);
    ASSERT_NE(main, nullptr) << "the plain window is shown too";
    EXPECT_FALSE(gtk_widget_is_sensitive(main));
    // The transient link is what tells a window manager to keep the dialog above its owner.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window)), GTK_WINDOW(main));
    screenshot("owned-dialog");
    click(byId(window, IDOK));
  });
  EndsWithCommand handler;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kTemplate, owner, handler, 0), IDOK);
  // Looked up again because the pointer found in the step was local to it.
  GtkWidget *main = windowFor(owner);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(gtk_widget_is_sensitive(main));
  // The loop below then works off the events GTK still has waiting, so that they are not left for
  // the next test.
  EXPECT_TRUE(DestroyWindow(owner));
  while (gtk_events_pending()) gtk_main_iteration();
}

TEST_F(Gtk, MessageBox) {
  server->steps.push_back([](GtkWidget *window, HWND) {
    EXPECT_STREQ(gtk_widget_get_name(window), "kv-message-box");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "File Save Error");
    // The text is searched for as a part of the joined labels, so other labels in the box do not
    // disturb the check.
    EXPECT_NE(texts(window).find("Saving x.txt returned a 0x5."), std::string::npos) << texts(window);
    screenshot("message-box");
    // Sends the dialog's response directly, without looking for a button; the call must translate
    // it to IDOK.
    later([window] { gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK); });
  });
  EXPECT_EQ(MessageBoxA(nullptr, "Saving x.txt returned a 0x5.", "File Save Error", MB_OK), IDOK);
}

// ---- A dialog run by a dialog procedure -------------------------------------------------

constexpr int kFindText = 101, kList = 102, kFirstMode = 104, kSecondMode = 106;
// Only the edit, the first radio button and the list are tab stops. The two radio buttons form one
// group, which the WS_GROUP on the list closes.
const DialogItem kProcItems[] = {
    {0, ItemKind::StaticText, "&Find string:", 9, 6, 60, 12, 0, 0},
    {kFindText, ItemKind::Edit, nullptr, 9, 15, 124, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0},
    {kFirstMode, ItemKind::AutoRadioButton, "&Incremental", 148, 17, 58, 10, WS_GROUP | WS_TABSTOP, 0},
    {kSecondMode, ItemKind::AutoRadioButton, "&Conventional", 148, 28, 58, 10, 0, 0},
    {kList, ItemKind::ListBox, nullptr, 9, 43, 207, 90, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0},
    {IDOK, ItemKind::DefPushButton, "OK", 89, 141, 37, 16, 0, 0},
    {IDCANCEL, ItemKind::PushButton, "Cancel", 179, 141, 37, 16, 0, 0},
};
const DialogTemplate kProcTemplate = {9,  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                      13, 33, 225, 165, "Find...", nullptr, 0, kProcItems,
                                      sizeof kProcItems / sizeof kProcItems[0]};

// Lists what was typed, ends with 100 + the line double-clicked, or 1 / 2 for OK / Cancel.
intptr_t listingProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The limit, the checked button and the two lines are set during initialisation, so the step
    // already finds them in the widgets when the window is shown.
    SendDlgItemMessageA(dialog, kFindText, EM_LIMITTEXT, 5, 0);
    CheckDlgButton(dialog, kSecondMode, BST_CHECKED);
    SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
    SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta"));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = static_cast<int>(wParam & 0xFFFF);
  // Ids and codes have to be tested together, since one control sends several kinds of
  // notification.
  const unsigned code = static_cast<unsigned>(wParam >> 16);
  if (id == kFindText && code == EN_CHANGE) {
    char text[16];
    GetDlgItemTextA(dialog, kFindText, text, sizeof text);
    // Every change adds a line instead of replacing one, so the number of rows shows how many
    // changes came through.
    SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  } else if (id == kList && code == LBN_DBLCLK) {
    EndDialog(dialog, 100 + SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0));
  } else if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
  }
  return FALSE;
}

int rows(GtkWidget *list) {
  // With a null parent the model counts its top-level rows, which are the list's lines. Without a
  // tree view below the widget the result is -1, which cannot be mistaken for an empty list.
  for (GtkWidget *w : tree(list))
    if (GTK_IS_TREE_VIEW(w)) return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(w)), nullptr);
  return -1;
}

TEST_F(Gtk, ProcedureDialogRadiosListAndTyping) {
  HWND shown = nullptr;
  // Capturing by reference works because the modal call below does not return before the step and
  // its timers have ended the dialog.
  server->steps.push_back([&](GtkWidget *window, HWND dialog) {
    shown = dialog;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Find...");
    EXPECT_EQ(texts(window).find("&"), std::string::npos) << "mnemonics, not ampersands: " << texts(window);
    EXPECT_NE(texts(window).find("Find string:"), std::string::npos) << texts(window);
    GtkWidget *first = byId(window, kFirstMode), *second = byId(window, kSecondMode);
    ASSERT_TRUE(first && GTK_IS_RADIO_BUTTON(first) && second && GTK_IS_RADIO_BUTTON(second));
    // The second mode is the one checked during initialisation, so the first must be off before it
    // is clicked.
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(first)));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(second)));
    EXPECT_EQ(rows(byId(window, kList)), 2);
    GtkWidget *entry = byId(window, kFindText);
    ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
    EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), 5) << "the procedure's limit";
    EXPECT_TRUE(gtk_widget_is_focus(entry)) << "the first tab stop has the focus";
    screenshot("procedure-dialog");
    // Runs after about 50 ms, well ahead of the 400 ms timer that checks its effects; the two
    // delays must keep that order.
    later([window, entry, first] {
      // Typing reaches the procedure (EN_CHANGE); a click checks a radio in its group.
      gtk_entry_set_text(GTK_ENTRY(entry), "gam");
      gtk_button_clicked(GTK_BUTTON(first));
    });
    later([window, dialog, first] {
      // The lines "alpha" and "beta" plus the one added for "gam" make 3, so setting the text must
      // count as a single change.
      EXPECT_EQ(rows(byId(window, kList)), 3) << "the line the procedure added shows";
      EXPECT_EQ(IsDlgButtonChecked(dialog, kFirstMode), BST_CHECKED);
      EXPECT_EQ(IsDlgButtonChecked(dialog, kSecondMode), BST_UNCHECKED);
      EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(first)));
      GtkWidget *view = nullptr;
      for (GtkWidget *w : tree(byId(window, kList)))
        if (GTK_IS_TREE_VIEW(w)) view = w;
      ASSERT_NE(view, nullptr);
      // Selecting a line tells the procedure's layer; activating it is a double click.
      GtkTreePath *path = gtk_tree_path_new_from_indices(1, -1);
      // Index 1 is the second line, "beta"; the -1 in the path call only ends its argument list.
      gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
      EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0), 1);
      // Emits the signal GTK sends for a double-clicked row, and the procedure then reads the
      // selection made just above.
      gtk_tree_view_row_activated(GTK_TREE_VIEW(view), path, gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0));
      gtk_tree_path_free(path);
    }, 400);
  });
  // 101 is 100 plus the index of the activated line.
  EXPECT_EQ(DialogBoxParamA(nullptr, &kProcTemplate, nullptr, listingProc, 0), 101);
  EXPECT_NE(shown, nullptr);
}

// ---- The error dialogs -----------------------------------------------------------------

std::string slurp(const fs::path &p) {
  // Binary mode keeps the carriage returns, which the comparison with the saved file needs. A file
  // that cannot be opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GtkErrorDialogs : public Gtk {
 protected:
  void SetUp() override {
    Gtk::SetUp();
    // A skip in the base SetUp returns only from that function, so the error stack would still be
    // set up without this check.
    if (IsSkipped()) return;
    ASSERT_EQ(EH_Initialize(), 0);
    // Each push is expected to return its position from the bottom, 0 to 2, so the last one pushed
    // is the newest.
    ASSERT_EQ(EH_StackPush(nullptr, "Disk full", "Storage", 42, 1, EH_SEV_WARNING), 0);
    ASSERT_EQ(EH_StackPush(nullptr, "Middle error", nullptr, 43, 1, EH_SEV_NONFATAL), 1);
    ASSERT_EQ(EH_StackPush(nullptr, "The newest error", nullptr, 44, 1, EH_SEV_WARNING), 2);
  }
  void TearDown() override {
    // A skipped test did not initialise the error handler, so there is nothing to reset or
    // terminate.
    if (!IsSkipped()) {
      EH_StackReset();
      EH_Terminate();
    }
    Gtk::TearDown();
  }
};

TEST_F(GtkErrorDialogs, ErrorDialogDetailDialogAndSave) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("kvui_gtk_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string detail =
      "Error #44: Warning (0200): The newest error\r\n"
      "Error #43: Non-fatal (0300): Middle error\r\n"
      "Error #42 in Storage: Warning (0200): Disk full\r\n";
  // Filled in by the first step and used by the later ones, so these must outlive all the steps.
  GtkWidget *errorWindow = nullptr;
  HWND errorDialog = nullptr;
  HWND owner = CreateTopLevelWindow("Client window", nullptr);
  server->steps.push_back([&](GtkWidget *window, HWND dialog) {
    errorWindow = window;
    errorDialog = dialog;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Tarvix Kevra");
    EXPECT_EQ(textOf(byId(window, IDOK)), "OK");
    EXPECT_EQ(textOf(byId(window, 101)), "Detail...");
    // The dialog shows the newest and the oldest message and leaves out the middle one; the full
    // list is in the detail dialog.
    EXPECT_EQ(textOf(byId(window, 105)), "The newest error\nDisk full");
    EXPECT_EQ(iconOf(byId(window, 140)), "dialog-warning");
    ASSERT_NE(byId(window, 103), nullptr) << "the frame";
    GtkWidget *client = windowFor(owner);
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(gtk_widget_is_sensitive(client)) << "disabled with EH_DISPLAY_DISABLEOTHERS";
    // Centred on the screen the way the dialog centres itself.
    RECT r{};
    ASSERT_TRUE(GetWindowRect(dialog, &r));
    // Adding 4 and clearing the low three bits rounds the centred position to a multiple of 8. For
    // a screen 1024 wide and a dialog 300 wide, 362 becomes 366 and then 360.
    EXPECT_EQ(r.left, (((GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2 + 4) & ~7));
    screenshot("error-dialog");
    // The press opens the detail dialog while the error dialog's run is still going, so the next
    // step serves a nested window.
    click(byId(window, 101));
  });
  server->steps.push_back([&](GtkWidget *window, HWND) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Error Detail");
    EXPECT_EQ(textOf(byId(window, IDOK)), "Close");
    EXPECT_EQ(textOf(byId(window, 202)), "Save to file...");
    std::string shownDetail = detail;
    // The text view holds plain newlines, whereas the saved file has a carriage return before
    // each, so the carriage returns are removed from this copy only.
    for (size_t at; (at = shownDetail.find('\r')) != std::string::npos;) shownDetail.erase(at, 1);
    EXPECT_EQ(textOf(byId(window, 203)), shownDetail);
    EXPECT_FALSE(gtk_widget_is_sensitive(errorWindow)) << "the error dialog waits under it";
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window)), GTK_WINDOW(errorWindow));
    screenshot("detail-dialog");
    click(byId(window, 202));
  });
  server->steps.push_back([&](GtkWidget *window, HWND) {
    EXPECT_STREQ(gtk_widget_get_name(window), "kv-save-dialog");
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER(window));
    screenshot("save-dialog");
    later([window, dir] {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(window), dir.c_str());
      // The name is given without an extension, and the file read at the end is errors.txt, so the
      // save has to add it.
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(window), "errors");
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
    });
    // The detail dialog stays open after the save; the person closes it, then the error
    // dialog.
    later([] {
      // The detail window's pointer was not kept, so it is found by its title among the mapped
      // windows; a missing title is treated as empty.
      GList *all = gtk_window_list_toplevels();
      for (GList *l = all; l; l = l->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
            std::string(gtk_window_get_title(GTK_WINDOW(l->data)) ?: "") == "Error Detail")
          gtk_button_clicked(GTK_BUTTON(byId(GTK_WIDGET(l->data), IDOK)));
      g_list_free(all);
    }, 800);
    // The delays of about 50, 800 and 1500 ms put the save first, then the detail dialog's end,
    // then the error dialog's, so the inner run finishes before the outer one.
    later([&] { gtk_button_clicked(GTK_BUTTON(byId(errorWindow, IDOK))); }, 1500);
  });
  // Earlier dialogs may have left events, and the ends counted below must come from this display
  // alone.
  script::ClearTranscript();
  // The client window is not passed to this call, so its being disabled in the first step comes
  // from the flag.
  EXPECT_EQ(EH_DisplayError(nullptr, 0, 0, EH_DISPLAY_DIALOG | EH_DISPLAY_DISABLEOTHERS), 0);
  EXPECT_EQ(slurp(dir / "errors.txt"), detail);
  // Each run ended with the result of the button pressed.
  std::vector<intptr_t> ends;
  // Two ends are expected, the detail dialog's and then the error dialog's; the save dialog adds
  // none.
  for (const script::Event &e : script::Transcript())
    if (e.kind == script::EventKind::DialogEnded) ends.push_back(e.code);
  EXPECT_EQ(ends, (std::vector<intptr_t>{IDOK, IDOK}));
  EXPECT_TRUE(gtk_widget_is_sensitive(windowFor(owner))) << "enabled again";
  // The handle was copied in the first step, and its window must be gone once the display has
  // returned.
  EXPECT_FALSE(IsWindow(errorDialog));
  EXPECT_EQ(EH_GetNumErrors(), 3) << "the display leaves the stack as it was";
  DestroyWindow(owner);
  fs::remove_all(dir);
}

}  // namespace
