/*
 * Tests the error protocol written after a failed automatic run: how the error text is wrapped,
 * which operation title is chosen, the record built from run facts, the RTF document rendered from
 * that record, and the write results driven by the engine's globals. BuildErrorReport turns an
 * ErrorReportInput into an INFORM_REPORT_ERROR, and FillErrorRTF renders that record into an
 * RtfDocument. WriteErrorReport takes its inputs from shared globals instead and returns one
 * outcome per listed file. The last test sets those globals and then calls ResetEngineGlobals, so
 * later tests start from the reset state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errorprotocol.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "protocol_test_util.h"
#include "unrtf_reader.h"

using namespace vestra;
using namespace protocol_test;

namespace {

// Which of the error protocol's writes wrote their file.
std::vector<bool> WrittenFlags(const std::vector<ChromWriteOutcome>& outcomes) {
  std::vector<bool> flags;
  // The flags keep the outcomes' order, so the expected vectors compare position by position.
  for (const ChromWriteOutcome& o : outcomes) flags.push_back(o.Written());
  return flags;
}

// Splits only at CRLF, the break WrapErrorText emits; a lone LF stays inside a piece. "a\r\nb"
// gives {"a","b"}, and a trailing CRLF adds a final empty string.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t e = s.find("\r\n", start);
    // When no CRLF remains, npos as the length takes the rest of the string.
    out.push_back(s.substr(start, e == std::string::npos ? e : e - start));
    if (e == std::string::npos) break;
    // Skips both characters of the CRLF.
    start = e + 2;
  }
  return out;
}

// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Wrapping: at most 80 characters, broken after TAB, blank, '-' or '.';
// quoted passages and long words stay whole; the text's own breaks stay.
TEST(ErrorProtocol, WrapsErrorText) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  const std::string word10 = "abcdefghi ";  // ten characters with the blank
  // Nine ten-character words make 90 characters: the first eight fill exactly 80, ending in the
  // blank, and the ninth word goes to a second line.
  const Case cases[] = {
      {"short text", {"short text"}},
      {Repeat(word10, 9), {Repeat(word10, 8), Repeat(word10, 1)}},
      {Repeat("abcdefghi-", 9), {Repeat("abcdefghi-", 8), "abcdefghi-"}},
      {Repeat("abcdefghi.", 8) + "x", {Repeat("abcdefghi.", 8), "x"}},
      {"first\r\nsecond\nthird", {"first", "second", "third"}},
      // The quoted name would cross column 80: the line ends before it.
      {Repeat(word10, 7) + "file \"C:\\a b\\c d.chr\" end",
       {Repeat(word10, 7) + "file ", "\"C:\\a b\\c d.chr\" end"}},
      // A word longer than a line stays whole on its own line.
      {"a " + std::string(90, 'x') + " b", {"a ", std::string(90, 'x') + " ", "b"}},
      // Blanks after a break do not start the next line.
      {Repeat(word10, 8) + "   z", {Repeat(word10, 8), "z"}},
      // An unmatched quotation mark is an ordinary character.
      {"it's " + Repeat(word10, 8), {"it's " + Repeat(word10, 7), word10}},
  };
  for (const auto& c : cases) {
    // The input is streamed on failure so a failing case names itself.
    EXPECT_EQ(SplitLines(WrapErrorText(c.in)), c.want) << c.in;
  }
  const std::string long_text = Repeat("Ошибка чтения файла хроматограммы. ", 80);
  // The text is converted with W before wrapping, so the 80-character bound is checked on the
  // converted bytes over many wrapped lines.
  for (const auto& line : SplitLines(WrapErrorText(W(long_text)))) EXPECT_LE(line.size(), 80u);
}

TEST(ErrorProtocol, OperationTitles) {
  struct Case { uint8_t m; int kind; std::string want; };
  const Case cases[] = {
      {0, 0, "Расчет компонентного состава и параметров попутного газа по МИ 01.11.30"},
      {0, 1, "Расчет компонентного состава и параметров попутного газа по МИ 01.11.30"},
      {2, 1, "Расчет компонентного состава и параметров попутного газа по Р Газпром 5.9-2010"},
      {3, 1, "Контроль градуировки по М-МВИ-268-13"},
      {5, 0, "Расчет компонентного состава и параметров природного газа по МИ-268-16"},
      {7, 0, "Расчет компонентного состава газа стабилизации и выветривания по МИ ФР.1.31.2013.14306"},
      {8, 1, "Расчет компонентного состава и параметров попутного газа по МИ 01.11.76"},
      {9, 0, "Расчет компонентного состава рудничного воздуха по МИ ФР.1.31.2013.15152"},
      {9, 1, "Контроль градуировки по МИ ФР.1.31.2013.15152"},
      {10, 0, ""},
  };
  // Titles come back in the engine's encoding and are converted to UTF-8 for comparison. Kind
  // selects the calibration-control title where a method has one (3, 9), and method 10 gives an
  // empty title.
  for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(ErrorOperationTitle(c.m, c.kind)), c.want);
}

// Which chromatograms are listed, how their names are stored, how the error
// text is bounded; nothing at all outside an automatic run or without a text.
TEST(ErrorProtocol, BuildsRecordFromRunFacts) {
  // Each case below copies this automatic run with three files and changes only the
  // single-analysis flag, the method and possibly the second name.
  ErrorReportInput base;
  base.automatic_run = true;
  base.error_text = W("Нет градуировки");
  base.version = "1.2.10.0";
  // The first name is expected back as "/runs/a.1/x1.chr", without its final "3".
  base.files = {"/runs/a.1/x1.chr3", "/runs/a.1/x2.chr", "/runs/a.1/x3.chr"};
  // Only the first time is checked, so the third entry can be a plain number.
  base.analysis_times = {Day(2026, 1, 2, 3, 4, 5), Day(2026, 1, 2, 4, 0, 0), 7.0};
  struct Case {
    const char* what;
    int kind;
    bool single;
    uint8_t method;
    bool second_empty;
    int count;
  };
  // count is the number of files the record should list: two for an analysis, one in
  // single-analysis mode or for method 9, three for a calibration control, and one when the second
  // name is empty.
  const Case cases[] = {
      {"analysis, two", 0, false, 0, false, 2},
      {"single analysis", 0, true, 3, false, 1},
      {"method 9", 0, false, 9, false, 1},
      {"calibration, three", 1, false, 3, false, 3},
      {"empty second entry ends the list", 1, false, 3, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorReportInput in = base;
    in.single_analysis = c.single;
    in.method = c.method;
    if (c.second_empty) in.files[1].clear();
    INFORM_REPORT_ERROR r;
    ASSERT_TRUE(BuildErrorReport(in, c.kind, r));
    // The int32 at byte offset 230 of the record is expected to hold the number of listed files.
    EXPECT_EQ(LoadAt<int32_t>(&r, 230), c.count);
    EXPECT_EQ(FieldText(r.szTitle), "CorvanixVestra 1.2.10.0");
    EXPECT_EQ(FieldText(r.szNameFileChrom[0]), "/runs/a.1/x1.chr");
    if (c.count > 1) {
      EXPECT_EQ(FieldText(r.szNameFileChrom[1]), "/runs/a.1/x2.chr");
    }
    if (c.count < 3) {
      // The slot after the last listed file must begin with a terminating zero.
      EXPECT_EQ(r.szNameFileChrom[c.count][0], 0);
    }
    // The double at byte offset 1794 is expected to hold the first analysis time.
    EXPECT_EQ(LoadAt<double>(&r, 1794), base.analysis_times[0]);
    EXPECT_EQ(FieldText(r.szError), W("Нет градуировки"));
  }

  ErrorReportInput in = base;
  in.error_text = std::string(2500, 'e');
  INFORM_REPORT_ERROR r;
  ASSERT_TRUE(BuildErrorReport(in, 0, r));
  // A 2500-character error text is cut to 1999 characters in the record.
  EXPECT_EQ(FieldText(r.szError).size(), 1999u);

  in = base;
  in.error_text.clear();
  // Without an error text no record is built and WriteErrorReportFor writes nothing.
  EXPECT_FALSE(BuildErrorReport(in, 0, r));
  EXPECT_TRUE(WriteErrorReportFor(in, 0).empty());
  in = base;
  in.automatic_run = false;
  // Outside an automatic run no record is built even with a text.
  EXPECT_FALSE(BuildErrorReport(in, 0, r));
}

// The rendered protocol: title, operation, path, file table, bold wrapped text.
TEST(ErrorProtocol, RendersDocument) {
  FixedClock clock;
  ErrorReportInput in;
  in.automatic_run = true;
  in.version = "1.2.10.0";
  in.method = 0;
  // The empty third name leaves two files. They share one folder, which is printed once on the
  // path line, and the table shows only their base names.
  in.files = {"C:\\Chroms\\day.1\\a1.chr", "C:\\Chroms\\day.1\\a2.chr", ""};
  in.analysis_times = {Day(2026, 12, 10, 9, 15, 0), Day(2026, 12, 10, 8, 0, 1), 0};
  // The leading blank of the text is kept in the rendered last line.
  in.error_text = W(" Для расчета нет требуемого количества файлов хроматограмм");
  INFORM_REPORT_ERROR r;
  ASSERT_TRUE(BuildErrorReport(in, 0, r));
  RtfDocument doc;
  FillErrorRTF(doc, r);
  const std::vector<std::string> want = {
      "CorvanixVestra 1.2.10.0\t13.12.2026\t10:20:30",
      "",
      "Расчет компонентного состава и параметров попутного газа по МИ 01.11.30",
      "",
      "Путь: C:\\Chroms\\day.1\\",
      "",
      "№\tХроматограмма\tДата\tВремя",
      "1\ta1.chr\t10.12.2026\t09:15:00",
      "2\ta2.chr\t10.12.2026\t08:00:01",
      "",
      " Для расчета нет требуемого количества файлов хроматограмм",
  };
  EXPECT_EQ(Utf8Lines(doc), want);
  EXPECT_EQ(FormatOf(doc, 4, "Путь:"), (RtfFormat{kStyleBold, RtfColor::Black}));
  EXPECT_EQ(doc.Lines()[4].format.style, kStyleBold);
  EXPECT_EQ(doc.Lines()[7].format.style, kStylePlain);
  // File rows carry tab stops at 30, 220 and 270 for the number, name, date and time columns.
  EXPECT_EQ(doc.Lines()[7].tab_stops, (std::vector<int>{30, 220, 270}));
  EXPECT_EQ(doc.Lines()[10].format.style, kStyleBold);

  // The RTF is read back with the unrtf helper, so the output is checked as an outside reader sees
  // it; there the row's tabs come back as blanks.
  auto read = unrtf_test::Read(doc.ToRtf());
  ASSERT_EQ(read.exit_code, 0);
  ASSERT_GE(read.lines.size(), 11u);
  EXPECT_EQ(read.lines[2], "Расчет компонентного состава и параметров попутного газа по МИ 01.11.30");
  EXPECT_EQ(read.lines[8], "2 a2.chr 10.12.2026 08:00:01");

  // No files: no path and no table.
  in.files = {"", "", ""};
  // With every name empty the record still builds; the path line and the table are dropped, and
  // the error text stays the last line.
  ASSERT_TRUE(BuildErrorReport(in, 0, r));
  FillErrorRTF(doc, r);
  EXPECT_EQ(FindLine(doc, "№\tХроматограмма\tДата\tВремя"), -1);
  EXPECT_EQ(Utf8Lines(doc).back(), " Для расчета нет требуемого количества файлов хроматограмм");
}

// The automatic run's globals decide what is listed; a file that cannot be
// read is reported as not written.
TEST(ErrorProtocol, WriteFromGlobalsReportsEachFile) {
  AutomaticRun = 1;
  CurrentMethod = 3;
  SingleAnalysisMode = 0;
  LastErrorText = W("Ошибка");
  // These paths lie in a folder that does not exist, so each write fails and is still reported
  // with Written() false.
  RunChromNames = {"/nonexistent/a1.chr", "/nonexistent/a2.chr", "/nonexistent/a3.chr"};
  // A calibration lists three files and an analysis two, the same counts as in
  // BuildsRecordFromRunFacts.
  EXPECT_EQ(WrittenFlags(WriteErrorReport(kErrorKindCalibration)), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(WrittenFlags(WriteErrorReport(kErrorKindAnalysis)), (std::vector<bool>{false, false}));
  AutomaticRun = 0;
  // When the run is not automatic no file is listed, so no outcome is returned.
  EXPECT_TRUE(WrittenFlags(WriteErrorReport(kErrorKindAnalysis)).empty());
  ResetEngineGlobals();
}
