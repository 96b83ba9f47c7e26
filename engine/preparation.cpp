#include "engine/preparation.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/compprop.h"
#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "engine/chromfile.h"
#include "engine/globals.h"
#include "engine/inputchecks.h"
#include "engine/mixload.h"
#include "engine/protocol.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

constexpr int kNameSize = 51;  // TYPE_DATA_CHROM_DLL component names

std::string& WaterFailure() {
  static std::string text;
  return text;
}

int Method() { return static_cast<int>(CurrentMethod); }
bool IsMethod(std::initializer_list<int> methods) {
  return std::find(methods.begin(), methods.end(), Method()) != methods.end();
}

// A failure: nothing stays open, the message is shown once (window run).
bool Fail() {
  FreeChromFile();
  LoadMixFile(kMixClose, 0);
  ShowErrorMessage(LastErrorText);
  return false;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// A path stored in a settings or chromatogram field (Windows-1251) as a
// name on disk.
std::string StoredPath(const char* field, std::size_t size) { return Cp1251ToUtf8(FieldText(field, size)); }
template <std::size_t N>
std::string StoredPath(const char (&field)[N]) { return StoredPath(field, N); }

// A path on disk as messages show it.
std::string MessagePath(const std::string& path) { return Utf8ToCp1251(path); }

ChromList ListOf(TOperationKind kind) {
  switch (kind) {
    case TOperationKind::op_GRAD: return ChromList::Grad;
    case TOperationKind::op_ACCURACY: return ChromList::Accuracy;
    case TOperationKind::op_CONTROL: return ChromList::Control;
    case TOperationKind::op_STABGRAD: return ChromList::StabGrad;
    default: return ChromList::Calc;
  }
}

// The tab's saved selection: count (kept within the ten slots), indices and folder.
struct TabSelection {
  int32_t count = 0;
  int32_t index[kSavedSelections] = {};
  std::string folder;
};

TabSelection SelectionOf(TOperationKind kind) {
  TabSelection t;
  const SYSSTATE_CHROM* s = CurrentChromState;
  if (s == nullptr) return t;
  // Offsets of the tab's fields: the settings record is packed, its arrays
  // are copied out, never referenced.
  auto take = [&](int32_t count, std::size_t selOffset, const char (&folder)[260]) {
    t.count = std::clamp<int32_t>(count, 0, kSavedSelections);
    std::memcpy(t.index, reinterpret_cast<const char*>(s) + selOffset, sizeof t.index);
    t.folder = StoredPath(folder);
  };
  switch (kind) {
    case TOperationKind::op_CALC:
      take(s->SelCountCalc, offsetof(SYSSTATE_CHROM, SelCalc), s->FolderCalc);
      break;
    case TOperationKind::op_GRAD:
      take(s->SelCountGrad, offsetof(SYSSTATE_CHROM, SelGrad), s->FolderGrad);
      break;
    case TOperationKind::op_ACCURACY:
      take(s->SelCountAccuracy, offsetof(SYSSTATE_CHROM, SelAccuracy), s->FolderAccuracy);
      break;
    case TOperationKind::op_CONTROL:
      take(s->SelCountControl, offsetof(SYSSTATE_CHROM, SelControl), s->FolderControl);
      break;
    case TOperationKind::op_STABGRAD:
      take(s->SelCountStabGrad, offsetof(SYSSTATE_CHROM, SelStabGrad), s->FolderStabGrad);
      break;
  }
  return t;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  return folder + "/" + name;
}

// Step 1: the operation's settings.
void FillSettings(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  const SYSSTATE_CHROM* s = CurrentChromState;
  int32_t digits = 4;
  if (s != nullptr) {
    switch (kind) {
      case TOperationKind::op_CALC: if (s->DigitCalc) digits = s->NumDigitCalc; break;
      case TOperationKind::op_GRAD: if (s->DigitGrad) digits = s->NumDigitGrad; break;
      case TOperationKind::op_ACCURACY: if (s->DigitAccuracy) digits = s->NumDigitAccuracy; break;
      case TOperationKind::op_CONTROL: if (s->DigitControl) digits = s->NumDigitControl; break;
      case TOperationKind::op_STABGRAD: if (s->DigitStabGrad) digits = s->NumDigitStabGrad; break;
    }
  }
  record->NumDigit = digits;
  record->DigitNoGost = GeneralState != nullptr ? GeneralState->DigitNoGost : 0;
  record->LibCount = kLibCount;
  record->CompProperty = ComponentTable;
  record->SingleAnalysis = SingleAnalysisMode;
  record->Coef084 = s != nullptr ? s->Coef : 0;
  record->Synonyms = SynonymTable();
}

std::string UnreadableMessage(TOperationKind kind, int i) {
  return W("Ошибка чтения файла хроматограммы ") + ChromMessageName(kind, i);
}

// What the first pass keeps.
struct FirstPass {
  std::string firstMixFile;  // szMixFile of the first chromatogram (Windows-1251)
};

// Step 3: methane identification and the gas-mixture names of the calibrations.
bool RunFirstPass(TOperationKind kind, int n, FirstPass& out) {
  bool methaneMissing = false;
  bool mixProblem = false;
  const std::string notGiven = W(", не задан файл поверочной газовой смеси");
  bool firstRead = false;
  for (int i = 0; i < n; ++i) {
    // An unreadable chromatogram is reported by the second pass.
    if (!ReadChromFile(OperationChromPath(kind, i))) continue;
    const INFORM_CHROM& h = ChromFile.Header();
    ChromModelCode = h.bModel;
    if (i < kAnalysisTimes) ChromAnalysisTimes[i] = h.dtAnalysis;
    if (h.iCompCount < 0) {
      methaneMissing = true;
      if (LastErrorText.empty()) LastErrorText = W("В хроматограмме не идентифицирован метан");
      AddErrorBits(kErrorBitMethane, kErrorBitMethane);
    }
    const CHROM_RESULT result = ChromFile.Result();
    const std::string m = FieldText(result.szMixFile);
    if (i == 0) {
      firstRead = true;
      out.firstMixFile = m;
      if (m.empty() && IsMethod({3, 4, 5})) {
        mixProblem = true;
        if (LastErrorText.empty()) LastErrorText = W("В хроматограмме не задан файл поверочной газовой смеси");
        else LastErrorText += notGiven;
        AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
      }
    } else if (firstRead && m != out.firstMixFile && !mixProblem) {
      // Without the first chromatogram there is nothing to compare with.
      mixProblem = true;
      LastErrorText = W("В хроматограммах разные файлы поверочной газовой смеси - ") +
                      FileNameOfPath(out.firstMixFile) + W(" и ") + FileNameOfPath(m);
      if (m.empty()) LastErrorText += notGiven;
      AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
    }
    FreeChromFile();
  }
  const bool firstGrad = kind == TOperationKind::op_CONTROL && IsMethod({3, 4, 5});
  if (methaneMissing || (mixProblem && !firstGrad)) return false;
  if (n > 0 && !firstRead) {
    // The gas mixture of a calibration is named by its first chromatogram:
    // when that one cannot be read, say so rather than blame the mixture.
    LastErrorText = UnreadableMessage(kind, 0);
    AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
    return false;
  }
  return true;
}

// Reads one gas mixture named by a setting (no error bits): empty, missing
// and unreadable files fail with their messages.
bool LoadNamedMixture(const std::string& path, TYPE_DATA_MIX_DLL* mix) {
  if (path.empty()) {
    LastErrorText = W("Не задан файл поверочной газовой смеси");
    return false;
  }
  if (!FileExists(path)) {
    LastErrorText = W("Не найден файл поверочной газовой смеси ") + MessagePath(path);
    return false;
  }
  if (!ReadMixture(path, *mix)) {
    LastErrorText = W("Ошибка чтения файла поверочной газовой смеси ") + MessagePath(path);
    return false;
  }
  return true;
}

// Step 4: the gas mixtures of the operation.
bool LoadMixtures(TYPE_DATA_ALL_DLL* record, TOperationKind kind, const FirstPass& first) {
  const SYSSTATE_CHROM* s = CurrentChromState;
  const int k = static_cast<int>(kind);
  const bool control8 = kind == TOperationKind::op_CONTROL && Method() == 8;
  const bool grad = kind == TOperationKind::op_GRAD && IsMethod({2, 3, 4, 5, 9});
  if (k == 1 || k == 2 || control8) MixFileName.clear();
  std::string path;
  if (kind == TOperationKind::op_ACCURACY || control8) {
    path = s ? StoredPath(kind == TOperationKind::op_ACCURACY ? s->ControlFile : s->Control2File) : std::string();
    if (path.empty()) {
      LastErrorText = W("Не задан файл поверочной газовой смеси");
      return false;
    }
    if (!FileExists(path)) {
      LastErrorText = W("Не найден файл поверочной газовой смеси ") + MessagePath(path);
      return false;
    }
  } else if (grad) {
    const bool mixFileOn = s != nullptr && s->MixFileOn != 0;
    const std::string fallback = s ? StoredPath(s->MixFile) : std::string();
    path = Cp1251ToUtf8(first.firstMixFile);
    if (path.empty() && mixFileOn) path = fallback;
    if (path.empty()) {
      LastErrorText = W("Не задан файл поверочной газовой смеси");
      AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
      return false;
    }
    if (!FileExists(path) && mixFileOn) {
      path = fallback;
      if (!FileExists(path)) {
        LastErrorText = W("Не найден файл поверочной газовой смеси ") + MessagePath(path);
        AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
        return false;
      }
    }
  }
  if (!path.empty()) {
    MixFileName = path;
    if (!ReadMixture(path, *record->MixData1)) {
      LastErrorText = W("Ошибка чтения файла поверочной газовой смеси ") + MessagePath(path);
      AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
      return false;
    }
  }
  if (kind == TOperationKind::op_CONTROL && IsMethod({3, 4, 5})) {
    const std::string mix1 = s ? StoredPath(s->Mix1File) : std::string();
    const std::string mix2 = s ? StoredPath(s->Mix2File) : std::string();
    if (mix1.empty() || mix2.empty()) {
      LastErrorText = W("Не задан файл поверочной газовой смеси");
      return false;
    }
    for (const std::string* p : {&mix1, &mix2}) {
      if (!FileExists(*p)) {
        LastErrorText = W("Не найден файл поверочной газовой смеси ") + MessagePath(*p);
        return false;
      }
    }
    return LoadNamedMixture(mix1, record->MixData1) && LoadNamedMixture(mix2, record->MixData2);
  }
  if (kind == TOperationKind::op_STABGRAD) {
    return LoadNamedMixture(s ? StoredPath(s->StabMixFile) : std::string(), record->MixData1);
  }
  return true;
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

// What the second pass keeps of the last chromatogram read.
struct HeaderTexts {
  std::string sample, place, condition3, condition4;
  int32_t numPasport = 0;
  int32_t numPasportChrom = 0;
};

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
  const int method = Method();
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
    if (IsMethod({0, 1, 2, 6})) {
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
  if (IsMethod({0, 1, 2, 6})) {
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
  if (IsMethod({3, 4, 5, 9}) && points > 0) r.GradConc[i] = last.dConc;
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
  if (IsMethod({8, 9})) {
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
  if (replaced && !WriteChromFile(false)) {
    WaterFailure() = W("Ошибка записи влагосодержания в хроматограмму ") + ChromMessageName(kind, i);
  }
}

// Methods 3-5: the position of methane when it is the calibration's main
// component; -1 when the main component is another, -10 when there is none.
void FillMethaneIndex(TYPE_DATA_ALL_DLL* record, TYPE_DATA_CHROM_DLL& r) {
  if (!IsMethod({3, 4, 5})) return;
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

// Step 5 for chromatogram i: one input record.
bool BuildInputRecord(TYPE_DATA_ALL_DLL* record, TOperationKind kind, int i, int waterEntry, HeaderTexts& texts) {
  if (!ReadChromFile(OperationChromPath(kind, i))) {
    LastErrorText = UnreadableMessage(kind, i);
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
  if (Method() == 7) {
    const bool passport = CurrentChromState != nullptr &&
                          (CurrentChromState->PrintPasport || CurrentChromState->AutoPrintPasport);
    texts.numPasport = passport ? h.iNumPasport7 : -1;
  }
  const CHROM_RESULT result = ChromFile.Result();
  const GasTypeRule rule = GasTypeOf(Method());
  if (result.bCalcGroup != 2 || result.bGasType != rule.gasType) {
    LastErrorText = W("Тип расчета метода хроматограммы ") + ChromMessageName(kind, i) + W(rule.ending);
    AddErrorBits(rule.bits, rule.bits);
    return false;
  }
  const int32_t compCount = h.iCompCount;
  if (compCount >= kMaxComponents) {
    LastErrorText = UnreadableMessage(kind, i);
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
      LastErrorText = UnreadableMessage(kind, i);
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
  if (IsMethod({0, 1, 6, 8})) {
    for (int c = 0; c < count; ++c) r->ConcNorm[c] = r->ConcNorm[c] * 100 / sum;
  }
  if (Method() == 2) FillButaneFactors(record, *r);
  FillExtras(record, kind, i, *r, waterEntry);
  FillMethaneIndex(record, *r);
  record->StreamIn->WriteRecord(*r);
  FreeChromFile();
  return true;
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

}  // namespace

const std::string& WaterWriteBackFailure() { return WaterFailure(); }

char (*SynonymTable())[kSynonymSize] {
  static char table[kLibCount][kSynonymSize];
  for (int k = 0; k < kLibCount; ++k) {
    SetFieldText(table[k], k < static_cast<int>(SynonymList.size()) ? std::string_view(SynonymList[k]).substr(0, 24)
                                                                       : std::string_view());
  }
  return table;
}

int OperationChromCount(TOperationKind kind) {
  if (AutomaticRun) {
    if (kind == TOperationKind::op_GRAD) return 3;
    return (SingleAnalysisMode || Method() == 9) ? 1 : 2;
  }
  return SelectionOf(kind).count;
}

std::string OperationChromPath(TOperationKind kind, int i) {
  if (AutomaticRun) return i >= 0 && i < kRunFiles ? RunChromNames[i] : std::string();
  const TabSelection t = SelectionOf(kind);
  if (i < 0 || i >= t.count) return {};
  const int32_t index = t.index[i];
  const ChromList list = ListOf(kind);
  if (index < 0 || index >= Shell().ChromListCount(list)) return {};
  const std::string caption = Shell().ChromListCaption(list, index);
  if (caption.size() < 2) return {};
  return JoinPath(t.folder, caption.substr(1));
}

std::string ChromMessageName(TOperationKind kind, int i) {
  return Utf8ToCp1251(FileNameOfPath(OperationChromPath(kind, i)));
}

bool PrepareDataAllDll(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  WaterFailure().clear();
  FillSettings(record, kind);
  const int waterEntry = ReferenceEntryNamed(record, W("Вода"));
  const int n = std::min(OperationChromCount(kind), kAnalysisTimes);
  FirstPass first;
  if (!RunFirstPass(kind, n, first)) return Fail();
  if (!LoadMixtures(record, kind, first)) return Fail();
  record->StreamIn->Clear();
  HeaderTexts texts;
  for (int i = 0; i < n; ++i) {
    if (!BuildInputRecord(record, kind, i, waterEntry, texts)) return Fail();
  }
  for (int i = 1; i < InputRecordCount(record); ++i) OrderLikeFirstRecord(record, i);
  SetFieldText(record->Sample, texts.sample);
  SetFieldText(record->Place, texts.place);
  SetFieldText(record->Condition3, texts.condition3);
  SetFieldText(record->Condition4, texts.condition4);
  record->NumPasport = texts.numPasport;
  record->NumPasportChrom = texts.numPasportChrom;
  if (!CheckComponents(record, kind) || !CheckMixConcentrations(record, kind) ||
      !CheckSumOfFractions(record, kind)) {
    return Fail();
  }
  CorrectNitrogenForAir(record);
  AppendExtraComponents(record);
  if (!CheckMainComponent(record, kind)) return Fail();
  // Every check words its message before it looks; a check that passes
  // leaves that text behind. A prepared operation has no error to report
  // (the automatic run stores this text in the data system's block).
  LastErrorText.clear();
  return true;
}

}  // namespace vestra
