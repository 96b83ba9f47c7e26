#include "engine/inputrecord.h"

#include <algorithm>
#include <cstring>

#include "common/compprop.h"
#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromwhole.h"
#include "engine/globals.h"
#include "engine/inputchecks.h"
#include "engine/operationchroms.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

constexpr int kNameSize = 51;  // TYPE_DATA_CHROM_DLL component names

std::string& WaterFailure() {
  static std::string text;
  return text;
}

// The calculation type every chromatogram of the method must have.
struct GasTypeRule {
  uint8_t gasType;
  const char* ending;  // UTF-8
  int32_t bits;
};

GasTypeRule GasTypeOf(int method) {
  switch (method) {
    case 7: return {11, " не <Газ стабилизации>", kErrorBitGasType};
    case 9: return {13, " не <Рудничный воздух>", 0};
    case 3: case 4: case 5: return {9, " не <Природный газ Вестра>", kErrorBitGasType};
    default: return {8, " не <Попутный газ>", 0};
  }
}

// Response of a calibration point: its area, or its height when the block
// calibrates heights, on the block's channel.
double PointResponse(const CHROM_CALIB_HEAD& head, const CHROM_CALIB_POINT& point) {
  const int ch = head.bChannel;
  return head.bHeight ? point.dHeight[ch] : point.dArea[ch];
}

double BlockCoef(const CHROM_CALIB_HEAD& head, const CHROM_CALIB_BODY& body) {
  return body.dCoef[head.bChannel][head.bHeight ? 1 : 0];
}

// The peak of component c: the detectors are walked in order 0..9; only
// detectors with a table count. Returns false when the component's detector
// or peak lies outside the tables; a detector without a table leaves the
// response 0.
bool ComponentPeakResponse(const CHROM_COMP& c, const CHROM_CALIB_HEAD& head, double& response) {
  response = 0;
  const int d = c.bDetector;
  if (d >= kChromDetectors) return false;
  const INFORM_CHROM& h = ChromFile.Header();
  if (!h.bDetector[d] || h.iDetCount[d] < 0) return true;
  CHROM_PEAK peak;
  if (!ChromFile.Peak(d, c.iPeak, peak)) return false;
  response = head.bHeight ? peak.dHeight : peak.dArea;
  return true;
}

// Fills position i of `r` from component i of the open chromatogram. False:
// the chromatogram's indices or names do not fit (unreadable input).
bool FillComponent(TOperationKind kind, int i, TYPE_DATA_CHROM_DLL& r, double& sum, bool& missingCalib,
                   int& missingNames) {
  CHROM_COMP c;
  if (!ChromFile.Comp(i, c) || !SeekChromResult(2, c.iBlock)) return false;
  const CHROM_CALIB_HEAD head = ChromFile.CurrentHead();
  const CHROM_CALIB_BODY body = ChromFile.CurrentBody();
  const std::string name = FieldText(head.szName);
  if (name.size() >= kNameSize || head.bChannel >= kChromChannels) return false;
  const int method = CurrentMethodIndex();
  const int32_t points = body.iPointCount;
  if (points < 0) return false;
  SetFieldText(r.CompName[i], name);
  r.Conc[i] = c.dConc;
  r.ConcNorm[i] = c.dConc;
  sum += c.dConc;
  r.GradCount[i] = points;
  const double coef = BlockCoef(head, body);
  for (int p = 0; p < std::min(points, kMaxGradPoints); ++p) {
    if (!body.bChannelValid[head.bChannel]) break;
    if (!SeekChromResult(3, c.iBlock, p)) return false;
    const CHROM_CALIB_POINT pt = ChromFile.CurrentPoint();
    if (CurrentMethodIn({0, 1, 2, 6})) {
      r.GradPointMeas[p][i] = PointResponse(head, pt) * coef;
      r.GradPointCert[p][i] = pt.dConc;
    } else if (method == 8) {
      r.GradPointMeas[p][i] = pt.dValue;
      r.GradPointCert[p][i] = pt.dConc;
    }
    r.GradCoef[i] = coef;
  }
  CHROM_CALIB_POINT last{};
  if (points > 0) {
    if (!SeekChromResult(3, c.iBlock, points - 1)) return false;
    last = ChromFile.CurrentPoint();
  }
  if (CurrentMethodIn({0, 1, 2, 6})) {
    if (points > 0) {
      const double response = PointResponse(head, last);
      if (response != 0) r.GradFactor[i] = last.dConc / response;
    } else if (c.iBlock != ChromFile.Result().iMainBlock) {
      if (missingNames++ > 0) LastErrorText += ", ";
      LastErrorText += name;
      missingCalib = true;
      AddErrorBits(kCalcBitCalibration, kGradBitCalibration);
    }
  }
  double response = 0;
  if (!ComponentPeakResponse(c, head, response)) return false;
  r.PeakResponse[i] = response;
  if (kind == TOperationKind::op_GRAD && method == 9 && points > 0) {
    // Every point is visited in turn; the last point's values remain.
    r.PeakResponse[i] = last.dArea[head.bChannel];
    r.GradFactor[i] = last.dConc;
  }
  if (CurrentMethodIn({3, 4, 5, 9}) && points > 0) r.GradConc[i] = last.dConc;
  return true;
}

// Method 2: reference indices of the components, and the C5+ factors from the
// n-butane calibration: f = K_butane * 4 / carbon number.
void FillButaneFactors(TYPE_DATA_ALL_DLL* record, TYPE_DATA_CHROM_DLL& r) {
  const int count = r.CompCount;
  for (int i = 0; i < count; ++i) {
    const int j = FirstMatchingEntry(record, FieldText(r.CompName[i]));
    if (j >= 0) record->LibIndex[i] = j;
  }
  const int butane = ReferenceEntryNamed(record, W("н-Бутан"));
  if (butane < 0) return;
  const int32_t blocks = ChromFile.Result().iBlockCount;
  for (int32_t k = 0; k < blocks; ++k) {
    if (!SeekChromResult(2, k)) break;
    const CHROM_CALIB_HEAD head = ChromFile.CurrentHead();
    if (head.bChannel >= kChromChannels) continue;
    if (!NameMatchesEntry(record, FieldText(head.szName), butane)) continue;
    const double coef = BlockCoef(head, ChromFile.CurrentBody());
    r.ButaneGradCoef = coef;
    for (int m = 0; m < count; ++m) {
      const int32_t lib = record->LibIndex[m];
      if (lib < 0 || lib >= kLibCount) continue;
      const uint8_t heavy = record->CompProperty[lib].HeavyFlag;
      const uint8_t carbon = record->CompProperty[lib].CarbonNumber;
      if (heavy && carbon != 0) r.GradFactor[m] = coef * 4 / carbon;
    }
    break;
  }
}

// The water value of the data system replaces the chromatogram's in an
// automatic single-analysis calculation (metering at 0 or 20 °C only).
double WaterValueForRun() {
  if (!AutomaticRunCalc || !SingleAnalysisMode || CurrentChromState == nullptr) return 0;
  return SharedWaterValue(ChromSharedState, CurrentChrom, CurrentChromState->Mesur);
}

// Extra components of the open chromatogram into `r`.
void FillExtras(TYPE_DATA_ALL_DLL* record, TOperationKind kind, int i, TYPE_DATA_CHROM_DLL& r, int waterEntry) {
  if (CurrentMethodIn({8, 9})) {
    r.ExtraCount = 0;
    return;
  }
  INFORM_CHROM& h = ChromFile.Header();
  int k = 0;
  bool replaced = false;
  for (int d = 0; d < kChromExtraCount; ++d) {
    if (!h.bExtraPresent[d]) continue;
    const std::string name = FieldText(h.szExtraName[d]);
    SetFieldText(r.ExtraName[k], name);
    if (waterEntry >= 0 && NameMatchesEntry(record, name, waterEntry)) {
      const double w = WaterValueForRun();
      if (w != 0) {
        h.dExtraConc[d] = w;
        replaced = true;
      }
    }
    r.ExtraConc[k] = h.dExtraConc[d];
    r.ExtraUncert[k] = h.dExtraUncert[d];
    ++k;
  }
  r.ExtraCount = k;
  if (!replaced) return;
  const ChromWriteOutcome written = WriteChromFile(false);
  if (!written.Written())
    WaterFailure() = W("Ошибка записи влагосодержания в хроматограмму ") + ChromMessageName(kind, i) +
                     ChromWriteSuffix(written);
}

// Methods 3-5: the position of methane when it is the calibration's main
// component; -1 when the main component is another, -10 when there is none.
void FillMethaneIndex(TYPE_DATA_ALL_DLL* record, TYPE_DATA_CHROM_DLL& r) {
  if (!CurrentMethodIn({3, 4, 5})) return;
  r.MethaneIndex = -10;
  const int32_t main = ChromFile.Result().iMainBlock;
  if (main < 0) return;
  r.MethaneIndex = -1;
  const int count = r.CompCount;
  for (int i = 0; i < count; ++i) {
    CHROM_COMP c;
    if (!ChromFile.Comp(i, c) || c.iBlock != main) continue;
    if (NameMatchesEntry(record, FieldText(r.CompName[i]), 0)) {
      r.MethaneIndex = i;
      return;
    }
  }
}

// Position in `r` of the component that record 0's `name` names: the same
// name without regard to case, else a name of the same reference entry
// (a synonym); -1 when none.
int MatchingPosition(const TYPE_DATA_ALL_DLL* record, const TYPE_DATA_CHROM_DLL& r, std::string_view name) {
  const int32_t stored = r.CompCount;
  const int count = std::clamp<int32_t>(stored, 0, kMaxComponents);
  for (int k = 0; k < count; ++k)
    if (Cp1251EqualNoCase(FieldText(r.CompName[k]), name)) return k;
  const int entry = FirstMatchingEntry(record, name);
  if (entry < 0) return -1;
  for (int k = 0; k < count; ++k)
    if (FirstMatchingEntry(record, FieldText(r.CompName[k])) == entry) return k;
  return -1;
}

}  // namespace

// Second pass, chromatogram i: one input record.
bool BuildInputRecord(TYPE_DATA_ALL_DLL* record, TOperationKind kind, int i, int waterEntry, HeaderTexts& texts) {
  if (!ReadChromFile(OperationChromPath(kind, i))) {
    LastErrorText = UnreadableChromMessage(kind, i);
    if (ChromReadHeld()) NoteOperationChromHeld(OperationChromPath(kind, i), ChromFile.Hold());
    AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
    return false;
  }
  // A file torn by a write-back cut off under another of its names: not an
  // analysis, and nothing goes into it (its undo record may still mend it).
  if (!ChromImageIsWhole(ChromFile)) {
    NoteOperationChromKept(OperationChromPath(kind, i), OperationChromOutcome::Keep::NotAnalysis);
    FreeChromFile();
    LastErrorText = UnreadableChromMessage(kind, i);
    AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
    return false;
  }
  const INFORM_CHROM& h = ChromFile.Header();
  texts.sample = FieldText(h.szSample);
  texts.place = FieldText(h.szPlace);
  texts.condition3 = FieldText(h.szCondition3).substr(0, 99);
  texts.condition4 = FieldText(h.szCondition4);
  OperatorName = FieldText(h.szOperator);
  texts.numPasport = h.iNumPasport;
  texts.numPasportChrom = h.iNumPasport;
  if (CurrentMethodIndex() == 7) {
    const bool passport = CurrentChromState != nullptr &&
                          (CurrentChromState->PrintPasport || CurrentChromState->AutoPrintPasport);
    texts.numPasport = passport ? h.iNumPasport7 : -1;
  }
  const CHROM_RESULT result = ChromFile.Result();
  const GasTypeRule rule = GasTypeOf(CurrentMethodIndex());
  if (result.bCalcGroup != 2 || result.bGasType != rule.gasType) {
    LastErrorText = W("Тип расчета метода хроматограммы ") + ChromMessageName(kind, i) + W(rule.ending);
    AddErrorBits(rule.bits, rule.bits);
    return false;
  }
  const int32_t compCount = h.iCompCount;
  if (compCount >= kMaxComponents) {
    LastErrorText = UnreadableChromMessage(kind, i);
    AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
    return false;
  }
  auto r = std::make_unique<TYPE_DATA_CHROM_DLL>();
  std::memset(r.get(), 0, sizeof *r);
  LastErrorText = W("Нет градуировки у компонентов: ");
  r->CompCount = compCount + 1 > 0 ? compCount + 1 : 0;
  double sum = 0;
  bool missingCalib = false;
  int missingNames = 0;
  for (int c = 0; c < r->CompCount; ++c) {
    if (!FillComponent(kind, c, *r, sum, missingCalib, missingNames)) {
      LastErrorText = UnreadableChromMessage(kind, i);
      AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
      return false;
    }
  }
  if (missingCalib) return false;
  if (sum == 0) {
    LastErrorText = W("Сумма концентраций компонентов равна 0");
    AddErrorBits(kErrorBitZeroSum, kErrorBitZeroSum);
    return false;
  }
  const int count = r->CompCount;
  if (CurrentMethodIn({0, 1, 6, 8})) {
    for (int c = 0; c < count; ++c) r->ConcNorm[c] = r->ConcNorm[c] * 100 / sum;
  }
  if (CurrentMethodIndex() == 2) FillButaneFactors(record, *r);
  FillExtras(record, kind, i, *r, waterEntry);
  FillMethaneIndex(record, *r);
  record->StreamIn->WriteRecord(*r);
  FreeChromFile();
  return true;
}

// Puts the components of record `i` in the order of record 0, so that every
// later step (checks, averaging) takes position p of each record as the same
// component. A record whose components do not all pair with record 0's is
// left as it is: the input checks report it.
void OrderLikeFirstRecord(TYPE_DATA_ALL_DLL* record, int i) {
  const TYPE_DATA_CHROM_DLL* first = InputRecord(record, 0);
  TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
  const int32_t count = first->CompCount;
  if (count <= 0 || count > kMaxComponents || r->CompCount != count) return;
  std::array<int, kMaxComponents> from{};
  std::array<bool, kMaxComponents> taken{};
  for (int p = 0; p < count; ++p) {
    const int k = MatchingPosition(record, *r, FieldText(first->CompName[p]));
    if (k < 0 || taken[static_cast<std::size_t>(k)]) return;
    taken[static_cast<std::size_t>(k)] = true;
    from[static_cast<std::size_t>(p)] = k;
  }
  auto old = std::make_unique<TYPE_DATA_CHROM_DLL>();
  std::memcpy(old.get(), r, sizeof *r);
  for (int p = 0; p < count; ++p) {
    const int k = from[static_cast<std::size_t>(p)];
    std::memcpy(r->CompName[p], old->CompName[k], sizeof r->CompName[p]);
    r->Conc[p] = old->Conc[k];
    r->ConcNorm[p] = old->ConcNorm[k];
    r->GradCount[p] = old->GradCount[k];
    for (int g = 0; g < kMaxGradPoints; ++g) {
      r->GradPointMeas[g][p] = old->GradPointMeas[g][k];
      r->GradPointCert[g][p] = old->GradPointCert[g][k];
    }
    r->PeakResponse[p] = old->PeakResponse[k];
    r->GradFactor[p] = old->GradFactor[k];
    r->GradCoef[p] = old->GradCoef[k];
    r->GradConc[p] = old->GradConc[k];
    if (old->MethaneIndex == k) r->MethaneIndex = p;
  }
}

const std::string& WaterWriteBackFailure() { return WaterFailure(); }

void ClearWaterWriteBackFailure() { WaterFailure().clear(); }

}  // namespace vestra
