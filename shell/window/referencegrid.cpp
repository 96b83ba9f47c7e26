#include "shell/window/referencegrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "common/compprop.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/numbertext.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/synonyms.h"
#include "shell/window/logindialog.h"

namespace vestra {
namespace {

// Turns a cp1251 byte string into a QString by way of UTF-8. Every model string and check message
// goes through it before it is shown.
QString Q(const std::string& cp1251) { return QString::fromStdString(Cp1251ToUtf8(cp1251)); }

// Whether the current method's norm tables cover component `i`.
bool Covered(int i) {
  // Reads one byte of the component's raw record as unsigned chars. CurrentMethod picks which
  // byte, and for method 3 so does SingleAnalysisMode.
  const auto* e = reinterpret_cast<const unsigned char*>(&ComponentTable[i]);
  int offset = 159;  // Row36 at 156 by default, set below
  switch (CurrentMethod) {
    case 0: offset = 155; break;
    case 2: offset = 157; break;
    case 3: offset = SingleAnalysisMode ? 158 : 159; break;
    case 4: offset = 160; break;
    case 5: offset = 158; break;
    default: offset = 156; break;
  }
  // Any nonzero byte counts as covered. A zero byte leaves the row without the coverage
  // background.
  return e[offset] != 0;
}

// A pasted or typed synonym as the file can hold it: at most 24 characters,
// tabs and line ends made blanks.
QString CleanSynonym(QString text) {
  for (QChar& c : text)
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  // Keeps the first kSynonymMaxLength characters, so longer pasted text is cut and shorter text is
  // unchanged.
  return text.left(static_cast<int>(kSynonymMaxLength));
}

// The shortest general form with up to 15 significant digits, written with
// the system's decimal comma.
QString Number(double v) { return QString::fromStdString(GeneralNumberText(v, 15)); }

// The heading of the grid's row-number column.
constexpr char kNumberHeading[] = "   N ";

// Pairs a panel field's objectName, which Field() looks up, with the UTF-8 text of its label.
struct PanelField {
  const char* name;
  const char* label;
};

}  // namespace

ReferenceModel::ReferenceModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReferenceModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent has no children. The row count is the number of names loaded
  // by Reload.
  return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

// Rebuilds three parallel vectors of equal length, kLibCount entries each, from ComponentTable. It
// runs between beginResetModel and endResetModel so that views drop all old indexes.
void ReferenceModel::Reload() {
  beginResetModel();
  names_.clear();
  formulas_.clear();
  synonyms_.clear();
  for (int i = 0; i < kLibCount; ++i) {
    names_.push_back(FieldText(ComponentTable[i].Name, sizeof ComponentTable[i].Name));
    formulas_.push_back(FieldText(ComponentTable[i].Formula, sizeof ComponentTable[i].Formula));
    // A row past the end of SynonymList uses its component name as the synonym. For example, with
    // 10 entries and kLibCount 12, rows 10 and 11 show their names.
    synonyms_.push_back(i < static_cast<int>(SynonymList.size()) ? SynonymList[static_cast<std::size_t>(i)]
                                                                 : names_.back());
  }
  // After a reload the highlight always starts on the first row.
  highlighted_ = 0;
  endResetModel();
}

QVariant ReferenceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // The row indexes all three vectors, which Reload keeps the same length.
  const auto r = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (index.column()) {
      case 0: return Q(names_[r]);
      case 1: return Q(formulas_[r]);
      // Column 2 holds the synonym.
      default: return Q(synonyms_[r]);
    }
  }
  // The highlighted row's green background takes precedence over coverage. Covered rows use the
  // palette's button colour, and all other rows return no value, so the view's default shows.
  if (role == Qt::BackgroundRole) {
    if (index.row() == highlighted_) return QColor(192, 220, 192);
    if (Covered(index.row())) return QApplication::palette().color(QPalette::Button);
  }
  return {};
}

QVariant ReferenceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1, so section 0 shows "1".
  if (orientation == Qt::Vertical) return QString::number(section + 1);
  static const char* const kHeaders[] = {" Название ", " Формула ", " Синоним "};
  return section >= 0 && section < 3 ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

Qt::ItemFlags ReferenceModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the synonym column is editable. The other columns can be selected but not edited.
  if (index.column() == 2) f |= Qt::ItemIsEditable;
  return f;
}

bool ReferenceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 2 || role != Qt::EditRole) return false;
  std::string cp1251;
  // The text is cleaned first and must then convert strictly to cp1251. If any character has no
  // cp1251 form, this returns false and the old synonym stays.
  if (!Utf8ToCp1251Strict(CleanSynonym(value.toString()).toStdString(), cp1251)) return false;
  // The change lives only in the model until CopySynonyms writes it to SynonymList.
  synonyms_[static_cast<std::size_t>(index.row())] = cp1251;
  // ReferenceTab listens for this signal to mirror the current row's synonym into the panel.
  emit dataChanged(index, index);
  return true;
}

// Emits for both the old and the new row, across all three columns, so the old row loses its green
// background. An out-of-range value such as -1 is stored but triggers no repaint.
void ReferenceModel::SetHighlighted(int row) {
  const int old = highlighted_;
  highlighted_ = row;
  if (old >= 0 && old < rowCount()) emit dataChanged(index(old, 0), index(old, 2));
  if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, 2));
}

void ReferenceModel::CoverageChanged() {
  // Repaints every cell, because Covered depends on CurrentMethod, which the model does not watch.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
}

SynonymDelegate::SynonymDelegate(std::function<void()> refused, std::function<void(const QString&)> typed,
                                 QObject* parent)
    : QStyledItemDelegate(parent), refused_(std::move(refused)), typed_(std::move(typed)) {}

QWidget* SynonymDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  // A null editor means the cell cannot be edited. This happens for any column but the synonym
  // column, and whenever LoginGate refuses.
  if (index.column() != 2) return nullptr;
  if (!LoginGate(parent)) return nullptr;
  QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
  // Only a QLineEdit editor is set up. TakeOpenEditor finds it by its object name, and typed_ is
  // tied to textEdited, so it fires on user edits and not on programmatic setText.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setObjectName(QStringLiteral("SynonymEditor"));
    edit->setMaxLength(static_cast<int>(kSynonymMaxLength));
    // createEditor is const, but the filter object passed to installEventFilter must not be.
    edit->installEventFilter(const_cast<SynonymDelegate*>(this));
    if (typed_) connect(edit, &QLineEdit::textEdited, edit, typed_);
  }
  return w;
}

bool SynonymDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<QLineEdit*>(object);
    auto* key = static_cast<QKeyEvent*>(event);
    // A printable key is swallowed only when the editor is full and nothing is selected. A
    // selection would be replaced, and keys such as Backspace or the arrows have no printable
    // text. For example, typing "a" into a full editor calls refused_ and leaves the text
    // unchanged.
    if (edit != nullptr && !key->text().isEmpty() && key->text().at(0).isPrint() &&
        edit->text().size() >= static_cast<int>(kSynonymMaxLength) && !edit->hasSelectedText()) {
      if (refused_) refused_();
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// inputError becomes the delegate's refusal callback.
ReferenceTab::ReferenceTab(std::function<void()> inputError, QWidget* parent) : QWidget(parent) {
  model_ = new ReferenceModel(this);
  grid_ = new QTableView;
  grid_->setObjectName(QStringLiteral("StringGrid_Data"));
  grid_->setModel(model_);
  // While a synonym is typed, the panel shows the cell's text as it stands.
  grid_->setItemDelegate(new SynonymDelegate(
      std::move(inputError), [this](const QString& text) { Field("Text_Sinonim")->setText(text); }, grid_));
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed lets typing on a cell open its editor straight away.
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  grid_->verticalHeader()->setDefaultSectionSize(20);
  grid_->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid_->setMinimumWidth(430);
  for (auto* button : grid_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    // The corner button is found by its class name among the grid's direct children. It gets the
    // row-number heading and is painted through this object's eventFilter.
    if (qstrcmp(button->metaObject()->className(), "QTableCornerButton") != 0) continue;
    corner_ = button;
    corner_->setObjectName(QStringLiteral("StringGrid_DataCorner"));
    corner_->setText(QString::fromLatin1(kNumberHeading));
    corner_->installEventFilter(this);
  }
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) { ShowComponent(cur.row()); });
  connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a) {
    // Only synonym-column changes on the current row reach the panel. The ranges emitted by
    // SetHighlighted and CoverageChanged start at column 0, so they are ignored here.
    if (a.column() == 2 && a.row() == grid_->currentIndex().row())
      Field("Text_Sinonim")->setText(model_->data(a, Qt::DisplayRole).toString());
  });

  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("Panel2"));
  auto* panelLayout = new QVBoxLayout(panel_);
  // Builds a bold titled box of read-only line edits with plain labels. Field() looks fields up by
  // name, so each name must be unique within the panel.
  const auto group = [&](const char* title, std::initializer_list<PanelField> fields) {
    auto* box = new QGroupBox(QString::fromUtf8(title));
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    auto* form = new QFormLayout(box);
    for (const PanelField& p : fields) {
      auto* edit = new QLineEdit;
      edit->setMaximumWidth(220);
      edit->setObjectName(QString::fromLatin1(p.name));
      edit->setReadOnly(true);
      QFont plain = edit->font();
      plain.setBold(false);
      edit->setFont(plain);
      auto* label = new QLabel(QString::fromUtf8(p.label));
      label->setFont(plain);
      form->addRow(label, edit);
    }
    panelLayout->addWidget(box);
  };
  group("1. Общие", {{"Text_Name", "Название"}, {"Text_Sinonim", "Синоним"}, {"Text_MolMass", "Молярная масса"}});
  group("2. Коэффициент сжимаемости", {{"Text_In0", "Температура измерения 0 град"},
                                       {"Text_In15", "Температура измерения 15 град"},
                                       {"Text_In20", "Температура измерения 20 град"}});
  group("3. Коэффициент суммирования", {{"Text_Sum0", "Температура измерения 0 град"},
                                        {"Text_Sum15", "Температура измерения 15 град"},
                                        {"Text_Sum20", "Температура измерения 20 град"}});
  group("4. Теплота сгорания молярная высшая", {{"Text_FlameHigh0", "Температура сгорания 0 град"},
                                                {"Text_FlameHigh15", "Температура сгорания 15 град"},
                                                {"Text_FlameHigh20", "Температура сгорания 20 град"},
                                                {"Text_FlameHigh25", "Температура сгорания 25 град"}});
  group("5. Теплота сгорания молярная низшая", {{"Text_FlameLow0", "Температура сгорания 0 град"},
                                               {"Text_FlameLow15", "Температура сгорания 15 град"},
                                               {"Text_FlameLow20", "Температура сгорания 20 град"},
                                               {"Text_FlameLow25", "Температура сгорания 25 град"}});
  panelLayout->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(panel_);
  scroll->setWidgetResizable(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
  // The grid gets three parts of the spare width and the panel's scroll area two.
  layout->addWidget(grid_, 3);
  layout->addWidget(scroll, 2);
}

bool ReferenceTab::eventFilter(QObject* watched, QEvent* event) {
  // Only paint events of the corner button are taken. Returning true stops the button from drawing
  // itself over the header.
  if (watched != corner_ || event->type() != QEvent::Paint) return QWidget::eventFilter(watched, event);
  // Drawn as a header section with the heading's text.
  QStyleOptionHeader option;
  option.initFrom(corner_);
  option.state |= QStyle::State_Raised;
  option.rect = corner_->rect();
  option.position = QStyleOptionHeader::OnlyOneSection;
  option.text = corner_->text();
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  QStylePainter painter(corner_);
  painter.drawControl(QStyle::CE_Header, option);
  return true;
}

QLineEdit* ReferenceTab::Field(const char* name) const {
  // Searches all of the panel's descendants by objectName. findChild gives nullptr when no field
  // has that name.
  return panel_->findChild<QLineEdit*>(QString::fromLatin1(name));
}

void ReferenceTab::Setup() {
  // Reload must come first, because the column setup and index(0, 2) below need rows to exist.
  model_->Reload();
  // Column widths are counted in advances of one Cyrillic letter.
  const int unit = QFontMetrics(grid_->font()).horizontalAdvance(QStringLiteral("н"));
  grid_->setColumnWidth(0, 19 * unit);
  grid_->setColumnWidth(1, 10 * unit);
  grid_->setColumnWidth(2, 17 * unit);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The number column is five letters wide, and never narrower than its heading.
  grid_->verticalHeader()->setMinimumWidth(
      std::max(5 * unit, QFontMetrics(grid_->font()).horizontalAdvance(QString::fromLatin1(kNumberHeading)) + 8));
  // Wide enough for the three columns and the row numbers, with the scroll bar.
  grid_->setMinimumWidth(grid_->verticalHeader()->minimumWidth() + 46 * unit + 24);
  // The current cell starts on the synonym column, so typing edits the first synonym.
  grid_->setCurrentIndex(model_->index(0, 2));
  ApplyMethod();
  ShowComponent(0);
}

void ReferenceTab::ApplyMethod() {
  // Method 9 shows no component properties: the group titles, labels and
  // value fields go, the grid and the panel stay.
  const bool shown = CurrentMethod != 9;
  // Each of the three loops runs over every descendant of its type in the panel, not only direct
  // children.
  for (QGroupBox* box : panel_->findChildren<QGroupBox*>()) box->setVisible(shown);
  for (QLabel* label : panel_->findChildren<QLabel*>()) label->setVisible(shown);
  for (QLineEdit* field : panel_->findChildren<QLineEdit*>()) field->setVisible(shown);
  // ShowComponent skips filling the fields while method 9 is on, so the highlighted row is shown
  // again once they are visible.
  if (shown) ShowComponent(model_->Highlighted());
}

void ReferenceTab::ShowComponent(int row) {
  // Out-of-range rows are ignored, for example -1 when the grid has no current index.
  if (row < 0 || row >= model_->rowCount()) return;
  model_->SetHighlighted(row);
  // Under method 9 the highlight still moves, but the fields are left as they are.
  if (CurrentMethod == 9) return;
  TYPE_COMP_PROPERTY c;
  // Copies the raw record into a local struct of TYPE_COMP_PROPERTY's size.
  std::memcpy(&c, &ComponentTable[row], sizeof c);
  Field("Text_Name")->setText(model_->data(model_->index(row, 0), Qt::DisplayRole).toString());
  Field("Text_Sinonim")->setText(model_->data(model_->index(row, 2), Qt::DisplayRole).toString());
  Field("Text_MolMass")->setText(Number(c.MolarMass));
  const char* in[] = {"Text_In0", "Text_In15", "Text_In20"};
  const char* sum[] = {"Text_Sum0", "Text_Sum15", "Text_Sum20"};
  const char* high[] = {"Text_FlameHigh0", "Text_FlameHigh15", "Text_FlameHigh20"};
  const char* low[] = {"Text_FlameLow0", "Text_FlameLow15", "Text_FlameLow20"};
  // Temp[0], Temp[1] and Temp[2] fill the 0, 15 and 20 degree fields. The 25 degree heats of
  // combustion come from separate members.
  for (int t = 0; t < 3; ++t) {
    const TYPE_COMP_TEMP temp = c.Temp[t];
    Field(in[t])->setText(Number(temp.Z));
    Field(sum[t])->setText(Number(temp.SumFactor));
    Field(high[t])->setText(Number(temp.Hs));
    Field(low[t])->setText(Number(temp.Hi));
  }
  Field("Text_FlameHigh25")->setText(Number(c.Hs25));
  Field("Text_FlameLow25")->setText(Number(c.Hi25));
}

std::string ReferenceTab::CheckMessage() const {
  std::vector<std::string> names;
  // Names come from ComponentTable, while synonyms come from the model, which may hold edits not
  // yet copied.
  for (int i = 0; i < kLibCount; ++i) names.emplace_back(FieldText(ComponentTable[i].Name, sizeof ComponentTable[i].Name));
  std::string message = CheckDuplicateSynonyms(model_->Synonyms(), names);
  // The empty-synonym check runs only when no duplicates are reported. An empty message means both
  // checks passed.
  if (message.empty()) message = CheckEmptySynonyms(model_->Synonyms(), names);
  return message;
}

// Overwrites the global SynonymList with every synonym in the model.
void ReferenceTab::CopySynonyms() { SynonymList = model_->Synonyms(); }

void ReferenceTab::TakeOpenEditor() {
  // A closed editor stays hidden until it is deleted: only the open one counts.
  for (QLineEdit* editor : grid_->findChildren<QLineEdit*>(QStringLiteral("SynonymEditor"))) {
    if (editor->isHidden()) continue;
    // Writes the open editor's text into the current cell, so text still being typed takes part in
    // the check.
    model_->setData(grid_->currentIndex(), editor->text(), Qt::EditRole);
    return;
  }
}

bool ReferenceTab::Commit() {
  TakeOpenEditor();
  // If the check fails, an error is shown and false is returned before SynonymList or
  // SavedSynonymList is touched.
  const std::string message = CheckMessage();
  if (!message.empty()) {
    ShowMessageBox(this, BoxKind::Error, Q(message), QMessageBox::Ok, QMessageBox::Critical);
    return false;
  }
  CopySynonyms();
  // A size change counts as a change by itself. For example, sizes 10 and 12 mark it changed, and
  // the resize then adds entries that the loop fills.
  bool changed = SavedSynonymList.size() != SynonymList.size();
  SavedSynonymList.resize(SynonymList.size());
  for (std::size_t i = 0; i < SynonymList.size(); ++i) {
    if (SavedSynonymList[i] != SynonymList[i]) {
      SavedSynonymList[i] = SynonymList[i];
      changed = true;
    }
  }
  // Logging and saving happen only when some entry differs. Commit returns true whether or not
  // anything changed.
  if (changed) {
    LogEvent(CurrentChrom, ek_SYNONYMS, W("Изменен набор синонимов"));
    SaveSynonyms();
  }
  return true;
}

}  // namespace vestra
