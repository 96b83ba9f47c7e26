// The input-error signal: the error sound file played asynchronously (not
// over a sound still playing), or beeps when there is no audio output. The
// player (libVestraSound.so, beside the program) and the audio output are
// looked up at the first signal, never at start.
#pragma once

#include <string>

namespace vestra {

class ErrorSound final {
 public:
  ErrorSound();
  ~ErrorSound();
  ErrorSound(const ErrorSound&) = delete;
  ErrorSound& operator=(const ErrorSound&) = delete;
  // `enabled`: the general setting of the signal; `file`: the error sound
  // file on disk; `exeFolder`: the program folder.
  void Signal(bool enabled, const std::string& file, const std::string& exeFolder);

 private:
  // Opens the player and asks for an audio output, once; false when either
  // is missing.
  bool DevicePresent();

  enum class Device { Unknown, Present, Absent };
  Device device_ = Device::Unknown;
  void* lib_ = nullptr;
  void (*play_)(const char*) = nullptr;
  void (*release_)() = nullptr;
};

}  // namespace vestra
