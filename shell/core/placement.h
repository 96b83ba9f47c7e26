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

}  // namespace vestra
