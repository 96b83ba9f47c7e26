// Report layer benchmarks: preparation of a 100-line table report, and the
// reference-data report from request to PDF written as a whole process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "calclib/core/comptable.h"
#include "common/fixedtext.h"
#include "printer/export/export.h"
#include "printer/export/rtfreader.h"
#include "printer/report/richtext.h"
#include "printer/report/report.h"
#include "printer/reports/referencereport.h"

namespace {

// QApplication keeps a reference to argc and uses argv after construction, so both are static. The
// offscreen platform is set before the application exists, so no display is needed. The
// application is created once per process and never deleted.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vestra_report_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

// Builds a table of one header row and 100 body rows. Row i's cells refer to variables Name i and
// Value i, and to flag F i, which the benchmark fills in.
vestra::report::Template TableTemplate() {
  QString rows = R"({"name":"Head","height":22,"cells":[{"name":"H1","width":60,"text":"№","frame":"LTRB"},
      {"name":"H2","left":60,"width":300,"text":"Название","frame":"LTRB"},
      {"name":"H3","left":360,"width":150,"text":"Значение","frame":"LTRB"}]})";
  for (int i = 0; i < 100; ++i)
    rows += QString(R"(,{"name":"R%1","height":20,"cells":[{"name":"N%1","width":60,"text":"%1","frame":"LTRB"},
        {"name":"C%1","left":60,"width":300,"text":"[Name%1]","frame":"LTRB","autoHeight":true},
        {"name":"V%1","left":360,"width":150,"text":"[Value%1]","frame":"LTRB","highlight":{"flag":"F%1"}}]})")
                .arg(i);
  // The page header shows page and total pages, and the table repeats its one header row on each
  // new page.
  QString json = QString(R"({"format":"vestra-report-template/1","name":"Bench","pages":[{"name":"P","margins":[10,10,10,10],
      "bands":[{"type":"pageHeader","height":20,"objects":[{"name":"PH","width":300,"height":20,"text":"[Page#]/[TotalPages#]"}]},
      {"type":"table","name":"T","headerRows":1,"repeatOnNewPage":true,"rows":[%1]}]}]})").arg(rows);
  vestra::report::Template t;
  vestra::report::LoadTemplate(json.toUtf8(), t, nullptr);
  return t;
}

void BM_PrepareHundredLineTable(benchmark::State& state) {
  EnsureApp();
  // The template is loaded and all 300 variables are set once, outside the loop, so only Prepare
  // is timed.
  vestra::report::Report report(TableTemplate());
  for (int i = 0; i < 100; ++i) {
    report.SetVariable(QString("Name%1").arg(i), QString("'Компонент номер %1'").arg(i));
    report.SetValue(QString("Value%1").arg(i), vestra::report::Value::Number(891.09 + i));
    // Only rows 0, 7, …, 98 get "True": 15 of the 100 flags.
    report.SetVariable(QString("F%1").arg(i), i % 7 ? "False" : "True");
  }
  for (auto _ : state) {
    auto prepared = report.Prepare();
    benchmark::DoNotOptimize(prepared.pages.size());
  }
}
BENCHMARK(BM_PrepareHundredLineTable)->Unit(benchmark::kMillisecond);

// A title page of short formatting runs (argument: its size in KB): read,
// laid out, measured and cut at every page as preparation does it.
QByteArray TitleOfShortRuns(int kilobytes) {
  // Colour entry 1 is the one the \cf1 run uses.
  QByteArray rtf = R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Times New Roman;}}{\colortbl;\red200\green0\blue0;}\f0\fs20 )";
  static const char* const kRuns[] = {R"({\b ab})", R"({\i cd})", R"({\cf1 ef})", R"({\ul gh})", "ij "};
  // The five runs are appended in turn until the text reaches the requested size, with a paragraph
  // break after every 60 runs. For argument 50 the loop stops at 51,200 bytes or more, before the
  // closing brace is added.
  for (int runs = 0; rtf.size() < kilobytes * 1024;) {
    rtf += kRuns[runs % 5];
    if (++runs % 60 == 0) rtf += "\\par\n";
  }
  return rtf + "}";
}

void BM_TitleOfShortRuns(benchmark::State& state) {
  EnsureApp();
  const QByteArray rtf = TitleOfShortRuns(static_cast<int>(state.range(0)));
  constexpr double kWidth = 700, kPage = 1000;
  int round = 0;
  for (auto _ : state) {
    vestra::report::RichDoc doc;
    vestra::report::ReadRtf(rtf, doc, nullptr);
    // Another document each round: nothing laid out before is used again.
    doc.blocks.front().paragraph.runs.front().text += QString::number(++round);
    const double height = vestra::report::RichDocHeight(doc, kWidth);
    double cut = 0;
    // Each target is one page below the previous cut, and the loop ends once a target reaches the
    // document's height. For example, with a height of 2,500 the first target is 1,000; if the cut
    // is 990, the next target is 1,990.
    for (double y = kPage; y < height; y = cut + kPage) cut = vestra::report::RichLineBreakAtOrBefore(doc, kWidth, y);
    benchmark::DoNotOptimize(cut);
  }
}
// The document is measured at 50 KB and at 1 MB.
BENCHMARK(BM_TitleOfShortRuns)->Arg(50)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same work inside one process: fill, two-pass preparation and PDF.
void BM_ReferenceReportToPdfInProcess(benchmark::State& state) {
  EnsureApp();
  using namespace vestra::report;
  PropertyReportInput in;
  in.countComp = 62;
  // The first 62 entries of the component table become the report's input.
  for (int i = 0; i < 62; ++i) in.comps[size_t(i)] = vestra::kComponentTable[i];
  // The folder and everything written into it are removed when dir leaves scope; each iteration
  // overwrites the same file.
  QTemporaryDir dir;
  for (auto _ : state) {
    // The report is loaded anew each round, so the load is inside the timed work.
    auto report = LoadCompPropertyReport(nullptr);
    PrintSession s;
    s.workReport = report.get();
    s.options.exportFile = true;
    s.options.exportFormat = 1;
    s.options.exportFileName = dir.path() + "/library.pdf";
    PropertyReport fill(*report, s, in);
    fill.FillPropertyReport();
    if (!PrintReports(s)) state.SkipWithError("export failed");
  }
}
BENCHMARK(BM_ReferenceReportToPdfInProcess)->Unit(benchmark::kMillisecond);

// The work runs in a child process, so UseRealTime measures the wall time rather than this
// process's own CPU time. Each run waits at most 60 seconds for the program to finish.
void BM_ReferenceReportToPdfProcess(benchmark::State& state) {
  QTemporaryDir dir;
  const QString program = VESTRA_BINARY_DIR "/bin/vestra_libraryreport";
  for (auto _ : state) {
    QProcess p;
    p.start(program, {dir.path() + "/library.pdf", "0", "1"});
    p.waitForFinished(60000);
    if (p.exitCode() != 0) state.SkipWithError("the report program failed");
  }
}
BENCHMARK(BM_ReferenceReportToPdfProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Initialize consumes the benchmark flags from argc and argv before the registered benchmarks
  // run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
