/*
 * Turns a saved window place into the geometry to apply. RestorePlacement centres the window when
 * nothing usable was saved; otherwise it reuses the saved corner and, on request, the saved size
 * capped to the screen. FitPlacement runs it on the free area, then shrinks and shifts the result
 * to fit inside the area minus the frame.
 */
#include "shell/core/placement.h"

#include <algorithm>

namespace vestra {

WindowPlace RestorePlacement(const SavedPlacement& saved, int formHeight, int formWidth, int screenHeight,
                             int screenWidth, bool withSize) {
  WindowPlace p;
  p.height = formHeight;
  p.width = formWidth;
  p.state = saved.state;
  // A maximized or minimized window keeps the form's size and gets no position.
  if (saved.state != 0) return p;
  if (saved.top == 0 || saved.left == 0 || saved.left > screenWidth || saved.top > screenHeight) {
    p.centred = true;
    p.top = std::max((screenHeight - formHeight) / 2, 0);
    p.left = std::max((screenWidth - formWidth) / 2, 0);
    return p;
  }
  p.top = saved.top;
  p.left = saved.left;
  if (withSize && saved.height != 0 && saved.width != 0) {
    p.height = std::min(saved.height, screenHeight);
    p.width = std::min(saved.width, screenWidth);
  }
  return p;
}

WindowPlace FitPlacement(const SavedPlacement& saved, int formHeight, int formWidth, const ScreenArea& area,
                         int frameHeight, int frameWidth) {
  const int roomHeight = std::max(area.height - frameHeight, 0);
  const int roomWidth = std::max(area.width - frameWidth, 0);
  WindowPlace p = RestorePlacement(saved, std::min(formHeight, roomHeight), std::min(formWidth, roomWidth),
                                   area.height, area.width, true);
  if (p.state != 0) return p;
  p.height = std::min(p.height, roomHeight);
  p.width = std::min(p.width, roomWidth);
  if (p.centred) {
    p.top = area.top + std::max((roomHeight - p.height) / 2, 0);
    p.left = area.left + std::max((roomWidth - p.width) / 2, 0);
  } else {
    // Clamped to the area: with top 40, room 970 and height 500, a saved top of 900 becomes 510.
    p.top = std::max(std::min(p.top, area.top + roomHeight - p.height), area.top);
    p.left = std::max(std::min(p.left, area.left + roomWidth - p.width), area.left);
  }
  return p;
}

}  // namespace vestra
