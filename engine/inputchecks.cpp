/*
 * Checks and corrects the input records of a work record before calculation. The records are
 * fixed-size TYPE_DATA_CHROM_DLL blocks in StreamIn and are rewritten in place. Record 0 is the
 * pattern that every other record must match. CheckComponents chains the checks; each one puts its
 * message head into LastErrorText and then gathers the offending names with a NameCollector. On
 * success CheckComponents leaves LibIndex, the Pos* special positions and MixIndex filled. The
 * later corrections depend on those values: nitrogen for air, appending the extra list, and
 * methane by difference.
 */
#include "engine/inputchecks.h"

#include <algorithm>
#include <string>

#include "common/compprop.h"
#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "engine/globals.h"
#include "engine/preparation.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

bool IsMethod3To5() { return CurrentMethodIn({3, 4, 5}); }

// Counts of a record, limited to its arrays.
int CompCountOf(const TYPE_DATA_CHROM_DLL* r) {
  // Clamping keeps a damaged count from indexing past the arrays; a negative count reads as 0.
  int32_t n = r->CompCount;
  return std::clamp<int32_t>(n, 0, kMaxComponents);
}
int ExtraCountOf(const TYPE_DATA_CHROM_DLL* r) {
  int32_t n = r->ExtraCount;
  return std::clamp<int32_t>(n, 0, kMaxExtra);
}
int AddedCountOf(const TYPE_DATA_CHROM_DLL* r) {
  int32_t n = r->AddedCount;
  // Added positions sit at the end of the component list, read as CompCount - AddedCount onward,
  // so the count is capped by the component count as well as by the extra capacity.
  return std::clamp<int32_t>(n, 0, std::min(kMaxExtra, CompCountOf(r)));
}
int MixCountOf(const TYPE_DATA_MIX_DLL* m) {
  // A null mixture counts as empty, so every loop over it does nothing.
  if (m == nullptr) return 0;
  int32_t n = m->MixCount;
  return std::clamp<int32_t>(n, 0, kMaxComponents);
}

std::string CompNameOf(const TYPE_DATA_CHROM_DLL* r, int i) { return FieldText(r->CompName[i]); }
std::string ExtraNameOf(const TYPE_DATA_CHROM_DLL* r, int i) { return FieldText(r->ExtraName[i]); }
std::string MixNameOf(const TYPE_DATA_MIX_DLL* m, int i) { return FieldText(m->MixName[i]); }

int LibCountOf(const TYPE_DATA_ALL_DLL* record) {
  int32_t n = record->LibCount;
  // Without CompProperty the table counts as empty, so every lookup yields false or -1.
  return record->CompProperty == nullptr ? 0 : std::clamp<int32_t>(n, 0, kLibCount);
}

std::string EntryName(const TYPE_DATA_ALL_DLL* record, int j) {
  return FieldText(record->CompProperty[j].Name);
}

// Builds a message: a fixed beginning already in LastErrorText, then the
// first name, then every further name after " ,".
class NameCollector {
 public:
  void Add(std::string_view name) {
    // The first name gets no separator, so adding "A" then "B" gives "A ,B" after the message
    // head.
    if (count_++ > 0) LastErrorText += " ,";
    LastErrorText += name;
  }
  bool Any() const { return count_ > 0; }

 private:
  int count_ = 0;
};

// Searches only the record's own components, not its extra list, comparing without regard to case.
bool HasName(const TYPE_DATA_CHROM_DLL* r, std::string_view name) {
  for (int i = 0; i < CompCountOf(r); ++i) {
    if (Cp1251EqualNoCase(CompNameOf(r, i), name)) return true;
  }
  return false;
}

bool HasExtraName(const TYPE_DATA_CHROM_DLL* r, std::string_view name) {
  for (int i = 0; i < ExtraCountOf(r); ++i) {
    if (Cp1251EqualNoCase(ExtraNameOf(r, i), name)) return true;
  }
  return false;
}

// Methods 3-5 take methane by difference: in calibration, quality and first
// calibration control it needs no certified value in the gas mixture.
bool MethaneExempt(TOperationKind kind, const TYPE_DATA_CHROM_DLL* r0, int position) {
  const bool control = kind == TOperationKind::op_GRAD || kind == TOperationKind::op_ACCURACY ||
                       kind == TOperationKind::op_CONTROL;
  // A failed MethaneIndex is -1 or -10 and never equals a position of 0 or more, so a record
  // without methane exempts nothing.
  return IsMethod3To5() && control && position == r0->MethaneIndex;
}

// The first component of `mix` whose name matches a reference entry that
// `name` matches (entries in table order), or -1.
int FindInMixture(const TYPE_DATA_ALL_DLL* record, const TYPE_DATA_MIX_DLL* mix, std::string_view name) {
  // Entries are tried in table order, and the first entry that has any mixture component wins. For
  // example, if the name matches entries 3 and 7 and the mixture holds only a name of entry 7, the
  // result is that component.
  for (int j = 0; j < LibCountOf(record); ++j) {
    if (!NameMatchesEntry(record, name, j)) continue;
    for (int c = 0; c < MixCountOf(mix); ++c) {
      if (NameMatchesEntry(record, MixNameOf(mix, c), j)) return c;
    }
  }
  return -1;
}

// Oversized analyses never reach the position arrays of the work record.
bool CheckSizes(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  for (int i = 0; i < InputRecordCount(record); ++i) {
    const TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
    int32_t comps = r->CompCount;
    int32_t extras = r->ExtraCount;
    int32_t added = r->AddedCount;
    // The sum is taken in 64 bits so that it cannot overflow. Keeping own plus extra positions
    // within kMaxComponents keeps the LibIndex offsets own + k that CheckReferenceEntries writes
    // below kMaxComponents.
    if (comps < 0 || extras < 0 || added < 0 || comps > kMaxComponents || extras > kMaxExtra ||
        int64_t{comps} + extras > kMaxComponents) {
      LastErrorText = W("Ошибка чтения файла хроматограммы ") + ChromMessageName(kind, i);
      AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
      return false;
    }
  }
  return true;
}

bool CheckCounts(TYPE_DATA_ALL_DLL* record) {
  // The head is set before the loop so that a failure finds it in place; on success it stays until
  // a later check replaces it.
  LastErrorText = W("Неоднородный компонентный состав в хроматограммах");
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  // Each record is compared with record 0, so a single record passes.
  for (int i = 1; i < InputRecordCount(record); ++i) {
    const TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
    if (CompCountOf(r) != CompCountOf(r0) || ExtraCountOf(r) != ExtraCountOf(r0)) {
      AddErrorBits(kErrorBitComposition, kErrorBitComposition);
      return false;
    }
  }
  return true;
}

bool CheckNames(TYPE_DATA_ALL_DLL* record, NameCollector& names) {
  LastErrorText = W("Неоднородный компонентный состав: ");
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  for (int j = 0; j < CompCountOf(r0); ++j) {
    for (int i = 1; i < InputRecordCount(record); ++i) {
      // A name is added once for each record that lacks it. With three records and the name
      // missing from records 1 and 2, it is listed twice.
      if (!HasName(InputRecord(record, i), CompNameOf(r0, j))) names.Add(CompNameOf(r0, j));
    }
  }
  if (!names.Any()) return true;
  AddErrorBits(kErrorBitComposition, kErrorBitComposition);
  return false;
}

bool CheckTwoMixtures(const TYPE_DATA_ALL_DLL* record, NameCollector& names) {
  LastErrorText = W("Неоднородный компонентный состав ПГС");
  // Differing counts fail with the bare message and no names.
  if (MixCountOf(record->MixData1) != MixCountOf(record->MixData2)) {
    AddErrorBits(kErrorBitComposition, kErrorBitComposition);
    return false;
  }
  LastErrorText = W("Неоднородный компонентный состав ПГС: ");
  // The mixtures are compared position by position, so the same components in a different order
  // fail.
  for (int e = 0; e < MixCountOf(record->MixData1); ++e) {
    if (!Cp1251EqualNoCase(MixNameOf(record->MixData1, e), MixNameOf(record->MixData2, e))) {
      names.Add(MixNameOf(record->MixData1, e));
    }
  }
  if (!names.Any()) return true;
  AddErrorBits(kErrorBitComposition, kErrorBitComposition);
  return false;
}

// Sets no message head of its own. The names follow the head left by CheckNames, or by
// CheckTwoMixtures in first calibration control.
bool CheckExtraNames(TYPE_DATA_ALL_DLL* record, NameCollector& names) {
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  for (int j = 0; j < ExtraCountOf(r0); ++j) {
    for (int i = 1; i < InputRecordCount(record); ++i) {
      // As in CheckNames, a name is listed once per record that lacks it.
      if (!HasExtraName(InputRecord(record, i), ExtraNameOf(r0, j))) names.Add(ExtraNameOf(r0, j));
    }
  }
  if (!names.Any()) return true;
  AddErrorBits(kErrorBitComposition, kErrorBitComposition);
  return false;
}

// Sets the position of a special component when entry j is one of them.
void NoteSpecialPosition(TYPE_DATA_ALL_DLL* record, int j, int p) {
  static const std::string kH2S = W("Сульфид водорода"), kH2O = W("Вода"), kO2 = W("Кислород"),
                           kCH3SH = W("Метантиол"), kCO2 = W("Диоксид углерода"), kN2 = W("Азот");
  const std::string name = EntryName(record, j);
  // Comparison goes in chain order and stops at the first special name that matches.
  if (Cp1251EqualNoCase(name, kH2S)) record->PosH2S = p;
  else if (Cp1251EqualNoCase(name, kH2O)) record->PosH2O = p;
  else if (Cp1251EqualNoCase(name, kO2)) record->PosO2 = p;
  else if (Cp1251EqualNoCase(name, kCH3SH)) record->PosCH3SH = p;
  else if (Cp1251EqualNoCase(name, kCO2)) record->PosCO2 = p;
  else if (Cp1251EqualNoCase(name, kN2)) record->PosN2 = p;
}

bool CheckReferenceEntries(TYPE_DATA_ALL_DLL* record) {
  LastErrorText = W("Отсутствуют в справочных данных компоненты : ");
  // The positions are reset to -1, meaning absent, so values from an earlier work record do not
  // linger.
  record->PosH2S = record->PosH2O = record->PosO2 = -1;
  record->PosCH3SH = record->PosCO2 = record->PosN2 = -1;
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  NameCollector names;
  for (int p = 0; p < CompCountOf(r0); ++p) {
    // A component with no entry is collected and skipped, which leaves its LibIndex untouched.
    int j = FirstMatchingEntry(record, CompNameOf(r0, p));
    if (j < 0) {
      names.Add(CompNameOf(r0, p));
      continue;
    }
    record->LibIndex[p] = j;
    NoteSpecialPosition(record, j, p);
  }
  // A failure among the own components returns before the extras are looked at, so the message
  // lists only own names.
  if (names.Any()) {
    AddErrorBits(kErrorBitNotInReference, kErrorBitNotInReference);
    return false;
  }
  const int own = CompCountOf(r0);
  for (int k = 0; k < ExtraCountOf(r0); ++k) {
    int j = FirstMatchingEntry(record, ExtraNameOf(r0, k));
    // For method index 2 an extra without an entry is accepted, and -1 goes into LibIndex.
    // CorrectNitrogenForAir skips such positions.
    if (j >= 0 || CurrentMethodIndex() == 2) {
      // The extras' entries sit behind the own components at own + k. AppendExtraComponents reads
      // them back from there.
      record->LibIndex[own + k] = j;
    } else {
      names.Add(ExtraNameOf(r0, k));
    }
  }
  if (!names.Any()) return true;
  AddErrorBits(kErrorBitNotInReference, kErrorBitNotInReference);
  return false;
}

// Every component of `mix` must be in the reference table.
bool CheckMixtureInReference(const TYPE_DATA_ALL_DLL* record, const TYPE_DATA_MIX_DLL* mix, int32_t bits) {
  LastErrorText = W("Отсутствуют в справочных данных компоненты ПГС: ");
  NameCollector names;
  for (int c = 0; c < MixCountOf(mix); ++c) {
    if (FirstMatchingEntry(record, MixNameOf(mix, c)) < 0) names.Add(MixNameOf(mix, c));
  }
  if (!names.Any()) return true;
  // Callers pass bits 0 for the second mixture and for stability control; then only LastErrorText
  // and the false result report the failure.
  AddErrorBits(bits, bits);
  return false;
}

// Every component of record 0 must be in `mix` (methane exempt where the
// method takes it by difference). Sets MixIndex when asked.
bool CheckComponentsInMixture(TYPE_DATA_ALL_DLL* record, TOperationKind kind, const TYPE_DATA_MIX_DLL* mix,
                              bool setMixIndex, int32_t bits) {
  LastErrorText = W("Отсутствуют компоненты в ПГС: ");
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  if (setMixIndex) {
    // All kMaxComponents slots are reset, not just the counted ones. A methane position exempted
    // below keeps -1.
    for (int p = 0; p < kMaxComponents; ++p) record->MixIndex[p] = -1;
  }
  NameCollector names;
  for (int p = 0; p < CompCountOf(r0); ++p) {
    int c = FindInMixture(record, mix, CompNameOf(r0, p));
    if (c >= 0) {
      if (setMixIndex) record->MixIndex[p] = c;
    } else if (!MethaneExempt(kind, r0, p)) {
      names.Add(CompNameOf(r0, p));
    }
  }
  if (!names.Any()) return true;
  AddErrorBits(bits, bits);
  return false;
}

// Whether the operation compares the analyses with the certified values of
// its first gas mixture: quality control, and calibration control of
// methods 2 to 5 and 9.
bool UsesCertifiedMixture(TOperationKind kind) {
  return kind == TOperationKind::op_ACCURACY ||
         (kind == TOperationKind::op_GRAD && CurrentMethodIn({2, 3, 4, 5, 9}));
}

// Whether the operation checks that its first gas mixture holds every
// component of the analyses.
bool ChecksMixtureCoversComponents(TOperationKind kind) {
  switch (kind) {
    case TOperationKind::op_ACCURACY:
    case TOperationKind::op_STABGRAD:
      return true;
    case TOperationKind::op_GRAD:
      // Calibration control covers the mixture for methods 2 to 5 and 9, and first calibration
      // control for methods 3 to 5 and 8.
      return CurrentMethodIn({2, 3, 4, 5, 9});
    case TOperationKind::op_CONTROL:
      return CurrentMethodIn({3, 4, 5, 8});
    default:
      return false;
  }
}

// Control of methods 3 to 5 is the case that compares two gas mixtures.
bool IsFirstGrad(TOperationKind kind) { return kind == TOperationKind::op_CONTROL && IsMethod3To5(); }

// Names one zero certified fraction per matching mixture component of each
// position of record 0; returns through `names`.
void CollectZeroFractions(TYPE_DATA_ALL_DLL* record, TOperationKind kind, const TYPE_DATA_MIX_DLL* mix,
                          NameCollector& names, bool setBits) {
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  for (int s = 0; s < CompCountOf(r0); ++s) {
    const std::string name = CompNameOf(r0, s);
    bool nextPosition = false;
    // Each position stops at the first mixture component with a non-zero fraction, or when methane
    // is exempt. Every zero-fraction match before that is named. For example, matches at p = 2
    // with 0 and p = 5 with 0.3 name p = 2 and then stop.
    for (int j = 0; j < LibCountOf(record) && !nextPosition; ++j) {
      if (!NameMatchesEntry(record, name, j)) continue;
      for (int p = 0; p < MixCountOf(mix) && !nextPosition; ++p) {
        if (!NameMatchesEntry(record, MixNameOf(mix, p), j)) continue;
        if (mix->MixConc[p] != 0 || MethaneExempt(kind, r0, s)) {
          nextPosition = true;
          continue;
        }
        names.Add(MixNameOf(mix, p));
        // Only the first mixture sets bits; zeros in the second are only named.
        if (setBits) AddErrorBits(kCalcBitMixConcentration, kGradBitMixConcentration);
      }
    }
  }
}

}  // namespace

bool NameMatchesEntry(const TYPE_DATA_ALL_DLL* record, std::string_view name, int j) {
  // An out-of-range j gives false, including the -1 of a failed lookup, so AppendExtraComponents
  // can pass ReferenceEntryNamed results unchecked.
  if (j < 0 || j >= LibCountOf(record)) return false;
  if (Cp1251EqualNoCase(name, EntryName(record, j))) return true;
  // The synonym is compared only when the synonym table is present, read up to kSynonymSize.
  return record->Synonyms != nullptr && Cp1251EqualNoCase(name, FieldText(record->Synonyms[j], kSynonymSize));
}

int FirstMatchingEntry(const TYPE_DATA_ALL_DLL* record, std::string_view name) {
  for (int j = 0; j < LibCountOf(record); ++j) {
    if (NameMatchesEntry(record, name, j)) return j;
  }
  return -1;
}

// Unlike FirstMatchingEntry, this ignores synonyms and matches only the entry's own name.
int ReferenceEntryNamed(const TYPE_DATA_ALL_DLL* record, std::string_view name) {
  for (int j = 0; j < LibCountOf(record); ++j) {
    if (Cp1251EqualNoCase(EntryName(record, j), name)) return j;
  }
  return -1;
}

int InputRecordCount(const TYPE_DATA_ALL_DLL* record) {
  if (record->StreamIn == nullptr) return 0;
  // Integer division drops a trailing partial record; a stream of 2.5 records' bytes counts as 2.
  return static_cast<int>(record->StreamIn->Size() / sizeof(TYPE_DATA_CHROM_DLL));
}

TYPE_DATA_CHROM_DLL* InputRecord(TYPE_DATA_ALL_DLL* record, int i) {
  // The caller must keep i below InputRecordCount. The pointer aims into the stream's memory, so
  // writes through it change the stored record.
  return reinterpret_cast<TYPE_DATA_CHROM_DLL*>(record->StreamIn->Memory() + std::size_t(i) * sizeof(TYPE_DATA_CHROM_DLL));
}

bool CheckComponents(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  if (InputRecordCount(record) == 0) return true;
  // CheckSizes comes first, so every later check reads counts that were already found in range.
  if (!CheckSizes(record, kind) || !CheckCounts(record)) return false;
  // One collector serves three checks. Each returns false as soon as it has a name, so a later
  // check only ever starts with an empty collector.
  NameCollector names;
  if (!CheckNames(record, names)) return false;
  if (IsFirstGrad(kind)) {
    if (!CheckTwoMixtures(record, names)) return false;
  }
  if (!CheckExtraNames(record, names)) return false;
  if (!CheckReferenceEntries(record)) return false;
  // Mixtures are checked against the reference table before their coverage of the components is
  // checked.
  if (UsesCertifiedMixture(kind) && !CheckMixtureInReference(record, record->MixData1, kErrorBitNotInReference)) {
    return false;
  }
  if (IsFirstGrad(kind) && !CheckMixtureInReference(record, record->MixData2, 0)) return false;
  if (kind == TOperationKind::op_STABGRAD && !CheckMixtureInReference(record, record->MixData1, 0)) return false;
  if (ChecksMixtureCoversComponents(kind) && !CheckComponentsInMixture(record, kind, record->MixData1, true, kErrorBitNotInReference)) return false;
  if (IsFirstGrad(kind) && !CheckComponentsInMixture(record, kind, record->MixData2, false, 0)) return false;
  return true;
}

bool CheckMixConcentrations(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  const bool applies = UsesCertifiedMixture(kind) || IsFirstGrad(kind);
  if (!applies || InputRecordCount(record) == 0) return true;
  LastErrorText = W("Отсутствует концентрация градуировки в ПГС для компонентов: ");
  NameCollector names;
  CollectZeroFractions(record, kind, record->MixData1, names, true);
  if (IsFirstGrad(kind)) CollectZeroFractions(record, kind, record->MixData2, names, false);
  // A zero in the second mixture fails with LastErrorText only and no error bits.
  return !names.Any();
}

bool CheckSumOfFractions(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  // Only method index 7 is checked, and calibration is exempt.
  if (CurrentMethodIndex() != 7 || kind == TOperationKind::op_GRAD) return true;
  for (int i = 0; i < InputRecordCount(record); ++i) {
    const TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
    double sum = 0;
    for (int j = 0; j < CompCountOf(r); ++j) sum += r->Conc[j];
    // The negated test also fails a NaN sum. A sum of 97.9 fails, while 102 passes.
    if (!(sum >= 98 && sum <= 102)) {
      LastErrorText = W("Сумма молярных долей находится вне пределов диапазона 98-102%");
      return false;
    }
  }
  return true;
}

void CorrectNitrogenForAir(TYPE_DATA_ALL_DLL* record) {
  if (CurrentMethodIndex() != 2) return;
  const int n = InputRecordCount(record);
  const int32_t o2 = record->PosO2;
  const int32_t n2 = record->PosN2;
  bool correct = false;
  if (n > 0 && o2 >= 0 && o2 < kMaxComponents && n2 >= 0 && n2 < kMaxComponents) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += InputRecord(record, i)->Conc[o2];
    const double mean = sum / n;
    // The bounds are inclusive: a mean oxygen of 0.5 turns the correction on, and 2.5 leaves it
    // off for every record.
    correct = mean >= 0.01 && mean <= 2;
  }
  for (int i = 0; i < n; ++i) {
    TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
    if (correct) {
      // Air in the sample: nitrogen carries 3.73 times the oxygen found.
      double nitrogen = r->ConcNorm[n2] - 3.73 * r->ConcNorm[o2];
      r->ConcNorm[n2] = nitrogen < 0 ? 0 : nitrogen;
      r->ConcNorm[o2] = 0;
    }
    // C5+ from the n-butane calibration: x = (K_butane * 4 / carbon number) * response.
    const int own = CompCountOf(r) - AddedCountOf(r);
    for (int j = 0; j < own; ++j) {
      const int32_t lib = record->LibIndex[j];
      if (lib < 0 || lib >= LibCountOf(record)) continue;
      const uint8_t heavy = record->CompProperty[lib].HeavyFlag;
      const uint8_t carbon = record->CompProperty[lib].CarbonNumber;
      if (heavy == 0 || carbon == 0) continue;
      // This runs for every record whether or not the air correction applied. With coef 0.2,
      // carbon 5 and response 1000, the value is 0.2*4/5*1000 = 160, written to both Conc and
      // ConcNorm.
      const double value = r->ButaneGradCoef * 4 / carbon * r->PeakResponse[j];
      r->Conc[j] = value;
      r->ConcNorm[j] = value;
    }
  }
}

void AppendExtraComponents(TYPE_DATA_ALL_DLL* record) {
  if (CurrentMethodIndex() == 8 || CurrentMethodIndex() == 9) return;
  const int n = InputRecordCount(record);
  if (n == 0) return;
  const int hs = ReferenceEntryNamed(record, W("Сульфид водорода"));
  const int water = ReferenceEntryNamed(record, W("Вода"));
  const int thiol = ReferenceEntryNamed(record, W("Метантиол"));
  // The reference entries of the extra list, in list order, as CheckComponents
  // set them behind record 0's own components. A skipped extra entry moves the
  // later ones forward: each appended position keeps its own entry.
  const TYPE_DATA_CHROM_DLL* r0 = InputRecord(record, 0);
  // The copy is taken first because the loop overwrites LibIndex[count] for record 0. For example,
  // if extra 0 is skipped, extra 1 lands at own + 0 and needs the saved extraLib[1].
  int32_t extraLib[kMaxExtra] = {};
  for (int k = 0; k < ExtraCountOf(r0); ++k) extraLib[k] = record->LibIndex[CompCountOf(r0) + k];
  // The skip test uses the positions found before appending, so an own special component is never
  // duplicated by an extra.
  const int32_t posH2S = record->PosH2S, posH2O = record->PosH2O, posCH3SH = record->PosCH3SH;
  int32_t newH2S = -1, newH2O = -1, newCH3SH = -1;
  int32_t lastAdded = 0;
  for (int i = 0; i < n; ++i) {
    TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
    const int own = CompCountOf(r);
    int count = own;
    int added = AddedCountOf(r);
    double appendedSum = 0;
    // Appending stops once the component array or the extra capacity is full.
    for (int j = 0; j < ExtraCountOf(r) && count < kMaxComponents && added < kMaxExtra; ++j) {
      const std::string name = ExtraNameOf(r, j);
      const bool isH2S = NameMatchesEntry(record, name, hs);
      const bool isH2O = NameMatchesEntry(record, name, water);
      const bool isThiol = NameMatchesEntry(record, name, thiol);
      if ((isH2S && posH2S >= 0) || (isH2O && posH2O >= 0) || (isThiol && posCH3SH >= 0)) continue;
      SetFieldText(r->CompName[count], name);
      const double conc = r->ExtraConc[j];
      r->Conc[count] = conc;
      r->ConcNorm[count] = conc;
      r->AddedUncert[added] = r->ExtraUncert[j];
      // Only record 0 writes LibIndex; the other records share its positions.
      if (i == 0 && j < ExtraCountOf(r0)) record->LibIndex[count] = extraLib[j];
      if (isH2S) newH2S = count;
      if (isH2O) newH2O = count;
      if (isThiol) newCH3SH = count;
      ++count;
      ++added;
      appendedSum += conc;
    }
    // The counts are rewritten in the stored record while ExtraCount stays the same, so a second
    // call would append the extras again.
    r->CompCount = count;
    r->AddedCount = added;
    // Own components share what the appended ones leave:
    // x_i = (100 - sum appended) * x_i / sum own.
    double total = 0;
    for (int k = 0; k < own; ++k) total += r->ConcNorm[k];
    if (total != 0) {
      // With own components summing to 100 and 2 appended, each own value is scaled by 0.98. A
      // zero total leaves them unchanged.
      for (int k = 0; k < own; ++k) r->ConcNorm[k] = (100 - appendedSum) * r->ConcNorm[k] / total;
    }
    lastAdded = added;
  }
  if (newH2S >= 0) record->PosH2S = newH2S;
  if (newH2O >= 0) record->PosH2O = newH2O;
  if (newCH3SH >= 0) record->PosCH3SH = newCH3SH;
  // The count is taken from the last record processed.
  AddedComponentCount = lastAdded;
}

bool CheckMainComponent(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  if (!IsMethod3To5()) return true;
  const int n = InputRecordCount(record);
  int32_t methane = 0;
  for (int i = 0; i < n; ++i) {
    TYPE_DATA_CHROM_DLL* r = InputRecord(record, i);
    methane = r->MethaneIndex;
    const std::string file = ChromMessageName(kind, i);
    // -1 is reported on its own; other values outside 0..CompCount-1, such as -10, fall to the
    // next test.
    if (methane == -1) {
      LastErrorText = W("В хроматограмме ") + file + W(" не идентифицирован метан");
      AddErrorBits(kErrorBitMethane, kErrorBitMethane);
      return false;
    }
    if (methane < -1 || methane >= CompCountOf(r)) {
      LastErrorText = W("В методе хроматограммы ") + file + W(" нет метана или он не задан основным компонентом");
      AddErrorBits(kErrorBitMethane, kErrorBitMethane);
      return false;
    }
    // Methane is taken by difference: what the extra list added comes off it.
    double appended = 0;
    // The added positions are the last ones. With 10 own and 2 added, positions 10 and 11 come off
    // methane's Conc.
    for (int p = CompCountOf(r) - AddedCountOf(r); p < CompCountOf(r); ++p) appended += r->Conc[p];
    r->Conc[methane] -= appended;
  }
  // MainCompIndex is taken from the last record, and is 0 when there are no records.
  record->MainCompIndex = methane;
  return true;
}

}  // namespace vestra
