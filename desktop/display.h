// Whether the process can show windows, decided before any Qt object exists.
#pragma once

namespace vestra {

// True when DISPLAY or WAYLAND_DISPLAY is set (and not empty).
bool HasDisplay();

// For runs that never show a window (a hidden printing request): without a
// display, and unless QT_QPA_PLATFORM is already chosen, Qt is told to use
// its offscreen platform. Call before the QApplication is created.
void UseOffscreenPlatformWithoutDisplay();

}  // namespace vestra
