/*
 * Runs each control procedure in the same order: start the operation, get the library export and
 * stop if it is refused, clear the result list and flags, create and prepare the work record, call
 * the export, parse the output stream into header and lines, and stop if the library did not carry
 * the operation. The lines are then shown and the header is completed with the comment,
 * chromatogram and mix names. StoreResult copies the rewritten stream into the operation's report
 * stream and frees the work record. Each early return after a successful Prepare also frees the
 * record.
 */
#include "engine/controldriver.h"

#include <string>

#include "calclib/core/libframe.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/chromstore/chromfile.h"
#include "engine/controllines.h"
#include "engine/controlroutes.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/operationchroms.h"
#include "engine/gradoutcome.h"
#include "engine/preparation.h"
#include "engine/protocol.h"
#include "engine/resultheader.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

constexpr int kMethod3 = 3, kMethod5 = 5, kMethod7 = 7, kMethod9 = 9;

// True for methods 3, 4 and 5. For these, RunControlAccuracy replaces the header's
// single-measurement flag with SingleAnalysisMode.
bool NaturalGasMethod(int m) { return m >= kMethod3 && m <= kMethod5; }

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
void CallExport(TYPE_DATA_ALL_DLL* work, ControlRoutine routine, bool withO2) {
  // Only calls with withO2 under method 3 are touched. SingleAnalysis is zeroed only when InO2 is
  // on, but it is reset to SingleAnalysisMode whenever method3 holds, so with InO2 off the field
  // also ends as SingleAnalysisMode. Grad, accuracy and first-calibration control pass true;
  // acceptability and stability control pass false.
  const bool method3 = withO2 && CurrentMethod == kMethod3;
  if (method3 && ControlSettings().InO2) work->SingleAnalysis = 0;
  routine(work);
  if (method3) work->SingleAnalysis = SingleAnalysisMode;
}

// A result stream the reader refused (count or size beyond the record).
int32_t UnreadableResult() {
  // The record is freed here because every caller returns this value directly.
  LastErrorText = W("Ошибка чтения результата контроля");
  ShowErrorMessage(LastErrorText);
  FreeDataAllDll();
  return kControlFailed;
}

// A result whose library did not carry the operation (NotCarried): the
// operation failed, nothing of the result is shown or kept, and the work
// record is released.
template <typename Header>
bool NotCarriedResult(const Header& header, LibOperation op) {
  // NotCarried judges from the first message slot and the header's method code. On false the
  // caller goes on with the work record still held.
  if (!NotCarried(FieldText(header.szMessage[0]), header.bMethodCode, op)) return false;
  FreeDataAllDll();
  return true;
}

// The completed header over offset 0 and the whole output stream
// into the operation's report stream; then the work record is released.
template <typename Header>
void StoreResult(const Header& header, MemoryStream& report) {
  // Works on DataAllDll's output stream, not on a passed record. RewriteHeader puts the completed
  // header back at the start of the stream before the whole stream is copied from position 0, so
  // the report holds the library's lines under the program's header.
  MemoryStream& out = *DataAllDll->StreamOut;
  RewriteHeader(out, header);
  out.SetPosition(0);
  report.Clear();
  report.LoadFrom(out);
  FreeDataAllDll();
}

}  // namespace

// In an automatic run the list and flags are not cleared and no lines are shown. The verdict is
// taken before StoreResult frees the record. Protocols are written only in an automatic run for
// methods WritesGradProtocol accepts, and a write failure returns kControlFailed although the
// report stream is already stored.
int32_t RunControlGrad() {
  StartOperation();
  // The protocols go only over what the operation read.
  const ChromReadRun reads;
  const ControlRoutine routine = GradExport();
  if (RefusedControl(routine, LibOperation::Grad)) return kControlFailed;
  if (!AutomaticRun) {
    Shell().ClearList(ResultList::Grad);
    ClearResultFlags(bFlagGradRelSKO, bFlagGradMolRange);
  }
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_GRAD);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, true);
  GradResult r;
  if (!ReadGradResult(*work->StreamOut, r)) return UnreadableResult();
  if (NotCarriedResult(r.header, LibOperation::Grad)) return kControlFailed;
  SetGradErrorBits(r.header);
  if (!AutomaticRun) ShowGradLines(r);
  const SYSSTATE_CHROM& s = ControlSettings();
  FillCommon(r.header, s.MemoGrad, sizeof s.MemoGrad);
  // FillChroms's result counts only in an automatic run, where it goes to WriteGradProtocols.
  const bool noParallel = FillChroms(r.header, TOperationKind::op_GRAD) && AutomaticRun;
  SetFieldText(r.header.szNameFileGrad, LoadedMixName());
  const int32_t verdict = GradVerdictOf(r.header);
  StoreResult(r.header, GradReportStream);
  if (!AutomaticRun || !WritesGradProtocol(CurrentMethod)) return verdict;
  return WriteGradProtocols(r, verdict, noParallel) ? verdict : kControlFailed;
}

int32_t RunControlAccuracy() {
  StartOperation();
  const ControlRoutine routine = AccuracyExport();
  if (RefusedControl(routine, LibOperation::Accuracy)) return kControlFailed;
  Shell().ClearList(ResultList::Accuracy);
  ClearResultFlags(bFlagAccuracyConc, bFlagAccuracyDivergence);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_ACCURACY);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, true);
  AccuracyResult r;
  if (!ReadAccuracyResult(*work->StreamOut, r)) return UnreadableResult();
  if (NotCarriedResult(r.header, LibOperation::Accuracy)) return kControlFailed;
  // FillRTFAccuracy reads this flag: a value of 1 under methods 3 to 5 gives a protocol with one
  // chromatogram and one concentration column.
  if (NaturalGasMethod(CurrentMethod)) r.header.bFlag_OneMeasure = SingleAnalysisMode;
  ShowAccuracyLines(r);
  const SYSSTATE_CHROM& s = ControlSettings();
  FillCommon(r.header, s.MemoAccuracy, sizeof s.MemoAccuracy);
  FillChroms(r.header, TOperationKind::op_ACCURACY);
  SetFieldText(r.header.szNameFileGrad, LoadedMixName());
  if (CurrentMethod != kMethod7 && CurrentMethod != kMethod9) FillSampleAndPlace(r.header, *work);
  StoreResult(r.header, AccuracyReportStream);
  return kControlDone;
}

// Uses the export without the oxygen variant and fills sample and place only for method 9. Its
// lines share ResultList::Control with first calibration control.
int32_t RunControlCorrect() {
  StartOperation();
  const ControlRoutine routine = CorrectExport();
  if (RefusedControl(routine, LibOperation::Correct)) return kControlFailed;
  Shell().ClearList(ResultList::Control);
  ClearResultFlags(bFlagControlConc1, bFlagControlDivergence76);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_CONTROL);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, false);
  ControlCorrectResult r;
  if (!ReadControlResult(*work->StreamOut, r)) return UnreadableResult();
  if (NotCarriedResult(r.header, LibOperation::Correct)) return kControlFailed;
  ShowCorrectLines(r);
  const SYSSTATE_CHROM& s = ControlSettings();
  FillCommon(r.header, s.MemoControl, sizeof s.MemoControl);
  FillChroms(r.header, TOperationKind::op_CONTROL);
  if (CurrentMethod == kMethod9) FillSampleAndPlace(r.header, *work);
  StoreResult(r.header, ControlReportStream);
  return kControlDone;
}

// Prepared as op_CONTROL and filled from MemoControl like acceptability control. The two mix names
// come from the settings' Mix1File and Mix2File, not from the loaded mix.
int32_t RunControlFirstGrad() {
  StartOperation();
  const ControlRoutine routine = FirstGradExport();
  if (RefusedControl(routine, LibOperation::FirstGrad)) return kControlFailed;
  Shell().ClearList(ResultList::Control);
  ClearResultFlags(bFlagFirstGradRelSKO1, bFlagFirstGradMolRange2);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_CONTROL);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, true);
  FirstGradResult r;
  if (!ReadFirstGradResult(*work->StreamOut, r)) return UnreadableResult();
  if (NotCarriedResult(r.header, LibOperation::FirstGrad)) return kControlFailed;
  ShowFirstGradLines(r);
  const SYSSTATE_CHROM& s = ControlSettings();
  FillCommon(r.header, s.MemoControl, sizeof s.MemoControl);
  FillChroms(r.header, TOperationKind::op_CONTROL);
  SetFieldText(r.header.szNameFileGrad1, SettingMixName(s.Mix1File));
  SetFieldText(r.header.szNameFileGrad2, SettingMixName(s.Mix2File));
  StoreResult(r.header, FirstGradReportStream);
  return kControlDone;
}

int32_t RunControlStabGrad() {
  StartOperation();
  const ControlRoutine routine = StabGradExport();
  // Unlike the other drivers, this one passes TMethodType::mt_15152 to RefusedControl.
  if (RefusedControl(routine, LibOperation::StabGrad, TMethodType::mt_15152)) return kControlFailed;
  Shell().ClearList(ResultList::StabGrad);
  // The same flag is passed as both bounds; it is the only flag ShowStabGradLines sets.
  ClearResultFlags(bFlagStabGradRange, bFlagStabGradRange);
  TYPE_DATA_ALL_DLL* work = Prepare(TOperationKind::op_STABGRAD);
  if (work == nullptr) return kControlFailed;
  CallExport(work, routine, false);
  StabGradResult r;
  if (!ReadStabGradResult(*work->StreamOut, r)) return UnreadableResult();
  if (NotCarriedResult(r.header, LibOperation::StabGrad)) return kControlFailed;
  // The chromatogram read for the operation and unreadable now: a report
  // without its analysis's name and date would look complete.
  const ChromRef c = ChromOf(TOperationKind::op_STABGRAD, 0);
  if (!c.read) {
    LastErrorText = UnreadableChromMessage(TOperationKind::op_STABGRAD, 0);
    AddErrorBits(0, kErrorBitChromFile);
    ShowErrorMessage(LastErrorText);
    FreeDataAllDll();
    return kControlFailed;
  }
  ShowStabGradLines(r);
  const SYSSTATE_CHROM& s = ControlSettings();
  FillCommon(r.header, s.MemoStabGrad, sizeof s.MemoStabGrad);
  // FillChroms is not called for this operation, so the chromatogram's stored name and analysis
  // time are set here from ChromOf.
  SetFieldText(r.header.szNameFileChrom, c.stored);
  r.header.dtDateTimeChrom = c.analysis;
  SetFieldText(r.header.szNameFileGrad, SettingMixName(s.StabMixFile));
  StoreResult(r.header, StabGradReportStream);
  return kControlDone;
}

}  // namespace vestra
