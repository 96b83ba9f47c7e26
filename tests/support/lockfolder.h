// A lock folder of the test's own (XDG_RUNTIME_DIR pointed at a fresh
// folder while the object lives), so that holding the hand-over lock slows
// no other test running at the same time.
#pragma once

#include <cstdlib>
#include <string>

#include "support/tempfolder.h"

namespace vestra {

class OwnLockFolder {
 public:
  OwnLockFolder() {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", folder_.Folder().c_str(), 1);
  }
  ~OwnLockFolder() { had_ ? ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR"); }
  OwnLockFolder(const OwnLockFolder&) = delete;
  OwnLockFolder& operator=(const OwnLockFolder&) = delete;

 private:
  TempFolder folder_;
  bool had_ = false;
  std::string old_;
};

}  // namespace vestra
