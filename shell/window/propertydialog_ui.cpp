// The widgets of the settings dialog, built with layouts so that the Russian
// texts never clip.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/shellglobals.h"
#include "common/methodtexts.h"
#include "desktop/text.h"
#include "shell/core/windowtexts.h"
#include "shell/window/propertydialog.h"

namespace vestra {
namespace {

// Indexed by page number, so the order must match the page constants and the order of `pages_` in
// BuildForm; each page widget takes its object name from here, which makes it reachable by
// findChild.
const char* const kPageNames[kPropertyPageCount] = {"Tab_General", "Tab_Calc",  "Tab_Grad",    "Tab_Accuracy", "Tab_Control",
                                                    "Tab_StabGrad", "Tab_Arch", "Tab_Pasport", "Tab_Protect"};

// Creates the check box without a parent; the layout it is later added to gives it one. The name
// goes through fromLatin1, so object names must be plain ASCII.
QCheckBox* Box(const char* name, const QString& text) {
  auto* b = new QCheckBox(text);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// `maxLength` counts characters, as QLineEdit does, not encoded bytes; the memos below are the
// ones limited by their Windows-1251 size.
QLineEdit* Edit(const char* name, int maxLength) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(maxLength);
  return e;
}

// An empty list gives an empty combo, which the numbering and passport-type combos use because
// their items are filled in later.
QComboBox* Combo(const char* name, const QStringList& items) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  return c;
}

// When `checkable` is true, unticking the group's title disables every child widget in it, which
// is how the grad file, automatic archive and periodic archive groups switch their contents off.
QGroupBox* Group(const char* name, const QString& title, bool checkable = false) {
  auto* g = new QGroupBox(title);
  g->setObjectName(QString::fromLatin1(name));
  g->setCheckable(checkable);
  return g;
}

// Adopts `layout` as the page's own layout, so the layout and all the widgets in it belong to the
// page. `page` must lie in 0 to kPropertyPageCount - 1, or the name lookup reads past the table.
QWidget* Page(int page, QLayout* layout) {
  auto* w = new QWidget;
  w->setObjectName(QString::fromLatin1(kPageNames[page]));
  w->setLayout(layout);
  return w;
}

// The value cells of the passport lists take their editors from here, so the
// dialog's key filter sees every key typed into them.
class PasportDelegate final : public QStyledItemDelegate {
 public:
  // `filter` is only stored, not owned; the delegate itself belongs to `parent`, the table it
  // serves.
  PasportDelegate(QObject* filter, QObject* parent) : QStyledItemDelegate(parent), filter_(filter) {}
  // Every time a value cell begins editing, this tags the new editor with the same "keyFilter"
  // property the plain edits carry, and installs the dialog as its event filter before the table
  // shows it.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor->setProperty("keyFilter", QStringLiteral("pasport"));
    editor->installEventFilter(filter_);
    return editor;
  }

 private:
  // The object that receives the editors' events: the dialog, as ValueList passes it.
  QObject* filter_;
};

}  // namespace

// Builds a multi-line edit whose limit is counted in Windows-1251 bytes rather than characters.
QPlainTextEdit* FormProperty::Memo(const char* name, int maxLength) {
  auto* m = new QPlainTextEdit;
  m->setObjectName(QString::fromLatin1(name));
  m->setMinimumHeight(60);
  // The limit is the settings field's size in Windows-1251 bytes. What went
  // over it was just inserted before the cursor (a key, a paste, a drop, an
  // undo): only that much is taken back, right before the cursor, so a key
  // past the limit is refused where it was typed, a paste is cut to what fits
  // and the text around the cursor stays where it was.
  connect(m, &QPlainTextEdit::textChanged, m, [m, maxLength] {
    // A copy of the cursor: moving and cutting through it leaves the visible selection alone, and
    // clearSelection makes the cut begin from the position alone.
    QTextCursor cursor = m->textCursor();
    cursor.clearSelection();
    // Measures again after every cut and stops only once the encoded text fits. For example, with
    // limit 500, a text of 498 bytes and five characters pasted at position 100, the cursor stands
    // at 105 and the excess is 3. Characters 102 to 104 are removed, leaving 500 bytes with the
    // cursor at 102. The removal emits textChanged again, and that nested call finds no excess and
    // returns.
    for (;;) {
      const auto excess = static_cast<long long>(ToCp1251(m->toPlainText()).size()) - maxLength;
      if (excess <= 0) return;
      // When nothing lies before the cursor, the cut is taken from the end of the text instead.
      if (cursor.position() == 0) cursor.movePosition(QTextCursor::End);
      const int before = cursor.position();
      // Never selects further back than the start. With the cursor at 2 and an excess of 5, only 2
      // characters go. On the next pass the cursor is at 0, so the remaining 3 come off the end.
      cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor,
                          static_cast<int>(std::min<long long>(excess, before)));
      cursor.removeSelectedText();
    }
  });
  return m;
}

// One path row for file slot `slot`. The edit is read-only, so the path changes only through the
// button's chooser. The slot indexes fileEdit_ and fileButton_, and building the same slot twice
// would replace the earlier pointers.
QWidget* FormProperty::FileRow(int slot, const char* editName, const char* buttonName) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  QLineEdit* e = Edit(editName, 260);
  e->setReadOnly(true);
  e->setMinimumWidth(260);
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(buttonName));
  b->setText(QStringLiteral("..."));
  b->setToolTip(QStringLiteral("Выбрать файл"));
  l->addWidget(e, 1);
  l->addWidget(b);
  fileEdit_[static_cast<std::size_t>(slot)] = e;
  fileButton_[static_cast<std::size_t>(slot)] = b;
  // The two protocol slots, kFileBeg and kFileEnd, pick a protocol header or footer through
  // ChooseRtf. Every other slot is a gas-mixture file picked through ChooseMixture.
  const bool rtf = slot == kFileBeg || slot == kFileEnd;
  connect(b, &QToolButton::clicked, this, [this, slot, rtf] { rtf ? ChooseRtf(slot) : ChooseMixture(slot); });
  return row;
}

// A rounding row: the box turns rounding on and the spin box gives the digit count from `minimum`
// to 8. `which` indexes digitBox_ and digitEdit_ in the header's order, which goes calculation 0,
// calibration 1, quality 2, acceptability 3, stability 4.
QWidget* FormProperty::DigitsRow(int which, const char* boxName, const char* editName, int minimum) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  QCheckBox* box = Box(boxName, QStringLiteral("Округлять данные до"));
  auto* spin = new QSpinBox;
  spin->setObjectName(QString::fromLatin1(editName));
  spin->setRange(minimum, 8);
  l->addWidget(box);
  l->addWidget(spin);
  l->addWidget(new QLabel(QStringLiteral("знаков")));
  l->addStretch(1);
  digitBox_[static_cast<std::size_t>(which)] = box;
  digitEdit_[static_cast<std::size_t>(which)] = spin;
  // clicked is emitted only for the user's clicks, not for setChecked, so filling the controls in
  // code does not run DigitBoxClick.
  connect(box, &QCheckBox::clicked, this, [this, which] { DigitBoxClick(which); });
  return row;
}

// A two-column list with one row per key. The keys are read-only text in column 0, and each value
// starts as an empty editable item in column 1.
QTableWidget* FormProperty::ValueList(const char* name, const std::vector<QString>& keys) {
  auto* t = new QTableWidget(static_cast<int>(keys.size()), 2);
  t->setObjectName(QString::fromLatin1(name));
  t->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
  t->verticalHeader()->hide();
  for (int r = 0; r < static_cast<int>(keys.size()); ++r) {
    auto* key = new QTableWidgetItem(keys[static_cast<std::size_t>(r)]);
    // Only the enabled flag is set, so key cells can be neither edited nor selected.
    key->setFlags(Qt::ItemIsEnabled);
    t->setItem(r, 0, key);
    t->setItem(r, 1, new QTableWidgetItem);
  }
  t->resizeColumnToContents(0);
  t->horizontalHeader()->setStretchLastSection(true);
  // The delegate is parented to the table, so it is deleted along with it.
  t->setItemDelegateForColumn(1, new PasportDelegate(this, t));
  // Any click or typed key starts editing a value cell at once, and every such edit goes through
  // the delegate's filtered editor.
  t->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // Height for the header plus every row and a small margin, so all keys show without a scroll
  // bar; it assumes all rows are as tall as row 0.
  const int rows = t->horizontalHeader()->sizeHint().height() + t->rowHeight(0) * t->rowCount() + 4;
  t->setFixedHeight(rows);
  t->setMinimumWidth(t->columnWidth(0) + 90);
  return t;
}

// Builds the dialog frame: the page tree on the left, and on the right the bold page caption over
// the stack of pages, with OK and Cancel below. The tree is left empty here.
void FormProperty::BuildForm() {
  setObjectName(QStringLiteral("Form_Property"));
  setWindowTitle(QStringLiteral("Настройки программы"));
  // A fixed-size dialog with the system menu and close button, and no help or resize buttons.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  tree_ = new QTreeWidget;
  tree_->setObjectName(QStringLiteral("TreeView_Property"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setMinimumWidth(265);
  tree_->setStyleSheet(QStringLiteral("QTreeWidget { color: navy; }"));
  stack_ = new QStackedWidget;
  stack_->setObjectName(QStringLiteral("PageControl_Property"));
  pageCaption_ = new QLabel;
  pageCaption_->setObjectName(QStringLiteral("Label_PageCaption"));
  QFont bold = pageCaption_->font();
  bold.setBold(true);
  pageCaption_->setFont(bold);
  // The brace order fixes each page's index in the stack, so it must follow the page constants, as
  // Page's naming and kPageNames already do.
  pages_ = {BuildGeneralPage(), BuildCalcPage(),  BuildGradPage(),    BuildAccuracyPage(), BuildControlPage(),
            BuildStabGradPage(), BuildArchPage(), BuildPasportPage(), BuildProtectPage()};
  for (QWidget* p : pages_) stack_->addWidget(p);
  auto* right = new QVBoxLayout;
  right->addWidget(pageCaption_);
  right->addWidget(stack_, 1);
  auto* frame = new QHBoxLayout;
  frame->addWidget(tree_);
  frame->addLayout(right, 1);
  buttonOK_ = new QPushButton(QStringLiteral("OK"));
  buttonOK_->setObjectName(QStringLiteral("Button_OK"));
  // Being the default button, OK is pressed by Enter from any control that does not take the key
  // itself.
  buttonOK_->setDefault(true);
  buttonCancel_ = new QPushButton(QStringLiteral("Отмена"));
  buttonCancel_->setObjectName(QStringLiteral("Button_Cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(buttonOK_);
  buttons->addWidget(buttonCancel_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(frame, 1);
  all->addLayout(buttons);
  connect(buttonOK_, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  // Connected last, after every page exists, so the tree's changes can reach any page.
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* to, QTreeWidgetItem* from) { TreeChanging(to, from); });
}

// The general page: common switches, journal retention, the method and instrument choices, and the
// print settings with the two protocol file rows.
QWidget* FormProperty::BuildGeneralPage() {
  auto* l = new QVBoxLayout;
  generalBook_ = Box("CheckBox_GeneralBook", QStringLiteral("Общая папка хроматограмм"));
  digitNoGost_ = Box("CheckBox_DigitNoGost", QStringLiteral("Отключить округление по ГОСТ, МИ"));
  sound_ = Box("CheckBox_Sound", QStringLiteral("Звуковой сигнал ошибок ввода"));
  for (QWidget* w : {static_cast<QWidget*>(generalBook_), static_cast<QWidget*>(digitNoGost_), static_cast<QWidget*>(sound_)})
    l->addWidget(w);
  auto* form = new QFormLayout;
  journalKeep_ = Edit("Edit_JournalKeep", 5);
  journalKeep_->setMaximumWidth(80);
  // The "days" tag is read by the dialog's key filter.
  journalKeep_->setProperty("keyFilter", QStringLiteral("days"));
  form->addRow(QStringLiteral("Хранить журнал, дни "), journalKeep_);
  QStringList methods;
  // One entry per method value from 0 to kMethodCount - 1, so a combo index is the method number
  // itself.
  for (int m = 0; m < kMethodCount; ++m) {
    const std::string_view name = MethodDesignationText(static_cast<TMethodType>(m));
    methods << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  typeCalc_ = Combo("ComboBox_TypeCalc", methods);
  typeCalc_->setToolTip(QStringLiteral(
      "Методика измерений компонентного состава попутного нефтяного газа методом газовой хроматографии"));
  form->addRow(QStringLiteral("Методика измерений"), typeCalc_);
  // Left empty here; its numbers are added when the controls are filled.
  numChrom_ = Combo("ComboBox_NumChrom", {});
  numChrom_->setMaximumWidth(80);
  form->addRow(QStringLiteral("Номер хроматографа"), numChrom_);
  l->addLayout(form);
  inO2_ = Box("CheckBox_InO2", QStringLiteral("Вариант с кислородом"));
  l->addWidget(inO2_);
  QGroupBox* print = Group("GroupBox_Print", QStringLiteral(" Настройки печати "));
  auto* pl = new QGridLayout(print);
  simplePrint_ = Box("CheckBox_SimplePrint", QStringLiteral("Упрощенная печать"));
  begProt_ = Box("CheckBox_BegProt", QStringLiteral("Заголовок протокола"));
  endProt_ = Box("CheckBox_EndProt", QStringLiteral("Окончание протокола"));
  pl->addWidget(simplePrint_, 0, 0, 1, 2);
  pl->addWidget(begProt_, 1, 0);
  pl->addWidget(FileRow(kFileBeg, "Edit_FileBeg", "SpeedButton_Beg"), 1, 1);
  pl->addWidget(endProt_, 2, 0);
  pl->addWidget(FileRow(kFileEnd, "Edit_FileEnd", "SpeedButton_End"), 2, 1);
  l->addWidget(print);
  l->addStretch(1);
  // activated fires only on the user's choice, so changing the index in code runs neither
  // TypeCalcChange nor NumChromChange.
  connect(typeCalc_, &QComboBox::activated, this, [this](int i) { TypeCalcChange(i); });
  connect(numChrom_, &QComboBox::activated, this, [this](int i) { NumChromChange(i); });
  connect(digitNoGost_, &QCheckBox::clicked, this, [this] { DigitNoGostClick(); });
  // Takes effect at the click itself, not at OK: the sound flag of the general block is written at
  // once, 1 for on and 0 for off, and nothing happens when GeneralState is null.
  connect(sound_, &QCheckBox::clicked, this, [this](bool on) {
    if (GeneralState != nullptr) GeneralState->Sound = on ? 1 : 0;
  });
  // Both protocol boxes share one handler.
  connect(begProt_, &QCheckBox::clicked, this, [this] { ProtBoxClick(); });
  connect(endProt_, &QCheckBox::clicked, this, [this] { ProtBoxClick(); });
  return Page(kPageGeneral, l);
}

// The calculation page: the report tables with calculation rounding, the two temperature choices,
// the 0,84 coefficient and a comment of at most 500 bytes.
QWidget* FormProperty::BuildCalcPage() {
  auto* l = new QVBoxLayout;
  reportGroup_ = Group("GroupBox_Report", QStringLiteral(" Настройки отчета "));
  auto* rl = new QVBoxLayout(reportGroup_);
  beginDataCalc_ = Box("CheckBox_BeginDataCalc", QStringLiteral("Таблица исходных данных"));
  compZuv_ = Box("CheckBox_CompZUV", QStringLiteral("Таблица компонентов МИ 01.11.36"));
  compGost_ = Box("CheckBox_CompGOST31369", QStringLiteral("Таблица компонентов ГОСТ 31369"));
  idealGas_ = Box("CheckBox_IdealGasCalc", QStringLiteral("Данные идеального газа"));
  kcalCalc_ = Box("CheckBox_KCalCalc", QStringLiteral("Параметры газа в ккал/м3"));
  for (QCheckBox* b : {beginDataCalc_, compZuv_, compGost_, idealGas_, kcalCalc_}) rl->addWidget(b);
  rl->addWidget(DigitsRow(0, "CheckBox_DigitCalc", "Edit_NumDigitCalc", 2));
  l->addWidget(reportGroup_);
  tempGroup_ = Group("GroupBox_Temp", QStringLiteral(" Температура "));
  auto* tl = new QFormLayout(tempGroup_);
  // The combustion temperature offers four choices (0, 15, 20 and 25 degrees) and the measurement
  // temperature three (0, 15 and 20), so an index selects a temperature in that listed order.
  fireCalc_ = Combo("ComboBox_FireCalc", {QStringLiteral("  0 град"), QStringLiteral(" 15 град"),
                                          QStringLiteral(" 20 град"), QStringLiteral(" 25 град")});
  mesur_ = Combo("ComboBox_Mesur", {QStringLiteral("  0 град"), QStringLiteral(" 15 град"), QStringLiteral(" 20 град")});
  tl->addRow(QStringLiteral("Сгорания"), fireCalc_);
  tl->addRow(QStringLiteral("Измерения"), mesur_);
  l->addWidget(tempGroup_);
  coef_ = Box("CheckBox_Coef", QStringLiteral("Использовать коэф-т 0,84"));
  l->addWidget(coef_);
  l->addWidget(new QLabel(QStringLiteral("Комментарий")));
  memo_[0] = Memo("Memo_Calc", 500);
  l->addWidget(memo_[0], 1);
  return Page(kPageCalc, l);
}

// The calibration page: rounding with at least 4 digits, the standard-sample file inside a
// checkable group, and a comment.
QWidget* FormProperty::BuildGradPage() {
  auto* l = new QVBoxLayout;
  l->addWidget(DigitsRow(1, "CheckBox_DigitGrad", "Edit_NumDigitGrad", 4));
  gradFile_ = Group("GroupBox_GradFile", QStringLiteral("Государственный стандарт.образец "), true);
  auto* gl = new QVBoxLayout(gradFile_);
  gl->addWidget(FileRow(kFileMix, "Edit_Mix", "SpeedButton_Mix"));
  l->addWidget(gradFile_);
  l->addWidget(new QLabel(QStringLiteral("Комментарий")));
  memo_[1] = Memo("Memo_Grad", 500);
  l->addWidget(memo_[1], 1);
  return Page(kPageGrad, l);
}

// The accuracy page: the verification mixture file, quality rounding, the quality figure of at
// most 4 characters and a comment.
QWidget* FormProperty::BuildAccuracyPage() {
  auto* l = new QVBoxLayout;
  controlFile_ = Group("GroupBox_ControlFile", QStringLiteral(" Поверочная газовая смесь "));
  auto* cl = new QVBoxLayout(controlFile_);
  cl->addWidget(FileRow(kFileControl, "Edit_Control", "SpeedButton_Control"));
  l->addWidget(controlFile_);
  l->addWidget(DigitsRow(2, "CheckBox_DigitAccuracy", "Edit_NumDigitAccuracy", 2));
  auto* lab = new QHBoxLayout;
  labLabel_ = new QLabel(QStringLiteral("Показатель качества"));
  labLabel_->setObjectName(QStringLiteral("Label_Lab"));
  lab_ = Edit("Edit_Lab", 4);
  lab_->setMaximumWidth(80);
  // Tagged "decimal" for the key filter.
  lab_->setProperty("keyFilter", QStringLiteral("decimal"));
  lab->addWidget(labLabel_);
  lab->addWidget(lab_);
  lab->addStretch(1);
  l->addLayout(lab);
  l->addWidget(new QLabel(QStringLiteral("Комментарий")));
  memo_[2] = Memo("Memo_Accuracy", 500);
  l->addWidget(memo_[2], 1);
  return Page(kPageAccuracy, l);
}

// The control page: a second verification mixture file, acceptability rounding and the two
// standard-sample files Mix1 and Mix2.
QWidget* FormProperty::BuildControlPage() {
  auto* l = new QVBoxLayout;
  control2File_ = Group("GroupBox_Control2File", QStringLiteral(" Поверочная газовая смесь "));
  auto* c2 = new QVBoxLayout(control2File_);
  c2->addWidget(FileRow(kFileControl2, "Edit_Control2", "SpeedButton_Control2"));
  l->addWidget(control2File_);
  // The row is kept as a member and named as a whole so that it can be found and handled as one
  // unit.
  digitControlRow_ = DigitsRow(3, "CheckBox_DigitControl", "Edit_NumDigitControl", 2);
  digitControlRow_->setObjectName(QStringLiteral("GroupBox_DigitControl"));
  l->addWidget(digitControlRow_);
  firstGradFiles_ = Group("GroupBox_FirstGradFiles", QStringLiteral(" Государственные стандарт.образцы  "));
  auto* fl = new QVBoxLayout(firstGradFiles_);
  fl->addWidget(FileRow(kFileMix1, "Edit_Mix1", "SpeedButton_Mix1"));
  fl->addWidget(FileRow(kFileMix2, "Edit_Mix2", "SpeedButton_Mix2"));
  l->addWidget(firstGradFiles_);
  l->addWidget(new QLabel(QStringLiteral("Комментарий")));
  memo_[3] = Memo("Memo_Control", 500);
  l->addWidget(memo_[3], 1);
  return Page(kPageControl, l);
}

// The stability page. Its file group is not stored as a member, unlike the other pages' groups.
QWidget* FormProperty::BuildStabGradPage() {
  auto* l = new QVBoxLayout;
  l->addWidget(DigitsRow(4, "CheckBox_DigitFirstGrad", "Edit_NumDigitFirstGrad", 4));
  QGroupBox* g = Group("GroupBox_StabGradFile", QStringLiteral(" Государственный стандарт.образец "));
  auto* gl = new QVBoxLayout(g);
  gl->addWidget(FileRow(kFileStabMix, "Edit_StabMix", "SpeedButton_StabMix"));
  l->addWidget(g);
  l->addWidget(new QLabel(QStringLiteral("Комментарий")));
  memo_[4] = Memo("Memo_FirstGrad", 500);
  l->addWidget(memo_[4], 1);
  return Page(kPageStabGrad, l);
}

// The archive page: organisation and department names, the automatic archive with its contract
// hour and retention, and the periodic report for a date range.
QWidget* FormProperty::BuildArchPage() {
  auto* l = new QVBoxLayout;
  auto* form = new QFormLayout;
  plant_ = Edit("Edit_Plant", 99);
  station_ = Edit("Edit_Station", 99);
  form->addRow(QStringLiteral("Организация"), plant_);
  form->addRow(QStringLiteral("Подразделение"), station_);
  l->addLayout(form);
  archAuto_ = Group("GroupBox_ArchAutoHand", QStringLiteral("Автоматический "), true);
  auto* al = new QFormLayout(archAuto_);
  QStringList hours;
  // Items 0 to 23, so the combo index is the hour.
  for (int h = 0; h < 24; ++h) hours << QString::number(h);
  hour_ = Combo("ComboBox_Hour", hours);
  hour_->setMaximumWidth(80);
  archKeep_ = Edit("Edit_ArchKeep", 5);
  archKeep_->setMaximumWidth(80);
  archKeep_->setProperty("keyFilter", QStringLiteral("days"));
  al->addRow(QStringLiteral("Контрактный час"), hour_);
  al->addRow(QStringLiteral("Хранить архив, дни "), archKeep_);
  l->addWidget(archAuto_);
  archPeriod_ = Group("GroupBox_ArchPeriodHand", QStringLiteral("Периодический "), true);
  auto* pl = new QGridLayout(archPeriod_);
  dateBeg_ = new QDateEdit;
  dateBeg_->setObjectName(QStringLiteral("DatePickerBeg"));
  dateEnd_ = new QDateEdit;
  dateEnd_->setObjectName(QStringLiteral("DatePickerEnd"));
  for (QDateEdit* d : {dateBeg_, dateEnd_}) d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  buttonWrite_ = new QPushButton(QStringLiteral("Записать"));
  buttonWrite_->setObjectName(QStringLiteral("ButtonWrite"));
  connect(buttonWrite_, &QPushButton::clicked, this, [this] { ButtonWriteClick(); });
  pl->addWidget(new QLabel(QStringLiteral("Начало:")), 0, 0);
  pl->addWidget(dateBeg_, 0, 1);
  pl->addWidget(new QLabel(QStringLiteral("Конец:")), 1, 0);
  pl->addWidget(dateEnd_, 1, 1);
  // The write button spans both date rows; column 3 takes the spare width so the controls stay at
  // the left.
  pl->addWidget(buttonWrite_, 0, 2, 2, 1);
  pl->setColumnStretch(3, 1);
  l->addWidget(archPeriod_);
  l->addStretch(1);
  return Page(kPageArch, l);
}

// The passport page: output switches, the passport type, two value lists and the head, title and
// address texts.
QWidget* FormProperty::BuildPasportPage() {
  auto* l = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  printPasport_ = Box("CheckBox_PrintPasport", QStringLiteral("Выводить паспорт"));
  autoPrintPasport_ = Box("CheckBox_AutoPrintPasport", QStringLiteral("Автопечать паспорта"));
  top->addWidget(printPasport_);
  top->addWidget(autoPrintPasport_);
  top->addStretch(1);
  l->addLayout(top);
  auto* type = new QHBoxLayout;
  typePasport_ = Combo("ComboBox_TypePasport", {});
  type->addWidget(new QLabel(QStringLiteral("Тип паспорта")));
  type->addWidget(typePasport_);
  type->addStretch(1);
  l->addLayout(type);
  // Two lists are built, a four-row one and a two-row one, and both are placed on the page.
  pasport_ = ValueList("ValueList_Pasport", {QStringLiteral("Давление газа при отборе,кгс/см2"),
                                             QStringLiteral("Температура в лаборатории,град"),
                                             QStringLiteral("Обьем газа при определении H2S,л"),
                                             QStringLiteral("Атмосферное давление,кПа")});
  pasport76_ = ValueList("ValueList_Pasport76",
                         {QStringLiteral("Температура в лаборатории,град"), QStringLiteral("Атмосферное давление,кПа")});
  l->addWidget(pasport_);
  l->addWidget(pasport76_);
  auto* man = new QHBoxLayout;
  mainManLabel_ = new QLabel(QStringLiteral("Зав.лабораторией"));
  mainMan_ = Edit("Edit_MainMan", 29);
  man->addWidget(mainManLabel_);
  man->addWidget(mainMan_, 1);
  l->addLayout(man);
  titleLabel_ = new QLabel(QStringLiteral("Заголовок"));
  titleLabel_->setObjectName(QStringLiteral("Label_Title"));
  // Limits of 160 and 400 Windows-1251 bytes, enforced by Memo.
  title_ = Memo("Memo_Title", 160);
  addressLabel_ = new QLabel(QStringLiteral("Адресат"));
  addressLabel_->setObjectName(QStringLiteral("Label_Address"));
  address_ = Memo("Memo_Address", 400);
  l->addWidget(titleLabel_);
  l->addWidget(title_, 1);
  l->addWidget(addressLabel_);
  l->addWidget(address_, 1);
  // Takes the room of the texts when a method hides them.
  l->addStretch(0);
  // Unlike the activated connections elsewhere, currentIndexChanged also fires when the index is
  // set in code, including when the type items are first added.
  connect(typePasport_, &QComboBox::currentIndexChanged, this, [this] { TypePasportChange(); });
  return Page(kPagePasport, l);
}

// The protection page: the staff grid, the operator edits with the add and delete buttons, and the
// protection switch.
QWidget* FormProperty::BuildProtectPage() {
  auto* l = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  // The staff list: numbers, then surnames behind one blank; rows 1 to 10.
  auto* listBox = new QVBoxLayout;
  listBox->addWidget(new QLabel(QStringLiteral("Список сотрудников")));
  // kStaffMax rows are built up front, and the grid itself accepts no editing: rows change only
  // through the add and delete buttons.
  staffGrid_ = new QTableWidget(kStaffMax, 2);
  staffGrid_->setObjectName(QStringLiteral("StringGrid_List"));
  staffGrid_->setHorizontalHeaderLabels({QStringLiteral(" N "), QStringLiteral("      Фамилия       ")});
  staffGrid_->verticalHeader()->hide();
  staffGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  staffGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  staffGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every row is the font height plus 8 pixels, which the fixed height below relies on.
  staffGrid_->verticalHeader()->setDefaultSectionSize(staffGrid_->fontMetrics().height() + 8);
  for (int r = 0; r < kStaffMax; ++r) {
    // Numbers are padded to two places and right-aligned.
    auto* number = new QTableWidgetItem(QString::asprintf("%2d", r + 1));
    number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    staffGrid_->setItem(r, 0, number);
    staffGrid_->setItem(r, 1, new QTableWidgetItem);
  }
  // The number column three letters wide (never narrower than its heading),
  // the surnames the rest.
  const int letters = 3 * staffGrid_->fontMetrics().horizontalAdvance(QStringLiteral("н")) + 8;
  staffGrid_->setColumnWidth(0, std::max(letters, staffGrid_->horizontalHeader()->sectionSizeHint(0)));
  staffGrid_->horizontalHeader()->setStretchLastSection(true);
  // Exactly the header, kStaffMax rows and both frames, so every row is visible and no scroll bar
  // appears.
  staffGrid_->setFixedHeight(staffGrid_->horizontalHeader()->sizeHint().height() +
                             staffGrid_->rowHeight(0) * kStaffMax + 2 * staffGrid_->frameWidth());
  // Enough width for the number column plus 21 copies of a single character beside it.
  staffGrid_->setMinimumWidth(staffGrid_->columnWidth(0) +
                              staffGrid_->fontMetrics().horizontalAdvance(QString(21, QChar(0x0448))));
  listBox->addWidget(staffGrid_);
  top->addLayout(listBox, 1);
  // The operator being put into the list.
  auto* person = Group("GroupBox_Staff", QStringLiteral("Данные сотрудника "));
  auto* pl = new QFormLayout(person);
  pl->setRowWrapPolicy(QFormLayout::WrapAllRows);
  // The surname is capped at 20 characters and the password at 14.
  staffName_ = Edit("Edit_Name", 20);
  staffPassword_ = Edit("Edit_Password", 14);
  staffPassword_->setEchoMode(QLineEdit::Password);  // a password is never shown
  // Room for a surname of its full 20 letters.
  staffName_->setMinimumWidth(staffName_->fontMetrics().horizontalAdvance(QString(20, QChar(0x043D))) + 12);
  pl->addRow(QStringLiteral("Фамилия"), staffName_);
  pl->addRow(QStringLiteral("Пароль"), staffPassword_);
  // Builds the text-only add and delete buttons with their tool tips.
  const auto button = [](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  staffAdd_ = button("SpeedButton_Add", QStringLiteral("Добавить"), QStringLiteral("Поместить сотрудника в список"));
  staffDel_ = button("SpeedButton_Del", QStringLiteral("Удалить"), QStringLiteral("Удалить сотрудника из списка"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(staffAdd_);
  buttons->addWidget(staffDel_);
  buttons->addStretch(1);
  pl->addRow(buttons);
  // Aligned to the top so that the group does not stretch to the grid's height.
  top->addWidget(person, 0, Qt::AlignTop);
  l->addLayout(top);
  protect_ = Box("CheckBox_Protect", QStringLiteral("Включить защиту программы"));
  l->addWidget(protect_);
  l->addStretch(1);
  // The handlers edit the dialog's copy of the staff list; the header says OK alone applies it.
  connect(staffAdd_, &QToolButton::clicked, this, [this] { StaffAddClick(); });
  connect(staffDel_, &QToolButton::clicked, this, [this] { StaffDelClick(); });
  return Page(kPageProtect, l);
}

}  // namespace vestra
