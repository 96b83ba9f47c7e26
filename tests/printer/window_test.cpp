// The fallback window and the Qt printer set-up, on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

#include "printer/app/mainform.h"
#include "printer/app/reportservers.h"
#include "printer/handover/qprinterdata.h"
#include "support/qtapp.h"

using namespace vestra;

TEST(FallbackWindow, SaysThereIsNothingToPrintAndCloses) {
  // Qt widgets need an application object, so EnsureQtApp runs before the form is built.
  testsupport::EnsureQtApp();
  TMainForm form;
  form.show();
  // Pumping events after show() lets layout and geometry settle, so the size checks below see the
  // laid-out window rather than construction-time defaults.
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Программа печати отчетов CorvanixPrintVestra"));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("Отсутствуют данные для печати отчета"));
  EXPECT_EQ(form.Label1->font().pixelSize(), 32);
  EXPECT_TRUE(form.Label1->wordWrap());
  EXPECT_EQ(form.Label2->text(), QStringLiteral("1.2.10.0"));
  EXPECT_EQ(form.Button1->text(), QStringLiteral("Закрыть"));
  // The test-print button is visible only when TestPrint() returns non-null, so the expectation
  // follows what that function yields rather than a fixed value.
  EXPECT_EQ(form.SpeedButton1->isVisible(), TestPrint() != nullptr);
  // The test-print button is flat and without caption: it is seen by its
  // picture, whole, and named by its tooltip.
  EXPECT_TRUE(form.SpeedButton1->autoRaise());
  EXPECT_EQ(form.SpeedButton1->text(), QString());
  EXPECT_EQ(form.SpeedButton1->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(form.SpeedButton1->toolTip(), QStringLiteral("Пробная печать"));
  const QSize iconSize = form.SpeedButton1->iconSize();
  // An icon can exist yet give nothing at the button's size. Asking for a pixmap at exactly
  // iconSize checks the picture the operator would actually see.
  EXPECT_FALSE(form.SpeedButton1->icon().pixmap(iconSize).isNull()) << "an empty square";
  // The button must be at least as large as its icon in both directions, or the picture would be
  // clipped.
  EXPECT_GE(form.SpeedButton1->width(), iconSize.width());
  EXPECT_GE(form.SpeedButton1->height(), iconSize.height());
  EXPECT_GT(form.SpeedButton1->x(), form.Button1->x()) << "at the right of the window";
  // With VESTRA_SHOT_DIR set, the window as the operator sees it.
  if (const char* dir = std::getenv("VESTRA_SHOT_DIR"))
    form.grab().save(QString::fromUtf8(dir) + QStringLiteral("/printer-fallback-window.png"));
  // Nothing is cut: the message and the version fit their labels.
  EXPECT_GE(form.width(), 417);
  EXPECT_GE(form.height(), 112);
  // heightForWidth gives the height the word-wrapped message needs at the label's current width. A
  // shorter label would cut off its last lines.
  EXPECT_GE(form.Label1->height(), form.Label1->heightForWidth(form.Label1->width()));
  // sizeHint width is what the one-line version text needs. A narrower label would clip it.
  EXPECT_GE(form.Label2->width(), form.Label2->sizeHint().width());
  // No events are processed between the click and the check, so the button must hide the form
  // synchronously.
  form.Button1->click();
  EXPECT_FALSE(form.isVisible());
}

// The window as an operator meets it: a key given right after it appears,
// without a Tab first, goes where the window puts it. Return and Enter press
// "Закрыть", Escape closes, as in a dialog.
TEST(FallbackWindow, ReturnAndEscapeCloseItAsInADialog) {
  testsupport::EnsureQtApp();
  // Each case pairs a key with the modifiers a real keyboard sends. Enter comes from the keypad
  // and carries KeypadModifier, while Return and Escape carry none.
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier},
      {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
      {"Escape", Qt::Key_Escape, Qt::NoModifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh form, because the previous case's key closed the previous one.
    TMainForm form;
    bool closed = false;
    // The flag records whether the close button itself fired. This separates a default-button
    // press from the window closing by some other path.
    QObject::connect(form.Button1, &QPushButton::clicked, [&] { closed = true; });
    form.show();
    form.activateWindow();
    // Activation arrives through events, so they are pumped up to 1000 times until the window
    // reports itself active. The assertion below stops the case if that never happens.
    for (int i = 0; i < 1000 && !form.isActiveWindow(); ++i) QApplication::processEvents();
    ASSERT_TRUE(form.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), form.Button1) << "the default button does not hold the focus";
    // When nothing holds the focus, the key goes to the form itself. That way the remaining checks
    // still run and report their own failures instead of sending to null.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &form;
    // Both press and release are sent, as in a real keystroke. sendEvent delivers synchronously,
    // so visibility can be checked right after.
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers);
    QApplication::sendEvent(target, &release);
    EXPECT_FALSE(form.isVisible()) << "the key did not close the window";
    // Escape is only required to close the window, not to go through the button, so the click flag
    // is checked for Return and Enter alone.
    if (c.key != Qt::Key_Escape) {
      EXPECT_TRUE(closed) << "not by its button";
    }
  }
}

TEST(QtPrinterSetup, OrientationPaperCopiesAndDuplex) {
  testsupport::EnsureQtApp();
  struct Case {
    const char* name;
    PrinterSetup setup;
    QPageLayout::Orientation orientation;
    QPageSize::PageSizeId size;
    int copies;
    QPrinter::DuplexMode duplex;
  };
  // Printing is disallowed and orientation is not to be set, so the landscape flag must be
  // ignored. The case expects the printer's portrait A4 unchanged.
  PrinterSetup none;
  none.printAllowed = false;
  none.setOrientation = false;
  none.landscape = true;
  // Only landscape differs from the defaults. The case shows that a default setup applies
  // orientation but leaves paper, copies and duplex as the printer had them.
  PrinterSetup byDefault;
  byDefault.landscape = true;
  // This case asks for a chosen printer with A3, two copies and one-sided printing. It stays
  // portrait because landscape is not set here.
  PrinterSetup chosen;
  chosen.selectPrinter = true;
  chosen.paperCode = kDmPaperA3;
  chosen.copies = 2;
  chosen.duplex = kDmDuplexSimplex;
  // Copying the chosen setup carries over selectPrinter and the two copies, so only paper, duplex
  // and orientation differ in this case.
  PrinterSetup custom = chosen;
  custom.paperCode = kDmPaperUser;
  custom.paperWidthMm = 100;
  custom.paperLengthMm = 150;
  custom.duplex = kDmDuplexVertical;
  custom.landscape = true;
  const Case cases[] = {
      {"no printer: pages keep their orientation", none, QPageLayout::Portrait, QPageSize::A4, 1, QPrinter::DuplexNone},
      {"default printer: orientation only", byDefault, QPageLayout::Landscape, QPageSize::A4, 1, QPrinter::DuplexNone},
      {"chosen printer: A3, two copies, one-sided", chosen, QPageLayout::Portrait, QPageSize::A3, 2,
       QPrinter::DuplexNone},
      {"custom paper, long edge", custom, QPageLayout::Landscape, QPageSize::Custom, 2, QPrinter::DuplexLongSide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh PDF printer set to portrait A4, so each expectation is
    // measured against the same known starting layout.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    ApplyPrinterSetup(c.setup, printer);
    EXPECT_EQ(printer.pageLayout().orientation(), c.orientation);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), c.size);
    EXPECT_EQ(printer.copyCount(), c.copies);
    // A PDF printer (no print queue here) has no duplex of its own.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
      EXPECT_EQ(printer.duplex(), c.duplex);
    }
  }
  // DuplexModeOf maps the driver's duplex codes onto Qt's modes. An unknown code such as 0 gives
  // no duplex.
  EXPECT_EQ(DuplexModeOf(kDmDuplexSimplex), QPrinter::DuplexNone);
  EXPECT_EQ(DuplexModeOf(kDmDuplexVertical), QPrinter::DuplexLongSide);
  EXPECT_EQ(DuplexModeOf(kDmDuplexHorizontal), QPrinter::DuplexShortSide);
  EXPECT_EQ(DuplexModeOf(0), QPrinter::DuplexNone);
  // The user paper code with 100 by 150 mm must come back as those millimetres. The
  // half-millimetre tolerance covers conversion rounding.
  const QSizeF mm = PageSizeOf(custom).size(QPageSize::Millimeter);
  EXPECT_NEAR(mm.width(), 100, 0.5);
  EXPECT_NEAR(mm.height(), 150, 0.5);
}
