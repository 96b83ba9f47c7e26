#include "calclib/core/accuracy.h"

#include <cmath>
#include <span>
#include <string>

#include "calclib/core/controlcheck.h"
#include "calclib/core/libframe.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "calclib/core/standin.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

using Line = INFORM_REPORT_ACCURACY_ONECOMP;

// The five message texts of the header, in slot order: szMessage[0..2],
// szMessage2[0..1]. What the first and third slot list depends on the method.
struct AccuracyTexts {
  explicit AccuracyTexts(TMethodType code)
      : first(Sentence(code, 0)),
        noCalibration(Sentence(code, 1)),
        third(Sentence(code, 2)),
        range(Sentence(code, 3)),
        noData(Sentence(code, 4)) {}

  static std::string Sentence(TMethodType code, int slot) {
    return W(AccuracyMessageSentence(code, slot));
  }

  void StoreInto(INFORM_REPORT_ACCURACY& header) const {
    first.StoreInto(header.szMessage[0]);
    noCalibration.StoreInto(header.szMessage[1]);
    third.StoreInto(header.szMessage[2]);
    range.StoreInto(header.szMessage2[0]);
    noData.StoreInto(header.szMessage2[1]);
  }

  MessageText first;          // reference-gas error, or divergence
  MessageText noCalibration;
  MessageText third;          // not done, or calibration count
  MessageText range;
  MessageText noData;
};

// What every line of one operation needs.
struct AccuracyRun {
  AccuracyRun(TYPE_DATA_ALL_DLL& w, TMethodType c, int maxRecords)
      : work(w), code(c), input(w, maxRecords), texts(c), digits(w.NumDigit) {}

  void Text(double x, char (&cell)[kNumberCellSize]) const { FormatNumberText(digits, x, cell); }

  TYPE_DATA_ALL_DLL& work;
  TMethodType code;
  AnalysisInput input;
  AccuracyTexts texts;
  int32_t digits;
};

// The measured values of a line: the first two go into the analysis cells.
void WriteAnalysisCells(const AccuracyRun& run, const MeasuredValues& x, Line& line) {
  if (x.count > 0) run.Text(x.At(0), line.szConcBegin1);
  if (x.count > 1) run.Text(x.At(1), line.szConcBegin2);
}

void SetNoDivergence(Line& line) {
  SetNoValueText(line.szDivergence);
  SetNoValueText(line.szNormDivergence);
}

// ---------------------------------------------------------------------------
// МИ 01.11.30, МИ 01.11.76 and Р Газпром 5.9-2010: two analyses, calibration
// checks with the count list, the divergence list in the first slot.

struct PairNorms {
  std::span<const RangeRow> range;
  const BandTable* repeatBand;      // by the mean; nullptr: Р Газпром 5.9-2010
  double repeatFactor;
  const BandTable* truenessBand;    // by the certified value; nullptr: no trueness
  double truenessFactor;
};

PairNorms PairNormsOf(const AccuracyRun& run) {
  const double f = Factor084(run.work);
  switch (run.code) {
    case TMethodType::mt_30:
      // The repeatability limit has no factor; the trueness limit has 0.84.
      return {RangeTable30, &SpreadBandTable30, 1.0, &UncertaintyBandTable30, f};
    case TMethodType::mt_76:
      // Both limits take 0.84; the trueness limit also 1.96.
      return {RangeTable76, &SpreadBandTable76, f, &TruenessBandTable76, 1.96 * f};
    default:
      return {RangeTable59, nullptr, 1.0, nullptr, 1.0};
  }
}

void PairLine(AccuracyRun& run, const PairNorms& norms, int i, Line& line) {
  const std::string name = run.input.LineName(i);
  const MeasuredValues x = ReadMeasured(run.input, i, MeasuredField::ConcNorm);
  WriteAnalysisCells(run, x, line);
  for (int k = 0; k < x.count; ++k) {
    CheckCalibrationPoints(run.input.Record(k).GradCount[i], name, run.texts.noCalibration,
                           run.texts.third);
  }
  SetFieldText(line.szNameComp, name);
  const double mean = x.Mean();
  const double cert = CertifiedValue(run.work, run.work.MixData1, i);
  run.Text(mean, line.szConc);
  run.Text(cert, line.szControlConc);
  SetNoDivergence(line);

  const uint8_t rowByte = ComponentRowByte(run.work, run.code, i);
  const RangeRow* range = RowOf(norms.range, rowByte);
  if (range == nullptr) {
    run.texts.noData.Add(name);
    return;
  }
  // Both analyses are checked; a missing second analysis counts as 0.
  CheckQualityRange(*range, x, 2, cert, name, run.texts.range, line.bFlag_NormConc,
                    line.bFlag_NormControlConc);
  if (line.bFlag_NormConc || line.bFlag_NormControlConc) return;

  const double d = std::fabs(x.At(0) - x.At(1));
  if (norms.repeatBand == nullptr) {
    // Р Газпром 5.9-2010: reproducibility, limit = 0.0277 * mean * R.
    const double* repro = RowOf(ReproTable59, rowByte);
    const double limit = repro != nullptr ? 0.0277 * mean * *repro : 0.0;
    if (d > limit) {
      run.texts.first.Add(name);
      line.bFlag_NormDivergence = 1;
    }
    run.Text(d, line.szDivergence);
    run.Text(limit, line.szNormDivergence);
    return;
  }
  // Repeatability: limit = factor * band(mean) * mean / 100.
  const double limit = norms.repeatFactor * norms.repeatBand->At(mean) * mean / 100;
  if (d > limit) {
    run.texts.first.Add(name);
    line.bFlag_NormConc = 1;
  }
  // Trueness, also after a failed repeatability check:
  // limitT = factor * band(cert) * cert / 100.
  const double dT = std::fabs(mean - cert);
  const double limitT = norms.truenessFactor * norms.truenessBand->At(cert) * cert / 100;
  if (dT > limitT) line.bFlag_NormDivergence = 1;
  run.Text(dT, line.szDivergence);
  run.Text(limitT, line.szNormDivergence);
}

// ---------------------------------------------------------------------------
// М-МВИ-268-13 and М-МВИ-269-13: Conc, the main component exempt, the
// reference-gas error in the first slot, the not-done list in the third.

void NaturalGasLine(AccuracyRun& run, const NaturalGasNorms& norms, int i, Line& line) {
  const std::string name = run.input.LineName(i);
  const MeasuredValues x = ReadMeasured(run.input, i, MeasuredField::Conc);
  WriteAnalysisCells(run, x, line);
  for (int k = 0; k < x.count; ++k) {
    const TYPE_DATA_CHROM_DLL& rec = run.input.Record(k);
    if (rec.GradCount[i] == 0 && rec.MethaneIndex != i) run.texts.noCalibration.Add(name);
  }
  SetFieldText(line.szNameComp, name);
  const double mean = x.Mean();
  run.Text(mean, line.szConc);
  SetNoDivergence(line);
  // The main component carries only its values and mean; its MixIndex (-1)
  // is never read.
  if (run.input.Last().MethaneIndex == i) {
    SetNoValueText(line.szControlConc);
    return;
  }
  const double cert = CertifiedValue(run.work, run.work.MixData1, i);
  run.Text(cert, line.szControlConc);

  // Code 3 takes Row268_16 in single-analysis mode, as its tables do.
  const uint8_t rowByte = ComponentRowByte(run.work, run.code, i);
  const RangeRow* range = RowOf(norms.range, rowByte);
  const LinearRow* refGas = RowOf(norms.refGasError, rowByte);
  const LinearRow* trueness = RowOf(norms.uncertainty, rowByte);

  if (refGas != nullptr) {
    const double error =
        CertifiedErrorBy(LibraryNumberTextRules(run.code), CertifiedError(run.work, run.work.MixData1, i));
    if (error > refGas->At(cert)) run.texts.first.Add(name);
  }
  if (mean < 0.01) {
    run.texts.third.Add(name);
    return;
  }
  if (range == nullptr || trueness == nullptr) {
    run.texts.noData.Add(name);
    return;
  }
  // The single-analysis variant checks the one analysis; otherwise the first
  // two, of those present (a single record is never read twice).
  const bool single = run.code == TMethodType::mt_268_13 && run.work.SingleAnalysis == 1;
  const int checked = std::min(x.count, single ? 1 : 2);
  CheckQualityRange(*range, x, checked, cert, name, run.texts.range, line.bFlag_NormConc,
                    line.bFlag_NormControlConc);
  if (line.bFlag_NormConc || line.bFlag_NormControlConc) return;

  // Trueness: |mean - cert| against a * mean + b.
  const double dT = std::fabs(mean - cert);
  const double norm = trueness->At(mean);
  if (dT > norm) line.bFlag_NormDivergence = 1;
  run.Text(dT, line.szDivergence);
  run.Text(norm, line.szNormDivergence);
}

// ---------------------------------------------------------------------------
// МИ ФР.1.31.2013.15152: one analysis against the certified value and the
// laboratory quality index Q.

void Line15152(AccuracyRun& run, NormTable15152Rows& table, double labQuality, int i,
               Line& line) {
  const std::string name = run.input.LineName(i);
  const TYPE_DATA_CHROM_DLL& rec = run.input.Record(0);
  const double x0 = rec.ConcNorm[i];
  if (rec.GradCount[i] == 0) run.texts.noCalibration.Add(name);
  if (rec.GradCount[i] != 3) run.texts.third.Add(name);
  SetFieldText(line.szNameComp, name);
  const double cert = CertifiedValue(run.work, run.work.MixData1, i);
  run.Text(x0, line.szConc);
  run.Text(cert, line.szControlConc);
  SetNoDivergence(line);

  const uint8_t rowByte = ComponentRowByte(run.work, run.code, i);
  const NormRow15152* norm = RowOf(table, rowByte);
  if (norm == nullptr) {
    run.texts.noData.Add(name);
    return;
  }
  RangeRow range{norm->low, norm->high};
  // Methane above its bound: its line is checked up to 100 %, and carbon
  // monoxide's lower bound is raised for the rest of the operation.
  if (rowByte == 1 && x0 > range.high) {
    range.high = 100;
    table[kCarbonMonoxideRow15152].low = kRaisedCarbonMonoxideLow15152;
  }
  MeasuredValues x;
  x.count = 1;
  x.x[0] = x0;
  CheckQualityRange(range, x, 1, cert, name, run.texts.range, line.bFlag_NormConc,
                    line.bFlag_NormControlConc);
  const double d = std::fabs(x0 - cert);
  run.Text(d, line.szDivergence);
  if (line.bFlag_NormConc || line.bFlag_NormControlConc) return;
  // limit = cert * 0.01 * Q
  const double limit = cert * 0.01 * labQuality;
  run.Text(limit, line.szNormDivergence);
  if (d > limit) line.bFlag_NormDivergence = 1;
}

// ---------------------------------------------------------------------------

// Writes the frame: placeholder header, one line per component (made by
// `compute`), the message texts, the verdict and the completed header.
template <typename ComputeLine>
void WriteAccuracy(AccuracyRun& run, bool withAdded, ComputeLine compute) {
  MemoryStream& out = *run.work.StreamOut;
  const int lines = run.input.LineCount(withAdded);
  INFORM_REPORT_ACCURACY header;
  WriteResultLines<Line>(out, header, run.code, lines, compute);
  const AccuracyTexts& t = run.texts;
  bool negative = t.noCalibration.Failed() || t.range.Failed() || t.noData.Failed();
  switch (run.code) {
    case TMethodType::mt_268_13:
    case TMethodType::mt_269_13:
      break;  // reference-gas error and not-done lists are reported only
    case TMethodType::mt_15152:
      negative = negative || t.third.Failed();  // the count list counts here
      break;
    default:
      negative = negative || t.first.Failed();  // divergence
      break;
  }
  t.StoreInto(header);
  SetVerdict(header, AccuracyVerdict(run.code, negative), negative);
  FinishResult(out, header);
}

}  // namespace

void CalcControlAccuracy(TYPE_DATA_ALL_DLL* work, TMethodType code, double labQuality) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  switch (code) {
    case TMethodType::mt_30:
    case TMethodType::mt_59:
    case TMethodType::mt_76: {
      AccuracyRun run(*work, code, kMaxAnalyses);
      const PairNorms norms = PairNormsOf(run);
      WriteAccuracy(run, false, [&](int i, Line& line) { PairLine(run, norms, i, line); });
      return;
    }
    case TMethodType::mt_268_13:
    case TMethodType::mt_269_13: {
      AccuracyRun run(*work, code, kMaxAnalyses);
      const NaturalGasNorms& norms = *SelectNaturalGasNorms(code, work->SingleAnalysis);
      WriteAccuracy(run, false, [&](int i, Line& line) { NaturalGasLine(run, norms, i, line); });
      return;
    }
    case TMethodType::mt_15152: {
      AccuracyRun run(*work, code, 1);
      NormTable15152Rows table = NormTable15152Copy();  // the stored bounds, every call
      WriteAccuracy(run, true,
                    [&](int i, Line& line) { Line15152(run, table, labQuality, i, line); });
      return;
    }
    default:
      StandInAccuracy(work, code);
      return;
  }
}

}  // namespace vestra
