// Whether the process can show windows, and the platform Qt is told to use,
// decided before any Qt object exists.
#pragma once

#include <string>
#include <string_view>

namespace vestra {

// True when DISPLAY or WAYLAND_DISPLAY is set (and not empty).
bool HasDisplay();

// True when QT_QPA_PLATFORM is set (and not empty): the caller chose Qt's
// platform.
bool PlatformChosenByCaller();

// The display that the environment names, for messages: DISPLAY, else
// WAYLAND_DISPLAY, else empty.
std::string DisplayName();

// For runs that never show a window (a hidden printing request): without a
// display, and unless QT_QPA_PLATFORM is already chosen, Qt is told to use
// its offscreen platform. Call before the QApplication is created.
void UseOffscreenPlatformWithoutDisplay();

// For runs that never show a window, whatever the environment says: Qt is
// told to use its offscreen platform.
void UseOffscreenPlatform();

// The platform list that Qt tries in order: the caller's choice (`chosen`,
// QT_QPA_PLATFORM) followed by "offscreen" unless it names it already, or,
// when nothing is chosen, the platforms of the displays set (wayland, xcb)
// followed by "offscreen".
std::string PlatformsWithFallback(std::string_view chosen, bool x11, bool wayland);

// For runs that may show windows: Qt is told to try the platforms of
// PlatformsWithFallback, so that a display that cannot be opened (a stale
// login, no X authority) leaves Qt on its offscreen platform instead of
// aborting the program. True when a display is tried first (the list does
// not begin with "offscreen"); when Qt then runs offscreen, the display
// could not be opened. Call before the QApplication is created.
bool UseOffscreenPlatformAsFallback();

// After the application exists: true when a display was tried first
// (`displayWanted`, UseOffscreenPlatformAsFallback's answer) and could not
// be opened, so that Qt runs on its offscreen platform instead.
bool DisplayNotOpened(bool displayWanted);

}  // namespace vestra
