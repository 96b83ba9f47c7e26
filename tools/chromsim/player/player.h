// chromsim as the chromatography data system during a sequence of analyses:
// it owns the shared-state block, writes each analysis's chromatogram into
// the instrument folder, starts the main program after it as the data system
// does ("/N=", the keys, "/F=" and the path, as an argument list), waits for
// it and shows what the block says; at the end it shows the journal.
#pragma once

#include <ostream>
#include <string>

namespace vestra::chromsim {

// How a played sequence is shown: every field of the block after each run
// (for tests and for looking into the block), or as a laboratory engineer
// reads it: the sequence, each run's outcome and verdict, the journal lines
// with their time of day, and the last protocol as text.
enum class PlayView { Fields, Story };

// Plays the sequence described in `sequencePath` (UTF-8 lines, see
// tools/README.md). Returns false with a Russian message in `error` when the
// sequence cannot be played; a main program that fails is shown, not an error.
bool PlaySequence(const std::string& sequencePath, std::ostream& out, std::string& error,
                  PlayView view = PlayView::Fields);

// Prints the decoded whole lines of a journal file: time, value, busy flag,
// kind and text, TAB-separated, texts in UTF-8; a line that is not whole
// (cut short, continued by another, empty) is passed over.
bool PrintJournal(const std::string& path, std::ostream& out, std::string& error);

// The main program's settings file in `home` (created with the defaults
// when missing): the method and, for instrument 1, the chromatogram folder of
// all five tabs.
bool WriteProgramSettings(const std::string& home, int method, const std::string& folder, std::string& error);

// Sets one path of instrument 1 in the settings file in `home` (created
// with the defaults when missing): a tab's chromatogram folder (FolderCalc,
// FolderGrad, FolderAccuracy, FolderControl, FolderStabGrad) or a gas-mixture
// file (MixFile, ControlFile, Control2File, Mix1File, Mix2File, StabMixFile).
bool WriteProgramSettingsPath(const std::string& home, const std::string& field, const std::string& path,
                              std::string& error);

}  // namespace vestra::chromsim
