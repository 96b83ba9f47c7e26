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
  void TearDown() override {
    vestra::FreeDataAllDll();
    vestra::CurrentChromState = nullptr;
    vestra::GeneralState = nullptr;
    vestra::AutomaticRun = 0;
    vestra::RunChromNames = {};
    vestra::ResetEngineGlobals();
  }

  // Writes the gas mixture and three calibration chromatograms, prepares
  // the work record for calibration control by `method` and runs the
  // routine of that method's library.
  vestra::GradResult Run(int method, const std::vector<Comp>& comps) {
    vestra::CurrentMethod = static_cast<uint8_t>(method);
    vestra::LoadComponentTable();
    vestra::PatchComponentRows();
    const bool naturalGas = method >= 3 && method <= 5;
    std::vector<grdtest::Comp> mix;
    for (const Comp& c : comps) mix.push_back({c.name, c.conc, 0.0001});
    const std::string mixPath = tmp_.File("gso.grd");
    grdtest::WriteGrdFile(mixPath, mix);
    for (int k = 0; k < 3; ++k) {
      cs::ChromDescription d;
      std::string error;
      EXPECT_TRUE(cs::ParseChromDescription(Describe(naturalGas ? 9 : 8, comps, mixPath, naturalGas),
                                            d, error))
          << error;
      const cs::ChromImage image = cs::BuildChromImage(d);
      const std::string path = tmp_.File("grad" + std::to_string(k) + ".chr");
      EXPECT_TRUE(cs::WriteWholeFile(path, image.bytes.data(), image.bytes.size()));
      vestra::RunChromNames[k] = path;
    }
    TYPE_DATA_ALL_DLL* work = vestra::CreateDataAllDll();
    EXPECT_TRUE(vestra::PrepareDataAllDll(work, TOperationKind::op_GRAD))
        << Cp1251ToUtf8(vestra::LastErrorText);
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

}  // namespace
