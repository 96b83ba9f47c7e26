#include "printer/app/mainform.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "printer/app/reportservers.h"
#include "printer/handover/reporttext.h"

namespace vestra {

namespace {

// A printer as a 24 x 24 picture: the sheet fed in at the top, the body, and
// the printed sheet coming out at the bottom.
QIcon DrawnPrinterIcon() {
  QPixmap picture(24, 24);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(QStringLiteral("#404040"));
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(6.5, 2.5, 11, 7));     // the sheet fed in
  p.setBrush(QColor(QStringLiteral("#9a9a9a")));
  p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);  // the body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(6.5, 14.5, 11, 7));    // the printed sheet
  p.drawLine(QPointF(8.5, 17.5), QPointF(15.5, 17.5));
  p.drawLine(QPointF(8.5, 19.5), QPointF(13.5, 19.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(QStringLiteral("#30a030")));
  p.drawEllipse(QPointF(18.5, 11.5), 1, 1);  // the lamp
  p.end();
  return QIcon(picture);
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName("MainForm");
  setWindowTitle(QStringLiteral("Программа печати отчетов CorvanixPrintVestra"));

  Label1 = new QLabel(QStringLiteral("Отсутствуют данные для печати отчета"), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  QFont big(QStringLiteral("Tahoma"));
  big.setPixelSize(32);
  Label1->setFont(big);

  Label2 = new QLabel(QString::fromStdString(GetVersionText()), this);
  Label2->setObjectName("Label2");

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setAutoRaise(true);
  // Flat and without caption, it is seen by its printer picture (the icon
  // theme's, else one drawn here, so that it is never an empty square) and
  // named by its tooltip.
  SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), DrawnPrinterIcon()));
  SpeedButton1->setIconSize(QSize(24, 24));
  SpeedButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  SpeedButton1->setToolTip(QStringLiteral("Пробная печать"));
  SpeedButton1->setVisible(TestPrint() != nullptr);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] {
    if (TestPrintRunner run = TestPrint()) run(this);
  });

  Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QWidget::close);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label2, 0, Qt::AlignLeft | Qt::AlignBottom);
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  bottom->addWidget(SpeedButton1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1, 1);
  layout->addLayout(bottom);

  // The window is a dialog to the operator: "Закрыть" holds the focus from
  // the start, so that Return and Escape work without a Tab first.
  Button1->setFocus();

  // 417 x 112 as designed; the layout grows it where the fonts need more.
  resize(QSize(417, 112).expandedTo(sizeHint()));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Button1->click();
        return;
      case Qt::Key_Escape:
        close();
        return;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vestra
