// Making and updating the widgets of dialog items.
#include "item_widgets.h"

#include "backend.h"

namespace win::gtkui {
namespace {

// Edit fields hold line breaks as CR LF in the core, as the system's edit controls do.
std::string toScreen(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string toCore(const char *text) {
  std::string out;
  for (const char *p = text; p && *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

void onClicked(GtkButton *button, gpointer data) {
  auto *press = static_cast<const std::function<void(int)> *>(data);
  int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kv-control-id"));
  if (press && *press) (*press)(id);
}

void onEntryChanged(GtkEditable *editable, gpointer data) {
  auto *w = static_cast<ItemWidget *>(data);
  if (w->updating) return;
  w->text = gtk_entry_get_text(GTK_ENTRY(editable));
  SetWindowTextA(w->handle, w->text.c_str());
  if (w->procDriven) ui::personTyped(w->handle);
}

void onRadioToggled(GtkToggleButton *button, gpointer data) {
  auto *w = static_cast<ItemWidget *>(data);
  if (w->updating || !gtk_toggle_button_get_active(button)) return;
  ui::personClicked(w->handle);
}

int selectedRow(GtkTreeSelection *selection) {
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(selection, &model, &iter)) return -1;
  GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
  int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

void onListSelection(GtkTreeSelection *selection, gpointer data) {
  auto *w = static_cast<ItemWidget *>(data);
  if (w->updating) return;
  int row = selectedRow(selection);
  if (row < 0 || row == w->selection) return;
  w->selection = row;
  ui::personSelected(w->handle, row, false);
}

void onListActivated(GtkTreeView *, GtkTreePath *path, GtkTreeViewColumn *, gpointer data) {
  auto *w = static_cast<ItemWidget *>(data);
  int row = gtk_tree_path_get_indices(path)[0];
  w->selection = row;
  ui::personSelected(w->handle, row, true);
}

// A list box's lines as its layer holds them.
std::vector<std::string> listLines(HWND list, int &selection) {
  std::vector<std::string> lines;
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    lines.push_back(std::move(line));
  }
  LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
  selection = sel == LB_ERR ? -1 : static_cast<int>(sel);
  return lines;
}

void onBufferChanged(GtkTextBuffer *buffer, gpointer data) {
  auto *w = static_cast<ItemWidget *>(data);
  if (w->updating) return;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  w->text = toCore(text);
  g_free(text);
  SetWindowTextA(w->handle, w->text.c_str());
}

void tag(GtkWidget *widget, int id) {
  g_object_set_data(G_OBJECT(widget), "kv-control-id", GINT_TO_POINTER(id));
  std::string name = "kv-item-" + std::to_string(id);
  gtk_widget_set_name(widget, name.c_str());
}

}  // namespace

const char *IconName(unsigned stockId) {
  switch (stockId) {
    case IDI_ASTERISK: return "dialog-information";
    case IDI_EXCLAMATION: return "dialog-warning";
    case IDI_HAND: return "dialog-error";
    default: return nullptr;
  }
}

std::string MnemonicText(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

std::unique_ptr<ItemWidget> MakeItemWidget(HWND handle, const ui::Window &item, int maxChars,
                                           const std::function<void(int)> *press,
                                           bool procDriven) {
  auto w = std::make_unique<ItemWidget>();
  w->procDriven = procDriven;
  w->handle = handle;
  w->id = item.controlId;
  w->kind = item.itemKind;
  const int width = item.rect.right - item.rect.left;
  const int height = item.rect.bottom - item.rect.top;
  switch (item.itemKind) {
    case ItemKind::PushButton:
    case ItemKind::DefPushButton: {
      w->inner = gtk_button_new_with_mnemonic(MnemonicText(item.text).c_str());
      g_signal_connect(w->inner, "clicked", G_CALLBACK(onClicked),
                       const_cast<void *>(static_cast<const void *>(press)));
      gtk_widget_set_can_default(w->inner, TRUE);
      w->outer = w->inner;
      break;
    }
    case ItemKind::AutoRadioButton:
      w->inner = gtk_radio_button_new_with_mnemonic(nullptr, MnemonicText(item.text).c_str());
      g_signal_connect(w->inner, "toggled", G_CALLBACK(onRadioToggled), w.get());
      w->outer = w->inner;
      break;
    case ItemKind::ListBox: {
      w->store = gtk_list_store_new(1, G_TYPE_STRING);
      w->inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(w->store));
      g_object_unref(w->store);  // the view holds it
      gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w->inner), FALSE);
      gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(w->inner), -1, nullptr,
                                                  gtk_cell_renderer_text_new(), "text", 0, nullptr);
      GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w->inner));
      gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
      g_signal_connect(selection, "changed", G_CALLBACK(onListSelection), w.get());
      g_signal_connect(w->inner, "row-activated", G_CALLBACK(onListActivated), w.get());
      w->outer = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w->outer), GTK_POLICY_AUTOMATIC,
                                     (item.style & WS_VSCROLL) ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w->outer), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(w->outer), w->inner);
      break;
    }
    case ItemKind::BlackFrame:
      w->inner = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(w->inner), GTK_SHADOW_IN);
      w->outer = w->inner;
      break;
    case ItemKind::Icon:
      w->inner = gtk_image_new();
      w->outer = w->inner;
      break;
    case ItemKind::Edit:
      if (item.style & ES_MULTILINE) {
        w->inner = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w->inner), !(item.style & ES_READONLY));
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w->inner), !(item.style & ES_READONLY));
        gtk_text_view_set_monospace(GTK_TEXT_VIEW(w->inner), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w->inner),
                                    (item.style & WS_HSCROLL) ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
        w->outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(
            GTK_SCROLLED_WINDOW(w->outer),
            (item.style & WS_HSCROLL) ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER,
            (item.style & WS_VSCROLL) ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
        if (item.style & WS_BORDER)
          gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w->outer), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(w->outer), w->inner);
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->inner)), "changed",
                         G_CALLBACK(onBufferChanged), w.get());
      } else {
        w->inner = gtk_entry_new();
        gtk_entry_set_activates_default(GTK_ENTRY(w->inner), TRUE);
        gtk_editable_set_editable(GTK_EDITABLE(w->inner), !(item.style & ES_READONLY));
        gtk_entry_set_has_frame(GTK_ENTRY(w->inner), TRUE);
        g_signal_connect(w->inner, "changed", G_CALLBACK(onEntryChanged), w.get());
        // A procedure's limit (EM_LIMITTEXT in its initialisation) holds for typing too.
        LRESULT limit = procDriven ? SendMessageA(handle, EM_GETLIMITTEXT, 0, 0) : 0;
        if (limit > 0 && limit < 65536) gtk_entry_set_max_length(GTK_ENTRY(w->inner), static_cast<gint>(limit));
        w->outer = w->inner;
      }
      break;
    case ItemKind::StaticText:
    default: {
      // Kinds this backend does not draw specially show their text.
      w->inner = gtk_label_new(nullptr);
      gtk_label_set_xalign(GTK_LABEL(w->inner), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(w->inner), 0.0f);
      gtk_label_set_line_wrap(GTK_LABEL(w->inner), TRUE);
      gtk_label_set_line_wrap_mode(GTK_LABEL(w->inner), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_max_width_chars(GTK_LABEL(w->inner), maxChars > 0 ? maxChars : 1);
      gtk_label_set_selectable(GTK_LABEL(w->inner), FALSE);
      w->outer = w->inner;
      break;
    }
  }
  tag(w->inner, w->id);
  if (w->outer != w->inner) tag(w->outer, w->id);
  gtk_widget_set_size_request(w->outer, width > 0 ? width : 1, height > 0 ? height : 1);
  UpdateItemWidget(*w, item);
  return w;
}

void UpdateItemWidget(ItemWidget &w, const ui::Window &item) {
  const bool fresh = w.fresh;
  w.fresh = false;
  // A procedure moves the default button (BM_SETSTYLE); the backend follows the kind.
  const auto isButton = [](ItemKind k) { return k == ItemKind::PushButton || k == ItemKind::DefPushButton; };
  if (isButton(w.kind) && isButton(item.itemKind)) w.kind = item.itemKind;
  if (fresh || item.enabled != w.enabled) {
    gtk_widget_set_sensitive(w.outer, item.enabled);
    w.enabled = item.enabled;
  }
  if (w.kind == ItemKind::AutoRadioButton) {
    const bool checked = SendMessageA(w.handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (fresh || checked != (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.inner)) != FALSE)) {
      w.updating = true;
      if (checked)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.inner), TRUE);
      else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.inner)) && w.groupNone)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.groupNone), TRUE);
      w.updating = false;
    }
  }
  if (w.kind == ItemKind::ListBox) {
    int selection = -1;
    std::vector<std::string> lines = listLines(w.handle, selection);
    w.updating = true;
    if (fresh || lines != w.lines) {
      gtk_list_store_clear(w.store);
      for (const std::string &line : lines) {
        GtkTreeIter iter;
        gtk_list_store_insert_with_values(w.store, &iter, -1, 0, line.c_str(), -1);
      }
      w.lines = std::move(lines);
      w.selection = -2;  // shown again below
    }
    if (selection != w.selection) {
      GtkTreeSelection *s = gtk_tree_view_get_selection(GTK_TREE_VIEW(w.inner));
      if (selection >= 0) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(selection, -1);
        gtk_tree_selection_select_path(s, path);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(w.inner), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
      } else {
        gtk_tree_selection_unselect_all(s);
      }
      w.selection = selection;
    }
    w.updating = false;
    return;
  }
  if (w.kind == ItemKind::Icon) {
    if (fresh || item.icon != w.icon) {
      if (const char *name = IconName(item.icon))
        gtk_image_set_from_icon_name(GTK_IMAGE(w.inner), name, GTK_ICON_SIZE_DIALOG);
      else
        gtk_image_clear(GTK_IMAGE(w.inner));
      w.icon = item.icon;
    }
    return;
  }
  if (!fresh && item.text == w.text) return;
  w.text = item.text;
  w.updating = true;
  switch (w.kind) {
    case ItemKind::PushButton:
    case ItemKind::DefPushButton:
    case ItemKind::AutoRadioButton:
      gtk_button_set_label(GTK_BUTTON(w.inner), MnemonicText(item.text).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(w.inner), TRUE);
      break;
    case ItemKind::BlackFrame:
      break;
    case ItemKind::Edit:
      if (GTK_IS_TEXT_VIEW(w.inner))
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.inner)),
                                 toScreen(item.text).c_str(), -1);
      else
        gtk_entry_set_text(GTK_ENTRY(w.inner), item.text.c_str());
      break;
    default:
      // A static text's '&' marks its mnemonic, as in the system's static controls.
      gtk_label_set_text_with_mnemonic(GTK_LABEL(w.inner), MnemonicText(item.text).c_str());
      break;
  }
  w.updating = false;
}

}  // namespace win::gtkui
