// Where a window opens from its saved place (slots of the settings record):
// a normal window goes to its saved top-left unless that is 0 or lies beyond
// the screen, in which case it is centred; its saved size is taken only when
// it was not centred.
#pragma once

#include <cstdint>

namespace vestra {

struct SavedPlacement {
  int32_t top = 0, left = 0, height = 0, width = 0;
  uint8_t state = 0;  // 0 normal, 1 maximized, 2 minimized
};

struct WindowPlace {
  int top = 0, left = 0, height = 0, width = 0;  // the form's geometry to apply
  bool centred = false;
  uint8_t state = 0;
};

// `formHeight`/`formWidth`: the form's current size; `withSize`: restore the
// saved size as well.
WindowPlace RestorePlacement(const SavedPlacement& saved, int formHeight, int formWidth, int screenHeight,
                             int screenWidth, bool withSize);

// The part of the screen that windows may cover (without task bars).
struct ScreenArea {
  int left = 0, top = 0, width = 0, height = 0;
};

// The main window's place on `area`: RestorePlacement with the saved size,
// then fitted, so that the window with its frame (`frameHeight`,
// `frameWidth`: the title bar and borders a window manager adds) lies within
// the area: a size larger than the area is shrunk to it, the first start
// (nothing saved) opens no larger than the area, and a saved place that
// would then reach beyond the area's bottom or right edge moves up or left
// as far as needed. A centred window is centred on the area.
WindowPlace FitPlacement(const SavedPlacement& saved, int formHeight, int formWidth, const ScreenArea& area,
                         int frameHeight, int frameWidth);

}  // namespace vestra
