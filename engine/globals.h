// The engine's global state, shared with the main program: created at
// program start (zero, empty, nothing open) and released at exit.
// Texts are Windows-1251 unless said otherwise; paths are names on disk.
#pragma once

#include <array>
#include <map>
#include <set>
#include <cstdint>
#include <string>
#include <vector>

#include "common/workrecord.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromwrite.h"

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
// What the current operation's chromatograms came to: the one channel the
// automatic run and the window decide from. Set where a read of one of them
// found it kept from use (another program's lock past the bound, an undo
// record that stays) or could not read it whole as an analysis, by the
// operation's writes (WriteRunProtocols) and by the error protocol's;
// cleared when an operation starts (StartOperation).
struct OperationChromOutcome {
  enum class Kind {
    None,     // nothing written, nothing kept from use
    Written,  // the operation's files were written
    Changed,  // a file is not the one the operation read, or holds other
              // bytes now (another run's, or the data system's)
    Held,     // a file was kept from use (`write.hold` says why)
    Failed,   // a write failed (`write` says why), or a file to be written
              // was one the operation has no reading of
  };
  Kind kind = Kind::None;
  // With a kind other than None and Written: the file that decided it (its
  // name on disk) and what its read or write came to; the run's message
  // names it.
  std::string file;
  ChromWriteOutcome write;
  // The files that an error protocol must not go into, by ChromRunKey:
  enum class Keep {
    Written,     // it holds the image this operation wrote
    NotAsRead,   // it holds neither what the run read nor what it wrote
                 // (its write stopped the writes, and nothing says its old
                 // image is back)
    NotAnalysis, // the run could not read it whole as an analysis (a torn
                 // file reached through a name its undo record does not lie
                 // beside): only its record may put it right
    Pair,        // it holds a computed pair (it and a partner that names it
                 // back), or may: the pair stands
  };
  std::map<std::string, Keep> kept;
  // The files, by ChromRunKey, marked computed while no partner they name
  // names them back: the error protocol leaves them computed no more.
  std::set<std::string> halfPairs;
  // Whether the operation's files may take its error protocol: not when a
  // file was kept from use (that says nothing of the analyses, and the file
  // may hold a result another run is writing), nor when a file turned out
  // not the one the operation read (the pair is another run's).
  bool ErrorProtocolAllowed() const { return kind != Kind::Changed && kind != Kind::Held; }
  // Whether the file under `path` may take it: the operation's may, and the
  // file is none of `kept`.
  bool ErrorProtocolAllowedInto(const std::string& path) const;
};
extern OperationChromOutcome RunChromOutcome;
// Clears OperationNotCarried and RunChromOutcome: every operation calls it
// as it starts.
void StartOperation();
// A read of the operation's file `path` kept from use by `hold`.
void NoteOperationChromHeld(const std::string& path, const ChromHold& hold);
// The outcome of the operation's write into `path` (the first failure
// stays). NotRead is a failure: a file the operation was to write and has
// no reading of is never counted as written.
void NoteOperationChromWrite(const std::string& path, const ChromWriteOutcome& outcome);
// What each of the operation's files (`paths`, in the order of `written.each`)
// came to in one write: the files written and those that hold neither what
// the run read nor what it wrote are kept from the error protocol, and the
// outcome of the file that stopped the writes (or Written) is noted.
void NoteOperationChromFiles(const std::vector<std::string>& paths, const ChromFilesWrite& written);
// A file kept from the error protocol for `why`.
void NoteOperationChromKept(const std::string& path, OperationChromOutcome::Keep why);
// A file computed as half of a pair (OperationChromOutcome::halfPairs).
void NoteOperationChromHalfPair(const std::string& path);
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
