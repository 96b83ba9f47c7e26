// Printing through a real CUPS scheduler onto a queue of Debian's cups-pdf
// driver, which writes what it prints as a PDF file (the private scheduler
// of support/privatecups.h; without root, cupsd or cups-pdf the test is
// skipped).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

#include "report/support.h"
#include "support/privatecups.h"

using namespace vestra::test;

TEST(CupsPrinting, ReferenceReportPrintsOnACupsPdfQueueWithoutADialog) {
  const std::string why = PrivateCups::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << cups.Why();
  const QString dir = TempDir();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // CUPS_SERVER: the private scheduler
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  auto run = [&](const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return p.exitCode();
  };
  ASSERT_TRUE(cups.AddPdfQueue("VestraPDF"));
  ASSERT_EQ(run(VESTRA_BINARY_DIR "/bin/vestra_libraryreport", {"printer:VestraPDF", "0"}), 0);
  EXPECT_TRUE(cups.WaitIdle(30));
  const std::vector<std::string> pdfs = PrivateCups::Pdfs(cups.PdfFolder("VestraPDF"), 30);
  ASSERT_EQ(pdfs.size(), 1u) << "no PDF from the cups-pdf queue";
  const QString printed = QString::fromStdString(pdfs[0]);
  // The same report straight to PDF, for the page count.
  ASSERT_EQ(run(VESTRA_BINARY_DIR "/bin/vestra_libraryreport", {dir + "/direct.pdf", "0"}), 0);
  auto pages = [](const QString& file) {
    const QString info = RunTool("pdfinfo", {file});
    for (const QString& line : info.split('\n'))
      if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
  };
  EXPECT_EQ(pages(printed), pages(dir + "/direct.pdf"));
  // cups-pdf prints through PostScript and ghostscript, which redraws the
  // embedded glyph subsets as Type 3 glyphs without a text mapping, so
  // pdftotext reads nothing from its files (our own PDF keeps the text; the
  // other tests read it). The printed first page is compared as a picture
  // with the direct one: the same share of ink on the page.
  auto ink = [&](const QString& pdf) {
    RunTool("pdftoppm", {"-r", "40", "-f", "1", "-l", "1", "-gray", "-png", pdf, dir + "/ink"});
    QImage img(dir + "/ink-01.png");
    if (img.isNull()) img = QImage(dir + "/ink-1.png");
    double dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    return img.isNull() ? 0.0 : dark / (img.width() * img.height());
  };
  const double printedInk = ink(printed), directInk = ink(dir + "/direct.pdf");
  EXPECT_GT(directInk, 0.01);
  EXPECT_NEAR(printedInk, directInk, directInk * 0.3);
}
