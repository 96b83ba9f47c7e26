// What the end-to-end tests of the control reports share: chromsim-made
// chromatograms of one gas and its gas-mixture file, and a fixture that
// readies the settings, the configuration mapping and the real printing
// program (linked into the fixture's program folder) for a driver's run and
// a report request.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/comprows.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "printers/printers.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "support/chromfixture.h"
#include "support/fakeshellport.h"
#include "support/gasfixture.h"
#include "support/pdflayout.h"
#include "support/tempfolder.h"

namespace controlrun {

// The gas of every chromatogram and of the gas-mixture file.
inline const std::vector<testsupport::GasComp> kGas = {
    {"Метан", "90"}, {"Этан", "5"}, {"Пропан", "2"}, {"н-Бутан", "1"}, {"Азот", "2"}};

// A chromatogram analysed at 13.12.2026 09:<minute>:00, calibrated on the
// gas-mixture file `mix`, of gas type `gasType` (9: natural gas).
inline std::string Describe(int minute, int gasType, const std::string& mix) {
  char when[32];
  std::snprintf(when, sizeof when, "13.12.2026 09:%02d:00", minute);
  testsupport::GasChrom c;
  c.gas = kGas;
  c.analysed = when;
  c.gasType = gasType;
  c.mix = mix;
  return testsupport::DescribeGasChrom(c);
}

inline void WriteMixture(const std::string& path) { testsupport::WriteGasMixture(path, kGas); }

// How the end-to-end tests read the exported reports and the stream.
using pdflayout::HasRow;
using pdflayout::Lines;
using pdflayout::Shell;
using pdflayout::Trim;
using vestra::Cp1251ToUtf8;

// A received text field as UTF-8, trimmed.
inline std::string F(const char* field, std::size_t n) {
  return pdflayout::Trim(vestra::Cp1251ToUtf8(vestra::FieldText(field, n)));
}

inline std::vector<vestra::SystemPrinter> NoPrinters() { return {}; }

class ControlRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", lock_.Folder().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::memset(&chrom_, 0, sizeof chrom_);
    std::memset(&general_, 0, sizeof general_);
    mix_ = data_.File("mix.grd");
    WriteMixture(mix_);
    for (char* folder : {chrom_.FolderGrad, chrom_.FolderStabGrad, chrom_.FolderAccuracy, chrom_.FolderControl})
      vestra::SetFieldText(folder, 260, data_.Folder());
    for (char* file : {chrom_.ControlFile, chrom_.Control2File, chrom_.Mix1File, chrom_.Mix2File,
                       chrom_.StabMixFile, chrom_.MixFile})
      vestra::SetFieldText(file, 260, mix_);
    chrom_.MixFileOn = 1;
    chrom_.LabQuality = 10.0;
    vestra::SetFieldText(chrom_.MemoGrad, vestra::Utf8ToCp1251("Комментарий градуировки"));
    vestra::SetFieldText(chrom_.MemoAccuracy, vestra::Utf8ToCp1251("Комментарий качества"));
    // Acceptability and first calibration control share this comment.
    vestra::SetFieldText(chrom_.MemoControl, vestra::Utf8ToCp1251("Комментарий контроля"));
    vestra::SetFieldText(chrom_.MemoStabGrad, vestra::Utf8ToCp1251("Комментарий стабильности"));
    vestra::CurrentChromState = &chrom_;
    vestra::GeneralState = &general_;
    vestra::AutomaticRun = 0;
    vestra::AutomaticRunCalc = 0;
    vestra::SingleAnalysisMode = 0;
    vestra::LastErrorText.clear();
    vestra::ExeFolder = home_.Folder();
    if (!std::filesystem::exists(home_.File("CorvanixPrintVestra")))
      std::filesystem::create_symlink(VESTRA_PRINT_PROGRAM, home_.File("CorvanixPrintVestra"));
    vestra::SetSystemPrinterSource(&NoPrinters);
    vestra::CreateConfigMapping();
  }
  void TearDown() override {
    vestra::ReleaseMemoryWorker();
    vestra::SetSystemPrinterSource(nullptr);
    vestra::CurrentChromState = nullptr;
    vestra::GeneralState = nullptr;
    vestra::ExeFolder.clear();
    vestra::GradReportStream.Clear();
    vestra::StabGradReportStream.Clear();
    vestra::FirstGradReportStream.Clear();
    vestra::AccuracyReportStream.Clear();
    vestra::ControlReportStream.Clear();
    vestra::ResetEngineGlobals();
  }

  void SetMethod(int method) {
    vestra::CurrentMethod = static_cast<uint8_t>(method);
    vestra::LoadComponentTable();
    vestra::PatchComponentRows();
  }

  // `n` chromatograms named prefix0.chr ..., analysed a minute apart from
  // 09:10, selected in `sel`; returns their names.
  std::vector<std::string> Write(const std::string& prefix, int n, int gasType, int32_t* sel) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      names.push_back(prefix + std::to_string(i) + ".chr");
      testsupport::WriteChromFixture(data_.File(names.back()), Describe(10 + i, gasType, mix_));
      if (i < kSavedSelections) sel[i] = i;
    }
    return names;
  }

 protected:
  vestra::TempFolder lock_, home_, data_, out_;
  vestra::FakeShellPort shell_;
  SYSSTATE_CHROM chrom_{};
  SYSSTATE_GENERAL general_{};
  std::string mix_;
};

}  // namespace controlrun
