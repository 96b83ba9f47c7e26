#include "printer/reports/printing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "common/regularfile.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "printer/export/export.h"
#include "printer/export/rtfreader.h"
#include "printer/report/lastwritten.h"
#include "printer/report/preview.h"
#include "printer/report/render.h"

namespace vestra::report {

void PrintSession::Diagnostic(const QString& text) const {
  if (diagnostic) {
    diagnostic(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

QByteArray LoadTitleEndRTF(PrintSession& s, int which) {
  const PrintOptions& o = s.options;
  const int f = o.exportFormat;
  const bool allowed = !(o.exportFile && (f == 2 || f == 4 || f == 5 || f == 6));
  const QString name = which == 0 ? o.titleRtfFile : o.endRtfFile;
  const bool show = (which == 0 ? o.titleRtf : o.endRtf) && allowed;
  if (s.workReport) {
    SetDataSetOn(s.workReport->FindDataset(which == 0 ? QStringLiteral("TitlePrintDataSet")
                                                      : QStringLiteral("EndPrintDataSet")),
                 show);
  }
  if (!show || name.isEmpty() || !QFileInfo::exists(name)) return {};
  // Opened without blocking: a FIFO or device under the page's name is
  // refused like a file that cannot be opened.
  std::string data;
  if (!ReadRegularFile(QFile::encodeName(name).toStdString(), data, static_cast<std::size_t>(kMaxRtfBytes))) {
    s.Diagnostic(QStringLiteral("Невозможно открыть файл ") + name);
    return {};
  }
  return QByteArray(data.data(), static_cast<qsizetype>(data.size())).trimmed();
}

namespace {

void LoadRich(PrintSession& s, ReportObject& o, const QByteArray& rtf, const QString& file, bool title) {
  o.rich = RichDoc{};
  if (rtf.isEmpty()) return;
  PrintSession::ParsedRtf& parsed = title ? s.titleParsed : s.endParsed;
  if (parsed.source != rtf || (!parsed.ok && parsed.source.isEmpty())) {
    parsed = PrintSession::ParsedRtf{rtf, {}, false};
    QString why;
    parsed.ok = ReadRtf(rtf, parsed.doc, &why);
    // An unreadable title leaves its page empty.
    if (!parsed.ok) s.Diagnostic(QStringLiteral("Невозможно открыть файл ") + file);
  }
  if (parsed.ok) o.rich = parsed.doc;
}

}  // namespace

void InsertRichText(PrintSession& s, ReportObject& o) {
  const PrintOptions& opt = s.options;
  const QString& n = o.name;
  const bool title = n == QLatin1String("Rich1") || n == QLatin1String("Rich3");
  const bool end = n == QLatin1String("Rich2") || n == QLatin1String("Rich4");
  if (title || end) {
    if (title ? opt.titleRtf : opt.endRtf) {
      LoadRich(s, o, title ? s.titleRtf : s.endRtf, title ? opt.titleRtfFile : opt.endRtfFile, title);
    } else {
      o.rich = RichDoc{};
      o.autoHeight = false;
    }
    return;
  }
  const bool title2 = n == QLatin1String("Rich5") || n == QLatin1String("Rich9");
  const bool end2 = n == QLatin1String("Rich6");
  if (title2 && opt.titleRtf && !s.titleRtf.isEmpty()) LoadRich(s, o, s.titleRtf, opt.titleRtfFile, true);
  if (end2 && opt.endRtf && !s.endRtf.isEmpty()) LoadRich(s, o, s.endRtf, opt.endRtfFile, false);
}

void ApplyMatrixMode(const PrintSession& s, ReportObject& o) {
  if (!s.matrixMode || o.kind != ObjectKind::Memo) return;
  o.fill = Qt::white;
  o.fillTo = Qt::transparent;
  o.frameColor = Qt::black;
  o.color = Qt::black;
  o.highlight.flag.clear();
}

QString GetXMLAddOn(const PrintSession& s, const QString& text) {
  if (!s.xmlIsYes) return {};
  // Several lines only when a line break (CR LF, CR or LF) comes before the
  // last character: a verdict that ends in CR LF is one line.
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace('\r', '\n');
  const qsizetype firstBreak = t.indexOf('\n');
  const bool severalLines = firstBreak >= 0 && firstBreak < t.size() - 1;
  if (severalLines || text.size() > 100) return QStringLiteral("\r\n") + QString(64, ' ');
  return {};
}

void ShowThroughVariable(Report& report, ReportObject& object, const char* variable, const QString& text) {
  report.SetValue(QLatin1String(variable), Value::Text(text));
  object.text = QLatin1Char('[') + QLatin1String(variable) + QLatin1Char(']');
}

void SetDataSetOn(Dataset* dataset, bool on) {
  if (dataset) dataset->recordCount = on ? 1 : 0;
}

QString GetMonthRusName(const QDate& date) {
  static const char* months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                 "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  const int m = date.isValid() ? date.month() : 0;
  return m >= 1 && m <= 12 ? QString::fromUtf8(months[m - 1]) : QString();
}

void FillEndGostCalc(PrintSession& s, const std::array<std::string, 3>& propMessages) {
  QString out;
  for (const std::string& m : propMessages) {
    const QString text = FromCp1251(m);
    if (!text.trimmed().isEmpty()) out += text + QStringLiteral("\r\n");
  }
  s.commonEndGostCalc = out;
}

namespace {

bool Failed(PrintSession& s, QWidget* parent, const QString& message) {
  if (s.options.hidden) {
    s.Diagnostic(message);
  } else {
    ShowMessageBox(parent, BoxKind::Error, message);
  }
  return false;
}

// The "Подготовка отчета" window of a shown request: modal, appearing only
// when the work takes longer than half a second, closed by its caller.
void SetUpProgressWindow(QProgressDialog& progress, const char* objectName) {
  progress.setObjectName(objectName);
  progress.setWindowTitle(QStringLiteral("Подготовка отчета"));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(kPrepareProgressDelayMs);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
}

}  // namespace

PreparedReport PrepareWorkReport(PrintSession& s, QWidget* parent) {
  Report& report = *s.workReport;
  if (s.options.hidden) return report.Prepare();
  // The progress window of a shown request appears only when preparation
  // takes longer than half a second; it follows the pages as they open.
  QProgressDialog progress(QStringLiteral("Подготовка отчета..."), QString(), 0, 0, parent);
  SetUpProgressWindow(progress, "prepareProgress");
  progress.setValue(0);
  report.SetProgress([&progress](int pages) {
    progress.setLabelText(QStringLiteral("Подготовка отчета: страница %1").arg(pages));
    progress.setValue(pages);
  });
  PreparedReport prepared = report.Prepare();
  report.SetProgress(nullptr);
  return prepared;
}

bool WriteExport(const PrintSession& s, const std::function<bool()>& write, QWidget* parent) {
  if (s.options.hidden) return write();
  // The file is written beside the window's event loop, so that the
  // progress window can appear when the writing takes longer than its
  // minimum duration; the writer touches nothing that the window uses.
  QProgressDialog progress(QStringLiteral("Подготовка отчета..."), QString(), 0, 0, parent);
  SetUpProgressWindow(progress, "exportProgress");
  progress.reset();  // shown by the timer below, not by the dialog's own
  QEventLoop loop;
  QTimer show;
  show.setSingleShot(true);
  QObject::connect(&show, &QTimer::timeout, &progress, [&progress] { progress.show(); });
  bool done = false;
  std::exception_ptr failure;  // raised by the writer: raised here, as without the thread
  std::thread writer([&] {
    try {
      done = write();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  show.start(kPrepareProgressDelayMs);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  writer.join();
  show.stop();
  progress.hide();
  if (failure) std::rethrow_exception(failure);
  return done;
}

QString PreviewStartFolder(const QString& exportFileName, const QString& reportsFolder) {
  QStringList candidates;
  const QFileInfo written(exportFileName);
  if (written.isAbsolute() && written.isFile()) candidates << written.absolutePath();
  if (!reportsFolder.isEmpty()) candidates << reportsFolder << QFileInfo(reportsFolder).absolutePath();
  for (const QString& folder : candidates)
    if (QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
  return QString();
}

bool PrintReports(PrintSession& s, QWidget* parent) {
  if (!s.workReport) return Failed(s, parent, QStringLiteral("Отчет не выбран"));
  const PrintOptions& o = s.options;
  s.titleRtf = LoadTitleEndRTF(s, 0);
  s.endRtf = LoadTitleEndRTF(s, 1);
  bool ok = true;
  if (o.print) {
    PreparedReport prepared = PrepareWorkReport(s, parent);
    std::unique_ptr<QPrinter> own;
    QPrinter* printer = s.printer;
    if (!printer) printer = (own = std::make_unique<QPrinter>(QPrinter::HighResolution)).get();
    QString why;
    if (!PrintPrepared(prepared, *printer, &why)) ok = Failed(s, parent, why);
  }
  if (o.preview && !o.hidden) {
    PreparedReport prepared = PrepareWorkReport(s, parent);
    PreviewOptions po;
    po.canPrint = o.printerIndex != -2;
    po.printer = s.printer;
    po.exportTo = ExportPrepared;
    po.load = LoadFp3File;
    // The preview looks for the recorded report itself at each dialog, so
    // that one removed since is not where a dialog opens; the request's
    // export name stands for it only before any report was recorded.
    const bool recorded = !LastWrittenReport(o.dataFolder, QString()).isEmpty();
    po.folder = PreviewStartFolder(recorded ? QString() : o.exportFileName, o.reportsFolder);
    po.dataFolder = o.dataFolder;
    ShowPreview(std::move(prepared), po, parent);
  }
  if (o.exportFile) {
    s.xmlIsYes = o.exportFormat == 4;
    QString why;
    const QString& file = o.exportFileName;
    bool done = false;
    if (o.exportFormat == 6) {
      done = s.writers.table ? WriteExport(s, [&] { return s.writers.table(file, &why); }, parent)
                             : (why = QStringLiteral("Ошибка записи файла ") + file, false);
    } else if (o.exportFormat >= 0 && o.exportFormat <= 5) {
      PreparedReport prepared = PrepareWorkReport(s, parent);
      if (o.exportFormat == 4) {
        done = s.writers.sheet ? WriteExport(s, [&] { return s.writers.sheet(prepared, file, &why); }, parent)
                               : (why = QStringLiteral("Ошибка записи файла ") + file, false);
      } else {
        done = WriteExport(s, [&] { return ExportPrepared(prepared, o.exportFormat, file, &why); }, parent);
      }
    } else {
      done = true;  // any other format writes nothing
    }
    if (!done) ok = Failed(s, parent, why);
    else if (o.exportFormat >= 0 && o.exportFormat <= 6) RecordWritten(o.dataFolder, file);
  }
  return ok;
}

}  // namespace vestra::report
