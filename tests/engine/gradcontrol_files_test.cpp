// Calibration controls on work records prepared from chromsim-made
// chromatograms and a hand-written gas-mixture file: what the preparation
// puts into the input records is what the library routines read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/grad.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/comprows.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/preparation.h"
#include "engine/shellglobals.h"
#include "driverstate.h"
#include "support/chromfixture.h"
#include "support/grdfile.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace {

namespace cs = vestra::chromsim;
using vestra::Cp1251ToUtf8;
using vestra::FieldText;

struct Comp {
  std::string name;  // UTF-8
  double conc;
  int points;
};

// A calibration chromatogram: every component with peak area 1000 and a
// calibration of `points` points whose value is its mole fraction
// (coefficient conc / 1000 by area).
std::string Describe(int gasType, const std::vector<Comp>& comps, const std::string& mixFile,
                     bool naturalGas) {
  std::string t = "bModel=3\nbGrad=1\ndtAnalysis=13.12.2026 09:30:00\nszOperator=Иванов\n[components]\n";
  for (const Comp& c : comps) t += c.name + "; " + std::to_string(c.conc) + "; 1000; 100; 0\n";
  t += "[result]\nbCalcGroup=2\nbGasType=" + std::to_string(gasType) + "\nszMixFile=" + mixFile + "\n";
  if (naturalGas) t += "iMainBlock=0\n";
  for (const Comp& c : comps) {
    t += "[calibration]\nszName=" + c.name + "\n";
    if (c.points > 0) t += "dCoef[0]=" + std::to_string(c.conc / 1000) + "; 0\n";
    for (int j = 0; j < c.points; ++j) {
      t += "point=1000; 100; " + std::to_string(c.conc) + "; 0; grad" + std::to_string(j) + "\n";
    }
  }
  return t;
}

// Calculation type that the preparation asks of a method's chromatograms.
int GasType(int method) {
  if (method >= 3 && method <= 5) return 9;
  return method == 9 ? 13 : 8;
}

class GradControlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&chrom_, 0, sizeof chrom_);
    std::memset(&general_, 0, sizeof general_);
    vestra::CurrentChromState = &chrom_;
    vestra::GeneralState = &general_;
    vestra::AutomaticRun = 1;
    vestra::SingleAnalysisMode = 0;
  }
  void TearDown() override { drivertest::ResetDriverState(); }

  // Writes the gas mixture (certified values `certified`, else the
  // components' own) and `count` chromatograms for `method`, and prepares
  // the work record for `kind`.
  TYPE_DATA_ALL_DLL* Prepare(int method, TOperationKind kind, const std::vector<Comp>& comps,
                             int count, const std::vector<double>& certified = {}) {
    drivertest::SetMethod(method);
    const bool naturalGas = method >= 3 && method <= 5;
    std::vector<grdtest::Comp> mix;
    for (std::size_t i = 0; i < comps.size(); ++i) {
      mix.push_back({comps[i].name, i < certified.size() ? certified[i] : comps[i].conc, 0.0001});
    }
    const std::string mixPath = tmp_.File("gso.grd");
    grdtest::WriteGrdFile(mixPath, mix);
    vestra::SetFieldText(chrom_.StabMixFile, mixPath);
    for (int k = 0; k < count; ++k) {
      const std::string path = tmp_.File("grad" + std::to_string(k) + ".chr");
      testsupport::WriteChromFixture(path, Describe(GasType(method), comps, mixPath, naturalGas));
      vestra::RunChromNames[k] = path;
    }
    TYPE_DATA_ALL_DLL* work = vestra::CreateDataAllDll();
    EXPECT_TRUE(vestra::PrepareDataAllDll(work, kind)) << Cp1251ToUtf8(vestra::LastErrorText);
    return work;
  }

  // Calibration control by `method` over three calibration chromatograms.
  vestra::GradResult Run(int method, const std::vector<Comp>& comps) {
    TYPE_DATA_ALL_DLL* work = Prepare(method, TOperationKind::op_GRAD, comps, 3);
    vestra::CalcControlGrad(work, static_cast<TMethodType>(method));
    vestra::GradResult result;
    EXPECT_TRUE(vestra::ReadGradResult(*work->StreamOut, result));
    return result;
  }

  vestra::TempFolder tmp_;
  SYSSTATE_CHROM chrom_;
  SYSSTATE_GENERAL general_;
};

std::string Slot(const vestra::GradResult& r, int s) { return Cp1251ToUtf8(FieldText(r.header.szMessage[s])); }

// A preparation that passes every check leaves no error text behind: the
// automatic run stores that text in the data system's block as the run's
// error message.
TEST_F(GradControlFiles, PassedChecksLeaveNoErrorText) {
  const std::vector<Comp> comps = {{"Метан", 91.5, 10}, {"Этан", 4, 10}, {"Азот", 4.5, 10}};
  for (auto [method, kind] : {std::pair{0, TOperationKind::op_GRAD}, std::pair{3, TOperationKind::op_GRAD},
                              std::pair{9, TOperationKind::op_STABGRAD}}) {
    SCOPED_TRACE(method);
    vestra::LastErrorText.clear();
    Prepare(method, kind, comps, kind == TOperationKind::op_STABGRAD ? 1 : 3);
    EXPECT_EQ(Cp1251ToUtf8(vestra::LastErrorText), "");
    vestra::FreeDataAllDll();
  }
}

// МИ 01.11.30 judges the five calibration points of the first chromatogram:
// with four points for ethane it names it in the count slot only.
TEST_F(GradControlFiles, PointsOfTheFirstChromatogram) {
  for (int ethanePoints : {5, 4}) {
    SCOPED_TRACE(ethanePoints);
    const vestra::GradResult r = Run(0, {{"Метан", 80, 5}, {"Этан", 10, ethanePoints},
                                         {"Пропан", 6, 5}, {"Азот", 4, 5}});
    EXPECT_EQ(r.header.bMethodCode, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.header.bFlag_Correct, 0) << Cp1251ToUtf8(FieldText(r.header.szResult));
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szNameComp)), "Этан");
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szConcMiddle)), "10,0");
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szConcRelSKO)), "0,0");
    EXPECT_EQ(Slot(r, 3), ethanePoints == 5 ? ""
                                            : "Количество градуировочных точек не равно пяти для "
                                              "компонентов: Этан");
    for (int s : {0, 1, 2, 4, 5}) EXPECT_EQ(Slot(r, s), "") << s;
  }
}

// М-МВИ-268-13: mean response × mean coefficient reproduces the reference
// gas, which lies in the bands of every component.
TEST_F(GradControlFiles, ResponsesAgainstTheReferenceGas) {
  const vestra::GradResult r = Run(3, {{"Метан", 91.5, 10}, {"Этан", 4, 10}, {"Пропан", 1.5, 10},
                                       {"Азот", 3, 10}});
  EXPECT_EQ(r.header.bMethodCode, 3);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.header.bFlag_Correct, 0);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(Slot(r, s), "") << s;
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szConcMol)), "4,0");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szConcMolGCO)), "4,0");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szRangeConcMol)), "0,0");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[0].szNorm)), " -");   // methane
}

// Stability control by МИ ФР.1.31.2013.15152: the analysed mole fractions
// of the chromatogram against the stability gas (ethane 2 % off, propane
// 10 % off).
TEST_F(GradControlFiles, StabilityOfTheCalibration) {
  TYPE_DATA_ALL_DLL* work = Prepare(9, TOperationKind::op_STABGRAD,
                                    {{"Метан", 0.05, 3}, {"Этан", 0.05, 3}, {"Пропан", 0.055, 3}},
                                    1, {0.05, 0.049, 0.05});
  vestra::CalcControlStabGrad(work, TMethodType::mt_15152);
  vestra::StabGradResult r;
  ASSERT_TRUE(vestra::ReadStabGradResult(*work->StreamOut, r));
  EXPECT_EQ(r.header.bMethodCode, 9);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.header.bFlag_Correct, 1);
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[0].szRelRangeConc)), "0,0");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[1].szRelRangeConc)), "2,041");
  EXPECT_EQ(r.lines[1].bFlag_RelRange, 0);
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines[2].szRelRangeConc)), "10,0");
  EXPECT_EQ(r.lines[2].bFlag_RelRange, 1);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szMessage[s])), "") << s;
}

}  // namespace
