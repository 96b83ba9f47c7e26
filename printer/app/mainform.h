// The window of the printing program started without an argument: there is
// nothing to print. It shows that, the program's version, a button that
// closes it and, when this build has the quality-control report, the test
// print button.
#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;

namespace vestra {

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;             // "Отсутствуют данные для печати отчета"
  QLabel* Label2 = nullptr;             // the version
  QPushButton* Button1 = nullptr;       // "Закрыть"
  QToolButton* SpeedButton1 = nullptr;  // test print

 protected:
  // As in a dialog: Return (and Enter) press the default button "Закрыть",
  // Escape closes the window.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vestra
