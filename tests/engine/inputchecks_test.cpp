// Input checks and corrections on work records built by hand: the messages,
// their name lists, the error bits and the corrections in place.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/inputchecks.h"
#include "engine/shellglobals.h"

namespace {

using vestra::W;

// A copy of a packed field, so that the test macros never bind a reference
// to it.
template <typename T>
T V(T v) {
  return v;
}

// An extra component of an analysis: a UTF-8 name, its mole fraction and its uncertainty; Add
// converts the name with W.
struct Extra {
  std::string name;
  double conc, uncert;
};

// One chromatogram's input: its own components, its extras, and the value Add stores as
// MethaneIndex (0 unless a case sets it).
struct Analysis {
  std::vector<std::pair<std::string, double>> comps = {};  // UTF-8 name, mole fraction
  std::vector<Extra> extras = {};
  int32_t methane = 0;
};

using Mix = std::vector<std::pair<std::string, double>>;

// Each test starts from reset globals, a loaded reference table, empty synonyms and a fresh work
// record. CompProperty and Synonyms point at this fixture's arrays, so those arrays must outlive
// rec_. The defaults are method 0 and an automatic run with three chromatogram names.
class InputChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    vestra::ResetEngineGlobals();
    // Fills table_ in place; the reference indices expected below, such as 41 or 51, are positions
    // in this table.
    vestra::LoadLibraryData30DLL(reinterpret_cast<unsigned char*>(table_));
    // With every synonym empty, names match only the table's own names until a test sets a
    // synonym.
    for (auto& s : synonyms_) vestra::SetFieldText(s, "");
    rec_ = vestra::CreateDataAllDll();
    rec_->CompProperty = table_;
    rec_->LibCount = kLibCount;
    rec_->Synonyms = synonyms_;
    vestra::CurrentMethod = 0;
    vestra::AutomaticRun = 1;  // file names of messages come from the run's names
    // Messages name a file by its base name, e.g. a2.chr for the second analysis added.
    vestra::RunChromNames = {"/data/Chroms/a1.chr", "/data/Chroms/a2.chr", "/data/Chroms/a3.chr"};
  }
  void TearDown() override {
    vestra::ResetEngineGlobals();
    vestra::AutomaticRun = 0;
    vestra::CurrentMethod = 0;
  }

  // Builds one input record from an Analysis and appends it to the input stream. Conc and ConcNorm
  // start equal, so a correction of ConcNorm can be told from the measured Conc.
  void Add(const Analysis& a) {
    TYPE_DATA_CHROM_DLL r{};
    r.CompCount = static_cast<int32_t>(a.comps.size());
    for (std::size_t i = 0; i < a.comps.size(); ++i) {
      vestra::SetFieldText(r.CompName[i], W(a.comps[i].first));
      r.Conc[i] = a.comps[i].second;
      r.ConcNorm[i] = a.comps[i].second;
    }
    r.ExtraCount = static_cast<int32_t>(a.extras.size());
    // At most ten extras are copied into the record.
    for (std::size_t k = 0; k < a.extras.size() && k < 10; ++k) {
      vestra::SetFieldText(r.ExtraName[k], W(a.extras[k].name));
      r.ExtraConc[k] = a.extras[k].conc;
      r.ExtraUncert[k] = a.extras[k].uncert;
    }
    r.MethaneIndex = a.methane;
    rec_->StreamIn->WriteRecord(r);
  }
  // Resets the whole mixture before filling it, so a shorter list leaves no entries from an
  // earlier call.
  static void SetMix(TYPE_DATA_MIX_DLL* m, const Mix& comps) {
    *m = TYPE_DATA_MIX_DLL{};
    m->MixCount = static_cast<int32_t>(comps.size());
    for (std::size_t i = 0; i < comps.size(); ++i) {
      vestra::SetFieldText(m->MixName[i], W(comps[i].first));
      m->MixConc[i] = comps[i].second;
    }
  }
  // Returns a copy of input record i, taken after the check or correction under test has run.
  TYPE_DATA_CHROM_DLL Record(int i) { return *vestra::InputRecord(rec_, i); }
  std::string Error() const { return vestra::Cp1251ToUtf8(vestra::LastErrorText); }
  void Method(int m) { vestra::CurrentMethod = static_cast<uint8_t>(m); }
  // Both bit sets keep their bits across calls, so cases clear them before each check.
  void ClearBits() { vestra::CalcErrorBits = vestra::GradErrorBits = 0; }

  TYPE_COMP_PROPERTY table_[kLibCount];
  char synonyms_[kLibCount][kSynonymSize];
  TYPE_DATA_ALL_DLL* rec_ = nullptr;
};

constexpr auto kCalc = TOperationKind::op_CALC;
constexpr auto kGrad = TOperationKind::op_GRAD;
constexpr auto kAccuracy = TOperationKind::op_ACCURACY;
constexpr auto kControl = TOperationKind::op_CONTROL;
constexpr auto kStab = TOperationKind::op_STABGRAD;

// Every position gets its reference-table index, and the positions of nitrogen, oxygen, carbon
// dioxide, hydrogen sulfide, water and methanethiol are recorded.
TEST_F(InputChecks, OneAnalysisPassesAndFillsReferenceIndicesAndSpecialPositions) {
  Add({{{"Метан", 80}, {"Азот", 5}, {"Кислород", 1}, {"Диоксид углерода", 2}, {"Сульфид водорода", 1},
        {"Вода", 1}, {"Метантиол", 1}, {"Этан", 9}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  // Reference indices expected for the eight components, in the order they were added.
  const int expectLib[] = {0, 51, 52, 53, 42, 41, 39, 1};
  for (int p = 0; p < 8; ++p) EXPECT_EQ(static_cast<int>(rec_->LibIndex[p]), expectLib[p]) << p;
  EXPECT_EQ(static_cast<int>(rec_->PosN2), 1);
  EXPECT_EQ(static_cast<int>(rec_->PosO2), 2);
  EXPECT_EQ(static_cast<int>(rec_->PosCO2), 3);
  EXPECT_EQ(static_cast<int>(rec_->PosH2S), 4);
  EXPECT_EQ(static_cast<int>(rec_->PosH2O), 5);
  EXPECT_EQ(static_cast<int>(rec_->PosCH3SH), 6);
}

TEST_F(InputChecks, NamesMatchWithoutRegardToCaseAndThroughSynonyms) {
  // A synonym for table entry 1; the lower-case "c2" in the analysis still matches it.
  vestra::SetFieldText(synonyms_[1], W("C2"));
  Add({{{"МЕТАН", 90}, {"c2", 10}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[0]), 0);
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[1]), 1);
  EXPECT_EQ(vestra::FirstMatchingEntry(rec_, W("сульфид ВОДОРОДА")), 42);
  EXPECT_EQ(vestra::FirstMatchingEntry(rec_, W("Метан ")), -1) << "a trailing blank is another name";
}

// message is the exact UTF-8 text expected in LastErrorText; calcBits and gradBits are the values
// both bit sets must hold after the failure.
struct CheckCase {
  const char* what;
  int method;
  TOperationKind kind;
  std::vector<Analysis> analyses;
  const char* message;
  int32_t calcBits, gradBits;
};

// Each case fails CheckComponents with exactly this text and these bits.
TEST_F(InputChecks, ComponentCheckFailures) {
  // Name lists are joined with " ,", and a missing-name list takes its names from the first
  // analysis only; a differing count fails without naming anything.
  const std::vector<CheckCase> cases = {
      {"counts differ", 0, kCalc,
       {{{{"Метан", 90}, {"Этан", 10}}}, {{{"Метан", 100}}}},
       "Неоднородный компонентный состав в хроматограммах", 0x800, 0x800},
      {"extra counts differ", 0, kCalc,
       {{{{"Метан", 100}}, {{"Азот", 1, 0}}}, {{{"Метан", 100}}}},
       "Неоднородный компонентный состав в хроматограммах", 0x800, 0x800},
      {"names differ: only the first analysis' names are reported", 0, kCalc,
       {{{{"Метан", 90}, {"Этан", 10}}}, {{{"Метан", 90}, {"Пропан", 10}}}},
       "Неоднородный компонентный состав: Этан", 0x800, 0x800},
      {"a name missing from two later analyses is listed once per analysis", 0, kCalc,
       {{{{"Метан", 90}, {"Этан", 10}}}, {{{"Метан", 90}, {"Пропан", 10}}}, {{{"Метан", 90}, {"Азот", 10}}}},
       "Неоднородный компонентный состав: Этан ,Этан", 0x800, 0x800},
      {"extra names differ", 0, kCalc,
       {{{{"Метан", 100}}, {{"Азот", 1, 0}}}, {{{"Метан", 100}}, {{"Гелий", 1, 0}}}},
       "Неоднородный компонентный состав: Азот", 0x800, 0x800},
      {"two names missing from the reference table", 0, kCalc,
       {{{{"Метан", 90}, {"Ксиленол", 5}, {"Пентадиен", 5}}}},
       "Отсутствуют в справочных данных компоненты : Ксиленол ,Пентадиен", 0x40, 0x40},
      {"an extra component missing from the reference table", 0, kCalc,
       {{{{"Метан", 100}}, {{"Ксиленол", 1, 0}}}},
       "Отсутствуют в справочных данных компоненты : Ксиленол", 0x40, 0x40},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The input stream and bits are cleared per case, so each case's analyses and bits stand
    // alone.
    rec_->StreamIn->Clear();
    ClearBits();
    Method(c.method);
    for (const Analysis& a : c.analyses) Add(a);
    EXPECT_FALSE(vestra::CheckComponents(rec_, c.kind));
    EXPECT_EQ(Error(), c.message);
    EXPECT_EQ(vestra::CalcErrorBits, c.calcBits);
    EXPECT_EQ(vestra::GradErrorBits, c.gradBits);
  }
}

TEST_F(InputChecks, MethodTwoAcceptsAnExtraComponentUnknownToTheReference) {
  // Method 2 keeps an extra unknown to the table, with reference index -1, instead of failing. The
  // extras take positions 2 and 3, after the two own components.
  Method(2);
  Add({{{"Метан", 90}, {"Этан", 10}}, {{"Ксиленол", 1, 0}, {"Азот", 2, 0}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[2]), -1);
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[3]), 51);
}

// Analyses that do not fit the record's 100 positions are refused before
// anything is written behind LibIndex.
TEST_F(InputChecks, OversizedAnalysisIsRefusedAsUnreadable) {
  Analysis a;
  // 95 own components plus 6 extras make 101 positions, one more than the record's 100.
  for (int i = 0; i < 95; ++i) a.comps.push_back({"Метан", 1});
  for (int k = 0; k < 6; ++k) a.extras.push_back({"Азот", 1, 0});
  Add(a);
  EXPECT_FALSE(vestra::CheckComponents(rec_, kCalc));
  // The refusal reuses the unreadable-file message for the first analysis and sets bit 0x2 in both
  // sets.
  EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы a1.chr");
  EXPECT_EQ(vestra::CalcErrorBits, 0x2);
  EXPECT_EQ(vestra::GradErrorBits, 0x2);
  // LibIndex stays all zero, showing nothing was written before the refusal.
  for (int p = 0; p < 100; ++p) ASSERT_EQ(static_cast<int>(rec_->LibIndex[p]), 0);
}

TEST_F(InputChecks, GasMixtureOfCalibrationControl) {
  // The mixture lacks the methane the analysis holds; the cases show when that is accepted.
  const Mix noMethane = {{"Этан", 5}, {"Пропан", 3}};
  struct Case {
    const char* what;
    int method;
    TOperationKind kind;
    int32_t methane;
    bool ok;
    const char* message;
    int32_t bits;
  } cases[] = {
      {"methods 3-5 take methane by difference", 3, kGrad, 0, true, "", 0},
      {"quality control of method 4 as well", 4, kAccuracy, 0, true, "", 0},
      {"stability control reports methane", 3, kStab, 0, false, "Отсутствуют компоненты в ПГС: Метан", 0x40},
      {"method 2 reports methane", 2, kGrad, 0, false, "Отсутствуют компоненты в ПГС: Метан", 0x40},
      {"methane that is not the main component", 5, kGrad, -1, false, "Отсутствуют компоненты в ПГС: Метан",
       0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec_->StreamIn->Clear();
    ClearBits();
    Method(c.method);
    SetMix(rec_->MixData1, noMethane);
    Add({{{"Метан", 92}, {"Этан", 5}, {"Пропан", 3}}, {}, c.methane});
    EXPECT_EQ(vestra::CheckComponents(rec_, c.kind), c.ok) << Error();
    if (!c.ok) {
      EXPECT_EQ(Error(), c.message);
    }
    EXPECT_EQ(vestra::CalcErrorBits, c.bits);
    if (c.ok) {
      // MixIndex maps each analysis position to a mixture position: methane gets -1, ethane 0 and
      // propane 1.
      EXPECT_EQ(static_cast<int>(rec_->MixIndex[0]), -1) << "no mixture component for methane";
      EXPECT_EQ(static_cast<int>(rec_->MixIndex[1]), 0);
      EXPECT_EQ(static_cast<int>(rec_->MixIndex[2]), 1);
    }
  }
}

TEST_F(InputChecks, MixtureComponentsMatchThroughTheReferenceEntry) {
  Method(2);
  // The mixture names methane "ch4", the synonym of table entry 0, at mixture position 1; matching
  // goes through the reference entry, so "МЕТАН" reaches it.
  vestra::SetFieldText(synonyms_[0], W("CH4"));
  SetMix(rec_->MixData1, {{"Пропан", 1}, {"ch4", 95}, {"Этан", 4}});
  Add({{{"МЕТАН", 95}, {"Этан", 5}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kGrad)) << Error();
  EXPECT_EQ(static_cast<int>(rec_->MixIndex[0]), 1);
  EXPECT_EQ(static_cast<int>(rec_->MixIndex[1]), 2);

  // Two mixture names unknown to the table fail the check; they are reported together, and only
  // 0x40 in the calibration bits is checked.
  SetMix(rec_->MixData1, {{"Пропан", 1}, {"Ксиленол", 95}, {"Этан", 4}, {"Пентадиен", 1}});
  ClearBits();
  EXPECT_FALSE(vestra::CheckComponents(rec_, kGrad));
  EXPECT_EQ(Error(), "Отсутствуют в справочных данных компоненты ПГС: Ксиленол ,Пентадиен");
  EXPECT_EQ(vestra::GradErrorBits, 0x40);
}

// For kControl the two mixtures must hold the same components. First a count mismatch fails
// without any names, then a name of MixData1 missing from MixData2 is reported.
TEST_F(InputChecks, FirstCalibrationComparesItsTwoMixtures) {
  Method(3);
  Add({{{"Метан", 95}, {"Этан", 5}}});
  SetMix(rec_->MixData1, {{"Этан", 5}, {"Пропан", 1}});
  SetMix(rec_->MixData2, {{"Этан", 7}});
  EXPECT_FALSE(vestra::CheckComponents(rec_, kControl));
  EXPECT_EQ(Error(), "Неоднородный компонентный состав ПГС");
  EXPECT_EQ(vestra::CalcErrorBits, 0x800);

  // "ЭТАН" matches "Этан" without regard to case, so only "Пропан" is named.
  SetMix(rec_->MixData2, {{"ЭТАН", 7}, {"Азот", 1}});
  EXPECT_FALSE(vestra::CheckComponents(rec_, kControl));
  EXPECT_EQ(Error(), "Неоднородный компонентный состав ПГС: Пропан");

  SetMix(rec_->MixData1, {{"Этан", 5}});
  SetMix(rec_->MixData2, {{"Пропан", 7}});
  ClearBits();
  EXPECT_FALSE(vestra::CheckComponents(rec_, kControl));
  EXPECT_EQ(Error(), "Неоднородный компонентный состав ПГС: Этан");

  // Matching single components in both mixtures pass.
  SetMix(rec_->MixData2, {{"Этан", 7}});
  EXPECT_TRUE(vestra::CheckComponents(rec_, kControl)) << Error();
}

TEST_F(InputChecks, ZeroCertifiedFraction) {
  struct Case {
    const char* what;
    int method;
    TOperationKind kind;
    Mix mix;
    bool ok;
    const char* message;
    int32_t calcBits, gradBits;
  } cases[] = {
      {"calibration control sets the calibration bit", 2, kGrad, {{"Метан", 0}, {"Этан", 0}, {"Этан", 4}}, false,
       "Отсутствует концентрация градуировки в ПГС для компонентов: Метан ,Этан", 0x1000, 0x2000},
      {"a non-zero entry of the same component ends the search", 2, kGrad, {{"Метан", 95}, {"Этан", 4}, {"Этан", 0}},
       true, "", 0, 0},
      {"methane exempt for methods 3-5", 4, kGrad, {{"Метан", 0}, {"Этан", 4}}, true, "", 0, 0},
      {"no check for a calculation", 2, kCalc, {{"Метан", 0}, {"Этан", 0}}, true, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec_->StreamIn->Clear();
    ClearBits();
    vestra::LastErrorText.clear();
    Method(c.method);
    SetMix(rec_->MixData1, c.mix);
    Add({{{"Метан", 95}, {"Этан", 5}}});
    EXPECT_EQ(vestra::CheckMixConcentrations(rec_, c.kind), c.ok);
    if (!c.ok) {
      EXPECT_EQ(Error(), c.message);
    }
    EXPECT_EQ(vestra::CalcErrorBits, c.calcBits);
    EXPECT_EQ(vestra::GradErrorBits, c.gradBits);
  }
}

TEST_F(InputChecks, FirstCalibrationZeroFractionsOfBothMixtures) {
  // Methane is exempt for method 5, so only ethane is named, once for each mixture.
  Method(5);
  SetMix(rec_->MixData1, {{"Метан", 0}, {"Этан", 0}});
  SetMix(rec_->MixData2, {{"Метан", 0}, {"Этан", 0}});
  Add({{{"Метан", 95}, {"Этан", 5}}});
  EXPECT_FALSE(vestra::CheckMixConcentrations(rec_, kControl));
  EXPECT_EQ(Error(), "Отсутствует концентрация градуировки в ПГС для компонентов: Этан ,Этан");
  EXPECT_EQ(vestra::CalcErrorBits, 0x1000) << "bits for the first mixture only";
}

TEST_F(InputChecks, SumOfFractionsOfMethodSeven) {
  struct Case {
    double last;
    TOperationKind kind;
    int method;
    bool ok;
  } cases[] = {
      {52, kCalc, 7, true},       // 102 exactly
      {52.01, kCalc, 7, false},   // 102.01
      {48, kCalc, 7, true},       // 98 exactly
      {47.99, kCalc, 7, false},   // 97.99
      {60, kGrad, 7, true},       // calibration control is not checked
      {60, kCalc, 0, true},       // other methods are not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    rec_->StreamIn->Clear();
    Method(c.method);
    Add({{{"Метан", 50}, {"Этан", 50}}});
    Add({{{"Метан", 50}, {"Этан", c.last}}});
    ClearBits();
    EXPECT_EQ(vestra::CheckSumOfFractions(rec_, c.kind), c.ok);
    if (!c.ok) {
      EXPECT_EQ(Error(), "Сумма молярных долей находится вне пределов диапазона 98-102%");
    }
    EXPECT_EQ(vestra::CalcErrorBits | vestra::GradErrorBits, 0);
  }
}

TEST_F(InputChecks, NitrogenCorrectionByMeanOxygen) {
  struct Case {
    double o2a, o2b;
    bool corrected;
  } cases[] = {{0.005, 0.005, false}, {0.01, 0.01, true}, {2, 2, true}, {1.5, 2.6, false}, {0.0, 0.02, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.o2a << " / " << c.o2b);
    rec_->StreamIn->Clear();
    Method(2);
    Add({{{"Метан", 90}, {"Азот", 8}, {"Кислород", c.o2a}}});
    Add({{{"Метан", 90}, {"Азот", 8}, {"Кислород", c.o2b}}});
    ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
    vestra::CorrectNitrogenForAir(rec_);
    for (int i = 0; i < 2; ++i) {
      const TYPE_DATA_CHROM_DLL r = Record(i);
      const double o2 = i == 0 ? c.o2a : c.o2b;
      // The corrected nitrogen subtracts 3.73 times that analysis's own oxygen, e.g. 8 - 3.73 × 2
      // = 0.54, and its oxygen is set to zero.
      EXPECT_DOUBLE_EQ(V(r.ConcNorm[1]), c.corrected ? 8 - 3.73 * o2 : 8.0);
      EXPECT_DOUBLE_EQ(V(r.ConcNorm[2]), c.corrected ? 0.0 : o2);
      EXPECT_DOUBLE_EQ(V(r.Conc[1]), 8.0) << "measured values stay";
      EXPECT_DOUBLE_EQ(V(r.Conc[2]), o2);
    }
  }
}

TEST_F(InputChecks, NitrogenCorrectionNeverGoesNegativeAndRecomputesHeavyComponents) {
  Method(2);
  // Nitrogen 1 minus 3.73 × 1.5 would be negative, so it is held at zero.
  Add({{{"Метан", 97}, {"Азот", 1}, {"Кислород", 1.5}, {"н-Гексан", 0.5}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  TYPE_DATA_CHROM_DLL* r = vestra::InputRecord(rec_, 0);
  // Set on the stored record through the pointer, so the correction reads these values.
  r->ButaneGradCoef = 2.0;
  r->PeakResponse[3] = 300;
  vestra::CorrectNitrogenForAir(rec_);
  const TYPE_DATA_CHROM_DLL after = Record(0);
  EXPECT_EQ(V(after.ConcNorm[1]), 0.0);
  // C6: (2.0 x 4 / 6) x 300
  EXPECT_DOUBLE_EQ(V(after.Conc[3]), 2.0 * 4 / 6 * 300);
  EXPECT_DOUBLE_EQ(V(after.ConcNorm[3]), 2.0 * 4 / 6 * 300);
  EXPECT_DOUBLE_EQ(V(after.Conc[0]), 97.0);
}

TEST_F(InputChecks, ExtraComponentsAreAppendedAndOwnOnesRescaled) {
  Method(0);
  // The extras (1.5 + 2.5 = 4 in the first analysis, 1 + 3 = 4 in the second) become components 2
  // and 3 with their uncertainties. The own components are rescaled to the remaining 96: 60 of an
  // own total of 100 gives 57.6, and 30 of the second's own total of 50 gives 57.6 as well.
  Add({{{"Метан", 60}, {"Этан", 40}}, {{"Вода", 1.5, 0.1}, {"Азот", 2.5, 0.2}}});
  Add({{{"Метан", 30}, {"Этан", 20}}, {{"Вода", 1, 0.3}, {"Азот", 3, 0.4}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  vestra::AppendExtraComponents(rec_);
  const TYPE_DATA_CHROM_DLL a = Record(0);
  EXPECT_EQ(static_cast<int>(a.CompCount), 4);
  EXPECT_EQ(static_cast<int>(a.AddedCount), 2);
  EXPECT_EQ(std::string(a.CompName[2]), W("Вода"));
  EXPECT_EQ(std::string(a.CompName[3]), W("Азот"));
  EXPECT_EQ(V(a.Conc[2]), 1.5);
  EXPECT_EQ(V(a.ConcNorm[3]), 2.5);
  EXPECT_EQ(V(a.AddedUncert[0]), 0.1);
  EXPECT_EQ(V(a.AddedUncert[1]), 0.2);
  EXPECT_DOUBLE_EQ(V(a.ConcNorm[0]), 96 * 60 / 100.0);
  EXPECT_DOUBLE_EQ(V(a.ConcNorm[1]), 96 * 40 / 100.0);
  EXPECT_EQ(V(a.Conc[0]), 60.0) << "measured values stay";
  const TYPE_DATA_CHROM_DLL b = Record(1);
  EXPECT_DOUBLE_EQ(V(b.ConcNorm[0]), 96 * 30 / 50.0);
  EXPECT_EQ(static_cast<int>(rec_->PosH2O), 2);
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[2]), 41);
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[3]), 51);
  // The appended count is also kept in a global.
  EXPECT_EQ(vestra::AddedComponentCount, 2);
}

TEST_F(InputChecks, ExtraAlreadyAmongTheComponentsIsNotAppended) {
  Method(3);
  // Hydrogen sulfide is already one of the own components, so only water is appended and counted.
  Add({{{"Метан", 95}, {"Сульфид водорода", 5}}, {{"Сульфид водорода", 0.7, 0}, {"Вода", 0.2, 0.01}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  vestra::AppendExtraComponents(rec_);
  const TYPE_DATA_CHROM_DLL r = Record(0);
  EXPECT_EQ(static_cast<int>(r.CompCount), 3);
  EXPECT_EQ(static_cast<int>(r.AddedCount), 1);
  EXPECT_EQ(std::string(r.CompName[2]), W("Вода"));
  EXPECT_EQ(V(r.AddedUncert[0]), 0.01);
  EXPECT_EQ(static_cast<int>(rec_->PosH2S), 1) << "the chromatogram's own entry stays";
  EXPECT_EQ(static_cast<int>(rec_->PosH2O), 2);
  // The appended water keeps the reference entry of water, not that of the
  // skipped hydrogen sulfide before it in the extra list.
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[2]), 41);
  // Methane loses only what was appended (water 0.2), not the skipped 0.7.
  ASSERT_TRUE(vestra::CheckMainComponent(rec_, kCalc)) << Error();
  EXPECT_DOUBLE_EQ(Record(0).Conc[0], 95 - 0.2);
  // Methane, at position 0, is recorded as the main component.
  EXPECT_EQ(static_cast<int>(rec_->MainCompIndex), 0);
}

TEST_F(InputChecks, ZeroOwnTotalIsNotRescaled) {
  Method(0);
  // With an own total of zero the rescaling is skipped, which avoids a division by zero; the
  // appended nitrogen keeps its 4.
  Add({{{"Метан", 0}, {"Этан", 0}}, {{"Азот", 4, 0}}});
  ASSERT_TRUE(vestra::CheckComponents(rec_, kCalc)) << Error();
  vestra::AppendExtraComponents(rec_);
  const TYPE_DATA_CHROM_DLL r = Record(0);
  EXPECT_EQ(V(r.ConcNorm[0]), 0.0);
  EXPECT_EQ(V(r.ConcNorm[1]), 0.0);
  EXPECT_EQ(V(r.ConcNorm[2]), 4.0);
}

TEST_F(InputChecks, MethodsEightAndNineAppendNothing) {
  // Methods 8 and 9 leave the extras unappended, so the component count stays 1.
  for (int m : {8, 9}) {
    rec_->StreamIn->Clear();
    Method(m);
    Add({{{"Метан", 100}}, {{"Азот", 4, 0}}});
    vestra::AppendExtraComponents(rec_);
    EXPECT_EQ(static_cast<int>(Record(0).CompCount), 1) << m;
  }
}

TEST_F(InputChecks, MainComponent) {
  struct Case {
    int method;
    int32_t methane2;
    bool ok;
    const char* message;
  } cases[] = {
      {3, 0, true, ""},
      {4, -1, false, "В хроматограмме a2.chr не идентифицирован метан"},
      {5, -10, false, "В методе хроматограммы a2.chr нет метана или он не задан основным компонентом"},
      {0, -1, true, ""},  // other methods do not check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    rec_->StreamIn->Clear();
    ClearBits();
    Method(c.method);
    Add({{{"Метан", 95}, {"Этан", 5}}, {}, 0});
    Add({{{"Метан", 95}, {"Этан", 5}}, {}, c.methane2});
    EXPECT_EQ(vestra::CheckMainComponent(rec_, kCalc), c.ok);
    if (!c.ok) {
      EXPECT_EQ(Error(), c.message);
      EXPECT_EQ(vestra::CalcErrorBits, 0x20);
      EXPECT_EQ(vestra::GradErrorBits, 0x20);
    }
  }
}

}  // namespace
