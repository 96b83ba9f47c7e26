// The reference-data report end to end: fill, prepare, and every output
// read back by an independent reader; the shared print helpers around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QRegularExpression>
#include <atomic>
#include <ctime>
#include <stdexcept>

#include "calclib/core/comptable.h"
#include "common/fixedtext.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "printer/export/export.h"
#include "printer/export/rtfreader.h"
#include "printer/reports/referencereport.h"
#include "report/support.h"
#include "support/layoutcheck.h"

using namespace vestra::report;
using namespace vestra::test;

namespace {

// Builds the input every reference test starts from. It copies all 62 entries of the component
// table and sets the program version text. Only entries 0 and 2 get synonyms, so entry 1's synonym
// stays empty, which the edge-case test below expects. `method` selects which form the report
// prints.
PropertyReportInput ReferenceInput(int method) {
  PropertyReportInput in;
  vestra::SetFieldText(in.versionProgram, vestra::ToCp1251("1.2.10"));
  in.countComp = 62;
  for (int i = 0; i < 62; ++i) in.comps[size_t(i)] = vestra::kComponentTable[i];
  // Synonym fields are 25-byte CP1251 buffers, so the text is encoded before it is stored;
  // assertions compare against the decoded UTF-16 text.
  vestra::SetFieldText(in.synonyms[0].data(), 25, vestra::ToCp1251("Метан ГПЗ"));
  vestra::SetFieldText(in.synonyms[2].data(), 25, vestra::ToCp1251("Пропан-техн."));
  in.method = method;
  return in;
}

// Expected names and formulas are decoded from the same table the report prints, from fixed-width
// fields of 25 and 10 bytes, rather than written out in the tests.
QString Name(int i) { return vestra::FromCp1251Field(vestra::kComponentTable[i].Name, 25); }
QString Formula(int i) { return vestra::FromCp1251Field(vestra::kComponentTable[i].Formula, 10); }

// One request: fill the reference report and run PrintReports.
struct Request {
  // Left null when loading fails; the constructor then returns early, so `ok` stays false and
  // `fill` stays null.
  std::unique_ptr<Report> report;
  PrintSession session;
  // Collects every text the print layer passes to `session.diagnostic`; the lambda captures
  // `this`, so texts land in this object's list.
  QStringList diagnostics;
  // Declared after `report` and `session`, so it is destroyed before both of the objects it was
  // built from.
  std::unique_ptr<PropertyReport> fill;
  bool ok = false;

  // Runs the whole request in a fixed order: load the report, fix its clock, configure the
  // session, fill the datasets, then print. Filling must come before `PrintReports` so the
  // datasets hold the input when preparation starts.
  Request(const PropertyReportInput& in, const PrintOptions& options, bool matrix = false) {
    EnsureApp();
    QString error;
    report = LoadCompPropertyReport(&error);
    EXPECT_TRUE(report) << error.toStdString();
    if (!report) return;
    // A fixed "now" makes the page stamps and repeated preparations identical, which both the
    // stamp regex and the fp3 comparison depend on.
    report->SetNow(QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)));
    session.options = options;
    session.workReport = report.get();
    session.matrixMode = matrix;
    session.diagnostic = [this](const QString& t) { diagnostics << t; };
    fill = std::make_unique<PropertyReport>(*report, session, in);
    fill->FillPropertyReport();
    // Keeps `PrintReports`' result; the failed-export test expects false here when the file cannot
    // be written.
    ok = PrintReports(session);
  }
};

// An export request that is hidden by default, so no window or box appears unless a test clears
// `hidden` itself.
PrintOptions ExportTo(int format, const QString& file) {
  PrintOptions o;
  o.exportFile = true;
  o.exportFormat = format;
  o.exportFileName = file;
  o.hidden = true;
  return o;
}

// Always writes `title.rtf` in `dir`, so each call replaces the previous title. The path is
// returned even when opening fails, because `EXPECT_TRUE` only records the failure.
QString WriteTitleRtf(const QString& dir, const QByteArray& body) {
  QFile f(dir + "/title.rtf");
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(body);
  return f.fileName();
}

}  // namespace

TEST(ReferenceReport, LongFormInPdfHasEveryComponentAndItsValues) {
  const QString file = TempDir() + "/library.pdf";
  Request run(ReferenceInput(0), ExportTo(1, file));
  ASSERT_TRUE(run.ok);
  // `-layout` keeps each table row on one text line, so the regexes below can match a label and
  // its values with `\s+` between them; `-` sends the text to stdout.
  const QString text = RunTool("pdftotext", {"-layout", file, "-"});
  for (int i = 0; i < 62; ++i) {
    EXPECT_TRUE(text.contains(Name(i))) << i;
    EXPECT_TRUE(text.contains(Formula(i))) << i;
  }
  // Values appear with a decimal comma, as the report formats them.
  EXPECT_TRUE(text.contains("891,09")) << "methane Hs at 20 °C";
  EXPECT_TRUE(text.contains("890,63")) << "methane Hs at 25 °C";
  EXPECT_TRUE(text.contains("Метан ГПЗ"));
  EXPECT_TRUE(text.contains("Справочные данные"));
  EXPECT_TRUE(text.contains("CorvanixVestra 1.2.10"));
  // "Название" heads the short list, which the long form must not print.
  EXPECT_FALSE(text.contains("Название")) << "no short list";
  // pdftotext ends every page with a form feed, so counting `\f` gives the page count; the split
  // leaves an extra empty piece after the last page.
  const int pages = int(text.count('\f'));
  ASSERT_GT(pages, 2);
  // Every page shows its number and the right total.
  const QStringList byPage = text.split('\f');
  for (int p = 0; p < pages; ++p) {
    // For page 1 of 5 the pattern needs the fixed date and time followed by "1/5", so a wrong
    // total on any page fails here.
    const QRegularExpression stamp(QString(R"(13\.12\.2026\s+10:20:30\s+%1/%2)").arg(p + 1).arg(pages));
    EXPECT_TRUE(byPage[p].contains(stamp)) << p << byPage[p].left(300).toStdString();
  }
  // The long form prints one compressibility line per component block, hence exactly 62.
  EXPECT_EQ(text.count("Коэффициент сжимаемости"), 62);
  // Helium's and neon's summation factors at 0 and 15 °C, in fixed notation.
  const QRegularExpression sums(R"(Коэффициент суммирования\s+0,0006\s+0,0002\s+0\b)");
  // The final `0\b` requires a plain zero as the third value, not a longer number that starts with
  // 0.
  EXPECT_EQ(text.count(sums), 2) << "helium and neon";
  // Catches any value printed in exponent form, such as `6e-04`.
  EXPECT_FALSE(text.contains(QRegularExpression(R"(\de[-+]\d)"))) << "no exponent form";
}

// Both forms with every component and the widest synonyms: nothing off the
// page, cut by its cell, broken inside a word or covering another text.
TEST(ReferenceReport, LaidOutCleanly) {
  // Methods 0 and 9 cover the long form and the short list.
  for (int method : {0, 9}) {
    PropertyReportInput in = ReferenceInput(method);
    for (int i = 0; i < 62; ++i)
      vestra::SetFieldText(in.synonyms[size_t(i)].data(), 25, vestra::ToCp1251("Синоним-компонента-длинный"));
    Request run(in, PrintOptions{});
    // `Prepare` lays the pages out again without any output; the label names the method in the
    // checker's failure messages.
    testsupport::ExpectLaidOutCleanly(run.report->Prepare(), "method " + std::to_string(method));
  }
}

// A shown request whose preparation takes long gets a progress window; a
// quick one and a hidden one never do.
TEST(PrintReports, ProgressWindowOnlyForAShownRequestThatTakesLong) {
  struct Case {
    const char* name;
    bool hidden;
    int sleepMs;  // per record band, each pass
    bool shown;
  } cases[] = {{"shown, slow", false, 12, true}, {"shown, quick", false, 0, false}, {"hidden, slow", true, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 60 records, each a band holding one 20-high row; with a 12 ms sleep per record band, a slow
    // pass lasts at least 720 ms.
    Report r(Doc(R"([{"type":"masterData","dataset":"Список","height":300,
        "objects":[{"name":"Row","width":300,"height":20,"text":"[Line#]"}]}])",
                 R"([{"name":"ListDataSet","userName":"Список","records":60}])"));
    bool seen = false;
    // The before-print hook runs during preparation, so it is the only place where a progress
    // window that is up while pages are being built can be observed.
    r.SetBeforePrint([&](ReportObject&) {
      if (c.sleepMs > 0) QThread::msleep(static_cast<unsigned long>(c.sleepMs));
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) seen = true;
    });
    PrintSession session;
    session.workReport = &r;
    session.options = ExportTo(1, TempDir() + "/progress.pdf");
    // Overrides the hidden default from `ExportTo` for each case.
    session.options.hidden = c.hidden;
    EXPECT_TRUE(PrintReports(session));
    EXPECT_EQ(seen, c.shown);
    // Whatever the case, no progress dialog may still be visible once `PrintReports` returns.
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible()) << "closed after preparation";
  }
}

// Writing an export file: a shown request whose writer takes longer than the
// progress window's minimum duration shows the window while the file is
// written (the table writer, the sheet writer); a quick writer and a hidden
// request never do. The window is gone when the export returns.
TEST(PrintReports, ProgressWindowWhileALongExportIsWritten) {
  struct Case {
    const char* name;
    int format;
    bool hidden;
    int writeMs;
    bool shown;
  } cases[] = {{"table, shown, slow", 6, false, 1500, true},
               {"sheet, shown, slow", 4, false, 1500, true},
               {"table, shown, quick", 6, false, 0, false},
               {"table, hidden, slow", 6, true, 1500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Report r(Doc(R"([{"type":"masterData","dataset":"Список","height":300,
        "objects":[{"name":"Row","width":300,"height":20,"text":"[Line#]"}]}])",
                 R"([{"name":"ListDataSet","userName":"Список","records":3}])"));
    PrintSession session;
    session.workReport = &r;
    // Every case writes to the same `.xls` path; both writers are replaced below, so the test
    // never depends on a real file.
    session.options = ExportTo(c.format, TempDir() + "/progress.xls");
    session.options.hidden = c.hidden;
    // Atomic because the writer's thread sets it while the timer callback reads it on the GUI
    // thread.
    std::atomic<bool> written{false};  // set by the writer's thread
    auto slowWrite = [&] {
      QThread::msleep(static_cast<unsigned long>(c.writeMs));
      written = true;
      return true;
    };
    // Both writers go through `slowWrite`, so the table and sheet cases differ only in which
    // writer the format selects.
    session.writers.table = [&](const QString&, QString*) { return slowWrite(); };
    session.writers.sheet = [&](const PreparedReport&, const QString&, QString*) { return slowWrite(); };
    // What the operator sees while the file is written.
    bool seen = false;
    // A QTimer fires only while the GUI event loop runs. `seen` can therefore become true only if
    // events are processed while the writer works.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "exportProgress" && w->isVisible() && !written) {
          seen = true;
          EXPECT_EQ(w->windowTitle(), QStringLiteral("Подготовка отчета"));
        }
    });
    // Samples every 50 ms; a 1500 ms writer gives the timer many chances to see the window.
    look.start(50);
    EXPECT_TRUE(PrintReports(session));
    look.stop();
    EXPECT_TRUE(written);
    EXPECT_EQ(seen, c.shown);
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible()) << "closed after the export";
  }
  // An error raised by the writer reaches the caller as it did before.
  PrintSession session;
  // An empty document with no datasets is enough, since the writer throws before any content
  // matters.
  Report r(Doc(R"([])", R"([])"));
  session.workReport = &r;
  session.options = ExportTo(6, TempDir() + "/progress.xls");
  session.options.hidden = false;
  session.writers.table = [](const QString&, QString*) -> bool { throw std::runtime_error("writer"); };
  // The exception must leave `PrintReports` as is, not be turned into a false return.
  EXPECT_THROW(PrintReports(session), std::runtime_error);
}

TEST(ReferenceReport, LongFormRowsCarryTheirOwnRecordsValues) {
  // Method 3 prints the long form, with one block per component.
  Request run(ReferenceInput(3), PrintOptions{});
  PreparedReport p = run.report->Prepare();
  // Collect each component block's name and its 20 °C and 25 °C calorific cells.
  std::vector<std::pair<QString, QStringList>> blocks;
  for (const PPage& page : p.pages) {
    for (const PItem& it : page.items) {
      // Each "NameMemo" starts a new block, and later value cells attach to the most recent one.
      // Cells seen before the first name are skipped by the `!blocks.empty()` checks.
      if (it.name == "NameMemo") blocks.push_back({it.Text(), {}});
      if (!blocks.empty() && it.name.startsWith("HighRowValue")) blocks.back().second << it.Text();
      if (!blocks.empty() && (it.name == "InRowValue3" || it.name == "SumRowValue3")) blocks.back().second << it.Text();
    }
  }
  ASSERT_EQ(blocks.size(), 62u);
  for (int i = 0; i < 62; ++i) {
    const TYPE_COMP_PROPERTY& c = vestra::kComponentTable[i];
    EXPECT_EQ(blocks[size_t(i)].first, Name(i));
    // The cells are compared in page order: two dashes, then the superior heat at the first three
    // stored temperatures, then at 25 °C, each formatted by `ShortestNumberText`. A cell taken
    // from the wrong record breaks the sequence.
    EXPECT_EQ(blocks[size_t(i)].second,
              (QStringList{"-", "-", ShortestNumberText(c.Temp[0].Hs), ShortestNumberText(c.Temp[1].Hs),
                           ShortestNumberText(c.Temp[2].Hs), ShortestNumberText(c.Hs25)}))
        << i;
  }
}

// The ODS export's heading cells as the preview shows them: grey and their
// text centred in height, in our file and in LibreOffice's reading of it
// (saved again as ODS); the list's cells stay white.
TEST(ReferenceReport, OdsHeadingCellsGreyAndCentredInHeight) {
  const QString dir = TempDir();
  const QString file = dir + "/library.ods";
  // Method 9 prints the short list, whose heading row holds "Название".
  Request run(ReferenceInput(9), ExportTo(5, file));
  ASSERT_TRUE(run.ok);
  // The table-cell properties of the style of the first cell holding `text`.
  const char* script =
      "import re,sys,zipfile\n"
      "x=zipfile.ZipFile(sys.argv[1]).read('content.xml').decode()\n"
      "m=re.search(r'<table:table-cell[^>]*table:style-name=\"([^\"]+)\"[^>]*>(?:<text:p>)?'+re.escape(sys.argv[2])+'<',x)\n"
      "s=m and re.search(r'<style:style style:name=\"'+re.escape(m.group(1))+r'\"[^>]*>.*?<style:table-cell-properties([^>]*)>',x)\n"
      "print(s.group(1) if s else 'none')\n";
  // The script finds the first table cell whose text starts with `text` and captures its style
  // name. It then prints the attributes of that style's table-cell-properties, or "none" if either
  // search fails.
  auto cellStyle = [&](const QString& ods, const QString& text) {
    return RunTool("python3", {"-c", script, ods, text}).trimmed();
  };
  const QString heading = cellStyle(file, "Название");
  EXPECT_TRUE(heading.contains(R"(fo:background-color="#ececec")")) << heading.toStdString();
  EXPECT_TRUE(heading.contains(R"(style:vertical-align="middle")")) << heading.toStdString();
  // The first synonym sits in a list row, whose cell style must carry no background at all.
  const QString row = cellStyle(file, "Метан ГПЗ");
  EXPECT_FALSE(row.contains("background-color")) << row.toStdString();

  // The copy keeps the base name inside `dir/again`, which the next line reads.
  ConvertWithLibreOffice(file, "ods", dir + "/again");
  const QString again = cellStyle(dir + "/again/library.ods", "Название");
  EXPECT_TRUE(again.contains(R"(fo:background-color="#ececec")")) << again.toStdString();
  EXPECT_TRUE(again.contains(R"(style:vertical-align="middle")")) << again.toStdString();
}

TEST(ReferenceReport, MethodNinePrintsOnlyTheNumberedShortList) {
  Request run(ReferenceInput(9), PrintOptions{});
  PreparedReport p = run.report->Prepare();
  QStringList rows, heads;
  for (const PPage& page : p.pages) {
    for (const PItem& it : page.items) {
      // The first short-list column holds the row number, so row i must read i + 1.
      if (it.name == "ShortValue0") rows << it.Text();
      if (it.name == "ShortHead0") heads << it.Text();
      // No long-form block may appear when only the short list is printed.
      EXPECT_NE(it.name, "NameMemo");
    }
  }
  ASSERT_EQ(rows.size(), 62);
  for (int i = 0; i < 62; ++i) EXPECT_EQ(rows[i], QString::number(i + 1));
  // One list header per prepared page.
  EXPECT_EQ(heads.size(), int(p.pages.size())) << "the list's header on every page";
}

TEST(ReferenceReport, CountsNamesAndSynonymsAtTheirEdges) {
  struct Case {
    int count;
    int printed;
  } cases[] = {{62, 62}, {3, 3}, {0, 0}, {63, 62}, {1000, 62}, {-5, 0}};
  for (const Case& c : cases) {
    PropertyReportInput in = ReferenceInput(9);
    in.countComp = c.count;
    // A name that fills its whole field, with no terminating zero.
    const std::string full = vestra::ToCp1251("Полнаядлинаназваниякомпо");  // 24 letters
    // Copies 25 bytes, the 24 letters plus "X", leaving the field with no terminating zero.
    // Reading back exactly "…X" shows the name is taken at field width, with nothing beyond it.
    std::memcpy(in.comps[1].Name, (full + "X").data(), 25);
    Request run(in, PrintOptions{});
    PreparedReport p = run.report->Prepare();
    QStringList names, synonyms;
    for (const PPage& page : p.pages) {
      for (const PItem& it : page.items) {
        if (it.name == "ShortValue1") names << it.Text();
        if (it.name == "ShortValue2") synonyms << it.Text();
      }
    }
    EXPECT_EQ(names.size(), c.printed) << c.count;
    // Three printed rows are needed before `names[1]` and `synonyms[1]` exist.
    if (c.printed >= 3) {
      EXPECT_EQ(names[1], "ПолнаядлинаназваниякомпоX");
      EXPECT_EQ(synonyms[0], "Метан ГПЗ");
      // Entry 1 has no synonym in `ReferenceInput`, so its cell is empty.
      EXPECT_EQ(synonyms[1], "");
    }
  }
}

TEST(ReferenceReport, HtmlRtfOdsAndOwnFileReadBack) {
  const QString dir = TempDir();
  const PropertyReportInput in = ReferenceInput(0);
  for (int format : {0, 2, 3, 5}) {
    // The extension comes from the format number; the empty entries at 1 and 4 are not used by
    // this loop.
    const QString file = dir + "/library." + QStringList{"fp3", "", "html", "rtf", "", "ods"}[format];
    Request run(in, ExportTo(format, file));
    ASSERT_TRUE(run.ok) << format;
  }
  // HTML through Python's parser.
  const QString html = RunTool("python3", {"-c",
      "import html.parser,sys\nclass P(html.parser.HTMLParser):\n def __init__(s):\n  super().__init__();s.t=[]\n"
      " def handle_data(s,d):\n  s.t.append(d)\np=P();p.feed(open(sys.argv[1],encoding='utf-8').read());print('\\n'.join(p.t))",
      dir + "/library.html"});
  // RTF is read back as plain text through unrtf, which does not depend on the report's own
  // reader.
  const QString rtf = UnrtfText(dir + "/library.rtf");
  // Both readings must hold every component name and methane's values at 20 °C and 25 °C.
  for (const QString& text : {html, rtf}) {
    for (int i = 0; i < 62; ++i) EXPECT_TRUE(text.contains(Name(i))) << i;
    EXPECT_TRUE(text.contains("891,09"));
    EXPECT_TRUE(text.contains("890,63"));
  }
  // ODS: LibreOffice converts the first sheet (page 1); methane's row of
  // superior calorific values is one row of cells.
  ConvertWithLibreOffice(dir + "/library.ods", "csv:Text - txt - csv (StarCalc):44,34,76,1", dir);
  // Prints each CSV row with its empty cells dropped and the rest joined by "|", so a row of cells
  // can be matched as one line.
  const QString csv = RunTool("python3", {"-c",
      "import csv,sys\nfor r in csv.reader(open(sys.argv[1],encoding='utf-8')):\n"
      "  c=[x for x in r if x]\n  print('|'.join(c)) if c else None", dir + "/library.csv"});
  const TYPE_COMP_PROPERTY& m = vestra::kComponentTable[0];
  // Methane is entry 0. Its row must read the label, then the values at the first two stored
  // temperatures, then 891,09 and 890,63, in that order.
  EXPECT_TRUE(csv.contains(QString("Теплота сгорания молярная высшая|%1|%2|891,09|890,63")
                               .arg(ShortestNumberText(m.Temp[0].Hs), ShortestNumberText(m.Temp[1].Hs))))
      << csv.toStdString();
  EXPECT_TRUE(csv.contains("Температура|0 град|15 град|20 град|25 град"));
  // Our own file loads back to the same pages as a fresh preparation.
  PreparedReport loaded;
  QString error;
  // The native fp3 file written by format 0.
  ASSERT_TRUE(LoadFp3File(dir + "/library.fp3", loaded, &error)) << error.toStdString();
  Request again(in, PrintOptions{});
  // The fixed clock set in `Request` makes a fresh preparation comparable page for page with the
  // saved one.
  EXPECT_TRUE(loaded == again.report->Prepare());
}

TEST(ReferenceReport, TitlePagesGoWhereTheirFormatAllows) {
  const QString dir = TempDir();
  const QString title = WriteTitleRtf(dir, R"({\rtf1\ansi\ansicpg1251 {\b \'d2\'c8\'d2\'d3\'cb}\par})");  // ТИТУЛ
  struct Case {
    int format;
    const char* ext;
    bool titled;
  } cases[] = {{1, "pdf", true}, {2, "html", false}, {3, "rtf", true}, {5, "ods", false}, {0, "fp3", true}};
  for (const Case& c : cases) {
    PrintOptions o = ExportTo(c.format, dir + "/out." + c.ext);
    o.titleRtf = true;
    o.titleRtfFile = title;
    Request run(ReferenceInput(0), o);
    ASSERT_TRUE(run.ok);
    // `session.titleRtf` holds the title file's contents, and stays empty for formats that print
    // no title.
    EXPECT_EQ(run.session.titleRtf.isEmpty(), !c.titled) << c.ext << ": the title file is read only where it prints";
    // The title band prints only while its dataset has one record, as `SetDataSetOn` sets it.
    EXPECT_EQ(run.report->FindDataset("TitlePrintDataSet")->recordCount, c.titled ? 1 : 0) << c.ext;
    EXPECT_TRUE(run.diagnostics.isEmpty());
  }
  // `-l 1` reads only the first page, where the title must come before the report heading.
  const QString pdf = RunTool("pdftotext", {"-l", "1", dir + "/out.pdf", "-"});
  EXPECT_TRUE(pdf.contains("ТИТУЛ"));
  EXPECT_LT(pdf.indexOf("ТИТУЛ"), pdf.indexOf("Справочные данные"));
}

TEST(ReferenceReport, MissingOrBrokenTitleLeavesAnEmptyBandAndNoBox) {
  const QString dir = TempDir();
  // Clears the recorded boxes so only boxes from this test count.
  vestra::LastMessageBoxes().clear();
  struct Case {
    const char* what;
    QByteArray content;  // empty: no file
    bool diagnosed;
  } cases[] = {{"missing", {}, false}, {"truncated", "{\\rtf1 {\\b TRUNCATED", true}, {"foreign", "PK\3\4 zip", true}};
  for (const Case& c : cases) {
    PrintOptions o = ExportTo(1, dir + "/out.pdf");
    o.hidden = false;  // even a shown request gets no box for a title page
    o.titleRtf = true;
    // The missing case points at a path that is never created.
    o.titleRtfFile = c.content.isEmpty() ? dir + "/no-such-title.rtf" : WriteTitleRtf(dir, c.content);
    Request run(ReferenceInput(0), o);
    ASSERT_TRUE(run.ok) << c.what;
    EXPECT_TRUE(vestra::LastMessageBoxes().empty()) << c.what;
    // A file that is absent gives no diagnostic. A file that exists but cannot be read as RTF
    // gives one "cannot open" text naming its path.
    EXPECT_EQ(run.diagnostics, c.diagnosed ? QStringList{"Невозможно открыть файл " + o.titleRtfFile} : QStringList{})
        << c.what;
    PreparedReport p = run.report->Prepare();
    // The title band is still prepared on page 1; only its rich content is empty.
    const PItem* rich = Item(p.pages[0], "Rich1");
    ASSERT_TRUE(rich) << "the title band still prints";
    EXPECT_TRUE(rich->rich.Empty());
    // Each case rewrites `out.pdf`, so this reads the current case's output.
    EXPECT_FALSE(RunTool("pdftotext", {dir + "/out.pdf", "-"}).contains("TRUNCATED"));
  }
}

TEST(ReferenceReport, TitleWrittenByLibreOfficeAppearsOnPageOne) {
  const QString dir = TempDir();
  QFile html(dir + "/title.html");
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  html.write(R"(<html><head><meta charset="utf-8"></head><body><p><b>Лаборатория химического анализа</b></p>
<table border="1"><tr><td>Заказчик</td><td>ООО «Север»</td></tr></table></body></html>)");
  html.close();
  // LibreOffice writes `title.rtf` next to the HTML, keeping the base name, which is the path
  // passed as the title file.
  ConvertWithLibreOffice(html.fileName(), "rtf:Rich Text Format", dir);
  PrintOptions o = ExportTo(1, dir + "/titled.pdf");
  o.titleRtf = true;
  o.titleRtfFile = dir + "/title.rtf";
  Request run(ReferenceInput(0), o);
  ASSERT_TRUE(run.ok);
  EXPECT_TRUE(run.diagnostics.isEmpty());
  // The title's paragraph and both table cells must reach page 1 as text.
  const QString page1 = RunTool("pdftotext", {"-l", "1", "-layout", dir + "/titled.pdf", "-"});
  EXPECT_TRUE(page1.contains("Лаборатория химического анализа")) << page1.toStdString();
  EXPECT_TRUE(page1.contains("Заказчик"));
  EXPECT_TRUE(page1.contains("ООО «Север»"));
  // The bold title is drawn in a bold face.
  EXPECT_TRUE(RunTool("pdffonts", {dir + "/titled.pdf"}).contains("Bold"));
}

// A title page of 1 MB in short formatting runs (over 100,000 runs, a few
// thousand paragraphs): read and prepared into pages in well under a second
// on a quiet machine (bench/report: BM_TitleOfShortRuns). The bound here, on
// the thread's processor time, is generous; laying a paragraph out again at
// every run took minutes.
TEST(ReferenceReport, LargeTitleOfShortRunsIsPreparedQuickly) {
  const QString dir = TempDir();
  // The font and colour tables give `\cf1` a colour entry to refer to; every run below uses this
  // single font.
  QByteArray rtf = R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Times New Roman;}}{\colortbl;\red200\green0\blue0;}\f0\fs20 )";
  int runs = 0;
  // Adds the five run kinds in rotation until the text reaches 1 MiB, ending a paragraph after
  // every 60th run.
  while (rtf.size() < (1 << 20)) {
    static const char* const kRuns[] = {R"({\b ab})", R"({\i cd})", R"({\cf1 ef})", R"({\ul gh})", "ij "};
    rtf += kRuns[runs % 5];
    if (++runs % 60 == 0) rtf += "\\par\n";
  }
  // Closes the last paragraph and the group, so the document is complete RTF.
  rtf += "\\par END}";
  const QString title = WriteTitleRtf(dir, rtf);
  // Default options with a title only; nothing is exported or printed.
  PrintOptions o;
  o.titleRtf = true;
  o.titleRtfFile = title;
  Request run(ReferenceInput(0), o);
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(run.diagnostics.isEmpty()) << run.diagnostics.join(' ').toStdString();
  // The processor time of this thread: what the work costs, whatever else
  // the machine is doing.
  const auto cpuMs = [] {
    // Counts only this thread's processor time. For example, 2 s and 500000000 ns give 2000 + 500
    // = 2500 ms.
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  // The timed part covers both reading the title and preparing all pages.
  const double start = cpuMs();
  RichDoc doc;
  QString error;
  // Reads the same text the session holds, giving the document each title piece is compared with.
  ASSERT_TRUE(ReadRtf(run.session.titleRtf, doc, &error)) << error.toStdString();
  const PreparedReport p = run.report->Prepare();
  const double ms = cpuMs() - start;
  EXPECT_LT(ms, 5000) << runs << " runs";
  EXPECT_GT(runs, 100000);
  // The title is the whole document, split over many pages.
  int titled = 0;
  for (const PPage& page : p.pages) {
    const PItem* rich = Item(page, "Rich1");
    // Pages without a title piece are skipped.
    if (rich == nullptr) continue;
    ++titled;
    EXPECT_TRUE(rich->rich == doc);
  }
  EXPECT_GT(titled, 10);
}

TEST(ReferenceReport, HiddenRequestPrintsWithNoWindow) {
  const QString dir = TempDir();
  EnsureApp();
  // A PDF printer stands in for a real device, so the printed pages can be read back as text.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir + "/printed.pdf");
  PrintOptions o;
  // A print request rather than an export.
  o.print = true;
  o.hidden = true;
  EnsureApp();
  vestra::LastMessageBoxes().clear();
  QString error;
  auto report = LoadCompPropertyReport(&error);
  ASSERT_TRUE(report);
  PrintSession s;
  s.options = o;
  s.workReport = report.get();
  s.printer = &printer;
  PropertyReport fill(*report, s, ReferenceInput(0));
  fill.FillPropertyReport();
  ASSERT_TRUE(PrintReports(s));
  // A hidden print must leave no top-level widget at all, whether a dialog, a progress window or a
  // box.
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  EXPECT_TRUE(vestra::LastMessageBoxes().empty());
  EXPECT_TRUE(RunTool("pdftotext", {dir + "/printed.pdf", "-"}).contains("891,09"));
}

TEST(ReferenceReport, FailedExportIsReportedByBoxOrDiagnostics) {
  // The folders in this path do not exist, so opening the export file fails.
  const QString bad = TempDir() + "/no/such/folder/library.pdf";
  for (bool hidden : {true, false}) {
    vestra::LastMessageBoxes().clear();
    // A shown request raises an error box, and the queued answer lets that box return instead of
    // waiting for a click.
    if (!hidden) vestra::AnswerNextMessageBox(QMessageBox::Ok);
    PrintOptions o = ExportTo(1, bad);
    o.hidden = hidden;
    Request run(ReferenceInput(0), o);
    EXPECT_FALSE(run.ok);
    const QString expected = "Ошибка записи файла " + bad;
    // A hidden request reports the failure only through diagnostics; a shown one only through one
    // error box with the same text.
    if (hidden) {
      EXPECT_EQ(run.diagnostics, QStringList{expected});
      EXPECT_TRUE(vestra::LastMessageBoxes().empty());
    } else {
      ASSERT_EQ(vestra::LastMessageBoxes().size(), 1u);
      EXPECT_EQ(vestra::LastMessageBoxes()[0].kind, vestra::BoxKind::Error);
      EXPECT_EQ(vestra::LastMessageBoxes()[0].text, expected);
    }
  }
}

TEST(PrintHelpers, XmlAddOnFollowsLinesAndLength) {
  PrintSession s;
  // The filler is CRLF followed by 64 spaces, 66 characters in all.
  const QString filler = "\r\n" + QString(64, ' ');
  struct Case {
    QString text;
    bool xml;
    bool filled;
  } cases[] = {
      {QString(100, 'a'), true, false}, {QString(101, 'a'), true, true}, {"one line", true, false},
      {"one\r\ntwo\r\nthree", true, true}, {"one\ntwo", true, true},     {QString(101, 'a'), false, false},
      {"one\r\ntwo\r\nthree", false, false}, {"", true, false},
      // A break at the very end starts no second line; one before the last
      // character does.
      {"verdict\r\n", true, false}, {"verdict\n", true, false}, {"verdict\r", true, false},
      {"verdict\r\n\r\n", true, true}, {"\r\n", true, false}, {"one\r\nt", true, true},
      {"one\rtwo", true, true}, {"one\r\ntwo\r\n", true, true},
  };
  for (const Case& c : cases) {
    s.xmlIsYes = c.xml;
    EXPECT_EQ(GetXMLAddOn(s, c.text), c.filled ? filler : QString()) << c.text.size() << " " << c.xml;
  }
  EXPECT_EQ(filler.size(), 66);
}

TEST(PrintHelpers, MonthNamesDatasetsAndEndTexts) {
  const char* months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                          "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  // Month names come in the genitive form, one per month; an invalid date gives an empty name.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(GetMonthRusName(QDate(2026, m, 28)), QString::fromUtf8(months[m - 1]));
  EXPECT_EQ(GetMonthRusName(QDate()), "");
  Dataset ds;
  ds.recordCount = 12;
  // Switching on sets the count to 1 whatever it was before, and switching off sets it to 0; a
  // null dataset is accepted without effect.
  SetDataSetOn(&ds, true);
  EXPECT_EQ(ds.recordCount, 1);
  SetDataSetOn(&ds, false);
  EXPECT_EQ(ds.recordCount, 0);
  SetDataSetOn(nullptr, true);
  PrintSession s;
  // Entries that are blank or hold only spaces are skipped. Each kept entry is decoded from CP1251
  // and followed by CRLF, so three empty entries give an empty text.
  FillEndGostCalc(s, {vestra::ToCp1251("Первое"), "   ", vestra::ToCp1251("Третье")});
  EXPECT_EQ(s.commonEndGostCalc, "Первое\r\nТретье\r\n");
  FillEndGostCalc(s, {"", "", ""});
  EXPECT_EQ(s.commonEndGostCalc, "");
}

TEST(PrintHelpers, MatrixModeRemovesHighlightAndKeepsFramesBlackOnWhite) {
  for (bool matrix : {false, true}) {
    Report r(Doc(R"([{"type":"band","height":20,"objects":[
        {"name":"V","width":100,"height":20,"text":"7,5","frame":"LTRB","frameColor":"#0000ff","fill":"#ffff00",
         "highlight":{"flag":"Out","fill":"#ff0000"}},
        {"name":"R","type":"rich","left":120,"width":100,"height":20,"fill":"#00ff00"}]}])"));
    // Sets the flag that switches the highlight on, so without matrix mode "V" is filled red.
    r.SetVariable("Out", "True");
    PrintSession s;
    s.matrixMode = matrix;
    // The matrix-mode rule is applied to each object just before it prints.
    r.SetBeforePrint([&](ReportObject& o) { ApplyMatrixMode(s, o); });
    PreparedReport p = r.Prepare();
    const PItem* v = Item(p.pages[0], "V");
    EXPECT_EQ(v->fill, matrix ? QColor(Qt::white) : QColor("#ff0000"));
    EXPECT_EQ(v->frameColor, matrix ? QColor(Qt::black) : QColor("#0000ff"));
    // "LTRB" is stored as 15, one bit per side, and matrix mode keeps it.
    EXPECT_EQ(v->frame, 15) << "frames stay as stored";
    // The rich object's fill is unchanged in both modes.
    EXPECT_EQ(Item(p.pages[0], "R")->fill, QColor("#00ff00")) << "only text memos change";
  }
}

TEST(ReferenceReport, ProgramWithoutADisplayWritesEveryFormat) {
  // A hidden request needs no display: the program picks the offscreen platform.
  const QString dir = TempDir();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With no display variables the program cannot reach a display server, so it must choose the
  // offscreen platform itself.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  for (const auto& [format, ext] : std::vector<std::pair<int, QString>>{{0, "fp3"}, {1, "pdf"}, {2, "html"},
                                                                          {3, "rtf"}, {5, "ods"}}) {
    QProcess p;
    p.setProcessEnvironment(env);
    // Arguments: output file, method 0, format number.
    p.start(VESTRA_BINARY_DIR "/bin/vestra_libraryreport", {dir + "/out." + ext, "0", QString::number(format)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << ext.toStdString() << p.readAllStandardError().toStdString();
    // A file over 1000 bytes shows that real content was written, not just an empty file.
    EXPECT_GT(QFileInfo(dir + "/out." + ext).size(), 1000) << ext.toStdString();
  }
  // A request that cannot write its file ends non-zero with the reason on stderr.
  QProcess p;
  p.setProcessEnvironment(env);
  // The folder is missing, so the write fails.
  p.start(VESTRA_BINARY_DIR "/bin/vestra_libraryreport", {dir + "/missing/out.pdf", "0", "1"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_NE(p.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Ошибка записи файла " + dir + "/missing/out.pdf"));
}

TEST(PrintHelpers, SheetAndTableFormatsGoToTheirWriters) {
  const QString dir = TempDir();
  struct Case {
    int format;
    bool prepared;
    const char* writer;  // "sheet", "table" or ""
  } cases[] = {{4, true, "sheet"}, {6, false, "table"}, {7, false, ""}, {-1, false, ""}};
  for (const Case& c : cases) {
    Request run(ReferenceInput(0), PrintOptions{});
    int moves = 0;
    Dataset* list = run.report->FindDataset("PropertyCompListDataSet");
    // Each move to the list's first record counts, so any count above zero shows that preparation
    // ran.
    list->onFirst = [&](Dataset&) { ++moves; };
    QString called;
    bool xmlDuringSheet = false;
    run.session.writers.sheet = [&](const PreparedReport& p, const QString& file, QString*) {
      called = "sheet";
      // Records whether XML mode is on while the sheet writer runs; only format 4 should see it
      // on.
      xmlDuringSheet = run.session.xmlIsYes;
      // The fake writers succeed only for an `.xls` name, and the sheet writer also needs prepared
      // pages.
      return !p.pages.empty() && file.endsWith(".xls");
    };
    run.session.writers.table = [&](const QString& file, QString*) {
      called = "table";
      return file.endsWith(".xls");
    };
    run.session.options = ExportTo(c.format, dir + "/out.xls");
    EXPECT_TRUE(PrintReports(run.session)) << c.format;
    EXPECT_EQ(called.toStdString(), c.writer) << c.format;
    EXPECT_EQ(moves > 0, c.prepared) << c.format;
    EXPECT_EQ(xmlDuringSheet, c.format == 4);
    // The fake writers write nothing, so a file here would mean the print layer wrote it itself.
    EXPECT_FALSE(QFileInfo::exists(dir + "/out.xls")) << "nothing written here by the layer itself";
  }
}
