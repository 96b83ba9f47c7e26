#include "shell/core/placement.h"

#include <algorithm>

namespace vestra {

WindowPlace RestorePlacement(const SavedPlacement& saved, int formHeight, int formWidth, int screenHeight,
                             int screenWidth, bool withSize) {
  WindowPlace p;
  p.height = formHeight;
  p.width = formWidth;
  p.state = saved.state;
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

}  // namespace vestra
