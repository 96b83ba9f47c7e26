/*
 * Runs one calculation of the current method and completes its result for the shell, the protocols
 * and the archive. RunCalc picks the method's routine from kCalcRoutines and prepares the work
 * record; RunMethod then sets the reference temperatures and calls the routine. CompleteResult
 * reads the result back from the output stream and writes the prefixed lines and property blocks
 * back into it. It also fills the shell's lists, reads each analysis's chromatogram for dates and
 * calibration checks, completes the header and verdict, and in an automatic run writes the
 * protocols and the archive row. A CalcRun carries the state between the steps, and once created,
 * the work record is freed on every path.
 */
#include "engine/calcdriver.h"

#include <algorithm>
#include <vector>

#include "calclib/core/calc59.h"
#include "calclib/core/gasprops.h"
#include "calclib/core/libframe.h"
#include "calclib/libs/exports.h"
#include "common/archiverecord.h"
#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/archive.h"
#include "engine/chromstore/chromfile.h"
#include "engine/controlroutes.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/naturalgas.h"
#include "engine/operationchroms.h"
#include "engine/preparation.h"
#include "engine/protocol.h"
#include "engine/resultheader.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

using CalcRoutine = void (*)(TYPE_DATA_ALL_DLL*);

// Method 2 is computed by the main program's own build of the 5.9 calculation, with the current
// method passed along.
void MainProgram59(TYPE_DATA_ALL_DLL* work) { CalcPetroleumGas59(*work, Calc59Build::MainProgram, CurrentMethod); }
void NaturalGas(TYPE_DATA_ALL_DLL* work) { CalcNaturalGas(work); }

// The calculation of each method; nullptr: this installation does not carry
// the method's calculation, and RunCalc refuses it. A library that carries
// no calculation of its method says so in its result (NotCarried).
constexpr CalcRoutine kCalcRoutines[kMethodCount] = {
    CalcControlCalc30DLL,     // 0 МИ 01.11.30
    CalcControlCalc36DLL,     // 1 МИ 01.11.36
    MainProgram59,            // 2 Р Газпром 5.9-2010: the main program's own build
    NaturalGas,               // 3 М-МВИ-268-13
    NaturalGas,               // 4 М-МВИ-269-13
    NaturalGas,               // 5 МИ 268-16
    CalcControlCalc63DLL,     // 6 МИ 01.11.63
    CalcControlCalc29306DLL,  // 7 МИ ФР.1.31.2013.14306
    CalcControlCalc76DLL,     // 8 МИ 01.11.76
    CalcControlCalc15152DLL,  // 9 МИ ФР.1.31.2013.15152
};

constexpr int kMethod2 = 2, kMethod3 = 3, kMethod5 = 5, kMethod7 = 7, kMethod8 = 8, kMethod9 = 9;
constexpr int kCalibNameSlots = 10;  // calibration chromatogram names compared per component

// Methods 3, 4 and 5 are the natural-gas methods, the three that NaturalGas computes.
bool NaturalGasMethod(int m) { return m >= kMethod3 && m <= kMethod5; }
// True when the field's text, read within n bytes, contains `what` anywhere.
bool Has(const char* field, std::size_t n, const char* what) {
  return FieldText(field, n).find(what) != std::string::npos;
}
// Only the first byte is tested, so a field starting with a zero counts as empty whatever follows
// it.
template <std::size_t N>
bool Empty(const char (&field)[N]) { return field[0] == 0; }
// N is the whole array's size, so the search covers the full field.
template <std::size_t N>
bool HasNoValue(const char (&field)[N]) { return Has(field, N, kNoValueText); }

// Settings of the instrument in use (zero defaults before any are loaded).
SYSSTATE_CHROM& ChromSettings() {
  // When no settings are loaded, callers get a zeroed static object, so every field reads as 0 and
  // any write lands in that object.
  static SYSSTATE_CHROM none{};
  return CurrentChromState != nullptr ? *CurrentChromState : none;
}
SYSSTATE_GENERAL& GeneralSettings() {
  static SYSSTATE_GENERAL none{};
  return GeneralState != nullptr ? *GeneralState : none;
}

// A text with the plus-minus sign in front, cut to 14 characters.
template <std::size_t N>
void PrefixCell(char (&cell)[N]) {
  // The sign goes in front of the cell's current text, and the result is written back into the
  // same cell.
  SetFieldText(cell, std::string(kPlusMinus) + FieldText(cell));
}

// What one call keeps between its steps.
struct CalcRun {
  int method = 0;
  TYPE_DATA_ALL_DLL* work = nullptr;
  CalcResult result;
  // Set by AnalysisCount only after the lines and lists are done; AnalysesPass, CompleteHeader and
  // WriteProtocols read it.
  int analyses = 0;
  // Set when the first chromatogram has no parallel name; WriteProtocols then writes the names.
  bool noParallel = false;
  // Set when a component has no calibration points; it makes the verdict negative.
  bool noCalibration = false;
  // Taken from the first chromatogram in an automatic run with ArchAuto; otherwise it stays empty.
  ARCHIVE_COMP_LIST archive{};
  // Positive until Verdict decides; WriteProtocols marks the chromatograms negative from it.
  int32_t verdict = kCalcPositive;
};

// ---- steps 3 and 4: reference temperatures and the method's calculation ----

void RunMethod(CalcRun& run, CalcRoutine routine) {
  TYPE_DATA_ALL_DLL& w = *run.work;
  SYSSTATE_CHROM& s = ChromSettings();
  // The settings' temperatures go in first; method 8 then overrides them with the 25 and 20 degree
  // values.
  w.FireTemp = s.FireCalc;
  w.MesurTemp = s.Mesur;
  if (run.method == kMethod8) {
    w.FireTemp = static_cast<uint8_t>(TRefTemperature::rt_25);
    w.MesurTemp = static_cast<uint8_t>(TRefTemperature::rt_20);
  }
  // With InO2 set, method 3 computes with SingleAnalysis cleared; afterwards the field gets
  // SingleAnalysisMode, whatever it held before.
  if (run.method == kMethod3 && s.InO2) w.SingleAnalysis = 0;
  routine(run.work);
  if (run.method == kMethod3) w.SingleAnalysis = SingleAnalysisMode;
  // Method 9 has no quality passport. Its protocol always holds its
  // component table (CompleteHeader), without touching the operator's
  // choice, which the other methods keep.
  if (run.method == kMethod9) {
    s.PrintPasport = 0;
    s.AutoPrintPasport = 0;
  }
}

// ---- steps 6 to 9: error bits, lines and property blocks, the lists --------

void NaturalGasBits(const INFORM_REPORT_CALC& h) {
  // Message slots map to bits: calculation message 0 or property message 1 mean no data,
  // calculation 1 or property 0 mean a range error only when the range flag is 1, and calculation
  // 3 or property 2 mean no uncertainty.
  const bool noData = !Empty(h.szCalcMessage[0]) || !Empty(h.szPropMessage[1]);
  const bool range = (!Empty(h.szCalcMessage[1]) || !Empty(h.szPropMessage[0])) && h.bFlag_RangeError == 1;
  const bool noUncert = !Empty(h.szCalcMessage[3]) || !Empty(h.szPropMessage[2]);
  // Bits are only set here, never cleared, so they add to what earlier steps set.
  if (noData) CalcErrorBits |= kCalcBitNoData;
  if (range) CalcErrorBits |= kCalcBitRange;
  if (noUncert) CalcErrorBits |= kCalcBitNoUncertainty;
}

std::string LineListText(int method, const INFORM_REPORT_CALC_ONECOMP& line) {
  // Name, concentration and expanded uncertainty are joined by "; " after a leading blank; methods
  // other than 5 and 9 add the divergence and the normalised divergence.
  std::string text = " " + FieldText(line.Calc_szNameComp) + "; " + FieldText(line.Calc_szConc) + "; " +
                     FieldText(line.Calc_szExpandError);
  if (method != kMethod5 && method != kMethod9)
    text += "; " + FieldText(line.Calc_szDivergence) + "; " + FieldText(line.Calc_szNormDivergence);
  return text;
}

void CompleteLines(CalcRun& run) {
  MemoryStream& out = *run.work->StreamOut;
  const uint8_t code = run.result.header.bMethodCode;
  for (std::size_t i = 0; i < run.result.lines.size(); ++i) {
    INFORM_REPORT_CALC_ONECOMP& line = run.result.lines[i];
    const int index = static_cast<int>(i);
    // Lines with a value get the plus-minus sign and are written back to the stream; lines showing
    // kNoValueText, and every line of method 9, are left as read.
    if (!HasNoValue(line.Calc_szExpandError) && run.method != kMethod9) {
      PrefixCell(line.Calc_szExpandError);
      // lines59 may be shorter than lines, and an index beyond it passes nullptr.
      WriteCalcLine(out, code, index, line, i < run.result.lines59.size() ? &run.result.lines59[i] : nullptr);
    }
    // An automatic run sets no flags and fills no list, but its lines are still prefixed and
    // written.
    if (AutomaticRun) continue;
    if (run.method != kMethod5 && run.method != kMethod9)
      SetResultFlag(bFlagCompDivergence, index, line.Calc_bFlag_NormDivergence);
    SetResultFlag(bFlagCompConc, index, line.Calc_bFlag_NormConc);
    Shell().AddListItem(ResultList::Comp, LineListText(run.method, line));
  }
}

void CompleteBlocks(CalcRun& run) {
  MemoryStream& out = *run.work->StreamOut;
  const uint8_t code = run.result.header.bMethodCode;
  for (int p = 0; p < run.result.pairs; ++p) {
    // With kcal calculation on, each pair's kcal block is flagged before its cells are prefixed
    // and written.
    if (ChromSettings().KCalCalc) run.result.kcal[p].bFlag_Kcal = 1;
    PrefixPlusMinusBlocks(run.result.param[p], run.result.kcal[p]);
    WriteCalcParams(out, code, run.result.header.iCountComp, p, run.result.param[p], run.result.kcal[p]);
  }
}

// Cells of a property row that the list shows for a method.
std::vector<int> ShownCells(int method) {
  switch (method) {
    // Methods 2, 5 and 8 show cells 0 and 2, method 7 shows all four, and the others show cells 0
    // to 2.
    case kMethod2: case kMethod5: case kMethod8: return {0, 2};
    case kMethod7: return {0, 1, 2, 3};
    default: return {0, 1, 2};
  }
}

void FillPropertyList(const CalcRun& run) {
  // Only the last property pair is listed; a result with no pairs lists nothing.
  if (AutomaticRun || run.method == kMethod9 || run.result.pairs == 0) return;
  const INFORM_REPORT_PARAM& param = run.result.param[run.result.pairs - 1];
  const INFORM_REPORT_PARAM_KCAL& kcal = run.result.kcal[run.result.pairs - 1];
  // Label k shows this row (kcal rows counted after the 22 property rows).
  static constexpr int kLabelRows[kParamGasLabelCount] = {0, 1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                          kParamRows + 4, kParamRows + 5, kParamRows + 6,
                                                          kParamRows + 7};
  const std::vector<int> cells = ShownCells(run.method);
  for (int k = 0; k < kParamGasLabelCount; ++k) {
    // Method 8 skips labels 0, 1, 4 and 5; labels from 12 on are the kcal rows, listed only when
    // kcal calculation is on.
    if (run.method == kMethod8 && (k <= 1 || k == 4 || k == 5)) continue;
    if (k >= 12 && !ChromSettings().KCalCalc) continue;
    const int row = kLabelRows[k];
    // Rows below kParamRows are property rows; the others index the kcal block at row -
    // kParamRows.
    const INFORM_REPORT_PARAM_ROW& r = row < kParamRows ? param.Rows[row] : kcal.Rows[row - kParamRows];
    std::string text = ParamGasLabels()[static_cast<std::size_t>(k)];
    for (int c : cells) text += "; " + FieldText(r.szValue[c]);
    Shell().AddListItem(ResultList::ParamGas, text);
  }
}

// ---- the analyses pass --------------------------------------------------

// One of the three calibration texts: its sentence, the names and its flag.
struct CalibText {
  std::string text;
  bool flag = false;
  // Appends a name unless the text already contains it anywhere.
  void Add(const std::string& name) {
    // The search covers the sentence too, so a name found inside the sentence's own words is not
    // appended.
    if (text.find(name) == std::string::npos) {
      if (flag) text += ", ";
      text += name;
    }
    // Set even for a name already present; it decides both whether the text is used and whether a
    // comma goes before the next name, as in "...: N2" followed by ", CO2".
    flag = true;
  }
};

struct CalibPass {
  // Its sentence is fixed, and its flag is set by CheckCalibration when an analysis's names differ
  // from the first one's.
  CalibText different{W("Для градуировки компонентов использовались разные градуировочные хроматограммы")};
  CalibText missing{W("Отсутствует градуировка для компонентов: ")};
  // AnalysesPass gives it the sentence for the method's expected count.
  CalibText count;
  // Names from the first analysis; referenceLength is how many slots later analyses compare.
  std::string reference[kCalibNameSlots];
  int referenceLength = 0;
  std::string names[kCalibNameSlots];  // the current component's list
};

int AnalysisCount(int method) {
  // In a manual run this is the operation's chromatogram count, clamped to 0 to kAnalysisTimes; in
  // an automatic run it is one for method 5 and for method 3 in single-analysis mode, otherwise
  // two.
  if (!AutomaticRun) return std::clamp(OperationChromCount(TOperationKind::op_CALC), 0, kAnalysisTimes);
  return (method == kMethod5 || (method == kMethod3 && SingleAnalysisMode)) ? 1 : 2;
}

// The chromatogram's calibration of each component, against the limit of
// calibration chromatograms and the names that the first analysis used.
void CheckCalibration(CalcRun& run, CalibPass& pass, int p) {
  // Natural-gas methods expect ten calibration chromatograms per component, the others three.
  const int limit = NaturalGasMethod(run.method) ? 10 : 3;
  for (int c = 0; c < ChromFile.CompCount(); ++c) {
    CHROM_COMP comp{};
    // Components without a readable entry or a seekable calibration block are skipped.
    if (!ChromFile.Comp(c, comp) || !SeekChromResult(2, comp.iBlock)) continue;
    const CHROM_CALIB_HEAD head = ChromFile.CurrentHead();
    const int n = ChromFile.CurrentBody().iPointCount;
    const std::string name = FieldText(head.szName);
    // No points means missing calibration, and a negative verdict, unless a natural-gas method
    // exempts the component; a count other than the limit only adds the name and the bit, so three
    // points under a natural-gas method go into the count text.
    if (n == 0 && !(NaturalGasMethod(run.method) && head.bCalibExempt)) {
      pass.missing.Add(name);
      run.noCalibration = true;
      CalcErrorBits |= kCalcBitCalibration;
    } else if (n != 0 && n != limit) {
      pass.count.Add(name);
      CalcErrorBits |= kCalcBitCalibration;
    }
    // At most kCalibNameSlots names are read, and reading stops at the first point that cannot be
    // sought.
    const int kept = std::clamp(n, 0, kCalibNameSlots);
    for (int j = 0; j < kept; ++j) {
      if (!SeekChromResult(3, comp.iBlock, j)) break;
      pass.names[j] = FieldText(ChromFile.CurrentPoint().szFile) + ".chr";
      if (p == 0) pass.reference[j] = pass.names[j];
    }
    // Taken on the first analysis and capped at the limit; names are then compared slot by slot up
    // to it.
    if (p == 0) pass.referenceLength = std::min(std::max(n, 0), limit);
    for (int j = 0; j < std::min(pass.referenceLength, kCalibNameSlots); ++j)
      if (pass.names[j] != pass.reference[j]) pass.different.flag = true;
  }
}

// The archive's component columns: the calibration blocks of the first
// chromatogram, in block order (at most 50 names of 24 characters).
void TakeArchiveColumns(CalcRun& run) {
  const int32_t stored = ChromFile.Result().iBlockCount;
  // Clamped to 0 to kArchiveColumns; the loop stops at the first block that cannot be sought, and
  // iCount counts the names taken.
  const int blocks = std::clamp<int32_t>(stored, 0, kArchiveColumns);
  run.archive = ARCHIVE_COMP_LIST{};
  for (int k = 0; k < blocks && SeekChromResult(2, k); ++k) {
    SetFieldText(run.archive.szName[k], FieldText(ChromFile.CurrentHead().szName));
    run.archive.iCount = k + 1;
  }
}

// Path of analysis p as the result stores it (Windows-1251), and as it is on disk.
std::string StoredPath(int p, std::string& onDisk) {
  // An automatic run takes the disk name and the stored name from separate lists, and analyses
  // beyond kRunFiles get empty names; a manual run stores the operation's path in Windows-1251.
  if (AutomaticRun) {
    onDisk = p < kRunFiles ? RunChromNames[static_cast<std::size_t>(p)] : std::string();
    return Utf8ToCp1251(p < kRunFiles ? RunResultNames[static_cast<std::size_t>(p)] : std::string());
  }
  onDisk = OperationChromPath(TOperationKind::op_CALC, p);
  return Utf8ToCp1251(onDisk);
}

// False when a chromatogram the operation read before cannot be read now:
// its dates and calibration checks would be missing from a protocol that
// looks complete.
bool AnalysesPass(CalcRun& run) {
  CalibPass pass;
  pass.count.text = NaturalGasMethod(run.method)
                        ? W("Количество градуировочных хроматограмм не равно десяти для компонентов: ")
                        : W("Количество градуировочных хроматограмм не равно трем для компонентов: ");
  INFORM_REPORT_CALC& h = run.result.header;
  const bool method2 = run.method == kMethod2;
  for (int p = 0; p < run.analyses; ++p) {
    std::string onDisk;
    const std::string stored = StoredPath(p, onDisk);
    // Only the first two names go into the header; method 2 keeps its third in the 5.9 block.
    if (p < 2) SetFieldText(h.szNameFileChrom[p], stored);
    if (method2 && p == 2) SetFieldText(run.result.calc59.szNameFileChrom3, stored);
    // An empty disk path leaves this analysis without dates and checks, but the pass goes on.
    if (onDisk.empty()) continue;
    // An unreadable file sets the message, notes the held file when the read was held, sets the
    // error bit and shows the error; returning false ends the calculation without a result.
    if (!ReadChromFile(onDisk)) {
      LastErrorText = UnreadableChromMessage(TOperationKind::op_CALC, p);
      if (ChromReadHeld()) NoteOperationChromHeld(onDisk, ChromFile.Hold());
      AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
      ShowErrorMessage(LastErrorText);
      return false;
    }
    const INFORM_CHROM& chrom = ChromFile.Header();
    if (AutomaticRun && p == 0 && GeneralSettings().ArchAuto) TakeArchiveColumns(run);
    // Only the first chromatogram's parallel name is checked.
    if (p == 0 && Empty(chrom.szParallel1)) run.noParallel = true;
    if (p < 2) h.dtDateTimeChrom[p] = chrom.dtAnalysis;
    if (method2 && p == 2) run.result.calc59.dtDateTimeChrom3 = chrom.dtAnalysis;
    // Each analysis overwrites the sampling time, so the last one read wins.
    h.dtDateTimeProbe = chrom.dtSampling;
    CheckCalibration(run, pass, p);
    // Each chromatogram is freed before the next one is read.
    FreeChromFile();
  }
  // The calibration texts.
  const CalibText* texts[3] = {&pass.different, &pass.missing, &pass.count};
  for (int k = 0; k < 3; ++k) {
    SetFieldText(h.szGradMessage[k], texts[k]->flag ? texts[k]->text : std::string());
    // For natural-gas methods, any calibration text with its flag set also sets the calibration
    // bit, the different-names text included.
    if (NaturalGasMethod(run.method) && texts[k]->flag) CalcErrorBits |= kCalcBitCalibration;
  }
  return true;
}

// ---- steps 12 and 13: the header and the verdict ---------------------------

void CompleteHeader(CalcRun& run) {
  INFORM_REPORT_CALC& h = run.result.header;
  const TYPE_DATA_ALL_DLL& w = *run.work;
  const SYSSTATE_CHROM& s = ChromSettings();
  const SYSSTATE_GENERAL& g = GeneralSettings();
  FillCommon(h, s.MemoCalc, sizeof s.MemoCalc);
  h.iIndexH2S = w.PosH2S;
  h.iIndexH2O = w.PosH2O;
  h.iIndexO2 = w.PosO2;
  h.iIndexMercaptan = w.PosCH3SH;
  h.iIndexCO2 = w.PosCO2;
  h.iIndexN2 = w.PosN2;
  h.dPressProba = s.PasportPressure;
  h.dTempLab = s.PasportLabTemp;
  h.dVolumeS = s.PasportVolumeH2S;
  h.dPressLab = s.PasportAtmPressure;
  if (NaturalGasMethod(run.method)) h.bFlag_OneMeasure = SingleAnalysisMode;
  if (run.method != kMethod9) {
    // The settings index these tables, so FireCalc 1 gives 15 and 3 gives 25; an index outside a
    // table leaves the header's value unchanged.
    static constexpr int32_t kFire[] = {0, 15, 20, 25};
    static constexpr int32_t kMetering[] = {0, 15, 20};
    if (s.FireCalc <= 3) h.iTempFire = kFire[s.FireCalc];
    if (s.Mesur <= 2) h.iTempMeasurement = kMetering[s.Mesur];
  }
  h.dPressMeasurement = kReferencePressure;
  h.bFlag_IdealGas = s.IdealGasCalc;
  h.bFlag_SourceData = s.BeginDataCalc;
  // Method 9 always sets the flag to 1; the other methods take CompZUV.
  h.bFlag_CompMethod = run.method == kMethod9 ? 1 : s.CompZUV;
  h.bFlag_Comp31369 = s.CompGOST31369;
  FillSampleAndPlace(h, w);
  SetFieldText(h.szCondition3, FieldText(w.Condition3));
  SetFieldText(h.szCondition4, FieldText(w.Condition4));
  SetFieldText(h.szCondition5, FieldText(g.MainMan));
  SetFieldText(h.szCondition6, FieldText(g.PasportTitle));
  SetFieldText(h.szCondition7, FieldText(g.PasportAddress));
  h.iNumPasport = w.NumPasport;
  const double first = h.dtDateTimeChrom[0], second = h.dtDateTimeChrom[1];
  // The analysis time is the latest chromatogram time: of the first two, and for method 2 with
  // three or more analyses of the third as well.
  double latest = std::max(first, second);
  const double third = run.result.calc59.dtDateTimeChrom3;
  if (run.method == kMethod2 && run.analyses >= 3) latest = std::max(latest, third);
  h.dtDateTimeAnalys = latest;
}

int32_t Verdict(const CalcRun& run) {
  const INFORM_REPORT_CALC& h = run.result.header;
  // Only no data, a flagged range error, missing calibration or a line's normalised-divergence
  // flag make the verdict negative; count texts and missing uncertainty leave it positive.
  if (!Empty(h.szCalcMessage[0])) return kCalcNegative;
  if (!Empty(h.szCalcMessage[1]) && h.bFlag_RangeError == 1) return kCalcNegative;
  if (run.noCalibration) return kCalcNegative;
  for (const INFORM_REPORT_CALC_ONECOMP& line : run.result.lines)
    if (line.Calc_bFlag_NormDivergence) return kCalcNegative;
  return kCalcPositive;
}

// ---- the protocol into every chromatogram of the automatic run ----------

// Writes the protocol into the run's chromatograms; false (LastErrorText and
// bit 0x2 set) when a write fails. Chromatograms that cannot be read are
// passed over.
bool WriteProtocols(const CalcRun& run) {
  RtfDocument doc;
  FillRTF0(doc, run.result);
  // Parallel names are written in every automatic calculation, and otherwise whenever the first
  // chromatogram lacked one.
  const bool names = AutomaticRunCalc || run.noParallel;
  return WriteRunProtocols(
      doc, run.analyses,
      [&](int p, INFORM_CHROM& chrom) {
        chrom.bCalculated = 1;
        chrom.bResultNegative = run.verdict == kCalcNegative ? 1 : 0;
        // Each of the first two chromatograms names the other's result: analysis 0 gets result 1,
        // and analysis 1 gets result 0.
        if (names && p < 2) SetFieldText(chrom.szParallel1, Utf8ToCp1251(RunResultNames[p == 0 ? 1 : 0]));
        return true;
      },
      CalcErrorBits, kCalcBitWriteFailed);
}

// Steps 5 to 16 once the calculation has run.
int32_t CompleteResult(CalcRun& run) {
  MemoryStream& out = *run.work->StreamOut;
  if (!ReadCalcResult(out, run.result)) {
    LastErrorText = W("Ошибка чтения результата расчета");
    ShowErrorMessage(LastErrorText);
    return kCalcFailed;
  }
  // Nothing was computed: no lists, report, protocol, mark or archive row.
  const INFORM_REPORT_CALC& h = run.result.header;
  if (NotCarried(FieldText(h.szCalcMessage[0]), h.bMethodCode, LibOperation::Calc)) return kCalcFailed;
  if (NaturalGasMethod(run.method)) NaturalGasBits(run.result.header);
  CompleteLines(run);
  CompleteBlocks(run);
  FillPropertyList(run);
  // Needed from here on: AnalysesPass loops over it, and CompleteHeader and WriteProtocols read
  // it.
  run.analyses = AnalysisCount(run.method);
  if (!AnalysesPass(run)) return kCalcFailed;
  CompleteHeader(run);
  run.verdict = Verdict(run);
  // The completed header and, for method 2, the 5.9 block go into the stream, which is then
  // rewound and loaded into CalcReportStream.
  WriteCalcHeader(out, run.result.header);
  if (run.result.header.bMethodCode == kMethod2) WriteCalc59(out, run.result.calc59);
  out.SetPosition(0);
  CalcReportStream.LoadFrom(out);
  // A manual run stops here; protocols and the archive row belong to automatic runs only.
  if (!AutomaticRun) return run.verdict;
  if (!WriteProtocols(run)) return kCalcFailed;
  // Filled only in an automatic calculation with ArchAuto, never for method 9, and a false return
  // leaves the verdict as it is.
  if (AutomaticRunCalc && GeneralSettings().ArchAuto && run.method != kMethod9 && ArchiveRecord != nullptr)
    FillArchiveRecord(*run.work, run.archive, *ArchiveRecord);
  return run.verdict;
}

}  // namespace

const std::array<std::string, kParamGasLabelCount>& ParamGasLabels() {
  // In list order: index k matches kLabelRows in FillPropertyList.
  static const std::array<std::string, kParamGasLabelCount> labels = {
      W(" Молярная масса, г/моль"),
      W(" Коэффициент сжимаемости"),
      W(" Молярная теплота сгорания высшая, кДж/моль"),
      W(" Молярная теплота сгорания низшая, кДж/моль"),
      W(" Массовая теплота сгорания высшая, МДж/кг"),
      W(" Массовая теплота сгорания низшая, МДж/кг"),
      W(" Обьемная теплота сгорания высшая, МДж/м3"),
      W(" Обьемная теплота сгорания низшая, МДж/м3"),
      W(" Плотность относительная"),
      W(" Плотность, кг/м3"),
      W(" Число Воббе высшее, МДж/м3"),
      W(" Число Воббе низшее, МДж/м3"),
      W(" Обьемная теплота сгорания высшая, ккал/м3"),
      W(" Обьемная теплота сгорания низшая, ккал/м3"),
      W(" Число Воббе высшее, ккал/м3"),
      W(" Число Воббе низшее, ккал/м3"),
  };
  return labels;
}

void PrefixPlusMinusCells(INFORM_REPORT_PARAM_ROW& row) {
  // Only cells 2 and 3 get the sign, and only when they hold a value.
  for (int cell = 2; cell <= 3; ++cell)
    if (!HasNoValue(row.szValue[cell])) PrefixCell(row.szValue[cell]);
}

void PrefixPlusMinusBlocks(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal) {
  for (INFORM_REPORT_PARAM_ROW& row : param.Rows) PrefixPlusMinusCells(row);
  // The kcal block is prefixed only when kcal calculation is on.
  if (ChromSettings().KCalCalc)
    for (INFORM_REPORT_PARAM_ROW& row : kcal.Rows) PrefixPlusMinusCells(row);
}

int32_t RunCalc() {
  StartOperation();
  // The protocols and the water content go only over what the operation read.
  const ChromReadRun reads;
  CalcRun run;
  run.method = CurrentMethod;
  // A method index at or beyond kMethodCount gets a null routine, which RefusedControl then
  // decides on.
  const CalcRoutine routine = run.method < kMethodCount ? kCalcRoutines[run.method] : nullptr;
  if (RefusedControl(routine, LibOperation::Calc)) return kCalcFailed;
  run.work = CreateDataAllDll();
  // Lists and flags are cleared before preparing, so a failed run leaves them empty.
  if (!AutomaticRun) {
    Shell().ClearList(ResultList::Comp);
    Shell().ClearList(ResultList::ParamGas);
    ClearResultFlags(bFlagCompConc, bFlagParamGas);
  }
  if (!PrepareDataAllDll(run.work, TOperationKind::op_CALC)) {
    FreeDataAllDll();
    return kCalcFailed;
  }
  RunMethod(run, routine);
  const int32_t verdict = CompleteResult(run);
  FreeDataAllDll();
  return verdict;
}

}  // namespace vestra
