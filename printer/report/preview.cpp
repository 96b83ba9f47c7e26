/*
 * Shows a prepared report in a modal dialog with a toolbar for zoom, find, page navigation,
 * printing, saving, loading and export, drawing the current page through PaintPage in a scrolled
 * PageView. The window keeps three pieces of state (page_, zoom_ and found_), and every change to
 * them ends in Refresh, which syncs the page spin box, the count label and the view. File work
 * goes through Choose, which uses the injected chooseFile or Qt's dialog through AskFile and maps
 * the chosen type to a format number. Loading and writing are done by the load and exportTo
 * callbacks, and each file written moves where the next dialog opens.
 */
#include "printer/report/preview.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/filedialog.h"
#include "desktop/messagebox.h"
#include "printer/report/lastwritten.h"
#include "printer/report/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vestra::report {

// Draws one page at the window's zoom. It owns nothing: page points into the window's report.
class PageView : public QWidget {
 public:
  explicit PageView(QWidget* parent) : QWidget(parent) { setObjectName("pageView"); }
  // Null shows a blank white area. Refresh resets it after each page change or Load, since Load
  // replaces the vector it points into.
  const PPage* page = nullptr;
  double zoom = 1.0;
  // A null rect means nothing is marked.
  QRectF mark;  // found item, report units

  // Report units are 1/96 inch, so at 100% on a 96 dpi screen one unit is one pixel; for example,
  // zoom 1.5 on a 144 dpi screen gives 2.25 pixels per unit.
  double Scale() const { return zoom * logicalDpiX() / 96.0; }
  void Fit() {
    if (!page) return;
    const double s = Scale();
    // Millimetres become report units through 96/25.4, so a 210 mm width is 793.7 units and 794
    // pixels at scale 1. The fixed size is what makes the scroll area scroll.
    setFixedSize(int(page->widthMm * 96 / 25.4 * s) + 1, int(page->heightMm * 96 / 25.4 * s) + 1);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!page) return;
    // PaintPage applies the scale itself and restores the painter, so the mark below is scaled by
    // hand.
    PaintPage(p, *page, Scale());
    if (!mark.isNull()) {
      const double s = Scale();
      p.setPen(QPen(QColor(0, 90, 255), 2));
      p.setBrush(QColor(0, 90, 255, 40));
      p.drawRect(QRectF(mark.left() * s, mark.top() * s, mark.width() * s, mark.height() * s));
    }
  }
};

namespace {

// The button is parented to the bar and added to it, so the bar owns it.
QToolButton* Button(QToolBar* bar, const char* name, const QString& text, const QString& tip) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QLatin1String(name));
  b->setText(text);
  b->setToolTip(tip);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}

// The file types the preview writes and reads: a file-dialog filter and the
// format it stands for. The first pattern's extension is the one a file of
// the type is written with.
struct ReportFileType {
  int format;
  const char* filter;
};

// The format numbers are what exportTo receives. Choose maps a chosen filter back by its index in
// this order.
const ReportFileType kExports[] = {
    {1, "Файлы PDF (*.pdf)"},
    {2, "Файлы HTML (*.html *.htm)"},
    {3, "Файлы RTF (*.rtf)"},
    {5, "Таблицы OpenDocument (*.ods)"},
};

// Used for both Save and Load, with format 0.
const ReportFileType kFp3Type = {0, "Подготовленные отчеты (*.fp3)"};

// Where the extension of a file name starts (its last dot), or -1 when its
// name part has none (".pdf" alone is a hidden name, not an extension).
qsizetype ExtensionDot(const QString& file) {
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
  // For "/a/z1.htm", slash 2 and dot 5 give 5. For "/a/.pdf", dot 3 is not past 3, so the result
  // is -1. A dot inside a folder name such as "/a.b/c" lies before the slash and also gives -1.
  return dot > slash + 1 ? dot : -1;
}

// The format of a file name's extension among `types`, or -1.
int FormatOfName(const QString& file, const std::vector<ReportFileType>& types) {
  const qsizetype dot = ExtensionDot(file);
  if (dot < 0) return -1;
  // Compared in lower case, so "Z1.PDF" matches the PDF type. The first type that lists the
  // extension wins.
  const QString ext = file.mid(dot + 1).toLower();
  for (const ReportFileType& t : types)
    if (FilterExtensions(QString::fromUtf8(t.filter)).contains(ext)) return t.format;
  return -1;
}

// The name as written in the chosen type, by the rule of every file dialog
// of the programs (NameWithFilterType): "z1.htm" with PDF chosen is written
// as the PDF "z1.pdf"; a name without an extension gets the type's.
FileChoice NameWithType(const QString& file, const ReportFileType& type) {
  // An empty name stays a cancel, with format -1.
  if (file.isEmpty()) return {};
  return {NameWithFilterType(file, QString::fromUtf8(type.filter)), type.format};
}

}  // namespace

// Toolbar widgets are created in display order. FitToScreen and Refresh come last because Refresh
// needs the spin box, label and view to exist.
PreviewWindow::PreviewWindow(PreparedReport report, PreviewOptions options, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), options_(std::move(options)) {
  setObjectName("previewWindow");
  setWindowTitle(QStringLiteral("Предварительный просмотр"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  if (options_.canPrint) {
    connect(Button(bar, "printButton", QStringLiteral("Печать"), QStringLiteral("Печать отчета")),
            &QToolButton::clicked, this, &PreviewWindow::Print);
  }
  connect(Button(bar, "saveButton", QStringLiteral("Сохранить"), QStringLiteral("Сохранить подготовленный отчет")),
          &QToolButton::clicked, this, &PreviewWindow::Save);
  connect(Button(bar, "loadButton", QStringLiteral("Открыть"), QStringLiteral("Открыть подготовленный отчет")),
          &QToolButton::clicked, this, &PreviewWindow::Load);
  connect(Button(bar, "exportButton", QStringLiteral("Экспорт"), QStringLiteral("Экспорт в файл")),
          &QToolButton::clicked, this, &PreviewWindow::Export);
  bar->addSeparator();
  zoomBox_ = new QComboBox(bar);
  zoomBox_->setObjectName("zoomBox");
  // Each entry's data is the zoom factor. Index 2 is 100%, which matches the initial zoom_ of 1.0.
  for (int z : {50, 75, 100, 150, 200}) zoomBox_->addItem(QString::number(z) + '%', z / 100.0);
  zoomBox_->setCurrentIndex(2);
  bar->addWidget(zoomBox_);
  // activated fires only on the operator's choice, so ShowZoom's setCurrentIndex does not call
  // SetZoom again.
  connect(zoomBox_, &QComboBox::activated, this, [this](int i) { SetZoom(zoomBox_->itemData(i).toDouble()); });
  connect(Button(bar, "zoomOut", QStringLiteral("−"), QStringLiteral("Уменьшить (Ctrl+-)")), &QToolButton::clicked,
          this, [this] { SetZoom(zoom_ / 1.25); });
  connect(Button(bar, "zoomIn", QStringLiteral("+"), QStringLiteral("Увеличить (Ctrl++)")), &QToolButton::clicked,
          this, [this] { SetZoom(zoom_ * 1.25); });
  // Ctrl++ and Ctrl+- zoom as the buttons do; Ctrl+= serves keyboards whose
  // "+" needs Shift.
  // (Each key once: a key bound twice would be ambiguous and do nothing.)
  const auto bind = [this](std::initializer_list<QKeySequence> keys, bool in) {
    // Keys already bound, and platform sequences that are empty, are skipped. The standard ZoomIn
    // key often equals Ctrl++.
    QList<QKeySequence> bound;
    for (const QKeySequence& key : keys) {
      if (key.isEmpty() || bound.contains(key)) continue;
      bound << key;
      connect(new QShortcut(key, this), &QShortcut::activated, this,
              [this, in] { SetZoom(in ? zoom_ * 1.25 : zoom_ / 1.25); });
    }
  };
  bind({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
        QKeySequence(QKeySequence::ZoomIn)}, true);
  bind({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)}, false);
  bar->addSeparator();
  findEdit_ = new QLineEdit(bar);
  findEdit_->setObjectName("findEdit");
  findEdit_->setPlaceholderText(QStringLiteral("Найти"));
  findEdit_->setMaximumWidth(180);
  bar->addWidget(findEdit_);
  auto find = [this] {
    // An empty search text fails silently. A text that is not found brings up a warning.
    if (!FindNext(findEdit_->text()) && !findEdit_->text().isEmpty())
      ShowMessageBox(this, BoxKind::Warning, QStringLiteral("Текст «%1» не найден").arg(findEdit_->text()));
  };
  connect(findEdit_, &QLineEdit::returnPressed, this, find);
  connect(Button(bar, "findNext", QStringLiteral("Найти далее"), QStringLiteral("Найти далее")),
          &QToolButton::clicked, this, find);
  bar->addSeparator();
  connect(Button(bar, "firstPage", QStringLiteral("|<"), QStringLiteral("Первая страница")), &QToolButton::clicked,
          this, [this] { GoToPage(0); });
  connect(Button(bar, "prevPage", QStringLiteral("<"), QStringLiteral("Предыдущая страница")), &QToolButton::clicked,
          this, [this] { GoToPage(page_ - 1); });
  pageSpin_ = new QSpinBox(bar);
  pageSpin_->setObjectName("pageSpin");
  bar->addWidget(pageSpin_);
  pageCount_ = new QLabel(bar);
  bar->addWidget(pageCount_);
  // The spin box is 1-based and page_ is 0-based.
  connect(pageSpin_, &QSpinBox::valueChanged, this, [this](int v) { GoToPage(v - 1); });
  connect(Button(bar, "nextPage", QStringLiteral(">"), QStringLiteral("Следующая страница")), &QToolButton::clicked,
          this, [this] { GoToPage(page_ + 1); });
  connect(Button(bar, "lastPage", QStringLiteral(">|"), QStringLiteral("Последняя страница")), &QToolButton::clicked,
          this, [this] { GoToPage(int(report_.pages.size()) - 1); });
  scroll_ = new QScrollArea(this);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  view_ = new PageView(scroll_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);
  // Sizes the window before the first Refresh lays out the page.
  FitToScreen();
  Refresh();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::FitToScreen() {
  // 980 x 900 where the screen has room; never larger than the screen's
  // available area less the window frame, and placed inside it.
  QSize size(980, 900);
  // The parent's screen, else the primary one. This can be null when there is no screen.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    resize(size);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QSize frame(kFrameAllowance, kFrameAllowance + kTitleAllowance);
  // For an available area of 1366x728, the frame allowance of 16x48 gives min(980,1350) by
  // min(900,680), that is 980x680. It is then placed at left+185 and top+0.
  size = size.boundedTo(area.size() - frame);
  resize(size);
  move(area.left() + std::max(0, (area.width() - size.width() - frame.width()) / 2),
       area.top() + std::max(0, (area.height() - size.height() - frame.height()) / 2));
}

void PreviewWindow::Refresh() {
  const int n = int(report_.pages.size());
  // An empty report keeps page_ at 0. Otherwise an out-of-range page is pulled back, which matters
  // after Load.
  page_ = n == 0 ? 0 : std::clamp(page_, 0, n - 1);
  {
    // Without the blocker, setRange and setValue would emit valueChanged, and GoToPage would run
    // Refresh again from inside it.
    QSignalBlocker block(pageSpin_);
    pageSpin_->setRange(n == 0 ? 0 : 1, std::max(1, n));
    pageSpin_->setValue(page_ + 1);
  }
  pageCount_->setText(QStringLiteral(" из %1 ").arg(n));
  view_->page = n == 0 ? nullptr : &report_.pages[size_t(page_)];
  view_->zoom = zoom_;
  // The mark is shown only while the found item lies on the page being shown. found_.second
  // indexes that page's items.
  view_->mark = found_.first == page_ && found_.second >= 0 && view_->page
                    ? view_->page->items[size_t(found_.second)].rect
                    : QRectF();
  // Resizes the view for the page and zoom, and repaints it.
  view_->Fit();
}

void PreviewWindow::GoToPage(int page) {
  const int n = int(report_.pages.size());
  if (n == 0) return;
  page_ = std::clamp(page, 0, n - 1);
  Refresh();
}

void PreviewWindow::SetZoom(double zoom) {
  // The zoom is held between 25% and 400%. The box is updated before the view so both show the
  // same zoom.
  zoom_ = std::clamp(zoom, 0.25, 4.0);
  ShowZoom();
  Refresh();
}

void PreviewWindow::ShowZoom() {
  // The box shows the zoom in use: one of its steps, or the zoom that "+"
  // and "-" reached, as one extra entry after the steps.
  constexpr int kExtra = Qt::UserRole + 1;
  // Walks backwards so each removal does not shift the entries still to be checked.
  for (int i = zoomBox_->count() - 1; i >= 0; --i) {
    if (zoomBox_->itemData(i, kExtra).toBool()) zoomBox_->removeItem(i);
  }
  for (int i = 0; i < zoomBox_->count(); ++i) {
    // The tolerance lets a zoom reached by steps, such as 0.8 × 1.25, select the 100% entry even
    // if the product is not exactly 1.0.
    if (std::abs(zoomBox_->itemData(i).toDouble() - zoom_) < 1e-9) {
      zoomBox_->setCurrentIndex(i);
      return;
    }
  }
  // For example, 0.64 is added as "64%" and flagged, so the next call removes it.
  zoomBox_->addItem(QString::number(std::lround(zoom_ * 100)) + '%', zoom_);
  zoomBox_->setItemData(zoomBox_->count() - 1, true, kExtra);
  zoomBox_->setCurrentIndex(zoomBox_->count() - 1);
}

bool PreviewWindow::FindNext(const QString& text) {
  if (text.isEmpty() || report_.pages.empty()) return false;
  // From the item after the last one found, through every page, wrapping once.
  const int n = int(report_.pages.size());
  // After a hit, the search continues after that item. Otherwise it starts at item 0 of the
  // current page.
  int startPage = found_.first >= 0 ? found_.first : page_;
  int startItem = found_.first >= 0 ? found_.second + 1 : 0;
  // There are n+1 passes, so the start page comes round again at the end from item 0. For 3 pages
  // starting at page 1 item 5, the order is page 1 from item 5, then pages 2 and 0, then page 1
  // from item 0.
  for (int step = 0; step <= n; ++step) {
    const int p = (startPage + step) % n;
    const auto& items = report_.pages[size_t(p)].items;
    for (int i = step == 0 ? startItem : 0; i < int(items.size()); ++i) {
      const PItem& it = items[size_t(i)];
      // Rich items are searched by their plain text. The match is a case-insensitive substring.
      const QString t = it.kind == ItemKind::Rich ? it.rich.PlainText() : it.Text();
      if (t.contains(text, Qt::CaseInsensitive)) {
        found_ = {p, i};
        page_ = p;
        Refresh();
        // Refresh runs first so the view already has the new page's size. The centre of the item
        // is converted from report units to pixels.
        scroll_->ensureVisible(int(it.rect.center().x() * view_->Scale()), int(it.rect.center().y() * view_->Scale()));
        return true;
      }
    }
  }
  // A miss clears the mark, so the next search starts again from the current page.
  found_ = {-1, -1};
  Refresh();
  return false;
}

QString PreviewWindow::StartFolder() const {
  // The last report written, by either program: read at each dialog, as
  // the other program may have written one since.
  const QFileInfo last(unrecorded_.isEmpty() ? LastWrittenReport(options_.dataFolder, QString()) : unrecorded_);
  // Only an existing file with an absolute path counts, and the dialog opens in its folder.
  if (last.isAbsolute() && last.isFile()) return QDir::cleanPath(last.absolutePath());
  // None: the request's folder; when it is gone, the dialog opens at its
  // nearest existing parent.
  return options_.folder;
}

FileChoice PreviewWindow::Choose(FileAsk ask) {
  std::vector<ReportFileType> types;
  if (ask == FileAsk::Export) {
    // Export offers the four export types. Save and Load offer only the prepared-report type.
    types.assign(std::begin(kExports), std::end(kExports));
  } else {
    types = {kFp3Type};
  }
  const bool save = ask != FileAsk::Load;
  if (options_.chooseFile) {
    QStringList filters;
    for (const ReportFileType& t : types) filters << QString::fromUtf8(t.filter);
    const QString file = options_.chooseFile(this, save, filters.join(QStringLiteral(";;")));
    // A load or a cancel is returned as given, with the first type's format.
    if (!save || file.isEmpty()) return {file, types.front().format};
    // A name handed in stands for the type of its extension, if it has one
    // of the types.
    const int format = FormatOfName(file, types);
    const auto type = std::find_if(types.begin(), types.end(), [&](const ReportFileType& t) { return t.format == format; });
    // A name with a missing or unknown extension is written as the first type, PDF for export or
    // the prepared-report type for save, and gets that type's extension.
    return NameWithType(file, type != types.end() ? *type : types.front());
  }
  const QString caption = ask == FileAsk::Export ? QStringLiteral("Экспорт")
                          : save                  ? QStringLiteral("Сохранить")
                                                  : QStringLiteral("Открыть");
  FileDialogSpec spec;
  // Each kind of ask gets its own dialog id.
  spec.id = ask == FileAsk::Export ? QStringLiteral("previewExportDialog")
            : save                  ? QStringLiteral("previewSaveDialog")
                                    : QStringLiteral("previewOpenDialog");
  spec.caption = caption;
  spec.mode = save ? FileDialogMode::Save : FileDialogMode::Open;
  spec.folder = StartFolder();
  for (const ReportFileType& t : types) spec.filters << QString::fromUtf8(t.filter);
  const std::optional<FileDialogAnswer> chosen = AskFile(this, spec);
  if (!chosen) return {};
  // The filter index follows the order of types, which is the order the filters were added in.
  return {chosen->file, types[static_cast<std::size_t>(chosen->filter)].format};
}

void PreviewWindow::Error(const QString& text) { ShowMessageBox(this, BoxKind::Error, text); }

void PreviewWindow::Print() {
  std::unique_ptr<QPrinter> own;
  QPrinter* printer = options_.printer;
  // A high-resolution printer is made here only when the request has none. own frees it when Print
  // returns.
  if (!printer) printer = (own = std::make_unique<QPrinter>(QPrinter::HighResolution)).get();
  // The page range is preset to the whole report. PrintPrepared reads back the range the operator
  // chose.
  printer->setFromTo(1, int(report_.pages.size()));
  bool accepted = false;
  if (options_.printDialog) {
    accepted = options_.printDialog(this, *printer);
  } else {
    QPrintDialog dialog(printer, this);
    dialog.setMinMax(1, int(report_.pages.size()));
    accepted = dialog.exec() == QDialog::Accepted;
  }
  if (!accepted) return;
  QString why;
  if (!PrintPrepared(report_, *printer, &why)) Error(why);
}

void PreviewWindow::Save() { Write(FileAsk::Save); }

void PreviewWindow::Load() {
  const FileChoice chosen = Choose(FileAsk::Load);
  // Without a load callback, nothing happens.
  if (chosen.file.isEmpty() || !options_.load) return;
  PreparedReport loaded;
  QString why;
  // The file is read into a separate report, so a failed load leaves the shown report untouched.
  if (!options_.load(chosen.file, loaded, &why)) {
    Error(why);
    return;
  }
  report_ = std::move(loaded);
  // The old page and search positions index the old report, so both are reset.
  page_ = 0;
  found_ = {-1, -1};
  Refresh();
}

void PreviewWindow::Export() { Write(FileAsk::Export); }

void PreviewWindow::Write(FileAsk ask) {
  const FileChoice chosen = Choose(ask);
  // Save and Export differ only in the types offered. Both are written by exportTo, with format 0
  // for a prepared report.
  if (chosen.file.isEmpty() || !options_.exportTo) return;
  QString why;
  if (!options_.exportTo(report_, chosen.format, chosen.file, &why)) {
    Error(why);  // the next dialog opens where the last written report is
    return;
  }
  // Only a written report moves where the dialogs open.
  if (RecordWritten(options_.dataFolder, chosen.file))
    unrecorded_.clear();
  else
    unrecorded_ = QFileInfo(chosen.file).absoluteFilePath();
}

// The window lives on the stack, and exec blocks until the operator closes it.
void ShowPreview(PreparedReport report, const PreviewOptions& options, QWidget* parent) {
  PreviewWindow window(std::move(report), options, parent);
  window.exec();
}

}  // namespace vestra::report
