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
#include "support/printrun.h"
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

class ControlRunTest : public testsupport::PrintRunTest {
 public:
  void FillSettings() override {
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
  }
  void ClearStreams() override {
    vestra::GradReportStream.Clear();
    vestra::StabGradReportStream.Clear();
    vestra::FirstGradReportStream.Clear();
    vestra::AccuracyReportStream.Clear();
    vestra::ControlReportStream.Clear();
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
  std::string mix_;
};

}  // namespace controlrun
