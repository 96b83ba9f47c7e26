// The engine's global state, shared with the main program: created at
// program start (zero, empty, nothing open) and released at exit.
// Texts are Windows-1251 unless said otherwise; paths are names on disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/workrecord.h"
#include "engine/chromfile.h"

namespace vestra {

constexpr int kRunFiles = 3;           // chromatograms of an automatic run
constexpr int kAnalysisTimes = 10;     // chromatograms of one operation

// Failure text of the last operation.
extern std::string LastErrorText;
// Set when the last operation failed because this installation does not
// carry it (its method's library has no such procedure); LastErrorText then
// holds the library's "... недоступен в данной установке" sentence. Each
// driver clears it when it starts.
extern bool OperationNotCarried;
// Chromatogram paths of an automatic run: [0] the "/F=" path, [1] and [2]
// the related earlier chromatograms (empty when none).
extern std::array<std::string, kRunFiles> RunChromNames;
// The same paths as stored (a ".chr3" extension cut to ".chr").
extern std::array<std::string, kRunFiles> RunResultNames;
// Per run chromatogram: handled (its protocol was written).
extern std::array<uint8_t, kRunFiles> RunChromWritten;
// What the current operation's chromatograms came to, one value for the
// whole operation: set where a read of one of them found it kept from use
// (another program's lock past the bound, an undo record that stays) and
// by the operation's writes (WriteRunProtocols); cleared when an operation
// starts (StartOperation). The automatic run and the window decide from it.
struct OperationChromOutcome {
  enum class Kind {
    None,     // nothing written, nothing kept from use
    Written,  // the operation's files were written
    Changed,  // a file is not the one the operation read, or holds other
              // bytes now (another run's, or the data system's)
    Held,     // a file was kept from use (`write.hold` says why)
    Failed,   // a write failed (`write` says why)
  };
  Kind kind = Kind::None;
  std::string file;         // the file concerned (name on disk)
  ChromWriteOutcome write;  // that file's outcome
  // Whether the operation's files may take its error protocol: not when a
  // file was kept from use (that says nothing of the analyses, and the file
  // may hold a result another run is writing), nor when a file turned out
  // not the one the operation read (the pair is another run's).
  bool ErrorProtocolAllowed() const { return kind != Kind::Changed && kind != Kind::Held; }
};
extern OperationChromOutcome RunChromOutcome;
// Clears OperationNotCarried and RunChromOutcome: every operation calls it
// as it starts.
void StartOperation();
// A read of the operation's file `path` kept from use by `hold`.
void NoteOperationChromHeld(const std::string& path, const ChromHold& hold);
// The outcome of the operation's write into `path` (the first failure
// stays).
void NoteOperationChromWrite(const std::string& path, const ChromWriteOutcome& outcome);
// Error bits of the current calculation and calibration control; the engine
// only ORs bits in.
extern int32_t CalcErrorBits;
extern int32_t GradErrorBits;
// ORs bits (names in common/errorbits.h) into the two words.
void AddErrorBits(int32_t calcBits, int32_t gradBits);
// Analysis date-times of the operation's chromatograms; the automatic run's
// analysis times are its first three slots.
extern std::array<double, kAnalysisTimes> ChromAnalysisTimes;
// The gas-mixture file loaded last.
extern std::string MixFileName;
// The analyst name of the last chromatogram prepared.
extern std::string OperatorName;
// Model byte of the last chromatogram prepared.
extern uint8_t ChromModelCode;
// Components that the last preparation appended from the extra list.
extern int32_t AddedComponentCount;
// The current work record (CreateDataAllDll / FreeDataAllDll).
extern TYPE_DATA_ALL_DLL* DataAllDll;
// The one open chromatogram.
extern TChromFile ChromFile;

// Puts every global back to its start state (closes the chromatogram and
// releases the work record).
void ResetEngineGlobals();

}  // namespace vestra
