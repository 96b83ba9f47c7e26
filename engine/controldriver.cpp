#include "engine/controldriver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "calclib/core/libframe.h"
#include "calclib/core/standin.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/reportlimits.h"
#include "common/sysstate.h"
#include "engine/chromfile.h"
#include "engine/controllines.h"
#include "calclib/libs/exports.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/preparation.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

using Routine = void (*)(TYPE_DATA_ALL_DLL*);

constexpr int kMethod2 = 2, kMethod3 = 3, kMethod5 = 5, kMethod7 = 7, kMethod8 = 8, kMethod9 = 9;

bool NaturalGasMethod(int m) { return m >= kMethod3 && m <= kMethod5; }

// Settings of the instrument in use (zero defaults before any are loaded;
// the quality index then has its default 10.0).
const SYSSTATE_CHROM& Settings() {
  static const SYSSTATE_CHROM none = [] {
    SYSSTATE_CHROM s{};
    s.LabQuality = 10.0;
    return s;
  }();
  return CurrentChromState != nullptr ? *CurrentChromState : none;
}

double LabQuality() { return Settings().LabQuality; }

// The export that each driver calls, by method. nullptr: the operation has no
// export for the method; the driver then refuses the operation with the "not
// available" sentence and computes nothing.
constexpr Routine kGradExports[kMethodCount] = {
    CalcControlGrad30DLL,      // 0
    CalcControlGrad36DLL,      // 1
    CalcControlGrad59DLL,      // 2
    CalcControlGrad268DLL,     // 3, with the oxygen variant
    CalcControlGrad269DLL,     // 4
    CalcControlGrad268_16DLL,  // 5
    CalcControlGrad63DLL,      // 6
    CalcControlGrad29306DLL,   // 7
    CalcControlGrad76DLL,      // 8
    CalcControlGrad15152DLL,   // 9
};

constexpr Routine kAccuracyExports[kMethodCount] = {
    CalcControlAccuracy30DLL,      // 0
    CalcControlAccuracy36DLL,      // 1
    CalcControlAccuracy59DLL,      // 2
    CalcControlAccuracy268DLL,     // 3, with the oxygen variant
    CalcControlAccuracy269DLL,     // 4
    CalcControlAccuracy268_16DLL,  // 5
    CalcControlAccuracy63DLL,      // 6
    CalcControlAccuracy29306DLL,   // 7
    CalcControlAccuracy76DLL,      // 8
    [](TYPE_DATA_ALL_DLL* w) { CalcControlAccuracy15152DLL(w, LabQuality()); },  // 9
};

constexpr Routine kCorrectExports[kMethodCount] = {
    CalcControlCorrect30DLL,  // 0
    CalcControlCorrect36DLL,  // 1
    CalcControlCorrect59DLL,  // 2
    nullptr,                  // 3 first calibration control instead
    nullptr,                  // 4 first calibration control instead
    nullptr,                  // 5 first calibration control instead
    CalcControlCorrect63DLL,  // 6
    nullptr,                  // 7 no acceptability control
    CalcControlCorrect76DLL,  // 8
    CalcControlCorrect15152DLL,  // 9
};

constexpr Routine kFirstGradExports[kMethodCount] = {
    nullptr, nullptr, nullptr,
    CalcControlFirstGrad268DLL,     // 3, with the oxygen variant
    CalcControlFirstGrad269DLL,     // 4
    CalcControlFirstGrad268_16DLL,  // 5
    nullptr, nullptr, nullptr, nullptr,
};

// Stability control runs the МИ ФР.1.31.2013.15152 procedure for every method.
constexpr Routine kStabGradExport = CalcControlStabGrad15152DLL;

Routine ExportOf(const Routine (&table)[kMethodCount]) {
  return CurrentMethod < kMethodCount ? table[CurrentMethod] : nullptr;
}

// True (LastErrorText set and shown) when the operation has no export.
bool Refused(Routine routine, LibOperation op, TMethodType method) {
  if (routine != nullptr) return false;
  LastErrorText = NotAvailableSentence(op, method);
  ShowErrorMessage(LastErrorText);
  return true;
}
bool Refused(Routine routine, LibOperation op) {
  return Refused(routine, op, static_cast<TMethodType>(CurrentMethod));
}

// ---- the shared frame ------------------------------------------------------

// Creates and prepares the work record of the operation; null when the
// preparation refused it (its reason is in LastErrorText and has been shown).
TYPE_DATA_ALL_DLL* Prepare(TOperationKind kind) {
  TYPE_DATA_ALL_DLL* work = CreateDataAllDll();
  if (PrepareDataAllDll(work, kind)) return work;
  FreeDataAllDll();
  return nullptr;
}

// Calls the export. `withO2`: with the oxygen variant of М-МВИ-268-13 on, the
// export sees SingleAnalysis 0; afterwards the record carries
// SingleAnalysisMode again.
void CallExport(TYPE_DATA_ALL_DLL* work, Routine routine, bool withO2) {
  const bool method3 = withO2 && CurrentMethod == kMethod3;
  if (method3 && Settings().InO2) work->SingleAnalysis = 0;
  routine(work);
  if (method3) work->SingleAnalysis = SingleAnalysisMode;
}

// A result stream the reader refused (count or size beyond the record).
int32_t UnreadableResult() {
  LastErrorText = W("Ошибка чтения результата контроля");
  ShowErrorMessage(LastErrorText);
  FreeDataAllDll();
  return kControlFailed;
}

// The completed header over offset 0 and the whole output stream
// into the operation's report stream; then the work record is released.
template <typename Header>
void StoreResult(const Header& header, MemoryStream& report) {
  MemoryStream& out = *DataAllDll->StreamOut;
  RewriteHeader(out, header);
  out.SetPosition(0);
  report.Clear();
  report.LoadFrom(out);
  FreeDataAllDll();
}

// ---- header fields -----------------------------------------------------------

template <typename Header>
void FillCommon(Header& h, const char* memo, std::size_t memoSize) {
  SetFieldText(h.szVersionProgram, ProgramVersionText);
  SetFieldText(h.szNameMan, OperatorName);
  SetFieldText(h.szComment, FieldText(memo, memoSize));
}

// Chromatogram i of the operation: its path as stored (Windows-1251) and its
// analysis date-time (0 when it cannot be read).
struct ChromRef {
  std::string stored;
  double analysis = 0;
  bool read = false;
  bool noParallel = false;  // szParallel1 empty
};

ChromRef ChromOf(TOperationKind kind, int i) {
  ChromRef c;
  const std::string onDisk = OperationChromPath(kind, i);
  if (AutomaticRun) {
    if (i >= 0 && i < kRunFiles) c.stored = Utf8ToCp1251(RunResultNames[static_cast<std::size_t>(i)]);
  } else {
    c.stored = Utf8ToCp1251(onDisk);
  }
  if (onDisk.empty() || !ReadChromFile(onDisk)) return c;
  c.read = true;
  c.analysis = ChromFile.Header().dtAnalysis;
  c.noParallel = ChromFile.Header().szParallel1[0] == 0;
  FreeChromFile();
  return c;
}

// Paths and date-times of the operation's chromatograms, as many as the
// header has room for. True when the first one was read and has no parallel
// names yet.
template <typename Header>
bool FillChroms(Header& h, TOperationKind kind) {
  constexpr int room = static_cast<int>(std::extent_v<decltype(Header::szNameFileChrom)>);
  const int n = std::clamp(OperationChromCount(kind), 0, room);
  bool noParallel = false;
  for (int i = 0; i < n; ++i) {
    const ChromRef c = ChromOf(kind, i);
    if (c.stored.empty()) continue;
    SetFieldText(h.szNameFileChrom[i], c.stored);
    h.dtDateTimeChrom[i] = c.analysis;
    if (i == 0 && c.read && c.noParallel) noParallel = true;
  }
  return noParallel;
}

template <typename Header>
void FillSampleAndPlace(Header& h, const TYPE_DATA_ALL_DLL& work) {
  if (work.Sample[0] != 0) SetFieldText(h.szChromComment, (W("Проба: ") + FieldText(work.Sample)).substr(0, 234));
  if (work.Place[0] != 0) SetFieldText(h.szPlace, W("Место отбора: ") + FieldText(work.Place));
}

// File name, without folder, of the gas mixture that the preparation loaded.
std::string LoadedMixName() { return Utf8ToCp1251(FileNameOfPath(MixFileName)); }

// File name, without folder, of a gas-mixture file of the settings.
template <std::size_t N>
std::string SettingMixName(const char (&field)[N]) { return FileNameOfPath(FieldText(field)); }

// ---- calibration control -------------------------------------------------------

void SetGradErrorBits(const INFORM_REPORT_GRAD& h) {
  if (!NaturalGasMethod(CurrentMethod)) return;
  if (h.szMessage[0][0] != 0) GradErrorBits |= kGradBitNoData;
  if (h.szMessage[1][0] != 0) GradErrorBits |= kGradBitRange;
  if (h.szMessage[2][0] != 0 || h.szMessage[3][0] != 0) GradErrorBits |= kGradBitCalibration;
  if (h.szMessage[4][0] != 0) GradErrorBits |= kGradBitNotDone;
  if (h.szMessage[5][0] != 0) GradErrorBits |= kGradBitReference;
}

int32_t GradVerdictOf(const INFORM_REPORT_GRAD& h) {
  const bool negative = FieldText(h.szResult).find(W("не удовлетворяет")) != std::string::npos ||
                        h.szMessage[1][0] != 0;
  return negative ? kControlDone : kControlPositive;
}

// Methods whose calibration control writes its protocol into the
// calibration chromatograms of the automatic run.
bool WritesGradProtocol(int m) {
  return m == kMethod2 || NaturalGasMethod(m) || m == kMethod7 || m == kMethod8 || m == kMethod9;
}

// The stored names of the other two chromatograms of the set.
void SetParallelNames(INFORM_CHROM& chrom, int i) {
  static constexpr int kOthers[kRunFiles][2] = {{1, 2}, {0, 2}, {0, 1}};
  SetFieldText(chrom.szParallel1, Utf8ToCp1251(RunResultNames[static_cast<std::size_t>(kOthers[i][0])]));
  SetFieldText(chrom.szParallel2, Utf8ToCp1251(RunResultNames[static_cast<std::size_t>(kOthers[i][1])]));
}

// A parallel name as compared: without folder, from ".chr3" on it reads ".chr".
std::string ComparedName(const std::string& parallel) { return FileNameOfPath(ChrNameOfParallel(parallel)); }

// True when one of the chromatogram's parallel names is the first
// chromatogram of the run, i.e. it belongs to this calibration set.
bool NamesFirstChrom(const INFORM_CHROM& chrom) {
  const std::string first = Utf8ToCp1251(FileNameOfPath(RunResultNames[0]));
  if (first.empty()) return false;
  return ComparedName(FieldText(chrom.szParallel1)) == first || ComparedName(FieldText(chrom.szParallel2)) == first;
}

// The protocol, result flags and parallel names into the three calibration
// chromatograms; false (LastErrorText and bit 0x2 set) when a write failed.
bool WriteGradProtocols(const GradResult& r, int32_t verdict, bool noParallel) {
  RtfDocument doc;
  const std::size_t shown = std::min(r.lines.size(), static_cast<std::size_t>(kReportMaxLines));
  FillRTFGrad(doc, r.header, std::span<const INFORM_REPORT_GRAD_ONECOMP>(r.lines).first(shown));
  return WriteRunProtocols(
      doc, kRunFiles,
      [&](int i, INFORM_CHROM& chrom) {
        chrom.bCalculated = 1;
        chrom.bResultNegative = verdict == kControlDone ? 1 : 0;
        if (AutomaticRunCalc || noParallel) SetParallelNames(chrom, i);
        // Another calibration set's chromatogram is left alone.
        return AutomaticRunCalc || i == 0 || NamesFirstChrom(chrom);
      },
      GradErrorBits, kGradBitWriteFailed);
}

}  // namespace

int32_t RunControlGrad() {
  const Routine routine = ExportOf(kGradExports);
  if (Refused(routine, LibOperation::Grad)) return kControlFailed;
  if (!AutomaticRun) {
    Shell().ClearList(ResultList::Grad);
    ClearResultFlags(bFlagGradRelSKO, bFlagGradMolRange);
  }
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_GRAD);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, true);
  GradResult r;
  if (!ReadGradResult(*work->StreamOut, r)) return UnreadableResult();
  SetGradErrorBits(r.header);
  if (!AutomaticRun) ShowGradLines(r);
  const SYSSTATE_CHROM& s = Settings();
  FillCommon(r.header, s.MemoGrad, sizeof s.MemoGrad);
  const bool noParallel = FillChroms(r.header, TOperationKind::op_GRAD) && AutomaticRun;
  SetFieldText(r.header.szNameFileGrad, LoadedMixName());
  const int32_t verdict = GradVerdictOf(r.header);
  StoreResult(r.header, GradReportStream);
  if (!AutomaticRun || !WritesGradProtocol(CurrentMethod)) return verdict;
  return WriteGradProtocols(r, verdict, noParallel) ? verdict : kControlFailed;
}

int32_t RunControlAccuracy() {
  const Routine routine = ExportOf(kAccuracyExports);
  if (Refused(routine, LibOperation::Accuracy)) return kControlFailed;
  Shell().ClearList(ResultList::Accuracy);
  ClearResultFlags(bFlagAccuracyConc, bFlagAccuracyDivergence);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_ACCURACY);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, true);
  AccuracyResult r;
  if (!ReadAccuracyResult(*work->StreamOut, r)) return UnreadableResult();
  if (NaturalGasMethod(CurrentMethod)) r.header.bFlag_OneMeasure = SingleAnalysisMode;
  ShowAccuracyLines(r);
  const SYSSTATE_CHROM& s = Settings();
  FillCommon(r.header, s.MemoAccuracy, sizeof s.MemoAccuracy);
  FillChroms(r.header, TOperationKind::op_ACCURACY);
  SetFieldText(r.header.szNameFileGrad, LoadedMixName());
  if (CurrentMethod != kMethod7 && CurrentMethod != kMethod9) FillSampleAndPlace(r.header, *work);
  StoreResult(r.header, AccuracyReportStream);
  return kControlDone;
}

int32_t RunControlCorrect() {
  const Routine routine = ExportOf(kCorrectExports);
  if (Refused(routine, LibOperation::Correct)) return kControlFailed;
  Shell().ClearList(ResultList::Control);
  ClearResultFlags(bFlagControlConc1, bFlagControlDivergence76);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_CONTROL);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, false);
  ControlCorrectResult r;
  if (!ReadControlResult(*work->StreamOut, r)) return UnreadableResult();
  ShowCorrectLines(r);
  const SYSSTATE_CHROM& s = Settings();
  FillCommon(r.header, s.MemoControl, sizeof s.MemoControl);
  FillChroms(r.header, TOperationKind::op_CONTROL);
  if (CurrentMethod == kMethod9) FillSampleAndPlace(r.header, *work);
  StoreResult(r.header, ControlReportStream);
  return kControlDone;
}

int32_t RunControlFirstGrad() {
  const Routine routine = ExportOf(kFirstGradExports);
  if (Refused(routine, LibOperation::FirstGrad)) return kControlFailed;
  Shell().ClearList(ResultList::Control);
  ClearResultFlags(bFlagFirstGradRelSKO1, bFlagFirstGradMolRange2);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_CONTROL);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, true);
  FirstGradResult r;
  if (!ReadFirstGradResult(*work->StreamOut, r)) return UnreadableResult();
  ShowFirstGradLines(r);
  const SYSSTATE_CHROM& s = Settings();
  FillCommon(r.header, s.MemoControl, sizeof s.MemoControl);
  FillChroms(r.header, TOperationKind::op_CONTROL);
  SetFieldText(r.header.szNameFileGrad1, SettingMixName(s.Mix1File));
  SetFieldText(r.header.szNameFileGrad2, SettingMixName(s.Mix2File));
  StoreResult(r.header, FirstGradReportStream);
  return kControlDone;
}

int32_t RunControlStabGrad() {
  const Routine routine = kStabGradExport;
  if (Refused(routine, LibOperation::StabGrad, TMethodType::mt_15152)) return kControlFailed;
  Shell().ClearList(ResultList::StabGrad);
  ClearResultFlags(bFlagStabGradRange, bFlagStabGradRange);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_STABGRAD);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, false);
  StabGradResult r;
  if (!ReadStabGradResult(*work->StreamOut, r)) return UnreadableResult();
  ShowStabGradLines(r);
  const SYSSTATE_CHROM& s = Settings();
  FillCommon(r.header, s.MemoStabGrad, sizeof s.MemoStabGrad);
  const ChromRef c = ChromOf(TOperationKind::op_STABGRAD, 0);
  SetFieldText(r.header.szNameFileChrom, c.stored);
  r.header.dtDateTimeChrom = c.analysis;
  SetFieldText(r.header.szNameFileGrad, SettingMixName(s.StabMixFile));
  StoreResult(r.header, StabGradReportStream);
  return kControlDone;
}

}  // namespace vestra
