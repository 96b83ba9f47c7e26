// The fixture of the tests that run an engine driver and hand its report to
// the real printing program: a private runtime folder, no display, zeroed
// settings records made current, a program folder with the printing program
// linked into it (VESTRA_PRINT_PROGRAM), no system printers and the
// configuration mapping; all released again at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sysstate.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "printers/printers.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "support/fakeshellport.h"
#include "support/tempfolder.h"

namespace testsupport {

inline std::vector<vestra::SystemPrinter> NoPrinters() { return {}; }

class PrintRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", lock_.Folder().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::memset(&chrom_, 0, sizeof chrom_);
    std::memset(&general_, 0, sizeof general_);
    FillSettings();
    vestra::CurrentChromState = &chrom_;
    vestra::GeneralState = &general_;
    vestra::AutomaticRun = 0;
    vestra::AutomaticRunCalc = 0;
    vestra::SingleAnalysisMode = 0;
    vestra::LastErrorText.clear();
    vestra::ExeFolder = home_.Folder();
    vestra::ProgramFilesFolder = home_.Folder();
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
    vestra::ProgramFilesFolder.clear();
    ClearStreams();
    vestra::ResetEngineGlobals();
  }

  // The settings of the test's run, written into the zeroed records before
  // they are made current and mapped.
  virtual void FillSettings() {}
  // Empties the report streams the test's drivers fill.
  virtual void ClearStreams() {}

  vestra::TempFolder lock_, home_, data_, out_;
  vestra::FakeShellPort shell_;
  SYSSTATE_CHROM chrom_{};
  SYSSTATE_GENERAL general_{};
};

}  // namespace testsupport
