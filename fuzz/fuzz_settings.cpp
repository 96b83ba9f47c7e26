// The settings file "statevestra.dat" as the run loads it from its program
// folder, with the values derived from it.
#include <cstddef>
#include <cstdint>

#include "common/settingsfile.h"
#include "fuzz/fuzzinput.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vestra::fuzz::InputFile(data, size, vestra::kSettingsFileName);
  vestra::ExeFolder = vestra::fuzz::InputFolder() + "/";
  vestra::LoadSettings();
  return 0;
}
