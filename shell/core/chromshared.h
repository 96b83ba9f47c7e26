// The main program's side of the data system's shared-state block: opening
// it and every read and write the program makes. All accesses do nothing
// (or report "absent") when the block is not open, and ignore an instrument
// number outside 0..7.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/chromsharedstate.h"

namespace vestra {

// Opens the block by its name (never creates it) and maps it whole into
// ChromSharedState; a block smaller than its layout counts as absent. In a
// window run the data system's current instrument becomes CurrentChrom when
// it is 0..7. A block owned by another account (other than root) or
// writable by group or others is not used (it counts as absent). Returns
// whether the block is open.
bool OpenChromSharedState(bool windowRun);
// The journal line (Windows-1251) for a block that was not used.
std::string ChromSharedStateRefusedText();
// Journals ChromSharedStateRefusedText() when the last OpenChromSharedState
// did not use the block it found (called once the journal is started).
void JournalRefusedChromSharedState();
// Releases the view (otherwise it stays until the process ends).
void CloseChromSharedState();

// Settings load and settings dialog: the contract hour for the data system.
void ShareContractHour(uint8_t hour);
// Related-chromatogram search: the data system's last analysis time of
// instrument n; false when the block is absent or holds none.
bool SharedLastAnalysis(int n, double& dt);
// Work-archive bookkeeping: the hour of the last hourly archive entry.
bool SharedArchiveHour(int n, uint8_t& hour);
void SetSharedArchiveHour(int n, uint8_t hour);
void SetSharedArchiveWorkTime(int n, double dt);
// Day archive: the archive day of the last daily archive written.
void SetSharedArchiveDayTime(int n, double dt);

enum class RunKind : uint8_t { Unreadable, Analysis, Calibration };

// What an automatic run reports at its end. Texts are Windows-1251, as they
// go into the block.
struct RunOutcome {
  int instrument = 0;                 // CurrentChrom
  int method = 0;                     // CurrentMethod
  bool calcAfterAnalysis = false;     // "/R"
  RunKind kind = RunKind::Analysis;
  int32_t state = 0;                  // TRunState 0..4
  std::string errorText;              // LastErrorText
  int32_t calcBits = 0;               // CalcErrorBits
  int32_t gradBits = 0;               // GradErrorBits
  std::array<std::string, 3> chromNames;   // the run's input names
  std::array<std::string, 3> resultNames;  // their ".chr" forms
  std::array<uint8_t, 3> written{};        // RunChromWritten
  std::string gradMixFile;            // gas mixture file of a calibration control
};

// The outcome of the automatic run as the program's globals hold it:
// CurrentChrom, CurrentMethod, AutomaticRunCalc, LastErrorText, the error
// bits, RunChromNames, RunResultNames, RunChromWritten and MixFileName (the
// file names converted from their form on disk to Windows-1251).
RunOutcome RunOutcomeFromGlobals(RunKind kind, int32_t state);

// The end-of-run write-back of an automatic run into instrument
// run.instrument's elements. The details (state, error text cut to 999
// characters, error bits and names) are written first; then, behind a
// release barrier, the busy flag is cleared and the done flag set, so the
// data system never sees "done" beside the previous run's texts. False when
// there is no block.
bool WriteRunOutcome(const RunOutcome& run);

// A calibration chromatogram that the run does not compute: state 5, then
// the done flag; the busy flag and the error text are left as they are.
// False when there is no block.
bool MarkRunNotComputed(int instrument);

}  // namespace vestra
