// The event journal: scrambling, line format, day files and their clean-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/sysstate.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/shellstate.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0) {
  DateTimeParts p;
  p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi;
  return EncodeDateTimeOrZero(p);
}

// A program folder of its own, a fixed clock and a fresh writer per test.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ExeFolder;
    ExeFolder = home_.Folder();
    SetClockForTests([] { return At(2024, 1, 5, 10, 30); });
    ChromLog = TChromLogMaker{};
    ResetEventSlots();
    general_ = SYSSTATE_GENERAL{};
    GeneralState = &general_;
    CurrentChrom = 0;
  }
  void TearDown() override {
    SetClockForTests({});
    ExeFolder = saved_;
    GeneralState = nullptr;
  }
  std::string JournalFile(int device, const std::string& name) const {
    return home_.File("Journals_Vestra/Journal" + std::to_string(device) + "/" + name);
  }
  static std::vector<std::string> Lines(const std::string& path) {
    std::vector<unsigned char> bytes = ReadBytes(path);
    std::string all(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = all.find("\r\n", start)) != std::string::npos; start = pos + 2)
      lines.push_back(all.substr(start, pos - start));
    EXPECT_EQ(start, all.size()) << "every line ends in CR LF";
    return lines;
  }
  TempFolder home_;
  std::string saved_;
  SYSSTATE_GENERAL general_{};
};

TEST(JournalScrambling, RoundTripsEveryByteAndKeepsControlCodes) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string coded = all;
  EncodeLogStr(coded);
  std::vector<bool> seen(256, false);
  for (int c = 0; c < 256; ++c) {
    auto e = static_cast<unsigned char>(coded[c]);
    if (c < 32) EXPECT_EQ(e, c) << "code " << c << " passes unchanged";
    else EXPECT_GE(e, 32) << "code " << c << " never becomes TAB, CR or LF";
    EXPECT_FALSE(seen[e]) << "substitute " << int(e) << " used twice";
    seen[e] = true;
  }
  EXPECT_NE(coded.substr(32), all.substr(32)) << "printable text is scrambled";
  DecodeLogStr(coded);
  EXPECT_EQ(coded, all);
}

TEST(JournalNumbers, GeneralFormatOfSevenDigits) {
  struct Case { double value; const char* text; } cases[] = {
      {0, "0"},           {0.4375, "0,4375"},   {0.5, "0,5"},         {1.0 / 3, "0,3333333"},
      {0.00001, "0,00001"}, {0.000001, "1E-6"}, {12345678, "1,234568E7"}, {1234567, "1234567"},
      {-0.25, "-0,25"},   {2.0 / 3, "0,6666667"},
      // The system's one rounding: half away from zero on the decimal digits,
      // a carry that adds a digit moves the exponent form's threshold.
      {0.12345675, "0,1234568"}, {-0.12345675, "-0,1234568"}, {9999999.5, "1E7"},
      {0.0000099999999, "0,00001"}, {0.000009999999, "9,999999E-6"},
      // No value is written as 0, never as the result cells' no-value text.
      {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogNumber(c.value), c.text) << c.value;
}

TEST(JournalNumbers, SafeConversions) {
  EXPECT_EQ(SafeStrToInt("42"), 42);
  EXPECT_EQ(SafeStrToInt("-7"), -7);
  EXPECT_EQ(SafeStrToInt("4x"), 0);
  EXPECT_EQ(SafeStrToInt(""), 0);
  EXPECT_DOUBLE_EQ(SafeStrToFloat("0,4375"), 0.4375);
  EXPECT_DOUBLE_EQ(SafeStrToFloat("0.4375"), 0.4375);
  EXPECT_DOUBLE_EQ(SafeStrToFloat("1E-6"), 0.000001);
  EXPECT_EQ(SafeStrToFloat("abc"), 0);
  EXPECT_DOUBLE_EQ(SafeStrToFloat("1,5E3"), 1500);
  EXPECT_EQ(SafeStrToFloat(""), 0);
  EXPECT_EQ(SafeStrToFloat("inf"), 0);
  EXPECT_EQ(SafeStrToFloat("1,2,3"), 0);
  // What the journal writes it reads back.
  for (double v : {0.4375, -1234567.0, 0.000001, 12345670.0})
    EXPECT_DOUBLE_EQ(SafeStrToFloat(FormatLogNumber(v)), v) << v;
}

TEST(JournalDates, DecodeEventDate) {
  SetClockForTests([] { return At(2024, 1, 5, 10, 30); });
  EXPECT_EQ(DecodeEventDate("5-1-2024"), At(2024, 1, 5));
  EXPECT_EQ(DecodeEventDate("29-2-2024"), At(2024, 2, 29));
  EXPECT_EQ(DecodeEventDate("30-2-2024"), 0) << "no such date";
  EXPECT_EQ(DecodeEventDate("x-1-2024"), 0);
  EXPECT_EQ(DecodeEventDate("notes"), At(2024, 1, 5, 10, 30)) << "fewer than three parts: now";
  EXPECT_EQ(DecodeEventTime("0"), At(2024, 1, 5)) << "time 0 is today at midnight";
  SetClockForTests({});
}

TEST(JournalLines, SplitKeepsEmptyFieldsOnlyWhenAsked) {
  std::vector<std::string> parts;
  StrToStrings("a\t\tb\t", '\t', parts, true);
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b"}));
  StrToStrings("a\t\tb\t", '\t', parts, false);
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
}

TEST_F(JournalTest, EventOfFiveJanuaryLandsInItsDayFile) {
  StartJournal(false);
  LogEvent(0, ek_AUTORESULT, W("Выполнен расчет"));
  const std::string path = JournalFile(1, "5-1-2024.g_log");
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing folders are created";
  std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 1u);
  std::string plain = lines[0];
  DecodeLogStr(plain);
  EXPECT_EQ(plain, "0,4375\t0\t1\t2\t" + W("Выполнен расчет") + "\t");
  TChromEvent e;
  GetDecodedEvent(lines[0], e);
  EXPECT_DOUBLE_EQ(e.EventTime, 0.4375);
  EXPECT_EQ(e.Busy, 1);
  EXPECT_EQ(e.Kind, ek_AUTORESULT);
  EXPECT_EQ(e.Text, W("Выполнен расчет"));
}

TEST_F(JournalTest, InstrumentSelectsFolderAndLinesAreAppended) {
  StartJournal(false);
  LogEvent(7, ek_READERROR, "first");
  LogEvent(7, ek_READERROR, "second");
  std::vector<std::string> lines = Lines(JournalFile(8, "5-1-2024.g_log"));
  ASSERT_EQ(lines.size(), 2u);
  TChromEvent e;
  GetDecodedEvent(lines[1], e);
  EXPECT_EQ(e.Text, "second");
  EXPECT_EQ(e.Kind, ek_READERROR);
}

TEST_F(JournalTest, ControlBytesInTextCannotForgeFieldsOrLines) {
  StartJournal(false);
  LogEvent(0, ek_AUTORESULT, std::string("a\tb\r\n0,1\t0\t1\t7\tforged") + '\x01');
  std::vector<std::string> lines = Lines(JournalFile(1, "5-1-2024.g_log"));
  ASSERT_EQ(lines.size(), 1u);
  std::string plain = lines[0];
  DecodeLogStr(plain);
  std::vector<std::string> fields;
  StrToStrings(plain, '\t', fields, true);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[4], "a b  0,1 0 1 7 forged ");
}

TEST_F(JournalTest, ShortLineLeavesEventUnchanged) {
  TChromEvent e;
  e.Text = "kept";
  std::string line = "0,5\t0\t1";
  EncodeLogStr(line);
  GetDecodedEvent(line, e);
  EXPECT_EQ(e.Text, "kept");
  EXPECT_EQ(e.Kind, 0);
}

TEST_F(JournalTest, WindowRunJournalsItsStartAutomaticRunDoesNot) {
  StartJournal(false);
  EXPECT_FALSE(std::filesystem::exists(JournalFile(1, "5-1-2024.g_log")));
  StartJournal(true);
  std::vector<std::string> lines = Lines(JournalFile(1, "5-1-2024.g_log"));
  ASSERT_EQ(lines.size(), 1u);
  TChromEvent e;
  GetDecodedEvent(lines[0], e);
  EXPECT_EQ(e.Kind, ek_START);
  EXPECT_EQ(Cp1251ToUtf8(e.Text),
            "Ручной запуск программы, версия " VESTRA_EXPECTED_VERSION ".0, сборка " VESTRA_EXPECTED_DATE "г");
}

TEST_F(JournalTest, CleanUpKeepsDaySixtyAndRemovesDaySixtyOne) {
  general_.JournalKeep = 60;
  // 5 January 2024 minus 60 days is 6 November 2023; minus 61 is 5 November.
  const char* kept[] = {"6-11-2023.g_log", "5-1-2024.g_log", "notes.g_log", "5-11-2023.d_log"};
  const char* removed[] = {"5-11-2023.g_log", "1-1-2020.G_LOG", "31-2-2023.g_log"};
  for (int device : {1, 8}) {
    std::filesystem::create_directories(home_.File("Journals_Vestra/Journal" + std::to_string(device)));
    for (const char* name : kept) WriteBytes(JournalFile(device, name), {'x'});
    for (const char* name : removed) WriteBytes(JournalFile(device, name), {'x'});
  }
  StartJournal(false);
  EXPECT_EQ(ChromLog.DayKeep, 60);
  for (int device : {1, 8}) {
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(JournalFile(device, name))) << name;
    for (const char* name : removed)
      EXPECT_FALSE(std::filesystem::exists(JournalFile(device, name))) << name;
  }
}

// 0 days kept is a stored value, never a clean-up that empties the journal.
TEST_F(JournalTest, ZeroDaysKeptRemovesNothing) {
  general_.JournalKeep = 0;
  std::filesystem::create_directories(home_.File("Journals_Vestra/Journal1"));
  for (const char* name : {"4-1-2024.g_log", "1-1-2020.g_log", "31-2-2023.g_log"})
    WriteBytes(JournalFile(1, name), {'x'});
  StartJournal(false);
  EXPECT_EQ(ChromLog.DayKeep, 0);
  for (const char* name : {"4-1-2024.g_log", "1-1-2020.g_log", "31-2-2023.g_log"})
    EXPECT_TRUE(std::filesystem::exists(JournalFile(1, name))) << name;
}

// A line that cannot be written reaches the handler the run sets.
TEST_F(JournalTest, LostLineGoesToTheHandler) {
  ChromLog.VestraMode = true;
  std::ofstream(home_.File("Journals_Vestra")) << "x";  // no folder can be made there
  std::vector<std::string> lost;
  LostEventHandler = [&](const std::string& text) { lost.push_back(text); };
  LogEvent(0, ek_AUTORESULT, W("Строка"));
  LostEventHandler = nullptr;
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(Cp1251ToUtf8(lost[0]), "Строка");
}

TEST_F(JournalTest, CleanUpWithoutJournalRootDoesNothing) {
  StartJournal(false);
  EXPECT_FALSE(std::filesystem::exists(home_.File("Journals_Vestra")));
  EXPECT_EQ(ChromLog.JournalRoot(), home_.Folder() + "Journals_Vestra");
}

TEST_F(JournalTest, DaysKeptAreCappedAtOneThousand) {
  general_.JournalKeep = 5000;
  StartJournal(false);
  EXPECT_EQ(ChromLog.DayKeep, 1000);
}

}  // namespace
}  // namespace vestra
