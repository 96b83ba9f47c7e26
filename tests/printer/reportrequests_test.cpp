// Real requests through the real programs: the main program's hand-over
// publishes a request with its payload, the real printing program serves it,
// and the file it writes is read by independent readers (pdftotext, python3
// with xlrd, LibreOffice headless).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../handover/handoverfixture.h"
#include "calclib/core/comptable.h"
#include "common/calcreport.h"
#include "common/controlreport.h"
#include "engine/comprows.h"
#include "printer/app/reportservers.h"

using namespace vestra;

namespace {

// Output of a shell command (stderr joined), and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int s = ::pclose(p);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string NameOf(int i) { return Cp1251ToUtf8(FieldText(kComponentTable[i].Name)); }
std::string FormulaOf(int i) { return Cp1251ToUtf8(FieldText(kComponentTable[i].Formula)); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

class ReportRequests : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    InstallPrintProgram(VESTRA_PRINT_PROGRAM);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::memcpy(ComponentTable, kComponentTable, sizeof ComponentTable);
    SynonymList.assign(kLibCount, std::string());
    SynonymList[0] = W("Метан ГПЗ");
    SynonymList[2] = W("Пропан-техн.");
  }
  // The reference data exported hidden as `format` to `file`.
  bool ExportLibrary(uint8_t format, const std::string& file, uint8_t method = 0) {
    CurrentMethod = method;
    chrom_.SaveFormat = format;
    SetFieldText(chrom_.SaveFileName, file);
    return StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_EXPORT, true);
  }
  std::string Out(const std::string& name) const { return out_.File(name); }
  TempFolder out_;
};

TEST_F(ReportRequests, ReferenceDataExportedByTheRealPrintingProgram) {
  // PDF: every component with its formula, methane's superior value at 20 °C.
  const std::string pdf = Out("library.pdf");
  ASSERT_TRUE(ExportLibrary(1, pdf)) << LastErrorText;
  EXPECT_EQ(SharedConfig().ProtocolReady, 0);
  const std::string text = Shell("pdftotext -layout " + Quoted(pdf) + " -");
  for (int i = 0; i < kLibCount; ++i) {
    EXPECT_TRUE(Contains(text, NameOf(i))) << i << " " << NameOf(i);
    EXPECT_TRUE(Contains(text, FormulaOf(i))) << i;
  }
  EXPECT_TRUE(Contains(text, "891,09"));
  EXPECT_TRUE(Contains(text, "Метан ГПЗ"));
  EXPECT_TRUE(Contains(text, "Справочные данные"));

  // HTML and ODS of the same request.
  const std::string html = Out("library.htm");
  ASSERT_TRUE(ExportLibrary(2, html)) << LastErrorText;
  const std::string page = ReadText(html);
  EXPECT_TRUE(Contains(page, "891,09"));
  EXPECT_TRUE(Contains(page, NameOf(61)));

  const std::string ods = Out("library.ods");
  ASSERT_TRUE(ExportLibrary(5, ods)) << LastErrorText;
  // Its cells as the ODF content of the package (python3's zipfile).
  int status = -1;
  const std::string content =
      Shell("/usr/bin/python3 -c \"import sys,zipfile;print(zipfile.ZipFile(sys.argv[1]).read('content.xml').decode())\" " +
              Quoted(ods),
          &status);
  EXPECT_EQ(status, 0) << content.substr(0, 500);
  EXPECT_TRUE(Contains(content, "891,09"));
  EXPECT_TRUE(Contains(content, NameOf(0)));

  // The prepared-report file and RTF are written too.
  for (uint8_t format : {uint8_t(0), uint8_t(3)}) {
    const std::string file = Out(std::string("library.") + (format == 0 ? "fp3" : "rtf"));
    ASSERT_TRUE(ExportLibrary(format, file)) << LastErrorText;
    EXPECT_GT(std::filesystem::file_size(file), 1000u) << int(format);
  }
  const std::string rtf = Shell("unrtf --text " + Quoted(Out("library.rtf")));
  EXPECT_TRUE(Contains(rtf, "891,09")) << rtf.substr(0, 1000);

  // Method 9: the short numbered list, no calorific values.
  const std::string shortPdf = Out("short.pdf");
  ASSERT_TRUE(ExportLibrary(1, shortPdf, 9)) << LastErrorText;
  const std::string shortText = Shell("pdftotext -layout " + Quoted(shortPdf) + " -");
  EXPECT_TRUE(Contains(shortText, NameOf(61)));
  EXPECT_FALSE(Contains(shortText, "891,09"));
}

TEST_F(ReportRequests, ReferenceDataAsTheProgramsOwnTable) {
  const std::string xls = Out("library.xls");
  ASSERT_TRUE(ExportLibrary(6, xls)) << LastErrorText;
  const std::string script =
      "import xlrd,sys\n"
      "b=xlrd.open_workbook(sys.argv[1])\n"
      "s=b.sheet_by_name('Компоненты')\n"
      "for r in range(s.nrows):\n"
      "  print('|'.join(str(c.value) for c in s.row(r)))\n";
  std::ofstream(Out("read.py")) << script;
  int status = -1;
  const std::string cells = Shell("/usr/bin/python3 " + Quoted(Out("read.py")) + " " + Quoted(xls), &status);
  ASSERT_EQ(status, 0) << cells;
  for (int i = 0; i < kLibCount; ++i) EXPECT_TRUE(Contains(cells, NameOf(i))) << i;
  EXPECT_TRUE(Contains(cells, "Метан ГПЗ"));
  EXPECT_TRUE(Contains(cells, "891.09")) << cells.substr(0, 3000);
}

// Nothing can be written or printed: the request is taken, the run fails
// and the main program hears of it (and is not left busy).
TEST_F(ReportRequests, FailuresAreAcknowledgedAndReported) {
  const std::string missing = Out("no/such/folder/library");
  struct Case { const char* name; uint8_t format; std::string file; } cases[] = {
      {"PDF into a missing folder", 1, missing + ".pdf"},
      {"table into a missing folder", 6, missing + ".xls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ExportLibrary(c.format, c.file));
    EXPECT_EQ(LastErrorText, W("Ошибка программы печати - повторите попытку"));
    EXPECT_EQ(SharedConfig().ProtocolReady, 0);
    EXPECT_FALSE(std::filesystem::exists(c.file));
  }
  // A hidden print with no display and no printer.
  SetSystemPrinterSource(&NoPrinters);
  EXPECT_FALSE(StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_PRINT, true));
  EXPECT_EQ(LastErrorText, W("Ошибка программы печати - повторите попытку"));
  EXPECT_EQ(SharedConfig().ProtocolReady, 0);
  // The channel is free for the next request.
  EXPECT_TRUE(ExportLibrary(1, Out("after.pdf"))) << LastErrorText;
}

namespace {

// Every sheet of a workbook as xlrd reads it: "sheet NAME", then one line per
// non-empty cell "row,col=value".
std::string XlrdCells(const std::string& file, const std::string& scriptFile) {
  std::ofstream(scriptFile) << "import sys, xlrd\n"
                               "b = xlrd.open_workbook(sys.argv[1])\n"
                               "for s in b.sheets():\n"
                               "  print('sheet ' + s.name)\n"
                               "  for r in range(s.nrows):\n"
                               "    for c in range(s.ncols):\n"
                               "      v = s.cell_value(r, c)\n"
                               "      if v != '': print('%d,%d=%s' % (r, c, v))\n";
  int status = -1;
  const std::string out = Shell("/usr/bin/python3 " + Quoted(scriptFile) + " " + Quoted(file), &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

template <typename Header>
void FillControlHeader(Header& h, uint8_t method, const char* tag) {
  SetFieldText(h.szVersionProgram, "1.2.10");
  h.bMethodCode = method;
  SetFieldText(h.szResult, W(std::string("Результат отрицательный ") + tag));
  SetFieldText(h.szMessage[0], W(std::string("Замечание первое ") + tag));
}

template <typename Line>
std::vector<Line> NamedLines() {
  std::vector<Line> lines(3);
  const char* names[] = {"Метан", "Этан", "Пропан"};
  for (int i = 0; i < 3; ++i) SetFieldText(lines[size_t(i)].szNameComp, W(names[i]));
  return lines;
}

}  // namespace

// Format 6 of every kind with a protocol, from the result streams as the
// engine writes them, through the real printing program: the protocol's
// heading, its lines and the verdict and remark texts that the request's
// messages make.
TEST_F(ReportRequests, EveryKindsTableFromItsResultStream) {
  struct Case {
    TReportKind kind;
    uint8_t method;
    const char* heading;  // a text the protocol's first rows hold
  } cases[] = {
      {TReportKind::rk_GRAD, 0, "Контроль градуировки по МИ 01.11.30"},
      {TReportKind::rk_FIRSTGRAD, 3, "Контроль первичной градуировки по М-МВИ-268-13"},
      {TReportKind::rk_STABGRAD, 9, "Контроль стабильности градуировки по МИ ФР.1.31.2013.15152"},
      {TReportKind::rk_ACCURACY, 4, "МИ 01.00257-2008"},
      {TReportKind::rk_CONTROL, 8, "МИ 01.11.76"},
      {TReportKind::rk_CONTROL, 1, "МИ 01.11.36"},
  };
  for (const Case& c : cases) {
    const std::string tag = std::to_string(static_cast<int>(c.kind)) + "-" + std::to_string(c.method);
    SCOPED_TRACE(tag);
    switch (c.kind) {
      case TReportKind::rk_GRAD: {
        GradResult r;
        FillControlHeader(r.header, c.method, tag.c_str());
        r.lines = NamedLines<INFORM_REPORT_GRAD_ONECOMP>();
        WriteGradResult(GradReportStream, r);
        break;
      }
      case TReportKind::rk_FIRSTGRAD: {
        FirstGradResult r;
        FillControlHeader(r.header, c.method, tag.c_str());
        r.lines = NamedLines<INFORM_REPORT_FIRSTGRAD_ONECOMP>();
        WriteFirstGradResult(FirstGradReportStream, r);
        break;
      }
      case TReportKind::rk_STABGRAD: {
        StabGradResult r;
        FillControlHeader(r.header, c.method, tag.c_str());
        r.lines = NamedLines<INFORM_REPORT_STABGRAD_ONECOMP>();
        WriteStabGradResult(StabGradReportStream, r);
        break;
      }
      case TReportKind::rk_ACCURACY: {
        AccuracyResult r;
        FillControlHeader(r.header, c.method, tag.c_str());
        r.lines = NamedLines<INFORM_REPORT_ACCURACY_ONECOMP>();
        WriteAccuracyResult(AccuracyReportStream, r);
        break;
      }
      default: {
        ControlCorrectResult r;
        FillControlHeader(r.header, c.method, tag.c_str());
        if (c.method == 8) {
          r.lines76 = NamedLines<INFORM_REPORT_CONTROL_76_ONECOMP>();
        } else {
          r.lines = NamedLines<INFORM_REPORT_CONTROL_ONECOMP>();
        }
        WriteControlResult(ControlReportStream, r);
        break;
      }
    }
    CurrentMethod = c.method;
    chrom_.SaveFormat = 6;
    const std::string xls = Out("kind" + tag + ".xls");
    SetFieldText(chrom_.SaveFileName, xls);
    ASSERT_TRUE(StartPrintProgram(c.kind, TPrintMode::pm_EXPORT, true)) << LastErrorText;
    const std::string cells = XlrdCells(xls, Out("cells.py"));
    EXPECT_TRUE(Contains(cells, c.heading)) << cells;
    for (const char* name : {"Метан", "Этан", "Пропан"}) EXPECT_TRUE(Contains(cells, name)) << name;
    EXPECT_TRUE(Contains(cells, "Результат отрицательный " + tag)) << cells;
    EXPECT_TRUE(Contains(cells, "Замечание первое " + tag)) << cells;
  }
}

// A calculation of method 3: its composition lines, its remarks and the
// gas-property sheet.
TEST_F(ReportRequests, CalculationTableFromItsResultStream) {
  CalcResult r;
  SetFieldText(r.header.szVersionProgram, "1.2.10");
  r.header.bMethodCode = 3;
  r.header.bFlag_CompMethod = 1;  // the composition was calculated
  SetFieldText(r.header.szCalcMessage[0], W("Сумма компонентов вне нормы"));
  const char* names[] = {"Метан", "Этан", "Пропан"};
  for (const char* n : names) {
    INFORM_REPORT_CALC_ONECOMP line{};
    SetFieldText(line.Calc_szNameComp, W(n));
    SetFieldText(line.Calc_szConc, "12,5");
    r.lines.push_back(line);
  }
  r.pairs = 1;
  WriteCalcResult(CalcReportStream, r);
  CurrentMethod = 3;
  chrom_.SaveFormat = 6;
  const std::string xls = Out("calc.xls");
  SetFieldText(chrom_.SaveFileName, xls);
  ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CALC, TPrintMode::pm_EXPORT, true)) << LastErrorText;
  const std::string cells = XlrdCells(xls, Out("cells.py"));
  for (const char* n : names) EXPECT_TRUE(Contains(cells, n)) << n;
  EXPECT_TRUE(Contains(cells, "12.5")) << cells;
  EXPECT_TRUE(Contains(cells, "Сумма компонентов вне нормы")) << cells;
  EXPECT_TRUE(Contains(cells, "sheet М-МВИ-268-13")) << cells;
}

namespace {

// One sheet of a workbook as python3-xlrd reads it (tests/xls/xlrd_dump.py):
// its cells as "type value" by row and column, the rows that begin its
// printed pages and the rows of its print titles.
struct XlrdSheet {
  std::map<std::pair<int, int>, std::string> cells;
  std::vector<int> pageBreaks;
  std::string printTitles;  // "first last", empty when none
  std::string Cell(int row, int col) const {
    const auto it = cells.find({row, col});
    return it == cells.end() ? "<none>" : it->second;
  }
  // The first row whose column A reads `text`, or -1.
  int RowOf(const std::string& text) const {
    for (const auto& [at, value] : cells)
      if (at.second == 0 && value == "text " + text) return at.first;
    return -1;
  }
};

XlrdSheet ReadSheetWithXlrd(const std::string& file, int sheet) {
  int status = -1;
  const std::string out = Shell("/usr/bin/python3 " + Quoted(std::string(VESTRA_SOURCE_DIR) + "/tests/xls/xlrd_dump.py") +
                                    " " + Quoted(file),
                                &status);
  EXPECT_EQ(status, 0) << out;
  XlrdSheet s;
  std::istringstream lines(out);
  const std::string at = " " + std::to_string(sheet) + " ";
  for (std::string l; std::getline(lines, l);) {
    const std::size_t space = l.find(' ');
    if (space == std::string::npos || l.compare(space, at.size(), at) != 0) continue;
    const std::string kind = l.substr(0, space);
    std::istringstream rest(l.substr(space + at.size()));
    int a = 0, b = 0;
    if (kind == "cell" && rest >> a >> b) {
      std::string value;
      std::getline(rest >> std::ws, value);
      s.cells[{a, b}] = value;
    } else if (kind == "pagebreak" && rest >> a) {
      s.pageBreaks.push_back(a);
    } else if (kind == "printtitles" && rest >> a >> b) {
      s.printTitles = std::to_string(a) + " " + std::to_string(b);
    }
  }
  return s;
}

// A calculation result of `method` with `count` lines, the GOST 31369-2008
// composition, ideal-gas and kcal rows, and a value in every property cell.
CalcResult PropertyResult(uint8_t method, int count) {
  CalcResult r;
  auto& h = r.header;
  SetFieldText(h.szVersionProgram, "1.2.10");
  h.bMethodCode = method;
  h.bFlag_SourceData = h.bFlag_CompMethod = h.bFlag_Comp31369 = h.bFlag_IdealGas = 1;
  h.iTempFire = 25;
  h.iTempMeasurement = 20;
  h.dPressMeasurement = 101.325;
  SetFieldText(h.szNameMan, W("Кузнецова"));
  for (int i = 0; i < count; ++i) {
    INFORM_REPORT_CALC_ONECOMP l{};
    SetFieldText(l.Calc_szNameComp, W("Компонент " + std::to_string(i + 1)));
    for (char* f : {l.Calc_szConcBegin1, l.Calc_szConcBegin2, l.Calc_szConc, l.Calc_szExpandError, l.Calc_szConcMol,
                    l.Calc_szConcVol, l.Calc_szConcMas})
      SetFieldText(f, 15, "1,2345");
    r.lines.push_back(l);
  }
  r.pairs = 1;
  for (auto& row : r.param[0].Rows)
    for (auto& v : row.szValue) SetFieldText(v, 15, "13245,12345678");
  for (auto& row : r.kcal[0].Rows)
    for (auto& v : row.szValue) SetFieldText(v, 15, "3164,1234567");
  r.kcal[0].bFlag_Kcal = 1;
  return r;
}

}  // namespace

// The gas-property sheet of methods 0, 1 and 6, which have no second
// uncertainty, as the real printing program writes it and xlrd reads it:
// column E reads "-" in the table's heading row and in every one of its
// 30 property rows (molar mass, compressibility, 14 ideal-gas and 14
// real-gas rows), beside values in B to D. A composition long enough to
// bring the table near a page's foot puts a page break right before its
// title and repeats its heading row on the next page; after a short one the
// table follows on the first page.
TEST_F(ReportRequests, GasPropertyTableOfMethodsWithoutSecondUncertainty) {
  const struct {
    uint8_t method;
    int lines;
    bool breakBeforeTable;
  } cases[] = {{0, 3, false}, {1, 3, false}, {6, 3, false}, {0, 20, true}, {1, 20, true}, {6, 20, true}};
  const std::vector<std::string> labels = {
      "Молярная масса, г/моль", "Коэффициент сжимаемости",
      "Молярная теплота сгорания высшая, кДж/моль", "Молярная теплота сгорания низшая, кДж/моль",
      "Массовая теплота сгорания высшая, МДж/кг",   "Массовая теплота сгорания низшая, МДж/кг",
      "Объемная теплота сгорания высшая, МДж/м3",   "Объемная теплота сгорания низшая, МДж/м3",
      "Плотность относительная",                    "Плотность, кг/м3",
      "Число Воббе высшее, МДж/м3",                 "Число Воббе низшее, МДж/м3",
      "Объемная теплота сгорания высшая, ккал/м3",  "Объемная теплота сгорания низшая, ккал/м3",
      "Число Воббе высшее, ккал/м3",                "Число Воббе низшее, ккал/м3"};
  for (const auto& c : cases) {
    const std::string tag = "method" + std::to_string(c.method) + "-" + std::to_string(c.lines);
    SCOPED_TRACE(tag);
    WriteCalcResult(CalcReportStream, PropertyResult(c.method, c.lines));
    CurrentMethod = c.method;
    chrom_.SaveFormat = 6;
    const std::string xls = Out(tag + ".xls");
    SetFieldText(chrom_.SaveFileName, xls);
    ASSERT_TRUE(StartPrintProgram(TReportKind::rk_CALC, TPrintMode::pm_EXPORT, true)) << LastErrorText;
    // With VESTRA_KEEP_XLS set, the protocol is kept there for a person to look at.
    if (const char* keep = std::getenv("VESTRA_KEEP_XLS"))
      std::filesystem::copy_file(xls, std::string(keep) + "/" + tag + ".xls",
                                 std::filesystem::copy_options::overwrite_existing);
    const XlrdSheet s = ReadSheetWithXlrd(xls, 2);
    const int title = s.RowOf("Рассчитанные параметры газа");
    const int heading = s.RowOf("Параметр");
    ASSERT_GT(title, 0);
    ASSERT_EQ(heading, title + 2);
    EXPECT_EQ(s.Cell(heading, 3), "text Погрешность,\\nабс.ед.\\nПриложение N");
    EXPECT_EQ(s.Cell(heading, 4), "text -");
    int propertyRows = 0;
    for (const auto& [at, value] : s.cells) {
      if (at.second != 0 || at.first <= heading) continue;
      const std::string label = value.substr(value.find(' ') + 1);
      if (std::find(labels.begin(), labels.end(), label) == labels.end()) continue;
      ++propertyRows;
      SCOPED_TRACE(label + " in row " + std::to_string(at.first));
      for (int col = 1; col <= 3; ++col) EXPECT_EQ(s.Cell(at.first, col).rfind("number ", 0), 0u) << col;
      EXPECT_EQ(s.Cell(at.first, 4), "text -");
      EXPECT_EQ(s.Cell(at.first, 5), "<none>");
    }
    EXPECT_EQ(propertyRows, 30);
    if (c.breakBeforeTable) {
      EXPECT_EQ(s.pageBreaks, std::vector<int>{title});
      EXPECT_EQ(s.printTitles, std::to_string(heading) + " " + std::to_string(heading));
    } else {
      EXPECT_TRUE(s.pageBreaks.empty()) << s.pageBreaks.front();
    }
  }
}
