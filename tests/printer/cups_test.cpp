// Both programs' printer order against a real CUPS scheduler of the test's
// own (a private cupsd on a socket in a temporary folder, two file queues),
// where cupsd can run here.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "printers/printers.h"
#include "printer/handover/printersetup.h"
#include "printer/handover/qprinterdata.h"
#include "support/qtapp.h"
#include "support/tempfolder.h"

using namespace vestra;

namespace {

// Runs a program found on PATH and waits for it. A child that cannot exec exits 127, and a run
// ended by a signal gives -1.
int RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds a CUPS configuration inside a temporary folder and starts cupsd in the foreground on a
// local socket. It points CUPS_SERVER at that socket, so this process and the lpadmin runs it
// starts use that scheduler alone. folder_ is declared first, so it is removed only after the
// destructor has stopped cupsd.
class PrivateCups {
 public:
  PrivateCups() {
    const std::string root = folder_.Folder();
    for (const char* d : {"spool", "cache", "state", "log", "run"}) ::mkdir((root + d).c_str(), 0777);
    ::chmod(folder_.Folder().c_str(), 0755);
    socket_ = root + "run/cups.sock";
    // Access is allowed to all at / and /admin so lpadmin can add queues without authentication.
    std::ofstream(root + "cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\n"
                                       << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                       << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(root + "cups-files.conf")
        << "ServerRoot " << root << "\nRequestRoot " << root << "spool\nCacheDir " << root << "cache\n"
        << "StateDir " << root << "state\nErrorLog " << root << "log/error_log\nAccessLog " << root
        << "log/access_log\nPageLog " << root << "log/page_log\nTempDir " << root << "spool\n"
        << (::geteuid() == 0 ? "User lp\nGroup lp\n" : "") << "Sandboxing relaxed\nFileDevice Yes\n";
    // The folders are opened up again after mkdir, whose mode the umask may narrow, so cupsd can
    // write there whichever user it runs as.
    for (const char* d : {"spool", "cache", "state", "log", "run"}) ::chmod((root + d).c_str(), 0777);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("cupsd", "cupsd", "-f", "-c", (root + "cupsd.conf").c_str(), "-s",
               (root + "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits up to 500 times 10 ms for the socket to appear; if it never does, the test skips
    // rather than fails.
    for (int i = 0; i < 500 && ::access(socket_.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    running_ = ::access(socket_.c_str(), F_OK) == 0;
    if (running_) ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  }
  ~PrivateCups() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("CUPS_SERVER");
  }
  bool Running() const { return running_; }

 private:
  TempFolder folder_;
  std::string socket_;
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace

TEST(CupsPrinters, BothProgramsMeanTheSamePrinterByItsIndex) {
  PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << "cupsd cannot run here";
  // Office gets landscape (4), long-edge duplex, two copies and A4 as queue defaults; Lab gets
  // only A3.
  ASSERT_EQ(RunCommand({"lpadmin", "-p", "Office", "-v", "file:///dev/null", "-E", "-o",
                        "orientation-requested-default=4", "-o", "sides-default=two-sided-long-edge", "-o",
                        "copies-default=2", "-o", "media-default=iso_a4_210x297mm"}),
            0);
  ASSERT_EQ(RunCommand({"lpadmin", "-p", "Lab", "-v", "file:///dev/null", "-E", "-o",
                        "media-default=iso_a3_297x420mm"}),
            0);
  ASSERT_EQ(RunCommand({"lpadmin", "-d", "Office"}), 0);

  // The list comes back ordered by name with Lab first, which lets both programs mean the same
  // printer by index.
  const std::vector<SystemPrinter> printers = SystemPrinters();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "Lab");
  EXPECT_EQ(printers[1].name, "Office");
  EXPECT_TRUE(printers[1].isDefault);
  PaperSize lab;
  ASSERT_TRUE(PaperFromMedia(printers[0].media, lab)) << printers[0].media;
  EXPECT_EQ(lab.code, kDmPaperA3);

  // The main program's record names the default; the printing program picks
  // the printer of that index from the same order.
  const INFORM_PRINTER_DATA record = BuildPrinterRecord(printers, 0);
  // The default printer's queue defaults reach the record: index 1, landscape, A4, two copies, and
  // long-edge duplex as kDmDuplexVertical.
  EXPECT_EQ(+record.iPrinterIndex, 1);
  EXPECT_EQ(+record.bLandscape, 1);
  EXPECT_EQ(+record.dmPaperSize, kDmPaperA4);
  EXPECT_EQ(+record.dmCopies, 2);
  EXPECT_EQ(+record.dmDuplex, kDmDuplexVertical);
  const PrinterSetup setup = MakePrinterSetup(record, SystemPrinters());
  EXPECT_EQ(setup.printerName, "Office");

  // QPrinter needs a Qt application object before it is made.
  testsupport::EnsureQtApp();
  QPrinter printer(QPrinter::HighResolution);
  INFORM_PRINTER_DATA labRecord = record;
  labRecord.iPrinterIndex = 0;
  labRecord.dmPaperSize = kDmPaperA3;
  labRecord.dmCopies = 2;
  ApplyPrinterSetup(MakePrinterSetup(labRecord, SystemPrinters()), printer);
  EXPECT_EQ(printer.printerName(), QStringLiteral("Lab"));
  EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A3);
  EXPECT_EQ(printer.copyCount(), 2);

  QPrinter other(QPrinter::HighResolution);
  // An index outside 0 and 1 returns false and leaves the printer already chosen as it was.
  EXPECT_TRUE(SelectPrinter(1, other));
  EXPECT_EQ(other.printerName(), QStringLiteral("Office"));
  EXPECT_FALSE(SelectPrinter(2, other));
  EXPECT_FALSE(SelectPrinter(-1, other));
  EXPECT_EQ(other.printerName(), QStringLiteral("Office"));
}
