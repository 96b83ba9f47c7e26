// Protocol of measurement quality control (kind 2) and of acceptability
// control (kind 3).
#include <vector>

#include "common/fixedtext.h"
#include "printer/excel/protocolhelpers.h"

namespace vestra {

using excel::CommentBlock;
using excel::ComponentRows;
using excel::HasNonBlank;
using excel::LineCount;
using excel::SourceDataHeading;
using excel::V;
using excel::Value;

namespace {

// Sheet name and heading of the protocol. Two names carry a Latin "c"
// ("правильноcти"), as the sheets have always been named.
std::string SheetTitle(uint8_t kind, int method) {
  // Kind 3 takes its own title whatever the method. For other kinds methods 3 to 5 are tested
  // before 9, and any other method falls to the last title.
  if (kind == 3) return "Контроль приемлимости";
  if (method >= 3 && method <= 5) return "Контроль правильно" "c" "ти";
  if (method == 9) return "Контроль точности";
  return "Контроль качества";
}

// Header over A:B ("Компонент") and C to F.
void ResultHeader(TExcelModule& m, const char* c, const char* d, const char* e, const char* f) {
  // Merges columns A and B of the current row so that the component heading spans both. The caller
  // must move Row first.
  m.Merge(m.Row, 0, m.Row, 1);
  m.Text(0, "Компонент", m.TitleCenterFormat);
  m.Text(2, c, m.TitleCenterFormat);
  m.Text(3, d, m.TitleCenterFormat);
  m.Text(4, e, m.TitleCenterFormat);
  m.Text(5, f, m.TitleCenterFormat);
}

using AccuracyLine = INFORM_REPORT_ACCURACY_ONECOMP;

// The two analyses' concentrations, their divergence and its norm of an
// acceptability control line.
template <typename Line>
std::vector<Value> DivergenceValues(const Line& l) {
  // Both concentrations and the divergence are passed with their record flags, while the norm is
  // passed without one. The order matches the C to F headings of ResultHeader.
  return {V(l.szConcBegin1, l.bFlag_NormConc1), V(l.szConcBegin2, l.bFlag_NormConc2),
          V(l.szDivergence, l.bFlag_NormDivergence), V(l.szNormDivergence)};
}

// The header fields that both records share.
struct Common {
  // Read by field name from either header type, so both the accuracy and the control header must
  // carry each of these fields.
  std::string version, firstPath, comment, chromComment, place, nameMan;
  // Always holds both chromatograms; the writer lists only the first one or two.
  std::vector<TExcelModule::Chromatogram> chroms;
  // Taken as the record claims it, unclamped; LineCount later derives the rows actually written
  // from it.
  int32_t count = 0;
  // Set for any nonzero correction flag and handed to ResultAndRemarks.
  bool negative = false;
};

// A template, so one reader serves both header types without a shared base.
template <typename Header>
Common CommonOf(const Header& h) {
  Common c;
  c.version = FieldText(h.szVersionProgram);
  c.firstPath = FieldText(h.szNameFileChrom[0]);
  // Both chromatogram slots are read every time, and each name keeps its stored time.
  for (int k = 0; k < 2; ++k) c.chroms.push_back({FieldText(h.szNameFileChrom[k]), h.dtDateTimeChrom[k]});
  c.comment = FieldUtf8(h.szComment);
  c.chromComment = FieldUtf8(h.szChromComment);
  c.place = FieldUtf8(h.szPlace);
  c.nameMan = FieldText(h.szNameMan);
  c.count = h.iCountComp;
  c.negative = h.bFlag_Correct != 0;
  return c;
}

}  // namespace

// Writes the whole protocol into the module from the top, advancing Row by hand between blocks.
// The order is: opening and title, heading, path, the calibration mixture (kind 2 only),
// chromatograms and comments, a source-data table for kind 2 except method 9, then the result
// table chosen by kind and method, and finally verdict, remarks and operator.
void TExcelModule::WriteAccuracyControl(const ExcelProtocolInput& in, uint8_t kind) {
  const int method = in.method;
  // Kind 2 reads the accuracy header and any other kind reads the control header, so for kind 3
  // the builder must have filled in.control.
  const Common c = kind == 2 ? CommonOf(in.accuracy.header) : CommonOf(in.control.header);
  // One analysis in one-measure mode or for kind 2 with method 9, otherwise two. Since the builder
  // clears one-measure mode for control reports, kind 3 always lists two chromatograms.
  const int analyses = (in.oneMeasureMode || (kind == 2 && method == 9)) ? 1 : 2;
  const std::string title = SheetTitle(kind, method);

  // Column widths are given as (column, width) pairs for columns A to I.
  Opening(title, 7, {{0, 5}, {1, 22}, {2, 20}, {3, 20}, {4, 16}, {5, 16}, {6, 16}, {7, 16}, {8, 16}});
  TitleRow(c.version);
  Row += 2;
  // The heading joins the title and the method's short name with " по ".
  Text(0, title + " по " + in.methodShortName, BigFormat);
  Row += 2;
  PathRow(c.firstPath);
  ++Row;
  // Only kind 2 names the calibration mixture file. The row advance below still runs for kind 3,
  // which leaves an empty row there.
  if (kind == 2) GasMixtureRow("Поверочная газовая смесь", FieldText(in.accuracy.header.szNameFileGrad));
  ++Row;
  // Lists the first `analyses` chromatograms, one or two. The slice is always within c.chroms,
  // which holds two.
  ChromatogramList("Хроматограммы", std::vector<Chromatogram>(c.chroms.begin(), c.chroms.begin() + analyses));
  // Each text is written only when it is not blank. Kind 3 gets an extra empty row after them, but
  // only when at least one was written.
  if (HasNonBlank(c.chromComment) || HasNonBlank(c.place)) {
    if (HasNonBlank(c.chromComment)) WriteTextLines(c.chromComment);
    if (HasNonBlank(c.place)) WriteTextLines(c.place);
    if (kind == 3) ++Row;
  }
  CommentBlock(*this, c.comment);
  const auto& accLines = in.accuracy.lines;
  // Derived from the header's claim, the table limit and the lines held. It is computed for every
  // kind but used only by the kind 2 tables.
  const int accCount = LineCount(c.count, kExcelTableLines, accLines.size());
  // The source-data table is written only for kind 2 with a method other than 9, and its second
  // column appears only when two analyses were made.
  if (kind == 2 && method != 9) {
    SourceDataHeading(*this);
    Text(2, "Концентрация 1", TitleCenterFormat);
    if (analyses == 2) Text(3, "Концентрация 2", TitleCenterFormat);
    // Values start in column 2, after the merged component name. The lambda captures `analyses` so
    // that each row has as many values as the headings above.
    ComponentRows(*this, 2, accLines, accCount, [analyses](const AccuracyLine& l) {
      std::vector<Value> values{V(l.szConcBegin1)};
      if (analyses == 2) values.push_back(V(l.szConcBegin2));
      return values;
    });
  }
  ++Row;
  MergeRow();
  WriteTextLines("Результаты расчета");
  Format(0, TitleFormat);

  if (kind == 2) {
    Row += 2;
    // Method 9 differs only in the units named in the headings; the values come from the same
    // fields.
    if (method == 9) {
      ResultHeader(*this, "Концентрация, обьемная доля %", "Концентрация ПГС. обьемная доля %", "Расхождение, %",
                   "Норматив расхождения, %");
    } else {
      ResultHeader(*this, "Концентрация, молярн. %", "Концентрация ПГС, молярн. %", "Расхождение, %",
                   "Норматив расхождения, %");
    }
    ComponentRows(*this, 2, accLines, accCount, [](const AccuracyLine& l) {
      return std::vector<Value>{V(l.szConc, l.bFlag_NormConc), V(l.szControlConc, l.bFlag_NormControlConc),
                                V(l.szDivergence, l.bFlag_NormDivergence), V(l.szNormDivergence)};
    });
    ++Row;
  } else if (method == 8) {
    const auto& lines = in.control.lines76;
    // lines76 is filled only for method 8, which is why only this branch reads it.
    const int count = LineCount(c.count, kExcelControlLines, lines.size());
    Row += 2;
    ResultHeader(*this, "Концентрация 1, молярн. %", "Концентрация 2, молярн. %", "Расхождение, %",
                 "Норматив расхождения, %");
    ComponentRows(*this, 2, lines, count, DivergenceValues<INFORM_REPORT_CONTROL_76_ONECOMP>);
    Row += 3;
    ResultHeader(*this, "Концентрация , молярн. %", "Концентрация ПГС, молярн. %", "Размах молярных долей, %",
                 "Норматив размаха, %");
    ComponentRows(*this, 2, lines, count, [](const INFORM_REPORT_CONTROL_76_ONECOMP& l) {
      return std::vector<Value>{V(l.szConcMiddle), V(l.szControlConc, l.bFlag_NormControlConc),
                                V(l.szControlDivergence, l.bFlag_ControlNormDivergence),
                                V(l.szControlNormDivergence)};
    });
    ++Row;
  } else {
    // Every other control method writes a single divergence table from in.control.lines.
    const auto& lines = in.control.lines;
    const int count = LineCount(c.count, kExcelControlLines, lines.size());
    Row += 2;
    ResultHeader(*this, "Концентрация 1, молярн. %", "Концентрация 2, молярн. %", "Расхождение, %",
                 "Норматив расхождения, %");
    ComponentRows(*this, 2, lines, count, DivergenceValues<INFORM_REPORT_CONTROL_ONECOMP>);
    ++Row;
  }
  ++Row;
  // Follows one empty row. The negative flag from the header is passed along with both texts.
  ResultAndRemarks(in.allResultText, in.remarkText, c.negative, true);
  OperatorRow(c.nameMan);
}

}  // namespace vestra
