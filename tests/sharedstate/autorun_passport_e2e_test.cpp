// The automatic run's quality passport the whole way: chromsim plays the
// data system, the real CorvanixVestra computes two analyses by МИ 01.11.30
// without a display and hands the passport to the real CorvanixPrintVestra,
// which prints it on a queue of a private CUPS scheduler (cups-pdf writes
// the job as a PDF). Where no printer can print, the run journals the
// hand-over's failure and keeps its own outcome in the block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/player.h"
#include "support/privatecups.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"

extern char** environ;

namespace vestra {
namespace {

namespace fs = std::filesystem;

constexpr char kFakeTime[] = "2026-12-13 12:30:00";
const std::string kPassport = "Печать паспорта качества. ";

class AutoRunPassportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra";
    if (!fs::exists(program)) GTEST_SKIP() << "this build has no printing program";
    const std::string why = test::PrivateCups::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    RemoveSharedBlock();
    fs::create_directories(Folder());
    fs::create_directories(Home());
    fs::create_symlink(program, Home() + "/CorvanixPrintVestra");
    // Method 0, the passport printed after each computed analysis; no archive.
    SYSSTATE_ALL settings{};
    const std::string file = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(settings, file);
    settings.General.ArchAuto = 0;
    settings.General.TypeCalc = 0;
    settings.Chrom[0].AutoPrintPasport = 1;
    settings.Chrom[0].TypePasport = 4;
    ASSERT_TRUE(SaveSettingsFile(settings, file));
  }
  void TearDown() override { RemoveSharedBlock(); }

  std::string Folder() const { return root_.File("Прибор 1"); }
  std::string Home() const { return root_.File("home"); }

  // Two analyses of associated petroleum gas, the second one starting the
  // run that computes both; the player's output (the block after each run).
  std::string Play(const std::vector<std::string>& extraEnv = {}) {
    std::string lines;
    for (const auto& [name, time] : {std::pair{"p1.chr", "13.12.2026 11:20:00"}, {"p2.chr", "13.12.2026 12:00:00"}}) {
      const std::string desc = root_.File(std::string(name) + ".txt");
      std::ofstream(desc) << Describe({.time = time, .ethane = 3.12, .gasType = 8});
      lines += "analysis=" + desc + " " + name + " " + time + "\n";
    }
    const std::string seq = root_.File("sequence.txt");
    std::ofstream(seq) << "program=" << VESTRA_BINARY_DIR << "/bin/CorvanixVestra\nhome=" << Home()
                       << "\nfolder=" << Folder() << "\nmethod=0\ninstrument=0\nkeys=/R\nblock=1\n"
                       << lines;
    // Without a display, as the data system starts the program (or with
    // what `extraEnv` sets).
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var(*e);
      if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
          var.rfind("QT_QPA_PLATFORM=", 0) != 0)
        env.push_back(*e);
    }
    std::vector<std::string> extra = extraEnv;
    for (std::string& var : extra) env.push_back(var.data());
    env.push_back(nullptr);
    const Played p = PlaySequence(seq, root_.File("output.txt"), kFakeTime, env.data());
    EXPECT_EQ(p.exitCode, 0);
    return p.output;
  }

  // Journal entries of kind 5 (printing), texts in UTF-8.
  std::vector<std::string> PrintEntries() const {
    return JournalTexts(Home() + "/Journals_Vestra/Journal1/13-12-2026.g_log", 5);
  }

  // The block after the second run: its state is the verdict of a computed
  // analysis (1 or 2) and its message empty, whatever the print did.
  static void ExpectRunOutcomeKept(const std::string& output) {
    const auto second = output.find("=== Анализ 2:");
    ASSERT_NE(second, std::string::npos) << output;
    const std::string block = output.substr(second);
    EXPECT_TRUE(block.find("iRunState[0]=2") != std::string::npos ||
                block.find("iRunState[0]=1") != std::string::npos)
        << block;
    EXPECT_NE(block.find("bRunDone[0]=1"), std::string::npos);
    EXPECT_EQ(block.find("szRunMessage[0]="), std::string::npos) << block;  // shown only when not empty
  }

  TempFolder root_;
};

int PdfPages(const std::string& pdf, std::string* size) {
  const std::string info = test::PrivateCups::Output({"/usr/bin/pdfinfo", pdf});
  int pages = -1;
  std::size_t at = info.find("Pages:");
  if (at != std::string::npos) pages = std::atoi(info.c_str() + at + 6);
  at = info.find("Page size:");
  if (size != nullptr && at != std::string::npos) *size = info.substr(at + 10, info.find('\n', at) - at - 10);
  return pages;
}

// The share of dark pixels in a band of the first page (fractions of its
// height), read from the grey picture (PGM) that pdftoppm renders.
double Ink(const std::string& pdf, const std::string& base, double from, double to) {
  // Quiet: poppler warns about every redrawn glyph of a cups-pdf file.
  test::PrivateCups::Run({"/usr/bin/pdftoppm", "-r", "30", "-f", "1", "-l", "1", "-gray", "-singlefile", pdf, base},
                         true);
  std::ifstream in(base + ".pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P5" || w <= 0 || h <= 0) return -1;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  const int y0 = static_cast<int>(from * h), y1 = static_cast<int>(to * h);
  double dark = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < w; ++x) dark += pixels[static_cast<std::size_t>(y * w + x)] < 128 ? 1 : 0;
  return dark / (w * (y1 - y0));
}

TEST_F(AutoRunPassportEndToEnd, PrintedOnTheCupsQueue) {
  test::PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddPdfQueue("VestraPassport"));
  const std::string output = Play();
  ExpectRunOutcomeKept(output);
  const std::vector<std::string> printed = PrintEntries();
  ASSERT_EQ(printed.size(), 1u) << output;
  EXPECT_EQ(printed[0], kPassport);  // the hand-over succeeded: no failure text
  EXPECT_TRUE(cups.WaitIdle(60));
  const std::vector<std::string> pdfs = test::PrivateCups::Pdfs(cups.PdfFolder("VestraPassport"), 30);
  ASSERT_EQ(pdfs.size(), 1u) << "one passport from the queue";
  if (const char* keep = std::getenv("VESTRA_KEEP_PDF"))
    fs::copy_file(pdfs[0], std::string(keep) + "/autorun-passport.pdf", fs::copy_options::overwrite_existing);
  std::string size;
  EXPECT_EQ(PdfPages(pdfs[0], &size), 1);
  EXPECT_NE(size.find("595"), std::string::npos) << size;  // A4 portrait, 595 x 842 pt
  EXPECT_NE(size.find("842"), std::string::npos) << size;
  // cups-pdf redraws the glyphs without a text layer, so the page is looked
  // at as a picture: the form's title and table in its upper half, a blank
  // lower quarter under the signatures.
  const std::string png = root_.File("page");
  const double upper = Ink(pdfs[0], png, 0.05, 0.5), lower = Ink(pdfs[0], png, 0.8, 0.95);
  EXPECT_GT(upper, 0.02);
  EXPECT_LT(upper, 0.4);
  EXPECT_GE(lower, 0);
  EXPECT_LT(lower, upper / 4);
}

// The data system started from a login whose display is gone: DISPLAY names
// a display that cannot be opened. The hidden requests of the run (its
// passport and its archive row) need none, so both are done.
TEST_F(AutoRunPassportEndToEnd, DisplayThatCannotBeOpenedLosesNeitherPassportNorArchiveRow) {
  if (::access("/usr/bin/python3", X_OK) != 0 || std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-xlrd is not installed";
  test::PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddPdfQueue("VestraPassport"));
  SYSSTATE_ALL settings{};
  const std::string file = Home() + "/" + kSettingsFileName;
  LoadSettingsFile(settings, file);
  settings.General.ArchAuto = 1;
  ASSERT_TRUE(SaveSettingsFile(settings, file));
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X4091"));
  const std::string output = Play({"DISPLAY=:4091"});
  ExpectRunOutcomeKept(output);
  const std::vector<std::string> printed = PrintEntries();
  ASSERT_EQ(printed.size(), 1u) << output;
  EXPECT_EQ(printed[0], kPassport);
  EXPECT_TRUE(cups.WaitIdle(60));
  EXPECT_EQ(test::PrivateCups::Pdfs(cups.PdfFolder("VestraPassport"), 30).size(), 1u) << "the passport printed";
  // The work file of the day holds the run's row.
  std::vector<std::string> work;
  const std::string archive = Home() + "/Archives_Vestra";
  if (fs::is_directory(archive))
    for (const auto& e : fs::recursive_directory_iterator(archive))
      if (e.path().filename().string().rfind("Work", 0) == 0 && e.path().extension() == ".xls")
        work.push_back(e.path().string());
  ASSERT_EQ(work.size(), 1u) << output;
  const std::string rows = test::PrivateCups::Output(
      {"/usr/bin/python3", "-c", "import sys, xlrd; print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).cell_value(2, 1))",
       work[0]});
  EXPECT_EQ(rows, "1.0\n") << "one analysis row";
}

TEST_F(AutoRunPassportEndToEnd, NoPrinterJournalsTheFailure) {
  test::PrivateCups cups;  // a scheduler without any queue
  if (!cups.Running()) GTEST_SKIP() << cups.Why();
  const std::string output = Play();
  ExpectRunOutcomeKept(output);
  const std::vector<std::string> printed = PrintEntries();
  ASSERT_EQ(printed.size(), 1u) << output;
  EXPECT_EQ(printed[0], kPassport + "Ошибка программы печати - повторите попытку");
}

}  // namespace
}  // namespace vestra
