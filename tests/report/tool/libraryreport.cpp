// A small test program: the reference-data report of the built-in component
// table, from a request's options to a written file, as one process. Used by
// the end-to-end tests, the whole-process benchmark and the README picture.
//
//   vestra_libraryreport OUT.pdf [method] [format] [title.rtf]
//   vestra_libraryreport printer:NAME [method]   (prints without a dialog)
//   vestra_libraryreport preview [method]        (the modal preview window)
#include <QApplication>
#include <QPrinter>
#include <cstdio>
#include <string>

#include "calclib/core/comptable.h"
#include "common/fixedtext.h"
#include "desktop/display.h"
#include "desktop/text.h"
#include "printer/export/sheet.h"
#include "printer/reports/referencereport.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [method] [format] [title.rtf]\n", argv[0]);
    return 2;
  }
  if (std::string(argv[1]) != "preview") vestra::UseOffscreenPlatformWithoutDisplay();
  QApplication app(argc, argv);
  using namespace vestra::report;
  PropertyReportInput in;
  vestra::SetFieldText(in.versionProgram, "1.2.10");
  in.countComp = 62;
  for (int i = 0; i < 62; ++i) in.comps[size_t(i)] = vestra::kComponentTable[i];
  vestra::SetFieldText(in.synonyms[0].data(), 25, vestra::ToCp1251(QStringLiteral("Метан ГПЗ")));
  in.method = argc > 2 ? std::atoi(argv[2]) : 0;
  PrintSession s;
  const QString out = QString::fromLocal8Bit(argv[1]);
  QPrinter printer(QPrinter::HighResolution);
  if (out.startsWith(QLatin1String("printer:"))) {
    printer.setPrinterName(out.mid(8));
    printer.setDocName(QStringLiteral("vestra-library"));
    s.printer = &printer;
    s.options.print = true;
  }
  s.options.preview = out == QLatin1String("preview");
  s.options.exportFile = !s.options.print && !s.options.preview;
  s.options.exportFormat = argc > 3 ? std::atoi(argv[3]) : 1;
  s.options.exportFileName = QString::fromLocal8Bit(argv[1]);
  s.options.hidden = !s.options.preview;
  s.writers.sheet = ExportSheet;
  if (argc > 4) {
    s.options.titleRtf = true;
    s.options.titleRtfFile = QString::fromLocal8Bit(argv[4]);
  }
  QString error;
  auto report = LoadCompPropertyReport(&error);
  if (!report) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 1;
  }
  s.workReport = report.get();
  PropertyReport fill(*report, s, in);
  fill.FillPropertyReport();
  return PrintReports(s) ? 0 : 1;
}
