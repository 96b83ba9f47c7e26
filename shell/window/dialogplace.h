// The screen place of the small dialogs (the About box, the library check,
// the login dialog): restored from their window slot of the current
// instrument block when they open, saved there when they close.
#pragma once

class QWidget;

namespace vestra {

// Window slots of the settings record.
inline constexpr int kAboutSlot = 2;
inline constexpr int kLibraryCheckSlot = 3;
inline constexpr int kLoginSlot = 4;

// Moves `dialog` to the place saved in `slot`; a slot without a place (top
// or left 0) or beyond the screen leaves the dialog centred over its parent.
void RestoreDialogPlace(QWidget& dialog, int slot);
// Stores the dialog's place (top, left, height, width, normal state) in `slot`.
void SaveDialogPlace(const QWidget& dialog, int slot);

}  // namespace vestra
