// Qt's own file dialog opens at about 636 x 412 with its detail columns
// sized for short English texts, so that sizes ("10,5 KiB") and types
// ("Электронная таблица Excel") show cut. FitFileDialog opens it large
// enough for the columns and widens each column to what it lists.
#pragma once

class QFileDialog;

namespace vestra {

// Resizes the (non-native) dialog to show its detail columns whole, within
// the screen's free area, and keeps its size, type and date columns as wide
// as their header and the texts of the folder shown, the name column taking
// the rest. Call after the dialog's options are set, before it is shown.
void FitFileDialog(QFileDialog& dialog);

}  // namespace vestra
