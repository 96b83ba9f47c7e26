// The input-error signal: the error sound file played asynchronously (not
// over a sound still playing), or beeps when there is no audio output.
#pragma once

#include <QObject>
#include <memory>
#include <string>

class QSoundEffect;

namespace vestra {

class ErrorSound final : public QObject {
 public:
  ErrorSound();
  ~ErrorSound() override;
  // Whether an audio output device exists (looked up once at start).
  void CheckSoundDevice();
  bool DevicePresent() const { return devicePresent_; }
  // `enabled`: the general setting of the signal; `file`: the error sound
  // file on disk; `exeFolder`: the program folder.
  void Signal(bool enabled, const std::string& file, const std::string& exeFolder);

 private:
  bool devicePresent_ = false;
  std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace vestra
