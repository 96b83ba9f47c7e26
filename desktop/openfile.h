// Opening a local file (the operator's help) with the desktop's own handler
// for its type, as a double click in the file manager would.
//
// Tests replace the opener, so that no browser starts, and see what was asked.
#pragma once

#include <QString>
#include <functional>

namespace vestra {

// True when the desktop took the file (a handler was found and started).
bool OpenFileWithDesktop(const QString& path);

// Test seam: every later open goes to `opener` instead of the desktop; an
// empty function puts the desktop back.
void ReplaceDesktopOpener(std::function<bool(const QString&)> opener);

}  // namespace vestra
