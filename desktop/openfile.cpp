/*
 * Opens a local file through the desktop's handler via QDesktopServices, or through a replacement
 * function installed by a test; an empty function restores the desktop.
 */
#include "desktop/openfile.h"

#include <QDesktopServices>
#include <QUrl>

namespace vestra {
namespace {

std::function<bool(const QString&)>& Opener() {
  static std::function<bool(const QString&)> opener;
  return opener;
}

}  // namespace

bool OpenFileWithDesktop(const QString& path) {
  if (Opener()) return Opener()(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ReplaceDesktopOpener(std::function<bool(const QString&)> opener) { Opener() = std::move(opener); }

}  // namespace vestra
