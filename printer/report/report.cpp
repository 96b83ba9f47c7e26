#include "printer/report/report.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <optional>

#include "printer/report/fonts.h"

namespace vestra::report {

// ---------------------------------------------------------------------------
// The working copy and its look-ups

std::unique_ptr<Report> Report::FromFile(const QString& path, QString* error) {
  Template t;
  if (!LoadTemplateFile(path, t, error)) return nullptr;
  return std::make_unique<Report>(std::move(t));
}

Report::Report(Template t) : templ_(std::move(t)) {
  for (const DatasetDef& d : templ_.datasets) {
    auto ds = std::make_unique<Dataset>();
    ds->name = d.name;
    ds->userName = d.userName;
    ds->recordCount = d.records;
    datasets_.push_back(std::move(ds));
  }
  for (const auto& [name, literal] : templ_.variables) SetVariable(name, literal);
}

void Report::SetVariable(const QString& name, const QString& literal) { vars_[name] = ParseLiteral(literal); }
void Report::SetValue(const QString& name, const Value& value) { vars_[name] = value; }

Value Report::Variable(const QString& name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? Value{} : it->second;
}

namespace {

template <class F>
bool VisitBands(std::vector<Band>& bands, F&& f) {
  for (Band& b : bands) {
    if (f(b)) return true;
    for (auto* list : {&b.headers, &b.details, &b.footers, &b.children}) {
      if (VisitBands(*list, f)) return true;
    }
  }
  return false;
}

}  // namespace

ReportObject* Report::FindObject(const QString& name) {
  ReportObject* found = nullptr;
  for (Page& p : templ_.pages) {
    VisitBands(p.bands, [&](Band& b) {
      for (ReportObject& o : b.objects) {
        if (o.name == name) return (found = &o) != nullptr;
      }
      for (TableRow& r : b.rows) {
        for (ReportObject& o : r.cells) {
          if (o.name == name) return (found = &o) != nullptr;
        }
      }
      return false;
    });
    if (found) break;
  }
  return found;
}

TableRow* Report::FindRow(const QString& name) {
  TableRow* found = nullptr;
  for (Page& p : templ_.pages) {
    VisitBands(p.bands, [&](Band& b) {
      for (TableRow& r : b.rows) {
        if (r.name == name) return (found = &r) != nullptr;
      }
      return false;
    });
    if (found) break;
  }
  return found;
}

Band* Report::FindBand(const QString& name) {
  Band* found = nullptr;
  for (Page& p : templ_.pages) {
    if (VisitBands(p.bands, [&](Band& b) { return b.name == name && (found = &b) != nullptr; })) break;
  }
  return found;
}

Page* Report::FindPage(const QString& name) {
  for (Page& p : templ_.pages) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

Dataset* Report::FindDataset(const QString& name) {
  for (auto& d : datasets_) {
    if (d->name == name || (!d->userName.isEmpty() && d->userName == name)) return d.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Memo layout

namespace {

const QPaintDevice* LayoutDevice() {
  // Texts are measured on a 96-dpi device: one pixel is one report unit.
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return &device;
}

QStringList Paragraphs(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace('\r', '\n');
  return t.split('\n');
}

}  // namespace

namespace {

// A number as a report prints it: digits with signs, separators, an
// exponent or a percent sign ("0,63343623", "±0,12", "1,5E-05").
bool IsNumberWord(const QString& word) {
  bool digit = false;
  for (const QChar c : word) {
    if (c.isDigit()) digit = true;
    else if (!QStringLiteral(",.+-±−Ee%").contains(c)) return false;
  }
  return digit;
}

}  // namespace

QStringList BreakMemoLines(const ReportObject& obj, const QString& text, double* lineHeight) {
  QFont font = ReportFont(obj.fontFamily, obj.fontSize, obj.bold, obj.italic, obj.underline);
  QFontMetricsF fm(font, const_cast<QPaintDevice*>(LayoutDevice()));
  if (lineHeight) *lineHeight = fm.lineSpacing();
  QStringList out;
  if (text.isEmpty()) return out;
  const double avail = std::max(1.0, obj.width - 2 * kMemoPadding);
  for (const QString& para : Paragraphs(text)) {
    if (!obj.wrap || fm.horizontalAdvance(para) <= avail) {
      out << para;
      continue;
    }
    QString line;
    for (const QString& word : para.split(' ')) {
      QString attempt = line.isEmpty() ? word : line + ' ' + word;
      if (fm.horizontalAdvance(attempt) <= avail) {
        line = attempt;
        continue;
      }
      if (!line.isEmpty()) out << line;
      // Lines break between words; templates size their cells for the
      // widest number or name they show, and a number keeps its line whole
      // rather than being cut in two, as does a word that still fits
      // within the memo's frame. Any other word longer than its cell (a
      // long text typed without a blank) is broken inside, between
      // characters, so that it stays within its cell.
      line = word;
      const bool whole = IsNumberWord(word) || fm.horizontalAdvance(word) <= obj.width;
      while (!whole && fm.horizontalAdvance(line) > avail) {
        // The longest start that fits (the advance grows with the length).
        qsizetype low = 0, high = line.size();
        while (low + 1 < high) {
          const qsizetype mid = (low + high) / 2;
          if (fm.horizontalAdvance(line.left(mid)) <= avail) low = mid;
          else high = mid;
        }
        qsizetype fit = low;
        if (fit > 0 && line[fit].isLowSurrogate()) --fit;  // never between the halves of a pair
        if (fit == 0) fit = line.size() > 1 && line[1].isLowSurrogate() ? 2 : 1;  // at least one character a line
        if (fit >= line.size()) break;
        out << line.left(fit);
        line = line.mid(fit);
      }
    }
    out << line;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Preparation

namespace {

struct Laid {
  double height = 0;
  std::vector<PItem> items;  // positions relative to the band's top left
};

class Preparer {
 public:
  Preparer(Report& report, int totalPages, int pagesBefore)
      : rep_(report), totalPages_(totalPages), pagesBefore_(pagesBefore) {}

  PreparedReport Run() {
    for (const Page& page : rep_.Templ().pages) {
      if (!page.visible) continue;
      RunPage(page);
    }
    return std::move(out_);
  }

 private:
  Report& rep_;
  int totalPages_;
  int pagesBefore_;  // pages opened by the passes before this one
  PreparedReport out_;
  const Page* page_ = nullptr;
  std::vector<const Band*> pageHeaders_, pageFooters_, titles_;
  std::vector<std::function<void()>> repeats_;
  std::vector<int> lineNo_;
  double y_ = 0, limit_ = 0;
  bool fresh_ = true, pageOpen_ = false, placingRepeats_ = false;
  int pageOfTemplate_ = 0;
  // Headings laid out but not placed yet: they are placed with the next band.
  std::optional<Laid> held_;

  void RunPage(const Page& page) {
    page_ = &page;
    pageHeaders_.clear();
    pageFooters_.clear();
    titles_.clear();
    pageOfTemplate_ = 0;
    for (const Band& b : page.bands) {
      if (!b.visible) continue;
      if (b.kind == BandKind::PageHeader) pageHeaders_.push_back(&b);
      if (b.kind == BandKind::PageFooter) pageFooters_.push_back(&b);
      if (b.kind == BandKind::ReportTitle) titles_.push_back(&b);
    }
    StartPage();
    for (const Band& b : page.bands) {
      if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter || b.kind == BandKind::ReportTitle)
        continue;
      PrintAny(b);
    }
    PlaceHeld();
    FinishPage();
  }

  bool Enabled(const Band& b) const {
    return b.visible && (b.printIf.isEmpty() || rep_.Variable(b.printIf).IsTrue());
  }

  double Free() const { return limit_ - y_; }

  void StartPage() {
    PPage p;
    p.landscape = page_->landscape;
    p.widthMm = page_->landscape ? page_->heightMm : page_->widthMm;
    p.heightMm = page_->landscape ? page_->widthMm : page_->heightMm;
    out_.pages.push_back(std::move(p));
    if (rep_.Progress()) rep_.Progress()(pagesBefore_ + static_cast<int>(out_.pages.size()));
    pageOpen_ = true;
    ++pageOfTemplate_;
    y_ = 0;
    double footers = 0;
    for (const Band* f : pageFooters_) {
      if (pageOfTemplate_ > 1 || f->printOnFirstPage) footers += f->height;
    }
    limit_ = page_->PrintableHeight() - footers;
    // Nothing placed while a page starts may break the page again.
    placingRepeats_ = true;
    bool titled = false;
    if (pageOfTemplate_ == 1) {
      for (const Band* t : titles_) {
        if (!Enabled(*t)) continue;
        Laid l = Layout(*t);
        Place(l);
        titled = titled || l.height > 0;
      }
    }
    for (const Band* h : pageHeaders_) {
      if (Enabled(*h) && (pageOfTemplate_ > 1 || h->printOnFirstPage)) Place(Layout(*h));
    }
    for (auto& r : repeats_) r();
    placingRepeats_ = false;
    fresh_ = !titled;
  }

  void FinishPage() {
    if (!pageOpen_) return;
    double bottom = page_->PrintableHeight();
    for (auto it = pageFooters_.rbegin(); it != pageFooters_.rend(); ++it) {
      const Band* f = *it;
      if (!Enabled(*f) || (pageOfTemplate_ == 1 && !f->printOnFirstPage)) continue;
      // A footer of one page from the end: known in the second pass only.
      if (f->printOnPageFromEnd > 0 &&
          (totalPages_ <= 0 || static_cast<int>(out_.pages.size()) != totalPages_ - f->printOnPageFromEnd + 1))
        continue;
      Laid l = Layout(*f);
      bottom -= f->height;
      Emit(l, bottom);
    }
    pageOpen_ = false;
  }

  void NewPage() {
    FinishPage();
    StartPage();
  }

  void Emit(const Laid& l, double y) {
    const double ox = page_->marginLeft * kUnitsPerMm, oy = page_->marginTop * kUnitsPerMm + y;
    for (PItem item : l.items) {
      item.rect.translate(ox, oy);
      out_.pages.back().items.push_back(std::move(item));
    }
  }

  double HeldHeight() const { return held_ ? held_->height : 0; }

  // Holds a heading back until the next band is placed.
  void Hold(Laid l) {
    if (!held_) {
      held_ = std::move(l);
      return;
    }
    for (PItem& item : l.items) {
      item.rect.translate(0, held_->height);
      held_->items.push_back(std::move(item));
    }
    held_->height += l.height;
  }

  // Places the held headings on their own (nothing follows them on this
  // template page).
  void PlaceHeld() {
    if (!held_) return;
    Laid l = std::move(*held_);
    held_.reset();
    Place(l);
  }

  void PlaceBand(const Band& b) {
    if (b.keepWithNext) Hold(Layout(b));
    else Place(Layout(b));
  }

  // Places a laid-out band at the cursor, on a new page when it does not fit.
  // A band taller than a whole page is split across pages between lines.
  // Held headings go first, on a new page with the band when both do not
  // fit on this one (unless the band alone is taller than a page).
  void Place(const Laid& band) {
    bool headed = false;
    // An empty band (a data band that only holds others) takes no heading.
    if (held_ && !placingRepeats_ && (band.height > 0 || !band.items.empty())) {
      Laid head = std::move(*held_);
      held_.reset();
      const double with = band.height <= limit_ ? band.height : 0;
      if (!fresh_ && head.height + with > Free() + 1e-6) NewPage();
      Place(head);
      headed = head.height > 0;
    }
    Laid l = band;
    // Right under its heading a band is split rather than moved on alone.
    if (l.height > Free() + 1e-6 && !fresh_ && !placingRepeats_ && !headed) NewPage();
    for (int guard = 0; !placingRepeats_ && l.height > Free() + 1e-6 && Free() > 4 && guard < 10000; ++guard) {
      Laid rest;
      Laid first = Split(l, Free(), rest);
      if (rest.height >= l.height - 1e-6) break;  // nothing fits: print it whole
      Emit(first, y_);
      y_ += first.height;
      NewPage();
      l = std::move(rest);
    }
    Emit(l, y_);
    y_ += l.height;
    if (!placingRepeats_ && l.height > 0) fresh_ = false;
  }

  // The rows a table's heading needs under it on its page: two, or all
  // three of a table of three (which any split would leave one alone).
  static double FirstRowsHeight(const std::vector<Laid>& rows) {
    const size_t k = rows.size() == 3 ? 3 : std::min<size_t>(rows.size(), 2);
    double h = 0;
    for (size_t i = 0; i < k; ++i) h += rows[i].height;
    return h;
  }

  // Places the rows of a table one after the other. The last row does not
  // go to a page of its own (under the repeated heading): when it would,
  // the row before it goes with it, as long as two rows stay behind.
  void PlaceRows(const std::vector<Laid>& rows) {
    int onPage = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      const size_t pages = out_.pages.size();
      const double lastTwo = r + 2 == rows.size() ? rows[r].height + rows[r + 1].height : 0;
      if (r + 2 == rows.size() && onPage >= 2 && rows[r].height <= Free() + 1e-6 && lastTwo > Free() + 1e-6 &&
          lastTwo <= limit_)
        NewPage();
      Place(rows[r]);
      onPage = out_.pages.size() != pages ? 1 : onPage + 1;
    }
  }

  // The part of `l` above `cut` (cut between text lines), and the rest below.
  static Laid Split(const Laid& l, double cut, Laid& rest) {
    // The cut moves up to the last line break that every split item allows.
    for (const PItem& it : l.items) {
      if (it.rect.top() >= cut || it.rect.bottom() <= cut) continue;
      if (it.kind == ItemKind::Text && it.lineHeight > 0) {
        const double inner = cut - it.rect.top() - kMemoPadding;
        const int n = std::max(0, int(std::floor(inner / it.lineHeight + 1e-9)));
        cut = std::min(cut, it.rect.top() + kMemoPadding + n * it.lineHeight);
      } else if (it.kind == ItemKind::Rich) {
        cut = std::min(cut, it.rect.top() + RichLineBreakAtOrBefore(it.rich, it.rect.width(), it.richOffset + cut - it.rect.top()) - it.richOffset);
      }
    }
    Laid first;
    first.height = cut;
    rest.height = l.height - cut;
    for (const PItem& it : l.items) {
      if (it.rect.bottom() <= cut + 1e-6 || (it.kind == ItemKind::Line && it.rect.top() < cut)) {
        first.items.push_back(it);
        continue;
      }
      if (it.rect.top() >= cut - 1e-6) {
        PItem moved = it;
        moved.rect.translate(0, -cut);
        rest.items.push_back(std::move(moved));
        continue;
      }
      PItem a = it, b = it;
      a.rect.setBottom(cut);
      b.rect = QRectF(it.rect.left(), 0, it.rect.width(), it.rect.bottom() - cut);
      if (it.kind == ItemKind::Text) {
        const int n = it.lineHeight > 0 ? std::clamp(int(std::lround((cut - it.rect.top() - kMemoPadding) / it.lineHeight)), 0, int(it.lines.size())) : 0;
        a.lines = it.lines.mid(0, n);
        b.lines = it.lines.mid(n);
        a.valign = b.valign = 0;
        // The continued text gets its top padding again.
        b.rect.setHeight(b.rect.height() + kMemoPadding);
        rest.height = std::max(rest.height, b.rect.bottom());
      } else if (it.kind == ItemKind::Rich) {
        b.richOffset = it.richOffset + (cut - it.rect.top());
      }
      first.items.push_back(std::move(a));
      rest.items.push_back(std::move(b));
    }
    return first;
  }

  void PrintAny(const Band& b) {
    switch (b.kind) {
      case BandKind::MasterData: PrintData(b); break;
      case BandKind::Table: PrintTable(b); break;
      default: PrintOne(b); break;
    }
  }

  void PrintOne(const Band& b) {
    if (!Enabled(b)) return;
    if (b.startNewPage && !fresh_) NewPage();
    PlaceBand(b);
    for (const Band& c : b.children) PrintAny(c);
  }

  void PrintData(const Band& b) {
    if (!Enabled(b)) return;
    Dataset* ds = b.dataset.isEmpty() ? nullptr : rep_.FindDataset(b.dataset);
    const int n = b.dataset.isEmpty() ? 1 : ds ? std::max(0, ds->recordCount) : 0;
    if (n == 0) return;
    if (b.startNewPage && !fresh_) NewPage();
    const size_t repeatMark = repeats_.size();
    // Rows that are one band each are laid out before any is placed, so
    // that a page break is chosen that leaves no row of the table alone.
    if (b.children.empty() && b.details.empty() && !b.keepWithNext) {
      std::vector<std::pair<const Band*, Laid>> heads;
      for (const Band& h : b.headers)
        if (Enabled(h)) heads.emplace_back(&h, Layout(h));
      std::vector<Laid> rows;
      rows.reserve(static_cast<size_t>(n));
      for (int r = 0; r < n; ++r) {
        if (ds) {
          ds->recNo = r;
          auto& handler = r == 0 ? ds->onFirst : ds->onNext;
          if (handler) handler(*ds);
        }
        lineNo_.push_back(r + 1);
        rows.push_back(Layout(b));
        lineNo_.pop_back();
      }
      for (const auto& [h, laid] : heads) {
        // A header is not left alone at the bottom of a page, nor with a
        // single row of its table.
        if (!fresh_ && HeldHeight() + h->height + FirstRowsHeight(rows) > Free()) NewPage();
        Place(laid);
        // Laid out again on each page, so that page numbers in it are right.
        if (h->repeatOnNewPage) repeats_.push_back([this, h = h] { Place(Layout(*h)); });
      }
      PlaceRows(rows);
      repeats_.resize(repeatMark);
      for (const Band& f : b.footers) PrintOne(f);
      return;
    }
    for (const Band& h : b.headers) {
      if (!Enabled(h)) continue;
      // A header is not left alone at the bottom of a page.
      if (!fresh_ && HeldHeight() + h.height + b.height > Free()) NewPage();
      Place(Layout(h));
      // Laid out again on each page, so that page numbers in it are right.
      if (h.repeatOnNewPage) repeats_.push_back([this, &h] { Place(Layout(h)); });
    }
    for (int r = 0; r < n; ++r) {
      if (ds) {
        ds->recNo = r;
        auto& handler = r == 0 ? ds->onFirst : ds->onNext;
        if (handler) handler(*ds);
      }
      lineNo_.push_back(r + 1);
      PlaceBand(b);
      for (const Band& c : b.children) PrintAny(c);
      for (const Band& d : b.details) PrintAny(d);
      lineNo_.pop_back();
    }
    repeats_.resize(repeatMark);
    for (const Band& f : b.footers) PrintOne(f);
  }

  void PrintTable(const Band& b) {
    if (!Enabled(b)) return;
    if (b.startNewPage && !fresh_) NewPage();
    const size_t repeatMark = repeats_.size();
    std::vector<Laid> header;
    for (int i = 0; i < b.headerRows; ++i) {
      const TableRow& row = b.rows[i];
      if (row.visible && row.height > 0) header.push_back(LayoutRow(row));
    }
    double headerHeight = 0;
    for (const Laid& l : header) headerHeight += l.height;
    std::vector<Laid> body;
    for (size_t i = b.headerRows; i < b.rows.size(); ++i) {
      const TableRow& row = b.rows[i];
      if (row.visible && row.height > 0) body.push_back(LayoutRow(row));
    }
    // The header goes to a new page unless the first rows fit under it.
    const double under = body.empty() ? headerHeight : FirstRowsHeight(body);
    if (!fresh_ && headerHeight > 0 && HeldHeight() + headerHeight + under > Free()) NewPage();
    for (const Laid& l : header) Place(l);
    if (b.repeatOnNewPage && !header.empty()) {
      repeats_.push_back([this, &b] {
        for (int i = 0; i < b.headerRows; ++i) {
          if (b.rows[i].visible && b.rows[i].height > 0) Place(LayoutRow(b.rows[i]));
        }
      });
    }
    PlaceRows(body);
    repeats_.resize(repeatMark);
    for (const Band& c : b.children) PrintAny(c);
  }

  // --- Objects -------------------------------------------------------------

  QString Expand(const QString& text, int decimals) const {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
      const qsizetype open = text.indexOf('[', i);
      if (open < 0) break;
      const qsizetype close = text.indexOf(']', open + 1);
      if (close < 0) break;
      out += text.mid(i, open - i);
      const QString name = text.mid(open + 1, close - open - 1).trimmed();
      QString value;
      if (Special(name, value)) {
        out += value;
      } else {
        Value v = rep_.Variable(name);
        // A reference to no variable stays as written, so that brackets in
        // the operator's own texts are never lost.
        out += v.kind == Value::Kind::Empty ? text.mid(open, close - open + 1) : DisplayText(v, decimals);
      }
      i = close + 1;
    }
    out += text.mid(i);
    return out;
  }

  bool Special(const QString& name, QString& value) const {
    const QString n = name.toUpper();
    if (n == QLatin1String("PAGE#")) value = QString::number(out_.pages.size());
    else if (n == QLatin1String("TOTALPAGES#") || n == QLatin1String("TOTALPAGES"))
      value = totalPages_ > 0 ? QString::number(totalPages_) : QString::number(out_.pages.size());
    else if (n == QLatin1String("DATE")) value = rep_.Now().toString(QStringLiteral("dd.MM.yyyy"));
    else if (n == QLatin1String("TIME")) value = rep_.Now().toString(QStringLiteral("hh:mm:ss"));
    else if (n == QLatin1String("LINE#")) value = QString::number(lineNo_.empty() ? 1 : lineNo_.back());
    else return false;
    return true;
  }

  struct Placed {
    ReportObject obj;
    PItem item;
    double top, height, delta;
  };

  bool Resolve(const ReportObject& src, Placed& p) {
    if (!src.visible) return false;
    p.obj = src;
    if (rep_.BeforePrint()) rep_.BeforePrint()(p.obj);
    const ReportObject& o = p.obj;
    if (!o.visible) return false;
    PItem& it = p.item;
    it.name = o.name;
    it.frame = static_cast<quint8>(o.frame);
    it.frameWidth = o.frameWidth;
    it.frameColor = o.frameColor;
    it.fill = o.fill;
    it.fillTo = o.fillTo;
    p.top = o.top;
    p.height = o.height;
    if (o.kind == ObjectKind::Line) {
      it.kind = ItemKind::Line;
      it.rect = QRectF(o.left, o.top, o.width, o.height);
      p.delta = 0;
      return true;
    }
    if (o.kind == ObjectKind::Rich) {
      it.kind = ItemKind::Rich;
      it.rich = o.rich;
      if (o.autoHeight) p.height = std::max(o.height, RichDocHeight(o.rich, o.width));
    } else {
      it.kind = ItemKind::Text;
      it.family = o.fontFamily;
      it.sizePt = o.fontSize;
      it.bold = o.bold;
      it.italic = o.italic;
      it.underline = o.underline;
      it.color = o.color;
      it.halign = static_cast<quint8>(o.align);
      it.valign = static_cast<quint8>(o.valign);
      if (!o.highlight.flag.isEmpty() && rep_.Variable(o.highlight.flag).IsTrue()) {
        it.fill = o.highlight.fill;
        it.fillTo = Qt::transparent;
        it.color = o.highlight.color;
        it.bold = it.bold || o.highlight.bold;
      }
      ReportObject measured = o;
      measured.bold = it.bold;
      it.lines = BreakMemoLines(measured, Expand(o.text, o.decimals), &it.lineHeight);
      if (o.autoHeight) {
        double need = static_cast<double>(it.lines.size()) * it.lineHeight + 2 * kMemoPadding;
        p.height = std::max(o.height, it.lines.isEmpty() ? 0.0 : need);
      }
    }
    p.delta = p.height - o.height;
    it.rect = QRectF(o.left, o.top, o.width, p.height);
    return true;
  }

  // Framed memos that stand side by side in one row (the same top and
  // height as stored) are cells of a table row: when one of them grows with
  // its text, the whole row grows, so that the frames stay one grid.
  static void GrowRowsTogether(std::vector<Placed>& placed) {
    for (size_t i = 0; i < placed.size(); ++i) {
      const ReportObject& a = placed[i].obj;
      if (a.kind != ObjectKind::Memo || a.frame == 0) continue;
      double rowHeight = placed[i].height;
      std::vector<size_t> row;
      for (size_t j = 0; j < placed.size(); ++j) {
        const ReportObject& b = placed[j].obj;
        if (b.kind != ObjectKind::Memo || b.frame == 0) continue;
        if (std::abs(b.top - a.top) > 0.01 || std::abs(b.height - a.height) > 0.01) continue;
        row.push_back(j);
        rowHeight = std::max(rowHeight, placed[j].height);
      }
      for (size_t j : row) {
        placed[j].height = rowHeight;
        placed[j].delta = rowHeight - placed[j].obj.height;
        placed[j].item.rect.setHeight(rowHeight);
      }
    }
  }

  // Lays out a set of objects: stretched objects push those below them down,
  // objects marked to stretch to the band take its final height.
  Laid LayoutObjects(const std::vector<ReportObject>& objects, double minHeight, bool gridRow) {
    std::vector<Placed> placed;
    for (const ReportObject& src : objects) {
      Placed p;
      if (Resolve(src, p)) placed.push_back(std::move(p));
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
    GrowRowsTogether(placed);
    std::vector<double> shift(placed.size(), 0);
    double height = minHeight;
    for (size_t i = 0; i < placed.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const double origBottom = placed[j].obj.top + placed[j].obj.height;
        if (placed[j].delta > 0 && origBottom <= placed[i].top + 0.01)
          shift[i] = std::max(shift[i], shift[j] + placed[j].delta);
      }
      height = std::max(height, placed[i].top + shift[i] + placed[i].height);
    }
    Laid l;
    l.height = minHeight <= 0 && placed.empty() ? 0 : height;
    for (size_t i = 0; i < placed.size(); ++i) {
      PItem item = placed[i].item;
      if (item.kind != ItemKind::Line) {
        double h = placed[i].height;
        if (gridRow || placed[i].obj.stretchToBand) h = height - placed[i].top - shift[i];
        item.rect = QRectF(item.rect.left(), placed[i].top + shift[i], item.rect.width(), h);
      } else {
        item.rect.translate(0, shift[i]);
      }
      l.items.push_back(std::move(item));
    }
    return l;
  }

  Laid Layout(const Band& b) { return LayoutObjects(b.objects, b.height, false); }

  Laid LayoutRow(const TableRow& row) {
    std::vector<ReportObject> cells = row.cells;
    for (ReportObject& c : cells) {
      c.top = 0;
      c.height = row.height;
      // A row is as tall as its tallest cell's text needs.
      c.autoHeight = true;
    }
    return LayoutObjects(cells, row.height, true);
  }
};

}  // namespace

PreparedReport Report::Prepare() {
  int total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& d : datasets_) d->recNo = 0;
    PreparedReport r = Preparer(*this, total, total).Run();
    if (pass == 1) return r;
    total = static_cast<int>(r.pages.size());
  }
  return {};
}

}  // namespace vestra::report
