// First calibration control of М-МВИ-268-13 and М-МВИ-269-13: a new
// calibration made with two reference gases, five analyses of each.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "calclib/core/gradframe.h"
#include "calclib/core/libframe.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "calclib/core/standin.h"
#include "common/controlreport.h"

namespace vestra {

namespace {

using Line = INFORM_REPORT_FIRSTGRAD_ONECOMP;

constexpr int kAnalysesPerGas = 5;
constexpr double kMolNormFactor = 2;   // mole-fraction deviation norm: 2·r

enum Slot { kRange = 0, kNoData = 1, kCount = 2, kOneGas = 3, kGcoError = 4, kSlotCount = 5 };

// The peak responses of one reference gas: the analyses whose calibration
// point carries exactly the gas's certified mole fraction.
struct GasGroup {
  int size = 0;
  double mean = 0;
  double rsd = 0;   // relative standard deviation, %; NaN when it cannot be formed
};

GasGroup GroupOf(const AnalysisInput& in, int i, double certified) {
  GasGroup g;
  double sum = 0;
  for (int k = 0; k < in.Count(); ++k) {
    if (in.Record(k).GradConc[i] != certified) continue;
    sum += in.Record(k).PeakResponse[i];
    ++g.size;
  }
  if (g.size > 0) g.mean = sum / g.size;
  double squares = 0;
  for (int k = 0; k < in.Count(); ++k) {
    if (in.Record(k).GradConc[i] != certified) continue;
    squares += (in.Record(k).PeakResponse[i] - g.mean) * (in.Record(k).PeakResponse[i] - g.mean);
  }
  if (g.size > 1) squares /= g.size - 1;
  if (squares == 0) {
    g.rsd = 0;
  } else {
    g.rsd = g.mean != 0 ? std::sqrt(squares) * 100 / g.mean : std::numeric_limits<double>::quiet_NaN();
  }
  return g;
}

struct FirstGradRun {
  const TYPE_DATA_ALL_DLL& work;
  NumberTextRules rules;
  const AnalysisInput& in;
  std::vector<MessageText> slots;
  bool lineFailed = false;

  std::string Text(double x) const { return NumberText(work.NumDigit, x); }
};

// One component with norms (rows of the range, divergence and reference-gas
// error tables). x1, x2: certified mole fractions in the two gases.
//   r = a·x + b (divergence);  RSD of each gas's responses judged against r;
//   K = (m1·x1 + m2·x2) / (x1² + x2²),  c = m / K,  d = |x − c| · 100 / x
// judged against 2·r.
void NormedLine(FirstGradRun& run, int i, const std::string& name, const RangeRow& range,
                const LinearRow& diverg, const LinearRow& gasError, Line& line) {
  const TYPE_DATA_ALL_DLL& work = run.work;
  CalibrationBands bands = BandsOfUpperBound(range.high);
  const double x1 = CertifiedValue(work, work.MixData1, i);
  const double x2 = CertifiedValue(work, work.MixData2, i);
  const bool methane = i == run.in.Last().MethaneIndex;
  if (!methane && (RefGasErrorExceeds(gasError, CertifiedError(work, work.MixData1, i), x1, run.rules) ||
                   RefGasErrorExceeds(gasError, CertifiedError(work, work.MixData2, i), x2, run.rules))) {
    run.slots[kGcoError].Add(name);
  }
  // The lower of the two gases is held against the 20-40 % band.
  if (x1 > x2) bands = {bands.b70, bands.b90, bands.b20, bands.b40};

  const GasGroup g1 = GroupOf(run.in, i, x1);
  const GasGroup g2 = GroupOf(run.in, i, x2);
  SetFieldText(line.szNameComp, name);
  if (methane) return;
  SetFieldText(line.szRelSKO1, run.Text(g1.rsd));
  SetFieldText(line.szRelSKO2, run.Text(g2.rsd));
  if (g1.size == 0 || g2.size == 0) {
    run.slots[kOneGas].Add(name);
    return;
  }
  if (g1.size != kAnalysesPerGas || g2.size != kAnalysesPerGas) run.slots[kCount].Add(name);
  const CalibrationBands wide = WidenBands(bands, run.rules);
  if (x1 < wide.b20 || x1 > wide.b40 || x2 < wide.b70 || x2 > wide.b90) {
    run.slots[kRange].Add(name);
  }

  const double r1 = diverg.At(x1), r2 = diverg.At(x2);
  SetFieldText(line.szNormRelSKO1, run.Text(r1));
  SetFieldText(line.szNormRelSKO2, run.Text(r2));
  if (g1.rsd > r1) line.bFlag_SelectRelSKO1 = 1;
  if (g2.rsd > r2) line.bFlag_SelectRelSKO2 = 1;
  if (line.bFlag_SelectRelSKO1 || line.bFlag_SelectRelSKO2) {
    run.lineFailed = true;
    return;
  }

  const double k = GuardedRatio(g1.mean * x1 + g2.mean * x2, x1 * x1 + x2 * x2);
  if (k == 0 || std::isnan(k)) return;
  const double d1 = GuardedRatio(std::fabs(x1 - g1.mean / k) * 100, x1);
  const double d2 = GuardedRatio(std::fabs(x2 - g2.mean / k) * 100, x2);
  SetFieldText(line.szRangeConcMol1, run.Text(d1));
  SetFieldText(line.szRangeConcMol2, run.Text(d2));
  SetFieldText(line.szNormConcMol1, run.Text(kMolNormFactor * r1));
  SetFieldText(line.szNormConcMol2, run.Text(kMolNormFactor * r2));
  if (d1 > kMolNormFactor * r1) line.bFlag_GradMolRange1 = 1;
  if (d2 > kMolNormFactor * r2) line.bFlag_GradMolRange2 = 1;
  if (line.bFlag_GradMolRange1 || line.bFlag_GradMolRange2) run.lineFailed = true;
}

}  // namespace

void CalcControlFirstGrad(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  const NaturalGasNorms* norms = SelectNaturalGasNorms(code, work->SingleAnalysis);
  if (norms == nullptr) {
    StandInFirstGrad(work, code);   // a method without the natural-gas norms
    return;
  }
  MemoryStream& out = *work->StreamOut;
  // No per-analysis array is kept: every analysis of the stream takes part.
  const AnalysisInput in(*work, std::numeric_limits<int>::max());
  const int count = in.LineCount(false);
  INFORM_REPORT_FIRSTGRAD header;
  BeginResult(out, header, code, count);
  FirstGradRun run{*work, LibraryNumberTextRules(code), in, {}};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    run.slots.emplace_back(W(FirstGradMessageSentence(code, slot)));
  }
  for (int i = 0; i < count; ++i) {
    Line line{};
    SetNoValue(line.szRelSKO1, line.szRelSKO2, line.szNormRelSKO1, line.szNormRelSKO2,
               line.szRangeConcMol1, line.szRangeConcMol2, line.szNormConcMol1,
               line.szNormConcMol2);
    const std::string name = in.LineName(i);
    const int entry = LibEntryIndex(*work, i);
    const uint8_t rowByte = entry < 0 ? 0 : NaturalGasRowByte(*norms, work->CompProperty[entry]);
    const RangeRow* range = RowOf(norms->range, rowByte);
    const LinearRow* diverg = RowOf(norms->divergence, rowByte);
    const LinearRow* gasError = RowOf(norms->refGasError, rowByte);
    if (range == nullptr || diverg == nullptr || gasError == nullptr) {
      // The line keeps an empty name: the driver fills it in.
      run.slots[kNoData].Add(name);
    } else {
      NormedLine(run, i, name, *range, *diverg, *gasError, line);
    }
    AppendRecord(out, line);
  }
  bool negative = run.lineFailed;
  for (int slot : {kRange, kNoData, kCount, kOneGas}) negative = negative || run.slots[slot].Failed();
  for (int slot = 0; slot < kSlotCount; ++slot) run.slots[slot].StoreInto(header.szMessage[slot]);
  SetVerdict(header, FirstGradVerdict(negative), negative);
  FinishResult(out, header);
}

}  // namespace vestra
