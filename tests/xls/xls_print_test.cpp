// Workbooks as LibreOffice prints them (converted to PDF, the words' boxes
// read with pdftotext -bbox): wrapped headings of the protocols whole, in
// rows tall enough that no line runs into another row, and the archive's
// creation date shown as a date, not "###".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/excelarchive.h"
#include "printer/excel/excelmodule.h"
#include "readers.h"
#include "support/tempfolder.h"

namespace {

using namespace vestra;

struct Word {
  int page;
  double x0, y0, x1, y1;
  std::string text;
};

// The words of a PDF with their boxes, page by page.
std::vector<Word> WordsOf(const std::string& pdf) {
  std::string html;
  EXPECT_TRUE(xlstest::RunProgram({"/usr/bin/pdftotext", "-bbox", pdf, "-"}, &html)) << pdf;
  std::vector<Word> words;
  int page = -1;
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::size_t at = 0;
  while (true) {
    const std::size_t nextPage = html.find("<page ", at), nextWord = html.find("<word ", at);
    if (nextWord == std::string::npos) break;
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      at = nextPage + 6;
      continue;
    }
    const std::size_t end = html.find("</word>", nextWord);
    if (end == std::string::npos) break;
    std::smatch m;
    const std::string one = html.substr(nextWord, end + 7 - nextWord);
    if (std::regex_match(one, m, word))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    at = end + 7;
  }
  return words;
}

// Words whose boxes overlap by more than a third of their height: lines
// drawn into each other (the boxes of two lines of one cell touch a little,
// since a box is the font's full height and lines are closer).
std::vector<std::string> Overlaps(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i)
    for (std::size_t k = i + 1; k < words.size(); ++k) {
      const Word &a = words[i], &b = words[k];
      if (a.page != b.page) continue;
      const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
      if (w > 0.5 && h > std::min(a.y1 - a.y0, b.y1 - b.y0) / 3) out.push_back(a.text + " / " + b.text);
    }
  return out;
}

bool HasWord(const std::vector<Word>& words, const std::string& text) {
  return std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
}

class PrintedWorkbooks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xlstest::SofficePath().empty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }
  vestra::TempFolder dir;
};

// The calculation protocol of method 3 (the results' heading: one row of
// wrapped captions) and the quality control protocol ("Концентрация,
// молярн. %" in a single-row heading).
TEST_F(PrintedWorkbooks, WrappedHeadingsGetTheHeightTheyNeed) {
  ExcelProtocolInput calc;
  calc.method = 3;
  calc.methodShortName = "М-МВИ-268-13";
  calc.methodTitle = "природного газа по М-МВИ-268-13";
  auto& h = calc.calc.header;
  h.bMethodCode = 3;
  h.iCountComp = 2;
  h.bFlag_CompMethod = 1;
  SetFieldText(h.szNameFileChrom[0], "/c/a.chr");
  SetFieldText(h.szNameFileChrom[1], "/c/b.chr");
  for (const char* name : {"Метан", "Этан"}) {
    INFORM_REPORT_CALC_ONECOMP l{};
    SetFieldText(l.Calc_szNameComp, W(name));
    SetFieldText(l.Calc_szConc, "98,123");
    SetFieldText(l.Calc_szExpandError, W("±0,12"));
    SetFieldText(l.Calc_szDivergence, "0,5");
    SetFieldText(l.Calc_szNormDivergence, "1,5");
    calc.calc.lines.push_back(l);
  }
  ExcelProtocolInput quality;
  quality.method = 0;
  quality.methodShortName = "МИ 01.11.30";
  auto& q = quality.accuracy.header;
  q.iCountComp = 2;
  SetFieldText(q.szNameFileChrom[0], "/q/a.chr");
  SetFieldText(q.szNameFileChrom[1], "/q/b.chr");
  for (const char* name : {"Метан", "Этан"}) {
    INFORM_REPORT_ACCURACY_ONECOMP l{};
    SetFieldText(l.szNameComp, W(name));
    for (char* f : {l.szConcBegin1, l.szConcBegin2, l.szConc, l.szControlConc, l.szDivergence, l.szNormDivergence})
      SetFieldText(f, 15, "12,345");
    quality.accuracy.lines.push_back(l);
  }
  const std::string calcPath = dir.File("calc.xls"), qualityPath = dir.File("quality.xls");
  TExcelModule m1, m2;
  std::string error;
  ASSERT_TRUE(m1.SaveToExcelXLS(calcPath, 0, calc, &error)) << error;
  ASSERT_TRUE(m2.SaveToExcelXLS(qualityPath, 2, quality, &error)) << error;
  const std::string out = dir.File("pdf");
  ASSERT_TRUE(xlstest::LibreOfficeConvert({calcPath, qualityPath}, "pdf", out));

  const auto calcWords = WordsOf(out + "/calc.pdf");
  for (const char* w : {"Расширенная", "абсолютная", "неопределенность,", "Относительный", "размах,", "Норматив"})
    EXPECT_TRUE(HasWord(calcWords, w)) << w;
  EXPECT_EQ(Overlaps(calcWords), std::vector<std::string>{});
  const auto qualityWords = WordsOf(out + "/quality.pdf");
  for (const char* w : {"Концентрация,", "молярн.", "ПГС,", "Расхождение,"}) EXPECT_TRUE(HasWord(qualityWords, w)) << w;
  EXPECT_EQ(Overlaps(qualityWords), std::vector<std::string>{});
}

// Every archive workbook (work file, day, month, period) shows its creation
// date whole.
TEST_F(PrintedWorkbooks, ArchiveCreationDateIsShownWhole) {
  SetClockForTests([] { return EncodeDateTimeOrZero(DateTimeParts{2024, 3, 6, 12, 0, 0, 0}); });
  const std::string root = dir.Folder() + "Archive1";
  std::filesystem::create_directories(root + "/март/Work");
  auto record = [&](uint8_t type, const std::string& file, double begin, double end = 0) {
    INFORM_ARCHIVE r{};
    SetFieldText(r.szNameFile, Utf8ToCp1251(file));
    SetFieldText(r.szArchiveDir, Utf8ToCp1251(root));
    r.bArchiveType = type;
    SetFieldText(r.szChromat, W("Хроматограф-1"));
    r.dtBegin = begin;
    r.dtEnd = end;
    r.dtDateTimeAnalys = begin;
    r.iMaxRowParam = 2;
    for (int k = 0; k < 2; ++k) {
      SetFieldText(r.szNameRows[k], W(k ? "Этан" : "Метан"));
      SetFieldText(r.szSizeRows[k], W("% мол."));
      SetFieldText(r.szValues[k], "1,5");
    }
    return r;
  };
  auto at = [](int d, int h) { return EncodeDateTimeOrZero(DateTimeParts{2024, 3, d, h, 0, 0, 0}); };
  const std::string work = root + "/март/Work/Work05.xls", day = root + "/март/Day05.xls",
                    month = root + "/март/март.xls", period = root + "/март/period.xls";
  std::string error;
  ASSERT_TRUE(TExcelArchive().WorkWithExcelArchive(record(0, work, at(5, 11)), &error)) << error;
  ASSERT_TRUE(TExcelArchive().WorkWithExcelArchive(record(1, day, at(5, 10)), &error)) << error;
  ASSERT_TRUE(TExcelArchive().WorkWithExcelArchive(record(2, month, at(1, 10), at(31, 10)), &error)) << error;
  ASSERT_TRUE(TExcelArchive().WorkWithExcelArchive(record(3, period, at(5, 0), at(5, 23)), &error)) << error;
  SetClockForTests({});
  const std::string out = dir.File("pdf");
  ASSERT_TRUE(xlstest::LibreOfficeConvert({work, day, month, period}, "pdf", out));
  for (const char* stem : {"Work05", "Day05", "март", "period"}) {
    SCOPED_TRACE(stem);
    const auto words = WordsOf(out + "/" + stem + ".pdf");
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(HasWord(words, "06.03.2024"));
    EXPECT_FALSE(std::any_of(words.begin(), words.end(), [](const Word& w) { return w.text.find("###") != std::string::npos; }));
  }
}

}  // namespace
