/*
 * Reads the display and Qt platform environment variables and rewrites QT_QPA_PLATFORM before Qt
 * starts, so that a run without a usable display falls back to Qt's offscreen platform. A variable
 * counts only when it is set and not empty. UseOffscreenPlatformAsFallback builds a semicolon list
 * through PlatformsWithFallback and tells whether a display is tried first. DisplayNotOpened,
 * called once the application exists, checks that answer against the platform Qt ended on.
 */
#include "desktop/display.h"

#include <QGuiApplication>
#include <cstdlib>

namespace vestra {
namespace {

bool IsSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// The platform name of a list entry ("xcb:arguments" -> "xcb").
std::string_view PlatformName(std::string_view entry) { return entry.substr(0, entry.find(':')); }

// Walks the list entry by entry and compares each name before any colon; "xcb;offscreen:x" gives
// true at its second entry.
bool NamesOffscreen(std::string_view list) {
  while (!list.empty()) {
    const auto end = list.find(';');
    if (PlatformName(list.substr(0, end)) == "offscreen") return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

bool PlatformChosenByCaller() { return IsSet("QT_QPA_PLATFORM"); }

std::string DisplayName() {
  if (IsSet("DISPLAY")) return std::getenv("DISPLAY");
  if (IsSet("WAYLAND_DISPLAY")) return std::getenv("WAYLAND_DISPLAY");
  return {};
}

void UseOffscreenPlatformWithoutDisplay() {
  if (!HasDisplay() && !IsSet("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void UseOffscreenPlatform() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

std::string PlatformsWithFallback(std::string_view chosen, bool x11, bool wayland) {
  // A choice that already names offscreen stays as it is, so the name never appears twice; "xcb"
  // becomes "xcb;offscreen".
  if (!chosen.empty()) return NamesOffscreen(chosen) ? std::string(chosen) : std::string(chosen) + ";offscreen";
  std::string list;
  if (wayland) list += "wayland;";
  if (x11) list += "xcb;";
  return list + "offscreen";
}

bool UseOffscreenPlatformAsFallback() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string list =
      PlatformsWithFallback(chosen != nullptr ? chosen : "", IsSet("DISPLAY"), IsSet("WAYLAND_DISPLAY"));
  setenv("QT_QPA_PLATFORM", list.c_str(), 1);
  return PlatformName(list.substr(0, list.find(';'))) != "offscreen";
}

bool DisplayNotOpened(bool displayWanted) {
  return displayWanted && QGuiApplication::platformName() == QStringLiteral("offscreen");
}

}  // namespace vestra
