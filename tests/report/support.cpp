/*
 * Helpers for the report tests. They build one-page templates from JSON band and dataset arrays
 * and read the text items or named items back from prepared pages. They make sure an offscreen Qt
 * application exists, run external tools (unrtf, python3, LibreOffice) and decode their output.
 * They also build one fixed sample report through Doc. Doc and SampleReport need a QApplication,
 * which EnsureApp creates once and never destroys.
 */
#include "report/support.h"

#include <QApplication>
#include <algorithm>
#include <stdexcept>

namespace vestra::test {

report::Template Doc(const QString& bands, const QString& datasets) {
  EnsureApp();
  // The two-argument arg fills %1 with bands and %2 with datasets in one pass, so a "%" inside the
  // bands JSON is not substituted again.
  QString json = QString(R"({"format":"vestra-report-template/1","name":"T","datasets":%2,
      "pages":[{"name":"P","margins":[10,10,10,10],"bands":%1}]})").arg(bands, datasets);
  report::Template t;
  QString error;
  // A template that fails to load throws with the loader's message, so the test stops with the
  // reason.
  if (!report::LoadTemplate(json.toUtf8(), t, &error)) throw std::runtime_error(error.toStdString());
  return t;
}

QStringList TextsOf(const report::PPage& page) {
  std::vector<const report::PItem*> items;
  for (const report::PItem& it : page.items) {
    if (it.kind == report::ItemKind::Text && !it.lines.isEmpty()) items.push_back(&it);
  }
  // Tops closer than 0.5 count as one line and are ordered by left, so tops 10.0 and 10.3 sort by
  // x, while 10.0 and 11.0 sort by y; stable_sort keeps item order for equal lefts.
  std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
    if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
    return a->rect.left() < b->rect.left();
  });
  QStringList out;
  for (auto* it : items) out << it->Text();
  return out;
}

// Returns the first item with that name, or nullptr; the pointer is valid only while the page
// lives.
const report::PItem* Item(const report::PPage& page, const QString& name) {
  for (const report::PItem& it : page.items) {
    if (it.name == name) return &it;
  }
  return nullptr;
}

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  // These are static because QApplication keeps referring to argc and argv after construction.
  static int argc = 1;
  static char name[] = "tests_report";
  static char* argv[] = {name, nullptr};
  // Set before QApplication exists, so the tests need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

}  // namespace vestra::test

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "printer/report/report.h"

namespace vestra::test {

QString RunTool(const QString& program, const QStringList& args, int* exitCode) {
  QProcess p;
  p.start(program, args);
  bool ok = p.waitForFinished(120000);
  if (exitCode) *exitCode = p.exitCode();
  // When the caller asks for the exit code, a non-zero exit is left for the caller to judge; only
  // a start failure or a 120-second timeout then counts as failure.
  if (!ok || (!exitCode && p.exitCode() != 0)) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

report::PreparedReport SampleReport() {
  QString rows = R"({"name":"Head","height":22,"cells":[
      {"name":"H1","width":200,"text":"Компонент","frame":"LTRB","font":{"style":"b"}},
      {"name":"H2","left":200,"width":150,"text":"Значение","frame":"LTRB","align":"center","font":{"style":"b"}}]})";
  const char* names[] = {"Метан", "Этан", "Пропан"};
  for (int i = 0; i < 3; ++i)
    rows += QString(R"(,{"name":"R%1","height":20,"cells":[
        {"name":"N%1","width":200,"text":"%2","frame":"LTRB"},
        {"name":"V%1","left":200,"width":150,"text":"[V%1]","frame":"LTRB","align":"right",
         "highlight":{"flag":"F%1","fill":"#ff8080"}}]})").arg(i).arg(names[i]);
  report::Report r(Doc(QString(R"([
      {"type":"reportTitle","height":30,"objects":[{"name":"Title","width":600,"height":30,
        "text":"Справочные данные «тест»","font":{"name":"Times New Roman","size":14,"style":"b"}}]},
      {"type":"table","name":"T","headerRows":1,"rows":[%1]},
      {"type":"band","height":40,"objects":[{"name":"Rich","type":"rich","width":500,"height":10,"autoHeight":true}]},
      {"type":"band","height":20,"startNewPage":true,"objects":[{"name":"Last","width":300,"height":20,
        "text":"Оператор: [Man]"}]}])").arg(rows)));
  r.SetValue("V0", report::Value::Number(891.09));
  r.SetValue("V1", report::Value::Number(1560.69));
  r.SetValue("V2", report::Value::Number(2221.1));
  r.SetVariable("F1", "True");
  r.SetVariable("Man", "'Иванов И.И.'");
  report::RichDoc doc;
  report::RichBlock b;
  b.paragraph.runs.push_back({QString::fromUtf8("Жирный заголовок"), "Arial", 12, true, false, false, Qt::black});
  doc.blocks.push_back(b);
  r.FindObject("Rich")->rich = doc;
  return r.Prepare();
}

QString TempDir() {
  // The directories are kept until the process exits, since a destroyed QTemporaryDir removes its
  // folder.
  static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
  dirs.push_back(std::make_unique<QTemporaryDir>());
  return dirs.back()->path();
}

}  // namespace vestra::test

namespace vestra::test {

QString UnrtfText(const QString& file) {
  QString html = RunTool("unrtf", {"--html", file});
  QProcess py;
  py.start("python3", {"-c",
      "import html,re,sys\ns=sys.stdin.read()\ns=re.sub(r'<br>|</p>|</td>|</tr>','\\n',s)\n"
      "s=re.sub(r'<!--.*?-->|<[^>]+>','',s,flags=re.S)\nsys.stdout.write(html.unescape(s))"});
  py.write(html.toUtf8());
  // Closing stdin gives the script end of input, so sys.stdin.read returns.
  py.closeWriteChannel();
  py.waitForFinished(60000);
  return QString::fromUtf8(py.readAllStandardOutput());
}

}  // namespace vestra::test

#include "support/libreoffice.h"

namespace vestra::test {

void ConvertWithLibreOffice(const QString& input, const QString& filter, const QString& outdir) {
  const testsupport::LibreOfficeTurn turn;
  QDir().mkpath(outdir);
  // For "xlsx:Calc MS Excel 2007 XML" the extension is "xlsx".
  const QString ext = filter.section(':', 0, 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Output names can hold Cyrillic sheet names: LibreOffice needs a UTF-8 locale.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    // Each output folder gets its own LibreOffice profile under it.
    p.start("soffice", {"-env:UserInstallation=file://" + outdir + "/lo-profile", "--headless", "--convert-to", filter,
                        "--outdir", outdir, input});
    EXPECT_TRUE(p.waitForFinished(120000)) << "LibreOffice did not finish";
    // Any file with that extension in outdir ends the retries, including one left there earlier.
    if (!QDir(outdir).entryList({"*." + ext}, QDir::Files).isEmpty()) break;
  }
}

}  // namespace vestra::test
