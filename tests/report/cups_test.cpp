// Printing through a real CUPS scheduler onto a queue of Debian's cups-pdf
// driver, which writes what it prints as a PDF file. The scheduler runs
// from a private configuration in a temporary folder; it needs root (its
// filters run as the "lp" user). Without them the test is skipped.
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

using namespace vestra::test;

namespace {

bool Write(const QString& file, const QString& text) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
}

}  // namespace

TEST(CupsPrinting, ReferenceReportPrintsOnACupsPdfQueueWithoutADialog) {
  const QString ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
  if (getuid() != 0 || !QFileInfo::exists("/usr/sbin/cupsd") || !QFileInfo::exists(ppd) ||
      !QFileInfo::exists("/usr/lib/cups/backend/cups-pdf"))
    GTEST_SKIP() << "needs root, cupsd and printer-driver-cups-pdf";
  const QString dir = TempDir();
  for (const char* sub : {"spool", "cache", "state", "log", "tmp"}) QDir(dir).mkpath(sub);
  QFile::setPermissions(dir + "/tmp", QFileDevice::Permissions(0x7777));
  const QString socket = dir + "/cups.sock";
  ASSERT_TRUE(Write(dir + "/cupsd.conf", "Listen " + socket + "\nLogLevel warn\nWebInterface No\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"));
  ASSERT_TRUE(Write(dir + "/cups-files.conf",
                    QString("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                            "TempDir %1/tmp\nErrorLog %1/log/error_log\nServerBin /usr/lib/cups\n"
                            "DataDir /usr/share/cups\nUser lp\nGroup lp\n").arg(dir)));
  QProcess cupsd;
  cupsd.start("/usr/sbin/cupsd", {"-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
  ASSERT_TRUE(cupsd.waitForStarted());
  for (int i = 0; i < 50 && !QFileInfo::exists(socket); ++i) QThread::msleep(100);
  if (!QFileInfo::exists(socket)) GTEST_SKIP() << "cupsd did not start: " << cupsd.readAllStandardError().toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CUPS_SERVER", socket);
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  auto run = [&](const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return p.exitCode();
  };
  ASSERT_EQ(run("lpadmin", {"-p", "VestraPDF", "-v", "cups-pdf:/", "-P", ppd, "-E"}), 0);
  // cups-pdf writes into the PDF folder of the job's user.
  const QString out = QString::fromLocal8Bit(getpwuid(getuid())->pw_dir) + "/PDF";
  const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
  ASSERT_EQ(run(VESTRA_BINARY_DIR "/bin/vestra_libraryreport", {"printer:VestraPDF", "0"}), 0);
  // The job is done when the queue is empty.
  for (int i = 0; i < 300; ++i) {
    QProcess lpstat;
    lpstat.setProcessEnvironment(env);
    lpstat.start("lpstat", {"-o"});
    lpstat.waitForFinished(10000);
    if (lpstat.readAllStandardOutput().trimmed().isEmpty()) break;
    QThread::msleep(100);
  }
  QString printed;
  for (int i = 0; i < 300 && printed.isEmpty(); ++i) {
    for (const QFileInfo& f : QDir(out).entryInfoList({"vestra-library*.pdf"}, QDir::Files, QDir::Time)) {
      if (f.lastModified() >= start && f.size() > 0) printed = f.filePath();
    }
    QThread::msleep(100);
  }
  cupsd.terminate();
  cupsd.waitForFinished(5000);
  ASSERT_FALSE(printed.isEmpty()) << "no PDF from the cups-pdf queue in " << out.toStdString();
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
  if (!HasFailure()) QFile::remove(printed);
}
