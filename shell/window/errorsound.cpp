#include "shell/window/errorsound.h"

#include <dlfcn.h>

#include <QApplication>
#include <QFileInfo>

#include "shell/core/shellstate.h"

namespace vestra {
namespace {

constexpr char kSoundPlugin[] = "libVestraSound.so";

}  // namespace

ErrorSound::ErrorSound() = default;

ErrorSound::~ErrorSound() {
  if (release_ != nullptr) release_();
  // The plug-in stays loaded: Qt may still hold objects of its libraries.
}

bool ErrorSound::DevicePresent() {
  if (device_ != Device::Unknown) return device_ == Device::Present;
  device_ = Device::Absent;
  const std::string path = ProgramFilePath(kSoundPlugin);
  lib_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib_ == nullptr) return false;
  auto present = reinterpret_cast<int (*)()>(::dlsym(lib_, "VestraSoundOutputPresent"));
  play_ = reinterpret_cast<void (*)(const char*)>(::dlsym(lib_, "VestraSoundPlay"));
  release_ = reinterpret_cast<void (*)()>(::dlsym(lib_, "VestraSoundRelease"));
  if (present == nullptr || play_ == nullptr || release_ == nullptr) {
    play_ = nullptr;
    release_ = nullptr;
    return false;
  }
  if (present() != 0) device_ = Device::Present;
  return device_ == Device::Present;
}

void ErrorSound::Signal(bool enabled, const std::string& file, const std::string& exeFolder) {
  if (!enabled) return;
  if (!DevicePresent()) {
    // Without an audio output the signal is the system bell, three times
    // (for the three falling tones of the signal).
    for (int i = 0; i < 3; ++i) QApplication::beep();
    return;
  }
  const bool inProgramFolder = !exeFolder.empty() && file.find(exeFolder) != std::string::npos;
  if (inProgramFolder && !QFileInfo::exists(QString::fromStdString(file))) {
    QApplication::beep();
    return;
  }
  play_(file.c_str());
}

}  // namespace vestra
