// The main program's automatic run end to end: chromsim plays the data
// system (block, instrument folder, program start after each analysis) and
// the real CorvanixVestra runs without a display, at a fixed time (faketime).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/unrtf_reader.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/player.h"
#include "sharedstate/runjournal.h"
#include "support/accounts.h"
#include "support/fulldisk.h"
#include "support/sharedblock.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

extern char** environ;

namespace vestra {
namespace {

// The fixed moment of every run: 13 December 2026, 12:30 (the clock stands).
constexpr char kFakeTime[] = "2026-12-13 12:30:00";

class AutoRunEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSharedBlock();
    std::filesystem::create_directories(Folder());
    // These tests look at the run itself: automatic archiving is off (the
    // archive has end-to-end tests of its own).
    std::filesystem::create_directories(Home());
    SYSSTATE_ALL settings{};
    const std::string file = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(settings, file);
    settings.General.ArchAuto = 0;
    ASSERT_TRUE(SaveSettingsFile(settings, file));
  }
  void TearDown() override { RemoveSharedBlock(); }

  std::string Folder() const { return root_.File("Прибор 1"); }
  std::string Home() const { return root_.File("home"); }
  std::string Path(const std::string& name) const { return Folder() + "/" + name; }

  std::string WriteDescription(const std::string& name, const Chrom& c) {
    const std::string path = root_.File(name + ".txt");
    std::ofstream(path) << Describe(c);
    return path;
  }
  // A chromatogram already in the folder before the sequence starts.
  std::string Existing(const std::string& name, const Chrom& c) {
    std::string error;
    EXPECT_TRUE(chromsim::MakeChromFile(WriteDescription(name, c), Path(name), error)) << error;
    return Path(name);
  }
  // One analysis of the sequence: its description, name, and optionally the
  // data system's last-analysis time.
  void Analysis(const std::string& name, const Chrom& c, const std::string& last = "") {
    lines_ += "analysis=" + WriteDescription(name, c) + " " + name + " " + c.time +
              (last.empty() ? "" : " " + last) + "\n";
  }

  Played Play(int method, const std::string& keys = "/R", bool block = true, const char* fakeTime = kFakeTime) {
    const std::string seq = root_.File("sequence.txt");
    // A method below 0 leaves the settings file as it is.
    const std::string methodLine = method >= 0 ? "\nmethod=" + std::to_string(method) : std::string();
    std::ofstream(seq) << "program=" << VESTRA_BINARY_DIR << "/bin/CorvanixVestra\nhome=" << Home()
                       << "\nfolder=" << Folder() << methodLine << "\ninstrument=0\nkeys=" << keys
                       << "\nblock=" << (block ? 1 : 0) << "\n"
                       << lines_;
    Played p = PlaySequence(seq, root_.File("output.txt"), fakeTime, environ);
    lines_.clear();
    return p;
  }

  // The block's lines of run k (1-based) in the player's output.
  static std::string RunSection(const Played& p, int k) {
    const std::string head = "=== Анализ " + std::to_string(k) + ":";
    auto start = p.output.find(head);
    if (start == std::string::npos) return {};
    auto end = p.output.find("=== ", start + head.size());
    return p.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  std::vector<TChromEvent> Journal() const { return ReadRunJournal(Home()); }

  // The program folder as the laboratory's group shares it (MakeLabFolder),
  // computing by method 3.
  void MakeLabHome() const {
    ASSERT_TRUE(testsupport::MakeLabFolder(Home()));
    SYSSTATE_ALL settings{};
    const std::string file = Home() + "/" + kSettingsFileName;
    LoadSettingsFile(settings, file);
    settings.General.TypeCalc = 3;
    ASSERT_TRUE(SaveSettingsFile(settings, file));
  }

  // Runs the program on `file` ("/N=0 /R /F=<file>") as the laboratory's
  // operator B, with the program folder (set up by MakeLabFolder) as its
  // own; its exit status, and what it said into `said`.
  int RunAsOperator(const std::string& file, std::string& said) const {
    const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
    const std::string given = "/F=" + file;
    const std::string out = Home() + "/run.txt";  // the operator writes the data folder
    const std::string home = Home();
    const int code = testsupport::RunAs(testsupport::kOperatorB, 022, [&] {
      ::setenv("VESTRA_HOME", home.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, 1) != 1 || ::dup2(fd, 2) != 2) return 126;
      ::execlp("faketime", "faketime", "-f", kFakeTime, program.c_str(), "/N=0", "/R", given.c_str(),
               static_cast<char*>(nullptr));
      return 127;
    });
    const std::vector<unsigned char> bytes = ReadBytes(out);
    said.assign(bytes.begin(), bytes.end());
    return code;
  }

  static std::string Protocol(const std::string& path) {
    if (!ReadChromFile(path)) return {};
    const std::vector<uint8_t>& p = ChromFile.Protocol();
    std::string rtf(p.begin(), p.end());
    FreeChromFile();
    return rtf;
  }

  TempFolder root_;
  std::string lines_;
};

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The visible text of an RTF document as an independent reader sees it.
std::string RtfText(const std::string& rtf, int* exitCode = nullptr) {
  unrtf_test::Result r = unrtf_test::Read(rtf);
  if (exitCode != nullptr) *exitCode = r.exit_code;
  std::string text;
  for (const std::string& line : r.lines) text += line + "\n";
  return text;
}

TEST_F(AutoRunEndToEnd, TwoAnalysesByMethodThree) {
  Analysis("a1.chr", {.time = "13.12.2026 11:20:00"});
  Analysis("a2.chr", {.time = "13.12.2026 12:00:00", .ethane = 3.12});
  Played p = Play(3);
  ASSERT_EQ(p.exitCode, 0) << p.output;
  const std::string first = RunSection(p, 1), second = RunSection(p, 2);
  EXPECT_TRUE(Has(first, "код завершения программы 0")) << first;
  EXPECT_TRUE(Has(first, "iRunState[0]=0")) << first;
  EXPECT_TRUE(Has(first, "szRunMessage[0]= Для расчета нет требуемого количества файлов хроматограмм"));
  EXPECT_TRUE(Has(second, "iRunState[0]=2")) << second;
  EXPECT_TRUE(Has(second, "bRunDone[0]=1"));
  EXPECT_FALSE(Has(second, "bRunBusy[0]=1")) << "busy cleared at the end";
  EXPECT_TRUE(Has(second, "szRunChrom[0][0]=" + Path("a2.chr")));
  EXPECT_TRUE(Has(second, "szRunChrom[0][1]=" + Path("a1.chr")));
  EXPECT_TRUE(Has(second, "szRunResult[0][0]=" + Path("a2.chr")));
  EXPECT_TRUE(Has(second, "szRunResult[0][1]=" + Path("a1.chr")));
  EXPECT_FALSE(Has(second, "bNameChanged[0][0]=1"));
  EXPECT_TRUE(Has(second, "szCalcChrom[0]=" + Path("a2.chr")));
  EXPECT_TRUE(Has(second, "bCalcChromSet[0]=1"));
  EXPECT_FALSE(Has(second, "iCalcFlags[0]=1\n")) << "no negative-verdict bit";

  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].Kind, ek_AUTORESULT);
  EXPECT_EQ(journal[0].Text,
            "Расчет после анализа. Расчет по М-МВИ-268-13, файл: a1.chr. Для расчета нет требуемого количества "
            "файлов хроматограмм");
  EXPECT_EQ(journal[1].Text,
            "Расчет после анализа. Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. Результат проверки "
            "приемлемости - положительный.");
  EXPECT_DOUBLE_EQ(journal[1].EventTime, 0.5208333);
  EXPECT_EQ(journal[1].Busy, 1);

  for (const char* name : {"a1.chr", "a2.chr"}) {
    const std::string rtf = Protocol(Path(name));
    ASSERT_FALSE(rtf.empty()) << name;
    int exitCode = -1;
    const std::string text = RtfText(rtf, &exitCode);
    EXPECT_EQ(exitCode, 0) << name;
    EXPECT_TRUE(Has(text, "CorvanixVestra 1.2.10.0")) << name << text;
    EXPECT_TRUE(Has(text, "по М-МВИ-268-13, ГОСТ 31369-2008")) << name;
    EXPECT_TRUE(Has(text, "1 a2.chr 13.12.2026 12:00:00")) << name << " lists both chromatograms";
    EXPECT_TRUE(Has(text, "2 a1.chr 13.12.2026 11:20:00")) << name;
    EXPECT_TRUE(Has(text, "Метан")) << name;
  }
  ASSERT_TRUE(ReadChromFile(Path("a1.chr")));
  const uint8_t calculated = ChromFile.Header().bCalculated;
  const std::string parallel = FieldText(ChromFile.Header().szParallel1);
  FreeChromFile();
  EXPECT_EQ(calculated, 1);
  EXPECT_EQ(Cp1251ToUtf8(parallel), Path("a2.chr"));
}

// МИ 01.11.30 computes in its library: the run reaches the library export
// through the calculation driver and journals the acceptability verdict.
TEST_F(AutoRunEndToEnd, TwoAnalysesByMethodZero) {
  Analysis("b1.chr", {.time = "13.12.2026 11:20:00", .gasType = 8});
  Analysis("b2.chr", {.time = "13.12.2026 12:00:00", .ethane = 3.12, .gasType = 8});
  Played p = Play(0);
  ASSERT_EQ(p.exitCode, 0) << p.output;
  const std::string second = RunSection(p, 2);
  const bool positive = Has(second, "iRunState[0]=2");
  EXPECT_TRUE(positive || Has(second, "iRunState[0]=1")) << second;
  EXPECT_TRUE(Has(second, "bRunDone[0]=1"));
  EXPECT_TRUE(Has(second, "szRunResult[0][0]=" + Path("b2.chr")));
  EXPECT_TRUE(Has(second, "szRunResult[0][1]=" + Path("b1.chr")));

  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].Text,
            std::string("Расчет после анализа. Выполнен расчет по МИ 01.11.30, файлы: b2.chr, b1.chr. Результат "
                        "проверки приемлемости - ") +
                (positive ? "положительный." : "отрицательный."));

  for (const char* name : {"b1.chr", "b2.chr"}) {
    int exitCode = -1;
    const std::string text = RtfText(Protocol(Path(name)), &exitCode);
    EXPECT_EQ(exitCode, 0) << name;
    EXPECT_TRUE(Has(text, "МИ 01.11.30")) << name << text;
    EXPECT_TRUE(Has(text, "1 b2.chr 13.12.2026 12:00:00")) << name << text;
    EXPECT_TRUE(Has(text, "2 b1.chr 13.12.2026 11:20:00")) << name;
  }
}

TEST_F(AutoRunEndToEnd, RelatedSearchTakesOnlyTheAnalysisAfterTheCalibration) {
  Existing("a100.chr", {.time = "13.12.2026 10:20:00"});
  Existing("a30.chr", {.time = "13.12.2026 11:30:00"});
  Existing("g60.chr", {.time = "13.12.2026 11:00:00", .grad = 1});
  Analysis("run.chr", {.time = "13.12.2026 12:00:00"});
  Played p = Play(3, "");
  const std::string run = RunSection(p, 1);
  EXPECT_TRUE(Has(run, "iRunState[0]=2")) << run;
  EXPECT_TRUE(Has(run, "szRunChrom[0][1]=" + Path("a30.chr"))) << run;
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Text,
            "Выполнен расчет по М-МВИ-268-13, файлы: run.chr, a30.chr. Результат проверки приемлемости - "
            "положительный.")
      << "no prefix without /R";
}

TEST_F(AutoRunEndToEnd, LastAnalysisNarrowsTheWindowWithinThreeDays) {
  struct Case { const char* last; int state; } cases[] = {
      {"13.12.2026 11:20:00", 0},  // 40 minutes: the analysis 45 minutes before is out
      {"10.12.2026 11:20:00", 2},  // three days before: the window stays 120 minutes
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Folder());
    std::filesystem::remove_all(Home());
    std::filesystem::create_directories(Folder());
    Existing("a45.chr", {.time = "13.12.2026 11:15:00"});
    Analysis("run.chr", {.time = "13.12.2026 12:00:00"}, c.last);
    Played p = Play(3);
    EXPECT_TRUE(Has(RunSection(p, 1), "iRunState[0]=" + std::to_string(c.state))) << c.last << p.output;
  }
}

TEST_F(AutoRunEndToEnd, SingleAnalysisOfModelThirteen) {
  Analysis("single.chr", {.time = "13.12.2026 12:00:00", .model = 13});
  Played p = Play(3);
  const std::string run = RunSection(p, 1);
  EXPECT_TRUE(Has(run, "iRunState[0]=2") || Has(run, "iRunState[0]=1")) << run;
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Text, "Расчет после анализа. Выполнен расчет по М-МВИ-268-13, файлы: single.chr")
      << "no verdict in single-analysis mode";
}

TEST_F(AutoRunEndToEnd, CalibrationChromatogramOfMethodSixIsNotComputed) {
  Analysis("grad.chr", {.time = "13.12.2026 12:00:00", .grad = 1});
  Played p = Play(6);
  const std::string run = RunSection(p, 1);
  EXPECT_TRUE(Has(run, "iRunState[0]=5")) << run;
  EXPECT_TRUE(Has(run, "bRunDone[0]=1"));
  EXPECT_TRUE(Has(run, "bRunBusy[0]=1")) << "the busy flag is left as the data system set it";
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(Protocol(Path("grad.chr")).find("CorvanixVestra") == std::string::npos);
}

TEST_F(AutoRunEndToEnd, CalibrationWithTooFewChromatograms) {
  Analysis("grad.chr", {.time = "13.12.2026 12:00:00", .grad = 1});
  Played p = Play(3);
  EXPECT_TRUE(Has(RunSection(p, 1), "iRunState[0]=0")) << p.output;
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Text,
            "Расчет после анализа. Контроль градуировки, файл: grad.chr. Для расчета нет требуемого количества "
            "файлов хроматограмм");
}

TEST_F(AutoRunEndToEnd, CalibrationControlOfThreeWithoutItsGasMixture) {
  const std::string g1 = Existing("g1.chr", {.time = "13.12.2026 10:00:00", .grad = 1});
  const std::string g2 = Existing("g2.chr", {.time = "13.12.2026 11:00:00", .grad = 1});
  Existing("a.chr", {.time = "13.12.2026 09:30:00"});
  Analysis("g3.chr", {.time = "13.12.2026 12:00:00", .grad = 1});
  Played p = Play(3);
  const std::string run = RunSection(p, 1);
  EXPECT_TRUE(Has(run, "iRunState[0]=4")) << run;
  EXPECT_TRUE(Has(run, "szRunChrom[0][1]=" + g2)) << run;
  EXPECT_TRUE(Has(run, "szRunChrom[0][2]=" + g1)) << run;
  EXPECT_TRUE(Has(run, "szRunMessage[0]=Ошибка чтения файла поверочной газовой смеси mix.grd")) << run;
  EXPECT_TRUE(Has(run, "iGradFlags[0]=4")) << run;
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Text,
            "Расчет после анализа. Выполнен контроль градуировки, файлы: g3.chr, g2.chr, g1.chr. Ошибка чтения "
            "файла поверочной газовой смеси mix.grd");
  for (const char* name : {"g1.chr", "g2.chr", "g3.chr"})
    EXPECT_TRUE(Has(RtfText(Protocol(Path(name))), "3 g1.chr 13.12.2026 10:00:00")) << name;
}

TEST_F(AutoRunEndToEnd, UnreadableChromatogram) {
  Analysis("bad.chr", {.time = "13.12.2026 12:00:00", .version = 15});
  const std::vector<unsigned char> before = [&] {
    Played p = Play(3);
    EXPECT_TRUE(Has(RunSection(p, 1), "iRunState[0]=3")) << p.output;
    EXPECT_TRUE(Has(RunSection(p, 1), "szRunMessage[0]=Ошибка чтения файла хроматограммы bad.chr"));
    EXPECT_TRUE(Has(RunSection(p, 1), "szRunResult[0][0]=" + Path("bad.chr3")));
    return ReadBytes(Path("bad.chr"));
  }();
  std::string error;
  chromsim::ChromDescription d;
  std::vector<unsigned char> expected;
  {
    std::string text;
    ASSERT_TRUE(chromsim::ReadWholeFile(root_.File("bad.chr.txt"), text));
    ASSERT_TRUE(chromsim::ParseChromDescription(text, d, error));
    chromsim::ChromImage image = chromsim::BuildChromImage(d);
    expected.assign(image.bytes.begin(), image.bytes.end());
  }
  EXPECT_EQ(before, expected) << "no protocol written into an unreadable file";
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Kind, ek_READERROR);
  EXPECT_EQ(journal[0].Text, "Расчет после анализа. Ошибка чтения файла хроматограммы bad.chr");
}

// A settings file that is there but gives no record (a folder, a FIFO, an
// older layout, a file cut short, zeros) stops the run before any
// calculation: state 4 with the cause, both chromatograms as they were, the
// settings file as it was, one journal line, no archive; without a block the
// exit status is that of a failed operation.
TEST_F(AutoRunEndToEnd, UnreadableSettingsStopTheRunBeforeAnyCalculation) {
  const std::string settings = Home() + "/" + kSettingsFileName;
  std::vector<unsigned char> good;
  {
    SYSSTATE_ALL rec{};
    std::filesystem::remove(settings);
    LoadSettingsFile(rec, settings);
    rec.General.TypeCalc = 3;
    rec.General.ArchAuto = 1;
    ASSERT_TRUE(SaveSettingsFile(rec, settings));
    good = ReadBytes(settings);
  }
  std::vector<unsigned char> cut(good.begin(), good.end() - 1);
  std::vector<unsigned char> older(40000, 7);
  // A well-formed file with one value changed at `offset`.
  auto with = [&good](std::size_t offset, unsigned char value) {
    std::vector<unsigned char> bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  constexpr std::size_t kGeneral = 12 + 8 * sizeof(SYSSTATE_CHROM);
  constexpr std::size_t kChrom0 = 12;
  const char* const unreadable = "Ошибка чтения файла настроек ";
  const char* const outOfRange = "Недопустимое значение в файле настроек ";
  const struct {
    const char* what;
    int kind;  // 0 a file of these bytes, 1 a folder, 2 a FIFO, 3 a symbolic link to no file
    std::vector<unsigned char> bytes;
    const char* head;
    const char* cause;
  } cases[] = {
      {"folder", 1, {}, unreadable, "это не обычный файл"},
      {"FIFO", 2, {}, unreadable, "это не обычный файл"},
      {"cut short by one byte", 0, cut, unreadable, "размер файла 49759 байт вместо 49760"},
      {"older layout", 0, older, unreadable, "размер файла 40000 байт вместо 49760"},
      {"zeros", 0, std::vector<unsigned char>(good.size(), 0), unreadable,
       "заголовок файла не соответствует записи настроек"},
      {"symbolic link to no file", 3, {}, unreadable,
       "символическая ссылка на несуществующий файл /nonexistent/statevestra.dat"},
      {"method above 9", 0, with(kGeneral + offsetof(SYSSTATE_GENERAL, TypeCalc), 10), outOfRange,
       "TypeCalc 10 (допустимо от 0 до 9)"},
      {"combustion temperature code above 3", 0, with(kChrom0 + offsetof(SYSSTATE_CHROM, FireCalc), 4), outOfRange,
       "FireCalc (хроматограф 1) 4 (допустимо от 0 до 3)"},
      {"metering temperature code above 2", 0, with(kChrom0 + offsetof(SYSSTATE_CHROM, Mesur), 3), outOfRange,
       "Mesur (хроматограф 1) 3 (допустимо от 0 до 2)"},
  };
  for (const bool block : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (block ? ", block" : ", no block"));
      std::filesystem::remove_all(Folder());
      std::filesystem::create_directories(Folder());
      std::filesystem::remove_all(Home() + "/Journals_Vestra");
      std::filesystem::remove_all(settings);
      if (c.kind == 0) WriteBytes(settings, c.bytes);
      if (c.kind == 1) std::filesystem::create_directory(settings);
      if (c.kind == 2) {
        ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
      }
      if (c.kind == 3) std::filesystem::create_symlink("/nonexistent/statevestra.dat", settings);
      const std::string partner = Existing("a1.chr", {.time = "13.12.2026 11:20:00"});
      const std::vector<unsigned char> partnerBefore = ReadBytes(partner);
      Analysis("a2.chr", {.time = "13.12.2026 12:00:00"});
      Played p = Play(-1, "/R", block);
      const std::string text = c.head + settings + ": " + c.cause + "; расчет не выполнен";
      if (block) {
        const std::string run = RunSection(p, 1);
        EXPECT_TRUE(Has(run, "iRunState[0]=4")) << run;
        EXPECT_TRUE(Has(run, "szRunMessage[0]=" + text)) << run;
        EXPECT_TRUE(Has(run, "код завершения программы 0")) << run;
      } else {
        EXPECT_TRUE(Has(p.output, "код завершения программы 4")) << p.output;
      }
      EXPECT_EQ(ReadBytes(partner), partnerBefore);
      chromsim::ChromDescription d;
      std::string text2, error;
      ASSERT_TRUE(chromsim::ReadWholeFile(root_.File("a2.chr.txt"), text2));
      ASSERT_TRUE(chromsim::ParseChromDescription(text2, d, error));
      const chromsim::ChromImage image = chromsim::BuildChromImage(d);
      EXPECT_EQ(ReadBytes(Path("a2.chr")), std::vector<unsigned char>(image.bytes.begin(), image.bytes.end()))
          << "nothing written into the run's chromatogram";
      struct stat st {};
      ASSERT_EQ(::lstat(settings.c_str(), &st), 0);
      if (c.kind == 0) {
        EXPECT_EQ(ReadBytes(settings), c.bytes) << "the settings file as it was";
      } else if (c.kind == 3) {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(settings), "/nonexistent/statevestra.dat");
      } else {
        EXPECT_TRUE(c.kind == 1 ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
      }
      const std::vector<TChromEvent> journal = Journal();
      ASSERT_EQ(journal.size(), 1u);
      EXPECT_EQ(journal[0].Kind, ek_AUTORESULT);
      EXPECT_EQ(journal[0].Text, "Расчет после анализа. " + text);
      EXPECT_FALSE(std::filesystem::exists(Home() + "/Archives_Vestra/Archive1")) << "no archive step";
    }
  }
  std::filesystem::remove_all(settings);
}

// A full disk (a small tmpfs under the journal folder, filled up but for 20
// bytes of the day file's last page): the run's line that could not be
// written whole stays as far as it was written, and the run says it was not
// written; once there is room the next run's line closes it with CR LF and
// follows it on a line of its own, and the journal's reader passes over it.
TEST_F(AutoRunEndToEnd, JournalLineCutShortByAFullDiskStaysAndTheNextRunClosesIt) {
  const std::string root = Home() + "/Journals_Vestra";
  std::filesystem::create_directories(root);
  if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "needs a tmpfs mount";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{root};
  std::filesystem::create_directories(root + "/Journal1");
  const std::string day = root + "/Journal1/13-12-2026.g_log";
  const std::string before = std::string(4096 - 20 - 2, 'x') + "\r\n";
  WriteBytes(day, std::vector<unsigned char>(before.begin(), before.end()));
  const std::string filler = root + "/filler";
  ASSERT_TRUE(testsupport::FillUpWith(filler));
  Analysis("a1.chr", {.time = "13.12.2026 11:20:00"});
  Played first = Play(3);
  EXPECT_TRUE(Has(RunSection(first, 1), "Не записаны: строки журнала (1)")) << first.output;
  std::vector<unsigned char> bytes = ReadBytes(day);
  const std::string torn(bytes.begin(), bytes.end());
  ASSERT_EQ(torn.size(), before.size() + 20) << "the torn line stays";
  ASSERT_EQ(torn.substr(0, before.size()), before);
  std::filesystem::remove(filler);
  Analysis("a2.chr", {.time = "13.12.2026 12:00:00", .ethane = 3.12});
  Played second = Play(3);
  EXPECT_TRUE(Has(RunSection(second, 1), "iRunState[0]=2")) << second.output;
  EXPECT_FALSE(Has(second.output, "Не записаны")) << second.output;
  bytes = ReadBytes(day);
  const std::string after(bytes.begin(), bytes.end());
  ASSERT_EQ(after.substr(0, torn.size() + 2), torn + "\r\n");
  ASSERT_GE(after.size(), torn.size() + 4);
  EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
  std::string line = after.substr(torn.size() + 2, after.size() - torn.size() - 4);
  EXPECT_EQ(line.find("\r\n"), std::string::npos) << "one line";
  TChromEvent e;
  GetDecodedEvent(line, e);
  EXPECT_EQ(e.Kind, ek_AUTORESULT);
  EXPECT_EQ(Cp1251ToUtf8(e.Text).rfind("Расчет после анализа. Выполнен расчет по М-МВИ-268-13", 0), 0u)
      << Cp1251ToUtf8(e.Text);
  const std::vector<TChromEvent> journal = ReadRunJournal(Home());
  ASSERT_EQ(journal.size(), 1u) << "the torn line is passed over";
  EXPECT_EQ(journal[0].Text.rfind("Расчет после анализа. Выполнен расчет по М-МВИ-268-13", 0), 0u);
}

// An out-of-range reference temperature of the run's instrument stops only
// a method that computes with it. МИ 01.11.76 computes at fixed conditions
// and МИ ФР.1.31.2013.15152 at those its writer stored: the value is reset
// and journalled by name, and the run computes what the same files give
// with the value in range; М-МВИ-268-13 keeps the stop.
TEST_F(AutoRunEndToEnd, ReferenceTemperatureOutOfRangeStopsOnlyTheMethodsThatUseIt) {
  const std::string settings = Home() + "/" + kSettingsFileName;
  constexpr std::size_t kChrom0 = 12;
  const struct {
    int method;
    std::size_t offset;
    unsigned char value;
    const char* named;  // the value as the reset line or the stop names it
    bool stops;
  } cases[] = {
      {8, offsetof(SYSSTATE_CHROM, Mesur), 5, "Mesur (хроматограф 1) 5", false},
      {8, offsetof(SYSSTATE_CHROM, FireCalc), 4, "FireCalc (хроматограф 1) 4", false},
      {9, offsetof(SYSSTATE_CHROM, Mesur), 3, "Mesur (хроматограф 1) 3", false},
      {3, offsetof(SYSSTATE_CHROM, Mesur), 5, "Mesur (хроматограф 1) 5", true},
  };
  // The run's state and journal with the settings file as `edit` leaves it.
  const auto run = [&](int method, const std::function<void(std::vector<unsigned char>&)>& edit) {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    SYSSTATE_ALL rec{};
    std::filesystem::remove(settings);
    LoadSettingsFile(rec, settings);
    rec.General.TypeCalc = static_cast<uint8_t>(method);
    rec.General.ArchAuto = 0;
    EXPECT_TRUE(SaveSettingsFile(rec, settings));
    std::vector<unsigned char> bytes = ReadBytes(settings);
    if (edit) edit(bytes);
    WriteBytes(settings, bytes);
    // The gas each method computes: natural gas, associated petroleum gas
    // for МИ 01.11.76, mine air for МИ ФР.1.31.2013.15152.
    const int gas = method == 8 ? 8 : method == 9 ? 13 : 9;
    Existing("a1.chr", {.time = "13.12.2026 11:20:00", .gasType = gas});
    Analysis("a2.chr", {.time = "13.12.2026 12:00:00", .ethane = 3.12, .gasType = gas});
    Played p = Play(-1);
    const std::string section = RunSection(p, 1);
    const auto at = section.find("iRunState[0]=");
    return std::make_pair(at == std::string::npos ? std::string() : section.substr(at, 14), Journal());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.named) + ", method " + std::to_string(c.method));
    const auto [inRange, inRangeJournal] = run(c.method, nullptr);
    const auto [state, journal] =
        run(c.method, [&](std::vector<unsigned char>& bytes) { bytes[kChrom0 + c.offset] = c.value; });
    ASSERT_FALSE(journal.empty());
    if (c.stops) {
      EXPECT_EQ(state, "iRunState[0]=4");
      EXPECT_TRUE(Has(journal.back().Text, std::string(c.named) + " (допустимо от 0 до ")) << journal.back().Text;
      continue;
    }
    EXPECT_TRUE(inRange == "iRunState[0]=1" || inRange == "iRunState[0]=2") << inRange;
    EXPECT_EQ(state, inRange);
    ASSERT_EQ(journal.size(), inRangeJournal.size() + 1);
    EXPECT_EQ(journal[0].Kind, ek_SETTINGSRESET);
    EXPECT_EQ(journal[0].Text, std::string("Значения настроек вне допустимого диапазона заданы по умолчанию: ") +
                                   c.named + " -> " + (c.offset == offsetof(SYSSTATE_CHROM, Mesur) ? "2" : "3"));
    EXPECT_EQ(journal.back().Text, inRangeJournal.back().Text);
  }
}

// A clock that stays a year ahead removes no day file of the journal's
// history (60 days kept): 40 day files up to 13 December 2026, then ten
// automatic runs a day apart a year later.
TEST_F(AutoRunEndToEnd, ClockAYearAheadKeepsTheJournalHistory) {
  const std::string folder = Home() + "/Journals_Vestra/Journal1";
  std::filesystem::create_directories(folder);
  std::vector<std::string> history;
  for (int d = 39; d >= 0; --d) {
    const DateTimeParts p = DecodeDateTime(EncodeDateTimeOrZero(DateTimeParts{2026, 12, 13, 0, 0, 0, 0}) - d);
    history.push_back(std::to_string(p.day) + "-" + std::to_string(p.month) + "-" + std::to_string(p.year) +
                      ".g_log");
    WriteBytes(folder + "/" + history.back(), {'x'});
  }
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(testing::Message() << "run " << n);
    const std::string day = std::to_string(13 + n);
    Analysis("a" + std::to_string(n) + ".chr", {.time = day + ".12.2027 12:00:00", .model = 13});
    const std::string fake = "2027-12-" + day + " 12:30:00";
    Played p = Play(3, "/R", true, fake.c_str());
    EXPECT_TRUE(Has(RunSection(p, 1), "iRunState[0]=2") || Has(RunSection(p, 1), "iRunState[0]=1")) << p.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + day + "-12-2027.g_log"));
    if (n != 2 && n != 10) continue;
    for (const std::string& name : history) EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
  }
}

// Runs killed (or windows ended by a signal) before they removed their
// objects from /dev/shm: the next start removes those whose process is gone,
// and nothing else: not an object whose process lives, nor one of another
// account, nor a name that is not exactly one of a main program's objects.
// (Each test process of this suite has a /dev/shm of its own.)
TEST_F(AutoRunEndToEnd, NextStartRemovesTheObjectsOfRunsThatAreGone) {
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t living = ::fork();
  if (living == 0) {
    ::close(hold[1]);
    char c;
    _exit(static_cast<int>(::read(hold[0], &c, 1)));
  }
  ::close(hold[0]);
  const std::string g = std::to_string(gone), l = std::to_string(living);
  const struct {
    std::string name;
    bool removed;
    uid_t owner = ::geteuid();
  } cases[] = {
      {"CorvanixConfigFile" + g, true},
      {"CorvanixPrinterData" + g, true},
      {"CorvanixProtocolFile" + g + "-k3v9x0ab", true},
      {"CorvanixConfigFile" + l, false},
      {"CorvanixConfigFile0" + g, false},
      {"CorvanixConfigFile" + g + "x", false},
      {"CorvanixConfigFile" + g + "-K3V9X0AB", false},
      {"CorvanixChrFile" + g, false},
      {"xCorvanixConfigFile" + g, false},
      {"CorvanixConfigFile4999999", false},
      {"CorvanixPrinterData" + g + "-zzzzzzzz", false, 65534},
  };
  for (const auto& c : cases) {
    if (c.owner != ::geteuid() && ::geteuid() != 0) continue;
    const int fd = ::shm_open(("/" + c.name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0) << c.name;
    ASSERT_EQ(::ftruncate(fd, 380), 0);
    if (c.owner != ::geteuid()) {
      ASSERT_EQ(::fchown(fd, c.owner, c.owner), 0);
    }
    ::close(fd);
  }
  Analysis("a1.chr", {.time = "13.12.2026 12:00:00"});
  Played p = Play(3);
  EXPECT_TRUE(Has(RunSection(p, 1), "iRunState[0]=0")) << p.output;
  for (const auto& c : cases) {
    if (c.owner != ::geteuid() && ::geteuid() != 0) continue;
    EXPECT_EQ(!std::filesystem::exists("/dev/shm/" + c.name), c.removed) << c.name;
    ::shm_unlink(("/" + c.name).c_str());
  }
  ::close(hold[1]);
  ::waitpid(living, nullptr, 0);
}

TEST_F(AutoRunEndToEnd, TooFewChromatogramsWithoutBlock) {
  Analysis("alone.chr", {.time = "13.12.2026 12:00:00"});
  Played p = Play(3, "/R", false);
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_FALSE(SharedBlockExists());
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Text,
            "Расчет после анализа. Расчет по М-МВИ-268-13, файл: alone.chr. Для расчета нет требуемого "
            "количества файлов хроматограмм");
  const std::string text = RtfText(Protocol(Path("alone.chr")));
  EXPECT_TRUE(Has(text, "Для расчета нет требуемого количества файлов хроматограмм")) << text;
}

// The data system writes its chromatograms as one account of the
// laboratory's group; an operator's run is another account of that group.
// A folder the group may not write (2755, as the data system makes it under
// the umask 022) refuses the write-back even when its files are
// group-writable, and the run names the folder, not the file; a folder set
// up for the group (2775) is computed.
TEST_F(AutoRunEndToEnd, GroupMemberIsToldWhichOfFileAndFolderItCannotWrite) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  ASSERT_NO_FATAL_FAILURE(MakeLabHome());
  const std::string prefix = "Расчет после анализа. ";
  const struct {
    mode_t folder, files;
    std::string said;  // the run's journal line after the prefix
  } cases[] = {
      {02755, 0664, "Нет доступа на запись к папке хроматограмм " + Folder()},
      {02755, 0644, "Нет доступа на запись к файлу хроматограммы second.chr"},
      {02775, 0664, "Выполнен расчет по М-МВИ-268-13, файлы: second.chr, first.chr."},
  };
  for (const auto& c : cases) {
    std::ostringstream modes;
    modes << std::oct << "folder " << c.folder << ", files " << c.files;
    SCOPED_TRACE(modes.str());
    std::filesystem::remove_all(Folder());
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    ASSERT_TRUE(std::filesystem::create_directory(Folder()));
    const std::vector<std::string> files = {Existing("first.chr", {.time = "13.12.2026 11:40:00"}),
                                            Existing("second.chr", {.time = "13.12.2026 12:00:00"})};
    const testsupport::Account dataSystem = testsupport::kOperatorA;
    for (const std::string& f : files) {
      ASSERT_EQ(::chown(f.c_str(), dataSystem.uid, dataSystem.gid), 0);
      ASSERT_EQ(::chmod(f.c_str(), c.files), 0);
    }
    ASSERT_EQ(::chown(Folder().c_str(), dataSystem.uid, dataSystem.gid), 0);
    ASSERT_EQ(::chmod(Folder().c_str(), c.folder), 0);
    const std::vector<unsigned char> before = ReadBytes(files[1]);
    std::string said;
    const int code = RunAsOperator(files[1], said);
    EXPECT_NE(code, 125) << "the child could not become the operator";
    const std::vector<TChromEvent> journal = Journal();
    ASSERT_FALSE(journal.empty()) << "exit " << code << ": " << said;
    EXPECT_TRUE(Has(journal.back().Text, prefix + c.said)) << journal.back().Text;
    if (c.folder == 02755) {
      EXPECT_EQ(ReadBytes(files[1]), before) << "a refused file is left as it was";
    }
  }
}

// "/F=" names a symbolic link to a chromatogram in another folder, as do the
// links beside it: a write-back keeps its undo record in the folder of the
// file itself, so that folder, not the link's, decides whether the run may
// write. Either folder is the one the group may not write (2755).
TEST_F(AutoRunEndToEnd, RunThroughALinkChecksTheFolderWhereItsRecordLies) {
  if (!testsupport::CanActAsOthers()) GTEST_SKIP() << "acting as other accounts needs root";
  ASSERT_NO_FATAL_FAILURE(MakeLabHome());
  const std::string linked = Folder(), stored = root_.File("Хранилище");
  const struct {
    const char* what;
    mode_t linkFolder, fileFolder;
    bool computed;
  } cases[] = {
      {"the link's folder may be written, the file's may not", 02775, 02755, false},
      {"the file's folder may be written, the link's may not", 02755, 02775, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(linked);
    std::filesystem::remove_all(stored);
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    ASSERT_TRUE(std::filesystem::create_directory(linked));
    ASSERT_TRUE(std::filesystem::create_directory(stored));
    const testsupport::Account dataSystem = testsupport::kOperatorA;
    for (const auto& [name, time] : {std::pair{"a.chr", "13.12.2026 11:40:00"}, {"b.chr", "13.12.2026 12:00:00"}}) {
      const std::string path = stored + "/" + name;
      std::string error;
      ASSERT_TRUE(chromsim::MakeChromFile(WriteDescription(name, {.time = time}), path, error)) << error;
      ASSERT_EQ(::chown(path.c_str(), dataSystem.uid, dataSystem.gid), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
      ASSERT_EQ(::symlink(path.c_str(), (linked + "/" + name).c_str()), 0);
    }
    for (const auto& [folder, mode] : {std::pair{linked, c.linkFolder}, {stored, c.fileFolder}}) {
      ASSERT_EQ(::chown(folder.c_str(), dataSystem.uid, dataSystem.gid), 0);
      ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    }
    const std::vector<unsigned char> before = ReadBytes(stored + "/b.chr");
    std::string said;
    const int code = RunAsOperator(linked + "/b.chr", said);
    EXPECT_NE(code, 125) << "the child could not become the operator";
    const std::vector<TChromEvent> journal = Journal();
    ASSERT_FALSE(journal.empty()) << "exit " << code << ": " << said;
    const std::string expected =
        c.computed ? "Расчет после анализа. Выполнен расчет по М-МВИ-268-13, файлы: b.chr, a.chr."
                   : "Расчет после анализа. Нет доступа на запись к папке хроматограмм " +
                         std::filesystem::canonical(stored).string();
    EXPECT_TRUE(Has(journal.back().Text, expected)) << journal.back().Text;
    EXPECT_EQ(ReadBytes(stored + "/b.chr") != before, c.computed) << said;
    for (const auto& entry : std::filesystem::directory_iterator(stored))
      EXPECT_EQ(entry.path().filename().string().rfind(".vestra-undo-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(AutoRunEndToEnd, Chr3InputGetsItsChrResultName) {
  Existing("first.chr", {.time = "13.12.2026 11:30:00"});
  Analysis("second.chr3", {.time = "13.12.2026 12:00:00", .ethane = 3.12});
  Played p = Play(3);
  const std::string run = RunSection(p, 1);
  EXPECT_TRUE(Has(run, "iRunState[0]=2")) << run;
  EXPECT_TRUE(Has(run, "szRunChrom[0][0]=" + Path("second.chr3")));
  EXPECT_TRUE(Has(run, "szRunResult[0][0]=" + Path("second.chr")));
  EXPECT_TRUE(Has(run, "bNameChanged[0][0]=1"));
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_TRUE(Has(journal[0].Text, "файлы: second.chr, first.chr.")) << journal[0].Text;
}

TEST_F(AutoRunEndToEnd, StoredParallelMissingLeadsToTheFolderSearch) {
  const std::string partner = Existing("partner.chr", {.time = "13.12.2026 11:40:00"});
  Analysis("again.chr", {.time = "13.12.2026 12:00:00", .parallel1 = Path("gone.chr"), .calculated = 1});
  Played p = Play(3);
  EXPECT_TRUE(Has(RunSection(p, 1), "szRunChrom[0][1]=" + partner)) << p.output;
}

TEST_F(AutoRunEndToEnd, FailedCalculationWritesTheErrorProtocolIntoBoth) {
  Existing("first.chr", {.time = "13.12.2026 11:30:00", .unknownComp = "Неизвестный"});
  Analysis("second.chr", {.time = "13.12.2026 12:00:00", .unknownComp = "Неизвестный"});
  Played p = Play(3);
  const std::string run = RunSection(p, 1);
  const std::string error = "Отсутствуют в справочных данных компоненты : Неизвестный";
  EXPECT_TRUE(Has(run, "iRunState[0]=4")) << run;
  EXPECT_TRUE(Has(run, "szRunMessage[0]=" + error)) << run;
  EXPECT_TRUE(Has(run, "iCalcFlags[0]=64")) << run;
  EXPECT_TRUE(Has(run, "szRunResult[0][0]=" + Path("second.chr3")));
  EXPECT_TRUE(Has(run, "szRunResult[0][1]=" + Path("first.chr3")));
  EXPECT_TRUE(Has(run, "bNameChanged[0][1]=1"));
  EXPECT_FALSE(Has(run, "szCalcChrom[0]=")) << "no verdict, no calculated chromatogram";
  std::vector<TChromEvent> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_TRUE(Has(journal[0].Text, "файлы: second.chr, first.chr. " + error)) << journal[0].Text;
  for (const char* name : {"first.chr", "second.chr"}) {
    const std::string text = RtfText(Protocol(Path(name)));
    EXPECT_TRUE(Has(text, "Неизвестный")) << name << text;
    EXPECT_TRUE(Has(text, "1 second.chr 13.12.2026 12:00:00")) << name << text;
  }
}

// A calculation that this installation does not carry (МИ 01.11.63 and
// МИ ФР.1.31.2013.14306 have stand-in libraries) is a failed run, with
// automatic archiving and passport printing on: state 4 with the library's
// sentence as the run's message, the journal says the calculation was not
// done, no archive row, no passport, the error protocol in both
// chromatograms, neither marked calculated (a later installation that
// carries the method computes them).
TEST_F(AutoRunEndToEnd, CalculationNotCarriedIsAFailedRun) {
  const struct {
    int method;
    int gasType;
    const char* title;
  } cases[] = {{6, 8, "МИ 01.11.63"}, {7, 11, "МИ ФР.1.31.2013.14306"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all(Folder());
    std::filesystem::remove_all(Home());
    SetUp();
    {
      SYSSTATE_ALL settings{};
      const std::string file = Home() + "/" + kSettingsFileName;
      LoadSettingsFile(settings, file);
      settings.General.ArchAuto = 1;
      for (SYSSTATE_CHROM& chrom : settings.Chrom) chrom.AutoPrintPasport = 1;
      ASSERT_TRUE(SaveSettingsFile(settings, file));
    }
    const std::string first = Existing("n1.chr", {.time = "13.12.2026 11:30:00", .gasType = c.gasType});
    Analysis("n2.chr", {.time = "13.12.2026 12:00:00", .gasType = c.gasType});
    Played p = Play(c.method);
    ASSERT_EQ(p.exitCode, 0) << p.output;
    const std::string run = RunSection(p, 1);
    const std::string sentence = std::string("Расчет по ") + c.title + " недоступен в данной установке";
    EXPECT_TRUE(Has(run, "iRunState[0]=4")) << run;
    // A build without the printing program cannot make the previous day's
    // report (Day12.xls), which is due whatever this run's outcome: the run
    // then names that workbook as not written, after its own sentence.
    const bool printingProgram = std::filesystem::exists(std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra");
    EXPECT_TRUE(Has(run, "szRunMessage[0]=" + sentence + (printingProgram ? "\n" : ". Не записаны: архив Day12.xls\n")))
        << run;
    EXPECT_TRUE(Has(run, "szRunResult[0][0]=" + Path("n2.chr3"))) << run;
    EXPECT_FALSE(Has(run, "szCalcChrom[0]=")) << run;
    std::vector<TChromEvent> journal = Journal();
    if (!printingProgram)
      std::erase_if(journal, [](const TChromEvent& e) { return Has(e.Text, "Day12.xls"); });
    ASSERT_EQ(journal.size(), 1u) << "no passport line";
    EXPECT_EQ(journal[0].Kind, ek_AUTORESULT);
    EXPECT_EQ(journal[0].Text, std::string("Расчет после анализа. Расчет по ") + c.title +
                                   " не выполнен, файлы: n2.chr, n1.chr. " + sentence);
    if (std::filesystem::exists(Home() + "/Archives_Vestra")) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(Home() + "/Archives_Vestra")) {
        EXPECT_FALSE(e.is_regular_file() && e.path().extension() == ".xls") << "archive file " << e.path();
      }
    }
    for (const std::string& path : {first, Path("n2.chr")}) {
      ASSERT_TRUE(ReadChromFile(path)) << path;
      const INFORM_CHROM& h = ChromFile.Header();
      EXPECT_EQ(h.bCalculated, 0) << path;
      EXPECT_EQ(h.bResultNegative, 0) << path;
      FreeChromFile();
      EXPECT_TRUE(Has(RtfText(Protocol(path)), sentence)) << path << " holds the error protocol";
    }
  }
}

TEST_F(AutoRunEndToEnd, WithoutAutomaticKeyTheProgramRefusesToOpenAWindow) {
  std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixVestra";
  std::vector<std::string> args{program, "/N=0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vestra
