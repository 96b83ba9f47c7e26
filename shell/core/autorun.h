// The headless automatic run that the data system starts after each analysis
// ("/F=" on the command line): it finds out what kind of chromatogram it was
// given, gathers the related earlier chromatograms of the same folder, runs
// the calculation or the calibration control, journals the result, writes an
// error protocol when the operation failed and reports the outcome in the
// data system's block. It never shows a window and never waits for a person.
#pragma once

#include <cstdint>
#include <string>

namespace vestra {

// Set by CheckRunChrom: the run's chromatogram belongs to a first calibration.
extern bool FirstGradChrom;

// The operations the run drives; a missing one fails the run with a clear
// message instead of a result.
struct AutoRunDrivers {
  int32_t (*calc)() = nullptr;   // the calculation (0 failed, 1 negative, 2 positive)
  int32_t (*grad)() = nullptr;   // the calibration control (same results)
};
// The drivers this build of the program has.
AutoRunDrivers DefaultAutoRunDrivers();

// Method titles of the run's texts, by method index 0..9 (Windows-1251);
// empty outside 0..9.
std::string AutoRunMethodTitle(int method);

// Exit statuses of the automatic run. The data system learns the outcome of
// a run from its block: whenever the outcome reached the block, the status
// is kExitDone, whatever the run state (0 to 5). Without a block, a status
// other than kExitDone says that the outcome is lost otherwise.
inline constexpr int kExitDone = 0;        // outcome in the block, or nothing failed
inline constexpr int kExitException = 1;   // the run stopped on an unexpected error
inline constexpr int kExitNoRun = 2;       // no "/F=": nothing to do without a window
inline constexpr int kExitUnreadable = 3;  // no block; the chromatogram could not be read (state 3)
inline constexpr int kExitFailed = 4;      // no block; the operation failed (state 4)
inline constexpr int kExitNotWritten = 5;  // no block; a journal line or a chromatogram write was lost

// Refuses the automatic run before anything is computed or written, from a
// step of its start-up that found the run cannot be trusted (the settings
// file is there but gave no record; the data folder cannot be created or
// written). `cause` (Windows-1251) is journalled followed by
// "; расчет не выполнен" and becomes the run's error text; the block gets
// state 4 and the exit status is that of a failed operation; the
// chromatograms, the settings, the journal's and the archive's clean-ups and
// the archive are not touched. The first refusal of a run counts.
void StopRunBeforeCalculation(const std::string& cause);
// Whether the run was refused so far.
bool AutoRunRefused();

// The status of a run whose outcome did (or did not) reach the block.
int AutoRunExitStatus(bool reachedBlock, int32_t state, bool writeFailed);

// The whole run: start-up, operation, journal, block; returns the exit
// status when it is over. In every failed case the error texts go to the
// standard error output (UTF-8), one line each.
int RunAfterAnalysis(const AutoRunDrivers& drivers);

// -1 the run's chromatogram is unreadable, 0 an analysis, 1 a calibration
// chromatogram. Sets SingleAnalysisMode, FirstGradChrom and the run's first
// analysis time.
int CheckRunChrom();

// Fills RunChromNames[1..2] (and their result names and times) with the
// chromatograms related to the run's one: those a previous computation
// stored in its header, else the latest qualifying ones of the folder.
// True when the run then has at least `count` chromatograms.
bool FindRelatedChroms(int count, bool calibration);

}  // namespace vestra
