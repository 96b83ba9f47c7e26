// The settings dialog "Настройки программы": a tree of pages on the left and
// the page shown on the right, OK and Cancel. It edits the general block and
// the current instrument's block of the settings record; its decisions (page
// tree and controls by method, checks, key filters, file-name rules, passport
// types) come from shell/core/propertyrules.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/sysstate.h"
#include "shell/core/propertyrules.h"
#include "shell/core/staff.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vestra {

// Opens the settings dialog modally over `parent` (the main window); true when
// OK applied the settings.
bool ShowPropertyDialog(QWidget* parent);

class MixturePreview;

// The open-file chooser of the dialog's file buttons. Tests hand the next
// answer in advance (nullopt = cancel); every request is recorded. A side
// panel is shown at the right of the file list and told of every selection;
// it stays the caller's. `nameCheck` is asked on OK: when it refuses the
// name (and has said why), the dialog stays open as it is.
std::optional<QString> ChooseSettingsFile(QWidget* parent, const QString& title, const QString& folder,
                                          const QString& filter, const QString& name,
                                          const QString& acceptText = QStringLiteral("OK"),
                                          QWidget* sidePanel = nullptr,
                                          const std::function<void(const QString&)>& selectionChanged = {},
                                          const std::function<bool(QWidget*, const QString&)>& nameCheck = {});
void AnswerNextFileDialog(std::optional<QString> answer);
struct FileDialogRequest {
  QString title, folder, name;
};
std::vector<FileDialogRequest>& LastFileDialogRequests();

// The paths that the dialog's file buttons set.
enum SettingsFile : int { kFileMix, kFileStabMix, kFileMix1, kFileMix2, kFileControl, kFileControl2, kFileBeg, kFileEnd };
constexpr int kSettingsFileCount = 8;

class FormProperty final : public QDialog {
 public:
  explicit FormProperty(QWidget* parent);
  ~FormProperty() override;

  // Page shown and the tree (for tests and the window).
  int ShownPage() const { return shownPage_; }
  const QString& FilePath(int slot) const { return files_[static_cast<std::size_t>(slot)]; }

  void ButtonOKClick();
  void ButtonCancelClick();
  // The archive page's "Записать": the period report of the chosen dates.
  void ButtonWriteClick();
  // The gas-mixture choice's preview of the file selected in its dialog.
  void MixtureSelectionChange(MixturePreview& panel, const QString& path);
  // The protection page's buttons: put the operator of the two edits into
  // the list, remove the operator of the grid's current row.
  void StaffAddClick();
  void StaffDelClick();
  const STAFF_LIST& EditedStaff() const { return staff_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;
  // The title bar's close button (the window manager's close request) is
  // refused while the operation that OK started waits for a chromatogram,
  // as the main window's is.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Construction of the pages (propertydialog_ui.cpp).
  void BuildForm();
  QWidget* BuildGeneralPage();
  QWidget* BuildCalcPage();
  QWidget* BuildGradPage();
  QWidget* BuildAccuracyPage();
  QWidget* BuildControlPage();
  QWidget* BuildStabGradPage();
  QWidget* BuildArchPage();
  QWidget* BuildPasportPage();
  QWidget* BuildProtectPage();
  QWidget* FileRow(int slot, const char* editName, const char* buttonName);
  QWidget* DigitsRow(int which, const char* boxName, const char* editName, int minimum);
  QPlainTextEdit* Memo(const char* name, int maxLength);
  QTableWidget* ValueList(const char* name, const std::vector<QString>& keys);

  // Logic (propertydialog.cpp).
  void FillControls();
  void StoreInstrumentPage(const PropertyNumbers& numbers);
  void ShowFile(int slot);
  void LayoutForMethod(int method, bool picked);
  void RebuildTree(int method, bool picked, int page);
  void ShowPage(int page);
  void TreeChanging(QTreeWidgetItem* to, QTreeWidgetItem* from);
  // Puts the list's current and highlighted node back on the page shown.
  void KeepTreeOnShownPage();
  void NumChromChange(int index);
  void TypeCalcChange(int index);
  void TypePasportChange();
  void DigitNoGostClick();
  void DigitBoxClick(int which);
  void ProtBoxClick();
  void ShowStaff();
  void ChooseRtf(int slot);
  void ChooseMixture(int slot);
  PropertyInput Input() const;
  bool ShowFault(const PropertyFault& fault);
  void SelectControl(int page, const QString& name);
  int ChosenMethod() const;
  void InputErrorSignal();
  void SavePlacement();
  void RestorePlacementFromSlot();

  QTreeWidget* tree_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* pageCaption_ = nullptr;
  std::array<QWidget*, kPropertyPageCount> pages_{};
  QPushButton *buttonOK_ = nullptr, *buttonCancel_ = nullptr;

  // General page.
  QCheckBox *generalBook_ = nullptr, *digitNoGost_ = nullptr, *sound_ = nullptr, *inO2_ = nullptr,
            *simplePrint_ = nullptr, *begProt_ = nullptr, *endProt_ = nullptr;
  QLineEdit* journalKeep_ = nullptr;
  QComboBox *typeCalc_ = nullptr, *numChrom_ = nullptr;
  // Calculation page.
  QGroupBox *reportGroup_ = nullptr, *tempGroup_ = nullptr;
  QCheckBox *beginDataCalc_ = nullptr, *compZuv_ = nullptr, *compGost_ = nullptr, *idealGas_ = nullptr,
            *kcalCalc_ = nullptr, *coef_ = nullptr;
  // What the report boxes showed before a method's layout cleared them.
  std::array<std::optional<bool>, kReportBoxCount> reportHeld_{};
  // The five report boxes in the order of ReportBoxes.
  std::array<QCheckBox*, kReportBoxCount> ReportBoxWidgets() const;
  QComboBox *fireCalc_ = nullptr, *mesur_ = nullptr;
  // The five rounding boxes and their digit counts: calculation, calibration,
  // quality, acceptability, stability.
  std::array<QCheckBox*, 5> digitBox_{};
  std::array<QSpinBox*, 5> digitEdit_{};
  std::array<QPlainTextEdit*, 5> memo_{};
  // File fields.
  std::array<QLineEdit*, kSettingsFileCount> fileEdit_{};
  std::array<QToolButton*, kSettingsFileCount> fileButton_{};
  std::array<QString, kSettingsFileCount> files_{};
  QGroupBox *gradFile_ = nullptr, *firstGradFiles_ = nullptr, *control2File_ = nullptr, *controlFile_ = nullptr;
  QWidget* digitControlRow_ = nullptr;
  QLabel* labLabel_ = nullptr;
  QLineEdit* lab_ = nullptr;
  // Archives page.
  QLineEdit *plant_ = nullptr, *station_ = nullptr, *archKeep_ = nullptr;
  QGroupBox *archAuto_ = nullptr, *archPeriod_ = nullptr;
  QComboBox* hour_ = nullptr;
  QDateEdit *dateBeg_ = nullptr, *dateEnd_ = nullptr;
  QPushButton* buttonWrite_ = nullptr;
  // Passport page.
  QCheckBox *printPasport_ = nullptr, *autoPrintPasport_ = nullptr;
  QComboBox* typePasport_ = nullptr;
  QTableWidget *pasport_ = nullptr, *pasport76_ = nullptr;
  QLabel *mainManLabel_ = nullptr, *titleLabel_ = nullptr, *addressLabel_ = nullptr;
  QLineEdit* mainMan_ = nullptr;
  QPlainTextEdit *title_ = nullptr, *address_ = nullptr;
  // Protection page: the staff list as edited here (applied by OK only).
  QCheckBox* protect_ = nullptr;
  QTableWidget* staffGrid_ = nullptr;
  QLineEdit *staffName_ = nullptr, *staffPassword_ = nullptr;
  QToolButton *staffAdd_ = nullptr, *staffDel_ = nullptr;
  STAFF_LIST staff_{};
  bool staffChanged_ = false;

  int instrumentAtOpen_ = 0;
  int pageAtOpen_ = 0;
  int shownPage_ = kPageGeneral;
  bool rebuilding_ = false;
  bool ctrlHeld_ = false;
  bool applied_ = false;
  bool switched_ = false;  // an instrument switch stored into a block
  // The instrument blocks as they were at opening: Cancel after an instrument
  // switch puts them back.
  std::unique_ptr<SYSSTATE_CHROM[]> blocksAtOpen_;
};

}  // namespace vestra
