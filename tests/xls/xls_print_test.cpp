// Workbooks as LibreOffice prints them (converted to PDF, the words' boxes
// read with pdftotext -bbox): wrapped headings of the protocols whole, in
// rows tall enough that no line runs into another row, the archive's
// creation date shown as a date, not "###", and the protocols' tables
// printed whole across the page, with no empty page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "printer/excel/excelarchive.h"
#include "printer/excel/excelmodule.h"
#include "printer/xls/xlsfile.h"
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

struct PageSize {
  double width = 0, height = 0;
};

// The pages of a PDF as pdftotext -bbox sees them.
std::vector<PageSize> PagesOf(const std::string& pdf) {
  std::string html;
  EXPECT_TRUE(xlstest::RunProgram({"/usr/bin/pdftotext", "-bbox", pdf, "-"}, &html)) << pdf;
  std::vector<PageSize> pages;
  const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), page); it != std::sregex_iterator(); ++it)
    pages.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return pages;
}

bool HasWord(const std::vector<Word>& words, const std::string& text) {
  return std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
}

// ---- protocol inputs ----------------------------------------------------------

// A remark of about 400 characters in long words: split mid-word where a
// page ends beside it.
const char* const kLongRemark =
    "Содержание компонентов превышает установленные нормативы расхождения результатов "
    "параллельных определений; рекомендуется повторить градуировку хроматографа, проверить "
    "герметичность газовых коммуникаций, состояние хроматографических колонок и детекторов, "
    "а также срок годности поверочной газовой смеси перед повторным анализом пробы.";

ExcelProtocolInput CalcProtocolInput(int n) {
  ExcelProtocolInput in;
  in.method = 0;
  in.methodShortName = "МИ 01.11.30";
  in.methodTitle = "попутного нефтяного газа по МИ 01.11.30";
  in.allResultText = kLongRemark;
  auto& h = in.calc.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  h.bMethodCode = 0;
  for (int k = 0; k < 2; ++k) {
    SetFieldText(h.szNameFileChrom[k], "/data/calc/an" + std::to_string(k + 1) + ".chr");
    h.dtDateTimeChrom[k] = 45500.5 + k;
  }
  h.iCountComp = n;
  h.bFlag_SourceData = h.bFlag_CompMethod = h.bFlag_Comp31369 = 1;
  h.iTempFire = 25;
  h.iTempMeasurement = 20;
  h.dPressMeasurement = 101.325;
  SetFieldText(h.szComment, W(kLongRemark));
  SetFieldText(h.szNameMan, W("Кузнецова"));
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_CALC_ONECOMP l{};
    SetFieldText(l.Calc_szNameComp, W("Компонент " + std::to_string(i + 1)));
    for (char* f : {l.Calc_szConcBegin1, l.Calc_szConcBegin2, l.Calc_szConc, l.Calc_szExpandError, l.Calc_szDivergence,
                    l.Calc_szNormDivergence, l.Calc_szConcMol, l.Calc_szConcVol, l.Calc_szConcMas})
      SetFieldText(f, 15, "0,0020996766");
    in.calc.lines.push_back(l);
  }
  in.calc.pairs = 1;
  for (auto& row : in.calc.param[0].Rows)
    for (auto& v : row.szValue) SetFieldText(v, 15, "13245,12345678");
  for (auto& row : in.calc.kcal[0].Rows)
    for (auto& v : row.szValue) SetFieldText(v, 15, "3164,1234567");
  in.calc.kcal[0].bFlag_Kcal = 1;
  return in;
}

ExcelProtocolInput GradProtocolInput(int n) {
  ExcelProtocolInput in;
  in.method = 0;
  in.methodShortName = "МИ 01.11.30";
  in.allResultText = "Градуировка не удовлетворяет требованиям";
  in.remarkText = kLongRemark;
  auto& h = in.grad.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  for (int k = 0; k < 3; ++k) {
    SetFieldText(h.szNameFileChrom[k], W("/data/Градуировка/grad_" + std::to_string(k + 1) + ".chr"));
    h.dtDateTimeChrom[k] = 45500.25 + k;
  }
  SetFieldText(h.szNameFileGrad, W("/data/ПГС/поверочная_смесь_номер_12345.grd"));
  SetFieldText(h.szComment, W(kLongRemark));
  h.iCountComp = n;
  h.bFlag_Correct = 1;
  SetFieldText(h.szNameMan, W("Иванов И.И."));
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_GRAD_ONECOMP l{};
    SetFieldText(l.szNameComp, W("Компонент " + std::to_string(i + 1)));
    for (char* f : {l.szCoef1, l.szCoef2, l.szCoef3, l.szConcMiddle, l.szConcSKO, l.szConcRelSKO, l.szNorm,
                    l.szConcMol, l.szConcMolGCO, l.szRangeConcMol, l.szNormConcMol})
      SetFieldText(f, 15, "0,00015297318");
    in.grad.lines.push_back(l);
  }
  return in;
}

ExcelProtocolInput QualityProtocolInput(int n) {
  ExcelProtocolInput in;
  in.method = 0;
  in.methodShortName = "МИ 01.11.30";
  in.allResultText = "Результат контроля отрицательный";
  in.remarkText = kLongRemark;
  auto& h = in.accuracy.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  for (int k = 0; k < 2; ++k) {
    SetFieldText(h.szNameFileChrom[k], "/q/a" + std::to_string(k + 1) + ".chr");
    h.dtDateTimeChrom[k] = 45400.25 + k;
  }
  SetFieldText(h.szNameFileGrad, "/q/mix.grd");
  h.iCountComp = n;
  h.bFlag_Correct = 1;
  SetFieldText(h.szNameMan, W("Сидоров"));
  for (int i = 0; i < n; ++i) {
    INFORM_REPORT_ACCURACY_ONECOMP l{};
    SetFieldText(l.szNameComp, W("Компонент " + std::to_string(i + 1)));
    for (char* f : {l.szConcBegin1, l.szConcBegin2, l.szConc, l.szControlConc, l.szDivergence, l.szNormDivergence})
      SetFieldText(f, 15, "13245,12345678");
    in.accuracy.lines.push_back(l);
  }
  return in;
}

ExcelProtocolInput LibraryProtocolInput(uint8_t method, int n) {
  ExcelProtocolInput in;
  in.method = method;
  in.library.versionProgram = W("1.2.10");
  for (int i = 0; i < n; ++i) {
    TYPE_COMP_PROPERTY e{};
    SetFieldText(e.Name, W("Компонент " + std::to_string(i + 1)));
    SetFieldText(e.Formula, "C2H6");
    e.MolarMass = 30.069;
    for (auto& t : e.Temp) {
      t.Z = 0.9916;
      t.SumFactor = 0.0915;
      t.Hs = 1564.34;
      t.Hi = 1428.83;
    }
    e.Hs25 = 1559.9;
    e.Hi25 = 1428.84;
    in.library.entries.push_back(e);
    in.library.synonyms.push_back(W("Синоним " + std::to_string(i + 1)));
  }
  in.library.iCountComp = n;
  return in;
}

// Every sheet of every protocol kind prints its used columns across one
// A4 page and as many pages down as it needs; a sheet wider than an upright
// page is turned. The cells are those of the protocol without the set-up.
TEST(ProtocolPageSetup, EverySheetFitsItsColumnsToOnePageAcross) {
  const struct {
    uint8_t kind;
    ExcelProtocolInput in;
    std::vector<bool> landscape;  // by sheet
  } cases[] = {
      {0, CalcProtocolInput(15), {true, true, true}},
      {5, CalcProtocolInput(15), {true, true, true}},
      {1, GradProtocolInput(15), {true}},
      {2, QualityProtocolInput(15), {true}},
      {3, ExcelProtocolInput{}, {true}},
      {4, LibraryProtocolInput(0, 5), {true}},
      {4, LibraryProtocolInput(9, 5), {false}},
      {6, ExcelProtocolInput{}, {true}},
      {7, ExcelProtocolInput{}, {true}},
  };
  vestra::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    TExcelModule m;
    std::string error;
    const std::string path = dir.File("p" + std::to_string(c.kind) + ".xls");
    ASSERT_TRUE(m.SaveToExcelXLS(path, c.kind, c.in, &error)) << error;
    xls::Workbook back;
    ASSERT_TRUE(xls::LoadWorkbook(path, back, &error)) << error;
    ASSERT_EQ(back.sheets.size(), c.landscape.size());
    for (std::size_t i = 0; i < back.sheets.size(); ++i) {
      SCOPED_TRACE(back.sheets[i].name);
      const xls::PageSetup& p = back.sheets[i].page;
      EXPECT_TRUE(p.fitToPage);
      EXPECT_EQ(p.fitWidth, 1);
      EXPECT_EQ(p.fitHeight, 0);
      EXPECT_EQ(p.paperSize, 9);
      EXPECT_EQ(p.landscape, c.landscape[i]);
      // The only break: the gas-property table beginning a page.
      for (int row : back.sheets[i].pageBreaks) {
        const xls::Cell* title = back.sheets[i].Find(row, 0);
        ASSERT_NE(title, nullptr) << row;
        EXPECT_EQ(back.sheets[i].Text(*title), "Рассчитанные параметры газа");
      }
    }
  }
  // A kind without a protocol saves the workbook as it stands: no set-up.
  TExcelModule m;
  const std::string path = dir.File("none.xls");
  ASSERT_TRUE(m.SaveToExcelXLS(path, 9, ExcelProtocolInput{}));
  xls::Workbook back;
  ASSERT_TRUE(xls::LoadWorkbook(path, back));
  EXPECT_EQ(back.sheets.at(0).page, xls::PageSetup{});
}

// The rows a sheet repeats on its printed pages are the built-in name
// "Print_Titles" of that sheet: SUPBOOK of the workbook's own sheets,
// EXTERNSHEET with one entry per sheet, and a NAME record (built-in code 7,
// local to its sheet) whose formula is the tArea3d of the whole rows.
// Our reader and xlrd read them back on the right sheet; a workbook without
// print titles has none of these records.
TEST(XlsPrintTitles, AreTheBuiltInNameOfTheirSheet) {
  auto records = [](const xls::Workbook& book) {
    std::vector<uint8_t> stream;
    std::string error;
    EXPECT_TRUE(xls::BuildWorkbookStream(book, stream, &error)) << error;
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
      const int id = stream[at] | stream[at + 1] << 8;
      const std::size_t size = stream[at + 2] | stream[at + 3] << 8;
      out.emplace_back(id, std::vector<uint8_t>(stream.begin() + long(at + 4), stream.begin() + long(at + 4 + size)));
      at += 4 + size;
    }
    return out;
  };
  xls::Workbook book;
  book.sheets[0].SetText(0, 0, "первый");
  xls::Sheet& second = book.AddSheet("Второй");
  for (int r = 0; r < 60; ++r) second.SetText(r, 0, "строка " + std::to_string(r));
  second.page.titleFirstRow = 2;
  second.page.titleLastRow = 4;
  std::vector<std::vector<uint8_t>> supbook, extern_, names;
  for (const auto& [id, body] : records(book)) {
    if (id == 0x01AE) supbook.push_back(body);
    if (id == 0x0017) extern_.push_back(body);
    if (id == 0x0018) names.push_back(body);
  }
  using B = std::vector<uint8_t>;
  EXPECT_EQ(supbook, (std::vector<B>{{2, 0, 0x01, 0x04}}));
  EXPECT_EQ(extern_, (std::vector<B>{{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}}));
  EXPECT_EQ(names, (std::vector<B>{{0x20, 0, 0, 1, 11, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x07,
                                    0x3B, 1, 0, 2, 0, 4, 0, 0, 0, 0xFF, 0}}));

  vestra::TempFolder dir;
  const std::string path = dir.File("titles.xls");
  ASSERT_TRUE(xls::SaveWorkbook(book, path));
  xls::Workbook back;
  ASSERT_TRUE(xls::LoadWorkbook(path, back));
  EXPECT_EQ(back.sheets.at(0).page.titleFirstRow, -1);
  EXPECT_EQ(back.sheets.at(1).page.titleFirstRow, 2);
  EXPECT_EQ(back.sheets.at(1).page.titleLastRow, 4);
  if (!xlstest::XlrdPython().empty()) {
    std::vector<std::string> lines;
    ASSERT_TRUE(xlstest::XlrdDump({path}, lines));
    std::vector<std::string> titles;
    for (const std::string& l : lines)
      if (l.rfind("printtitles ", 0) == 0) titles.push_back(l);
    EXPECT_EQ(titles, std::vector<std::string>{"printtitles 1 2 4 0 255"});
  }
  second.page.titleFirstRow = second.page.titleLastRow = -1;
  for (const auto& [id, body] : records(book)) EXPECT_TRUE(id != 0x01AE && id != 0x0017 && id != 0x0018) << id;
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

// The protocols as LibreOffice prints them: no empty page, every table whole
// across one page (its first and last column headings on the same page, so
// no column has a page of its own), the remarks' words whole (not split
// between two pages); the 62-line calculation protocol runs over several
// pages down.
TEST_F(PrintedWorkbooks, ProtocolsPrintTheirColumnsAcrossOnePage) {
  const struct {
    const char* stem;
    uint8_t kind;
    ExcelProtocolInput in;
    std::vector<std::pair<const char*, const char*>> together;  // first and last column headings
  } cases[] = {
      {"calc15", 0, CalcProtocolInput(15), {{"Название", "Норматив"}, {"Параметр", "Погрешность,"}}},
      {"calc62", 0, CalcProtocolInput(62), {{"Название", "Норматив"}, {"Параметр", "Погрешность,"}}},
      {"grad15", 1, GradProtocolInput(15), {{"Компонент", "Норматив"}, {"№", "Время"}}},
      {"quality15", 2, QualityProtocolInput(15), {{"Компонент", "Норматив"}, {"№", "Время"}}},
      {"library", 4, LibraryProtocolInput(0, 15), {{"Наименование", "низшая"}}},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) {
    TExcelModule m;
    std::string error;
    files.push_back(dir.File(std::string(c.stem) + ".xls"));
    ASSERT_TRUE(m.SaveToExcelXLS(files.back(), c.kind, c.in, &error)) << error;
  }
  const std::string out = dir.File("pdf");
  ASSERT_TRUE(xlstest::LibreOfficeConvert(files, "pdf", out));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    const std::string pdf = out + "/" + c.stem + ".pdf";
    const auto pages = PagesOf(pdf);
    const auto words = WordsOf(pdf);
    ASSERT_FALSE(pages.empty());
    for (std::size_t p = 0; p < pages.size(); ++p)
      EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.page == static_cast<int>(p); }))
          << "page " << p + 1 << " is empty";
    for (const auto& [first, last] : c.together) {
      bool together = false;
      for (const Word& a : words)
        for (const Word& b : words)
          together = together || (a.text == first && b.text == last && a.page == b.page);
      EXPECT_TRUE(together) << first << " ... " << last;
    }
    if (c.kind != 4) {
      for (const char* w : {"герметичность", "хроматографических", "коммуникаций,", "повторным"})
        EXPECT_TRUE(HasWord(words, w)) << w;
    }
  }
}

// A protocol's table that runs onto the next page names its columns there:
// every page after the first that holds rows of a table ("Компонент N")
// shows a column heading above them (the sheet's print titles, as
// LibreOffice prints them).
TEST_F(PrintedWorkbooks, SplitTablesNameTheirColumnsOnTheNextPage) {
  const struct {
    const char* stem;
    uint8_t kind;
    ExcelProtocolInput in;
  } cases[] = {
      {"quality30", 2, QualityProtocolInput(30)},
      {"calc62", 0, CalcProtocolInput(62)},
      {"grad40", 1, GradProtocolInput(40)},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) {
    TExcelModule m;
    std::string error;
    files.push_back(dir.File(std::string(c.stem) + ".xls"));
    ASSERT_TRUE(m.SaveToExcelXLS(files.back(), c.kind, c.in, &error)) << error;
  }
  const std::string out = dir.File("pdf");
  ASSERT_TRUE(xlstest::LibreOfficeConvert(files, "pdf", out));
  const std::vector<std::string> headings = {"Название", "Компонент", "Концентрация", "Концентрация,", "Параметр"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    const std::string pdf = out + "/" + c.stem + ".pdf";
    const auto words = WordsOf(pdf);
    const int pages = static_cast<int>(PagesOf(pdf).size());
    ASSERT_GE(pages, 2) << "the table runs onto a second page";
    for (int page = 1; page < pages; ++page) {
      // The top of the first table row on the page: "Компонент" and a number.
      double firstRow = -1;
      for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const Word &a = words[i], &b = words[i + 1];
        if (a.page == page && a.text == "Компонент" && b.page == page && std::abs(b.y0 - a.y0) < 1 &&
            std::regex_match(b.text, std::regex("[0-9]+"))) {
          firstRow = firstRow < 0 ? a.y0 : std::min(firstRow, a.y0);
        }
      }
      if (firstRow < 0) continue;
      const bool named = std::any_of(words.begin(), words.end(), [&](const Word& w) {
        return w.page == page && w.y0 + 1 < firstRow &&
               std::find(headings.begin(), headings.end(), w.text) != headings.end();
      });
      EXPECT_TRUE(named) << "page " << page + 1;
    }
  }
}

// The gas-property table of the calculation protocol as LibreOffice prints
// it, for a composition short and long enough to push it down the sheet:
// its heading "Рассчитанные параметры газа" never stands at a page's foot
// without the table's first rows, every page that holds rows of the table
// names its columns ("Параметр") above them, and its column E, "-" for this
// method, prints beside the heading and every property row.
TEST_F(PrintedWorkbooks, GasPropertyTableKeepsItsHeadingWithItsRows) {
  // Components, and whether the ideal-gas section makes the table longer
  // than a page.
  const std::pair<int, bool> cases[] = {{5, false}, {12, false}, {20, false}, {28, false}, {40, false},
                                        {62, false}, {5, true}, {20, true}, {28, true}};
  std::vector<std::string> stems;
  std::vector<std::string> files;
  for (const auto& [n, ideal] : cases) {
    ExcelProtocolInput in = CalcProtocolInput(n);
    in.calc.header.bFlag_IdealGas = ideal ? 1 : 0;
    TExcelModule m;
    std::string error;
    stems.push_back("calc" + std::to_string(n) + (ideal ? "ideal" : ""));
    files.push_back(dir.File(stems.back() + ".xls"));
    ASSERT_TRUE(m.SaveToExcelXLS(files.back(), 0, in, &error)) << error;
  }
  const std::string out = dir.File("pdf");
  ASSERT_TRUE(xlstest::LibreOfficeConvert(files, "pdf", out));
  // First words of the property rows' labels.
  const std::vector<std::string> labels = {"Молярная", "Коэффициент", "Массовая", "Объемная", "Плотность", "Число"};
  for (const std::string& stem : stems) {
    SCOPED_TRACE(stem);
    const auto words = WordsOf(out + "/" + stem + ".pdf");
    // The property sheet's pages: from the page of its heading on.
    int headingPage = -1;
    double headingY = 0;
    for (const Word& w : words)
      if (w.text == "Рассчитанные") {
        headingPage = w.page;
        headingY = w.y0;
      }
    ASSERT_GE(headingPage, 0);
    const int pages = words.empty() ? 0 : words.back().page + 1;
    for (int page = headingPage; page < pages; ++page) {
      double firstRow = -1, caption = -1;
      for (const Word& w : words) {
        if (w.page != page || (page == headingPage && w.y0 < headingY)) continue;
        if (w.text == "Параметр" && caption < 0) caption = w.y0;
        if (std::find(labels.begin(), labels.end(), w.text) != labels.end() && firstRow < 0) firstRow = w.y0;
      }
      if (page == headingPage) {
        EXPECT_GE(firstRow, 0) << "the heading stands alone at the foot of page " << page + 1;
      }
      if (firstRow < 0) continue;
      EXPECT_TRUE(caption >= 0 && caption < firstRow) << "page " << page + 1 << " holds rows of the table without its column names";
      // Column E on the line of "Параметр" and of every row's label.
      for (const Word& label : words) {
        if (label.page != page || (page == headingPage && label.y0 < headingY)) continue;
        if (label.text != "Параметр" && std::find(labels.begin(), labels.end(), label.text) == labels.end()) continue;
        const bool dash = std::any_of(words.begin(), words.end(), [&](const Word& w) {
          return w.page == page && w.text == "-" && w.x0 > label.x1 && std::abs(w.y0 - label.y0) < 2;
        });
        EXPECT_TRUE(dash) << "no \"-\" beside \"" << label.text << "\" on page " << page + 1;
      }
    }
  }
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
