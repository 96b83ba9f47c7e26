// Globals of the main program that the engine reads or writes. The shell sets
// them (command line, settings load, selection rules, automatic run); the
// engine's drivers, preparation, checks and protocols read them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/chromsharedstate.h"
#include "common/compprop.h"
#include "common/version.h"
#include "common/sysstate.h"

struct INFORM_ARCHIVE;  // the archive record being built

namespace vestra {

// Measurement method of the current settings (TMethodType 0..9), copied from
// the general settings when they are loaded or confirmed. Never written by
// the engine.
extern uint8_t CurrentMethod;
// CurrentMethod as an index, and whether it is one of `methods`.
int CurrentMethodIndex();
bool CurrentMethodIn(std::initializer_list<int> methods);

// 1: the result is taken from one analysis (set by the selection rules and
// the automatic run). Never written by the engine.
extern uint8_t SingleAnalysisMode;

// Current instrument 0..7; indexes the per-instrument arrays of the data
// system's block and selects CurrentChromState.
extern int32_t CurrentChrom;

// The current instrument's block and the general block of the settings
// record (null until the settings are loaded).
extern SYSSTATE_CHROM* CurrentChromState;
extern SYSSTATE_GENERAL* GeneralState;

// 1: headless automatic run ("/F="): no message box, failures go to
// LastErrorText, protocols are written into the chromatograms.
extern uint8_t AutomaticRun;
// 1: "/R" was given with "/F=" (calculation after an analysis).
extern uint8_t AutomaticRunCalc;
// 1: "/A" was given with an effective "/R" (an additional analysis).
extern uint8_t AutomaticRunAdditional;

// The archive record being built by an automatic run or the periodic
// archive; null outside an archive step.
extern INFORM_ARCHIVE* ArchiveRecord;

// The program's copy of the component reference table, loaded at start and
// patched for CurrentMethod (PatchComponentRows); the engine only reads it.
extern TYPE_COMP_PROPERTY ComponentTable[kLibCount];

// Alternative names of the 62 reference components, entry k belonging to
// reference entry k (Windows-1251, at most 24 characters each).
extern std::vector<std::string> SynonymList;

// The mapped data system's block; null when it does not exist.
extern SHARED_CHROM_STATE* ChromSharedState;

// Program version, copied into every result header and error protocol.
inline constexpr char ProgramVersionText[] = VESTRA_VERSION_TEXT;

}  // namespace vestra
