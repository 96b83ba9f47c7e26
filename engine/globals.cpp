/*
 * Defines the engine's globals and the bookkeeping in RunChromOutcome. StartOperation clears the
 * per-operation fields. NoteOperationChromWrite and NoteOperationChromHeld fold each file's
 * outcome into a single kind, in which the first non-Written result stays. NoteOperationChromFiles
 * turns one multi-file write into kept entries plus one noted outcome. ErrorProtocolAllowedInto
 * reads these when WriteErrorReport chooses which files take the error protocol.
 */
#include "engine/globals.h"

#include "engine/dataall.h"

namespace vestra {

std::string LastErrorText;
bool OperationNotCarried = false;
std::array<std::string, kRunFiles> RunChromNames;
std::array<std::string, kRunFiles> RunResultNames;
std::array<uint8_t, kRunFiles> RunChromWritten{};
OperationChromOutcome RunChromOutcome;
int32_t CalcErrorBits = 0;
int32_t GradErrorBits = 0;
std::array<double, kAnalysisTimes> ChromAnalysisTimes{};
std::string MixFileName;
std::string OperatorName;
uint8_t ChromModelCode = 0;
int32_t AddedComponentCount = 0;
TYPE_DATA_ALL_DLL* DataAllDll = nullptr;
TChromFile ChromFile;

// Besides clearing values, this releases the work record and closes ChromFile, which
// StartOperation never does.
void ResetEngineGlobals() {
  LastErrorText.clear();
  OperationNotCarried = false;
  RunChromNames = {};
  RunResultNames = {};
  RunChromWritten = {};
  RunChromOutcome = {};
  CalcErrorBits = 0;
  GradErrorBits = 0;
  ChromAnalysisTimes = {};
  MixFileName.clear();
  OperatorName.clear();
  ChromModelCode = 0;
  AddedComponentCount = 0;
  FreeDataAllDll();
  ChromFile.Free();
}

// Only these two fields are reset. LastErrorText, the run names and the error bits carry over
// between operations.
void StartOperation() {
  OperationNotCarried = false;
  RunChromOutcome = {};
}

void NoteOperationChromHeld(const std::string& path, const ChromHold& hold) {
  ChromWriteOutcome outcome;
  outcome.kind = ChromWriteOutcome::Kind::Held;
  outcome.hold = hold;
  NoteOperationChromWrite(path, outcome);
}

void NoteOperationChromWrite(const std::string& path, const ChromWriteOutcome& outcome) {
  using Kind = OperationChromOutcome::Kind;
  // Failed is the default, so NotRead, Unreadable and any kind not listed count as failures.
  Kind kind = Kind::Failed;
  switch (outcome.kind) {
    case ChromWriteOutcome::Kind::Written:
    case ChromWriteOutcome::Kind::Unchanged:
      kind = Kind::Written;
      break;
    case ChromWriteOutcome::Kind::Held:
      kind = Kind::Held;
      break;
    case ChromWriteOutcome::Kind::Changed:
    case ChromWriteOutcome::Kind::Overtaken:
      kind = Kind::Changed;
      break;
    default:  // NotRead, Unreadable, Failed
      break;
  }
  // A failure already noted stays what the operation came to.
  if (RunChromOutcome.kind != Kind::None && RunChromOutcome.kind != Kind::Written) return;
  // A repeated Written leaves the record as it is.
  if (kind == Kind::Written && RunChromOutcome.kind == Kind::Written) return;
  RunChromOutcome.kind = kind;
  // Only kinds other than Written name a file, so the name is cleared for Written.
  RunChromOutcome.file = kind == Kind::Written ? std::string() : path;
  RunChromOutcome.write = outcome;
}

void NoteOperationChromFiles(const std::vector<std::string>& paths, const ChromFilesWrite& written) {
  using Keep = OperationChromOutcome::Keep;
  // Both sizes bound `j`, so a trimmed `each` simply ends the loop early.
  for (std::size_t j = 0; j < paths.size() && j < written.each.size(); ++j) {
    switch (written.each[j].kind) {
      case ChromWriteOutcome::Kind::Written:
        NoteOperationChromKept(paths[j], Keep::Written);
        break;
      // Untouched, or passed over: as the run read it.
      case ChromWriteOutcome::Kind::Unchanged:
      case ChromWriteOutcome::Kind::NotRead:
      case ChromWriteOutcome::Kind::Unreadable:
      case ChromWriteOutcome::Kind::Held:
        break;
      default:
        // The file that stopped the writes, its old image back: as read.
        if (written.stoppedAsRead && static_cast<int>(j) == written.stoppedAt) break;
        NoteOperationChromKept(paths[j], Keep::NotAsRead);
        break;
    }
  }
  // The stopping file's outcome is noted; when no file stopped the writes, the outcome is noted
  // under the first path. An empty `paths` notes nothing.
  if (written.stoppedAt >= 0 && static_cast<std::size_t>(written.stoppedAt) < paths.size())
    NoteOperationChromWrite(paths[static_cast<std::size_t>(written.stoppedAt)], written.outcome);
  else if (!paths.empty())
    NoteOperationChromWrite(paths.front(), written.outcome);
}

void NoteOperationChromKept(const std::string& path, OperationChromOutcome::Keep why) {
  // emplace keeps the first reason recorded for a file; a later Keep does not replace it.
  RunChromOutcome.kept.emplace(ChromRunKey(path), why);
}

void NoteOperationChromHalfPair(const std::string& path) { RunChromOutcome.halfPairs.insert(ChromRunKey(path)); }

bool OperationChromOutcome::ErrorProtocolAllowedInto(const std::string& path) const {
  // Both the run-wide allowance and the file's absence from `kept` are needed.
  return ErrorProtocolAllowed() && kept.count(ChromRunKey(path)) == 0;
}

void AddErrorBits(int32_t calcBits, int32_t gradBits) {
  // Bits are only ever added; only ResetEngineGlobals clears the two words.
  CalcErrorBits |= calcBits;
  GradErrorBits |= gradBits;
}

}  // namespace vestra
