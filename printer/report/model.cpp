/*
 * Loads a report template from a JSON document into the Template, Page, Band and ReportObject
 * structures, and computes a page's printable area. LoadTemplate checks the format tag, reads
 * datasets and variables, then hands each page to a Reader. The Reader descends from page to
 * bands, objects and nested bands, filling defaults for absent keys. It keeps only the first error
 * text, prefixed by a slash-separated path of names, and each step returns false at once, so one
 * bad value aborts the whole load.
 */
#include "printer/report/model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vestra::report {

double Page::PrintableWidth() const {
  // Landscape swaps the sides. For example, A4 portrait with 10 mm margins gives (210 − 20) × 96 /
  // 25.4 ≈ 718.1 units, and landscape gives (297 − 20) × 96 / 25.4 ≈ 1046.9.
  double w = landscape ? heightMm : widthMm;
  return (w - marginLeft - marginRight) * kUnitsPerMm;
}

double Page::PrintableHeight() const {
  double h = landscape ? widthMm : heightMm;
  return (h - marginTop - marginBottom) * kUnitsPerMm;
}

namespace {

struct Reader {
  QString error;

  bool Fail(const QString& where, const QString& what) {
    // Only the first failure is kept; the outer levels that unwind after it leave it alone.
    // Returning false lets callers write return Fail(...).
    if (error.isEmpty()) error = where + QStringLiteral(": ") + what;
    return false;
  }

  bool Color(const QJsonObject& o, const char* key, QColor& out, const QString& where) {
    // An absent key leaves the default colour; a present key must parse.
    if (!o.contains(QLatin1String(key))) return true;
    QColor c(o.value(QLatin1String(key)).toString());
    // The word none becomes transparent here, so it passes the validity check below.
    if (o.value(QLatin1String(key)).toString() == QLatin1String("none")) c = Qt::transparent;
    if (!c.isValid()) return Fail(where, QStringLiteral("bad colour in ") + QLatin1String(key));
    out = c;
    return true;
  }

  bool Object(const QJsonObject& o, ReportObject& obj, const QString& at) {
    // A missing type means memo; any type other than memo, rich or line aborts the load.
    const QString kind = o.value(QLatin1String("type")).toString(QStringLiteral("memo"));
    if (kind == QLatin1String("memo")) obj.kind = ObjectKind::Memo;
    else if (kind == QLatin1String("rich")) obj.kind = ObjectKind::Rich;
    else if (kind == QLatin1String("line")) obj.kind = ObjectKind::Line;
    else return Fail(at, QStringLiteral("unknown object type ") + kind);
    obj.name = o.value(QLatin1String("name")).toString();
    const QString where = at + QLatin1Char('/') + obj.name;
    // Absent geometry keys keep the values already in obj.
    obj.left = o.value(QLatin1String("left")).toDouble(obj.left);
    obj.top = o.value(QLatin1String("top")).toDouble(obj.top);
    obj.width = o.value(QLatin1String("width")).toDouble(obj.width);
    obj.height = o.value(QLatin1String("height")).toDouble(obj.height);
    // Only lines may have a negative width or height.
    if (obj.kind != ObjectKind::Line && (obj.width < 0 || obj.height < 0))
      return Fail(where, QStringLiteral("negative size"));
    obj.visible = o.value(QLatin1String("visible")).toBool(true);
    obj.text = o.value(QLatin1String("text")).toString();
    // Without a font key all font defaults stay. Inside it, any 'b', 'i' or 'u' anywhere in style
    // turns on bold, italic or underline, and other letters are ignored.
    if (o.contains(QLatin1String("font"))) {
      const QJsonObject f = o.value(QLatin1String("font")).toObject();
      obj.fontFamily = f.value(QLatin1String("name")).toString(obj.fontFamily);
      obj.fontSize = f.value(QLatin1String("size")).toDouble(obj.fontSize);
      const QString style = f.value(QLatin1String("style")).toString();
      obj.bold = style.contains('b');
      obj.italic = style.contains('i');
      obj.underline = style.contains('u');
      if (!Color(f, "color", obj.color, where)) return false;
    }
    // A missing align means left; an unknown value fails rather than falling back.
    const QString al = o.value(QLatin1String("align")).toString(QStringLiteral("left"));
    if (al == QLatin1String("center")) obj.align = HAlign::Center;
    else if (al == QLatin1String("right")) obj.align = HAlign::Right;
    else if (al == QLatin1String("justify")) obj.align = HAlign::Justify;
    else if (al != QLatin1String("left")) return Fail(where, QStringLiteral("bad align ") + al);
    const QString va = o.value(QLatin1String("valign")).toString(QStringLiteral("top"));
    if (va == QLatin1String("center")) obj.valign = VAlign::Center;
    else if (va == QLatin1String("bottom")) obj.valign = VAlign::Bottom;
    else if (va != QLatin1String("top")) return Fail(where, QStringLiteral("bad valign ") + va);
    obj.wrap = o.value(QLatin1String("wrap")).toBool(true);
    obj.autoHeight = o.value(QLatin1String("autoHeight")).toBool(false);
    obj.stretchToBand = o.value(QLatin1String("stretchToBand")).toBool(false);
    // Frame letters L, T, R and B add sides, so "LR" gives 1 | 4 = 5. A repeated letter changes
    // nothing, an empty string means no frame, and any other character fails.
    const QString fr = o.value(QLatin1String("frame")).toString();
    obj.frame = 0;
    for (QChar c : fr) {
      if (c == 'L') obj.frame |= kFrameLeft;
      else if (c == 'T') obj.frame |= kFrameTop;
      else if (c == 'R') obj.frame |= kFrameRight;
      else if (c == 'B') obj.frame |= kFrameBottom;
      else return Fail(where, QStringLiteral("bad frame ") + fr);
    }
    obj.frameWidth = o.value(QLatin1String("frameWidth")).toDouble(1);
    if (!Color(o, "frameColor", obj.frameColor, where) || !Color(o, "fill", obj.fill, where) ||
        !Color(o, "fillTo", obj.fillTo, where))
      return false;
    // The value -1 is kept when decimals is absent.
    obj.decimals = o.value(QLatin1String("decimals")).toInt(-1);
    // Paragraphs are read only for rich objects; a paragraphs key on other kinds is ignored.
    if (obj.kind == ObjectKind::Rich && !RichParagraphs(o.value(QLatin1String("paragraphs")), obj.rich, where))
      return false;
    if (o.contains(QLatin1String("highlight"))) {
      const QJsonObject h = o.value(QLatin1String("highlight")).toObject();
      obj.highlight.flag = h.value(QLatin1String("flag")).toString();
      obj.highlight.bold = h.value(QLatin1String("bold")).toBool(false);
      // A highlight block must name its flag, because an empty flag means no highlight.
      if (obj.highlight.flag.isEmpty()) return Fail(where, QStringLiteral("highlight without flag"));
      if (!Color(h, "fill", obj.highlight.fill, where) || !Color(h, "color", obj.highlight.color, where))
        return false;
    }
    return true;
  }

  // Fixed rich text of a template: paragraphs of runs, each run with its
  // text and font ({"text", "size", "style", "name"}), each paragraph with
  // its alignment.
  bool RichParagraphs(const QJsonValue& v, RichDoc& doc, const QString& where) {
    // A value that is not an array yields no paragraphs, and a paragraph without runs stays empty.
    for (const QJsonValue& pv : v.toArray()) {
      const QJsonObject po = pv.toObject();
      RichBlock block;
      const QString al = po.value(QLatin1String("align")).toString(QStringLiteral("left"));
      if (al == QLatin1String("center")) block.paragraph.align = RichAlign::Center;
      else if (al == QLatin1String("right")) block.paragraph.align = RichAlign::Right;
      else if (al == QLatin1String("justify")) block.paragraph.align = RichAlign::Justify;
      else if (al != QLatin1String("left")) return Fail(where, QStringLiteral("bad paragraph align ") + al);
      block.paragraph.spaceAfterPt = po.value(QLatin1String("spaceAfter")).toDouble(0);
      for (const QJsonValue& rv : po.value(QLatin1String("runs")).toArray()) {
        const QJsonObject ro = rv.toObject();
        RichRun run;
        run.text = ro.value(QLatin1String("text")).toString();
        // Run fonts default to Times New Roman at 10 points, unlike object fonts, which start from
        // Arial.
        run.family = ro.value(QLatin1String("name")).toString(QStringLiteral("Times New Roman"));
        run.sizePt = ro.value(QLatin1String("size")).toDouble(10);
        const QString style = ro.value(QLatin1String("style")).toString();
        run.bold = style.contains(QLatin1Char('b'));
        run.italic = style.contains(QLatin1Char('i'));
        run.underline = style.contains(QLatin1Char('u'));
        block.paragraph.runs.push_back(std::move(run));
      }
      doc.blocks.push_back(std::move(block));
    }
    return true;
  }

  bool Objects(const QJsonValue& v, std::vector<ReportObject>& out, const QString& at) {
    // Objects are appended, so any already in out stay in front of them.
    for (const QJsonValue& item : v.toArray()) {
      ReportObject obj;
      if (!Object(item.toObject(), obj, at)) return false;
      out.push_back(std::move(obj));
    }
    return true;
  }

  bool Bands(const QJsonValue& v, std::vector<Band>& out, const QString& at, int depth) {
    // Depth grows by one for each level of headers, details, footers or children, and pages start
    // at 0. Nesting more than 16 levels below the page is refused, which bounds the recursion.
    if (depth > 16) return Fail(at, QStringLiteral("bands nested too deep"));
    for (const QJsonValue& item : v.toArray()) {
      Band b;
      if (!BandOf(item.toObject(), b, at, depth)) return false;
      out.push_back(std::move(b));
    }
    return true;
  }

  bool BandOf(const QJsonObject& o, Band& b, const QString& at, int depth) {
    // The map is built once; a missing type means a plain band.
    static const std::map<QString, BandKind> kinds = {
        {QStringLiteral("reportTitle"), BandKind::ReportTitle}, {QStringLiteral("pageHeader"), BandKind::PageHeader},
        {QStringLiteral("pageFooter"), BandKind::PageFooter},   {QStringLiteral("header"), BandKind::Header},
        {QStringLiteral("masterData"), BandKind::MasterData},   {QStringLiteral("footer"), BandKind::Footer},
        {QStringLiteral("reportSummary"), BandKind::ReportSummary}, {QStringLiteral("table"), BandKind::Table},
        {QStringLiteral("band"), BandKind::Plain}};
    b.name = o.value(QLatin1String("name")).toString();
    const QString where = at + QLatin1Char('/') + b.name;
    auto k = kinds.find(o.value(QLatin1String("type")).toString(QStringLiteral("band")));
    if (k == kinds.end()) return Fail(where, QStringLiteral("unknown band type"));
    b.kind = k->second;
    b.height = o.value(QLatin1String("height")).toDouble(0);
    if (b.height < 0) return Fail(where, QStringLiteral("negative height"));
    b.visible = o.value(QLatin1String("visible")).toBool(true);
    b.dataset = o.value(QLatin1String("dataset")).toString();
    b.startNewPage = o.value(QLatin1String("startNewPage")).toBool(false);
    b.printOnFirstPage = o.value(QLatin1String("printOnFirstPage")).toBool(true);
    b.repeatOnNewPage = o.value(QLatin1String("repeatOnNewPage")).toBool(false);
    b.keepWithNext = o.value(QLatin1String("keepWithNext")).toBool(false);
    b.printIf = o.value(QLatin1String("printIf")).toString();
    b.printOnPageFromEnd = o.value(QLatin1String("printOnPageFromEnd")).toInt(0);
    if (b.printOnPageFromEnd < 0) return Fail(where, QStringLiteral("negative page from the end"));
    // Objects are read before the nested bands, so their errors are reported first.
    if (!Objects(o.value(QLatin1String("objects")), b.objects, where)) return false;
    if (!Bands(o.value(QLatin1String("headers")), b.headers, where, depth + 1) ||
        !Bands(o.value(QLatin1String("details")), b.details, where, depth + 1) ||
        !Bands(o.value(QLatin1String("footers")), b.footers, where, depth + 1) ||
        !Bands(o.value(QLatin1String("children")), b.children, where, depth + 1))
      return false;
    // headerRows is read here but checked only once all rows exist. With two rows, values from 0
    // to 2 pass and 3 fails.
    b.headerRows = o.value(QLatin1String("headerRows")).toInt(0);
    for (const QJsonValue& rv : o.value(QLatin1String("rows")).toArray()) {
      const QJsonObject ro = rv.toObject();
      TableRow row;
      row.name = ro.value(QLatin1String("name")).toString();
      row.height = ro.value(QLatin1String("height")).toDouble(0);
      row.visible = ro.value(QLatin1String("visible")).toBool(true);
      // Cell error paths include the row name.
      if (!Objects(ro.value(QLatin1String("cells")), row.cells, where + QLatin1Char('/') + row.name)) return false;
      b.rows.push_back(std::move(row));
    }
    if (b.headerRows < 0 || b.headerRows > static_cast<int>(b.rows.size()))
      return Fail(where, QStringLiteral("header rows out of range"));
    return true;
  }

  bool PageOf(const QJsonObject& o, Page& p) {
    p.name = o.value(QLatin1String("name")).toString();
    // Only A4 is accepted; its 210 × 297 mm size comes from Page's defaults.
    const QString paper = o.value(QLatin1String("paper")).toString(QStringLiteral("A4"));
    if (paper != QLatin1String("A4")) return Fail(p.name, QStringLiteral("unknown paper ") + paper);
    // Any orientation other than landscape, including none, means portrait.
    p.landscape = o.value(QLatin1String("orientation")).toString() == QLatin1String("landscape");
    const QJsonArray m = o.value(QLatin1String("margins")).toArray();
    // Margins are taken only from an array of exactly four numbers, in the order left, right, top,
    // bottom; otherwise all stay at 10 mm.
    if (m.size() == 4) {
      p.marginLeft = m[0].toDouble();
      p.marginRight = m[1].toDouble();
      p.marginTop = m[2].toDouble();
      p.marginBottom = m[3].toDouble();
    }
    p.visible = o.value(QLatin1String("visible")).toBool(true);
    // This check runs after the margins are set, so margins that leave zero or negative space fail
    // before any band is read.
    if (p.PrintableWidth() <= 0 || p.PrintableHeight() <= 0) return Fail(p.name, QStringLiteral("margins too wide"));
    return Bands(o.value(QLatin1String("bands")), p.bands, p.name, 0);
  }
};

}  // namespace

bool LoadTemplate(const QByteArray& data, Template& out, QString* error) {
  QJsonParseError pe;
  QJsonDocument doc = QJsonDocument::fromJson(data, &pe);
  Reader r;
  auto fail = [&](const QString& e) {
    if (error) *error = e;
    return false;
  };
  // A parse error reports Qt's message and the byte offset; valid JSON whose root is not an object
  // fails here too.
  if (doc.isNull() || !doc.isObject())
    return fail(QStringLiteral("template: ") + pe.errorString() + QStringLiteral(" at ") + QString::number(pe.offset));
  const QJsonObject root = doc.object();
  // The exact format tag is required; any other value, or none, fails.
  if (root.value(QLatin1String("format")).toString() != QLatin1String("vestra-report-template/1"))
    return fail(QStringLiteral("template: not a report template"));
  // The template is built in a local and moved into out only on success, so a failed load leaves
  // out unchanged.
  Template t;
  t.name = root.value(QLatin1String("name")).toString();
  for (const QJsonValue& dv : root.value(QLatin1String("datasets")).toArray()) {
    const QJsonObject d = dv.toObject();
    // The record count defaults to 1 when absent.
    t.datasets.push_back({d.value(QLatin1String("name")).toString(), d.value(QLatin1String("userName")).toString(),
                          d.value(QLatin1String("records")).toInt(1)});
  }
  const QJsonObject vars = root.value(QLatin1String("variables")).toObject();
  // Variable values are taken as strings; a value of any other JSON type becomes an empty string.
  for (auto it = vars.begin(); it != vars.end(); ++it) t.variables[it.key()] = it.value().toString();
  for (const QJsonValue& pv : root.value(QLatin1String("pages")).toArray()) {
    Page p;
    if (!r.PageOf(pv.toObject(), p)) return fail(QStringLiteral("template ") + t.name + QStringLiteral(": ") + r.error);
    t.pages.push_back(std::move(p));
  }
  // A document without any page is refused.
  if (t.pages.empty()) return fail(QStringLiteral("template ") + t.name + QStringLiteral(": no pages"));
  out = std::move(t);
  return true;
}

bool LoadTemplateFile(const QString& path, Template& out, QString* error) {
  QFile f(path);
  // QFile opens both ordinary paths and ":/" resource paths.
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("template ") + path + QStringLiteral(" cannot be opened");
    return false;
  }
  return LoadTemplate(f.readAll(), out, error);
}

}  // namespace vestra::report
