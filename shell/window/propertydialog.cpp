/*
 * Runs the modal settings dialog over the global settings record: the general block and one
 * instrument block at a time. The constructor builds the form, copies every instrument block
 * aside, fills the controls and shows the page tree for the stored method. An instrument switch
 * parses the numbers, stores the controls into the block being left and refills from the new one.
 * OK checks the shown page and every number, stores the blocks, the staff copy and the files,
 * saves and lets the main window follow; done() restores the copied blocks when a switch ends
 * without OK. File choices go through ChooseSettingsFile, which records each request and can take
 * queued answers.
 */
#include "shell/window/propertydialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <deque>

#include "calclib/core/numtext.h"
#include "common/fixedtext.h"
#include "desktop/filedialogsize.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "engine/comprows.h"
#include "engine/shellglobals.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/chromshared.h"
#include "shell/core/journal.h"
#include "shell/core/listing.h"
#include "shell/core/placement.h"
#include "shell/core/programini.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "shell/core/windowtexts.h"
#include "shell/window/mainwindow.h"
#include "shell/window/mixturepreview.h"

namespace vestra {
namespace {

// Index of this dialog's entry in each instrument block's FormTop, FormLeft, FormHeight, FormWidth
// and FormState arrays.
constexpr int kDialogSlot = 1;
// Origin of the stored day numbers: a stored date is the count of days after this day, with the
// contract hour as its fraction (see ButtonOKClick).
const QDate kDayZero(1899, 12, 30);

// Answers queued by AnswerNextFileDialog, taken front first by ChooseSettingsFile instead of
// showing a dialog; an empty optional stands for a cancelled choice. Made on first use.
std::deque<std::optional<QString>>& FileAnswers() {
  static std::deque<std::optional<QString>> answers;
  return answers;
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string U(const QString& text) { return text.toStdString(); }

// A packed record's text field <-> QString (Windows-1251 in the record).
template <std::size_t N>
QString Field(const char (&field)[N]) {
  return FromCp1251Field(field, N);
}
template <std::size_t N>
void SetField(char (&field)[N], const QString& text) {
  SetFieldText(field, N, ToCp1251(text));
}

// completeBaseName drops only the last suffix: "Print/head.v2.rtf" shows as "head.v2" without the
// extension and "head.v2.rtf" with it.
QString ShownName(const QString& path, bool withExtension) {
  const QFileInfo info(path);
  return withExtension ? info.fileName() : info.completeBaseName();
}

// The title or end file that a chosen name stands for: the name with ".rtf"
// added when it holds none, as it is when such a file exists; otherwise, for
// a name ending in ".rtf", the file of that name whose extension is written
// in other letters ("HEAD" and "HEAD.rtf" stand for HEAD.RTF). Empty when
// there is none.
QString ExistingRtfFile(const QString& chosen) {
  // WithRtfExtension gives the name its ".rtf"; a file of exactly that name wins before any
  // search.
  const QString name = QString::fromStdString(WithRtfExtension(chosen.toStdString()));
  if (QFileInfo::exists(name)) return name;
  constexpr qsizetype kExtension = 4;  // ".rtf"
  if (!name.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive)) return {};
  const QFileInfo info(name);
  const QString wanted = info.fileName();
  // The stem keeps its case and the length must match, so for "HEAD.rtf" the entry "HEAD.RTF" is
  // found but "head.RTF" is not.
  const QString stem = wanted.left(wanted.size() - kExtension);
  const QDir folder = info.absoluteDir();
  // Hidden files count too; of several matches, the first in name order is returned.
  for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
    if (entry.size() == wanted.size() && entry.startsWith(stem) &&
        entry.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive))
      return folder.filePath(entry);
  return {};
}

// A title or end file shows without its extension, as its choice leaves it;
// a gas mixture with it.
bool ShownWithExtension(int slot) { return slot != kFileBeg && slot != kFileEnd; }

// Which setting each rounding box, digit count and memo edits, by offset (the
// record is packed, so its members are reached by copy).
struct DigitFields {
  // Byte offsets into SYSSTATE_CHROM of the rounding flag, the digit count and the memo text, and
  // the memo field's byte size, used both to read and to write it.
  std::size_t flag, digits, memo, memoSize;
};
// Entry i serves digitBox_[i], digitEdit_[i] and memo_[i]: calculation, calibration, accuracy,
// control and stability calibration, in that order.
constexpr DigitFields kDigitFields[5] = {
    {offsetof(SYSSTATE_CHROM, DigitCalc), offsetof(SYSSTATE_CHROM, NumDigitCalc), offsetof(SYSSTATE_CHROM, MemoCalc), 501},
    {offsetof(SYSSTATE_CHROM, DigitGrad), offsetof(SYSSTATE_CHROM, NumDigitGrad), offsetof(SYSSTATE_CHROM, MemoGrad), 501},
    {offsetof(SYSSTATE_CHROM, DigitAccuracy), offsetof(SYSSTATE_CHROM, NumDigitAccuracy),
     offsetof(SYSSTATE_CHROM, MemoAccuracy), 501},
    {offsetof(SYSSTATE_CHROM, DigitControl), offsetof(SYSSTATE_CHROM, NumDigitControl), offsetof(SYSSTATE_CHROM, MemoControl),
     501},
    {offsetof(SYSSTATE_CHROM, DigitStabGrad), offsetof(SYSSTATE_CHROM, NumDigitStabGrad),
     offsetof(SYSSTATE_CHROM, MemoStabGrad), 501},
};
// files_[i] is read from and written to entry i, so the slot constants of these six files follow
// this order; the title and end files lie in other slots, since FillControls loads them before
// filling slots 0 to 5.
constexpr std::size_t kFileFields[6] = {offsetof(SYSSTATE_CHROM, MixFile),   offsetof(SYSSTATE_CHROM, StabMixFile),
                                        offsetof(SYSSTATE_CHROM, Mix1File),  offsetof(SYSSTATE_CHROM, Mix2File),
                                        offsetof(SYSSTATE_CHROM, ControlFile), offsetof(SYSSTATE_CHROM, Control2File)};
constexpr std::size_t kPathSize = 260;

// Byte addresses the one-byte flags and digit counts, Text the start of a text field, both at an
// offset taken from kDigitFields or kFileFields.
uint8_t* Byte(SYSSTATE_CHROM& s, std::size_t offset) { return reinterpret_cast<uint8_t*>(&s) + offset; }
char* Text(SYSSTATE_CHROM& s, std::size_t offset) { return reinterpret_cast<char*>(&s) + offset; }

QString NumberCell(double value) { return Q(GeneralNumberText(value)); }

// A chosen path that the record can hold exactly: Windows-1251 and shorter
// than its 260-byte field.
bool StorablePath(const QString& path) {
  // The strict conversion fails on any character Windows-1251 lacks; the encoding has one byte per
  // character, so a 259-character path fits and a 260-character one does not.
  std::string cp1251;
  return ToCp1251Strict(path, cp1251) && cp1251.size() < kPathSize;
}

// The main window tab <-> the dialog page shown for it.
int PageOfTab(int tab) {
  // Any other tab opens the general page.
  switch (tab) {
    case kTabCalc: return kPageCalc;
    case kTabGrad: return kPageGrad;
    case kTabAccuracy: return kPageAccuracy;
    case kTabControl: return kPageControl;
    case kTabStabGrad: return kPageStabGrad;
    default: return kPageGeneral;
  }
}

// An open dialog whose OK first asks the caller's name check: a refused
// name keeps the dialog open, with its folder, its typed name and its side
// panel, as the operator left them.
class CheckedFileDialog final : public QFileDialog {
 public:
  CheckedFileDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                    std::function<bool(QWidget*, const QString&)> nameCheck)
      : QFileDialog(parent, title, folder, filter), nameCheck_(std::move(nameCheck)) {}

  // The check runs before QFileDialog::accept, so a refusal returns with the dialog still open.
  void accept() override {
    const QStringList files = selectedFiles();
    // A typed folder name opens that folder; only a file name is checked.
    if (nameCheck_ && !files.isEmpty() && !QFileInfo(files.front()).isDir() && !nameCheck_(this, files.front()))
      return;
    QFileDialog::accept();
  }

 private:
  std::function<bool(QWidget*, const QString&)> nameCheck_;
};

}  // namespace

// Returns the chosen path, or nothing when the operator cancels or the dialog ends with no
// selection. When answers are queued, no dialog is built: the front answer is returned as it is,
// without the name check, side panel or selection callback.
std::optional<QString> ChooseSettingsFile(QWidget* parent, const QString& title, const QString& folder,
                                          const QString& filter, const QString& name, const QString& acceptText,
                                          QWidget* sidePanel, const std::function<void(const QString&)>& selectionChanged,
                                          const std::function<bool(QWidget*, const QString&)>& nameCheck) {
  // Recorded before anything else, so every call, answered from the queue or not, leaves its
  // title, folder and name in the list in call order.
  LastFileDialogRequests().push_back({title, folder, name});
  if (!FileAnswers().empty()) {
    std::optional<QString> answer = FileAnswers().front();
    FileAnswers().pop_front();
    return answer;
  }
  CheckedFileDialog dialog(parent, title, folder, filter, nameCheck);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  // Qt's own dialog: it can carry the side panel and speaks Russian here.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // AnyFile lets a name that does not exist be typed and accepted; ChooseRtf looks the file up
  // afterwards.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::ReadOnly, true);  // no new folders from here
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
  dialog.setLabelText(QFileDialog::Accept, acceptText);
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  // The detail view and the side bar of places, as every file dialog of
  // the programs shows them; the side panel beside the views.
  if (sidePanel != nullptr) {
    // The panel takes a new last column spanning every row of the dialog's grid, so the file views
    // keep their width.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(sidePanel, 0, grid->columnCount(), grid->rowCount(), 1);
    sidePanel->show();  // hidden when it left an earlier dialog
  }
  FitFileDialog(dialog, sidePanel);
  // Each file the operator moves to in the dialog goes to the caller, which fills the side panel
  // with it.
  if (selectionChanged) QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, selectionChanged);
  dialog.selectFile(name);
  // The file the dialog opens on is shown in the side panel as soon as the
  // dialog is up, as a file clicked there is.
  if (selectionChanged && !name.isEmpty()) {
    // The name is taken inside the folder, and only an existing regular file is passed on, so an
    // empty or typed-in name shows nothing.
    const QString preselected = QDir(folder).filePath(name);
    if (QFileInfo(preselected).isFile())
      QTimer::singleShot(0, &dialog, [&selectionChanged, preselected] { selectionChanged(preselected); });
  }
  // Both conditions count: an accepted dialog with an empty selection is treated as a cancel.
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (sidePanel != nullptr) {  // the panel is the caller's: it leaves with the dialog
    sidePanel->hide();
    // Without a parent the panel is no longer the dialog's child, so destroying the dialog at the
    // end of this function does not destroy the caller's panel, which ChooseMixture holds on its
    // stack.
    sidePanel->setParent(nullptr);
  }
  if (!chosen) return std::nullopt;
  return dialog.selectedFiles().front();
}

void AnswerNextFileDialog(std::optional<QString> answer) { FileAnswers().push_back(std::move(answer)); }

// Grows by one entry per ChooseSettingsFile call; nothing here clears it.
std::vector<FileDialogRequest>& LastFileDialogRequests() {
  static std::vector<FileDialogRequest> requests;
  return requests;
}

// True only when the dialog ended accepted, which ButtonOKClick does after storing the settings.
bool ShowPropertyDialog(QWidget* parent) {
  FormProperty dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

FormProperty::FormProperty(QWidget* parent) : QDialog(parent) {
  BuildForm();
  // Only line edits that carry a "keyFilter" property have their key presses screened by
  // eventFilter.
  for (QObject* o : findChildren<QLineEdit*>())
    if (o->property("keyFilter").isValid()) o->installEventFilter(this);
  for (QLineEdit* e : {journalKeep_, archKeep_, lab_})
    connect(e, &QLineEdit::textEdited, e, [e] {
      const QString tidy = Q(TidyNumberField(U(e->text())));
      if (tidy != e->text()) e->setText(tidy);
    });
  // Without loaded settings the dialog stays unfilled and unplaced; OK then only rejects.
  if (CurrentChromState == nullptr || GeneralState == nullptr) return;
  // Every instrument block is copied, not only the current one, because each switch stores the
  // block being left and done() must undo them all.
  blocksAtOpen_ = std::make_unique<SYSSTATE_CHROM[]>(kInstrumentSlots);
  std::memcpy(static_cast<void*>(blocksAtOpen_.get()), static_cast<const void*>(SettingsRecord.Chrom),
              sizeof SettingsRecord.Chrom);
  // 1: the instrument list, " 1" to " N", and the window's own instrument
  // after them when it lies beyond the count: the dialog shows and keeps the
  // instrument whose number the window's caption gives. Each item carries
  // its instrument (0-based).
  instrumentAtOpen_ = CurrentChrom;
  // Each item's data is the 0-based instrument, its text the 1-based number right-aligned in two
  // characters: instrument 0 shows as " 1".
  for (const int i : InstrumentsOffered(InstrumentCount, CurrentChrom))
    numChrom_->addItem(QString::asprintf("%2d", i + 1), i);
  // An instrument number outside the slots falls back to the first; instrumentAtOpen_ has already
  // kept the number it had.
  if (CurrentChrom < 0 || CurrentChrom >= kInstrumentSlots) {
    CurrentChrom = 0;
    CurrentChromState = &SettingsRecord.Chrom[0];
  }
  // Selected by data, not position, since the list can end with an instrument beyond the count.
  numChrom_->setCurrentIndex(numChrom_->findData(CurrentChrom));
  // 2, 3
  FillControls();
  // The staff list is edited as a copy: only OK applies and writes it.
  staff_ = StaffList;
  ShowStaff();
  // Protection is shown only with at least one staff member, and can be switched only then.
  protect_->setChecked(GeneralState->Protect != 0 && staff_.count > 0);
  protect_->setEnabled(staff_.count > 0);
  // 4 to 7
  auto* window = dynamic_cast<FormMain*>(parent);
  // Without the main window as parent, the dialog opens as for the calculation tab.
  const int tab = window != nullptr ? window->ActiveTab() : kTabCalc;
  pageAtOpen_ = tab;
  LayoutForMethod(CurrentMethod, false);
  int page = PageOfTab(tab);
  bool inTree = false;
  // When the method's tree has no node for the tab's page, the general page opens instead.
  for (const PropertyNode& n : PropertyNodes(CurrentMethod, false)) inTree = inTree || n.page == page;
  RebuildTree(CurrentMethod, false, inTree ? page : kPageGeneral);
  // 8
  RestorePlacementFromSlot();
}

FormProperty::~FormProperty() = default;

// Loads every control from the general block and the current instrument block; used at opening and
// after each instrument switch. The passport type list is rebuilt last, and the dependent
// visibility and enabling are then set by calling TypePasportChange, DigitNoGostClick and
// ProtBoxClick directly.
void FormProperty::FillControls() {
  const SYSSTATE_GENERAL& g = *GeneralState;
  SYSSTATE_CHROM& c = *CurrentChromState;
  typeCalc_->setCurrentIndex(g.TypeCalc);
  journalKeep_->setText(QString::number(g.JournalKeep));
  generalBook_->setChecked(g.GeneralBook != 0);
  digitNoGost_->setChecked(g.DigitNoGost != 0);
  simplePrint_->setChecked(g.SimplePrint != 0);
  sound_->setChecked(g.Sound != 0);
  begProt_->setChecked(g.BegProt != 0);
  endProt_->setChecked(g.EndProt != 0);
  files_[kFileBeg] = Field(GeneralState->FileBeg);
  files_[kFileEnd] = Field(GeneralState->FileEnd);
  archAuto_->setChecked(g.ArchAuto != 0);
  archPeriod_->setChecked(g.ArchPeriod != 0);
  plant_->setText(Field(GeneralState->Plant));
  station_->setText(Field(GeneralState->Station));
  archKeep_->setText(QString::number(g.ArchKeep));
  mainMan_->setText(Field(GeneralState->MainMan));
  title_->setPlainText(Field(GeneralState->PasportTitle));
  address_->setPlainText(Field(GeneralState->PasportAddress));
  // A stored hour above 23 shows as 23.
  hour_->setCurrentIndex(std::min<int>(g.ContractHour, 23));
  const double beg = g.ArchPeriodBeg, end = g.ArchPeriodEnd;
  // The cast drops the hour fraction: a stored 45000.25 shows the day 45000 days after kDayZero;
  // OK adds the contract hour back.
  dateBeg_->setDate(kDayZero.addDays(static_cast<qint64>(beg)));
  dateEnd_->setDate(kDayZero.addDays(static_cast<qint64>(end)));

  // Slots 0 to 5 come from the instrument block through kFileFields; then every slot's edit, the
  // title and end files included, shows its name.
  for (int i = 0; i < 6; ++i) files_[static_cast<std::size_t>(i)] = FromCp1251Field(Text(c, kFileFields[i]), kPathSize);
  for (int i = 0; i < kSettingsFileCount; ++i) ShowFile(i);
  gradFile_->setChecked(c.MixFileOn != 0);
  coef_->setChecked(c.Coef != 0);
  inO2_->setChecked(c.InO2 != 0);
  kcalCalc_->setChecked(c.KCalCalc != 0);
  compZuv_->setChecked(c.CompZUV != 0);
  compGost_->setChecked(c.CompGOST31369 != 0);
  beginDataCalc_->setChecked(c.BeginDataCalc != 0);
  idealGas_->setChecked(c.IdealGasCalc != 0);
  // Held report choices belong to the block shown before; once the boxes show this block there is
  // nothing to hold.
  reportHeld_ = {};  // the boxes show the stored block now
  printPasport_->setChecked(c.PrintPasport != 0);
  autoPrintPasport_->setChecked(c.AutoPrintPasport != 0);
  // Stored values past the list's end show as its last item.
  fireCalc_->setCurrentIndex(std::min<int>(c.FireCalc, 3));
  mesur_->setCurrentIndex(std::min<int>(c.Mesur, 2));
  for (std::size_t i = 0; i < 5; ++i) {
    digitBox_[i]->setChecked(*Byte(c, kDigitFields[i].flag) != 0);
    digitEdit_[i]->setValue(*Byte(c, kDigitFields[i].digits));  // kept within its range
    memo_[i]->setPlainText(FromCp1251Field(Text(c, kDigitFields[i].memo), kDigitFields[i].memoSize));
  }
  const double values[4] = {c.PasportPressure, c.PasportLabTemp, c.PasportVolumeH2S, c.PasportAtmPressure};
  // The four-row list shows pressure, lab temperature, H2S volume and atmospheric pressure; the
  // other list shows only the lab temperature and atmospheric pressure, from the same values.
  for (int r = 0; r < 4; ++r) pasport_->item(r, 1)->setText(NumberCell(values[r]));
  pasport76_->item(0, 1)->setText(NumberCell(values[1]));
  pasport76_->item(1, 1)->setText(NumberCell(values[3]));
  lab_->setText(NumberCell(c.LabQuality));
  const int method = ChosenMethod();
  // Signals stay off while the list is refilled, so TypePasportChange runs once, after the stored
  // type is selected, instead of once for each item.
  typePasport_->blockSignals(true);
  typePasport_->clear();
  for (const std::string& item : PasportTypeItems(method)) typePasport_->addItem(Q(item));
  typePasport_->setCurrentIndex(PasportShownIndex(method, c.TypePasport));
  typePasport_->blockSignals(false);
  TypePasportChange();
  DigitNoGostClick();
  ProtBoxClick();
}

void FormProperty::ShowFile(int slot) {
  fileEdit_[static_cast<std::size_t>(slot)]->setText(
      ShownName(files_[static_cast<std::size_t>(slot)], ShownWithExtension(slot)));
}

// Writes the current instrument's controls into its block, with the numbers already parsed into n
// by ParsePropertyNumbers; the general block is left alone. NumChromChange calls it before leaving
// an instrument and ButtonOKClick before saving.
void FormProperty::StoreInstrumentPage(const PropertyNumbers& n) {
  SYSSTATE_CHROM& c = *CurrentChromState;
  c.MixFileOn = gradFile_->isChecked() ? 1 : 0;
  for (int i = 0; i < 6; ++i)
    SetFieldText(Text(c, kFileFields[i]), kPathSize, ToCp1251(files_[static_cast<std::size_t>(i)]));
  c.Coef = coef_->isChecked();
  c.InO2 = inO2_->isChecked();
  // currentIndex is -1 for an empty list; it is stored as 0.
  c.FireCalc = static_cast<uint8_t>(std::max(fireCalc_->currentIndex(), 0));
  c.Mesur = static_cast<uint8_t>(std::max(mesur_->currentIndex(), 0));
  // A report box that the chosen method clears keeps the operator's choice:
  // that method never prints the table, the next method that offers it does.
  const std::array<QCheckBox*, kReportBoxCount> boxes = ReportBoxWidgets();
  std::array<uint8_t, kReportBoxCount> choice{};
  for (std::size_t i = 0; i < boxes.size(); ++i)
    choice[i] = reportHeld_[i] ? *reportHeld_[i] : boxes[i]->isChecked();
  // Indexes follow ReportBoxWidgets: begin data, ZUV, GOST 31369, ideal gas, kcal.
  c.BeginDataCalc = choice[0];
  c.CompZUV = choice[1];
  c.CompGOST31369 = choice[2];
  c.IdealGasCalc = choice[3];
  c.KCalCalc = choice[4];
  c.PrintPasport = printPasport_->isChecked();
  c.AutoPrintPasport = autoPrintPasport_->isChecked();
  c.TypePasport = static_cast<uint8_t>(std::max(typePasport_->currentIndex(), 0));
  for (std::size_t i = 0; i < 5; ++i) {
    *Byte(c, kDigitFields[i].flag) = digitBox_[i]->isChecked() ? 1 : 0;
    *Byte(c, kDigitFields[i].digits) = static_cast<uint8_t>(digitEdit_[i]->value());
    SetFieldText(Text(c, kDigitFields[i].memo), kDigitFields[i].memoSize, ToCp1251(memo_[i]->toPlainText()));
  }
  // The four-row list is stored first; when the chosen type shows the other list, its two cells
  // then replace the lab temperature and atmospheric pressure.
  c.PasportPressure = n.pasport[0];
  c.PasportLabTemp = n.pasport[1];
  c.PasportVolumeH2S = n.pasport[2];
  c.PasportAtmPressure = n.pasport[3];
  if (PasportLayoutFor(ChosenMethod(), typePasport_->currentIndex()).list76) {
    c.PasportLabTemp = n.pasport76[0];
    c.PasportAtmPressure = n.pasport76[1];
  }
  c.LabQuality = n.labQuality;
}

// This order fixes the meaning of the report box indexes in StoreInstrumentPage, LayoutForMethod
// and ReportBoxesForMethod.
std::array<QCheckBox*, kReportBoxCount> FormProperty::ReportBoxWidgets() const {
  return {beginDataCalc_, compZuv_, compGost_, idealGas_, kcalCalc_};
}

int FormProperty::ChosenMethod() const { return std::max(typeCalc_->currentIndex(), 0); }

// Shows and enables the controls the method uses. picked is true when the operator chose the
// method in this dialog; it is passed on to the report box rule.
void FormProperty::LayoutForMethod(int method, bool picked) {
  const PropertyControls c = PropertyControlsFor(method);
  gradFile_->setVisible(c.gradFile);
  firstGradFiles_->setVisible(c.firstGradFiles);
  control2File_->setVisible(c.control2File);
  coef_->setVisible(c.coef);
  inO2_->setVisible(c.inO2);
  tempGroup_->setVisible(c.temperatures);
  // A box that the method clears keeps what it showed, and gets it back
  // when a method that offers it is picked again.
  const std::array<QCheckBox*, kReportBoxCount> boxes = ReportBoxWidgets();
  ReportBoxes states;
  states.held = reportHeld_;
  // The held choices and the boxes' current states go to ReportBoxesForMethod together; it returns
  // the states to show and what stays held for a later method.
  for (std::size_t i = 0; i < boxes.size(); ++i) states.checked[i] = boxes[i]->isChecked();
  states = ReportBoxesForMethod(states, method, picked);
  reportHeld_ = states.held;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setVisible(c.reportBoxes);
    boxes[i]->setEnabled(c.reportBoxes);
    boxes[i]->setChecked(states.checked[i]);
  }
  idealGas_->setEnabled(c.idealGas);
  compZuv_->setText(Q(CompZuvText(method)));
  labLabel_->setVisible(c.labQuality);
  lab_->setVisible(c.labQuality);
  digitNoGost_->setEnabled(c.digitNoGost);
  // The passport page: its type list and lists for the method.
  typePasport_->blockSignals(true);
  // The stored passport type is reselected when the method's list has it; without a block, type 0.
  const int stored = CurrentChromState != nullptr ? CurrentChromState->TypePasport : 0;
  typePasport_->clear();
  for (const std::string& item : PasportTypeItems(method)) typePasport_->addItem(Q(item));
  typePasport_->setCurrentIndex(PasportShownIndex(method, stored));
  typePasport_->blockSignals(false);
  TypePasportChange();
  DigitNoGostClick();
}

// Refills the tree with the method's nodes and shows page, or the first node when page has none.
// rebuilding_ makes TreeChanging ignore the changes that clear and setCurrentItem cause, so no
// page check runs; ShowPage is called directly instead. The first node must exist: PropertyNodes
// has to give at least one.
void FormProperty::RebuildTree(int method, bool picked, int page) {
  rebuilding_ = true;
  tree_->clear();
  QTreeWidgetItem* select = nullptr;
  for (const PropertyNode& n : PropertyNodes(method, picked)) {
    auto* item = new QTreeWidgetItem(tree_, QStringList{Q(n.caption)});
    item->setData(0, Qt::UserRole, n.page);
    if (n.page == page) select = item;
  }
  if (select == nullptr) select = tree_->topLevelItem(0);
  tree_->setCurrentItem(select);
  ShowPage(select->data(0, Qt::UserRole).toInt());
  rebuilding_ = false;
}

// shownPage_ is the page that checks and faults refer to; the caption depends on the method and on
// whether it was picked in this dialog.
void FormProperty::ShowPage(int page) {
  shownPage_ = page;
  stack_->setCurrentWidget(pages_[static_cast<std::size_t>(page)]);
  pageCaption_->setText(Q(PropertyPageCaption(page, ChosenMethod(), typeCalc_->property("picked").toBool())));
}

// Checks the page being left before the tree moves on. to is null while the tree is cleared and
// from is null for the first selection; neither check runs then.
void FormProperty::TreeChanging(QTreeWidgetItem* to, QTreeWidgetItem* from) {
  if (rebuilding_ || to == nullptr) return;
  if (from != nullptr) {
    if (const auto fault = CheckPropertyPage(shownPage_, Input(), true)) {
      // The selection stays on the page being left.
      tree_->blockSignals(true);
      tree_->setCurrentItem(from);
      tree_->blockSignals(false);
      ShowFault(*fault);
      // A click highlights the node clicked after this answer: the list is
      // put back on the page shown once the click is over.
      QMetaObject::invokeMethod(tree_, [this] { KeepTreeOnShownPage(); }, Qt::QueuedConnection);
      return;
    }
  }
  ShowPage(to->data(0, Qt::UserRole).toInt());
}

// Makes the node of shownPage_ the current and only selected one, with signals off so no page
// check or page change follows.
void FormProperty::KeepTreeOnShownPage() {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree_->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() != shownPage_) continue;
    tree_->blockSignals(true);
    tree_->setCurrentItem(item);
    tree_->blockSignals(false);
    if (tree_->selectedItems() != QList<QTreeWidgetItem*>{item}) {
      tree_->clearSelection();
      item->setSelected(true);
    }
    return;
  }
}

// index is -1 when the list is empty; the same instrument, or one outside the slots, changes
// nothing. The numbers are parsed before anything is stored: on a fault the list goes back to the
// current instrument, which signals again but stops at the same-instrument test.
void FormProperty::NumChromChange(int index) {
  const int chosen = index < 0 ? -1 : numChrom_->itemData(index).toInt();
  if (chosen < 0 || chosen >= kInstrumentSlots || chosen == CurrentChrom) return;
  PropertyNumbers n;
  if (const auto fault = ParsePropertyNumbers(Input(), n)) {
    numChrom_->setCurrentIndex(numChrom_->findData(CurrentChrom));
    ShowFault(*fault);
    return;
  }
  // The block being left takes the controls first, so the switch loses no edits and the copy in
  // blocksAtOpen_ can still undo them.
  StoreInstrumentPage(n);
  // Tells done() that a block may have changed even when the instrument at closing is the one at
  // opening.
  switched_ = true;
  CurrentChrom = chosen;
  CurrentChromState = &SettingsRecord.Chrom[chosen];
  FillControls();
  // The refilled method may differ from a picked, unconfirmed one.
  const bool picked = typeCalc_->property("picked").toBool();
  LayoutForMethod(ChosenMethod(), picked);
  // shownPage_ keeps the operator on the same page when the new tree has it.
  RebuildTree(ChosenMethod(), picked, shownPage_);
}

// Marks the method as picked for the rest of the dialog; the tree goes back to the general page.
void FormProperty::TypeCalcChange(int index) {
  typeCalc_->setProperty("picked", true);
  LayoutForMethod(index, true);
  RebuildTree(index, true, kPageGeneral);
}

// Shows the passport lists, the chief's field and the text fields for the chosen method and
// passport type; sampleLabels also renames the two text labels.
void FormProperty::TypePasportChange() {
  const PasportLayout l = PasportLayoutFor(ChosenMethod(), typePasport_->currentIndex());
  pasport_->setVisible(l.list4);
  pasport76_->setVisible(l.list76);
  mainManLabel_->setVisible(l.mainMan);
  mainMan_->setVisible(l.mainMan);
  for (QWidget* w : {static_cast<QWidget*>(titleLabel_), static_cast<QWidget*>(title_),
                     static_cast<QWidget*>(addressLabel_), static_cast<QWidget*>(address_)})
    w->setVisible(l.texts);
  titleLabel_->setText(l.sampleLabels ? QStringLiteral("Отбор проб произведен") : QStringLiteral("Заголовок"));
  addressLabel_->setText(l.sampleLabels ? QStringLiteral("Организация, проводившая анализ газа")
                                        : QStringLiteral("Адресат"));
}

// The rule's checked state replaces every rounding box, including the states FillControls just
// loaded; each digit count then follows its box.
void FormProperty::DigitNoGostClick() {
  const RoundingBoxes r = RoundingBoxesFor(digitNoGost_->isChecked(), ChosenMethod());
  for (std::size_t i = 0; i < 5; ++i) {
    digitBox_[i]->setEnabled(r.enabled);
    digitBox_[i]->setChecked(r.checked);
    DigitBoxClick(static_cast<int>(i));
  }
}

void FormProperty::DigitBoxClick(int which) {
  const std::size_t i = static_cast<std::size_t>(which);
  // A digit count can be edited only when its box is both checked and enabled.
  digitEdit_[i]->setEnabled(digitBox_[i]->isChecked() && digitBox_[i]->isEnabled());
}

// The title file's edit and button follow the start protocol box, the end file's follow the end
// protocol box.
void FormProperty::ProtBoxClick() {
  fileEdit_[kFileBeg]->setEnabled(begProt_->isChecked());
  fileButton_[kFileBeg]->setEnabled(begProt_->isChecked());
  fileEdit_[kFileEnd]->setEnabled(endProt_->isChecked());
  fileButton_[kFileEnd]->setEnabled(endProt_->isChecked());
}

// Chooses the title or end file of slot. The dialog opens in the current file's folder when that
// exists, otherwise in the program's Print folder, on the file's name without extension.
void FormProperty::ChooseRtf(int slot) {
  const QString path = files_[static_cast<std::size_t>(slot)];
  QString folder = QDir(Q(ExeFolder)).filePath(QStringLiteral("Print"));
  if (!path.isEmpty() && QFileInfo(path).absoluteDir().exists()) folder = QFileInfo(path).absolutePath();
  const auto nameCheck = [](QWidget* over, const QString& chosenName) {
    if (IsValidFileName(DialogCheckedName(U(chosenName), "rtf")) && StorablePath(Q(WithRtfExtension(U(chosenName)))))
      return true;
    ShowMessageBox(over, BoxKind::RetryInput, QStringLiteral("Неправильное имя файла"));
    return false;
  };
  std::optional<QString> chosen;
  // The dialog checks the name itself, but a queued answer skips that check, so every answer is
  // checked here again; a refused one asks again and a cancel keeps the old file.
  do {
    chosen = ChooseSettingsFile(this, QStringLiteral("Список файлов"), folder,
                                QStringLiteral("Файлы (*.rtf)"), ShownName(path, false), QStringLiteral("OK"), nullptr,
                                {}, nameCheck);
    if (!chosen) return;
  } while (!nameCheck(this, *chosen));
  // The file must exist; the found path, with the extension as written on disk, is what gets
  // stored.
  const QString name = ExistingRtfFile(*chosen);
  if (name.isEmpty()) {
    ShowMessageBox(this, BoxKind::RetryInput, QStringLiteral("Такой файл не существует"));
    return;
  }
  // The file's permissions stay as they are: the printing program only reads it.
  files_[static_cast<std::size_t>(slot)] = name;
  ShowFile(slot);
}

// Chooses a mixture file for slot, with the passport of each file the operator moves to shown
// beside the list. The dialog opens in the current file's folder when that exists, otherwise in
// the instrument's Grads folder (instrument 0 uses "Grads/Grad1"); a missing folder is replaced by
// its nearest existing parent. The stored name gets its ".grd" added, is not looked up on disk,
// and the choice is logged.
void FormProperty::ChooseMixture(int slot) {
  const QString path = files_[static_cast<std::size_t>(slot)];
  QString folder = QDir(Q(ExeFolder)).filePath(QStringLiteral("Grads/Grad") + QString::number(CurrentChrom + 1));
  if (!path.isEmpty() && QFileInfo(path).absoluteDir().exists()) folder = QFileInfo(path).absolutePath();
  folder = Q(NearestExistingFolder(U(folder), ExeFolder));  // a missing folder: its nearest existing parent
  std::optional<QString> chosen;
  // The side panel with the selected mixture's passport, made before the
  // dialog opens and gone with it.
  MixturePreview panel;
  // A refused name keeps the dialog open as it is (panel, folder, name).
  const auto nameCheck = [](QWidget* over, const QString& chosenName) {
    if (IsValidFileName(DialogCheckedName(U(chosenName), "")) && StorablePath(Q(WithGrdExtension(U(chosenName)))))
      return true;
    ShowMessageBox(over, BoxKind::RetryInput, QStringLiteral("Неправильное имя файла"));
    return false;
  };
  // As in ChooseRtf, a queued answer bypasses the dialog's check, so each answer is checked again
  // here.
  do {
    chosen = ChooseSettingsFile(this, QStringLiteral("Список градуировок"), folder,
                                QStringLiteral("Градуировки (*.grd)"), QFileInfo(path).fileName(),
                                QStringLiteral("&Открыть"), &panel,
                                [this, &panel](const QString& selected) { MixtureSelectionChange(panel, selected); },
                                nameCheck);
    if (!chosen) return;
  } while (!nameCheck(this, *chosen));
  const QString name = Q(WithGrdExtension(U(*chosen)));
  files_[static_cast<std::size_t>(slot)] = name;
  ShowFile(slot);
  LogEvent(CurrentChrom, ek_FOLDER,
           ToCp1251(QStringLiteral("Выбрана поверочная газовая смесь - ") + QFileInfo(name).fileName()));
}

// Reads the mixture header of the file the operator moved to. A passport fills the panel; a short
// file shows an error over the dialog holding the panel; an unread or foreign file changes
// nothing.
void FormProperty::MixtureSelectionChange(MixturePreview& panel, const QString& path) {
  MixturePassport passport;
  switch (ReadMixturePassport(U(path), passport)) {
    case MixtureHeaderRead::Passport:
      panel.SetPassport(Q(passport.name), passport.count, Q(passport.unit), Q(passport.comment));
      break;
    case MixtureHeaderRead::Short:
      // The file can still be chosen; the panel keeps what it showed.
      ShowMessageBox(panel.window(), BoxKind::Error, QStringLiteral("Ошибка открытия файла"));
      break;
    case MixtureHeaderRead::Unread:
    case MixtureHeaderRead::Foreign:
      break;
  }
}

// Rows below the staff count show a space and the name; the rest of the kStaffMax rows are
// blanked, so a removed member leaves no stale row.
void FormProperty::ShowStaff() {
  for (int r = 0; r < kStaffMax; ++r) {
    auto* cell = staffGrid_->item(r, 1);
    cell->setText(r < staff_.count ? QStringLiteral(" ") + FromCp1251(StaffName(staff_, r)) : QString());
  }
}

// Adds or updates a member in the dialog's copy of the staff list; only OK writes it. Any result
// other than Added or Updated shows its message and leaves the list and the changed flag as they
// were.
void FormProperty::StaffAddClick() {
  std::string name, password;
  if (!ToCp1251Strict(staffName_->text(), name) || !ToCp1251Strict(staffPassword_->text(), password)) {
    // The login compares Windows-1251 bytes: such a text could never be typed back.
    ShowMessageBox(this, BoxKind::Error, QStringLiteral("Недопустимый символ в фамилии или пароле"));
    return;
  }
  int index = -1;
  const StaffAddResult result = AddStaffMember(staff_, name, password, &index);
  if (result != StaffAddResult::Added && result != StaffAddResult::Updated) {
    ShowMessageBox(this, BoxKind::Error, Q(StaffAddMessage(result)));
    return;
  }
  ShowStaff();
  staffGrid_->setCurrentCell(index, 1);
  staffChanged_ = true;
  // At least one member exists now, so protection can be switched on.
  protect_->setEnabled(true);
}

// Removes the current row's member from the copy; no current row, or a refused removal, changes
// nothing. The typed name and password are cleared, and with the last member gone protection is
// switched off and locked.
void FormProperty::StaffDelClick() {
  const int row = staffGrid_->currentRow();
  if (row < 0 || !RemoveStaffMember(staff_, row)) return;
  staffName_->clear();
  staffPassword_->clear();
  ShowStaff();
  if (staff_.count == 0) {
    protect_->setChecked(false);
    protect_->setEnabled(false);
  }
  staffChanged_ = true;
}

// Collects the controls as text, unparsed, for CheckPropertyPage and ParsePropertyNumbers. File
// fields are the names as the edits show them, so the title and end files come without their
// extension.
PropertyInput FormProperty::Input() const {
  PropertyInput in;
  in.method = ChosenMethod();
  in.journalKeep = U(journalKeep_->text());
  in.begProt = begProt_->isChecked();
  in.endProt = endProt_->isChecked();
  in.fileBeg = U(fileEdit_[kFileBeg]->text());
  in.fileEnd = U(fileEdit_[kFileEnd]->text());
  in.mixFileOn = gradFile_->isChecked();
  in.mixFile = U(fileEdit_[kFileMix]->text());
  in.mix1File = U(fileEdit_[kFileMix1]->text());
  in.mix2File = U(fileEdit_[kFileMix2]->text());
  in.stabMixFile = U(fileEdit_[kFileStabMix]->text());
  in.archAuto = archAuto_->isChecked();
  in.archKeep = U(archKeep_->text());
  in.archPeriod = archPeriod_->isChecked();
  in.periodBegDay = static_cast<long>(kDayZero.daysTo(dateBeg_->date()));
  in.periodEndDay = static_cast<long>(kDayZero.daysTo(dateEnd_->date()));
  in.labQuality = U(lab_->text());
  for (int r = 0; r < 4; ++r) in.pasport[r] = U(pasport_->item(r, 1)->text());
  for (int r = 0; r < 2; ++r) in.pasport76[r] = U(pasport76_->item(r, 1)->text());
  return in;
}

// A correction of "begin" sets the end date to the start date; any other correction becomes the
// text of the line edit whose object name is fault.control. The page of the fault is then shown
// and its control focused. Always false, for callers that return it.
bool FormProperty::ShowFault(const PropertyFault& fault) {
  if (!fault.correction.empty()) {
    if (fault.correction == "begin") dateEnd_->setDate(dateBeg_->date());
    else if (auto* e = findChild<QLineEdit*>(Q(fault.control))) e->setText(Q(fault.correction));
  }
  ShowMessageBox(this, BoxKind::RetryInput, Q(fault.message));
  SelectControl(fault.page, Q(fault.control));
  return false;
}

// Moving the tree here sets rebuilding_, so TreeChanging does not check the page being left, which
// is the page the fault took the operator from.
void FormProperty::SelectControl(int page, const QString& name) {
  if (page != shownPage_) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = tree_->topLevelItem(i);
      if (item->data(0, Qt::UserRole).toInt() != page) continue;
      rebuilding_ = true;
      tree_->setCurrentItem(item);
      rebuilding_ = false;
    }
    ShowPage(page);
  }
  if (auto* w = findChild<QWidget*>(name)) w->setFocus();
}

void FormProperty::InputErrorSignal() {
  // The main window gives its own input error signal; without it, the system beep sounds.
  if (auto* window = dynamic_cast<FormMain*>(parentWidget())) window->InputErrorSignal();
  else QApplication::beep();
}

// Screens key presses in the filtered line edits. Ctrl combinations, keys without text and Delete
// go through untouched, as do Enter, Tab and Escape. Backspace reaches the filters as '\b' and any
// character outside ASCII as '\x01'. A refused key signals an error and is eaten; a key the filter
// turns into another character has that character inserted instead; an accepted key is left to the
// edit.
bool FormProperty::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit == nullptr || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  ctrlHeld_ = (key->modifiers() & Qt::ControlModifier) != 0;
  const QString text = key->text();
  if (ctrlHeld_ || text.isEmpty() || key->key() == Qt::Key_Delete) return false;
  const char c = key->key() == Qt::Key_Backspace ? '\b' : (text.front().unicode() < 128 ? text.front().toLatin1() : '\x01');
  if (c != '\b' && static_cast<unsigned char>(c) < 32 && c != '\x01') return false;  // Enter, Tab, Escape
  const QString kind = edit->property("keyFilter").toString();
  const std::string current = U(edit->text());
  // With a selection the cursor is its start, and the selected length tells the filter how much
  // the key replaces.
  const int cursor = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int selected = static_cast<int>(edit->selectedText().size());
  std::optional<char> pass;
  // "days" edits need only the key; the other filters also see the text, cursor and selection.
  if (kind == QStringLiteral("days")) pass = FilterDayKey(c, false);
  else if (kind == QStringLiteral("decimal")) pass = FilterDecimalKey(current, cursor, selected, c, false);
  else pass = FilterPasportKey(current, cursor, selected, c, false);
  if (!pass) {
    InputErrorSignal();
    return true;
  }
  if (*pass != c) {
    edit->insert(QString(QChar::fromLatin1(*pass)));
    return true;
  }
  return false;
}

// Stores only when everything checks and parses. A missing settings block ends the dialog as
// cancelled.
void FormProperty::ButtonOKClick() {
  if (GeneralState == nullptr || CurrentChromState == nullptr) {  // no settings loaded: nothing to store
    reject();
    return;
  }
  // 1: the page shown, then every number of every page, before anything is stored.
  const PropertyInput in = Input();
  // The shown page is checked first so its fault is the one reported; ParsePropertyNumbers then
  // covers every page.
  if (const auto fault = CheckPropertyPage(shownPage_, in, false)) {
    ShowFault(*fault);
    return;
  }
  PropertyNumbers n;
  if (const auto fault = ParsePropertyNumbers(in, n)) {
    ShowFault(*fault);
    return;
  }
  SYSSTATE_GENERAL& g = *GeneralState;
  StoreInstrumentPage(n);                                          // 2
  // Protection needs at least one staff member, whatever the box shows.
  g.Protect = protect_->isChecked() && staff_.count > 0;
  if (staffChanged_) {                                             // 3
    // The copy replaces the global list only when it was changed here; a failed write is logged
    // and shown, but OK goes on.
    StaffList = staff_;
    // Written whole through a temporary file (WriteStaffFile), created when
    // missing; a failure is never passed over.
    if (!SaveStaffList()) {
      LogEvent(CurrentChrom, ek_SETTINGS, ToCp1251(QStringLiteral("Ошибка записи файла сотрудников")));
      ShowMessageBox(this, BoxKind::Error, QStringLiteral("Ошибка записи файла сотрудников"));
    }
  }
  const int method = ChosenMethod();                               // 4, 5
  // Compared before CurrentMethod takes the new value.
  const bool methodChanged = method != CurrentMethod;
  g.TypeCalc = static_cast<uint8_t>(method);
  CurrentMethod = static_cast<uint8_t>(method);
  PatchComponentRows();                                            // 6
  if ((method >= 2 && method <= 5) || method == 9) {               // 7: no passport for these methods
    CurrentChromState->PrintPasport = 0;
    CurrentChromState->AutoPrintPasport = 0;
  }
  // Only a changed keep period recomputes the journal's days and deletes old logs.
  if (n.journalKeep != g.JournalKeep) {                            // 8
    g.JournalKeep = n.journalKeep;
    ChromLog.DayKeep = JournalDaysKept(n.journalKeep);
    ChromLog.DeleteOldLogs();
  }
  g.SimplePrint = simplePrint_->isChecked();                       // 9
  g.Sound = sound_->isChecked();
  g.GeneralBook = generalBook_->isChecked();
  g.DigitNoGost = digitNoGost_->isChecked();
  g.BegProt = begProt_->isChecked();
  g.EndProt = endProt_->isChecked();
  SetField(g.FileBeg, files_[kFileBeg]);
  SetField(g.FileEnd, files_[kFileEnd]);
  SetField(g.Plant, plant_->text());
  SetField(g.Station, station_->text());
  g.ArchAuto = archAuto_->isChecked();
  g.ArchPeriod = archPeriod_->isChecked();
  g.ContractHour = static_cast<uint8_t>(std::max(hour_->currentIndex(), 0));
  SetField(g.MainMan, mainMan_->text());
  SetField(g.PasportTitle, title_->toPlainText());
  SetField(g.PasportAddress, address_->toPlainText());
  g.ArchKeep = n.archKeep;
  // The contract hour is shared before the period is stored with it.
  ShareContractHour(g.ContractHour);
  // The hour becomes the day fraction: day 45000 with hour 6 is stored as 45000.25.
  g.ArchPeriodBeg = static_cast<double>(in.periodBegDay) + g.ContractHour / 24.0;
  g.ArchPeriodEnd = static_cast<double>(in.periodEndDay) + g.ContractHour / 24.0;
  const bool instrumentChanged = CurrentChrom != instrumentAtOpen_;
  // A failed save is logged and shown; the settings already changed in memory stay so, and the
  // dialog still closes.
  if (!SaveSettings()) {                                           // 11
    LogEvent(CurrentChrom, ek_SETTINGS, ToCp1251(QStringLiteral("Ошибка записи файла настроек")));
    ShowMessageBox(this, BoxKind::Error, QStringLiteral("Ошибка записи файла настроек"));
  }
  LogEvent(CurrentChrom, ek_SETTINGS, ToCp1251(QStringLiteral("Изменены настройки программы")));  // 12
  // Stops done() from putting the opening blocks back.
  applied_ = true;
  // 7, 10, 13 to 16: the main window follows.
  if (auto* window = dynamic_cast<FormMain*>(parentWidget()))
    window->ApplySettingsLayout(methodChanged, instrumentChanged, pageAtOpen_);
  accept();                                                        // 17
}

void FormProperty::ButtonCancelClick() { reject(); }

// Runs for OK, Cancel and every other close. Without OK, after any switch, the copied blocks and
// the opening instrument come back. Placement is saved after that restore, into the block then
// current, so the copy cannot overwrite it.
void FormProperty::done(int result) {
  if (!applied_ && blocksAtOpen_ != nullptr && (switched_ || CurrentChrom != instrumentAtOpen_)) {
    // Cancel after an instrument switch: the instrument and blocks of the opening.
    std::memcpy(static_cast<void*>(SettingsRecord.Chrom), static_cast<const void*>(blocksAtOpen_.get()),
                sizeof SettingsRecord.Chrom);
    CurrentChrom = instrumentAtOpen_;
    CurrentChromState = &SettingsRecord.Chrom[instrumentAtOpen_];
  }
  SavePlacement();
  QDialog::done(result);
}

// Close requests are ignored while the main window reports ChromWaiting().
void FormProperty::closeEvent(QCloseEvent* event) {
  // The wait ends within its bound, and OK goes on after it; meanwhile the
  // main window's status bar says which file it waits for.
  if (auto* window = dynamic_cast<FormMain*>(parentWidget()); window != nullptr && window->ChromWaiting()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void FormProperty::SavePlacement() {
  if (CurrentChromState == nullptr) return;
  SYSSTATE_CHROM& c = *CurrentChromState;
  c.FormTop[kDialogSlot] = y();
  c.FormLeft[kDialogSlot] = x();
  c.FormHeight[kDialogSlot] = height();
  c.FormWidth[kDialogSlot] = width();
  c.FormState[kDialogSlot] = 0;
}

void FormProperty::RestorePlacementFromSlot() {
  // adjustSize comes first, so height() and width() are the laid-out size that RestorePlacement
  // fits into the screen.
  adjustSize();
  const SYSSTATE_CHROM& c = *CurrentChromState;
  SavedPlacement saved;
  saved.top = c.FormTop[kDialogSlot];
  saved.left = c.FormLeft[kDialogSlot];
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
  const WindowPlace place = RestorePlacement(saved, height(), width(), area.height(), area.width(), false);
  // A centred result leaves the dialog where Qt puts it.
  if (!place.centred) move(place.left, place.top);
}

// Writes the archive of the chosen period through the free ButtonWriteClick, which asks its
// questions through ask as Yes/No boxes.
void FormProperty::ButtonWriteClick() {
  const PeriodArchiveInput input{archPeriod_->isChecked(),
                                 static_cast<double>(kDayZero.daysTo(dateBeg_->date())),
                                 static_cast<double>(kDayZero.daysTo(dateEnd_->date())),
                                 hour_->currentIndex()};
  const auto ask = [this](const std::string& question) {
    return ShowMessageBox(this, BoxKind::Warning, FromCp1251(question), QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Information) == QMessageBox::Yes;
  };
  // The vestra:: prefix calls the free function, not this member of the same name.
  const PeriodArchiveResult result = vestra::ButtonWriteClick(input, ask);
  switch (result.outcome) {
    case PeriodArchiveOutcome::BadRange:
    case PeriodArchiveOutcome::TooLong:
      ShowMessageBox(this, BoxKind::RetryInput, Q(result.message), QMessageBox::Ok, QMessageBox::Critical);
      // A rejected range puts the end date the result gives into the end date field.
      dateEnd_->setDate(kDayZero.addDays(static_cast<qint64>(result.endDate)));
      break;
    case PeriodArchiveOutcome::HandedOver:
    case PeriodArchiveOutcome::Failed:
      // Said once, and only what is not plain success.
      if (!result.message.empty())
        ShowMessageBox(this, result.written ? BoxKind::Warning : BoxKind::Error, Q(result.message));
      break;
    case PeriodArchiveOutcome::NotAsked:
    case PeriodArchiveOutcome::Declined: break;
  }
}

}  // namespace vestra
