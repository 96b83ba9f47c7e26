#include "printer/app/mainform.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "printer/app/reportservers.h"
#include "printer/handover/reporttext.h"

namespace vestra {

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
  // Flat, it is seen by its caption (and the system's print icon where the
  // icon theme has one); a button of neither would be an empty square.
  SpeedButton1->setText(QStringLiteral("Пробная печать"));
  SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
  SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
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

  // 417 x 112 as designed; the layout grows it where the fonts need more.
  resize(QSize(417, 112).expandedTo(sizeHint()));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

}  // namespace vestra
