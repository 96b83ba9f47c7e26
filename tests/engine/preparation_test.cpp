// Work record preparation on chromsim-made chromatograms and gas-mixture
// files: which mixture each operation takes, the messages and error bits,
// and the input records it writes.
#include <gtest/gtest.h>


#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/chromsharedstate.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "engine/chromstore/chromrecords.h"
#include "common/fixedtext.h"
#include "common/packed.h"
#include "common/sysstate.h"
#include "engine/chromstore/chromfile.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/preparation.h"
#include "engine/shellglobals.h"
#include "support/childrun.h"
#include "support/chromfixture.h"
#include "support/fakeshellport.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/grdfile.h"

namespace {

namespace fs = std::filesystem;
namespace cs = vestra::chromsim;
using vestra::W;

// A copy of a packed field, so that the test macros never bind a reference
// to it.
template <typename T>
T V(T v) {
  // Returns its argument by value, so a packed field passed in arrives as an aligned temporary
  // before EXPECT_EQ or EXPECT_DOUBLE_EQ takes it by reference.
  return v;
}

// Short names for the five operation kinds. Window below indexes its table of tabs by the integer
// value of the kind.
constexpr auto kCalc = TOperationKind::op_CALC;
constexpr auto kGrad = TOperationKind::op_GRAD;
constexpr auto kAccuracy = TOperationKind::op_ACCURACY;
constexpr auto kControl = TOperationKind::op_CONTROL;
constexpr auto kStab = TOperationKind::op_STABGRAD;

// Gives the bGasType that Describe writes for a method: methods 3, 4 and 5 share one value,
// methods 7 and 9 each have their own, and every other method gets the default. A chromatogram
// built for one method therefore carries that method's gas type; CalculationTypeOfTheMethod builds
// it for another method to provoke the mismatch.
uint8_t GasTypeOf(int method) {
  switch (method) {
    case 3: case 4: case 5: return 9;
    case 7: return 11;
    case 9: return 13;
    default: return 8;
  }
}

// One identified component and its own calibration block. With the defaults it has area 1000, one
// point and coefficient 2; {"Метан", 60, 1000, 2, 2.0} gives methane two points.
struct Comp {
  std::string name;
  double conc;
  double area = 1000;
  int points = 1;          // calibration points of its block
  double coef = 2;         // the block's area coefficient on channel 0
};

// One chromatogram of a test. Every component has its own calibration
// block, in component order, on channel 0 with `points` points.
struct ChromSpec {
  // By default methane 95 and ethane 5, summing to 100. Tests that need methane absent or a zero
  // sum override this list.
  std::vector<Comp> comps = {{"Метан", 95}, {"Этан", 5}};
  int method = 0;
  // Left empty, no szMixFile line is written at all, which is how the cases say "the chromatogram
  // names no file".
  std::string mixFile = {};  // szMixFile (UTF-8 path)
  int32_t mainBlock = 0;     // iMainBlock
  std::string header = {};   // further [header] lines
  std::string tail = {};     // further sections
  // Runs on the parsed description before the binary image is built, so it can set things the text
  // format does not reach, such as detectors, peak tables and block heads.
  std::function<void(cs::ChromDescription&)> tweak = {};  // changes after parsing
};

// Builds the chromsim text of a chromatogram. The header values are fixed and asserted elsewhere:
// szCondition3 is 120 'c' characters, which the record keeps only 99 of, and iNumPasport 17 and
// iNumPasport7 71 are checked by MethodSevenPassportNumber.
std::string Describe(const ChromSpec& s) {
  std::string t = "[header]\nszSample=Проба 1\nszPlace=Скважина 5\nszOperator=Иванов\nszCondition3=" +
                  std::string(120, 'c') + "\nszCondition4=Условия 4\niNumPasport=17\niNumPasport7=71\n"
                  "bModel=7\ndtAnalysis=02.03.2026 10:11:12\n" + s.header;
  // bCalcGroup is always 2 here, and bGasType follows the method, so a chromatogram matches
  // CurrentMethod unless a test says otherwise.
  t += "[result]\nbCalcGroup=2\nbGasType=" + std::to_string(GasTypeOf(s.method)) + "\niMainBlock=" +
       std::to_string(s.mainBlock) + "\n";
  if (!s.mixFile.empty()) t += "szMixFile=" + s.mixFile + "\n";
  t += "[components]\n";
  // Each component line holds name, fraction, peak area and a constant last field, in the order of
  // spec.comps.
  for (const Comp& c : s.comps) t += c.name + "; " + std::to_string(c.conc) + "; " + std::to_string(c.area) + "; 7\n";
  for (const Comp& c : s.comps) {
    // Every component gets its own block on channel 0 with dCoef[0] = coef, so block i belongs to
    // component i.
    t += "[calibration]\nszName=" + c.name + "\nbChannel=0\ndCoef[0]=" + std::to_string(c.coef) + "; 0\n";
    for (int p = 0; p < c.points; ++p) {
      // Point p has response 500 x (p+1), fraction conc x (p+1), stored value p + 0.5 and label
      // "k" + p. Methane at 60 with two points gives (500, 60, 0.5) and (1000, 120, 1.5).
      t += "point=" + std::to_string(500.0 * (p + 1)) + "; 1; " + std::to_string(c.conc * (p + 1)) + "; " +
           std::to_string(p + 0.5) + "; k" + std::to_string(p) + "\n";
    }
  }
  // The tail goes after the calibration blocks, so a test can add whole sections, such as a
  // further [result] section or a protocol.
  return t + s.tail;
}

// Each test gets reset engine globals, its own temporary folder, the component library loaded and
// fresh settings records that the engine reaches through global pointers.
class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting first keeps values left by an earlier test from reaching this one.
    vestra::ResetEngineGlobals();
    // The folder name carries the process id and the test name, so concurrent runs and different
    // tests never share files. remove_all then clears anything left by an aborted run.
    dir_ = fs::temp_directory_path() /
           ("prep_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The library is loaded from ComponentTable, and the record test expects CompProperty to point
    // at that same table.
    vestra::LoadLibraryData30DLL(reinterpret_cast<unsigned char*>(vestra::ComponentTable));
    // One empty synonym per library entry.
    vestra::SynonymList.assign(kLibCount, "");
    // Both records are value-initialised again below and handed to the engine as CurrentChromState
    // and GeneralState. The fixture owns them, so they live exactly as long as the test.
    state_ = std::make_unique<SYSSTATE_CHROM>();
    general_ = std::make_unique<SYSSTATE_GENERAL>();
    *state_ = SYSSTATE_CHROM{};
    *general_ = SYSSTATE_GENERAL{};
    vestra::CurrentChromState = state_.get();
    vestra::GeneralState = general_.get();
    vestra::CurrentMethod = 0;
    vestra::SingleAnalysisMode = 0;
    vestra::AutomaticRun = 0;
    vestra::AutomaticRunCalc = 0;
    vestra::CurrentChrom = 0;
    // No data-system shared block by default. WaterValue installs one.
    vestra::ChromSharedState = nullptr;
    // A fresh work record. Tests that prepare more than once ask for a new one before each further
    // Prepare, so records from an earlier run never add to StreamIn.
    rec_ = vestra::CreateDataAllDll();
  }
  // The global pointers are cleared because the settings records they point at are destroyed with
  // the fixture.
  void TearDown() override {
    vestra::ResetEngineGlobals();
    vestra::CurrentChromState = nullptr;
    vestra::GeneralState = nullptr;
    vestra::ChromSharedState = nullptr;
    vestra::AutomaticRun = vestra::AutomaticRunCalc = vestra::SingleAnalysisMode = 0;
    vestra::CurrentMethod = 0;
    fs::remove_all(dir_);
  }

  // Full path of a file in this test's folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes the chromatogram built from Describe(spec), with spec.tweak applied, and returns its
  // full path. Writing the same name again replaces the file.
  std::string Chrom(const std::string& name, const ChromSpec& spec) {
    testsupport::WriteChromFixture(Path(name), Describe(spec), spec.tweak);
    return Path(name);
  }
  // Parse and write failures are recorded as non-fatal expectations, and the path is returned
  // either way.
  std::string Grd(const std::string& name, const std::string& text) {
    cs::MixDescription d;
    std::string error;
    EXPECT_TRUE(cs::ParseMixDescription(text, d, error)) << error;
    const std::vector<uint8_t> bytes = cs::BuildMixImage(d);
    EXPECT_TRUE(cs::WriteWholeFile(Path(name), bytes.data(), bytes.size()));
    return Path(name);
  }
  // A mixture of methane and ethane whose ethane fraction tells the files apart.
  std::string Mixture(const std::string& name, double ethane) {
    // Methane is always 95. Only the ethane fraction changes, and FirstCalibrationControl... reads
    // it back as MixConc[1].
    return Grd(name, "szMixName=" + name + "\n[components]\nМетан; 95\nЭтан; " + std::to_string(ethane) + "\n");
  }

  // The chromatograms of a window operation: the tab's folder and list.
  // The settings record is packed: its fields are set through their offsets.
  void Window(TOperationKind kind, const std::vector<std::string>& names) {
    // Cleared so the preparation reads the tab's selection and folder rather than RunChromNames.
    vestra::AutomaticRun = 0;
    // Offsets of a tab's selection count, selection array and folder in SYSSTATE_CHROM, together
    // with the list of the fake shell port that shows its files.
    struct Tab {
      std::size_t count, sel, folder;
      vestra::ChromList list;
    };
    // The entries must stay in the order of the TOperationKind values (calculation, calibration,
    // accuracy, control, stability), since the kind's integer picks the entry.
    const Tab tabs[] = {
        {offsetof(SYSSTATE_CHROM, SelCountCalc), offsetof(SYSSTATE_CHROM, SelCalc), offsetof(SYSSTATE_CHROM, FolderCalc),
         vestra::ChromList::Calc},
        {offsetof(SYSSTATE_CHROM, SelCountGrad), offsetof(SYSSTATE_CHROM, SelGrad), offsetof(SYSSTATE_CHROM, FolderGrad),
         vestra::ChromList::Grad},
        {offsetof(SYSSTATE_CHROM, SelCountAccuracy), offsetof(SYSSTATE_CHROM, SelAccuracy),
         offsetof(SYSSTATE_CHROM, FolderAccuracy), vestra::ChromList::Accuracy},
        {offsetof(SYSSTATE_CHROM, SelCountControl), offsetof(SYSSTATE_CHROM, SelControl),
         offsetof(SYSSTATE_CHROM, FolderControl), vestra::ChromList::Control},
        {offsetof(SYSSTATE_CHROM, SelCountStabGrad), offsetof(SYSSTATE_CHROM, SelStabGrad),
         offsetof(SYSSTATE_CHROM, FolderStabGrad), vestra::ChromList::StabGrad},
    };
    const Tab& t = tabs[static_cast<int>(kind)];
    // The record is packed, so the fields are written through a byte pointer plus offsetof rather
    // than through typed members.
    auto* base = reinterpret_cast<char*>(state_.get());
    // The folder is stored as its W conversion in the 260-character field.
    SetStored(base + t.folder, W(dir_.string()));
    // The list shows the files in reverse order; the selection picks them back.
    port_.SetChromFiles(t.list, std::vector<std::string>(names.rbegin(), names.rend()));
    // The selection count equals the number of names.
    vestra::StoreAt<int32_t>(base, t.count, static_cast<int32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Slot i gets index size-1-i, which in the reversed list is names[i]. For {x1, x2} the list
      // is {x2, x1}, so slot 0 holds 1 (x1) and slot 1 holds 0 (x2). Slots are 4 bytes apart.
      vestra::StoreAt<int32_t>(base, t.sel + 4 * i, static_cast<int32_t>(names.size() - 1 - i));
    }
  }
  // Overwrites only the i-th selection slot of the calculation tab. Tests use it to point past the
  // list or to fill every saved slot.
  void SetSelection(int i, int32_t index) {
    vestra::StoreAt<int32_t>(state_.get(), offsetof(SYSSTATE_CHROM, SelCalc) + 4 * std::size_t(i), index);
  }
  // Stored path fields are 260 characters wide.
  static void SetStored(char* field, const std::string& text) { vestra::SetFieldText(field, 260, text); }

  bool Prepare(TOperationKind kind) {
    // Cleared first so that Error() shows only what this call reported.
    vestra::LastErrorText.clear();
    return vestra::PrepareDataAllDll(rec_, kind);
  }
  // The engine keeps its messages in CP1251. Converting to UTF-8 lets them be compared with this
  // file's literals.
  std::string Error() const { return vestra::Cp1251ToUtf8(vestra::LastErrorText); }
  // StreamIn holds whole TYPE_DATA_CHROM_DLL records back to back, so its byte size over the
  // record size counts them.
  int Records() const { return static_cast<int>(rec_->StreamIn->Size() / sizeof(TYPE_DATA_CHROM_DLL)); }
  // Copies record i out of StreamIn by memcpy, so its packed fields are read from a local copy. i
  // must be below Records().
  TYPE_DATA_CHROM_DLL Record(int i) const {
    TYPE_DATA_CHROM_DLL r;
    std::memcpy(&r, rec_->StreamIn->Memory() + std::size_t(i) * sizeof r, sizeof r);
    return r;
  }
  // Component names live in 51-character CP1251 fields.
  static std::string Name(const char (&field)[51]) { return vestra::Cp1251ToUtf8(vestra::FieldText(field)); }
  // The method is stored as a byte, so only 0-255 survive.
  void Method(int m) { vestra::CurrentMethod = static_cast<uint8_t>(m); }

  fs::path dir_;
  std::unique_ptr<SYSSTATE_CHROM> state_;
  std::unique_ptr<SYSSTATE_GENERAL> general_;
  // Receives the file lists that Window sets and records every message box the preparation shows,
  // with text and caption.
  vestra::FakeShellPort port_;
  TYPE_DATA_ALL_DLL* rec_ = nullptr;
};

// ---------------------------------------------------------------------------
// Which gas-mixture file each operation takes.

struct MixCase {
  const char* what;
  TOperationKind kind;
  int method;
  // Passed through expand, so "@a.grd" becomes a.grd in the test folder and "" writes no szMixFile
  // line.
  const char* chromMix1;   // szMixFile of chromatogram 1 ("" none; "@name" a file in the test folder)
  const char* chromMix2;
  // Stored as MixFileOn, the switch that lets the settings' MixFile stand in for a missing
  // chromatogram file.
  uint8_t mixFileOn;
  const char* mixFile;     // settings MixFile
  const char* control;     // ControlFile, or Control2File for kind 3
  const char* mix1;        // Mix1File
  const char* mix2;        // Mix2File
  const char* stab;        // StabMixFile
  // Expected result of Prepare. On failure, message must match and exactly one message box must
  // appear.
  bool ok;
  const char* loaded;      // MixFileName after success ("" none loaded, "=" unchanged)
  const char* message;     // with "@" standing for the test folder + "/"
  // Expected in both CalcErrorBits and GradErrorBits after the case.
  int32_t bits;
};

TEST_F(Preparation, GasMixtureFileByOperationAndMethod) {
  const MixCase cases[] = {
      {"calculation loads none", kCalc, 0, "@a.grd", "@a.grd", 1, "@b.grd", "@c.grd", "", "", "", true, "=", "", 0},
      {"calibration of method 2: the chromatogram's file", kGrad, 2, "@a.grd", "@a.grd", 0, "", "", "", "", "", true,
       "@a.grd", "", 0},
      {"calibration of method 2 without a file: MixFile", kGrad, 2, "", "", 1, "@b.grd", "", "", "", "", true,
       "@b.grd", "", 0},
      {"calibration of method 3, chromatogram's file missing: MixFile", kGrad, 3, "@none.grd", "@none.grd", 1,
       "@b.grd", "", "", "", "", true, "@b.grd", "", 0},
      {"calibration of method 9, missing file without MixFileOn", kGrad, 9, "@none.grd", "@none.grd", 0, "@b.grd",
       "", "", "", "", false, "", "Ошибка чтения файла поверочной газовой смеси @none.grd", 0x4},
      {"calibration of method 2, nothing named", kGrad, 2, "", "", 0, "@b.grd", "", "", "", "", false, "",
       "Не задан файл поверочной газовой смеси", 0x4},
      {"calibration of method 5, MixFile missing too", kGrad, 5, "@none.grd", "@none.grd", 1, "@gone.grd", "", "",
       "", "", false, "", "Не найден файл поверочной газовой смеси @gone.grd", 0x4},
      {"calibration of method 4, unreadable file", kGrad, 4, "@bad.grd", "@bad.grd", 1, "@b.grd", "", "", "", "",
       false, "@bad.grd", "Ошибка чтения файла поверочной газовой смеси @bad.grd", 0x4},
      {"calibration of method 3, a mixture file larger than any real one", kGrad, 3, "@big.grd", "@big.grd", 0, "",
       "", "", "", "", false, "@big.grd", "Слишком большой файл поверочной газовой смеси @big.grd", 0x4},
      {"calibration of method 0 loads none", kGrad, 0, "@a.grd", "@a.grd", 1, "@b.grd", "", "", "", "", true, "", "",
       0},
      {"calibration of method 8 loads none", kGrad, 8, "@a.grd", "@a.grd", 1, "@b.grd", "", "", "", "", true, "", "",
       0},
      {"calibrations naming different files", kGrad, 2, "@a.grd", "@b.grd", 0, "", "", "", "", "", false, "",
       "В хроматограммах разные файлы поверочной газовой смеси - a.grd и b.grd", 0x4},
      {"second calibration names no file", kGrad, 2, "@a.grd", "", 0, "", "", "", "", "", false, "",
       "В хроматограммах разные файлы поверочной газовой смеси - a.grd и , не задан файл поверочной газовой смеси",
       0x4},
      {"first calibration without a file (method 3)", kGrad, 3, "", "", 1, "@b.grd", "", "", "", "", false, "",
       "В хроматограмме не задан файл поверочной газовой смеси", 0x4},
      {"quality control: ControlFile", kAccuracy, 1, "", "", 0, "", "@c.grd", "", "", "", true, "@c.grd", "", 0},
      {"quality control without ControlFile", kAccuracy, 1, "", "", 0, "", "", "", "", "", false, "",
       "Не задан файл поверочной газовой смеси", 0},
      {"quality control, ControlFile missing", kAccuracy, 6, "", "", 0, "", "@gone.grd", "", "", "", false, "",
       "Не найден файл поверочной газовой смеси @gone.grd", 0},
      {"acceptability of method 8: Control2File", kControl, 8, "", "", 0, "", "@c.grd", "", "", "", true, "@c.grd",
       "", 0},
      {"acceptability of method 0 loads none", kControl, 0, "", "", 0, "", "@c.grd", "", "", "", true, "=", "", 0},
      // Different names in the calibrations are noted (bits) but do not stop it.
      {"first calibration control: both mixtures", kControl, 3, "@a.grd", "@b.grd", 0, "", "", "@a.grd", "@b.grd",
       "", true, "@b.grd", "", 0x4},
      {"first calibration control, second mixture missing", kControl, 4, "@a.grd", "@a.grd", 0, "", "", "@a.grd",
       "@gone.grd", "", false, "", "Не найден файл поверочной газовой смеси @gone.grd", 0},
      {"first calibration control, first mixture unnamed", kControl, 5, "@a.grd", "@a.grd", 0, "", "", "",
       "@a.grd", "", false, "", "Не задан файл поверочной газовой смеси", 0},
      {"first calibration control, unreadable mixture", kControl, 5, "@a.grd", "@a.grd", 0, "", "", "@bad.grd",
       "@a.grd", "", false, "", "Ошибка чтения файла поверочной газовой смеси @bad.grd", 0},
      {"stability control: StabMixFile", kStab, 9, "", "", 0, "", "", "", "", "@b.grd", true, "@b.grd", "", 0},
      {"stability control without StabMixFile", kStab, 9, "", "", 0, "", "", "", "", "", false, "",
       "Не задан файл поверочной газовой смеси", 0},
      {"stability control, unreadable StabMixFile", kStab, 2, "", "", 0, "", "", "", "", "@bad.grd", false, "",
       "Ошибка чтения файла поверочной газовой смеси @bad.grd", 0},
  };
  // a, b and c differ only in the ethane fraction (4, 5 and 6), so the file that was loaded can be
  // told by its contents.
  Mixture("a.grd", 4);
  Mixture("b.grd", 5);
  Mixture("c.grd", 6);
  // A description holding only a size, which yields a mixture file that cannot be read as one.
  Grd("bad.grd", "file_size=100\n");
  Mixture("big.grd", 4);  // a good file, then grown past 1 MB
  // (1 << 20) + 1 = 1048577 bytes, one byte past 1 MiB, so the size check and not the contents
  // decides.
  std::filesystem::resize_file(dir_ / "big.grd", (1u << 20) + 1);
  // The folder with a trailing "/" is what "@" stands for in paths and expected messages.
  const std::string folder = dir_.string() + "/";
  auto expand = [&](const char* t) {
    std::string s = t;
    // Every '@' is replaced. "@a.grd" becomes the folder plus "a.grd", and "" stays empty.
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, folder);
    return s;
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The preparation sets bits without clearing them, so each case starts from zero before the
    // exact comparison.
    vestra::CalcErrorBits = vestra::GradErrorBits = 0;
    port_.messages.clear();
    // A new record per case keeps StreamIn at this case's two records.
    rec_ = vestra::CreateDataAllDll();
    Method(c.method);
    // Both chromatograms are rewritten for every case with the case's method and mixture names.
    Chrom("x1.chr", {.method = c.method, .mixFile = expand(c.chromMix1)});
    Chrom("x2.chr", {.method = c.method, .mixFile = expand(c.chromMix2)});
    Window(c.kind, {"x1.chr", "x2.chr"});
    state_->MixFileOn = c.mixFileOn;
    SetStored(state_->MixFile, expand(c.mixFile));
    SetStored(state_->ControlFile, expand(c.control));
    // One column serves both fields because accuracy reads ControlFile and control reads
    // Control2File.
    SetStored(state_->Control2File, expand(c.control));
    SetStored(state_->Mix1File, expand(c.mix1));
    SetStored(state_->Mix2File, expand(c.mix2));
    SetStored(state_->StabMixFile, expand(c.stab));
    // A sentinel that the preparation only replaces when it loads a mixture. Cases with loaded "="
    // expect it still there.
    vestra::MixFileName = "unchanged";
    EXPECT_EQ(Prepare(c.kind), c.ok) << Error();
    if (c.ok) {
      EXPECT_EQ(Records(), 2);
    } else {
      EXPECT_EQ(Error(), expand(c.message));
      // A failed preparation outside an automatic run shows its error exactly once, with the same
      // CP1251 text and the caption "Ошибка".
      ASSERT_EQ(port_.messages.size(), 1u) << "one message box";
      EXPECT_EQ(port_.messages[0].text, vestra::LastErrorText);
      EXPECT_EQ(vestra::Cp1251ToUtf8(port_.messages[0].caption), "Ошибка");
    }
    EXPECT_EQ(vestra::CalcErrorBits, c.bits);
    EXPECT_EQ(vestra::GradErrorBits, c.bits);
    const std::string loaded = c.loaded;
    if (c.ok) {
      EXPECT_EQ(vestra::MixFileName, loaded == "=" ? "unchanged" : expand(c.loaded));
    }
    // The chromatogram file must be closed after every preparation, successful or not.
    EXPECT_FALSE(vestra::ChromFile.IsOpen());
  }
}

// one.grd and two.grd are both named by the chromatograms and by Mix1File and Mix2File, so control
// loads the two mixtures into MixData1 and MixData2.
TEST_F(Preparation, FirstCalibrationControlLoadsBothMixturesAndComparesThem) {
  Method(3);
  Mixture("one.grd", 4);
  Mixture("two.grd", 5);
  Chrom("x1.chr", {.method = 3, .mixFile = Path("one.grd")});
  Chrom("x2.chr", {.method = 3, .mixFile = Path("two.grd")});
  Window(kControl, {"x1.chr", "x2.chr"});
  SetStored(state_->Mix1File, Path("one.grd"));
  SetStored(state_->Mix2File, Path("two.grd"));
  ASSERT_TRUE(Prepare(kControl)) << Error();
  // Index 1 is ethane: 4 comes from one.grd and 5 from two.grd.
  EXPECT_EQ(static_cast<double>(rec_->MixData1->MixConc[1]), 4.0);
  EXPECT_EQ(static_cast<double>(rec_->MixData2->MixConc[1]), 5.0);
  EXPECT_EQ(static_cast<int>(rec_->MixIndex[1]), 1);
}

// ---------------------------------------------------------------------------
// The input records.

TEST_F(Preparation, InputStreamHoldsOneRecordPerChromatogramWithItsFields) {
  Method(0);
  // With DigitCalc on, NumDigit takes NumDigitCalc (3). Coef becomes Coef084 and DigitNoGost is
  // copied as it stands.
  state_->DigitCalc = 1;
  state_->NumDigitCalc = 3;
  state_->Coef = 1;
  general_->DigitNoGost = 1;
  // Methane has two points with coefficient 2 and ethane one point with coefficient 3. The extras
  // sit in slots 1 and 4 of the header: water 0.5 with uncertainty 0.05, and hydrogen sulfide
  // 0.25.
  Chrom("x1.chr", {.comps = {{"Метан", 60, 1000, 2, 2.0}, {"Этан", 20, 400, 1, 3.0}},
                   .header = "bExtraPresent[1]=1\nszExtraName[1]=Вода\ndExtraConc[1]=0,5\ndExtraUncert[1]=0,05\n"
                             "bExtraPresent[4]=1\nszExtraName[4]=Сульфид водорода\ndExtraConc[4]=0,25\n"});
  // Only the header differs (model 9, another time, passport 18), so the run-wide fields show
  // which chromatogram supplies them.
  Chrom("x2.chr", {.comps = {{"Метан", 60, 1000, 2, 2.0}, {"Этан", 20, 400, 1, 3.0}},
                   .header = "bModel=9\ndtAnalysis=03.03.2026 08:00\niNumPasport=18\n"
                             "bExtraPresent[1]=1\nszExtraName[1]=Вода\ndExtraConc[1]=0,5\n"
                             "bExtraPresent[4]=1\nszExtraName[4]=Сульфид водорода\ndExtraConc[4]=0,25\n"});
  Window(kCalc, {"x1.chr", "x2.chr"});
  vestra::SingleAnalysisMode = 1;
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  // Two chromatograms give two records, each 18814 bytes.
  ASSERT_EQ(rec_->StreamIn->Size(), 2u * 18814u);

  const TYPE_DATA_CHROM_DLL r = Record(0);
  EXPECT_EQ(Name(r.CompName[0]), "Метан");
  EXPECT_EQ(Name(r.CompName[1]), "Этан");
  EXPECT_EQ(V(r.Conc[0]), 60.0);
  EXPECT_EQ(V(r.Conc[1]), 20.0);
  // Own components normalised to 100 (method 0), then rescaled to leave room
  // for the appended water and hydrogen sulfide: (100 - 0.75) x x / 100.
  EXPECT_DOUBLE_EQ(V(r.ConcNorm[0]), 99.25 * 75 / 100);
  // Own fractions 60 and 20 sum to 80, giving 75 and 25. The extras sum to 0.75, so the results
  // are 99.25 x 75 / 100 = 74.4375 and 99.25 x 25 / 100 = 24.8125.
  EXPECT_DOUBLE_EQ(V(r.ConcNorm[1]), 99.25 * 25 / 100);
  EXPECT_EQ(static_cast<int>(r.GradCount[0]), 2);
  EXPECT_EQ(static_cast<int>(r.GradCount[1]), 1);
  // Points of methane: responses 500 and 1000, coefficient 2, fractions 60 and 120.
  EXPECT_EQ(V(r.GradPointMeas[0][0]), 500 * 2.0);
  // Measured values are response times coefficient: 500 x 2 = 1000 and 1000 x 2 = 2000.
  EXPECT_EQ(V(r.GradPointMeas[1][0]), 1000 * 2.0);
  EXPECT_EQ(V(r.GradPointCert[0][0]), 60.0);
  EXPECT_EQ(V(r.GradPointCert[1][0]), 120.0);
  EXPECT_EQ(V(r.GradCoef[0]), 2.0);
  EXPECT_EQ(V(r.GradCoef[1]), 3.0);
  EXPECT_EQ(V(r.GradFactor[0]), 120.0 / 1000);   // last point: fraction / response
  // Ethane's only point has fraction 20 and response 500, so its factor is 0.04.
  EXPECT_EQ(V(r.GradFactor[1]), 20.0 / 500);
  EXPECT_EQ(V(r.PeakResponse[0]), 1000.0);
  EXPECT_EQ(V(r.PeakResponse[1]), 400.0);
  // The extras are packed in header slot order, so slot 1 becomes index 0 and slot 4 becomes index
  // 1.
  EXPECT_EQ(static_cast<int>(r.ExtraCount), 2);
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::FieldText(r.ExtraName[0])), "Вода");
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::FieldText(r.ExtraName[1])), "Сульфид водорода");
  EXPECT_EQ(V(r.ExtraConc[0]), 0.5);
  EXPECT_EQ(V(r.ExtraUncert[0]), 0.05);
  EXPECT_EQ(V(r.ExtraConc[1]), 0.25);
  // Two own components plus the two appended extras.
  EXPECT_EQ(static_cast<int>(r.CompCount), 4);
  EXPECT_EQ(static_cast<int>(r.AddedCount), 2);
  EXPECT_EQ(static_cast<int>(r.MethaneIndex), 0) << "set for methods 3-5 only";
  EXPECT_EQ(V(r.GradConc[0]), 0.0) << "methods 3-5 and 9 only";

  EXPECT_EQ(static_cast<int>(rec_->NumDigit), 3);
  EXPECT_EQ(static_cast<int>(rec_->DigitNoGost), 1);
  EXPECT_EQ(static_cast<int>(rec_->LibCount), 62);
  EXPECT_EQ(static_cast<int>(rec_->SingleAnalysis), 1);
  EXPECT_EQ(static_cast<int>(rec_->Coef084), 1);
  EXPECT_EQ(V(rec_->CompProperty), vestra::ComponentTable);
  EXPECT_EQ(vestra::Cp1251ToUtf8(rec_->Sample), "Проба 1");
  EXPECT_EQ(vestra::Cp1251ToUtf8(rec_->Place), "Скважина 5");
  // The 120-character condition is cut to 99 characters.
  EXPECT_EQ(std::string(rec_->Condition3), std::string(99, 'c'));
  EXPECT_EQ(vestra::Cp1251ToUtf8(rec_->Condition4), "Условия 4");
  EXPECT_EQ(static_cast<int>(rec_->NumPasport), 18) << "from the last chromatogram";
  EXPECT_EQ(static_cast<int>(rec_->NumPasportChrom), 18);
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::OperatorName), "Иванов");
  // Model 9 comes from x2, the last chromatogram, over x1's 7.
  EXPECT_EQ(static_cast<int>(vestra::ChromModelCode), 9);
  double t1 = 0, t2 = 0;
  ASSERT_TRUE(vestra::ParseDateTime("02.03.2026 10:11:12", t1));
  ASSERT_TRUE(vestra::ParseDateTime("03.03.2026 08:00", t2));
  // One analysis time per chromatogram, in the order the selection picks them.
  EXPECT_DOUBLE_EQ(vestra::ChromAnalysisTimes[0], t1);
  EXPECT_DOUBLE_EQ(vestra::ChromAnalysisTimes[1], t2);
  // The appended water and hydrogen sulfide take positions 2 and 3, right after the two own
  // components, and PosH2O and PosH2S name those positions.
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[2]), 41);
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[3]), 42);
  EXPECT_EQ(static_cast<int>(rec_->PosH2O), 2);
  EXPECT_EQ(static_cast<int>(rec_->PosH2S), 3);
  EXPECT_EQ(vestra::AddedComponentCount, 2);
  // A successful preparation shows no message box.
  EXPECT_TRUE(port_.messages.empty());
}

// Calibration values by method: methane with two points (responses 500 and
// 1000 on channel 0, fractions 60 and 120, stored values 0.5 and 1.5),
// coefficient 2.
TEST_F(Preparation, CalibrationValuesByMethod) {
  struct Case {
    int method;
    TOperationKind kind;
    double meas0, meas1, cert1, factor, response, gradConc;
  } cases[] = {
      {0, kCalc, 1000, 2000, 120, 120.0 / 1000, 1000, 0},
      {6, kCalc, 1000, 2000, 120, 120.0 / 1000, 1000, 0},
      {8, kCalc, 0.5, 1.5, 120, 0, 1000, 0},
      {7, kCalc, 0, 0, 0, 0, 1000, 0},
      {4, kCalc, 0, 0, 0, 0, 1000, 120},
      {9, kCalc, 0, 0, 0, 0, 1000, 120},
      // Calibration control of method 9: the last point's area and fraction.
      {9, kGrad, 0, 0, 0, 120, 1000, 120},
  };
  // Method 9's calibration control loads the chromatogram's mixture, so m.grd must exist. The
  // other cases do not read it.
  Mixture("m.grd", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << "/" << static_cast<int>(c.kind));
    rec_ = vestra::CreateDataAllDll();
    Method(c.method);
    // A methane area of 777, unlike the calibration responses, shows whether PeakResponse comes
    // from the peak (777) or from the last calibration point (1000).
    Chrom("x1.chr", {.comps = {{"Метан", 60, 777, 2, 2.0}, {"Этан", 40}}, .method = c.method, .mixFile = Path("m.grd")});
    Window(c.kind, {"x1.chr"});
    ASSERT_TRUE(Prepare(c.kind)) << Error();
    const TYPE_DATA_CHROM_DLL r = Record(0);
    EXPECT_EQ(V(r.GradPointMeas[0][0]), c.meas0);
    EXPECT_EQ(V(r.GradPointMeas[1][0]), c.meas1);
    EXPECT_EQ(V(r.GradPointCert[1][0]), c.cert1);
    EXPECT_EQ(V(r.GradCoef[0]), 2.0) << "every method";
    EXPECT_DOUBLE_EQ(V(r.GradFactor[0]), c.factor);
    // Calculation takes the peak's own area. Calibration control takes the last point's response.
    EXPECT_EQ(V(r.PeakResponse[0]), c.kind == kGrad ? c.response : 777.0);
    EXPECT_EQ(V(r.GradConc[0]), c.gradConc);
  }
}

// NumDigit takes the operation's own digit count when that operation's Digit flag is on, and 4
// otherwise.
TEST_F(Preparation, NumberOfDecimalsByOperation) {
  struct Case {
    TOperationKind kind;
    int digits;
  } cases[] = {{kCalc, 1}, {kGrad, 2}, {kAccuracy, 3}, {kControl, 5}, {kStab, 6}};
  SYSSTATE_CHROM& s = *state_;
  s.NumDigitCalc = 1, s.NumDigitGrad = 2, s.NumDigitAccuracy = 3, s.NumDigitControl = 5, s.NumDigitStabGrad = 6;
  Mixture("m.grd", 5);
  // Accuracy and stability read these files. Calibration and control load nothing with method 0,
  // which SetUp leaves current.
  SetStored(s.ControlFile, Path("m.grd"));
  SetStored(s.StabMixFile, Path("m.grd"));
  Chrom("x1.chr", {});
  for (const Case& c : cases) {
    for (uint8_t on : {uint8_t{0}, uint8_t{1}}) {
      // All five flags are set together, so whichever kind runs sees the same switch.
      s.DigitCalc = s.DigitGrad = s.DigitAccuracy = s.DigitControl = s.DigitStabGrad = on;
      rec_ = vestra::CreateDataAllDll();
      Window(c.kind, {"x1.chr"});
      ASSERT_TRUE(Prepare(c.kind)) << Error();
      EXPECT_EQ(static_cast<int>(rec_->NumDigit), on ? c.digits : 4) << static_cast<int>(c.kind);
    }
  }
}

TEST_F(Preparation, MethaneMissingFailsBeforeAnyGasMixtureIsLookedAt) {
  Method(2);
  // x1 has no components at all, so methane is missing before any mixture file is looked at.
  // none.grd does not exist, and the outcome shows it was never opened.
  Chrom("x1.chr", {.comps = {}, .mixFile = Path("none.grd")});
  Chrom("x2.chr", {.mixFile = Path("none.grd")});
  Window(kGrad, {"x1.chr", "x2.chr"});
  EXPECT_FALSE(Prepare(kGrad));
  EXPECT_EQ(Error(), "В хроматограмме не идентифицирован метан");
  EXPECT_EQ(vestra::GradErrorBits, 0x20);
  // MixFileName stays as SetUp left it, since nothing loaded a mixture.
  EXPECT_EQ(vestra::MixFileName, "") << "no gas mixture looked at";
}

TEST_F(Preparation, FirstCalibrationToleratesDifferentMixtureNames) {
  Method(3);
  Mixture("a.grd", 4);
  Mixture("b.grd", 5);
  Chrom("x1.chr", {.method = 3, .mixFile = Path("a.grd")});
  Chrom("x2.chr", {.method = 3, .mixFile = Path("b.grd")});
  SetStored(state_->Mix1File, Path("a.grd"));
  SetStored(state_->Mix2File, Path("b.grd"));
  Window(kGrad, {"x1.chr", "x2.chr"});
  // The calibration itself rejects chromatograms naming different mixtures.
  EXPECT_FALSE(Prepare(kGrad));
  EXPECT_EQ(Error(), "В хроматограммах разные файлы поверочной газовой смеси - a.grd и b.grd");
  // The first calibration control with the same files accepts them.
  rec_ = vestra::CreateDataAllDll();
  Window(kControl, {"x1.chr", "x2.chr"});
  EXPECT_TRUE(Prepare(kControl)) << Error();
}

TEST_F(Preparation, MissingCalibration) {
  struct Case {
    int method;
    bool reported;
  } cases[] = {{0, true}, {1, true}, {2, true}, {6, true}, {3, false}, {7, false}, {8, false}, {9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    vestra::CalcErrorBits = vestra::GradErrorBits = 0;
    rec_ = vestra::CreateDataAllDll();
    Method(c.method);
    // Methane is the calibration's main component (block 0): never reported.
    Chrom("x1.chr", {.comps = {{"Метан", 90, 1000, 0}, {"Этан", 5, 100, 0}, {"Пропан", 5, 100, 0}},
                     .method = c.method, .mixFile = "m.grd"});
    Window(kCalc, {"x1.chr"});
    EXPECT_EQ(Prepare(kCalc), !c.reported) << Error();
    if (c.reported) {
      EXPECT_EQ(Error(), "Нет градуировки у компонентов: Этан, Пропан");
      // A missing calibration sets a different bit in each word.
      EXPECT_EQ(vestra::CalcErrorBits, 0x200);
      EXPECT_EQ(vestra::GradErrorBits, 0x80);
    }
  }
}

TEST_F(Preparation, ZeroSum) {
  // Both fractions are 0, so the sum used for normalisation is 0.
  Chrom("x1.chr", {.comps = {{"Метан", 0}, {"Этан", 0}}});
  Window(kCalc, {"x1.chr"});
  EXPECT_FALSE(Prepare(kCalc));
  EXPECT_EQ(Error(), "Сумма концентраций компонентов равна 0");
  EXPECT_EQ(vestra::CalcErrorBits, 0x10);
}

TEST_F(Preparation, CalculationTypeOfTheMethod) {
  struct Case {
    int method;
    const char* ending;
    int32_t bits;
  } cases[] = {{0, " не <Попутный газ>", 0},           {8, " не <Попутный газ>", 0},
               {7, " не <Газ стабилизации>", 0x8},      {9, " не <Рудничный воздух>", 0},
               {4, " не <Природный газ Вестра>", 0x8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    vestra::CalcErrorBits = vestra::GradErrorBits = 0;
    rec_ = vestra::CreateDataAllDll();
    Method(c.method);
    // The gas type of another method.
    Chrom("x1.chr", {.method = c.method == 9 ? 0 : 9, .mixFile = "m.grd"});
    Window(kCalc, {"x1.chr"});
    EXPECT_FALSE(Prepare(kCalc));
    EXPECT_EQ(Error(), std::string("Тип расчета метода хроматограммы x1.chr") + c.ending);
    EXPECT_EQ(vestra::CalcErrorBits, c.bits);
  }
  Method(0);
  // The tail adds a [result] section with bCalcGroup=3. The selection from the last loop pass
  // still names x1.chr, and method 0 rejects it with its own ending.
  Chrom("x1.chr", {.tail = "[result]\nbCalcGroup=3\n"});
  EXPECT_FALSE(Prepare(kCalc));
  EXPECT_EQ(Error(), "Тип расчета метода хроматограммы x1.chr не <Попутный газ>");
}

TEST_F(Preparation, ButaneCalibrationGivesHeavyComponentFactors) {
  Method(2);
  // n-butane is the only component with a calibration here, coefficient 2 from one point of
  // response 500 and fraction 5.
  Chrom("x1.chr", {.comps = {{"Метан", 90}, {"н-Бутан", 5, 100, 1, 2.0}, {"н-Гексан", 3}, {"C7+", 2}},
                   .method = 2});
  Window(kCalc, {"x1.chr"});
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  const TYPE_DATA_CHROM_DLL r = Record(0);
  EXPECT_EQ(V(r.ButaneGradCoef), 2.0);
  // Hexane gets the butane coefficient times 4/6 and C7+ times 4/7: about 1.3333 and 1.1429.
  EXPECT_DOUBLE_EQ(V(r.GradFactor[2]), 2.0 * 4 / 6);
  EXPECT_DOUBLE_EQ(V(r.GradFactor[3]), 2.0 * 4 / 7);
  // 5 / 500 = 0.01, from butane's own point.
  EXPECT_EQ(V(r.GradFactor[1]), 5.0 / 500) << "n-butane itself keeps its own factor";
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[2]), 8);
  EXPECT_EQ(static_cast<int>(rec_->LibIndex[3]), 60);
}

// For method 3, MethaneIndex is methane's position when methane's block is the main one ("МЕТАН"
// in capitals still matches), -1 when another block is main and -10 when iMainBlock is -1.
TEST_F(Preparation, MethaneIndexOfMethodsThreeToFive) {
  struct Case {
    const char* what;
    std::vector<Comp> comps;
    int32_t mainBlock;
    int32_t methane;
  } cases[] = {
      {"methane is the main component", {{"Этан", 5}, {"МЕТАН", 95}}, 1, 1},
      {"the main component is another", {{"Этан", 5}, {"Метан", 95}}, 0, -1},
      {"no main component", {{"Этан", 5}, {"Метан", 95}}, -1, -10},
  };
  Method(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec_ = vestra::CreateDataAllDll();
    Chrom("x1.chr", {.comps = c.comps, .method = 3, .mixFile = "m.grd", .mainBlock = c.mainBlock});
    Window(kCalc, {"x1.chr"});
    // Its result is not checked: the record is still written, which the next line asserts.
    Prepare(kCalc);
    ASSERT_EQ(Records(), 1);
    EXPECT_EQ(static_cast<int>(Record(0).MethaneIndex), c.methane);
  }
  // Checked once, after the loop, so it is the message left by the last case.
  EXPECT_EQ(Error(), "В методе хроматограммы x1.chr нет метана или он не задан основным компонентом");
}

TEST_F(Preparation, DetectorWalkAcrossThreeDetectors) {
  // Detectors 1, 4 and 6 have tables of 2, 3 and 1 peaks, one after the
  // other in the file; detector 2 is present with no peaks (no table).
  auto peak = [](double area, double height) {
    CHROM_PEAK p{};
    p.dArea = area;
    p.dHeight = height;
    return p;
  };
  ChromSpec spec{.comps = {{"Метан", 50}, {"Этан", 30}, {"Пропан", 15}, {"Азот", 5}}};
  spec.tweak = [&](cs::ChromDescription& d) {
    // All tables are emptied first, so only the tables set below exist.
    for (auto& t : d.peaks) t.clear();
    d.peaks[1] = {peak(11, 111), peak(12, 112)};
    d.peaks[4] = {peak(41, 141), peak(42, 142), peak(43, 143)};
    d.peaks[6] = {peak(61, 161)};
    d.detectorDeclared[2] = true;
    // Component i goes to (detector, peak): methane to peak 2 of detector 4 (area 43), ethane to
    // peak 1 of detector 4, propane to detector 6's only peak (61), nitrogen to peak 1 of detector
    // 1 (12).
    const std::pair<uint8_t, int32_t> where[] = {{4, 2}, {4, 1}, {6, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) std::tie(d.comps[i].detector, d.comps[i].peak) = where[i];
    // Block 1 is ethane's, so ethane's response is the height of its peak, 142, not the area 42.
    d.blocks[1].head.bHeight = 1;
  };
  Chrom("x1.chr", spec);
  Window(kCalc, {"x1.chr"});
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  const TYPE_DATA_CHROM_DLL r = Record(0);
  EXPECT_EQ(V(r.PeakResponse[0]), 43.0);
  EXPECT_EQ(V(r.PeakResponse[1]), 142.0) << "a block that calibrates heights takes the height";
  EXPECT_EQ(V(r.PeakResponse[2]), 61.0);
  EXPECT_EQ(V(r.PeakResponse[3]), 12.0);
}

TEST_F(Preparation, ComponentOnADetectorWithoutATableHasNoResponse) {
  ChromSpec spec{};
  spec.tweak = [](cs::ChromDescription& d) {
    // Detector 3 is declared but gets no table, and ethane is placed on its peak 0. The
    // preparation still succeeds, and only ethane loses its response.
    d.detectorDeclared[3] = true;
    d.comps[1].detector = 3;
    d.comps[1].peak = 0;
  };
  Chrom("x1.chr", spec);
  Window(kCalc, {"x1.chr"});
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  EXPECT_EQ(V(Record(0).PeakResponse[0]), 1000.0);
  EXPECT_EQ(V(Record(0).PeakResponse[1]), 0.0);
}

TEST_F(Preparation, ChromatogramsThatDoNotFitAreUnreadable) {
  std::vector<Comp> many;
  // 101 identified components, one over the limit of 100.
  for (int i = 0; i < 101; ++i) many.push_back({"Метан", 1});
  struct Case {
    const char* what;
    ChromSpec spec;
  } cases[] = {
      {"more than 100 identified components", {.comps = many}},
      {"component name longer than 50 characters", {.comps = {{"Метан", 95}, {std::string(51, 'x'), 5}}}},
      {"calibration block outside the result section", {.tail = "[result]\nsize=15000\n"}},
      {"channel outside the table", {.tweak = [](cs::ChromDescription& d) { d.blocks[1].head.bChannel = 12; }}},
      {"detector outside the table", {.tweak = [](cs::ChromDescription& d) { d.comps[1].detector = 10; }}},
      {"peak outside its detector's table", {.tweak = [](cs::ChromDescription& d) { d.comps[1].peak = 2; }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vestra::CalcErrorBits = vestra::GradErrorBits = 0;
    rec_ = vestra::CreateDataAllDll();
    Chrom("bad.chr", c.spec);
    Window(kCalc, {"bad.chr"});
    EXPECT_FALSE(Prepare(kCalc));
    // Every unreadable chromatogram gives the same message with the file name, and sets bit 0x2.
    EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы bad.chr");
    EXPECT_EQ(vestra::CalcErrorBits, 0x2);
    // The file is closed again after a failed read.
    EXPECT_FALSE(vestra::ChromFile.IsOpen());
  }
}

TEST_F(Preparation, NegativePointCountIsUnreadable) {
  cs::ChromDescription d;
  std::string error;
  ASSERT_TRUE(cs::ParseChromDescription(Describe({}), d, error)) << error;
  cs::ChromImage img = cs::BuildChromImage(d);
  // iPointCount of the last block (ethane): block 0 (head, body, one point),
  // then block 1's head.
  const std::size_t at = img.sections.ResultOffset() + sizeof(CHROM_RESULT) + sizeof(CHROM_CALIB_HEAD) +
                         sizeof(CHROM_CALIB_BODY) + sizeof(CHROM_CALIB_POINT) + sizeof(CHROM_CALIB_HEAD);
  const int32_t minusOne = -1;
  // memcpy writes the value whatever the alignment of the offset.
  std::memcpy(img.bytes.data() + at, &minusOne, sizeof minusOne);
  ASSERT_TRUE(cs::WriteWholeFile(Path("neg.chr"), img.bytes.data(), img.bytes.size()));
  Window(kCalc, {"neg.chr"});
  EXPECT_FALSE(Prepare(kCalc));
  EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы neg.chr");
}

TEST_F(Preparation, UnreadableFirstCalibrationIsReportedAsSuch) {
  Method(2);
  Mixture("a.grd", 4);
  Chrom("x2.chr", {.method = 2, .mixFile = Path("a.grd")});
  // gone.chr was never written, yet the error names that first chromatogram and sets 0x2 in the
  // calibration bits.
  Window(kGrad, {"gone.chr", "x2.chr"});
  EXPECT_FALSE(Prepare(kGrad));
  EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы gone.chr");
  EXPECT_EQ(vestra::GradErrorBits, 0x2);
}

TEST_F(Preparation, MissingChromatogramAndSelectionOutsideTheList) {
  Chrom("x1.chr", {});
  // The second file does not exist, so the first reads and the second fails.
  Window(kCalc, {"x1.chr", "gone.chr"});
  EXPECT_FALSE(Prepare(kCalc));
  EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы gone.chr");
  EXPECT_EQ(vestra::CalcErrorBits, 0x2);

  rec_ = vestra::CreateDataAllDll();
  Window(kCalc, {"x1.chr"});
  // Index 5 names no list item, so the message ends with an empty file name.
  SetSelection(0, 5);              // no such list item
  EXPECT_FALSE(Prepare(kCalc));
  EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы ");

  rec_ = vestra::CreateDataAllDll();
  Window(kCalc, {"x1.chr"});
  // Only the ten saved slots are read, all pointing at x1, so ten records are written.
  state_->SelCountCalc = 1000;     // more than the ten saved selections
  for (int i = 0; i < 10; ++i) SetSelection(i, 0);
  EXPECT_TRUE(Prepare(kCalc)) << Error();
  EXPECT_EQ(Records(), 10);
}

TEST_F(Preparation, AutomaticRunTakesItsFilesAndShowsNothing) {
  Method(0);
  vestra::AutomaticRun = 1;
  // r3.chr is never written. Calculation takes the first two names, so the missing third does not
  // matter.
  vestra::RunChromNames = {Chrom("r1.chr", {}), Chrom("r2.chr", {}), Path("r3.chr")};
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  EXPECT_EQ(Records(), 2);
  vestra::SingleAnalysisMode = 1;
  rec_ = vestra::CreateDataAllDll();
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  EXPECT_EQ(Records(), 1);
  vestra::SingleAnalysisMode = 0;
  rec_ = vestra::CreateDataAllDll();
  Method(9);
  vestra::RunChromNames = {Chrom("r1.chr", {.method = 9}), Chrom("r2.chr", {.method = 9}), Path("r3.chr")};
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  EXPECT_EQ(Records(), 1) << "method 9 takes one analysis";
  rec_ = vestra::CreateDataAllDll();
  Method(0);
  vestra::RunChromNames = {Chrom("r1.chr", {}), Chrom("r2.chr", {}), Path("r3.chr")};
  // Calibration control needs all three, so the missing r3.chr fails it.
  EXPECT_FALSE(Prepare(kGrad)) << "calibration control takes three";
  EXPECT_EQ(Error(), "Ошибка чтения файла хроматограммы r3.chr");
  EXPECT_TRUE(port_.messages.empty()) << "an automatic run shows no message box";
}

// Two analyses whose tables list the same components in another order: every
// record is put in the first one's order before anything pairs positions, so
// position p is one component in both (a different name stays for the checks).
TEST_F(Preparation, ComponentsOfEveryAnalysisFollowTheFirstOnesOrder) {
  Method(0);
  vestra::AutomaticRun = 1;
  struct Case {
    const char* what;
    std::vector<Comp> second;
    bool ok;
  } cases[] = {
      {"same order", {{"Метан", 90, 1000, 2, 2.0}, {"Этан", 7, 300}, {"Пропан", 3, 100}}, true},
      {"reversed", {{"Пропан", 3, 100}, {"Этан", 7, 300}, {"Метан", 90, 1000, 2, 2.0}}, true},
      {"other case of the letters", {{"ЭТАН", 7, 300}, {"пропан", 3, 100}, {"метан", 90, 1000, 2, 2.0}}, true},
      {"a component the first lacks", {{"Этан", 7, 300}, {"Бутан", 3, 100}, {"Метан", 90, 1000, 2, 2.0}}, false},
  };
  for (const Case& c : cases) {
    rec_ = vestra::CreateDataAllDll();
    // The third name is empty, since calculation takes only two. Ethane in o1 has three
    // calibration points.
    vestra::RunChromNames = {
        Chrom("o1.chr", {.comps = {{"Метан", 91, 1010}, {"Этан", 6, 310, 3}, {"Пропан", 3, 110}}}),
        Chrom("o2.chr", {.comps = c.second}), ""};
    ASSERT_EQ(Prepare(kCalc), c.ok) << c.what << ": " << Error();
    if (!c.ok) {
      EXPECT_EQ(Error(), "Неоднородный компонентный состав: Пропан") << c.what;
      continue;
    }
    const TYPE_DATA_CHROM_DLL first = Record(0), second = Record(1);
    for (int p = 0; p < 3; ++p) {
      // The names are compared without case, because the second keeps its own spelling ("ЭТАН",
      // "пропан").
      EXPECT_TRUE(vestra::Cp1251EqualNoCase(vestra::FieldText(first.CompName[p]), vestra::FieldText(second.CompName[p])))
          << c.what << " position " << p;
    }
    // Each value travels with its component.
    EXPECT_EQ(V(second.Conc[0]), 90.0) << c.what;
    EXPECT_EQ(V(second.Conc[1]), 7.0) << c.what;
    EXPECT_EQ(V(second.Conc[2]), 3.0) << c.what;
    EXPECT_EQ(V(second.PeakResponse[1]), 300.0) << c.what;
    EXPECT_EQ(static_cast<int>(second.GradCount[0]), 2) << c.what;
    EXPECT_EQ(static_cast<int>(second.GradCount[2]), 1) << c.what;
    // The second's fractions already sum to 100, so normalising leaves ethane at 7.
    EXPECT_DOUBLE_EQ(V(second.ConcNorm[1]), 7.0) << c.what;
  }
}

TEST_F(Preparation, MethodSevenPassportNumber) {
  Method(7);
  Chrom("x1.chr", {.method = 7});
  Window(kCalc, {"x1.chr"});
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  // Method 7 gives -1 as passport number unless AutoPrintPasport is on, but the chromatogram's own
  // iNumPasport (17) is still passed on.
  EXPECT_EQ(static_cast<int>(rec_->NumPasport), -1);
  EXPECT_EQ(static_cast<int>(rec_->NumPasportChrom), 17);
  state_->AutoPrintPasport = 1;
  rec_ = vestra::CreateDataAllDll();
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  // With AutoPrintPasport on, iNumPasport7 (71) is used. The selection from the first call still
  // stands.
  EXPECT_EQ(static_cast<int>(rec_->NumPasport), 71);
}

// ---------------------------------------------------------------------------
// Water value of the data system in an automatic single-analysis calculation.

class WaterValue : public Preparation {
 protected:
  // Slot 3 of the shared block, the one CurrentChrom names, holds the water values, and the run is
  // an automatic single-analysis calculation.
  void SetUp() override {
    Preparation::SetUp();
    shared_ = std::make_unique<SHARED_CHROM_STATE>();
    *shared_ = SHARED_CHROM_STATE{};
    shared_->bWaterSet[3] = 1;
    shared_->dWater0[3] = 0.75;
    shared_->dWater20[3] = 0.625;
    vestra::ChromSharedState = shared_.get();
    vestra::CurrentChrom = 3;
    vestra::AutomaticRun = 1;
    vestra::AutomaticRunCalc = 1;
    vestra::SingleAnalysisMode = 1;
    // The file's own water is 0.5 in extra slot 0. The protocol section shows whether a write-back
    // keeps it.
    ChromSpec spec{.header = "bExtraPresent[0]=1\nszExtraName[0]=Вода\ndExtraConc[0]=0,5\n",
                   .tail = "[protocol]\n{\\rtf1 Протокол}\n[/protocol]\n"};
    // Only the first name is real. A single analysis reads no more.
    vestra::RunChromNames = {Chrom("w.chr", spec), "", ""};
  }
  // Reads the water value stored in w.chr's header and releases the file again.
  double StoredWater() {
    EXPECT_TRUE(vestra::ReadChromFile(Path("w.chr")));
    const double v = vestra::ChromFile.Header().dExtraConc[0];
    vestra::FreeChromFile();
    return v;
  }
  std::unique_ptr<SHARED_CHROM_STATE> shared_;
};

TEST_F(WaterValue, ReplacedByMeteringTemperature) {
  struct Case {
    uint8_t mesur;
    double expected;
  } cases[] = {{0, 0.75}, {2, 0.625}, {1, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mesur));
    // SetUp runs again per case, so w.chr is rewritten with 0.5 before each case, since an earlier
    // case may have written its value back.
    SetUp();
    state_->Mesur = c.mesur;
    ASSERT_TRUE(Prepare(kCalc)) << Error();
    EXPECT_EQ(V(Record(0).ExtraConc[0]), c.expected);
    EXPECT_EQ(StoredWater(), c.expected);
    // An empty failure text means the write-back went through.
    EXPECT_TRUE(vestra::WaterWriteBackFailure().empty());
  }
}

TEST_F(WaterValue, NotReplacedOutsideAnAutomaticSingleAnalysisOrWithoutAValue) {
  state_->Mesur = 0;
  struct Case {
    const char* what;
    uint8_t runCalc, single, set;
    bool block;
  } cases[] = {{"no /R", 0, 1, 1, true}, {"two analyses", 1, 0, 1, true}, {"no value set", 1, 1, 0, true},
               {"no data system block", 1, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vestra::AutomaticRunCalc = c.runCalc;
    vestra::SingleAnalysisMode = c.single;
    shared_->bWaterSet[3] = c.set;
    vestra::ChromSharedState = c.block ? shared_.get() : nullptr;
    // The second name is pointed at the same file, so the case with SingleAnalysisMode 0 has a
    // second analysis to read.
    vestra::RunChromNames[1] = vestra::RunChromNames[0];
    rec_ = vestra::CreateDataAllDll();
    ASSERT_TRUE(Prepare(kCalc)) << Error();
    // No replacement happens and nothing is written back, so both the record and the file keep
    // 0.5.
    EXPECT_EQ(V(Record(0).ExtraConc[0]), 0.5);
    EXPECT_EQ(StoredWater(), 0.5);
  }
}

TEST_F(WaterValue, WriteBackKeepsTheStoredProtocol) {
  state_->Mesur = 0;
  ASSERT_TRUE(Prepare(kCalc)) << Error();
  ASSERT_TRUE(vestra::ReadChromFile(Path("w.chr")));
  const std::vector<uint8_t> protocol = vestra::ChromFile.Protocol();
  vestra::FreeChromFile();
  // After the write-back the protocol bytes are unchanged.
  EXPECT_EQ(std::string(protocol.begin(), protocol.end()), W("{\\rtf1 Протокол}"));
  // With Mesur 0 the value written back is dWater0.
  EXPECT_EQ(StoredWater(), 0.75);
}

TEST_F(WaterValue, FailedWriteBackIsReportedAndTheCalculationGoesOn) {
  state_->Mesur = 0;
  // A file-size limit below the chromatogram's size makes the write-back fail
  // whoever runs the test; the preparation runs in a child under that limit.
  const auto report = testsupport::RunUnderFileSizeLimit(1000, [&] {
    if (!Prepare(kCalc)) return "failed: " + Error();
    return std::string(V(Record(0).ExtraConc[0]) == 0.75 ? "water 0.75" : "other water") + "\n" +
           vestra::Cp1251ToUtf8(vestra::WaterWriteBackFailure());
  });
  // No value means the child did not report at all.
  ASSERT_TRUE(report.has_value());
  // The record that could not be made names its folder and the cause.
  EXPECT_EQ(*report, "water 0.75\nОшибка записи влагосодержания в хроматограмму w.chr: файл отката не создается в папке " +
                         std::filesystem::canonical(Path("w.chr")).parent_path().string() +
                         ": превышен допустимый размер файла");
}

}  // namespace
