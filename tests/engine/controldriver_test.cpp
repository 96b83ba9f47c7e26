// The control-procedure drivers on chromsim-made chromatograms through the
// fake shell: every operation and method that the main window offers, from
// the files to the list texts, flags and report stream; the refused
// combinations; and the automatic calibration control with its protocol,
// result flags and parallel names written into the three chromatograms,
// the set filter, the error bits and a protocol write that fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "calclib/core/libframe.h"
#include "calclib/core/standin.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/mixfile.h"
#include "common/reportlimits.h"
#include "common/sysstate.h"
#include "engine/chromstore/chromfile.h"
#include "engine/comprows.h"
#include "engine/controldriver.h"
#include "engine/globals.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "driverstate.h"
#include "support/childrun.h"
#include "support/chromfixture.h"
#include "support/fakeshellport.h"
#include "support/gasfixture.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace {

namespace cs = vestra::chromsim;
using drivertest::SetMethod;
using vestra::ChromList;
using vestra::Cp1251ToUtf8;
using vestra::FieldText;
using vestra::LibOperation;
using vestra::ResultList;
using vestra::W;

using Comp = testsupport::GasComp;
// The gas of every chromatogram and of the gas-mixture file.
const std::vector<Comp> kGas = {{"Метан", "90"}, {"Этан", "5"}, {"Пропан", "2"}, {"н-Бутан", "1"}, {"Азот", "2"}};
// Drives RunControlGrad, RunControlAccuracy, RunControlCorrect, RunControlFirstGrad and
// RunControlStabGrad on chromatograms written from chromsim descriptions into a temporary folder.
// FakeShellPort records the lists, messages and list clears that the drivers produce. The fixture
// fills the global SYSSTATE_CHROM the drivers read through CurrentChromState and pins the clock;
// before a driver is called, Select writes the files and the tab's selection, or Automatic writes
// the three chromatograms of an automatic run and sets its globals. InfoOf, SelectedFor,
// ListFields and StandIn give each operation's entry point, list, report stream, selection size,
// line width and the combinations not carried. ExpectReport reads the report stream back and ties
// each line's flag bytes to the ResultFlags rows, while ReadBack and ExpectedGradProtocol check
// what an automatic run writes; kGasLines is the count of kGas components, so a report built from
// kGas has five lines.
constexpr int kGasLines = 5;
// Added to a chromatogram when ChromSpec::ethylene or the fixture's ethylene_ is set, and to the
// mixture by WriteMixture(path, true); its value uses a decimal comma.
const Comp kEthylene = {"Этилен", "0,5"};

// The gas type written into each chromatogram for a method: method 4 gives 9, method 7 gives 11,
// method 9 gives 13, and methods 0, 1, 2, 6, 8 or any other number give 8.
int GasTypeOf(int method) {
  switch (method) {
    case 3: case 4: case 5: return 9;
    case 7: return 11;
    case 9: return 13;
    default: return 8;
  }
}

struct ChromSpec {
  int method = 0;
  int minute = 0;                // analysis at 13.12.2026 09:<minute>:00
  // Left empty, the header gets no szParallel line at all, so the chromatogram names no set.
  std::string parallel1, parallel2;
  std::string mixFile;
  // A positive count appends a one-channel signal section of that many points;
  // FailedProtocolWriteReturnsZero uses 20000 to make one chromatogram the largest of the three.
  int signalPoints = 0;
  bool ethylene = false;  // a component without norms of the natural-gas methods
};

// Builds the chromsim text for one chromatogram from kGas and the spec. The analysis time takes
// the minute zero-padded to two places (minute 5 gives 09:05:00), so chromatograms written with
// distinct minutes carry distinct dtAnalysis values that ExpectCommonHeader can match slot by
// slot.
std::string Describe(const ChromSpec& s) {
  char when[32];
  std::snprintf(when, sizeof when, "13.12.2026 09:%02d:00", s.minute);
  testsupport::GasChrom c;
  c.gas = kGas;
  if (s.ethylene) c.gas.push_back(kEthylene);
  c.analysed = when;
  c.gasType = GasTypeOf(s.method);  // 9 (natural gas) for methods 3 to 5
  c.mix = s.mixFile;
  if (!s.parallel1.empty()) c.header += "szParallel1=" + s.parallel1 + "\n";
  if (!s.parallel2.empty()) c.header += "szParallel2=" + s.parallel2 + "\n";
  std::string t = testsupport::DescribeGasChrom(c);
  if (s.signalPoints > 0) t += "[signal]\nchannels=1\npoints=" + std::to_string(s.signalPoints) + "\n";
  return t;
}

void WriteChrom(const std::string& path, const ChromSpec& spec) {
  testsupport::WriteChromFixture(path, Describe(spec));
}

// Writes the same components as every chromatogram, so each analysed component has a value in the
// reference mixture; with ethylene set it also gets kEthylene.
void WriteMixture(const std::string& path, bool ethylene = false) {
  std::vector<Comp> gas = kGas;
  if (ethylene) gas.push_back(kEthylene);
  testsupport::WriteGasMixture(path, gas);
}

// Splits a list line at each exact "; " pair: "a; b; c" gives three fields, a line without the
// pair gives one field, and a trailing "; " leaves an empty last field that still counts toward
// ListFields.
std::vector<std::string> Fields(const std::string& item) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t p; (p = item.find("; ", start)) != std::string::npos; start = p + 2)
    out.push_back(item.substr(start, p - start));
  out.push_back(item.substr(start));
  return out;
}

// The operations of the main window's tabs.
enum class Op { Grad, Accuracy, Correct, FirstGrad, StabGrad };

// Everything a test needs to run one operation and inspect its output; report points at the
// driver's global stream, so writing through it changes what the driver later keeps or replaces.
struct OpInfo {
  const char* name;
  std::function<int32_t()> run;
  ChromList chroms;
  ResultList list;
  vestra::MemoryStream* report;
  LibOperation lib;
};

// Correct and FirstGrad share ChromList::Control and ResultList::Control but have separate report
// streams and library operations; StabGrad, like any value outside the enum, reaches the return
// after the switch.
OpInfo InfoOf(Op op) {
  switch (op) {
    case Op::Grad:
      return {"Grad", vestra::RunControlGrad, ChromList::Grad, ResultList::Grad, &vestra::GradReportStream,
              LibOperation::Grad};
    case Op::Accuracy:
      return {"Accuracy", vestra::RunControlAccuracy, ChromList::Accuracy, ResultList::Accuracy,
              &vestra::AccuracyReportStream, LibOperation::Accuracy};
    case Op::Correct:
      return {"Correct", vestra::RunControlCorrect, ChromList::Control, ResultList::Control,
              &vestra::ControlReportStream, LibOperation::Correct};
    case Op::FirstGrad:
      return {"FirstGrad", vestra::RunControlFirstGrad, ChromList::Control, ResultList::Control,
              &vestra::FirstGradReportStream, LibOperation::FirstGrad};
    case Op::StabGrad:
      break;
  }
  return {"StabGrad", vestra::RunControlStabGrad, ChromList::StabGrad, ResultList::StabGrad,
          &vestra::StabGradReportStream, LibOperation::StabGrad};
}

// What the main window's selection rules let an operation start with.
int SelectedFor(Op op, int method) {
  // Grad selects 1 chromatogram for methods 0, 1 and 6 and 3 for the rest; Accuracy selects 1 for
  // methods 5 and 9 and 2 otherwise; Correct always 2, FirstGrad 10 and StabGrad 1.
  switch (op) {
    case Op::Grad: return (method == 0 || method == 1 || method == 6) ? 1 : 3;
    case Op::Accuracy: return (method == 5 || method == 9) ? 1 : 2;
    case Op::Correct: return 2;
    case Op::FirstGrad: return 10;
    case Op::StabGrad: break;
  }
  return 1;
}

// Fields of a list line (the name counts as field 0).
std::size_t ListFields(Op op, int method) {
  // Counts fields as Fields splits them: Grad lines have 5 for methods 0, 1, 6 and 7 and 7
  // otherwise; Correct lines have 9 for method 8 and 5 otherwise; FirstGrad lines have 9; Accuracy
  // and StabGrad lines have 5.
  switch (op) {
    case Op::Grad: return (method == 0 || method == 1 || method == 6 || method == 7) ? 5 : 7;
    case Op::Correct: return method == 8 ? 9 : 5;
    case Op::FirstGrad: return 9;
    default: return 5;
  }
}

// The operations this installation does not carry: their method's library
// only writes a framed result that says so.
bool StandIn(Op op, int method) {
  // True for the combinations that EveryOfferedOperationAndMethod expects to fail with the
  // library's not-available sentence, e.g. Accuracy for methods 1, 5, 6 and 7; StabGrad never
  // returns true.
  switch (op) {
    case Op::Grad: return method == 5 || method == 6 || method == 7;
    case Op::Accuracy: return method == 1 || method == 5 || method == 6 || method == 7;
    case Op::Correct: return method == 1 || method == 6;
    case Op::FirstGrad: return method == 5;
    case Op::StabGrad: break;
  }
  return false;
}

// Each test gets a fresh temporary folder, fake shell and zeroed SYSSTATE_CHROM; the drivers reach
// the latter only through the global pointer set in SetUp.
class ControlDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing first leaves every selection, count and field that the test does not set at 0 or
    // empty.
    std::memset(&chrom_, 0, sizeof chrom_);
    mix_ = tmp_.File("mix.grd");
    WriteMixture(mix_);
    // Every tab's folder is the temporary folder, where Select and Automatic write their files.
    for (char* folder : {chrom_.FolderGrad, chrom_.FolderAccuracy, chrom_.FolderControl, chrom_.FolderStabGrad})
      vestra::SetFieldText(folder, 260, tmp_.Folder());
    // All six mixture-file fields name the single mixture file, so whichever one an operation
    // reads holds kGas.
    for (char* file : {chrom_.ControlFile, chrom_.Control2File, chrom_.Mix1File, chrom_.Mix2File,
                       chrom_.StabMixFile, chrom_.MixFile})
      vestra::SetFieldText(file, 260, mix_);
    chrom_.MixFileOn = 1;
    // QualityIndexReachesTheExport shows that method 9's accuracy control reads this value, by
    // comparing runs at 10 and 20.
    chrom_.LabQuality = 10.0;
    vestra::SetFieldText(chrom_.MemoGrad, W("Комментарий градуировки"));
    vestra::SetFieldText(chrom_.MemoAccuracy, W("Комментарий качества"));
    vestra::SetFieldText(chrom_.MemoControl, W("Комментарий приемлемости"));
    vestra::SetFieldText(chrom_.MemoStabGrad, W("Комментарий стабильности"));
    // The drivers read the chromatogram state through this global, so it must point at chrom_
    // before any driver runs.
    vestra::CurrentChromState = &chrom_;
    drivertest::StartWindowRun();
    // A constant clock makes every time the drivers stamp the same on every run.
    vestra::SetClockForTests([] { return 46369.5; });
  }
  void TearDown() override {
    // An empty function removes the test clock before the driver state is reset for the next test.
    vestra::SetClockForTests({});
    drivertest::ResetDriverState();
  }

  // Writes `n` chromatograms and selects them on the operation's tab.
  std::vector<std::string> Select(Op op, int method, int n) {
    std::vector<std::string> names, paths;
    // Correct and FirstGrad both use the control selection, just as both use the control tab's
    // list.
    int32_t* sel = nullptr;
    // SelCount gets the full n even when only kSavedSelections indices fit in the saved array.
    int32_t count = n;
    switch (op) {
      case Op::Grad: sel = selGrad_; break;
      case Op::Accuracy: sel = selAccuracy_; break;
      case Op::Correct: case Op::FirstGrad: sel = selControl_; break;
      case Op::StabGrad: sel = selStab_; break;
    }
    for (int i = 0; i < n; ++i) {
      names.push_back("c" + std::to_string(i) + ".chr");
      paths.push_back(tmp_.File(names.back()));
      ChromSpec spec;
      spec.method = method;
      // Minutes 10, 11 and onward give each file its own analysis time.
      spec.minute = 10 + i;
      spec.mixFile = mix_;
      spec.ethylene = ethylene_;
      WriteChrom(paths.back(), spec);
      // The bound keeps the index writes inside the array when n exceeds kSavedSelections.
      if (i < kSavedSelections) sel[i] = i;
    }
    // All four arrays are copied on each call, so selections made earlier in the same test stay in
    // place for the other tabs.
    std::memcpy(chrom_.SelGrad, selGrad_, sizeof selGrad_);
    std::memcpy(chrom_.SelAccuracy, selAccuracy_, sizeof selAccuracy_);
    std::memcpy(chrom_.SelControl, selControl_, sizeof selControl_);
    std::memcpy(chrom_.SelStabGrad, selStab_, sizeof selStab_);
    switch (op) {
      case Op::Grad: chrom_.SelCountGrad = count; break;
      case Op::Accuracy: chrom_.SelCountAccuracy = count; break;
      case Op::Correct: case Op::FirstGrad: chrom_.SelCountControl = count; break;
      case Op::StabGrad: chrom_.SelCountStabGrad = count; break;
    }
    // The fake shell lists bare file names for the tab, while the returned paths are full paths in
    // the temporary folder that every tab folder points at.
    shell_.SetChromFiles(InfoOf(op).chroms, names);
    return paths;
  }

  // Writes the three chromatograms of an automatic calibration control.
  void Automatic(int method, std::vector<ChromSpec> specs, bool calc) {
    // AutomaticRunCalc carries the "/R" choice; with it, the run names the set whatever the first
    // chromatogram held.
    vestra::AutomaticRun = 1;
    vestra::AutomaticRunCalc = calc ? 1 : 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const std::string path = tmp_.File("run" + std::to_string(i) + ".chr");
      specs[i].method = method;
      // Minutes 0, 1 and 2 give run0, run1 and run2 distinct analysis times.
      specs[i].minute = static_cast<int>(i);
      specs[i].mixFile = mix_;
      WriteChrom(path, specs[i]);
      // Both name arrays get the same path: tests read the files back through RunChromNames and
      // match the report header against RunResultNames; every caller passes three specs, one per
      // slot.
      vestra::RunChromNames[i] = vestra::RunResultNames[i] = path;
    }
  }

  std::vector<std::string> List(ResultList list) { return shell_.Utf8List(list); }

  vestra::TempFolder tmp_;
  vestra::FakeShellPort shell_;
  SYSSTATE_CHROM chrom_;
  std::string mix_;
  // Read by Select, so chromatograms written after this is set also carry kEthylene.
  bool ethylene_ = false;
  // Selection indices of each tab, copied into chrom_ by every Select.
  int32_t selGrad_[kSavedSelections] = {};
  int32_t selAccuracy_[kSavedSelections] = {};
  int32_t selControl_[kSavedSelections] = {};
  int32_t selStab_[kSavedSelections] = {};
};

// Reads a chromatogram through the global ChromFile and frees it before returning, so the next
// ReadChromFile starts closed; -1 signals a failed read.
double AnalysisTime(const std::string& path) {
  if (!vestra::ReadChromFile(path)) return -1;
  const double t = vestra::ChromFile.Header().dtAnalysis;
  vestra::FreeChromFile();
  return t;
}

// What every report header carries of the driver: version, operator,
// comment, the chromatograms it has room for.
template <typename Header>
void ExpectCommonHeader(const Header& h, const std::string& memo, const std::vector<std::string>& paths) {
  EXPECT_EQ(FieldText(h.szVersionProgram), "1.2.10.0");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(h.szNameMan)), "Иванов");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(h.szComment)), memo);
  // The room is the extent of the header's szNameFileChrom array, so one template covers each
  // header type, and slots past the given paths must be empty with time 0.
  // MoreSelectedThanTheHeaderHolds passes five Grad paths cut to the first three, and four
  // Accuracy paths cut to two.
  constexpr std::size_t room = std::extent_v<decltype(Header::szNameFileChrom)>;
  for (std::size_t i = 0; i < room; ++i) {
    const std::string expected = i < paths.size() ? paths[i] : std::string();
    EXPECT_EQ(FieldText(h.szNameFileChrom[i]), expected) << "chromatogram " << i;
    const double when = h.dtDateTimeChrom[i];
    // The comparison is exact: the header time must be the chromatogram's dtAnalysis unchanged,
    // and an empty slot must hold exactly 0.
    EXPECT_EQ(when, expected.empty() ? 0.0 : AnalysisTime(expected)) << "chromatogram " << i;
  }
}

// Flags set in the list rows over a test (so that the flag checks are not
// vacuous).
int g_flagsSeen = 0;

// A list row's flag at a line must equal the flag byte of the same report line, so the shown flags
// mirror the report.
void ExpectFlag(int row, int line, uint8_t value) {
  EXPECT_EQ(vestra::ResultFlags[row][line], value) << "row " << row << " line " << line;
  if (value) ++g_flagsSeen;
}

// The calibration-control verdict and error bits as the report's slots give
// them: 1 when the verdict text is negative or the range slot is filled, else
// 2; natural-gas methods OR in a bit per filled slot.
void ExpectGradVerdictAndBits(int method, int32_t result) {
  vestra::GradResult r;
  ASSERT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
  // A slot counts as filled when its first byte is not 0.
  const auto filled = [&](int slot) { return r.header.szMessage[slot][0] != 0; };
  // The verdict text is converted to UTF-8 before the negative phrase is searched for.
  const bool negative = Cp1251ToUtf8(FieldText(r.header.szResult)).find("не удовлетворяет") != std::string::npos;
  EXPECT_EQ(result, negative || filled(1) ? vestra::kControlDone : vestra::kControlPositive);
  int32_t bits = 0;
  // Only methods 3 to 5 set error bits; for any other method GradErrorBits must stay 0. Slots 2
  // and 3 share 0x80, so slots 0, 3 and 4 filled give 0x40 | 0x80 | 0x200 = 0x2C0.
  if (method >= 3 && method <= 5) {
    if (filled(0)) bits |= 0x40;
    if (filled(1)) bits |= 0x400;
    if (filled(2) || filled(3)) bits |= 0x80;
    if (filled(4)) bits |= 0x200;
    if (filled(5)) bits |= 0x1000;
  }
  EXPECT_EQ(vestra::GradErrorBits, bits);
}

// Checks the report stream of an operation that ran; returns its line count.
int ExpectReport(Op op, int method, const std::vector<std::string>& paths, const std::string& mix) {
  // The name after the last '/'; in a path with no '/', rfind returns npos and npos + 1 wraps to
  // 0, giving the whole path.
  const std::string mixName = mix.substr(mix.rfind('/') + 1);
  switch (op) {
    case Op::Grad: {
      vestra::GradResult r;
      EXPECT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
      ExpectCommonHeader(r.header, "Комментарий градуировки", paths);
      // Only methods 2, 3, 4, 5 and 9 put the mixture file's name in the Grad header; the others
      // leave it empty.
      const bool loaded = method == 2 || (method >= 3 && method <= 5) || method == 9;
      EXPECT_EQ(FieldText(r.header.szNameFileGrad), loaded ? mixName : "");
      for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const int l = static_cast<int>(i);
        ExpectFlag(vestra::bFlagGradRelSKO, l, r.lines[i].bFlag_SelectRelSKO);
        ExpectFlag(vestra::bFlagGradRangeArea, l, r.lines[i].bFlag_SelectRangeArea);
        ExpectFlag(vestra::bFlagGradMolRange, l, r.lines[i].bFlag_GradMolRange);
      }
      return static_cast<int>(r.lines.size());
    }
    case Op::Accuracy: {
      vestra::AccuracyResult r;
      EXPECT_TRUE(vestra::ReadAccuracyResult(vestra::AccuracyReportStream, r));
      ExpectCommonHeader(r.header, "Комментарий качества", paths);
      EXPECT_EQ(FieldText(r.header.szNameFileGrad), mixName);
      // Methods other than 7 and 9 fill the sample comment and the place; 7 and 9 leave both
      // empty.
      const bool sample = method != 7 && method != 9;
      EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szChromComment)), sample ? "Проба: Газ с куста" : "");
      EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szPlace)), sample ? "Место отбора: Куст 5" : "");
      for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const int l = static_cast<int>(i);
        ExpectFlag(vestra::bFlagAccuracyConc, l, r.lines[i].bFlag_NormConc);
        ExpectFlag(vestra::bFlagAccuracyControlConc, l, r.lines[i].bFlag_NormControlConc);
        ExpectFlag(vestra::bFlagAccuracyDivergence, l, r.lines[i].bFlag_NormDivergence);
      }
      return static_cast<int>(r.lines.size());
    }
    case Op::Correct: {
      vestra::ControlCorrectResult r;
      EXPECT_TRUE(vestra::ReadControlResult(vestra::ControlReportStream, r));
      ExpectCommonHeader(r.header, "Комментарий приемлемости", paths);
      // Here only method 9 fills the sample comment and the place.
      EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szChromComment)), method == 9 ? "Проба: Газ с куста" : "");
      EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szPlace)), method == 9 ? "Место отбора: Куст 5" : "");
      // The stream must hold the header plus exactly one fixed-size line, its size depending on
      // the method, per line read, so no bytes trail the last line.
      EXPECT_EQ(vestra::ControlReportStream.Size(),
                sizeof(INFORM_REPORT_CONTROL) + vestra::ControlLineSize(static_cast<uint8_t>(method)) *
                                                    (r.lines.size() + r.lines76.size()));
      for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const int l = static_cast<int>(i);
        ExpectFlag(vestra::bFlagControlConc1, l, r.lines[i].bFlag_NormConc1);
        ExpectFlag(vestra::bFlagControlConc2, l, r.lines[i].bFlag_NormConc2);
        ExpectFlag(vestra::bFlagControlDivergence, l, r.lines[i].bFlag_NormDivergence);
        // Ordinary lines have no control divergence, so that row must stay clear at their index;
        // only lines76 carry a flag for it.
        ExpectFlag(vestra::bFlagControlDivergence76, l, 0);
      }
      for (std::size_t i = 0; i < r.lines76.size(); ++i) {
        const int l = static_cast<int>(i);
        ExpectFlag(vestra::bFlagControlConc1, l, r.lines76[i].bFlag_NormConc1);
        ExpectFlag(vestra::bFlagControlConc2, l, r.lines76[i].bFlag_NormConc2);
        ExpectFlag(vestra::bFlagControlDivergence, l, r.lines76[i].bFlag_NormDivergence);
        ExpectFlag(vestra::bFlagControlDivergence76, l, r.lines76[i].bFlag_ControlNormDivergence);
      }
      return static_cast<int>(r.lines.size() + r.lines76.size());
    }
    case Op::FirstGrad: {
      vestra::FirstGradResult r;
      EXPECT_TRUE(vestra::ReadFirstGradResult(vestra::FirstGradReportStream, r));
      ExpectCommonHeader(r.header, "Комментарий приемлемости", paths);
      EXPECT_EQ(FieldText(r.header.szNameFileGrad1), mixName);
      EXPECT_EQ(FieldText(r.header.szNameFileGrad2), mixName);
      // Every line must be named; FirstGradLineWithoutANameTakesTheRecordsName shows the driver
      // filling a name that the library left empty.
      for (const auto& line : r.lines) EXPECT_NE(line.szNameComp[0], 0) << "every line has a name";
      for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const int l = static_cast<int>(i);
        ExpectFlag(vestra::bFlagFirstGradRelSKO1, l, r.lines[i].bFlag_SelectRelSKO1);
        ExpectFlag(vestra::bFlagFirstGradRelSKO2, l, r.lines[i].bFlag_SelectRelSKO2);
        ExpectFlag(vestra::bFlagFirstGradMolRange1, l, r.lines[i].bFlag_GradMolRange1);
        ExpectFlag(vestra::bFlagFirstGradMolRange2, l, r.lines[i].bFlag_GradMolRange2);
      }
      return static_cast<int>(r.lines.size());
    }
    case Op::StabGrad: break;
  }
  // The stability header names one chromatogram, so only the first path is checked; at() throws if
  // the selection was empty.
  vestra::StabGradResult r;
  EXPECT_TRUE(vestra::ReadStabGradResult(vestra::StabGradReportStream, r));
  EXPECT_EQ(FieldText(r.header.szVersionProgram), "1.2.10.0");
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.header.szComment)), "Комментарий стабильности");
  EXPECT_EQ(FieldText(r.header.szNameFileChrom), paths.at(0));
  const double when = r.header.dtDateTimeChrom;
  EXPECT_EQ(when, AnalysisTime(paths.at(0)));
  EXPECT_EQ(FieldText(r.header.szNameFileGrad), mixName);
  for (const auto& line : r.lines) EXPECT_NE(line.szNameComp[0], 0) << "every line has a name";
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    ExpectFlag(vestra::bFlagStabGradRange, static_cast<int>(i), r.lines[i].bFlag_RelRange);
  return static_cast<int>(r.lines.size());
}

// Every operation and method that the main window offers, from the selected
// files to the list, its flags and the report stream. An operation that this
// installation does not carry (its library only says so) fails: the
// library's sentence is the failure text and is shown, the list stays empty
// and the report stream keeps the previous result.
TEST_F(ControlDriverTest, EveryOfferedOperationAndMethod) {
  struct Case {
    Op op;
    std::vector<int> methods;
  } cases[] = {
      {Op::Grad, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {Op::Accuracy, {0, 1, 3, 4, 5, 6, 7, 8, 9}},
      {Op::Correct, {0, 1, 2, 6, 8, 9}},
      {Op::FirstGrad, {3, 4, 5}},
      {Op::StabGrad, {0, 2, 3, 5, 8, 9}},
  };
  for (const Case& c : cases) {
    for (int method : c.methods) {
      const OpInfo info = InfoOf(c.op);
      SCOPED_TRACE(std::string(info.name) + " method " + std::to_string(method));
      SetMethod(method);
      // Single-analysis mode is on only for Accuracy with method 5 and is switched off for every
      // other case, so it does not carry over between iterations.
      vestra::SingleAnalysisMode = (c.op == Op::Accuracy && method == 5) ? 1 : 0;
      // All cases run in one test, so the shell's lists and messages and the last error text are
      // cleared on each iteration.
      shell_.lists.clear();
      shell_.messages.clear();
      vestra::LastErrorText.clear();
      const std::vector<std::string> paths = Select(c.op, method, SelectedFor(c.op, method));
      info.report->Clear();
      // Cleared so that the not-carried branch can require that no bit was set.
      vestra::GradErrorBits = 0;
      if (StandIn(c.op, method)) {
        // Sixteen bytes including the terminating zero; a not-carried run must leave exactly these
        // in the stream.
        const char previous[] = "previous result";
        info.report->Write(previous, sizeof previous);
        EXPECT_EQ(info.run(), vestra::kControlFailed);
        EXPECT_EQ(vestra::LastErrorText, vestra::NotAvailableSentence(info.lib, static_cast<TMethodType>(method)));
        EXPECT_TRUE(vestra::OperationNotCarried);
        ASSERT_EQ(shell_.messages.size(), 1u);
        EXPECT_EQ(shell_.messages[0].text, vestra::LastErrorText);
        EXPECT_TRUE(List(info.list).empty()) << "no line of a result";
        EXPECT_EQ(info.report->Size(), sizeof previous) << "the report keeps the previous result";
        EXPECT_EQ(vestra::GradErrorBits, 0);
        EXPECT_EQ(vestra::DataAllDll, nullptr) << "the work record is released";
        continue;
      }
      const int32_t result = info.run();
      ASSERT_NE(result, vestra::kControlFailed) << Cp1251ToUtf8(vestra::LastErrorText);
      EXPECT_FALSE(vestra::OperationNotCarried);
      // Only Grad can end positive, so its verdict and bits are checked against the report's
      // slots; every other operation must return kControlDone.
      if (c.op == Op::Grad) {
        ExpectGradVerdictAndBits(method, result);
      } else {
        EXPECT_EQ(result, vestra::kControlDone);
      }
      EXPECT_TRUE(shell_.messages.empty());
      const int lines = ExpectReport(c.op, method, paths, mix_);
      EXPECT_EQ(lines, kGasLines);
      const std::vector<std::string> list = List(info.list);
      // One list line per report line, each starting with a space and then the component's name,
      // in kGas order.
      ASSERT_EQ(list.size(), static_cast<std::size_t>(lines));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::vector<std::string> fields = Fields(list[i]);
        EXPECT_EQ(fields.size(), ListFields(c.op, method)) << list[i];
        EXPECT_EQ(fields[0], std::string(" ") + kGas[i].name);
      }
    }
  }
  // g_flagsSeen is never reset, so this counts flags from every test in the process that called
  // ExpectFlag before this point.
  EXPECT_GT(g_flagsSeen, 0) << "some library flagged a line";
}

// The drivers clear the flag rows they own before a run, also when the
// operation then turns out not to be carried (it flags nothing).
TEST_F(ControlDriverTest, FlagRowsClearedBeforeARun) {
  // Each case is a combination that is not carried, with the first and last ResultFlags rows the
  // operation owns; the check takes an operation's rows to be every row between those two.
  struct Case {
    Op op;
    int method;
    int firstRow, lastRow;
  } cases[] = {
      {Op::Grad, 7, vestra::bFlagGradRelSKO, vestra::bFlagGradMolRange},
      {Op::Accuracy, 6, vestra::bFlagAccuracyConc, vestra::bFlagAccuracyDivergence},
      {Op::Correct, 6, vestra::bFlagControlConc1, vestra::bFlagControlDivergence76},
      {Op::FirstGrad, 5, vestra::bFlagFirstGradRelSKO1, vestra::bFlagFirstGradMolRange2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(InfoOf(c.op).name);
    SetMethod(c.method);
    Select(c.op, c.method, SelectedFor(c.op, c.method));
    // Column 3 of every row is set, so after the run the owned rows must read 0 and all others
    // must still read 1.
    for (int row = 0; row < vestra::kResultFlagRows; ++row) vestra::SetResultFlag(row, 3, 1);
    ASSERT_EQ(InfoOf(c.op).run(), vestra::kControlFailed);
    ASSERT_TRUE(vestra::OperationNotCarried);
    for (int row = 0; row < vestra::kResultFlagRows; ++row) {
      const bool owned = row >= c.firstRow && row <= c.lastRow;
      EXPECT_EQ(vestra::ResultFlags[row][3], owned ? 0 : 1) << "row " << row;
    }
  }
}

// Combinations without an export are refused before anything is touched.
TEST_F(ControlDriverTest, CombinationsWithoutAnExportAreRefused) {
  // Correct for methods 3, 4, 5 and 7, FirstGrad for 0, 2 and 9, and Grad for method 12, which
  // lies outside 0 to 9, are refused.
  struct Case {
    Op op;
    int method;
  } cases[] = {
      {Op::Correct, 3}, {Op::Correct, 4}, {Op::Correct, 5}, {Op::Correct, 7},
      {Op::FirstGrad, 0}, {Op::FirstGrad, 2}, {Op::FirstGrad, 9}, {Op::Grad, 12},
  };
  for (const Case& c : cases) {
    const OpInfo info = InfoOf(c.op);
    SCOPED_TRACE(std::string(info.name) + " method " + std::to_string(c.method));
    SetMethod(c.method);
    shell_.messages.clear();
    shell_.clears.clear();
    // A flag set beforehand must survive, showing that the refusal touches no flag row.
    vestra::SetResultFlag(vestra::bFlagControlConc1, 0, 1);
    info.report->Clear();
    const char previous[] = "previous result";
    info.report->Write(previous, sizeof previous);
    EXPECT_EQ(info.run(), vestra::kControlFailed);
    EXPECT_EQ(vestra::LastErrorText, vestra::NotAvailableSentence(info.lib, static_cast<TMethodType>(c.method)));
    ASSERT_EQ(shell_.messages.size(), 1u);
    EXPECT_EQ(shell_.messages[0].text, vestra::LastErrorText);
    // The fake shell counts clears per list; 0 means this list was never cleared.
    EXPECT_EQ(shell_.clears[info.list], 0) << "the list keeps what it showed";
    EXPECT_EQ(vestra::ResultFlags[vestra::bFlagControlConc1][0], 1);
    EXPECT_EQ(info.report->Size(), sizeof previous) << "the report keeps the previous result";
  }
  // Pins the exact sentence that is shown for one combination.
  EXPECT_EQ(Cp1251ToUtf8(vestra::NotAvailableSentence(LibOperation::Correct, TMethodType::mt_14306)),
            "Контроль приемлемости измерений по МИ ФР.1.31.2013.14306 недоступен в данной установке");
}

// First calibration control leaves the line of a component without norms
// nameless (and names it in its no-data message); the driver gives the line
// the name of the first analysis record, in the list and in the report.
TEST_F(ControlDriverTest, FirstGradLineWithoutANameTakesTheRecordsName) {
  SetMethod(3);
  const std::string mix = tmp_.File("ethylene.grd");
  WriteMixture(mix, true);
  // Both mixture fields name the ethylene mixture, so the extra component has a reference value in
  // each.
  vestra::SetFieldText(chrom_.Mix1File, mix);
  vestra::SetFieldText(chrom_.Mix2File, mix);
  ethylene_ = true;
  // Ten chromatograms, the count SelectedFor gives FirstGrad, each carrying kEthylene.
  Select(Op::FirstGrad, 3, 10);
  ASSERT_EQ(vestra::RunControlFirstGrad(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
  vestra::FirstGradResult r;
  ASSERT_TRUE(vestra::ReadFirstGradResult(vestra::FirstGradReportStream, r));
  // Six lines: the five kGas components, with ethylene last.
  ASSERT_EQ(r.lines.size(), static_cast<std::size_t>(kGasLines + 1));
  EXPECT_EQ(Cp1251ToUtf8(FieldText(r.lines.back().szNameComp)), "Этилен");
  bool named = false;
  // Any message slot may hold the no-data message, so every slot is searched.
  for (const auto& slot : r.header.szMessage)
    named = named || Cp1251ToUtf8(FieldText(slot)).find("Этилен") != std::string::npos;
  EXPECT_TRUE(named) << "the library found no norms for it";
  const std::vector<std::string> list = List(ResultList::Control);
  ASSERT_EQ(list.size(), r.lines.size());
  EXPECT_EQ(Fields(list.back())[0], " Этилен");
}

// Quality control of МИ ФР.1.31.2013.15152 hands the instrument's quality
// index to its export: another index gives other divergence norms.
TEST_F(ControlDriverTest, QualityIndexReachesTheExport) {
  SetMethod(9);
  vestra::SingleAnalysisMode = 1;
  Select(Op::Accuracy, 9, 1);
  std::vector<std::string> norms[2];
  for (int k = 0; k < 2; ++k) {
    // Same selection with two quality indices: 10.0 on the first run and 20.0 on the second.
    chrom_.LabQuality = k == 0 ? 10.0 : 20.0;
    ASSERT_EQ(vestra::RunControlAccuracy(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
    vestra::AccuracyResult r;
    ASSERT_TRUE(vestra::ReadAccuracyResult(vestra::AccuracyReportStream, r));
    for (const auto& line : r.lines) norms[k].push_back(FieldText(line.szNormDivergence));
  }
  ASSERT_FALSE(norms[0].empty());
  // The divergence norms are compared as text, line by line.
  EXPECT_NE(norms[0], norms[1]);
}

// A saved selection larger than the header's room names only the first
// chromatograms; the rest are still part of the operation.
TEST_F(ControlDriverTest, MoreSelectedThanTheHeaderHolds) {
  SetMethod(8);
  // Five chromatograms where SelectedFor would give three; the Grad header is then checked against
  // only the first three paths.
  std::vector<std::string> paths = Select(Op::Grad, 8, 5);
  ASSERT_NE(vestra::RunControlGrad(), vestra::kControlFailed) << Cp1251ToUtf8(vestra::LastErrorText);
  paths.resize(3);
  ExpectReport(Op::Grad, 8, paths, mix_);
  // Select rewrites c0 to c3 and switches to the Accuracy selection, whose header is checked
  // against two paths.
  paths = Select(Op::Accuracy, 8, 4);
  ASSERT_EQ(vestra::RunControlAccuracy(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
  paths.resize(2);
  ExpectReport(Op::Accuracy, 8, paths, mix_);
}

// A refused preparation: result 0 with the preparation's reason, the list
// empty, the report stream keeping the previous result.
TEST_F(ControlDriverTest, RefusedPreparationKeepsThePreviousReport) {
  SetMethod(0);
  Select(Op::Accuracy, 0, 2);
  // A successful run fills the stream first, so its size can show that the refused run replaced
  // nothing.
  ASSERT_EQ(vestra::RunControlAccuracy(), vestra::kControlDone);
  const std::size_t before = vestra::AccuracyReportStream.Size();
  // The control mixture now names a file that does not exist, which the preparation refuses.
  vestra::SetFieldText(chrom_.ControlFile, tmp_.File("missing.grd"));
  EXPECT_EQ(vestra::RunControlAccuracy(), vestra::kControlFailed);
  // The reason carries the full path of the absent file.
  EXPECT_EQ(Cp1251ToUtf8(vestra::LastErrorText), "Не найден файл поверочной газовой смеси " + tmp_.File("missing.grd"));
  EXPECT_TRUE(shell_.lists[ResultList::Accuracy].empty());
  EXPECT_EQ(vestra::AccuracyReportStream.Size(), before);
  EXPECT_EQ(vestra::DataAllDll, nullptr) << "the work record is released";
}

// ---- the automatic calibration control ---------------------------------------

struct Written {
  // Each is true only when the header byte is exactly 1.
  bool calculated = false, negative = false;
  std::string parallel1, parallel2;  // file names without folder
  std::string protocol;
};

// Reads back what an automatic run left in a chromatogram; when the file does not open, the
// defaults are returned and the caller's checks fail on them.
Written ReadBack(const std::string& path) {
  Written w;
  EXPECT_TRUE(vestra::ReadChromFile(path));
  if (!vestra::ChromFile.IsOpen()) return w;
  const INFORM_CHROM& h = vestra::ChromFile.Header();
  w.calculated = h.bCalculated == 1;
  w.negative = h.bResultNegative == 1;
  // Parallel names are kept without their folder, so D:\Chrom\run0.chr3 reads back as run0.chr3.
  w.parallel1 = vestra::FileNameOfPath(FieldText(h.szParallel1));
  w.parallel2 = vestra::FileNameOfPath(FieldText(h.szParallel2));
  const auto& p = vestra::ChromFile.Protocol();
  w.protocol.assign(p.begin(), p.end());
  // The header's protocol size must equal the number of protocol bytes read.
  EXPECT_EQ(static_cast<std::size_t>(int32_t{h.iProtocolSize}), w.protocol.size());
  vestra::FreeChromFile();
  return w;
}

// The protocol that the report stream's result renders.
std::string ExpectedGradProtocol() {
  // Renders from the Grad report stream with at most kReportMaxLines lines, limited to
  // kChromMaxProtocol, so it must run after the driver and before the stream changes.
  vestra::GradResult r;
  EXPECT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
  vestra::RtfDocument doc;
  const std::size_t shown = std::min(r.lines.size(), static_cast<std::size_t>(vestra::kReportMaxLines));
  vestra::FillRTFGrad(doc, r.header, std::span<const INFORM_REPORT_GRAD_ONECOMP>(r.lines).first(shown));
  return doc.ToRtf(kChromMaxProtocol);
}

// Carried automatic runs: the verdict and bits, no list, the protocol stream, and what each of the
// three chromatograms gets written.
TEST_F(ControlDriverTest, AutomaticRunWritesTheSetsProtocol) {
  // Each case gives the method, the /R choice, the first parallel name the first chromatogram
  // already holds, the error bits expected after the run and the verdict.
  struct Case {
    int method;
    bool calc;           // "/R"
    std::string firstParallel;
    int32_t bits;        // GradErrorBits after the run
    int32_t verdict;
  } cases[] = {
      {8, true, "", 0, vestra::kControlDone},
      {8, false, "", 0, vestra::kControlDone},        // no parallel names yet: the set gets them
      {8, true, "old.chr", 0, vestra::kControlDone},  // "/R" names the set whatever the file held
      {4, true, "", vestra::kGradBitRange | vestra::kGradBitReference | vestra::kGradBitCalibration,
       vestra::kControlDone},
      {2, true, "", 0, vestra::kControlPositive},
      // Nitrogen outside the reference gas's calibration range, reference-gas
      // errors above their limit, three points where ten are required.
      {3, true, "", vestra::kGradBitRange | vestra::kGradBitReference | vestra::kGradBitCalibration,
       vestra::kControlDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + (c.calc ? " /R" : "") + " parallel '" + c.firstParallel + "'");
    SetMethod(c.method);
    // Bits and written flags are cleared so that each case sees only its own run.
    vestra::GradErrorBits = 0;
    vestra::RunChromWritten = {};
    ChromSpec first;
    first.parallel1 = c.firstParallel;
    // Only the first chromatogram can carry an earlier parallel name; the other two start without
    // any.
    Automatic(c.method, {first, {}, {}}, c.calc);
    EXPECT_EQ(vestra::RunControlGrad(), c.verdict);
    EXPECT_EQ(vestra::GradErrorBits, c.bits);
    EXPECT_TRUE(shell_.lists[ResultList::Grad].empty()) << "no list in an automatic run";
    const std::string expected = ExpectedGradProtocol();
    ASSERT_FALSE(expected.empty());
    // The protocol stream must hold exactly the rendered protocol.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vestra::ProtocolStream.Memory()),
                          vestra::ProtocolStream.Size()),
              expected);
    // Each chromatogram must name the other two in file order: run0 names run1 and run2, run1
    // names run0 and run2, and run2 names run0 and run1.
    const char* others[3][2] = {{"run1.chr", "run2.chr"}, {"run0.chr", "run2.chr"}, {"run0.chr", "run1.chr"}};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("chromatogram " + std::to_string(i));
      EXPECT_EQ(vestra::RunChromWritten[static_cast<std::size_t>(i)], 1);
      const Written w = ReadBack(vestra::RunChromNames[static_cast<std::size_t>(i)]);
      EXPECT_TRUE(w.calculated);
      // The negative flag is set exactly when the verdict is kControlDone rather than
      // kControlPositive.
      EXPECT_EQ(w.negative, c.verdict == vestra::kControlDone);
      EXPECT_EQ(w.parallel1, others[i][0]);
      EXPECT_EQ(w.parallel2, others[i][1]);
      EXPECT_EQ(w.protocol, expected);
    }
    vestra::GradResult r;
    ASSERT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
    // The header holds the result names that Automatic set, one per slot.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(FieldText(r.header.szNameFileChrom[i]), vestra::RunResultNames[static_cast<std::size_t>(i)]);
  }
}

// Without "/R" and with the first chromatogram already naming its set, a
// chromatogram is written only when one of its parallel names is the first
// chromatogram (also written with ".chr3"); parallel names stay as they are.
TEST_F(ControlDriverTest, AutomaticRunLeavesAnotherSetsChromatogram) {
  SetMethod(8);
  ChromSpec first, mine, other;
  first.parallel1 = "run1.chr";
  first.parallel2 = "run2.chr";
  // mine names the first chromatogram only with the suffix ".chr3" and under a backslash folder,
  // which still counts as naming it; other's run0x.chr does not.
  mine.parallel1 = "D:\\Chrom\\x.chr";
  mine.parallel2 = "D:\\Chrom\\run0.chr3";
  other.parallel1 = "D:\\Chrom\\y.chr";
  other.parallel2 = "D:\\Chrom\\run0x.chr";
  Automatic(8, {first, mine, other}, false);
  // Saved so that the third file can be shown to be unchanged byte for byte.
  const auto untouched = vestra::ReadBytes(vestra::RunChromNames[2]);
  EXPECT_NE(vestra::RunControlGrad(), vestra::kControlFailed);
  // The first two files are written and the third is left alone.
  EXPECT_EQ(vestra::RunChromWritten, (std::array<uint8_t, 3>{1, 1, 0}));
  const Written w0 = ReadBack(vestra::RunChromNames[0]);
  EXPECT_EQ(w0.parallel1, "run1.chr");
  EXPECT_TRUE(w0.calculated);
  const Written w1 = ReadBack(vestra::RunChromNames[1]);
  EXPECT_TRUE(w1.calculated);
  EXPECT_EQ(w1.parallel2, "run0.chr3") << "the stored names are not rewritten";
  EXPECT_FALSE(w1.protocol.empty());
  EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[2]), untouched);
}

// Methods 0, 1 and 6 write no protocol; the verdict is still returned.
TEST_F(ControlDriverTest, AutomaticRunOfAMethodWithoutWriteBack) {
  SetMethod(1);
  Automatic(1, {{}, {}, {}}, true);
  // The first file's bytes before the run, to show that it is not rewritten.
  const auto before = vestra::ReadBytes(vestra::RunChromNames[0]);
  EXPECT_NE(vestra::RunControlGrad(), vestra::kControlFailed) << Cp1251ToUtf8(vestra::LastErrorText);
  EXPECT_EQ(vestra::RunChromWritten, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[0]), before);
  // The report still gets lines beyond its header.
  EXPECT_GT(vestra::GradReportStream.Size(), sizeof(INFORM_REPORT_GRAD));
}

// An automatic calibration control that this installation does not carry
// (МИ 268-16, МИ ФР.1.31.2013.14306) fails
// with the library's sentence: no chromatogram is marked, given a protocol
// or a set, no error bit is set, the report stream keeps what it held.
TEST_F(ControlDriverTest, AutomaticControlTheInstallationDoesNotCarryFails) {
  // Methods 5 and 7, the Grad combinations not carried, are tried both with and without /R.
  for (const int method : {5, 7}) {
    for (const bool calc : {true, false}) {
      SCOPED_TRACE("method " + std::to_string(method) + (calc ? " /R" : ""));
      SetMethod(method);
      vestra::GradErrorBits = 0;
      vestra::RunChromWritten = {};
      Automatic(method, {{}, {}, {}}, calc);
      std::vector<std::vector<uint8_t>> before;
      for (const std::string& path : vestra::RunChromNames) before.push_back(vestra::ReadBytes(path));
      // Cleared so that any byte the failed run wrote would show.
      vestra::GradReportStream.Clear();
      EXPECT_EQ(vestra::RunControlGrad(), vestra::kControlFailed);
      EXPECT_EQ(vestra::LastErrorText,
                vestra::NotAvailableSentence(LibOperation::Grad, static_cast<TMethodType>(method)));
      EXPECT_TRUE(vestra::OperationNotCarried);
      EXPECT_EQ(vestra::GradErrorBits, 0);
      EXPECT_EQ(vestra::RunChromWritten, (std::array<uint8_t, 3>{0, 0, 0}));
      EXPECT_EQ(vestra::GradReportStream.Size(), 0u);
      for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[i]), before[i]) << "chromatogram " << i;
    }
  }
}

// A write that fails after a good read: result 0, bit 0x2, the message with
// the file name and the cause; no chromatogram of the three keeps a
// protocol (the one written before gets its old image back). Run in a
// child process, whose file-size limit and signal disposition die with it.
TEST_F(ControlDriverTest, FailedProtocolWriteReturnsZero) {
  SetMethod(8);
  ChromSpec large;
  // The signal makes run1 the largest of the three files.
  large.signalPoints = 20000;
  Automatic(8, {{}, large, {}}, true);
  const auto sizeLarge = vestra::ReadBytes(vestra::RunChromNames[1]).size();
  const auto first = vestra::ReadBytes(vestra::RunChromNames[0]);
  const auto third = vestra::ReadBytes(vestra::RunChromNames[2]);
  // The child may write files only up to 16 bytes past run1's size, so run0 takes its protocol
  // within the limit but run1 cannot. The child returns the result, the bits, run2's written flag
  // and the error text, joined by '|'.
  const std::optional<std::string> child = testsupport::RunUnderFileSizeLimit(sizeLarge + 16, [] {
    const int32_t result = vestra::RunControlGrad();
    return std::to_string(result) + "|" + std::to_string(vestra::GradErrorBits) + "|" +
           std::to_string(vestra::RunChromWritten[2]) + "|" + vestra::LastErrorText;
  });
  ASSERT_TRUE(child.has_value());
  const std::string report = *child;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The first three '|' split off the result, the bits and the written flag; the rest of the
  // string is the error text.
  for (int k = 0; k < 3; ++k) {
    const std::size_t bar = report.find('|', start);
    ASSERT_NE(bar, std::string::npos) << report;
    parts.push_back(report.substr(start, bar - start));
    start = bar + 1;
  }
  EXPECT_EQ(parts[0], "0");
  EXPECT_EQ(std::stoi(parts[1]), vestra::kGradBitWriteFailed);
  EXPECT_EQ(parts[2], "0") << "no chromatogram after the failed one is written";
  EXPECT_EQ(Cp1251ToUtf8(report.substr(start)),
            "Ошибка записи расчета в хроматограмму run1.chr: превышен допустимый размер файла; ни одна хроматограмма "
            "не записана");
  // The first chromatogram, written before the failure, has its old bytes back, and the third was
  // never touched.
  EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[0]), first);
  EXPECT_EQ(vestra::ReadBytes(vestra::RunChromNames[2]), third);
}

}  // namespace
