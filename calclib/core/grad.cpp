// Calibration control, the shared routine of codes 0 to 4 (МИ 01.11.30 and
// МИ 01.11.36, Р Газпром 5.9-2010, М-МВИ-268-13 and М-МВИ-269-13), and the
// dispatch by method code.
#include "calclib/core/grad.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calclib/core/gradframe.h"
#include "calclib/core/libframe.h"
#include "calclib/core/numtext.h"
#include "calclib/core/standin.h"
#include "common/controlreport.h"
#include "common/fixedtext.h"
#include "common/resultcells.h"

namespace vestra {

namespace {

// Norm of the relative standard deviation of the calibration points, %.
constexpr char kRelSkoNormText30[] = "1,5";
constexpr double kRelSkoNorm30 = 1.5;
// Natural-gas methods: range norm 3.3·r, mole-fraction norm 2.8·r.
constexpr double kRangeNormFactor = 3.3;
constexpr double kMolNormFactor = 2.8;
// A reference-gas mole fraction (and a computed one) below this is not controlled, %.
constexpr double kMinControlled = 0.01;
constexpr int kPointsRequired30 = 5;
constexpr int kPointsRequired268 = 10;

enum Slot { kNoData = 0, kRange = 1, kNoCalibration = 2, kPointCount = 3, kNotControlled = 4,
            kGcoError = 5 };

using Line = INFORM_REPORT_GRAD_ONECOMP;

// One call of the shared routine: the work record, the analyses, the six
// message texts and whether a line failed.
struct GradRun {
  const TYPE_DATA_ALL_DLL& work;
  TMethodType code;
  const AnalysisInput& in;
  std::vector<MessageText> slots;
  bool lineFailed = false;

  GradRun(const TYPE_DATA_ALL_DLL& w, TMethodType c, const AnalysisInput& input)
      : work(w), code(c), in(input), slots(GradSlotTexts(c)) {}

  std::string Text(double x) const { return NumberText(work.NumDigit, x); }
  void Add(Slot slot, const std::string& name) { slots[slot].Add(name); }
};

// Codes 0 and 1: the calibration points of the first analysis (at most the
// five stored; the count check sees the stored count).
//   mean = Σ v_p / n;  SD = √(Σ (v_p − mean)² / (n − 1));  rel = SD · 100 / mean
// judged against 1.5 % (times the 0.84 factor in МИ 01.11.30).
void PointsLine(GradRun& run, int i, const std::string& name, Line& line) {
  const TYPE_DATA_CHROM_DLL& rec = run.in.Record(0);
  SetFieldText(line.szNorm, kRelSkoNormText30);
  const int32_t stored = rec.GradCount[i];
  const int n = UsableGradPoints(stored);
  double sum = 0;
  for (int p = 0; p < n; ++p) sum += rec.GradPointMeas[p][i];
  const double mean = n > 0 ? sum / n : 0.0;
  SetFieldText(line.szConcMiddle, run.Text(mean));
  if (n > 1) {
    double squares = 0;
    for (int p = 0; p < n; ++p) squares += (rec.GradPointMeas[p][i] - mean) * (rec.GradPointMeas[p][i] - mean);
    const double sd = std::sqrt(squares / (n - 1));
    SetFieldText(line.szConcSKO, run.Text(sd));
    if (mean != 0) {
      const double rel = sd * 100 / mean;
      SetFieldText(line.szConcRelSKO, run.Text(rel));
      const double factor = run.code == TMethodType::mt_30 ? Factor084(run.work) : 1.0;
      const double norm = kRelSkoNorm30 * factor;
      if (rel > norm && norm != 0) {
        line.bFlag_SelectRelSKO = 1;
        run.lineFailed = true;
      }
    }
  }
  const uint8_t rowByte = ComponentRowByte(run.work, run.code, i);
  const RangeRow* range = run.code == TMethodType::mt_30 ? RowOf(RangeTable30, rowByte)
                                                          : RowOf(RangeTable36, rowByte);
  if (range == nullptr) {
    run.Add(kNoData, name);
  } else if (mean != 0 && i != rec.MethaneIndex && !range->Contains(mean)) {
    run.Add(kRange, name);
  }
  if (stored == 0) {
    run.Add(kNoCalibration, name);
  } else if (stored != kPointsRequired30) {
    run.Add(kPointCount, name);
  }
}

// Code 2: the calibration factors f_k of the analyses (at most three).
//   mean = Σ f_k / N;  spread = max − min;  rel = spread · 100 / mean
// judged against the certified relative error of the gas mixture,
// MixError · 100 / MixConc.
void FactorsLine(GradRun& run, int i, const std::string& name, Line& line) {
  char* const cells[kMaxAnalyses] = {line.szCoef1, line.szCoef2, line.szCoef3};
  const int count = run.in.Count();
  double sum = 0, fmin = 0, fmax = 0;
  for (int k = 0; k < count; ++k) {
    const double f = run.in.Record(k).GradFactor[i];
    SetFieldText(cells[k], sizeof line.szCoef1, run.Text(f));
    sum += f;
    fmin = k == 0 ? f : std::min(fmin, f);
    fmax = k == 0 ? f : std::max(fmax, f);
  }
  const double mean = sum / count;
  const double spread = fmax - fmin;
  SetFieldText(line.szConcMiddle, run.Text(mean));
  SetFieldText(line.szConcSKO, run.Text(spread));
  const double certified = CertifiedValue(run.work, run.work.MixData1, i);
  double norm = 0;
  if (certified != 0) {
    norm = CertifiedError(run.work, run.work.MixData1, i) * 100 / certified;
    SetFieldText(line.szNorm, run.Text(norm));
  }
  if (mean != 0) {
    const double rel = spread * 100 / mean;
    SetFieldText(line.szConcRelSKO, run.Text(rel));
    if (rel > norm && norm != 0) {
      line.bFlag_SelectRelSKO = 1;
      run.lineFailed = true;
    }
  }
  const TYPE_DATA_CHROM_DLL& last = run.in.Last();
  const RangeRow* range = RowOf(RangeTable59, ComponentRowByte(run.work, run.code, i));
  if (range == nullptr) {
    run.Add(kNoData, name);
  } else if (certified != 0 && i != last.MethaneIndex && !range->Contains(certified)) {
    run.Add(kRange, name);
  }
  const int entry = LibEntryIndex(run.work, i);
  const bool heavy = entry >= 0 && run.work.CompProperty[entry].HeavyFlag != 0;
  if (!heavy && last.GradCount[i] == 0) run.Add(kNoCalibration, name);
}

// Codes 3 and 4: the peak responses R_k and calibration coefficients K_k of
// the analyses (at most three) against the reference gas (certified M).
//   rr = (Rmax − Rmin) · 100 / R̄ judged against L = 3.3 · r, r = a·M + b;
//   X = R̄ · K̄, d = |M − X| · 100 / M judged against 2.8 · r.
// The reference gas must lie in the widened 20-40 % or 70-90 % band of the
// range's upper bound, and its certified error within its limit.
void ResponsesLine(GradRun& run, int i, const std::string& name, Line& line) {
  const int count = run.in.Count();
  double sumR = 0, sumK = 0, rmin = 0, rmax = 0;
  for (int k = 0; k < count; ++k) {
    const double r = run.in.Record(k).PeakResponse[i];
    sumR += r;
    sumK += run.in.Record(k).GradCoef[i];
    rmin = k == 0 ? r : std::min(rmin, r);
    rmax = k == 0 ? r : std::max(rmax, r);
  }
  const double meanR = sumR / count;
  const double meanK = sumK / count;
  const TYPE_DATA_CHROM_DLL& last = run.in.Last();
  const bool methane = i == last.MethaneIndex;

  const NaturalGasNorms& norms = *SelectNaturalGasNorms(run.code, run.work.SingleAnalysis);
  const int entry = LibEntryIndex(run.work, i);
  const uint8_t rowByte = entry < 0 ? 0 : NaturalGasRowByte(norms, run.work.CompProperty[entry]);
  const RangeRow* range = RowOf(norms.range, rowByte);
  const LinearRow* diverg = RowOf(norms.divergence, rowByte);
  const LinearRow* gasError = RowOf(norms.refGasError, rowByte);

  const double certified = CertifiedValue(run.work, run.work.MixData1, i);
  const bool normed = !methane && range != nullptr && diverg != nullptr;
  double norm = 0;
  if (normed) {
    norm = kRangeNormFactor * diverg->At(certified);
    SetFieldText(line.szNorm, run.Text(norm));
  }
  if (meanR != 0) {
    const double rr = (rmax - rmin) * 100 / meanR;
    SetFieldText(line.szConcMiddle, run.Text(rr));
    if (normed && certified >= kMinControlled && rr > norm && norm != 0) {
      line.bFlag_SelectRangeArea = 1;
      run.lineFailed = true;
    }
  }
  if (normed && certified < kMinControlled) {
    run.Add(kNotControlled, name);
    return;
  }

  if (range == nullptr) {
    run.Add(kNoData, name);
  } else if (certified != 0 && !methane) {
    const NumberTextRules rules = LibraryNumberTextRules(run.code);
    const CalibrationBands b = WidenBands(BandsOfUpperBound(range->high), rules);
    const bool inLow = b.b20 <= certified && certified <= b.b40;
    const bool inHigh = b.b70 <= certified && certified <= b.b90;
    if (!inLow && !inHigh) run.Add(kRange, name);
    if (gasError != nullptr &&
        RefGasErrorExceeds(*gasError, CertifiedError(run.work, run.work.MixData1, i), certified, rules)) {
      run.Add(kGcoError, name);
    }
  }

  const int32_t points = last.GradCount[i];
  if (points == 0) {
    if (!methane) run.Add(kNoCalibration, name);
  } else if (points != kPointsRequired268 && !methane) {
    run.Add(kPointCount, name);
  }

  if (!normed) return;
  const double computed = meanR * meanK;
  if (computed < kMinControlled) {
    run.Add(kNotControlled, name);
    return;
  }
  SetFieldText(line.szConcMol, run.Text(computed));
  SetFieldText(line.szConcMolGCO, run.Text(certified));
  if (certified != 0) {
    const double d = std::fabs(certified - computed) * 100 / certified;
    const double molNorm = norm * kMolNormFactor * (1 / kRangeNormFactor);
    SetFieldText(line.szRangeConcMol, run.Text(d));
    SetFieldText(line.szNormConcMol, run.Text(molNorm));
    if (d > molNorm && molNorm != 0) {
      line.bFlag_GradMolRange = 1;
      run.lineFailed = true;
    }
  }
}

void SharedGrad(TYPE_DATA_ALL_DLL& work, TMethodType code) {
  MemoryStream& out = *work.StreamOut;
  const AnalysisInput in(work);
  const int count = in.LineCount(false);
  INFORM_REPORT_GRAD header;
  BeginResult(out, header, code, count);
  GradRun run(work, code, in);
  const bool responses = code == TMethodType::mt_268_13 || code == TMethodType::mt_269_13;
  for (int i = 0; i < count; ++i) {
    Line line{};
    const std::string name = in.LineName(i);
    SetFieldText(line.szNameComp, name);
    SetNoValue(line.szConcMiddle, line.szConcSKO, line.szConcRelSKO);
    if (responses) {
      SetNoValue(line.szNorm, line.szConcMol, line.szConcMolGCO, line.szRangeConcMol,
                 line.szNormConcMol);
      ResponsesLine(run, i, name, line);
    } else if (code == TMethodType::mt_59) {
      SetNoValue(line.szNorm);
      FactorsLine(run, i, name, line);
    } else {
      PointsLine(run, i, name, line);
    }
    AppendRecord(out, line);
  }
  const bool negative = run.lineFailed || run.slots[kNoData].Failed() ||
                        run.slots[kRange].Failed() || run.slots[kNoCalibration].Failed();
  FinishGradHeader(out, header, run.slots, negative);
}

}  // namespace

void CalcControlGrad(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  switch (code) {
    case TMethodType::mt_30:
    case TMethodType::mt_36:
    case TMethodType::mt_59:
    case TMethodType::mt_268_13:
    case TMethodType::mt_269_13:
      SharedGrad(*work, code);
      return;
    case TMethodType::mt_76:
      GradCommonCoefficient(*work, code);
      return;
    case TMethodType::mt_15152:
      GradFittedLine(*work, code);
      return;
    default:
      StandInGrad(work, code);
      return;
  }
}

CalibrationBands BandsOfUpperBound(double high) {
  return {high * 20 * 0.01, high * 40 * 0.01, high * 70 * 0.01, high * 90 * 0.01};
}

CalibrationBands WidenBands(const CalibrationBands& b, const NumberTextRules& rules) {
  if (!rules.rangeTolerance) return b;
  return {RangeToleranceBound(b.b20, 0), RangeToleranceBound(b.b40, 1),
          RangeToleranceBound(b.b70, 0), RangeToleranceBound(b.b90, 1)};
}

bool RefGasErrorExceeds(const LinearRow& limit, double certifiedError, double x,
                        const NumberTextRules& rules) {
  return CertifiedErrorBy(rules, certifiedError) > limit.At(x);
}

}  // namespace vestra
