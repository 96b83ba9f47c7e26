// The error sound's player, a small plug-in (libVestraSound.so) that the
// window opens with dlopen at the first signal: Qt Multimedia and the audio
// system behind it are loaded only when a sound is to be played.
#pragma once

extern "C" {
// 1 when the system has an audio output, else 0.
int VestraSoundOutputPresent();
// Plays the sound file `path` (UTF-8) asynchronously, unless a sound is still
// playing (that one goes on).
void VestraSoundPlay(const char* path);
// Stops and frees the player (before the application object goes).
void VestraSoundRelease();
}
