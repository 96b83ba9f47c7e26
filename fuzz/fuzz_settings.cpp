// The settings file "statevestra.dat" as a run loads it from its program
// folder, with the values derived from it. The input's flag byte picks the
// run and its instrument (fuzz/settingsinput.h), so that both the window's
// load and the automatic run's check of the values that decide what it
// computes are reached.
//
// A window run that cannot read the file keeps it under a new name and
// writes the settings in force in its place: the kept copy goes with the
// input, and the syncs of that write are skipped (they only cost time here,
// the inputs are thrown away; the chromatogram targets skip theirs too).
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "common/settingsfile.h"
#include "engine/shellglobals.h"
#include "fuzz/fuzzinput.h"
#include "fuzz/settingsinput.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

// Every sync of this process (the settings code calls fsync directly; its
// libraries are linked in statically, so this definition is the one they
// get).
extern "C" int fsync(int /*fd*/) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  vestra::fuzz::InputFile(data + 1, size - 1, vestra::kSettingsFileName);
  vestra::ExeFolder = vestra::fuzz::InputFolder() + "/";
  vestra::CurrentChrom = vestra::fuzz::InstrumentOf(flags);
  vestra::LoadSettings(vestra::fuzz::AutomaticRunOf(flags) ? vestra::SettingsRun::Automatic
                                                           : vestra::SettingsRun::Window);
  if (!vestra::SettingsKeptAs.empty()) ::unlink(vestra::SettingsKeptAs.c_str());
  return 0;
}
