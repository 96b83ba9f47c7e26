// Protocols of calibration control (kind 1), first calibration control
// (kind 6) and calibration stability control (kind 7).
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "printer/excel/protocolhelpers.h"

namespace vestra {

using excel::ComponentRows;
using excel::LineCount;
using excel::ResultsHeading;
using excel::TableHeader;
using excel::Trim;
using excel::V;
using excel::Value;

namespace {

// Column index and width pairs for A to I. Every sheet of the three protocols gets them, even when
// its full-width rows end at G. Column A is narrow because component names are merged over A:C.
const std::vector<std::pair<int, double>> kGradWidths = {{0, 5}, {1, 22}, {2, 16}, {3, 16}, {4, 16},
                                                         {5, 16}, {6, 16}, {7, 16}, {8, 16}};

// Header texts and the line's values of one calibration table: the name over
// A:C, the values from D on.
template <typename Line>
void Table(TExcelModule& m, int lastColumn, const std::vector<std::string>& header, const std::vector<Line>& lines,
           int count, std::vector<Value> (*values)(const Line&)) {
  // TableHeader merges A:C and each column from D to lastColumn over three rows and leaves the
  // cursor on the third. ComponentRows then steps down before each line, so the first component
  // sits right under the captions.
  TableHeader(m, lastColumn, header);
  // 3 is the count of name columns: names go over A:C and the line's values from D on, one per
  // Value the callback returns. With count 0 no rows follow the header.
  ComponentRows(m, 3, lines, count, values);
  // Moves onto the row after the last component row, where the next table's header or the result
  // block starts, with no blank row between them.
  ++m.Row;
}

}  // namespace

// Rows from the top: the title on row 0, the heading on row 1, blank row 2, the first
// chromatogram's path on row 3. Then follow the chromatogram list, the optional gas mixture and
// comment, the results tables, the verdict and the operator.
void TExcelModule::WriteGrad(const ExcelProtocolInput& in) {
  const INFORM_REPORT_GRAD& h = in.grad.header;
  const int method = in.method;
  Opening("Контроль градуировки", 9, kGradWidths);
  TitleRow(FieldText(h.szVersionProgram));
  ++Row;
  Heading("Контроль градуировки по " + in.methodShortName);
  Row += 2;
  PathRow(FieldText(h.szNameFileChrom[0]));
  ++Row;
  // Methods 0, 1 and 6 use one chromatogram; every other method lists the first three entries of
  // the header's chromatogram arrays.
  const int chroms = (method == 0 || method == 1 || method == 6) ? 1 : 3;
  std::vector<Chromatogram> list;
  for (int k = 0; k < chroms; ++k) list.push_back({FieldText(h.szNameFileChrom[k]), h.dtDateTimeChrom[k]});
  ChromatogramList("Хроматограммы", list);
  // Only methods 2 to 5 and 9 name a gas mixture file, and method 5 calls it a state standard
  // sample. Row += 2 leaves a blank row before it.
  if (method == 2 || method == 3 || method == 4 || method == 5 || method == 9) {
    Row += 2;
    GasMixtureRow(method == 5 ? "Государственный стандарт. образец" : "Поверочная газовая смесь",
                  FieldText(h.szNameFileGrad));
    ++Row;
  }
  // FieldUtf8 stops at the first zero byte, so a comment field that begins with zero counts as
  // empty and only the row step below is taken.
  const std::string comment = FieldUtf8(h.szComment);
  if (!comment.empty()) {
    ++Row;
    MergeRow();
    WriteTextLines("Комментарий:");
    // Format replaces the cell's whole format, so the caption written by WriteTextLines shows in
    // bold TitleFormat rather than its wrapped format, as ResultsHeading does with its own text.
    Format(0, TitleFormat);
    // Trimmed so that blank lines at the ends of the stored comment do not become rows, since
    // WriteTextLines writes one row per line.
    WriteTextLines(Trim(comment));
    ++Row;
  } else {
    ++Row;
  }
  ResultsHeading(*this);

  using L = INFORM_REPORT_GRAD_ONECOMP;
  const auto& lines = in.grad.lines;
  // Clamped to 0..min(62, lines present). For example, a header count of 70 with 62 lines writes
  // 62, and a negative count writes none.
  const int count = LineCount(h.iCountComp, kExcelTableLines, lines.size());
  // Methods 2 to 5 get a preliminary table over D:G before the method's main table in the switch
  // below; both tables use the same lines and count.
  if (method == 2) {
    Table<L>(*this, 6, {"K1 град", "K2 град", "K3 град", "К сред.град"}, lines, count, [](const L& l) {
      return std::vector<Value>{V(l.szCoef1), V(l.szCoef2), V(l.szCoef3), V(l.szConcMiddle)};
    });
  }
  if (method >= 3 && method <= 5) {
    Table<L>(*this, 6, {"Размах площадей, %", "Норматив размаха, %", "Молярная доля, %"}, lines, count,
             [](const L& l) {
               // The area range shows in RedFormat when bFlag_SelectRangeArea is nonzero; V turns
               // any nonzero flag into red.
               return std::vector<Value>{V(l.szConcMiddle, l.bFlag_SelectRangeArea), V(l.szNorm), V(l.szConcMol)};
             });
  }
  // The main table, whose header spans D:I (lastColumn 8) whatever the number of captions. A
  // method outside 0..9 falls to default and writes none.
  switch (method) {
    case 0:
    case 1:
    case 6:
      Table<L>(*this, 8,
               {"Концентрация\nсредняя,\nмоляр. %", "СКО, %", "Относительное\nСКО, %",
                "Норматив\nотносительного\nСКО, %"},
               lines, count, [](const L& l) {
                 // Only the relative SKO can turn red here, by bFlag_SelectRelSKO.
                 return std::vector<Value>{V(l.szConcMiddle), V(l.szConcSKO),
                                           V(l.szConcRelSKO, l.bFlag_SelectRelSKO), V(l.szNorm)};
               });
      break;
    case 2:
      Table<L>(*this, 8, {"Относительный\nразмах, %", "Норматив\nотносительного\nразмаха, %"}, lines, count,
               [](const L& l) { return std::vector<Value>{V(l.szConcRelSKO, l.bFlag_SelectRelSKO), V(l.szNorm)}; });
      break;
    case 3:
    case 4:
    case 5:
      Table<L>(*this, 8, {"Молярная доля в ГСО, %", "Размах молярных долей, %", "Норматив размаха, %"}, lines,
               count, [](const L& l) {
                 return std::vector<Value>{V(l.szConcMolGCO), V(l.szRangeConcMol, l.bFlag_GradMolRange),
                                           V(l.szNormConcMol)};
               });
      break;
    case 7:
      Table<L>(*this, 8,
               {"Размах\nК град, %", "К сред. град", "Относительный\nразмах, %",
                "Норматив\nотносительного\nразмаха, %"},
               lines, count, [](const L& l) {
                 // Fields go in caption order: szConcMol under the first caption, szConcMolGCO
                 // under the second, and the relative range from szRangeConcMol, red by
                 // bFlag_SelectRelSKO.
                 return std::vector<Value>{V(l.szConcMol), V(l.szConcMolGCO),
                                           V(l.szRangeConcMol, l.bFlag_SelectRelSKO), V(l.szNormConcMol)};
               });
      break;
    case 8:
      Table<L>(*this, 8,
               {"Концентрация 1,\nмоляр. %", "Концентрация 2,\nмоляр. %", "Концентрация 3,\nмоляр. %",
                "Концентрация \nсред. молярн, %", "Относительный\nразмах, %", "Норматив\nотносительного\nразмаха, %"},
               lines, count, [](const L& l) {
                 return std::vector<Value>{V(l.szCoef1),      V(l.szCoef2),
                                           V(l.szCoef3),      V(l.szConcMiddle),
                                           V(l.szConcRelSKO, l.bFlag_SelectRelSKO), V(l.szNorm)};
               });
      break;
    case 9:
      Table<L>(*this, 8,
               {"Концентрация 1,\nобьем. доля, %", "Концентрация 2,\nобьем. доля, %", "Концентрация 3,\nобьем. доля, %",
                "Концентрация \nсредняя, %", "Относительное СКО, %", "Норматив\nотн.СКО, %"},
               lines, count, [](const L& l) {
                 // Here both the mean (by bFlag_GradMolRange) and the relative SKO (by
                 // bFlag_SelectRelSKO) can be red.
                 return std::vector<Value>{V(l.szCoef1), V(l.szCoef2), V(l.szCoef3),
                                           V(l.szConcMiddle, l.bFlag_GradMolRange),
                                           V(l.szConcRelSKO, l.bFlag_SelectRelSKO), V(l.szNorm)};
               });
      break;
    default:
      break;
  }
  // A nonzero bFlag_Correct writes the verdict in red. With trimmedEmpty false, a blank but
  // non-empty text is not treated as empty.
  const uint8_t negative = h.bFlag_Correct;
  ResultAndRemarks(in.allResultText, in.remarkText, negative != 0, false);
  OperatorRow(FieldText(h.szNameMan));
}

// Same layout as WriteGrad, but full-width rows span A:G (end column 6), two gas mixtures are
// always listed, and the chromatogram list is longer.
void TExcelModule::WriteFirstGrad(const ExcelProtocolInput& in) {
  const INFORM_REPORT_FIRSTGRAD& h = in.firstGrad.header;
  const int method = in.method;
  Opening("Контроль первичной градуировки", 6, kGradWidths);
  TitleRow(FieldText(h.szVersionProgram));
  ++Row;
  Heading("Контроль первичной градуировки по " + in.methodShortName);
  Row += 2;
  PathRow(FieldText(h.szNameFileChrom[0]));
  ++Row;
  std::vector<Chromatogram> list;
  // Method 9 lists three chromatograms; every other method lists ten.
  for (int k = 0; k < (method == 9 ? 3 : 10); ++k) list.push_back({FieldText(h.szNameFileChrom[k]), h.dtDateTimeChrom[k]});
  ChromatogramList("Хроматограммы", list);
  Row += 2;
  GasMixtureRow(method == 5 ? "Государственный стандарт. образец 1" : "Поверочная газовая смесь 1",
                FieldText(h.szNameFileGrad1));
  ++Row;
  // The second mixture is written unconditionally, like the first, each followed by one row step.
  GasMixtureRow(method == 5 ? "Государственный стандарт. образец 2" : "Поверочная газовая смесь 2",
                FieldText(h.szNameFileGrad2));
  ++Row;
  const std::string comment = FieldUtf8(h.szComment);
  // Unlike WriteGrad, this blank row is added before the check, so it appears whether or not there
  // is a comment.
  ++Row;
  if (!comment.empty()) {
    MergeRow();
    // Caption and comment go in one call joined by CR LF, so the caption becomes the first wrapped
    // row and keeps the wrapped format, not TitleFormat.
    WriteTextLines("Комментарий:\r\n" + Trim(comment));
    ++Row;
  }
  ResultsHeading(*this);

  using L = INFORM_REPORT_FIRSTGRAD_ONECOMP;
  const auto& lines = in.firstGrad.lines;
  const int count = LineCount(h.iCountComp, kExcelTableLines, lines.size());
  // Methods 0 to 8 get two four-value tables over D:G; method 9 gets one three-value table over
  // D:F; any other value writes no table.
  if (method <= 8) {
    Table<L>(*this, 6,
             {"Отн. СКО площадей ГСО-1, %", "Норматив отн. СКО , %", "Отн. СКО площадей ГСО-2, %",
              "Норматив отн. СКО , %"},
             lines, count, [](const L& l) {
               return std::vector<Value>{V(l.szRelSKO1, l.bFlag_SelectRelSKO1), V(l.szNormRelSKO1),
                                         V(l.szRelSKO2, l.bFlag_SelectRelSKO2), V(l.szNormRelSKO2)};
             });
    Table<L>(*this, 6,
             {"Размах молярных долей 1, %", "Норматив размаха, %", "Размах молярных долей 2, %",
              "Норматив размаха, %"},
             lines, count, [](const L& l) {
               return std::vector<Value>{V(l.szRangeConcMol1, l.bFlag_GradMolRange1), V(l.szNormConcMol1),
                                         V(l.szRangeConcMol2, l.bFlag_GradMolRange2), V(l.szNormConcMol2)};
             });
  } else if (method == 9) {
    Table<L>(*this, 5, {"Площадь средняя", "Относительное СКО площади, %", "Норматив относительного СКО, %"},
             lines, count, [](const L& l) {
               // Method 9 reads its mean area from szRangeConcMol1 and its relative SKO from
               // szRelSKO2, coloured by bFlag_SelectRelSKO1.
               return std::vector<Value>{V(l.szRangeConcMol1), V(l.szRelSKO2, l.bFlag_SelectRelSKO1),
                                         V(l.szNormRelSKO1)};
             });
  }
  const uint8_t negative = h.bFlag_Correct;
  ResultAndRemarks(in.allResultText, in.remarkText, negative != 0, false);
  OperatorRow(FieldText(h.szNameMan));
}

// One chromatogram and one gas mixture, held as single fields rather than arrays, and one results
// table over D:G.
void TExcelModule::WriteStabGrad(const ExcelProtocolInput& in) {
  const INFORM_REPORT_STABGRAD& h = in.stabGrad.header;
  // The second word begins with a Latin "c", as the sheet has always been named.
  Opening("Контроль c" "табильности", 6, kGradWidths);
  TitleRow(FieldText(h.szVersionProgram));
  ++Row;
  Heading("Контроль стабильности градуировки по " + in.methodShortName);
  Row += 2;
  PathRow(FieldText(h.szNameFileChrom));
  ++Row;
  ChromatogramList("Хроматограммы", {{FieldText(h.szNameFileChrom), h.dtDateTimeChrom}});
  ++Row;
  GasMixtureRow("Поверочная газовая смесь", FieldText(h.szNameFileGrad));
  ++Row;
  const std::string comment = FieldUtf8(h.szComment);
  // No blank row is added before the comment here. The ++Row after it runs either way, so an empty
  // comment still leaves one row step before the results heading.
  if (!comment.empty()) {
    MergeRow();
    WriteTextLines("Комментарий:\r\n" + Trim(comment));
  }
  ++Row;
  ResultsHeading(*this);
  using L = INFORM_REPORT_STABGRAD_ONECOMP;
  const auto& lines = in.stabGrad.lines;
  // The line count is the header's iCountComp cut to 62 and to the lines present, as in the other
  // protocols.
  Table<L>(*this, 6,
           {"Концентрация,\nобьемная доля, %", "Концентрация ГСО, %", "Относительный\nразмах, %",
            "Норматив\nотносительного\nразмаха, %"},
           lines, LineCount(h.iCountComp, kExcelTableLines, lines.size()), [](const L& l) {
             return std::vector<Value>{V(l.szConc), V(l.szConcGCO), V(l.szRelRangeConc, l.bFlag_RelRange),
                                       V(l.szNormRelConc)};
           });
  // A nonzero bFlag_Correct colours the verdict red.
  const uint8_t negative = h.bFlag_Correct;
  ResultAndRemarks(in.allResultText, in.remarkText, negative != 0, false);
  OperatorRow(FieldText(h.szNameMan));
}

}  // namespace vestra
