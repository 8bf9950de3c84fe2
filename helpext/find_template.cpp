// The Find dialog's template as plain data (dialog units, the system font), and kvhelp's
// start-up: its module is registered and keeps the template.
#include "find_template.h"

#include <win/ui_dialogproc.h>

namespace kvhelp {

namespace {
using win::DialogItem;
using win::ItemKind;

constexpr int kNoId = -1;

const DialogItem kFindItems[] = {
    {kNoId, ItemKind::StaticText, "&Find string:", 9, 6, 60, 12, 0, 0},
    {kSearchText, ItemKind::Edit, nullptr, 9, 15, 124, 12,
     win::WS_BORDER | win::ES_AUTOHSCROLL | win::WS_TABSTOP, 0},
    {kNoId, ItemKind::StaticText, "Method of searching:", 140, 6, 74, 12, 0, 0},
    {kIncremental, ItemKind::AutoRadioButton, "&Incremental", 148, 17, 58, 10,
     win::WS_GROUP | win::WS_TABSTOP, 0},
    {kConventional, ItemKind::AutoRadioButton, "&Conventional", 148, 28, 58, 10, 0, 0},
    {kNoId, ItemKind::StaticText, "&Matched entries:", 9, 32, 58, 11, 0, 0},
    {kMatchCount, ItemKind::StaticText, "0", 70, 32, 44, 11, 0, 0},
    {kMatches, ItemKind::ListBox, nullptr, 9, 43, 207, 90,
     win::LBS_NOTIFY | win::WS_BORDER | win::WS_VSCROLL | win::WS_TABSTOP | win::LBS_NOINTEGRALHEIGHT, 0},
    {win::IDOK, ItemKind::DefPushButton, "OK", 89, 141, 37, 16, 0, 0},
    {win::IDCANCEL, ItemKind::PushButton, "Cancel", 179, 141, 37, 16, 0, 0},
    {kGoto, ItemKind::PushButton, "&Goto", 134, 141, 37, 16, 0, 0},
};

const win::DialogTemplate kTemplates[] = {
    {kFindDialog, win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::DS_MODALFRAME | win::WS_VISIBLE,
     13, 33, 225, 165, "Find...", nullptr, 0, kFindItems, sizeof kFindItems / sizeof kFindItems[0]},
};

win::HMODULE &moduleSlot() {
  static win::HMODULE module = nullptr;
  return module;
}

__attribute__((constructor)) void kvhelpLoad() {
  moduleSlot() = win::RegisterModule("KVHELP.DLL", nullptr, 0, reinterpret_cast<const void *>(&OwnModule));
  if (moduleSlot()) win::RegisterDialogTemplates(moduleSlot(), kTemplates, 1);
}
}  // namespace

win::HMODULE OwnModule() { return moduleSlot(); }

const win::DialogTemplate *FindTemplate() { return win::FindDialogTemplate(OwnModule(), kFindDialog); }

}  // namespace kvhelp
