// The control reports the whole way, from chromsim-made chromatograms to the
// file the operator asked for: the engine's driver runs the control
// procedure, the main program's hand-over publishes the report stream, the
// real printing program writes the report. First calibration control to PDF
// (every chromatogram row, every component line's values as the stream holds
// them, the verdict); then the calibration, stability, first calibration,
// quality and acceptability reports in every format of the report engine (prepared pages, PDF, HTML,
// RTF, ODS), each read back by a reader of its own: our prepared-report
// loader, pdftotext, Python's HTML parser, unrtf and LibreOffice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/controlreport.h"
#include "controlreport/controlrun.h"
#include "engine/controldriver.h"
#include "printer/export/export.h"
#include "printer/handover/reporttext.h"
#include "report/support.h"

namespace {

// The readers of the reports and the received fields (F).
using namespace controlrun;
#define T(x) F(x, sizeof x)

// A row of a report table: the component's name, then its values in column
// order (empty values left out).
using Row = std::vector<std::string>;
Row MakeRow(std::vector<std::string> cells) {
  cells.erase(std::remove(cells.begin() + 1, cells.end(), std::string()), cells.end());
  return cells;
}

// What a control report must show, taken from the report stream.
struct Expected {
  std::string heading;  // the first words of the heading
  std::vector<Row> rows;
  std::string verdict;
};

class ControlReportExport : public controlrun::ControlRunTest {
 public:
  // Calibration control of method 3 (three chromatograms).
  Expected CheckGrad() {
    SetMethod(3);
    chrom_.SelCountGrad = 3;
    shell_.SetChromFiles(vestra::ChromList::Grad, Write("grad", 3, 9, chrom_.SelGrad));
    const int32_t verdict = vestra::RunControlGrad();
    EXPECT_TRUE(verdict == vestra::kControlDone || verdict == vestra::kControlPositive)
        << Cp1251ToUtf8(vestra::LastErrorText);
    vestra::GradResult r;
    EXPECT_TRUE(vestra::ReadGradResult(vestra::GradReportStream, r));
    Expected e{"Контроль градуировки по", {}, T(r.header.szResult)};
    for (const INFORM_REPORT_GRAD_ONECOMP& l : r.lines) {
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConcMiddle), T(l.szNorm), T(l.szConcMol)}));
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConcMolGCO), T(l.szRangeConcMol), T(l.szNormConcMol)}));
    }
    return e;
  }

  // Stability control of method 9 (one chromatogram).
  Expected CheckStability() {
    SetMethod(9);
    chrom_.SelCountStabGrad = 1;
    shell_.SetChromFiles(vestra::ChromList::StabGrad, Write("stab", 1, 13, chrom_.SelStabGrad));
    EXPECT_EQ(vestra::RunControlStabGrad(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
    vestra::StabGradResult r;
    EXPECT_TRUE(vestra::ReadStabGradResult(vestra::StabGradReportStream, r));
    Expected e{"Контроль стабильности градуировки по", {}, T(r.header.szResult)};
    for (const INFORM_REPORT_STABGRAD_ONECOMP& l : r.lines)
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConc), T(l.szConcGCO), T(l.szRelRangeConc),
                                T(l.szNormRelConc)}));
    return e;
  }

  // First calibration control of method 3 (ten chromatograms of the
  // acceptability tab).
  Expected CheckFirstGrad(vestra::FirstGradResult* result = nullptr) {
    SetMethod(3);
    chrom_.SelCountControl = 10;
    shell_.SetChromFiles(vestra::ChromList::Control, Write("first", 10, 9, chrom_.SelControl));
    EXPECT_EQ(vestra::RunControlFirstGrad(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
    vestra::FirstGradResult r;
    EXPECT_TRUE(vestra::ReadFirstGradResult(vestra::FirstGradReportStream, r));
    Expected e{"Контроль первичной градуировки по", {}, T(r.header.szResult)};
    for (const INFORM_REPORT_FIRSTGRAD_ONECOMP& l : r.lines) {
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szRelSKO1), T(l.szNormRelSKO1), T(l.szRelSKO2),
                                T(l.szNormRelSKO2)}));
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szRangeConcMol1), T(l.szNormConcMol1),
                                T(l.szRangeConcMol2), T(l.szNormConcMol2)}));
    }
    if (result) *result = r;
    return e;
  }

  // Measurement quality control of method 0 (two analyses of the quality tab).
  Expected CheckQuality() {
    SetMethod(0);
    chrom_.SelCountAccuracy = 2;
    shell_.SetChromFiles(vestra::ChromList::Accuracy, Write("quality", 2, 8, chrom_.SelAccuracy));
    EXPECT_EQ(vestra::RunControlAccuracy(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
    vestra::AccuracyResult r;
    EXPECT_TRUE(vestra::ReadAccuracyResult(vestra::AccuracyReportStream, r));
    Expected e{"Контроль качества измерений по", {}, T(r.header.szResult)};
    for (const INFORM_REPORT_ACCURACY_ONECOMP& l : r.lines) {
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConc), T(l.szControlConc), T(l.szDivergence),
                                T(l.szNormDivergence)}));
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConcBegin1), T(l.szConcBegin2)}));
    }
    return e;
  }

  // Acceptability control of method 8 (two analyses; its lines carry the
  // second table of mean values against the reference gas).
  Expected CheckAcceptability() {
    SetMethod(8);
    chrom_.SelCountControl = 2;
    shell_.SetChromFiles(vestra::ChromList::Control, Write("accept", 2, 8, chrom_.SelControl));
    EXPECT_EQ(vestra::RunControlCorrect(), vestra::kControlDone) << Cp1251ToUtf8(vestra::LastErrorText);
    vestra::ControlCorrectResult r;
    EXPECT_TRUE(vestra::ReadControlResult(vestra::ControlReportStream, r));
    EXPECT_FALSE(r.lines76.empty());
    Expected e{"Контроль приемлимости измерений по", {}, T(r.header.szResult)};
    for (const INFORM_REPORT_CONTROL_76_ONECOMP& l : r.lines76) {
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConcBegin1), T(l.szConcBegin2), T(l.szDivergence),
                                T(l.szNormDivergence)}));
      e.rows.push_back(MakeRow({T(l.szNameComp), T(l.szConcMiddle), T(l.szControlConc), T(l.szControlDivergence),
                                T(l.szControlNormDivergence)}));
    }
    return e;
  }

  void EveryFormat(const char* name, TReportKind kind, const Expected& e);

  // The report of `kind` written by the printing program in `format`.
  std::string Export(TReportKind kind, int format, const std::string& name) {
    const std::string file = out_.File(name);
    chrom_.SaveFormat = static_cast<uint8_t>(format);
    vestra::SetFieldText(chrom_.SaveFileName, file);
    EXPECT_TRUE(vestra::StartPrintProgram(kind, TPrintMode::pm_EXPORT, true)) << Cp1251ToUtf8(vestra::LastErrorText);
    EXPECT_TRUE(std::filesystem::exists(file)) << name;
    if (const char* keep = std::getenv("VESTRA_KEEP_PDF"))
      std::filesystem::copy_file(file, std::string(keep) + "/" + name, std::filesystem::copy_options::overwrite_existing);
    return file;
  }
};

// First calibration control of method 3 to PDF: the ten chromatogram rows,
// both calibration gases, every component line's values in both tables as
// the stream holds them, and the verdict.
TEST_F(ControlReportExport, FirstCalibrationToPdf) {
  vestra::FirstGradResult r;
  const Expected e = CheckFirstGrad(&r);
  if (HasFailure()) return;
  ASSERT_FALSE(r.lines.empty());
  const std::string text = Shell("pdftotext -layout -enc UTF-8 '" + Export(TReportKind::rk_FIRSTGRAD, 1, "first3.pdf") + "' -");
  const std::vector<std::string> lines = Lines(text);
  EXPECT_TRUE(HasRow(lines, "Контроль первичной градуировки по " + vestra::GetMethodShortName(3), {})) << text;
  for (int i = 0; i < 10; ++i) {
    char when[16];
    std::snprintf(when, sizeof when, "09:%02d:00", 10 + i);
    EXPECT_TRUE(HasRow(lines, std::to_string(i + 1), {"first" + std::to_string(i) + ".chr", "13.12.2026", when}))
        << i << "\n" << text;
  }
  EXPECT_TRUE(HasRow(lines, "Поверочная газовая смесь 1", {T(r.header.szNameFileGrad1)})) << text;
  EXPECT_TRUE(HasRow(lines, "Поверочная газовая смесь 2", {T(r.header.szNameFileGrad2)})) << text;
  EXPECT_TRUE(HasRow(lines, "Комментарии:", {"Комментарий", "контроля"})) << text;
  for (const Row& row : e.rows) {
    SCOPED_TRACE(row[0]);
    EXPECT_TRUE(HasRow(lines, row[0], Row(row.begin() + 1, row.end()))) << text;
  }
  ASSERT_FALSE(e.verdict.empty());
  EXPECT_TRUE(HasRow(lines, e.verdict, {})) << e.verdict << "\n" << text;
  EXPECT_TRUE(HasRow(lines, "Оператор:", {})) << text;
}

// ---- readers of the other formats ------------------------------------------

// Texts of the cells of an HTML file, one per element, as Python's parser
// sees them (entities decoded, white space collapsed).
std::vector<std::string> HtmlCells(const std::string& file) {
  QProcess py;
  py.start("python3", {"-c",
      "import sys,html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "  def __init__(s):\n"
      "    super().__init__(convert_charrefs=True); s.cur=''\n"
      "  def flush(s):\n"
      "    t=' '.join(s.cur.split())\n"
      "    if t: print(t)\n"
      "    s.cur=''\n"
      "  def handle_starttag(s,tag,a):\n"
      "    if tag!='br': s.flush()\n"
      "  def handle_endtag(s,tag): s.flush()\n"
      "  def handle_data(s,d): s.cur+=d\n"
      "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); p.flush()\n",
      QString::fromStdString(file)});
  EXPECT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  return Lines(py.readAllStandardOutput().toStdString());
}

// Rows of the first sheet of an ODS file as LibreOffice converts it to
// tab-separated UTF-8 text: the non-empty cells of each row, in order (a
// quoted cell may hold line breaks and doubled quotes).
std::vector<Row> OdsRows(const std::string& file, const std::string& outdir) {
  vestra::test::ConvertWithLibreOffice(QString::fromStdString(file), "csv:Text - txt - csv (StarCalc):9,34,76,1",
                                       QString::fromStdString(outdir));
  const QString csv =
      QString::fromStdString(outdir) + "/" + QFileInfo(QString::fromStdString(file)).completeBaseName() + ".csv";
  QFile f(csv);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << csv.toStdString();
  const QString text = QString::fromUtf8(f.readAll());
  std::vector<Row> rows;
  Row row;
  QString cell;
  bool quoted = false;
  const auto endCell = [&] {
    const QString t = cell.simplified();
    if (!t.isEmpty()) row.push_back(t.toStdString());
    cell.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\t') {
      endCell();
    } else if (c == '\n') {
      endCell();
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else if (c != '\r') {
      cell += c;
    }
  }
  endCell();
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// `want` in order inside `cells` (a row of a table, or the cell sequence of
// a whole document), each matching a whole cell, starting at the name.
bool InOrder(const std::vector<std::string>& cells, const Row& want) {
  for (size_t start = 0; start < cells.size(); ++start) {
    if (cells[start] != want[0]) continue;
    size_t at = start + 1, k = 1;
    for (; k < want.size() && at < cells.size(); ++at)
      if (cells[at] == want[k]) ++k;
    if (k == want.size()) return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& cells, const std::string& prefix) {
  return std::any_of(cells.begin(), cells.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

std::string Join(const std::vector<std::string>& cells) {
  std::string out;
  for (const std::string& c : cells) out += c + "\n";
  return out;
}

// A control report in formats 0 (prepared pages), 1 (PDF), 2 (HTML),
// 3 (RTF) and 5 (ODS): the heading, every component row's values in their
// order and the verdict, read back by the format's own reader.
void ControlReportExport::EveryFormat(const char* name, TReportKind kind, const Expected& e) {
  struct Format {
    int format;
    const char* ext;
  } formats[] = {{0, "fp3"}, {1, "pdf"}, {2, "htm"}, {3, "rtf"}, {5, "ods"}};
  vestra::test::EnsureApp();
  ASSERT_FALSE(e.rows.empty());
  for (const Format& f : formats) {
    SCOPED_TRACE(f.ext);
    const std::string file = Export(kind, f.format, std::string(name) + "." + f.ext);
    // Cells of the whole document and, where the reader keeps them, of each row.
    std::vector<std::string> cells;
    std::vector<Row> rows;
    switch (f.format) {
      case 0: {
        vestra::report::PreparedReport loaded;
        QString error;
        ASSERT_TRUE(vestra::report::LoadFp3File(QString::fromStdString(file), loaded, &error)) << error.toStdString();
        for (const vestra::report::PPage& p : loaded.pages) {
          std::vector<const vestra::report::PItem*> items;
          for (const vestra::report::PItem& i : p.items)
            if (i.kind == vestra::report::ItemKind::Text) items.push_back(&i);
          std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
            return a->rect.top() < b->rect.top() - 0.5 ||
                   (std::abs(a->rect.top() - b->rect.top()) <= 0.5 && a->rect.left() < b->rect.left());
          });
          for (const auto* i : items) cells.push_back(i->Text().simplified().toStdString());
        }
        break;
      }
      case 1: {
        const std::vector<std::string> lines = Lines(Shell("pdftotext -layout -enc UTF-8 '" + file + "' -"));
        for (const Row& r : e.rows) EXPECT_TRUE(HasRow(lines, r[0], Row(r.begin() + 1, r.end()))) << r[0];
        for (const std::string& l : lines) cells.push_back(QString::fromStdString(l).simplified().toStdString());
        break;
      }
      case 2:
        cells = HtmlCells(file);
        break;
      case 3:
        for (const QString& l : vestra::test::UnrtfText(QString::fromStdString(file)).split('\n'))
          if (!l.simplified().isEmpty()) cells.push_back(l.simplified().toStdString());
        break;
      case 5:
        rows = OdsRows(file, out_.File(std::string("ods-") + name));
        for (const Row& r : rows) cells.insert(cells.end(), r.begin(), r.end());
        break;
    }
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(Contains(cells, e.heading)) << Join(cells);
    if (f.format != 1) {
      for (const Row& r : e.rows) {
        EXPECT_TRUE(InOrder(cells, r)) << r[0] << "\n" << Join(cells);
        if (!rows.empty()) {
          EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return InOrder(row, r); }))
              << r[0];
        }
      }
    }
    if (!e.verdict.empty()) {
      EXPECT_TRUE(Contains(cells, e.verdict)) << e.verdict << "\n" << Join(cells);
    }
  }
}

TEST_F(ControlReportExport, CalibrationInEveryFormat) {
  const Expected e = CheckGrad();
  if (!HasFatalFailure()) EveryFormat("grad", TReportKind::rk_GRAD, e);
}

TEST_F(ControlReportExport, StabilityInEveryFormat) {
  const Expected e = CheckStability();
  if (!HasFatalFailure()) EveryFormat("stab", TReportKind::rk_STABGRAD, e);
}

TEST_F(ControlReportExport, FirstCalibrationInEveryFormat) {
  const Expected e = CheckFirstGrad();
  if (!HasFatalFailure()) EveryFormat("first", TReportKind::rk_FIRSTGRAD, e);
}

TEST_F(ControlReportExport, QualityInEveryFormat) {
  const Expected e = CheckQuality();
  if (!HasFatalFailure()) EveryFormat("quality", TReportKind::rk_ACCURACY, e);
}

TEST_F(ControlReportExport, AcceptabilityInEveryFormat) {
  const Expected e = CheckAcceptability();
  if (!HasFatalFailure()) EveryFormat("accept", TReportKind::rk_CONTROL, e);
}

}  // namespace
