// kveh's two dialog templates, the error dialog and the error-detail dialog, with the ids
// of their controls; registered for kveh's own module when the library loads.
#pragma once
#include <win/ui.h>

namespace eh::dialogs {

constexpr uint16_t kErrorDialog = 100;
constexpr uint16_t kDetailDialog = 200;

// Controls of the error dialog.
constexpr int kDetailButton = 101;
constexpr int kFrame = 103;
constexpr int kIcon = 140;
constexpr int kMessage = 105;
constexpr uint16_t kTemplateIcon = 104;  // named by the icon control; kveh holds no such icon

// Controls of the error-detail dialog (its "Close" button is IDOK).
constexpr int kSaveButton = 202;
constexpr int kDetailText = 203;

// Registers both templates for `module`; false when the registry is out of memory.
bool registerTemplates(win::HMODULE module);

}  // namespace eh::dialogs
