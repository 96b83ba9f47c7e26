// "Настройка печати..." takes effect: on a private CUPS scheduler with two
// queues, the second one chosen in the set-up dialog is named by the printer
// record the printing program receives, and a print through the real
// printing program lands on that queue. The dialog's own choice of paper,
// orientation, copies and duplex is read into the kept set-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/channel/memoryworker.h"
#include "common/printrequest.h"
#include "desktop/messagebox.h"
#include "shell/core/printhandover.h"
#include "shell/core/windowtexts.h"
#include "shell/window/printersetup.h"
#include "support/privatecups.h"
#include "window/windowfixture.h"

using namespace vestra;

namespace {

// Handles the window's events until `done` holds, at most `seconds`.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

bool RequestTaken() {
  TMemoryWorker* w = MainMemoryWorker();
  if (w == nullptr) return true;
  w->ReadConfig();
  return w->Config.ProtocolReady == 0 && w->Config.PrinterDataReady == 0;
}

class PrinterSetupTest : public windowtest::WindowTest {};

}  // namespace

// The set-up's reading of a printer: paper by code or size and orientation
// (a file printer keeps one copy and no duplex; the copies are read in the
// dialog's test below).
TEST(PrinterSetupChoice, ReadFromThePrinter) {
  struct Row {
    QPageSize size;
    QPageLayout::Orientation orientation;
    QPrinter::DuplexMode duplex;
    PrinterChoice want;
  };
  const Row rows[] = {
      {QPageSize(QPageSize::A4), QPageLayout::Portrait, QPrinter::DuplexNone,
       {"", {kDmPaperA4, 2100, 2970}, false, 1, kDmDuplexSimplex}},
      {QPageSize(QPageSize::A3), QPageLayout::Landscape, QPrinter::DuplexNone,
       {"", {kDmPaperA3, 2970, 4200}, true, 1, kDmDuplexSimplex}},
      {QPageSize(QPageSize::Letter), QPageLayout::Portrait, QPrinter::DuplexNone,
       {"", {kDmPaperLetter, 2159, 2794}, false, 1, kDmDuplexSimplex}},
      {QPageSize(QSizeF(100, 150), QPageSize::Millimeter), QPageLayout::Portrait, QPrinter::DuplexNone,
       {"", {kDmPaperUser, 1000, 1500}, false, 1, kDmDuplexSimplex}},
  };
  for (const Row& r : rows) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(r.size);
    printer.setPageOrientation(r.orientation);
    printer.setDuplex(r.duplex);
    const PrinterChoice c = PrinterChoiceOf(printer);
    EXPECT_EQ(c.paper.code, r.want.paper.code) << r.size.name().toStdString();
    EXPECT_EQ(c.paper.width, r.want.paper.width) << r.size.name().toStdString();
    EXPECT_EQ(c.paper.length, r.want.paper.length) << r.size.name().toStdString();
    EXPECT_EQ(c.landscape, r.want.landscape);
    EXPECT_EQ(c.duplex, r.want.duplex);
  }
}

TEST_F(PrinterSetupTest, ChosenPrinterIsNamedByEveryLaterRecordAndPrintsThere) {
#if !defined(VESTRA_FAKE_PRINT_PROGRAM) || !defined(VESTRA_PRINT_PROGRAM)
  GTEST_SKIP() << "the printing programs are not built";
#else
  test::PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddPdfQueue("VestraFirst"));
  ASSERT_TRUE(cups.AddPdfQueue("VestraSecond"));
  ASSERT_EQ(test::PrivateCups::Run({"/usr/sbin/lpadmin", "-d", "VestraFirst"}), 0);  // the first is the default
  TempFolder dump;
  ::setenv("VESTRA_FAKE_DUMP", dump.Folder().c_str(), 1);
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  const std::string program = home.File("CorvanixPrintVestra");
  std::filesystem::create_symlink(VESTRA_FAKE_PRINT_PROGRAM, program);
  WriteSettings(0, [](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) c.ActivePage = kTabLibData;
  });
  Start();
  for (int i = 0; i < 4; ++i) AnswerNextMessageBox(QMessageBox::Ok);  // never left waiting on a box

  // The operator picks the second printer and two copies.
  QString confirmText;
  bool chosen = false;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    operatorHand.stop();
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (printers == nullptr || copies == nullptr || buttons == nullptr) {
      ADD_FAILURE() << "dialog parts: " << (printers != nullptr) << (copies != nullptr) << (buttons != nullptr);
      dialog->reject();
      return;
    }
    const int second = printers->findText(QStringLiteral("VestraSecond"));
    if (second < 0) {
      for (int i = 0; i < printers->count(); ++i) ADD_FAILURE() << printers->itemText(i).toStdString();
      dialog->reject();
      return;
    }
    printers->setCurrentIndex(second);
    copies->setValue(2);
    confirmText = buttons->button(QDialogButtonBox::Ok)->text();
    chosen = true;
    buttons->button(QDialogButtonBox::Ok)->click();
  });
  operatorHand.start(50);
  form->M2FileSetPrintClick();
  ASSERT_TRUE(chosen) << "the set-up dialog offered no second printer";
  EXPECT_EQ(confirmText, QStringLiteral("Применить"));
  ASSERT_TRUE(CurrentPrinterChoice().has_value());
  EXPECT_EQ(CurrentPrinterChoice()->name, "VestraSecond");

  // The record of the next print names the second printer (index 1 of the
  // one order) with the copies chosen.
  form->BPrintClick();
  const std::string record = dump.File("printer.bin");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record) && std::filesystem::file_size(record) == 36; }, 20));
  ASSERT_TRUE(WaitFor(RequestTaken, 20));
  const std::vector<unsigned char> bytes = ReadBytes(record);
  INFORM_PRINTER_DATA printer;
  std::memcpy(&printer, bytes.data(), sizeof printer);
  const int32_t index = printer.iPrinterIndex;
  const int16_t copies = printer.dmCopies;
  EXPECT_EQ(index, 1);
  EXPECT_EQ(copies, 2);

  // The real printing program prints the reference data on that queue.
  std::filesystem::remove(program);
  std::filesystem::create_symlink(VESTRA_PRINT_PROGRAM, program);
  form->BPrintClick();
  EXPECT_TRUE(LastMessageBoxes().empty()) << LastMessageBoxes().front().text.toStdString();
  const std::vector<std::string> printed = test::PrivateCups::Pdfs(cups.PdfFolder("VestraSecond"), 60);
  EXPECT_FALSE(printed.empty()) << "nothing printed on the chosen queue";
  cups.WaitIdle(30);
  EXPECT_TRUE(test::PrivateCups::Pdfs(cups.PdfFolder("VestraFirst"), 0).empty());
  WaitFor(RequestTaken, 30);
#endif
}

// The set-up takes any page range a report can have: the pages typed in
// its "Pages" field are not refused for lying beyond page 1.
TEST_F(PrinterSetupTest, AnyPageRangeIsTaken) {
  test::PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.AddPdfQueue("VestraFirst"));
  ASSERT_EQ(test::PrivateCups::Run({"/usr/sbin/lpadmin", "-d", "VestraFirst"}), 0);
  WriteSettings(0, [](SYSSTATE_ALL& r) {
    for (SYSSTATE_CHROM& c : r.Chrom) c.ActivePage = kTabLibData;
  });
  Start();
  for (const char* range : {"2", "2-5,7", "1-30"}) {
    SCOPED_TRACE(range);
    QString refused;
    bool typed = false;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        refused = box->text();
        box->accept();
        return;
      }
      auto* dialog = qobject_cast<QPrintDialog*>(modal);
      if (dialog == nullptr) return;
      if (typed) {  // still open after OK: refused
        operatorHand.stop();
        dialog->reject();
        return;
      }
      auto* pages = dialog->findChild<QRadioButton*>(QStringLiteral("pagesRadioButton"));
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("pagesLineEdit"));
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      if (pages == nullptr || edit == nullptr || buttons == nullptr) {
        QStringList names;
        for (QObject* o : dialog->findChildren<QObject*>()) names << o->objectName();
        ADD_FAILURE() << "dialog parts: " << names.join(QLatin1Char(' ')).toStdString();
        operatorHand.stop();
        dialog->reject();
        return;
      }
      typed = true;
      pages->setChecked(true);
      edit->setText(QString::fromLatin1(range));
      // Clicked from the event loop: a box it opens is seen by this timer.
      QTimer::singleShot(0, buttons->button(QDialogButtonBox::Ok), &QPushButton::click);
    });
    operatorHand.start(50);
    const bool confirmed = ShowPrinterSetup(form.get());
    operatorHand.stop();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(refused.toStdString(), "");
    ASSERT_TRUE(CurrentPrinterChoice().has_value());
    EXPECT_EQ(CurrentPrinterChoice()->name, "VestraFirst");
  }
}
