// The calculation driver on chromsim-made chromatograms through the fake
// shell: list texts and flags, verdicts and error bits by method, the
// plus-minus prefixes, the calibration pass, the library methods, and the
// automatic run's protocols, parallel names, result flags and archive row,
// including a protocol write that fails after a good read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/archiverecord.h"
#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/calcdriver.h"
#include "engine/chromstore/chromfile.h"
#include "engine/comprows.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "driverstate.h"
#include "support/childrun.h"
#include "support/chromfixture.h"
#include "support/fakeshellport.h"
#include "support/tempfolder.h"
#include "support/writecalls.h"
#include "tools/chromsim/chromdesc.h"

namespace {

namespace cs = vestra::chromsim;
using drivertest::SetMethod;
using vestra::Cp1251ToUtf8;
using vestra::FieldText;
using vestra::W;

const std::string kPM = Cp1251ToUtf8(vestra::kPlusMinus);

struct CompSpec {
  std::string name;  // UTF-8
  double conc;
  int points;               // calibration points
  std::string pointPrefix;  // calibration chromatogram names
  bool exempt = false;
};

struct ChromSpec {
  int gasType = 8;
  std::vector<CompSpec> comps;
  std::string analysis = "13.12.2026 09:30:00";
  std::string parallel;
  int mainBlock = -1;
  int signalPoints = 0;
  std::string headerLines;  // further header fields of the description
};

std::string Num(double v) {
  std::string s = std::to_string(v);
  return s;
}

std::string Describe(const ChromSpec& s) {
  std::string t = "bModel=3\ndtAnalysis=" + s.analysis +
                  "\ndtSampling=13.12.2026 08:00:00\nszSample=Газ попутный\nszPlace=Куст 5\nszOperator=Иванов\n";
  if (!s.parallel.empty()) t += "szParallel1=" + s.parallel + "\n";
  t += s.headerLines;
  t += "[components]\n";
  for (const CompSpec& c : s.comps) t += c.name + "; " + Num(c.conc) + "; 1000; 100; 0\n";
  t += "[result]\nbCalcGroup=2\nbGasType=" + std::to_string(s.gasType) + "\nszMixFile=смесь.grd\n";
  if (s.mainBlock >= 0) t += "iMainBlock=" + std::to_string(s.mainBlock) + "\n";
  for (const CompSpec& c : s.comps) {
    t += "[calibration]\nszName=" + c.name + "\n";
    if (c.exempt) t += "bCalibExempt=1\n";
    if (c.points > 0) t += "dCoef[0]=" + Num(c.conc / 1000) + "; 0\n";
    for (int j = 0; j < c.points; ++j)
      t += "point=1000; 100; " + Num(c.conc) + "; 0; " + c.pointPrefix + std::to_string(j) + "\n";
  }
  if (s.signalPoints > 0) t += "[signal]\nchannels=1\npoints=" + std::to_string(s.signalPoints) + "\n";
  return t;
}

void WriteChrom(const std::string& path, const ChromSpec& spec) {
  testsupport::WriteChromFixture(path, Describe(spec));
}

// Associated gas for Р Газпром 5.9-2010 and the natural-gas methods.
std::vector<CompSpec> Gas(double ethane, int points, const std::string& prefix) {
  return {{"Метан", 96.2 - ethane, points, prefix}, {"Этан", ethane, points, prefix},
          {"Пропан", 1.5, points, prefix},          {"н-Бутан", 0.5, points, prefix},
          {"2-Метилпропан", 0.6, points, prefix},   {"Азот", 1.0, points, prefix},
          {"Диоксид углерода", 0.6, points, prefix}};
}

int GasTypeOf(int method) {
  switch (method) {
    case 3: case 4: case 5: return 9;
    case 7: return 11;
    default: return 8;
  }
}

// A chromatogram of the method's calculation type; the natural-gas methods
// need methane as the calibration's main component.
ChromSpec Spec(int method, std::vector<CompSpec> comps) {
  ChromSpec s;
  s.gasType = GasTypeOf(method);
  s.comps = std::move(comps);
  if (method >= 3 && method <= 5) s.mainBlock = 0;
  return s;
}

class CalcDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&chrom_, 0, sizeof chrom_);
    std::memset(&general_, 0, sizeof general_);
    chrom_.FireCalc = 1;
    chrom_.Mesur = 2;
    chrom_.KCalCalc = 1;
    vestra::SetFieldText(chrom_.FolderCalc, tmp_.Folder());
    vestra::SetFieldText(chrom_.MemoCalc, W("Комментарий"));
    general_.ArchAuto = 1;
    vestra::CurrentChromState = &chrom_;
    vestra::GeneralState = &general_;
    drivertest::StartWindowRun();
    vestra::ArchiveRecord = nullptr;
  }
  void TearDown() override { drivertest::ResetDriverState(); }

  // Writes the chromatograms and selects them on the calculation tab.
  void Select(const std::vector<ChromSpec>& specs) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      names.push_back("analysis" + std::to_string(i) + ".chr");
      WriteChrom(tmp_.File(names.back()), specs[i]);
      chrom_.SelCalc[i] = static_cast<int32_t>(i);
    }
    chrom_.SelCountCalc = static_cast<int32_t>(specs.size());
    shell_.SetChromFiles(vestra::ChromList::Calc, names);
  }

  // Writes the chromatograms of an automatic run.
  void Automatic(const std::vector<ChromSpec>& specs, bool calc = true) {
    vestra::AutomaticRun = 1;
    vestra::AutomaticRunCalc = calc ? 1 : 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const std::string path = tmp_.File("run" + std::to_string(i) + ".chr");
      WriteChrom(path, specs[i]);
      vestra::RunChromNames[i] = vestra::RunResultNames[i] = path;
    }
  }

  vestra::CalcResult Report() {
    vestra::CalcResult r;
    EXPECT_TRUE(vestra::ReadCalcResult(vestra::CalcReportStream, r));
    return r;
  }

  std::vector<std::string> List(vestra::ResultList list) { return shell_.Utf8List(list); }

  vestra::TempFolder tmp_;
  vestra::FakeShellPort shell_;
  SYSSTATE_CHROM chrom_;
  SYSSTATE_GENERAL general_;
};

std::vector<std::string> Fields(const std::string& item) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t p; (p = item.find("; ", start)) != std::string::npos; start = p + 2)
    out.push_back(item.substr(start, p - start));
  out.push_back(item.substr(start));
  return out;
}

TEST_F(CalcDriverTest, MethodsThroughTheFakeShell) {
  struct Case {
    int method;
    double ethane2;          // ethane in the second analysis (first: 4.0)
    int32_t verdict;
    std::size_t listFields;  // fields of a composition line
    std::size_t paramLines;  // property list lines (kcal on)
    bool uncertaintyPrefixed;
  } cases[] = {
      {2, 4.0, vestra::kCalcPositive, 5, 16, true},
      {2, 4.2, vestra::kCalcNegative, 5, 16, true},  // ethane spread above its limit
      {3, 4.0, 0, 5, 16, true},
      {4, 4.0, 0, 5, 16, true},
      {5, 4.0, 0, 3, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method * 100 + static_cast<int>(c.ethane2 * 10));
    SetUp();
    SetMethod(c.method);
    const int points = (c.method >= 3 && c.method <= 5) ? 10 : 3;
    ChromSpec a = Spec(c.method, Gas(4.0, points, "grad"));
    ChromSpec b = a;
    b.comps = Gas(c.ethane2, points, "grad");
    Select({a, b});
    const int32_t result = vestra::RunCalc();
    if (c.verdict != 0) {
      EXPECT_EQ(result, c.verdict) << Cp1251ToUtf8(vestra::LastErrorText);
    } else {
      EXPECT_TRUE(result == 1 || result == 2) << Cp1251ToUtf8(vestra::LastErrorText);
    }
    const auto comp = List(vestra::ResultList::Comp);
    ASSERT_EQ(comp.size(), 7u);
    const auto f = Fields(comp[0]);
    EXPECT_EQ(f.size(), c.listFields) << comp[0];
    EXPECT_EQ(f[0], " Метан");
    EXPECT_EQ(f[2].rfind(kPM, 0) == 0, c.uncertaintyPrefixed) << comp[0];
    const auto params = List(vestra::ResultList::ParamGas);
    EXPECT_EQ(params.size(), c.paramLines);
    if (!params.empty()) {
      EXPECT_EQ(params[0].rfind(" Молярная масса, г/моль; ", 0), 0u) << params[0];
    }
    const vestra::CalcResult r = Report();
    EXPECT_EQ(r.header.bMethodCode, c.method);
    EXPECT_EQ(FieldText(r.header.szVersionProgram), vestra::ProgramVersionText);
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szNameMan)), "Иванов");
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szChromComment)), "Проба: Газ попутный");
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szPlace)), "Место отбора: Куст 5");
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szComment)), "Комментарий");
    EXPECT_EQ(int32_t{r.header.iTempFire}, 15);
    EXPECT_EQ(int32_t{r.header.iTempMeasurement}, 20);
    EXPECT_EQ(r.kcal[r.pairs - 1].bFlag_Kcal, 1);
    EXPECT_EQ(FieldText(r.header.szNameFileChrom[0]), tmp_.File("analysis0.chr"));
    // Flags follow the lines.
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
      EXPECT_EQ(vestra::ResultFlags[vestra::bFlagCompConc][i], r.lines[i].Calc_bFlag_NormConc);
      if (c.method != 5) {
        EXPECT_EQ(vestra::ResultFlags[vestra::bFlagCompDivergence][i], r.lines[i].Calc_bFlag_NormDivergence);
      }
    }
    EXPECT_EQ(r.pairs, c.method == 7 ? 3 : 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(FieldText(r.header.szGradMessage[k]), "") << k;
    EXPECT_EQ(vestra::CalcErrorBits & vestra::kCalcBitCalibration, 0);
  }
}

// The methods whose calculation lives in a library (МИ 01.11.30 and its
// МИ 01.11.36 branch, МИ 01.11.76, МИ ФР.1.31.2013.15152): the driver reaches
// each export and shows its result.
TEST_F(CalcDriverTest, LibraryMethodsThroughTheDriver) {
  const std::vector<CompSpec> associated = {
      {"Метан", 55, 3, "grad"},         {"Этан", 20, 3, "grad"},  {"Пропан", 15, 3, "grad"},
      {"н-Бутан", 4, 3, "grad"},        {"2-Метилпропан", 3, 3, "grad"}, {"Азот", 2, 3, "grad"},
      {"Диоксид углерода", 1, 3, "grad"}};
  const std::vector<CompSpec> mineAir = {
      {"Метан", 0.05, 3, "grad"}, {"Кислород", 20.5, 3, "grad"}, {"Диоксид углерода", 0.4, 3, "grad"},
      {"Азот", 79.05, 3, "grad"}};
  struct Case {
    int method;
    std::size_t chroms;
    std::string methaneError;  // the line's uncertainty as the list shows it
    std::size_t listFields;
    const char* noData;        // szCalcMessage[0]
  } cases[] = {
      {0, 2, kPM + "4", 5, ""},  // 8 % of 55 = 4.4, no decimals from a leading 4
      {1, 2, kPM + "4", 5, ""},
      {8, 2, kPM + "6", 5, ""},  // 10 % of 55 = 5.5
      {9, 1, "0,01", 3, "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: Азот"},  // 20 % of 0.05
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    SetUp();
    SetMethod(c.method);
    ChromSpec a = Spec(c.method, c.method == 9 ? mineAir : associated);
    if (c.method == 9) a.gasType = 13;
    Select(std::vector<ChromSpec>(c.chroms, a));
    const int32_t result = vestra::RunCalc();
    EXPECT_TRUE(result == vestra::kCalcNegative || result == vestra::kCalcPositive)
        << Cp1251ToUtf8(vestra::LastErrorText);
    const auto comp = List(vestra::ResultList::Comp);
    ASSERT_EQ(comp.size(), a.comps.size());
    const auto f = Fields(comp[0]);
    ASSERT_EQ(f.size(), c.listFields) << comp[0];
    EXPECT_EQ(f[0], " Метан");
    EXPECT_EQ(f[2], c.methaneError);
    const vestra::CalcResult r = Report();
    EXPECT_EQ(r.header.bMethodCode, c.method);
    EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szCalcMessage[0])), c.noData);
    ASSERT_EQ(r.pairs, 1);
    // Method 9's protocol always holds its component table; the operator's
    // choice, which the other methods follow, stays as it was (off here).
    EXPECT_EQ(static_cast<int>(r.header.bFlag_CompMethod), c.method == 9 ? 1 : 0);
    EXPECT_EQ(static_cast<int>(chrom_.CompZUV), 0);
    if (c.method == 8) {
      EXPECT_EQ(FieldText(r.param[0].Rows[2].szValue[0]), "");  // no ideal-gas rows
      EXPECT_NE(FieldText(r.param[0].Rows[12].szValue[0]), "");
    }
    if (c.method == 0 || c.method == 1) {
      EXPECT_NE(FieldText(r.param[0].Rows[2].szValue[2]), "");
      EXPECT_NE(FieldText(r.lines[0].szConcMassGramm), "");
    }
  }
}

TEST_F(CalcDriverTest, CalibrationPass) {
  struct Case {
    const char* what;
    int method;
    std::vector<CompSpec> a, b;
    int mainBlock;
    int slot;            // szGradMessage slot expected non-empty (-1: none)
    const char* text;    // its text
    int32_t verdict;
    bool bit;
  };
  std::vector<CompSpec> gas = Gas(4.0, 3, "g");
  std::vector<CompSpec> otherNames = Gas(4.0, 3, "g");
  otherNames[3].pointPrefix = "h";  // n-butane calibrated with other chromatograms
  std::vector<CompSpec> twoPoints = gas;
  twoPoints[1].points = 2;
  std::vector<CompSpec> noMain = gas;
  noMain[0].points = 0;  // methane is the main block, without points
  std::vector<CompSpec> ng = Gas(4.0, 10, "g");
  ng[1].points = 3;
  std::vector<CompSpec> ngExempt = Gas(4.0, 10, "g");
  ngExempt[2].points = 0;
  ngExempt[2].exempt = true;
  std::vector<CompSpec> firstDiffers = gas;
  firstDiffers[2].pointPrefix = "h";  // differs from the other components within analysis 1 only
  const Case cases[] = {
      {"different", 2, gas, otherNames, -1, 0,
       "Для градуировки компонентов использовались разные градуировочные хроматограммы", 2, false},
      {"first analysis only", 2, firstDiffers, gas, -1, -1, "", 2, false},
      {"count 3", 2, twoPoints, twoPoints, -1, 2,
       "Количество градуировочных хроматограмм не равно трем для компонентов: Этан", 2, true},
      {"missing", 2, noMain, noMain, 0, 1, "Отсутствует градуировка для компонентов: Метан", 1, true},
      {"count 10", 3, ng, ng, -1, 2,
       "Количество градуировочных хроматограмм не равно десяти для компонентов: Этан", 0, true},
      {"exempt", 3, ngExempt, ngExempt, -1, -1, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    shell_.lists.clear();
    SetMethod(c.method);
    ChromSpec a = Spec(c.method, c.a);
    ChromSpec b = Spec(c.method, c.b);
    if (c.mainBlock >= 0) a.mainBlock = b.mainBlock = c.mainBlock;
    Select({a, b});
    const int32_t result = vestra::RunCalc();
    ASSERT_NE(result, 0) << Cp1251ToUtf8(vestra::LastErrorText);
    if (c.verdict != 0) {
      EXPECT_EQ(result, c.verdict);
    }
    const vestra::CalcResult r = Report();
    for (int k = 0; k < 3; ++k) {
      const std::string slot = Cp1251ToUtf8(FieldText(r.header.szGradMessage[k]));
      EXPECT_EQ(slot, k == c.slot ? c.text : "") << k;
    }
    EXPECT_EQ((vestra::CalcErrorBits & vestra::kCalcBitCalibration) != 0, c.bit);
  }
}

TEST_F(CalcDriverTest, PlusMinusCells) {
  struct Case {
    const char* cell2;
    const char* cell3;
    const char* want2;
    const char* want3;
  } cases[] = {
      {"0,5", "", "\xB1" "0,5", "\xB1"},
      {" -", "1,25", " -", "\xB1" "1,25"},
      {"12345678901234", " -", "\xB1" "1234567890123", " -"},
  };
  for (const Case& c : cases) {
    INFORM_REPORT_PARAM_ROW row{};
    vestra::SetFieldText(row.szValue[0], "7,5");
    vestra::SetFieldText(row.szValue[2], c.cell2);
    vestra::SetFieldText(row.szValue[3], c.cell3);
    row.bFlag = 1;
    vestra::PrefixPlusMinusCells(row);
    EXPECT_EQ(FieldText(row.szValue[0]), "7,5");
    EXPECT_EQ(FieldText(row.szValue[2]), c.want2);
    EXPECT_EQ(FieldText(row.szValue[3]), c.want3);
    EXPECT_EQ(row.bFlag, 1);
  }
  // The kcal block only when the instrument shows kcal values.
  for (uint8_t kcalOn : {uint8_t{0}, uint8_t{1}}) {
    chrom_.KCalCalc = kcalOn;
    INFORM_REPORT_PARAM param{};
    INFORM_REPORT_PARAM_KCAL kcal{};
    vestra::PrefixPlusMinusBlocks(param, kcal);
    EXPECT_EQ(FieldText(param.Rows[21].szValue[2]), "\xB1");
    EXPECT_EQ(FieldText(kcal.Rows[7].szValue[2]), kcalOn ? "\xB1" : "");
  }
}

TEST_F(CalcDriverTest, AutomaticRunWritesProtocolsParallelNamesAndArchive) {
  for (int method : {2, 3}) {
    SCOPED_TRACE(method);
    SetUp();
    SetMethod(method);
    const int points = method == 3 ? 10 : 3;
    ChromSpec a = Spec(method, Gas(4.0, points, "g"));
    a.parallel = "old.chr";
    ChromSpec b = Spec(method, Gas(4.2, points, "g"));
    b.analysis = "13.12.2026 10:30:00";
    Automatic({a, b});
    INFORM_ARCHIVE archive{};
    vestra::ArchiveRecord = &archive;
    const int32_t result = vestra::RunCalc();
    ASSERT_NE(result, 0) << Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_TRUE(shell_.lists[vestra::ResultList::Comp].empty());
    for (int p = 0; p < 2; ++p) {
      ASSERT_TRUE(vestra::ReadChromFile(vestra::RunChromNames[p]));
      const INFORM_CHROM& h = vestra::ChromFile.Header();
      EXPECT_GT(int32_t{h.iProtocolSize}, 0);
      EXPECT_EQ(h.bCalculated, 1);
      EXPECT_EQ(h.bResultNegative, result == vestra::kCalcNegative ? 1 : 0);
      EXPECT_EQ(FieldText(h.szParallel1), vestra::RunResultNames[1 - p]);
      const std::string rtf(vestra::ChromFile.Protocol().begin(), vestra::ChromFile.Protocol().end());
      EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
      vestra::FreeChromFile();
      EXPECT_EQ(vestra::RunChromWritten[p], 1);
    }
    const vestra::CalcResult r = Report();
    const double analysed = r.header.dtDateTimeAnalys, second = r.header.dtDateTimeChrom[1];
    EXPECT_EQ(analysed, second);  // the later analysis
    // The archive row: the seven calibration components and ten properties.
    EXPECT_EQ(int32_t{archive.iMaxRowParam}, 17);
    EXPECT_EQ(Cp1251ToUtf8(FieldText(archive.szNameRows[1])), "Этан");
    EXPECT_EQ(FieldText(archive.szValues[1]), FieldText(r.lines[1].Calc_szConcMol));
    EXPECT_EQ(Cp1251ToUtf8(FieldText(archive.szPlace)), " Куст 5");
  }
}

// A calculation that this installation does not carry (the libraries of
// МИ 01.11.63 and МИ ФР.1.31.2013.14306 only say so) is a failed operation,
// in the window and in the automatic run: the library's sentence is the
// failure text and is shown; nothing of its framed result reaches the lists,
// the report, the chromatograms or the archive row.
TEST_F(CalcDriverTest, CalculationTheInstallationDoesNotCarryFails) {
  const struct {
    int method;
    const char* sentence;
  } cases[] = {{6, "Расчет по МИ 01.11.63 недоступен в данной установке"},
               {7, "Расчет по МИ ФР.1.31.2013.14306 недоступен в данной установке"}};
  for (const auto& c : cases) {
    for (const bool automatic : {false, true}) {
      SCOPED_TRACE(std::to_string(c.method) + (automatic ? " automatic" : " window"));
      SetUp();
      shell_.messages.clear();
      SetMethod(c.method);
      const ChromSpec a = Spec(c.method, Gas(4.0, 3, "g"));
      ChromSpec b = a;
      b.analysis = "13.12.2026 10:30:00";
      INFORM_ARCHIVE archive{};
      if (automatic) {
        Automatic({a, b});
        vestra::ArchiveRecord = &archive;
      } else {
        Select({a, b});
        shell_.lists[vestra::ResultList::Comp] = {"earlier line"};
      }
      const char previous[] = "previous result";
      vestra::CalcReportStream.Clear();
      vestra::CalcReportStream.Write(previous, sizeof previous);
      vestra::CalcErrorBits = 0;
      EXPECT_EQ(vestra::RunCalc(), vestra::kCalcFailed);
      EXPECT_EQ(Cp1251ToUtf8(vestra::LastErrorText), c.sentence);
      EXPECT_TRUE(vestra::OperationNotCarried);
      // The window shows the sentence in a box; the automatic run shows nothing.
      ASSERT_EQ(shell_.messages.size(), automatic ? 0u : 1u);
      if (!automatic) {
        EXPECT_EQ(shell_.messages[0].text, vestra::LastErrorText);
      }
      EXPECT_TRUE(List(vestra::ResultList::Comp).empty()) << "no line of a result";
      EXPECT_TRUE(List(vestra::ResultList::ParamGas).empty());
      EXPECT_EQ(vestra::CalcReportStream.Size(), sizeof previous) << "the report keeps the previous result";
      EXPECT_EQ(vestra::CalcErrorBits, 0);
      EXPECT_EQ(vestra::DataAllDll, nullptr) << "the work record is released";
      if (!automatic) continue;
      EXPECT_EQ(int32_t{archive.iMaxRowParam}, 0) << "no archive row";
      EXPECT_EQ(FieldText(archive.szValues[0]), "");
      for (int p = 0; p < 2; ++p) {
        ASSERT_TRUE(vestra::ReadChromFile(vestra::RunChromNames[p]));
        const INFORM_CHROM& h = vestra::ChromFile.Header();
        EXPECT_EQ(h.bCalculated, 0) << p;
        EXPECT_EQ(h.bResultNegative, 0) << p;
        EXPECT_EQ(int32_t{h.iProtocolSize}, 0) << p;
        vestra::FreeChromFile();
        EXPECT_EQ(vestra::RunChromWritten[p], 0) << p;
      }
    }
  }
}

TEST_F(CalcDriverTest, AutomaticRunWithoutRKeepsExistingParallelNames) {
  SetMethod(2);
  ChromSpec a = Spec(2, Gas(4.0, 3, "g"));
  a.parallel = "old.chr";
  Automatic({a, a}, false);
  ASSERT_NE(vestra::RunCalc(), 0);
  ASSERT_TRUE(vestra::ReadChromFile(vestra::RunChromNames[0]));
  EXPECT_EQ(FieldText(vestra::ChromFile.Header().szParallel1), "old.chr");
  vestra::FreeChromFile();
}

TEST_F(CalcDriverTest, ThreeAnalysesOfMethod2) {
  // The third analysis is named in the method-2 record; the latest analysis
  // time wins; a fourth selected analysis has no field and is not stored.
  SetMethod(2);
  ChromSpec a = Spec(2, Gas(4.0, 3, "g")), b = a, c = a, d = a;
  c.analysis = "14.12.2026 11:00:00";
  Select({a, b, c, d});
  ASSERT_NE(vestra::RunCalc(), 0) << Cp1251ToUtf8(vestra::LastErrorText);
  const vestra::CalcResult r = Report();
  EXPECT_EQ(r.calc59.bCountChrom, 3);
  EXPECT_EQ(FieldText(r.calc59.szNameFileChrom3), tmp_.File("analysis2.chr"));
  const double analysed = r.header.dtDateTimeAnalys, third = r.calc59.dtDateTimeChrom3;
  EXPECT_EQ(analysed, third);
  EXPECT_GT(third, 0.0);
  ASSERT_EQ(r.lines59.size(), 7u);
  EXPECT_NE(FieldText(r.lines59[1].Calc_szConcBegin3), "");
}

TEST_F(CalcDriverTest, AutomaticRunOfOneAnalysisMethodWritesTheFirstOnly) {
  // МИ 268-16 without single-analysis mode: two analyses are computed, but the
  // result names the first and only the first chromatogram gets the protocol.
  SetMethod(5);
  Automatic({Spec(5, Gas(4.0, 10, "g")), Spec(5, Gas(4.0, 10, "g"))});
  const auto before = vestra::ReadBytes(vestra::RunChromNames[1]);
  ASSERT_NE(vestra::RunCalc(), 0) << Cp1251ToUtf8(vestra::LastErrorText);
  const vestra::CalcResult r = Report();
  EXPECT_EQ(FieldText(r.header.szNameFileChrom[0]), vestra::RunResultNames[0]);
  EXPECT_EQ(FieldText(r.header.szNameFileChrom[1]), "");
  EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[1]), before);
  ASSERT_TRUE(vestra::ReadChromFile(vestra::RunChromNames[0]));
  const std::vector<uint8_t> stored = vestra::ChromFile.Protocol();
  vestra::FreeChromFile();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.size(), vestra::ProtocolStream.Size());
  EXPECT_EQ(std::memcmp(stored.data(), vestra::ProtocolStream.Memory(), stored.size()), 0);
}

// A write that fails after a good read: the second chromatogram cannot grow
// beyond the file-size limit. Run in a child process, whose limit and signal
// disposition die with it.
TEST_F(CalcDriverTest, FailedProtocolWriteReturnsZero) {
  SetMethod(2);
  ChromSpec small = Spec(2, Gas(4.0, 3, "g"));
  ChromSpec large = small;
  large.signalPoints = 20000;
  Automatic({small, large});
  const auto sizeLarge = vestra::ReadBytes(vestra::RunChromNames[1]).size();
  const auto first = vestra::ReadBytes(vestra::RunChromNames[0]);
  const std::optional<std::string> child = testsupport::RunUnderFileSizeLimit(sizeLarge + 16, [] {
    const int32_t result = vestra::RunCalc();
    return std::to_string(result) + "|" + std::to_string(vestra::CalcErrorBits) + "|" + vestra::LastErrorText;
  });
  ASSERT_TRUE(child.has_value());
  const std::string report = *child;
  const std::size_t a = report.find('|'), b = report.find('|', a + 1);
  ASSERT_NE(b, std::string::npos) << report;
  EXPECT_EQ(report.substr(0, a), "0");
  EXPECT_NE(std::stoi(report.substr(a + 1, b - a - 1)) & vestra::kCalcBitWriteFailed, 0);
  EXPECT_EQ(Cp1251ToUtf8(report.substr(b + 1)),
            "Ошибка записи расчета в хроматограмму run1.chr: превышен допустимый размер файла; ни одна хроматограмма "
            "не записана");
  // The first chromatogram's image, written before the failure, was put back:
  // no half pair.
  EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[0]), first);
}

// The write-back of the pair's protocols, as one transaction: both undo
// records made and synced with their folder before anything of either file
// is overwritten, then each file's tail, header and sync, then the commit
// mark, then the records and the mark removed. A call that fails before the
// commit (a full disk, an I/O error) puts every old image back, every table
// included, and the run reports the failure with its cause.
TEST_F(CalcDriverTest, WriteBackKeepsTheOldImageUntilTheNewIsSynced) {
  const std::vector<std::string> records = {
      "create record(run0.chr)", "write record(run0.chr)", "sync record(run0.chr)", "sync folder",
      "create record(run1.chr)", "write record(run1.chr)", "sync record(run1.chr)", "sync folder"};
  // The old image synced before the file is cut back to its old size, and
  // synced again before its record goes.
  const std::vector<std::string> putBack = {
      "remove record(run1.chr)", "sync folder",      "write run0.chr tail", "write run0.chr header",
      "sync run0.chr",           "truncate run0.chr", "sync run0.chr",      "remove record(run0.chr)",
      "sync folder"};
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    std::string failing;  // the call that fails, "" for none
    std::vector<std::string> calls;
    std::string cause;
  } cases[] = {
      {"",
       join({records,
             {"write run0.chr tail", "write run0.chr header", "sync run0.chr", "write run1.chr tail",
              "write run1.chr header", "sync run1.chr", "create mark", "write mark", "sync mark", "sync folder",
              "remove record(run0.chr)", "sync folder", "remove record(run1.chr)", "sync folder", "remove mark",
              "sync folder"}}),
       ""},
      {"write record(run0.chr)", {"create record(run0.chr)", "write record(run0.chr)", "remove record(run0.chr)"},
       "record"},
      {"write run0.chr tail", join({records, {"write run0.chr tail"}, putBack}), "нет места на диске"},
      {"sync run0.chr", join({records, {"write run0.chr tail", "write run0.chr header", "sync run0.chr"}, putBack}),
       "ошибка ввода-вывода"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    SetUp();
    SetMethod(2);
    ChromSpec spec = Spec(2, Gas(4.0, 3, "g"));
    spec.signalPoints = 300;
    Automatic({spec, spec});
    const std::vector<unsigned char> before0 = vestra::ReadBytes(vestra::RunChromNames[0]);
    const std::vector<unsigned char> before1 = vestra::ReadBytes(vestra::RunChromNames[1]);
    ASSERT_TRUE(vestra::ReadChromFile(vestra::RunChromNames[0]));
    const INFORM_CHROM headerBefore = vestra::ChromFile.Header();
    vestra::FreeChromFile();
    int32_t result = 0;
    std::vector<std::string> calls;
    {
      testsupport::WriteCallTrace trace({vestra::RunChromNames[0], vestra::RunChromNames[1]});
      trace.before = [&](int, const std::string& name) {
        return name == c.failing && std::count(trace.calls.begin(), trace.calls.end(), name) == 1
                   ? testsupport::WriteCallTrace::FailureOf(name)
                   : 0;
      };
      result = vestra::RunCalc();
      // A reservation is made only where a file grows.
      std::copy_if(trace.calls.begin(), trace.calls.end(), std::back_inserter(calls),
                   [](const std::string& call) { return call.rfind("reserve ", 0) != 0; });
    }
    EXPECT_EQ(calls, c.calls);
    if (c.failing.empty()) {
      EXPECT_NE(result, 0) << Cp1251ToUtf8(vestra::LastErrorText);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_NE(vestra::CalcErrorBits & vestra::kCalcBitWriteFailed, 0);
    // A record that could not be made names its folder and the cause.
    const std::string cause =
        c.cause == "record" ? "файл отката не создается в папке " +
                                  std::filesystem::canonical(vestra::RunChromNames[0]).parent_path().string() +
                                  ": нет места на диске"
                            : c.cause;
    EXPECT_EQ(Cp1251ToUtf8(vestra::LastErrorText),
              "Ошибка записи расчета в хроматограмму run0.chr: " + cause + "; ни одна хроматограмма не записана");
    // Both files hold what they held: the header, the results, the
    // protocol and every table.
    EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[0]), before0);
    EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[1]), before1);
    ASSERT_TRUE(vestra::ReadChromFile(vestra::RunChromNames[0]));
    EXPECT_EQ(std::memcmp(&vestra::ChromFile.Header(), &headerBefore, sizeof headerBefore), 0);
    vestra::FreeChromFile();
  }
}

TEST_F(CalcDriverTest, VerdictsAndErrorBits) {
  std::vector<CompSpec> rich = {{"Метан", 96.0, 3, "g"}, {"Этан", 3.0, 3, "g"}, {"Азот", 1.0, 3, "g"}};
  std::vector<CompSpec> ethylene = Gas(4.0, 10, "g");
  ethylene.push_back({"Этилен", 0.1, 10, "g"});
  ethylene[0].conc -= 0.1;
  std::vector<CompSpec> rich3 = rich;
  for (auto& c : rich3) c.points = 10;
  rich3[0].conc = 67.0;
  rich3[1].conc = 3.0;
  rich3[2].conc = 30.0;  // nitrogen far above its range
  struct Case {
    const char* what;
    int method;
    std::vector<CompSpec> comps;
    int32_t verdict;
    int32_t bits;
    std::string headerLines = {};
  } cases[] = {
      {"range text without range error", 2, rich, vestra::kCalcPositive, 0},
      {"no data", 3, ethylene, vestra::kCalcNegative, vestra::kCalcBitNoData},
      {"range", 3, rich3, vestra::kCalcNegative, vestra::kCalcBitRange},
      {"appended without uncertainty", 3, Gas(4.0, 10, "g"), 0, vestra::kCalcBitNoUncertainty,
       "bExtraPresent[0]=1\nszExtraName[0]=Гелий\ndExtraConc[0]=0,01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SetMethod(c.method);
    ChromSpec spec = Spec(c.method, c.comps);
    spec.headerLines = c.headerLines;
    Select({spec, spec});
    const int32_t result = vestra::RunCalc();
    if (c.verdict != 0) {
      EXPECT_EQ(result, c.verdict) << Cp1251ToUtf8(vestra::LastErrorText);
    } else {
      EXPECT_NE(result, 0) << Cp1251ToUtf8(vestra::LastErrorText);
    }
    EXPECT_EQ(vestra::CalcErrorBits, c.bits);
    const vestra::CalcResult r = Report();
    // The slots behind the bits: no data [0], range [1], no uncertainty [3]
    // (or the property slots [1], [0], [2]).
    const int slot = c.bits == vestra::kCalcBitNoUncertainty ? 3 : (c.method == 2 || c.bits == vestra::kCalcBitRange ? 1 : 0);
    const int propSlot = slot == 3 ? 2 : 1 - slot;
    EXPECT_TRUE(FieldText(r.header.szCalcMessage[slot]) != "" ||
                (c.method != 2 && FieldText(r.header.szPropMessage[propSlot]) != ""))
        << slot;
  }
}

}  // namespace
