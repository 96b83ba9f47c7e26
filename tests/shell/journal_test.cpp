// The event journal: scrambling, line format, day files and their clean-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/sysstate.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/journalviewer.h"
#include "shell/core/shellstate.h"
#include "support/accounts.h"
#include "support/fulldisk.h"
#include "support/tempfolder.h"
#include "support/tornjournal.h"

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

// A line is read into its event whenever it has five fields or more, whole
// or not (the readers pass over the lines that are not whole, not this
// reading); a shorter line leaves the event as it was.
TEST_F(JournalTest, LineOfFiveOrMoreFieldsIsDecoded) {
  struct Case {
    const char* what;
    std::string plain;
    bool read;
    double time;
    int32_t kind;
    std::string text;
  };
  const Case cases[] = {
      {"five fields", "0,4\t0\t1\t2\ta\t", true, 0.4, 2, "a"},
      {"six fields", "0,4\t0\t1\t2\tc\td\t", true, 0.4, 2, "c"},
      {"a time cut short and continued by another line", "0,450,5\t0\t1\t10\tb\t", true,
       At(2024, 1, 5), 10, "b"},
      {"a text cut short", "0,45\t0\t1\t2\tki", true, 0.45, 2, "ki"},
      {"four fields", "0,5\t0\t1\t7\t", false, -1, 99, "kept"},
      {"an empty line", "", false, -1, 99, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TChromEvent e;
    e.EventTime = -1, e.Kind = 99, e.Text = "kept";
    std::string line = c.plain;
    EncodeLogStr(line);
    EXPECT_EQ(GetDecodedEvent(line, e), c.read);
    EXPECT_DOUBLE_EQ(e.EventTime, c.time);
    EXPECT_EQ(e.Kind, c.kind);
    EXPECT_EQ(e.Text, c.text);
    EXPECT_EQ(IsWholeLogLine(line), std::string(c.what) == "five fields") << "the readers' test";
  }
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

// With a file for each of the 60 days before, the file dated 60 days before
// today stays and the one dated 61 days before goes, in every folder; a
// folder without more than 60 later days beside its old files keeps them.
TEST_F(JournalTest, CleanUpKeepsDaySixtyAndRemovesDaySixtyOne) {
  general_.JournalKeep = 60;
  ChromLog.VestraMode = true;
  // 5 January 2024 minus 60 days is 6 November 2023; minus 61 is 5 November.
  const char* kept[] = {"6-11-2023.g_log", "5-1-2024.g_log", "notes.g_log", "5-11-2023.d_log"};
  const char* removed[] = {"5-11-2023.g_log", "1-1-2020.G_LOG", "31-2-2023.g_log"};
  for (int device : {1, 8}) {
    std::filesystem::create_directories(home_.File("Journals_Vestra/Journal" + std::to_string(device)));
    for (double day = At(2023, 11, 6); day <= At(2024, 1, 5); day += 1)
      WriteBytes(ChromLog.GetCurrentFileName(device, day, false, {}), {'x'});
    for (const char* name : kept) WriteBytes(JournalFile(device, name), {'x'});
    for (const char* name : removed) WriteBytes(JournalFile(device, name), {'x'});
  }
  std::filesystem::create_directories(home_.File("Journals_Vestra/Journal3"));
  for (const char* name : removed) WriteBytes(JournalFile(3, name), {'x'});
  StartJournal(false);
  EXPECT_EQ(ChromLog.DayKeep, 60);
  for (int device : {1, 8}) {
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(JournalFile(device, name))) << name;
    for (const char* name : removed)
      EXPECT_FALSE(std::filesystem::exists(JournalFile(device, name))) << name;
  }
  for (const char* name : removed)
    EXPECT_TRUE(std::filesystem::exists(JournalFile(3, name))) << name << ": no 60 later days beside it";
}

// Two laboratories run once a day with 30 days kept; after a shared history
// under a right clock, one clock stays right and the other jumps a year
// ahead or back (in some cases it is put right again later). The wrong
// clock's journal keeps every day file that the right clock's journal keeps
// (its own day files carry the wrong dates), and it stays bounded.
TEST_F(JournalTest, WrongClockKeepsEveryDayFileARightClockKeeps) {
  general_.JournalKeep = 30;
  const double lastDay = At(2024, 1, 5, 10, 30);
  const struct {
    const char* what;
    double jump;     // days the wrong clock is off
    int wrongRuns;   // runs under the wrong clock, one a day
    int rightAgain;  // runs after it was put right
  } cases[] = {
      {"two runs a year ahead", 366, 2, 0},
      {"ten runs a year ahead", 366, 10, 0},
      {"more runs than the days kept a year ahead", 366, 45, 0},
      {"ten runs a year ahead, then right again", 366, 10, 3},
      {"ten runs a year back, then right again", -366, 10, 3},
  };
  TempFolder wrongHome;
  const std::string right = home_.Folder();
  const std::string wrong = wrongHome.Folder();
  // One run of the program: the clean-up at its start, then its line.
  auto runAt = [](const std::string& folder, double clock) {
    ExeFolder = folder;
    SetClockForTests([clock] { return clock; });
    ChromLog = TChromLogMaker{};
    ResetEventSlots();
    StartJournal(false);
    LogEvent(0, ek_AUTORESULT, "run");
  };
  // The dates of the day files of instrument 1.
  auto days = [](const std::string& folder) {
    std::set<double> out;
    for (const auto& e : std::filesystem::directory_iterator(folder + "Journals_Vestra/Journal1"))
      out.insert(std::floor(DecodeEventDate(e.path().stem().string())));
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& folder : {right, wrong}) {
      std::filesystem::remove_all(folder + "Journals_Vestra");
      std::filesystem::create_directories(folder + "Journals_Vestra");
      for (int d = 60; d >= 0; --d) runAt(folder, lastDay - d);
    }
    ASSERT_EQ(days(right).size(), 31u) << "a right clock keeps today and the 30 days before";
    for (int n = 1; n <= c.wrongRuns + c.rightAgain; ++n) {
      SCOPED_TRACE(testing::Message() << "run " << n);
      runAt(right, lastDay + n);
      runAt(wrong, lastDay + n + (n <= c.wrongRuns ? c.jump : 0));
      const std::set<double> kept = days(wrong);
      for (double day : days(right)) {
        // The days of the wrong clock's runs have other names there.
        if (day > std::floor(lastDay) && day <= std::floor(lastDay) + c.wrongRuns) continue;
        EXPECT_TRUE(kept.count(day)) << FormatShortDate(day) << " kept by a right clock, lost by the wrong one";
      }
      EXPECT_LE(kept.size(), 2u * 31) << "bounded by twice the days a right clock keeps";
    }
  }
  ExeFolder = right;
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

// A day file that does not end in a whole line (a run killed while it
// wrote, or a full disk) keeps that torn line: the next line closes it with
// CR LF (LF after a lone CR) and follows it, never continues it and never
// cuts it, whatever its length; the journal's readers pass over it.
TEST_F(JournalTest, TornLineAtTheFileEndIsClosedAndKeptBeforeTheNextLine) {
  StartJournal(false);
  std::filesystem::create_directories(JournalFile(1, ""));
  const std::string day = JournalFile(1, "5-1-2024.g_log");
  const std::string whole = testsupport::CodedLogLine("0,25\t0\t1\t2\tone\t") + "\r\n";
  const std::string next = testsupport::CodedLogLine("0,4375\t0\t1\t2\tnext\t") + "\r\n";
  const struct {
    const char* what;
    std::string before;   // the day file
    std::string closing;  // what the next line closes it with
  } cases[] = {
      {"whole lines only", whole, ""},
      {"torn text after whole lines", whole + testsupport::CodedLogLine("0,4061284\t0\t1\t2\tВыполнен"), "\r\n"},
      {"a whole line but for its CR LF", whole + testsupport::CodedLogLine("0,4\t0\t1\t2\ttwo\t"), "\r\n"},
      {"a lone CR after whole lines", whole + testsupport::CodedLogLine("0,4\t0\t1\t2\ttwo\t") + "\r", "\n"},
      {"a CR LF split between the lines", "a\r\nb\rc\nd", "\r\n"},
      {"nothing whole", "torn", "\r\n"},
      {"a long torn line", whole + std::string(7000, 't'), "\r\n"},
      {"a tail longer than any line", whole + std::string(70000, 'z'), "\r\n"},
  };
  std::vector<std::string> lost;
  LostEventHandler = [&](const std::string& text) { lost.push_back(text); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(day, std::vector<unsigned char>(c.before.begin(), c.before.end()));
    LogEvent(0, ek_AUTORESULT, "next");
    const std::vector<unsigned char> bytes = ReadBytes(day);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.before + c.closing + next);
    std::vector<TChromEvent> events;
    ASSERT_TRUE(ReadLogFile(day, events));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Text, "next");
    for (const TChromEvent& e : events) EXPECT_NE(e.Text.substr(0, 4), W("Выпо")) << "a torn line is not read";
  }
  LostEventHandler = nullptr;
  EXPECT_TRUE(lost.empty());
}

// A full disk (a small tmpfs filled up but for a few bytes of the day file's
// last page): a line that could not be written whole is reported lost and
// what it wrote stays; once there is room the next line closes it and is
// whole, and the journal's readers read the whole lines only.
TEST_F(JournalTest, LineCutShortByAFullDiskStaysAndIsClosedByTheNextLine) {
  const std::string root = home_.File("Journals_Vestra");
  std::filesystem::create_directory(root);
  if (::geteuid() != 0 || ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "needs root and a tmpfs mount";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{root};
  StartJournal(false);
  std::filesystem::create_directories(JournalFile(1, ""));
  const std::string day = JournalFile(1, "5-1-2024.g_log");
  const std::string filler = root + "/filler";
  const std::string text = W("Выполнен расчет по МИ 01.11.30, файлы: a1.chr, a2.chr");
  const std::string line = testsupport::CodedLogLine("0,4375\t0\t1\t2\t" + text + "\t");
  const std::string next = testsupport::CodedLogLine("0,4375\t0\t1\t2\tnext\t") + "\r\n";
  std::vector<std::string> lost;
  LostEventHandler = [&](const std::string& lostText) { lost.push_back(lostText); };
  // Room left in the day file's last page: none, a few bytes, nearly a line.
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{46}}) {
    SCOPED_TRACE(room);
    lost.clear();
    std::filesystem::remove(filler);
    // One whole line of an earlier run that ends `room` bytes before the page's end.
    const std::string earlier(4096 - room - 2 - std::string("0,25\t0\t1\t2\t\t").size(), 'x');
    const std::string before = testsupport::CodedLogLine("0,25\t0\t1\t2\t" + earlier + "\t") + "\r\n";
    ASSERT_EQ(before.size(), 4096 - room);
    WriteBytes(day, std::vector<unsigned char>(before.begin(), before.end()));
    ASSERT_TRUE(testsupport::FillUpWith(filler));
    LogEvent(0, ek_AUTORESULT, text);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(lost[0]), "Выполнен расчет по МИ 01.11.30, файлы: a1.chr, a2.chr");
    const std::string torn = line.substr(0, room);
    std::vector<unsigned char> bytes = ReadBytes(day);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), before + torn) << "what was written stays";
    std::filesystem::remove(filler);
    LogEvent(0, ek_AUTORESULT, "next");
    EXPECT_EQ(lost.size(), 1u) << "the next line is written whole";
    bytes = ReadBytes(day);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), before + torn + (torn.empty() ? "" : "\r\n") + next);
    std::vector<TChromEvent> events;
    ASSERT_TRUE(ReadLogFile(day, events));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Text, earlier);
    EXPECT_EQ(events[1].Text, "next");
  }
  LostEventHandler = nullptr;
}

// The reader that the tools share reads the whole lines of a day file and
// passes over the others. (The journal viewer and chromsim run the same
// cases in their own tests; the tests' helper ReadJournalFile is this reader
// with the texts converted, so it is not checked again here.)
TEST_F(JournalTest, SharedReaderPassesOverLinesThatAreNotWhole) {
  const std::string day = home_.File("day.g_log");
  for (const testsupport::JournalReadCase& c : testsupport::JournalReadCases()) {
    SCOPED_TRACE(c.what);
    WriteBytes(day, std::vector<unsigned char>(c.content.begin(), c.content.end()));
    std::vector<TChromEvent> events;
    ASSERT_TRUE(ReadLogFile(day, events));
    std::vector<std::string> texts;
    for (const TChromEvent& e : events) texts.push_back(e.Text);
    EXPECT_EQ(texts, c.texts);
  }
}

// Whatever lies under today's name other than a regular file (a FIFO that
// would block the run, a link that would append into its target, a folder)
// is not written: the line is lost and said so, and the run goes on.
TEST_F(JournalTest, DayFileThatIsNoRegularFileIsNeitherOpenedNorFollowed) {
  ChromLog.VestraMode = true;
  const std::string day = JournalFile(1, "5-1-2024.g_log");
  const std::string target = home_.File("target.txt");
  struct Case {
    const char* what;
    void (*plant)(const std::string& day, const std::string& target);
  } cases[] = {
      {"fifo", [](const std::string& d, const std::string&) { ASSERT_EQ(::mkfifo(d.c_str(), 0666), 0); }},
      {"link to a file", [](const std::string& d, const std::string& t) { std::filesystem::create_symlink(t, d); }},
      {"link to nowhere", [](const std::string& d, const std::string&) { std::filesystem::create_symlink("/nonexistent/x", d); }},
      {"folder", [](const std::string& d, const std::string&) { std::filesystem::create_directory(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(JournalFile(1, ""));
    std::ofstream(target) << "keep";
    c.plant(day, target);
    std::vector<std::string> lost;
    LostEventHandler = [&](const std::string& text) { lost.push_back(text); };
    LogEvent(0, ek_AUTORESULT, W("Строка"));
    LostEventHandler = nullptr;
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(lost[0]), "Строка");
    EXPECT_EQ(std::filesystem::file_size(target), 4u) << "the link's target is untouched";
    std::filesystem::remove(day);
  }
}

// A new day file gets what the umask leaves of 0666 (and a setgid folder's
// group), so the laboratory's accounts of one group append to one journal.
TEST_F(JournalTest, NewDayFileFollowsTheUmask) {
  ChromLog.VestraMode = true;
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove_all(home_.File("Journals_Vestra"));
    const mode_t old = ::umask(mask);
    LogEvent(0, ek_AUTORESULT, "x");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(JournalFile(1, "5-1-2024.g_log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    ASSERT_EQ(::stat(JournalFile(1, "").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
  }
}

// A data folder shared by the laboratory's group (2775, umask 002): two
// operators journal into one day file, whoever made it; an account outside
// the group writes nothing there and, with a FIFO it cannot place, stops
// nothing.
TEST_F(JournalTest, OperatorsOfTheGroupShareTheDayFile) {
  using namespace testsupport;
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  const std::string lab = home_.File("lab");
  ASSERT_TRUE(MakeLabFolder(lab));
  ExeFolder = lab + "/";
  ChromLog.VestraMode = true;
  int lost = 0;
  LostEventHandler = [&](const std::string&) { ++lost; };
  const auto journal = [](const Account& who, const char* text) {
    return RunAs(who, 002, [&] {
      int childLost = 0;
      LostEventHandler = [&](const std::string&) { ++childLost; };
      LogEvent(0, ek_AUTORESULT, text);
      return childLost;
    });
  };
  EXPECT_EQ(journal(kOperatorA, "A"), 0);
  EXPECT_EQ(journal(kOperatorB, "B"), 0);
  EXPECT_NE(journal(kOutsider, "X"), 0) << "outside the group: the line is lost";
  const std::string day = lab + "/Journals_Vestra/Journal1/5-1-2024.g_log";
  EXPECT_NE(RunAs(kOutsider, 002, [&] { return ::mkfifo((day + ".x").c_str(), 0666) == 0 ? 0 : 1; }), 0);
  EXPECT_EQ(journal(kOperatorB, "B2"), 0);
  LostEventHandler = nullptr;
  EXPECT_EQ(lost, 0);
  std::vector<std::string> texts;
  for (const std::string& line : Lines(day)) {
    TChromEvent e;
    GetDecodedEvent(line, e);
    texts.push_back(e.Text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "B2"}));
  struct stat st {};
  ASSERT_EQ(::stat(day.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOperatorA.uid);
  EXPECT_EQ(st.st_gid, kLabGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Without XDG_RUNTIME_DIR the viewer's socket lies in the owner-checked
// folder "vestra-run-<uid>" of the temporary folder, never at a name in the
// shared folder itself that another account could take first; with that
// folder taken by another account there is no socket (and no raise).
TEST(JournalViewerSocket, LiesInTheOwnerCheckedFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string keepRuntime = runtime ? runtime : "", keepTmp = tmpdir ? tmpdir : "";
  TempFolder tmp;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", tmp.Folder().c_str(), 1);
  const std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(JournalViewerSocketPath(2), tmp.File("vestra-run-" + uid + "/CorvanixJournalGas-" +
                                                 std::to_string(::getuid()) + "-2"));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(tmp.File("vestra-run-" + uid).c_str(), testsupport::kOutsider.uid, testsupport::kOutsider.gid),
              0);
    EXPECT_EQ(JournalViewerSocketPath(2), "");
    EXPECT_FALSE(AskJournalViewerToRaise(2, 100));
  }
  runtime ? ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  tmpdir ? ::setenv("TMPDIR", keepTmp.c_str(), 1) : ::unsetenv("TMPDIR");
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
