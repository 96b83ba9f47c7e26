// Calibration control of МИ 01.11.76 (code 8) and МИ ФР.1.31.2013.15152
// (code 9): mole fractions computed for each of the three calibration
// analyses from one coefficient, their mean and relative spread. Also the
// header finish that every calibration control shares.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "calclib/core/gradframe.h"
#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"

namespace vestra {

namespace {

using Line = INFORM_REPORT_GRAD_ONECOMP;

constexpr double kRelSkoNorm76 = 2;
constexpr double kRelSkoNorm15152 = 5;

// Slots of code 8 and of code 9.
constexpr int kNoData76 = 0, kRange76 = 1;
constexpr int kRange15152 = 0, kNoData15152 = 1;

}  // namespace

std::vector<MessageText> GradSlotTexts(TMethodType code) {
  std::vector<MessageText> slots;
  for (int slot = 0; slot < 6; ++slot) slots.emplace_back(W(GradMessageSentence(code, slot)));
  return slots;
}

void FinishGradHeader(MemoryStream& out, INFORM_REPORT_GRAD& header,
                      const std::vector<MessageText>& slots, bool negative) {
  for (std::size_t s = 0; s < slots.size() && s < 6; ++s) slots[s].StoreInto(header.szMessage[s]);
  SetVerdict(header, GradVerdict(negative), negative);
  FinishResult(out, header);
}

// Code 8. Over the analyses k (response R_k, first calibration point:
// measured m_k, certified c_k):
//   K = Σ (c_k · m_k · R_k) / Σ R_k²,   x_k = K · R_k / m_k,
//   mean = Σ x_k / u,   s² = Σ (mean − x_k)² / (u − 1),   rel = √s² · 100 / mean
// over the u analyses whose m_k is not 0 (an analysis with m_k = 0 gives no
// x_k and takes no part in the mean or the spread). rel is judged against
// 2 % and the mean against the method's range. A component whose first
// calibration point has no certified value takes part in no check; one
// with no usable analysis (every m_k 0, or every R_k 0) is named as having
// no data.
void GradCommonCoefficient(TYPE_DATA_ALL_DLL& work, TMethodType code) {
  MemoryStream& out = *work.StreamOut;
  const AnalysisInput in(work);
  const int count = in.LineCount(false);
  INFORM_REPORT_GRAD header;
  BeginResult(out, header, code, count);
  std::vector<MessageText> slots = GradSlotTexts(code);
  bool lineFailed = false;
  const int n = in.Count();
  for (int i = 0; i < count; ++i) {
    Line line{};
    const std::string name = in.LineName(i);
    SetFieldText(line.szNameComp, name);
    SetNoValue(line.szCoef1, line.szCoef2, line.szCoef3, line.szConcMiddle, line.szConcRelSKO,
               line.szNorm);
    if (in.Record(0).GradPointCert[0][i] == 0) {
      AppendRecord(out, line);
      continue;
    }
    double num = 0, den = 0;
    for (int k = 0; k < n; ++k) {
      const TYPE_DATA_CHROM_DLL& rec = in.Record(k);
      const double r = rec.PeakResponse[i];
      num += rec.GradPointCert[0][i] * rec.GradPointMeas[0][i] * r;
      den += r * r;
    }
    char* const cells[kMaxAnalyses] = {line.szCoef1, line.szCoef2, line.szCoef3};
    double x[kMaxAnalyses] = {};
    bool used[kMaxAnalyses] = {};
    int usable = 0;
    double sum = 0;
    if (den != 0) {
      const double coefficient = num / den;
      for (int k = 0; k < n; ++k) {
        const double m = in.Record(k).GradPointMeas[0][i];
        if (m == 0) continue;
        x[k] = coefficient * in.Record(k).PeakResponse[i] / m;
        used[k] = true;
        sum += x[k];
        ++usable;
        SetFieldText(cells[k], sizeof line.szCoef1, NumberText(work.NumDigit, x[k]));
      }
    }
    SetFieldText(line.szConcMiddle, NumberText(work.NumDigit, in.Last().GradPointCert[0][i]));
    if (usable == 0) {
      slots[kNoData76].Add(name);
      AppendRecord(out, line);
      continue;
    }
    const double mean = sum / usable;
    double s2 = 0;
    for (int k = 0; k < n; ++k) {
      if (used[k]) s2 += (mean - x[k]) * (mean - x[k]);
    }
    s2 = usable > 1 ? s2 / (usable - 1) : 0.0;
    const double rel = s2 != 0 ? GuardedRatio(std::sqrt(s2) * 100, mean) : 0.0;
    SetFieldText(line.szConcRelSKO, NumberText(work.NumDigit, rel));
    if (rel > kRelSkoNorm76) {
      line.bFlag_SelectRelSKO = 1;
      lineFailed = true;
    }
    const RangeRow* range = RowOf(RangeTable76, ComponentRowByte(work, code, i));
    if (range == nullptr) {
      slots[kNoData76].Add(name);
    } else if (!range->Contains(mean)) {
      slots[kRange76].Add(name);
      line.bFlag_GradMolRange = 1;
      lineFailed = true;
    } else {
      SetFieldText(line.szNorm, NumberText(work.NumDigit, kRelSkoNorm76));
    }
    AppendRecord(out, line);
  }
  FinishGradHeader(out, header, slots, lineFailed || slots[kNoData76].Failed());
}

// Code 9. Over the analyses k (response R_k, certified mole fraction c_k of
// the analysis's calibration point): the line c = k·R through the origin,
// k = Σ c_k·R_k / Σ R_k², x_k = k·R_k, mean = Σ x_k / N,
//   rel = √(Σ (mean − x_k)² / (N − 1)) · 100 / mean.
// The mean is judged against the range of the method's table with its
// methane rule; rel above 5 % is only marked. A component whose responses
// are all 0 has no line to fit and is named as having no data.
void GradFittedLine(TYPE_DATA_ALL_DLL& work, TMethodType code) {
  MemoryStream& out = *work.StreamOut;
  const AnalysisInput in(work);
  const int count = in.LineCount(true);
  INFORM_REPORT_GRAD header;
  BeginResult(out, header, code, count);
  std::vector<MessageText> slots = GradSlotTexts(code);
  NormTable15152Rows table = NormTable15152Copy();
  const int n = in.Count();
  for (int i = 0; i < count; ++i) {
    Line line{};
    SetNoValue(line.szCoef1, line.szCoef2, line.szCoef3, line.szConcMiddle, line.szConcRelSKO,
               line.szNorm);
    double r[kMaxAnalyses] = {}, c[kMaxAnalyses] = {};
    for (int k = 0; k < n; ++k) {
      r[k] = in.Record(k).PeakResponse[i];
      c[k] = in.Record(k).GradFactor[i];
    }
    double coef[4];
    const bool fitted = BuildNormalEquations(r, c, 1, coef, 1, n);
    const std::string name = in.LineName(i);
    SetFieldText(line.szNameComp, name);
    if (!fitted) {
      slots[kNoData15152].Add(name);
      AppendRecord(out, line);
      continue;
    }
    char* const cells[kMaxAnalyses] = {line.szCoef1, line.szCoef2, line.szCoef3};
    double x[kMaxAnalyses] = {};
    double sum = 0;
    for (int k = 0; k < n; ++k) {
      x[k] = coef[1] * r[k];
      sum += x[k];
      SetFieldText(cells[k], sizeof line.szCoef1, NumberText(work.NumDigit, x[k]));
    }
    const double mean = sum * (1.0 / n);
    SetFieldText(line.szConcMiddle, NumberText(work.NumDigit, mean));
    const std::optional<RangeRow> range = Range15152(table, ComponentRowByte(work, code, i), mean);
    if (!range) {
      slots[kNoData15152].Add(name);
      AppendRecord(out, line);
      continue;
    }
    double s = 0;
    for (int k = 0; k < n; ++k) s += (mean - x[k]) * (mean - x[k]);
    bool relComputed = false;
    double rel = 0;
    if (s != 0 && mean != 0 && n > 1) {
      rel = std::sqrt(s / (n - 1)) * 100 / mean;
      relComputed = true;
      SetFieldText(line.szConcRelSKO, NumberText(work.NumDigit, rel));
    }
    if (!range->Contains(mean)) {
      slots[kRange15152].Add(name);
      line.bFlag_GradMolRange = 1;
    } else {
      FormatDeviationTextBy(LibraryNumberTextRules(code).deviation, kRelSkoNorm15152, line.szNorm);
      if (relComputed && rel > kRelSkoNorm15152) line.bFlag_SelectRelSKO = 1;
    }
    AppendRecord(out, line);
  }
  FinishGradHeader(out, header, slots, slots[kRange15152].Failed() || slots[kNoData15152].Failed());
}

bool BuildNormalEquations(const double* x, const double* y, int degree, double coef[4], int first,
                          int n) {
  for (int j = 0; j < 4; ++j) coef[j] = 0;
  if (degree < 0 || degree > 3 || first < 0 || first > degree) return false;
  double a[4][4] = {};
  double b[4] = {};
  for (int s = 0; s <= degree; ++s) {
    for (int e = s; e <= degree; ++e) {
      double sum = 0;
      for (int p = 0; p < n; ++p) sum += std::pow(x[p], s + e);
      a[s][e] = a[e][s] = sum;
    }
    double right = 0;
    for (int p = 0; p < n; ++p) right += y[p] * std::pow(x[p], s);
    b[s] = right;
  }
  // Elimination on the rows and columns after each pivot; row and column of
  // a pivot stay as they are, so the matrix below it keeps its symmetry.
  for (int q = first; q < degree; ++q) {
    if (a[q][q] == 0) return false;
    for (int row = q + 1; row <= degree; ++row) {
      const double f = a[row][q] / a[q][q];
      for (int col = q + 1; col <= degree; ++col) a[row][col] -= f * a[q][col];
      b[row] -= f * b[q];
    }
  }
  double solved[4] = {};
  for (int s = degree; s >= first; --s) {
    if (a[s][s] == 0) return false;
    double sum = b[s];
    for (int t = s + 1; t <= degree; ++t) sum -= a[t][s] * solved[t];
    solved[s] = sum / a[s][s];
  }
  for (int j = first; j <= degree; ++j) coef[j] = solved[j];
  return true;
}

}  // namespace vestra
