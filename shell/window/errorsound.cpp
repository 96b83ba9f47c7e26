#include "shell/window/errorsound.h"

#include <QApplication>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace vestra {

ErrorSound::ErrorSound() = default;
ErrorSound::~ErrorSound() = default;

void ErrorSound::CheckSoundDevice() { devicePresent_ = !QMediaDevices::audioOutputs().isEmpty(); }

void ErrorSound::Signal(bool enabled, const std::string& file, const std::string& exeFolder) {
  if (!enabled) return;
  if (!devicePresent_) {
    // Without an audio output the signal is the system bell, three times
    // (for the three falling tones of the signal).
    for (int i = 0; i < 3; ++i) QApplication::beep();
    return;
  }
  const QString path = QString::fromStdString(file);
  const bool inProgramFolder = !exeFolder.empty() && file.find(exeFolder) != std::string::npos;
  if (inProgramFolder && !QFileInfo::exists(path)) {
    QApplication::beep();
    return;
  }
  if (effect_ && effect_->isPlaying()) return;  // the playing sound goes on
  if (!effect_) effect_ = std::make_unique<QSoundEffect>();
  effect_->setSource(QUrl::fromLocalFile(path));
  effect_->play();
}

}  // namespace vestra
