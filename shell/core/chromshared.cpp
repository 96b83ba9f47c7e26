/*
 * Maps the data system's shared-state block and carries every read and write the program makes
 * into it. OpenChromSharedState checks the named object's size, owner and mode before mapping it
 * into ChromSharedState, and every accessor then reaches it through Block. An automatic run's end
 * is reported by RunOutcomeFromGlobals gathering the globals and WriteRunOutcome writing the
 * details first, then the busy and done flags with release stores.
 */
#include "shell/core/chromshared.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"

namespace vestra {

namespace {

std::size_t mapped_size = 0;
// The block was there but not used (someone else's, or writable by others).
bool refused_block = false;

// A block that another account (root aside) owns, or that others than its
// owner may write, is not the data system's: whoever made it would read every
// outcome and could stop every computation.
bool TrustedBlock(const struct stat& st) {
  // Mode bits 022 are the group and other write bits; the owner must be this process's effective
  // user or root.
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0;
}

// Every per-instrument access goes through here, so a closed block or an instrument that
// IsSharedInstrument rejects yields no block.
SHARED_CHROM_STATE* Block(int n) {
  return IsSharedInstrument(n) ? ChromSharedState : nullptr;
}

// Stores a flag byte with release order: every store before it is visible
// to the data system before the flag is.
void StoreFlag(std::size_t offset, uint8_t value) {
  // The flag is addressed as a byte offset from the block's start (offsetof plus the instrument
  // number) so that it can be stored atomically in place.
  auto* base = reinterpret_cast<uint8_t*>(ChromSharedState);
  std::atomic_ref<uint8_t>(base[offset]).store(value, std::memory_order_release);
}

bool UsesCalcChrom(int method) { return method >= 3 && method <= 5; }

// A result name gets a trailing "3" in every state but rs_POSITIVE, so "x.chr" becomes "x.chr3".
std::string ResultName(const RunOutcome& run, int i) {
  return run.state == static_cast<int32_t>(TRunState::rs_POSITIVE) ? run.resultNames[i]
                                                                    : run.resultNames[i] + "3";
}

void WriteErrorBitsAndNames(SHARED_CHROM_STATE* s, const RunOutcome& run) {
  const int n = run.instrument;
  const bool verdict = run.state == 1 || run.state == 2;
  // Bits and names are written only for a run with "/R" whose method is 3 to 5; for any other run
  // nothing here changes.
  if (!run.calcAfterAnalysis || !UsesCalcChrom(run.method)) return;
  if (run.kind == RunKind::Analysis) {
    s->iCalcFlags[n] = run.calcBits;
    if (verdict) {
      SetFieldText(s->szCalcChrom[n], run.chromNames[0]);
      s->bCalcChromSet[n] = 1;
    }
  } else if (run.kind == RunKind::Calibration) {
    s->iGradFlags[n] = run.gradBits;
    // A calibration publishes its three chromatograms and its mixture file only in state 2, while
    // its error bits are written in every state.
    if (run.state == 2) {
      SetFieldText(s->szGradChrom3[n], run.chromNames[2]);
      SetFieldText(s->szGradChrom2[n], run.chromNames[1]);
      SetFieldText(s->szGradChrom1[n], run.chromNames[0]);
      SetFieldText(s->szGradMix[n], run.gradMixFile);
    }
  }
}

void MarkLastChromUsed(SHARED_CHROM_STATE* s, const RunOutcome& run) {
  const int n = run.instrument;
  const std::string last = FieldText(s->szLastChrom[n]);
  for (const auto& name : run.chromNames) {
    if (!name.empty() && name == last) {
      s->bLastChromUsed[n] = 1;
      return;
    }
  }
}

void WriteRunNames(SHARED_CHROM_STATE* s, const RunOutcome& run) {
  const int n = run.instrument;
  // The calculation chromatogram takes the result name only for an analysis in state 1 with "/R"
  // and method 3 to 5 or 7; when several names qualify, the last one written stays.
  const bool calcName = run.calcAfterAnalysis && run.kind == RunKind::Analysis &&
                        run.state == 1 && (UsesCalcChrom(run.method) || run.method == 7);
  for (int i = 0; i < 3; ++i) {
    if (run.chromNames[i].empty() || run.written[i] == 0) continue;
    const std::string result = ResultName(run, i);
    SetFieldText(s->szRunChrom[n][i], run.chromNames[i]);
    if (calcName) SetFieldText(s->szCalcChrom[n], result);
    SetFieldText(s->szRunResult[n][i], result);
    // The "3" suffix of a non-positive run always makes the two names differ, so the flag is set.
    if (result != run.chromNames[i]) s->bNameChanged[n][i] = 1;
  }
}

}  // namespace

bool OpenChromSharedState(bool windowRun) {
  // Closing first releases an earlier view, so a reopen does not leak it, and the refusal flag
  // then describes only this attempt.
  CloseChromSharedState();
  refused_block = false;
  // There is no O_CREAT, so a missing object fails here and the block counts as absent.
  int fd = ::shm_open(kChromSharedStateName, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(SHARED_CHROM_STATE))) {
    ::close(fd);
    return false;
  }
  // A refused block is remembered so that JournalRefusedChromSharedState can journal it once the
  // journal runs.
  if (!TrustedBlock(st)) {
    ::close(fd);
    refused_block = true;
    return false;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);  // the view keeps the object open
  if (view == MAP_FAILED) return false;
  ChromSharedState = static_cast<SHARED_CHROM_STATE*>(view);
  mapped_size = size;
  if (windowRun) {
    // Only a window run takes the data system's current instrument; otherwise CurrentChrom is kept
    // as it is.
    const int32_t n = ChromSharedState->iCurChrom;
    if (IsSharedInstrument(n)) CurrentChrom = n;
  }
  return true;
}

std::string ChromSharedStateRefusedText() {
  return W("Блок состояния системы сбора данных ") + kChromSharedStateName +
         W(" принадлежит другому пользователю или открыт другим на запись: блок не используется");
}

void JournalRefusedChromSharedState() {
  if (refused_block) LogEvent(CurrentChrom, ek_READERROR, ChromSharedStateRefusedText());
}

void CloseChromSharedState() {
  if (ChromSharedState != nullptr) ::munmap(ChromSharedState, mapped_size);
  ChromSharedState = nullptr;
  mapped_size = 0;
}

void ShareContractHour(uint8_t hour) {
  if (ChromSharedState != nullptr) ChromSharedState->bContractHour = hour;
}

bool SharedLastAnalysis(int n, double& dt) {
  SHARED_CHROM_STATE* s = Block(n);
  if (s == nullptr || s->bLastAnalysisSet[n] == 0) return false;
  dt = s->dtLastAnalysis[n];
  return true;
}

bool SharedArchiveHour(int n, uint8_t& hour) {
  SHARED_CHROM_STATE* s = Block(n);
  if (s == nullptr) return false;
  hour = s->bArchHour[n];
  return true;
}

void SetSharedArchiveHour(int n, uint8_t hour) {
  if (SHARED_CHROM_STATE* s = Block(n)) s->bArchHour[n] = hour;
}

void SetSharedArchiveWorkTime(int n, double dt) {
  if (SHARED_CHROM_STATE* s = Block(n)) s->dtArchWork[n] = dt;
}

void SetSharedArchiveDayTime(int n, double dt) {
  if (SHARED_CHROM_STATE* s = Block(n)) s->dtArchDay[n] = dt;
}

RunOutcome RunOutcomeFromGlobals(RunKind kind, int32_t state) {
  RunOutcome run;
  run.instrument = CurrentChrom;
  run.method = CurrentMethod;
  run.calcAfterAnalysis = AutomaticRunCalc != 0;
  run.kind = kind;
  run.state = state;
  run.errorText = LastErrorText;
  run.calcBits = CalcErrorBits;
  run.gradBits = GradErrorBits;
  for (int i = 0; i < 3; ++i) {
    // The names are converted because the block's texts are Windows-1251.
    run.chromNames[i] = Utf8ToCp1251(RunChromNames[i]);
    run.resultNames[i] = Utf8ToCp1251(RunResultNames[i]);
    run.written[i] = RunChromWritten[i];
  }
  run.gradMixFile = Utf8ToCp1251(MixFileName);
  return run;
}

bool WriteRunOutcome(const RunOutcome& run) {
  const int n = run.instrument;
  SHARED_CHROM_STATE* s = Block(n);
  if (s == nullptr) return false;
  s->iRunState[n] = run.state;
  SetFieldText(s->szRunMessage[n], run.errorText);
  WriteErrorBitsAndNames(s, run);
  if (run.calcAfterAnalysis) MarkLastChromUsed(s, run);
  // In state 0 the run's names already in the block are left untouched.
  if (run.state != 0) WriteRunNames(s, run);
  // Busy is cleared before done is set, and both are stored with release order after all the
  // details, so a reader that sees done also sees this run's texts.
  StoreFlag(offsetof(SHARED_CHROM_STATE, bRunBusy) + static_cast<std::size_t>(n), 0);
  StoreFlag(offsetof(SHARED_CHROM_STATE, bRunDone) + static_cast<std::size_t>(n), 1);
  return true;
}

bool MarkRunNotComputed(int instrument) {
  SHARED_CHROM_STATE* s = Block(instrument);
  if (s == nullptr) return false;
  s->iRunState[instrument] = static_cast<int32_t>(TRunState::rs_NOT_COMPUTED);
  StoreFlag(offsetof(SHARED_CHROM_STATE, bRunDone) + static_cast<std::size_t>(instrument), 1);
  return true;
}

}  // namespace vestra
