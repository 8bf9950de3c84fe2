// The templates of kveh's dialogs as plain data: dialog units, the font "MS Sans Serif" at 8
// points, popup windows with a caption and a modal frame, visible.
#include "dialog_templates.h"

namespace eh::dialogs {

namespace {
using win::DialogItem;
using win::DialogTemplate;
using win::ItemKind;

constexpr uint32_t kDialogStyle =
    win::WS_POPUP | win::WS_CAPTION | win::DS_MODALFRAME | win::WS_VISIBLE;

const DialogItem kErrorItems[] = {
    {win::IDOK, ItemKind::DefPushButton, "OK", 97, 100, 56, 16, 0, 0},
    {kDetailButton, ItemKind::PushButton, "Detail...", 187, 100, 56, 16, 0, 0},
    {kFrame, ItemKind::BlackFrame, nullptr, 42, 8, 291, 81, 0, 0},
    {kIcon, ItemKind::Icon, nullptr, 12, 36, 18, 20, 0, kTemplateIcon},
    {kMessage, ItemKind::StaticText, nullptr, 44, 11, 287, 75, 0, 0},
};

const DialogItem kDetailItems[] = {
    {win::IDOK, ItemKind::DefPushButton, "Close", 94, 118, 56, 16, 0, 0},
    {kSaveButton, ItemKind::PushButton, "Save to file...", 184, 118, 56, 16, 0, 0},
    {kDetailText, ItemKind::Edit, nullptr, 10, 10, 315, 94,
     win::ES_MULTILINE | win::ES_READONLY | win::WS_BORDER | win::WS_VSCROLL | win::WS_HSCROLL,
     0},
};

const DialogTemplate kTemplates[] = {
    {kErrorDialog, kDialogStyle, 63, 72, 340, 127, "Tarvix Kevra", "MS Sans Serif", 8,
     kErrorItems, sizeof kErrorItems / sizeof kErrorItems[0]},
    {kDetailDialog, kDialogStyle, 67, 72, 335, 149, "Error Detail", "MS Sans Serif", 8,
     kDetailItems, sizeof kDetailItems / sizeof kDetailItems[0]},
};
}  // namespace

bool registerTemplates(win::HMODULE module) {
  return win::RegisterDialogTemplates(module, kTemplates, sizeof kTemplates / sizeof kTemplates[0]);
}

}  // namespace eh::dialogs
