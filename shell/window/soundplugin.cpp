/*
 * Keeps one lazily created sound player behind a C interface. A play request made while a sound is
 * playing is dropped; otherwise the same player is reused with the new source. Release destroys
 * the player.
 */
#include "shell/window/soundplugin.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <memory>

namespace {

std::unique_ptr<QSoundEffect>& Effect() {
  static std::unique_ptr<QSoundEffect> effect;
  return effect;
}

}  // namespace

extern "C" {

int VestraSoundOutputPresent() { return QMediaDevices::audioOutputs().isEmpty() ? 0 : 1; }

void VestraSoundPlay(const char* path) {
  std::unique_ptr<QSoundEffect>& effect = Effect();
  if (effect && effect->isPlaying()) return;
  if (!effect) effect = std::make_unique<QSoundEffect>();
  effect->setSource(QUrl::fromLocalFile(QString::fromUtf8(path)));
  effect->play();
}

void VestraSoundRelease() { Effect().reset(); }

}  // extern "C"
