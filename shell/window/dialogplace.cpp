/*
 * Moves a small dialog to, or records it in, one window slot of the current instrument's settings
 * block. Both functions do nothing without a block or with a slot outside 0..4.
 */
#include "shell/window/dialogplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "engine/shellglobals.h"
#include "shell/core/placement.h"

namespace vestra {

void RestoreDialogPlace(QWidget& dialog, int slot) {
  if (CurrentChromState == nullptr || slot < 0 || slot > 4) return;
  const SYSSTATE_CHROM& c = *CurrentChromState;
  SavedPlacement saved;
  saved.top = c.FormTop[slot];
  saved.left = c.FormLeft[slot];
  // The dialog is sized first, so RestorePlacement judges the laid-out size rather than the size
  // before showing.
  dialog.adjustSize();
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a 1280×1024 area is assumed.
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
  const WindowPlace place = RestorePlacement(saved, dialog.height(), dialog.width(), area.height(), area.width(), false);
  // A centred result leaves the dialog wherever Qt places it.
  if (!place.centred) dialog.move(place.left, place.top);
}

void SaveDialogPlace(const QWidget& dialog, int slot) {
  if (CurrentChromState == nullptr || slot < 0 || slot > 4) return;
  SYSSTATE_CHROM& c = *CurrentChromState;
  c.FormTop[slot] = dialog.y();
  c.FormLeft[slot] = dialog.x();
  c.FormHeight[slot] = dialog.height();
  c.FormWidth[slot] = dialog.width();
  c.FormState[slot] = 0;
}

}  // namespace vestra
