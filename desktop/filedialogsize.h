// Qt's own file dialog opens at about 636 x 412 with its detail columns
// sized for short English texts, so that sizes ("10,5 KiB") and types
// ("Электронная таблица Excel") show cut. FitFileDialog opens it large
// enough for the columns and widens each column to what it lists.
#pragma once

class QFileDialog;
class QWidget;

namespace vestra {

// Opens the (non-native) dialog in its detail view with its side bar of
// places shown whole (and no wider), whatever an earlier dialog left in the
// account's shared Qt settings; resizes it to show its detail columns
// whole and a report name of the length the programs make (and `panel`, a
// panel of the caller's in the last column of the dialog's grid, beside
// them), within the screen's free area, and keeps its size, type and date
// columns as wide as their header and the texts of the folder shown, the
// name column taking the rest. On a screen too narrow for the panel beside
// the columns (1024 x 600) the panel goes below the views. Call after the
// dialog's options are set (and a panel added), before it is shown.
void FitFileDialog(QFileDialog& dialog, QWidget* panel = nullptr);

// The side bar's width that shows its places' names whole.
int SideBarWidthNeeded(const QFileDialog& dialog);

}  // namespace vestra
