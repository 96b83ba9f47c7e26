// The automatic run's hand-overs to a printing program that never ends: one
// bound covers them all. The first waited request is stopped at the bound;
// the remaining archive steps and the passport are not handed over, each
// skip is journalled, and the printing program is started only once.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "common/datetime.h"
#include "handoverfixture.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/journal.h"
#include "shell/core/settings.h"

using namespace vestra;

namespace {

double At(int y, int mo, int d, int h, int mi) { return EncodeDateTimeOrZero(DateTimeParts{y, mo, d, h, mi, 0, 0}); }

int Lines(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// How often `text` (Windows-1251) occurs in the journal file.
int Occurrences(std::string journal, const std::string& text) {
  DecodeLogStr(journal);
  int n = 0;
  for (auto at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1)) ++n;
  return n;
}

class ArchiveBound : public HandoverTest {
 protected:
  void TearDown() override {
    ::unsetenv("VESTRA_PRINT_WAIT_MS");
    SetClockForTests({});
    AutomaticRun = 0;
    HandoverTest::TearDown();
  }
};

TEST_F(ArchiveBound, OneBoundCoversEveryHandOverOfTheRun) {
  InstallFakePrintProgram();
  ::setenv("VESTRA_FAKE_PRINT", "slow", 1);  // never ends: the test writes no "release"
  ::setenv("VESTRA_PRINT_WAIT_MS", "300", 1);
  AutomaticRun = 1;
  CurrentChrom = 0;
  SetSettingsDefaults(SettingsRecord);
  SettingsRecord.General.ContractHour = 10;
  // The first of a month after the contract hour: the work entry, the day
  // report of the 31st and the month report of March are all due.
  SetClockForTests([] { return At(2024, 4, 1, 10, 30); });
  ChromLog = TChromLogMaker{};
  ResetEventSlots();
  StartJournal(false);
  auto record = std::make_unique<INFORM_ARCHIVE>();
  ArchiveRecord = record.get();
  ChromAnalysisTimes[0] = At(2024, 4, 1, 10, 20);
  ResetPrintWaitBound();

  const auto start = std::chrono::steady_clock::now();
  ArchiveWorkEntry();
  ArchiveDayAndMonth();
  LastErrorText.clear();
  EXPECT_FALSE(StartPrintProgram(TReportKind::rk_CALC_PASPORT, TPrintMode::pm_PRINT, true));
  EXPECT_EQ(LastErrorText, W("Программа печати не запущена: время ожидания программы печати (1 с) исчерпано"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  EXPECT_EQ(Lines(DumpFile("starts.txt")), 1) << "the printing program was started once";
  EXPECT_EQ(SharedConfig().ProtocolReady, 0);
  const Bytes bytes = ReadBytes(ExeFolder + "Journals_Vestra/Journal1/1-4-2024.g_log");
  const std::string journal(bytes.begin(), bytes.end());
  EXPECT_EQ(Occurrences(journal, W("Программа печати не завершила работу за 1 с и остановлена")), 1);
  for (const char* file : {"Day31.xls", "март.xls"})
    EXPECT_EQ(Occurrences(journal, W("Запись архива ") + W(file) +
                                       W(" пропущена: время ожидания программы печати (1 с) исчерпано")),
              1)
        << file;

  // The next run has its own bound.
  ResetPrintWaitBound();
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  EXPECT_TRUE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PRINT, true));
  EXPECT_EQ(Lines(DumpFile("starts.txt")), 2);
}

}  // namespace
