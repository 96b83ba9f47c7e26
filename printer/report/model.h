// Report templates: pages of bands holding objects, as the stored reports
// define them. A template is a data file of our own format (a JSON document,
// see LoadTemplate) compiled into the program as a resource; a fill routine
// changes a working copy of it (variables, object texts and geometry, record
// counts, page visibility) before the report is prepared.
//
// Geometry is in report units of 1/96 inch inside the page margins; page
// size and margins are in millimetres.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <vector>

#include "printer/report/richtext.h"
#include "printer/report/value.h"

namespace vestra::report {

enum class ObjectKind { Memo, Rich, Line };
enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// Frame sides as a bit mask.
enum FrameSide : unsigned { kFrameLeft = 1, kFrameTop = 2, kFrameRight = 4, kFrameBottom = 8, kFrameAll = 15 };

struct Highlight {
  QString flag;  // variable whose True switches the highlight on; empty = none
  QColor fill = QColor(255, 160, 160);
  QColor color = Qt::black;
  bool bold = false;
};

struct ReportObject {
  ObjectKind kind = ObjectKind::Memo;
  QString name;
  double left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  // Memo: text with [variable] references and [Page#], [TotalPages#],
  // [Date], [Time], [Line#].
  QString text;
  QString fontFamily = QStringLiteral("Arial");
  double fontSize = 10;
  bool bold = false, italic = false, underline = false;
  QColor color = Qt::black;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  bool wrap = true;
  bool autoHeight = false;     // grows to its content (memo or rich text)
  bool stretchToBand = false;  // takes the full height of its band as laid out
  unsigned frame = 0;          // FrameSide mask
  double frameWidth = 1;
  QColor frameColor = Qt::black;
  QColor fill = Qt::transparent;
  QColor fillTo = Qt::transparent;  // gradient end (left to right); none when transparent
  int decimals = -1;           // display format of numbers; -1 = none
  Highlight highlight;
  RichDoc rich;                // rich-text object's content (a template may hold paragraphs)
};

enum class BandKind {
  ReportTitle, PageHeader, PageFooter, Header, MasterData, Footer, ReportSummary, Table, Plain
};

struct TableRow {
  QString name;
  double height = 0;  // 0 collapses the row: it takes no space and prints nothing
  bool visible = true;
  std::vector<ReportObject> cells;  // left/width within the band; top ignored
};

struct Band {
  BandKind kind = BandKind::Plain;
  QString name;
  double height = 0;
  bool visible = true;
  QString dataset;             // MasterData: the user dataset (name or user name)
  bool startNewPage = false;   // begins on a new page (not when the page is still empty)
  bool printOnFirstPage = true;   // PageHeader/PageFooter
  bool repeatOnNewPage = false;   // Header: again at the top of each new page; Table: its header rows
  // A heading: never the last thing on a page, it moves to the next page
  // together with the first part of what follows it.
  bool keepWithNext = false;
  QString printIf;             // prints only when this variable is True (empty: always)
  // PageFooter: prints only on the page this many from the report's end
  // (1 the last page, 2 the page before it); 0 on every page.
  int printOnPageFromEnd = 0;
  std::vector<ReportObject> objects;
  std::vector<Band> headers;   // MasterData: before its first record
  std::vector<Band> details;   // MasterData: after each record (nested data bands too)
  std::vector<Band> footers;   // MasterData: after its last record
  std::vector<Band> children;  // printed right after this band each time it prints
  std::vector<TableRow> rows;  // Table
  int headerRows = 0;          // Table: rows that form its header
};

struct Page {
  QString name;
  double widthMm = 210, heightMm = 297;
  bool landscape = false;
  double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
  bool visible = true;
  std::vector<Band> bands;
  double PrintableWidth() const;   // report units
  double PrintableHeight() const;  // report units
};

struct DatasetDef {
  QString name, userName;
  int records = 1;
};

struct Template {
  QString name;
  std::vector<Page> pages;
  std::vector<DatasetDef> datasets;
  std::map<QString, QString> variables;  // name -> initial literal
};

constexpr double kUnitsPerMm = 96.0 / 25.4;

// Reads a template document. On failure returns false with a message that
// names the place of the fault.
bool LoadTemplate(const QByteArray& data, Template& out, QString* error);
// Reads a template from a file or a resource path (":/...").
bool LoadTemplateFile(const QString& path, Template& out, QString* error);

}  // namespace vestra::report
