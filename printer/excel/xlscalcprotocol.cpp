// Protocol of a calculation (kinds 0 and 5): the source-data sheet, the
// results by the method and the gas-property sheet by GOST 31369-2008.
#include "common/fixedtext.h"
#include "printer/excel/protocolhelpers.h"

namespace vestra {

using excel::CommentBlock;
using excel::HasNonBlank;
using excel::LineCount;
using excel::SourceDataHeading;
using excel::Trim;

namespace {

// Captions of columns C to F of the results table on the second sheet; columns A and B carry the
// fixed name caption written beside them.
struct ResultsHeader {
  const char *c, *d, *e, *f;  // nullptr: not written
};

// Chooses the captions by the header's method code. Codes 5 and 9 leave E and F unwritten, which
// matches the rows in WriteCalc that skip the divergence cells for exactly those two codes. Codes
// 3 and 4 share one set, and any code not listed gets the default set.
ResultsHeader ResultsHeaderOf(int code) {
  const char* conc = "Концентрация,молярн.,%";
  const char* expanded = "Расширенная абсолютная неопределенность, %";
  switch (code) {
    case 2: return {"Значение молярной доли,%", "Погрешность, %", "Расхождение, %", "Норматив расхождения, %"};
    case 3:
    case 4: return {conc, expanded, "Относительный размах, %", "Норматив отн. размаха, %"};
    case 5: return {conc, expanded, nullptr, nullptr};
    case 8: return {conc, expanded, "Расхождение, %", "Норматив расхождения, %"};
    case 9: return {"Концентрация объемная, %", "Погрешность, %", nullptr, nullptr};
    default: return {conc, "Погрешность, %", "Расхождение, %", "Норматив расхождения, %"};
  }
}

}  // namespace

void TExcelModule::WriteCalc(const ExcelProtocolInput& in) {
  const CalcResult& r = in.calc;
  const INFORM_REPORT_CALC& h = r.header;
  const int method = in.method;
  const int code = h.bMethodCode;
  // Number of chromatograms listed and of source columns. It is one for code 9, or when the
  // one-measure flag is 1 with code 3, 4 or 5, and two otherwise. For example, code 4 with the
  // flag gives 1, while code 2 with the flag still gives 2.
  const int analyses = ((h.bFlag_OneMeasure == 1 && code >= 3 && code <= 5) || code == 9) ? 1 : 2;
  // A third chromatogram appears only for method 2 with a chromatogram count of 3 in the calc59
  // part. It adds a row to the chromatogram list and a source column E.
  const bool third = method == 2 && r.calc59.bCountChrom == 3;
  // Bound of both component tables of this sheet set; rows of r.lines are indexed from 0 up to it.
  const int count = LineCount(h.iCountComp, kExcelTableLines, r.lines.size());

  // Sheet 1: source data.
  Opening("Исходные данные", 7, {{0, 5}, {1, 18}, {2, 16}, {3, 16}, {4, 16}, {5, 16}, {6, 16}, {7, 16}, {8, 16}});
  // Version of the program, as the sheet's title row.
  TitleRow(FieldText(h.szVersionProgram));
  Row += 2;
  Heading(method == 9 ? "Расчет компонентного состава" : "Расчет компонентного состава и параметров");
  ++Row;
  Heading(in.methodTitle);
  Row += 2;
  // The path row shows the first chromatogram's file name, whatever the number of analyses.
  PathRow(FieldText(h.szNameFileChrom[0]));
  ++Row;
  std::vector<Chromatogram> list;
  // One entry per analysis, taken from the header's file-name and date arrays at the same index.
  for (int k = 0; k < analyses; ++k) list.push_back({FieldText(h.szNameFileChrom[k]), h.dtDateTimeChrom[k]});
  ChromatogramList("Хроматограмма", list);
  // The third chromatogram comes from the calc59 part, not from the header arrays, and is written
  // as its own row numbered 3.
  if (third) ChromatogramRow(3, {FieldText(r.calc59.szNameFileChrom3), r.calc59.dtDateTimeChrom3});
  ++Row;
  const std::string chromComment = FieldUtf8(h.szChromComment), place = FieldUtf8(h.szPlace);
  // The chromatogram comment and the place are each written only when they hold a non-blank
  // character.
  if (HasNonBlank(chromComment)) WriteTextLines(chromComment);
  if (HasNonBlank(place)) WriteTextLines(place);
  ++Row;
  CommentBlock(*this, FieldUtf8(h.szComment));
  // The source-data table needs the header's flag and is never written for method 9.
  if (h.bFlag_SourceData && method != 9) {
    SourceDataHeading(*this);
    // Captions of the source columns C, D and E name molar fractions for method 2 and
    // concentrations otherwise. D appears only with two analyses and E only with the third
    // chromatogram.
    Text(2, method == 2 ? "Молярная доля 1, %" : "Концентрация 1", TitleCenterFormat);
    if (analyses == 2) Text(3, method == 2 ? "Молярная доля 2, %" : "Концентрация 2", TitleCenterFormat);
    if (third) Text(4, "Молярная доля 3, %", TitleCenterFormat);
    for (int i = 0; i < count; ++i) {
      const auto& l = r.lines[static_cast<std::size_t>(i)];
      ++Row;
      // The name spans columns A and B in every row.
      Merge(Row, 0, Row, 1);
      Text(0, FieldUtf8(l.Calc_szNameComp));
      WriteValueCell(FieldUtf8(l.Calc_szConcBegin1), 2);
      if (analyses == 2) WriteValueCell(FieldUtf8(l.Calc_szConcBegin2), 3);
      if (third) {
        // lines59 may hold fewer entries than count; a row past its end gets an empty third value
        // instead of reading out of range.
        const std::string begin3 = static_cast<std::size_t>(i) < r.lines59.size()
                                       ? FieldUtf8(r.lines59[static_cast<std::size_t>(i)].Calc_szConcBegin3)
                                       : std::string();
        WriteValueCell(begin3, 4);
      }
    }
    ++Row;
    const std::string corrected = FieldUtf8(h.szCorrectInitData);
    // The corrected-source note is written only when it is non-blank, with the header's correction
    // flag passed along to WriteTextLines.
    if (HasNonBlank(corrected)) WriteTextLines(corrected, h.bFlag_CorrectInitData != 0);
  }

  // Sheet 2: the results by the method.
  AddSheet(in.methodShortName, 5, {{0, 5}, {1, 25}, {2, 15}, {3, 20}, {4, 20}, {5, 20}, {6, 20}, {7, 16}, {8, 16}});
  // The title of the second sheet is written whether or not the results table follows it.
  WriteTextLines("Расчет по " + in.methodShortName);
  Format(0, BigFormat);
  // The results table is written only with bFlag_CompMethod; the remarks below it do not depend on
  // this flag.
  if (h.bFlag_CompMethod) {
    ++Row;
    WriteTextLines("Результаты расчета");
    Format(0, TitleFormat);
    Row += 2;
    const ResultsHeader rh = ResultsHeaderOf(code);
    Merge(Row, 0, Row, 1);
    Text(0, "Название", TitleCenterFormat);
    Text(2, rh.c, TitleCenterFormat);
    Text(3, rh.d, TitleCenterFormat);
    if (rh.e) Text(4, rh.e, TitleCenterFormat);
    if (rh.f) Text(5, rh.f, TitleCenterFormat);
    for (int i = 0; i < count; ++i) {
      const auto& l = r.lines[static_cast<std::size_t>(i)];
      ++Row;
      Merge(Row, 0, Row, 1);
      Text(0, FieldUtf8(l.Calc_szNameComp));
      // The concentration goes to C, marked by the row's norm flag; D takes the expanded
      // uncertainty or the error, unmarked.
      WriteValueCell(FieldUtf8(l.Calc_szConc), 2, l.Calc_bFlag_NormConc != 0);
      WriteValueCell(FieldUtf8(l.Calc_szExpandError), 3);
      // Codes 5 and 9 have no divergence columns, matching the null E and F captions from
      // ResultsHeaderOf.
      if (code != 5 && code != 9) {
        WriteValueCell(FieldUtf8(l.Calc_szDivergence), 4, l.Calc_bFlag_NormDivergence != 0);
        WriteValueCell(FieldUtf8(l.Calc_szNormDivergence), 5);
      }
    }
    ++Row;
  }
  if (!in.allResultText.empty()) {
    WriteTextLines("Замечания:");
    Format(0, TitleFormat);
    WriteTextLines(in.allResultText);
  }
  // The property sheet is added only when the method is not 9. The operator row therefore follows
  // on the property sheet, or on the results sheet for method 9.
  if (method != 9) WritePropertySheet(in);
  OperatorRow(FieldText(h.szNameMan));
}

// ---- the gas-property sheet -------------------------------------------------

void TExcelModule::WritePropertySheet(const ExcelProtocolInput& in) {
  const CalcResult& r = in.calc;
  const INFORM_REPORT_CALC& h = r.header;
  // The property sheet branches on the header's method code, not on the in.method that WriteCalc
  // tests.
  const int m = h.bMethodCode;
  // Only the first parameter set and the first kilocalorie set are printed.
  const INFORM_REPORT_PARAM& param = r.param[0];
  const INFORM_REPORT_PARAM_KCAL& kcal = r.kcal[0];

  // Code 8 gets its own sheet name and no large title row; every other code gets the standard's
  // name and the title.
  AddSheet(m == 8 ? "Параметры" : "31369-2008", 4, {{0, 50}, {1, 20}, {2, 20}, {3, 20}, {4, 20}});
  if (m != 8) {
    MergeRow();
    Text(0, "Расчёт по ГОСТ 31369-2008", BigFormat);
  }
  ++Row;
  ++Row;
  Text(0, "Температура сгорания, °C");
  // The conditions of the calculation (combustion temperature, measurement temperature and
  // measurement pressure) each put their value in column B.
  Number(1, h.iTempFire, ValueFormat);
  ++Row;
  Text(0, "Температура измерения, °C");
  Number(1, h.iTempMeasurement, ValueFormat);
  ++Row;
  Text(0, "Давление измерения, кПа");
  Number(1, h.dPressMeasurement, ValueFormat);
  ++Row;

  // The composition table in molar, volume and mass percent is written only with the header's
  // flag.
  if (h.bFlag_Comp31369) {
    ++Row;
    MergeRow();
    Text(0, "Компоненты природного газа", TitleFormat);
    Row += 2;
    Text(0, "Название", TitleCenterFormat);
    Text(1, "Молярные %", TitleCenterFormat);
    Text(2, "Объемные %", TitleCenterFormat);
    Text(3, "Массовые %", TitleCenterFormat);
    const int count = LineCount(h.iCountComp, kExcelTableLines, r.lines.size());
    for (int i = 0; i < count; ++i) {
      const auto& l = r.lines[static_cast<std::size_t>(i)];
      ++Row;
      Text(0, FieldUtf8(l.Calc_szNameComp));
      // Only code 2 marks molar values, and only for rows below kNormConc59Slots, so the index
      // stays inside the bFlag_NormConc_59 array.
      const bool red = m == 2 && i < kNormConc59Slots && r.calc59.bFlag_NormConc_59[i] != 0;
      WriteValueCell(FieldUtf8(l.Calc_szConcMol), 1, red);
      WriteValueCell(FieldUtf8(l.Calc_szConcVol), 2);
      WriteValueCell(FieldUtf8(l.Calc_szConcMas), 3);
    }
    ++Row;
  }

  ++Row;
  MergeRow();
  Text(0, "Рассчитанные параметры газа", TitleFormat);
  // The title's row number is kept for the named-table entry registered after the last property
  // row.
  const int tableTitle = Row;
  Row += 2;
  struct Header {
    const char *b, *c, *d, *e;  // nullptr: not written
    int last;                   // TitleCenterFormat on A to this column
  };
  // Methods 0, 1 and 6 have no second uncertainty: their column E reads
  // "-", in the header and in every row, so that the table fills columns
  // A to E as the sheets that read these protocols expect.
  Header hd{"Значение", "Сходимость,\nабс.ед.", "Погрешность,\nабс.ед.\nПриложение N", "-", 4};
  switch (m) {
    // Code 2 writes empty captions in D and E, not null ones, so those header cells still get
    // TitleCenterFormat while its rows leave D and E empty.
    case 2: hd = {"Значение физико-\nхимического показателя", "Значение расширенной неопределенности Приложение N", "", "", 4}; break;
    case 3:
    case 4: hd = {"Значение", "Сходимость,\nабс.ед.", "Расширенная\nабс. неопред.%", "", 4}; break;
    case 5: hd = {"Значение", "-", "Расширенная\nабс. неопред.%", "", 4}; break;
    case 7: hd = {"Значение", "Сходимость,\nабс.ед.", "Неопределенность\nабс.ед.\nПриложение N",
                  "Неопределенность\nабс.ед.\nПриложение M", 4}; break;
    // Code 8 has only the value and the error, so its rows fill B and C.
    case 8: hd = {"Значение", "Погрешность,\nабс.ед.", nullptr, nullptr, 2}; break;
    default: break;
  }
  Text(0, "Параметр", TitleCenterFormat);
  Text(1, hd.b, TitleCenterFormat);
  Text(2, hd.c, TitleCenterFormat);
  if (hd.d) Text(3, hd.d, TitleCenterFormat);
  if (hd.e) Text(4, hd.e, TitleCenterFormat);
  // The caption row is recorded twice in the named-table entry.
  const int captions = Row;
  ++Row;

  // One property: B the value; C the method's accuracy column; D the
  // expanded uncertainty (red with the row's flag); E the second
  // uncertainty of method 7, "-" for methods 0, 1 and 6.
  // The uncertainty that the printed report shows is never lost: methods 3
  // to 5 put cell 2 into D, whose header names it, and methods 2 and 8 take
  // cell 2 into C in every row, the real-gas density included.
  auto propertyRow = [&](const char* label, const INFORM_REPORT_PARAM_ROW& row) {
    // The row's flag marks the expanded-uncertainty cell: C for codes 2 and 8, and D for the other
    // codes that write D.
    const bool flag = row.bFlag != 0;
    // Each value is read within the size of its fixed field.
    auto cell = [&](int k) { return FieldUtf8(row.szValue[k], sizeof row.szValue[k]); };
    Text(0, label);
    WriteValueCell(cell(0), 1);
    if (m == 2 || m == 8) WriteValueCell(cell(2), 2, flag);
    else if (m == 5) WriteValueCell("-", 2);
    else WriteValueCell(cell(1), 2);
    // D is written for codes 0, 1 and 3 to 7; codes 2 and 8 have already put cell 2 into C.
    if (m == 0 || m == 1 || m == 6 || m == 7 || m == 3 || m == 4 || m == 5) WriteValueCell(cell(2), 3, flag);
    if (m == 0 || m == 1 || m == 6) WriteValueCell("-", 4);
    else if (m == 7) WriteValueCell(cell(3), 4);
    // Each call ends one row lower, so consecutive calls stack the properties.
    ++Row;
  };
  // Ten labels shared by the ideal-gas rows param.Rows[2..11] and the real-gas rows
  // param.Rows[12..21]; Rows[0] and Rows[1] hold the molar mass and the compressibility.
  static const char* const kLabels[] = {
      "Молярная теплота сгорания высшая, кДж/моль", "Молярная теплота сгорания низшая, кДж/моль",
      "Массовая теплота сгорания высшая, МДж/кг",   "Массовая теплота сгорания низшая, МДж/кг",
      "Объемная теплота сгорания высшая, МДж/м3",   "Объемная теплота сгорания низшая, МДж/м3",
      "Плотность относительная",                    "Плотность, кг/м3",
      "Число Воббе высшее, МДж/м3",                 "Число Воббе низшее, МДж/м3"};
  // Four kilocalorie labels: kcal.Rows[0..3] use them with the ideal gas and kcal.Rows[4..7] with
  // the real gas.
  static const char* const kKcalLabels[] = {
      "Объемная теплота сгорания высшая, ккал/м3", "Объемная теплота сгорания низшая, ккал/м3",
      "Число Воббе высшее, ккал/м3", "Число Воббе низшее, ккал/м3"};
  const bool withKcal = kcal.bFlag_Kcal != 0;

  // Code 8 shows neither the molar mass nor the compressibility.
  if (m != 8) {
    ++Row;
    propertyRow("Молярная масса, г/моль", param.Rows[0]);
    propertyRow("Коэффициент сжимаемости", param.Rows[1]);
  }
  // The ideal-gas block needs the header's flag and is skipped for code 8.
  if (h.bFlag_IdealGas && m != 8) {
    ++Row;
    MergeRow();
    Text(0, "Идеальный газ", TitleFormat);
    ++Row;
    for (int k = 0; k < 10; ++k) propertyRow(kLabels[k], param.Rows[2 + k]);
    if (withKcal)
      for (int k = 0; k < 4; ++k) propertyRow(kKcalLabels[k], kcal.Rows[k]);
  }
  ++Row;
  if (m != 8) {
    MergeRow();
    Text(0, "Реальный газ", TitleFormat);
    ++Row;
  }
  // Real-gas rows come from param.Rows[12..21]. For code 8, skipping k 2 and 3 leaves Rows[14] and
  // Rows[15] unprinted.
  for (int k = 0; k < 10; ++k) {
    if (m == 8 && (k == 2 || k == 3)) continue;  // no mass calorific values
    propertyRow(kLabels[k], param.Rows[12 + k]);
  }
  if (withKcal)
    for (int k = 0; k < 4; ++k) propertyRow(kKcalLabels[k], kcal.Rows[4 + k]);
  // Registers the property table: the sheet, its title row, the caption row twice, and the last
  // property row. That last row is Row - 1, because propertyRow leaves Row one below it.
  namedTables_.push_back({SheetNumber, tableTitle, captions, captions, Row - 1});

  std::string joined;
  // The joined, trimmed text only tests whether any message holds something. The remarks caption
  // is then written once, followed by each non-blank message.
  for (const auto& message : h.szPropMessage) joined += Trim(FieldUtf8(message, sizeof message));
  if (!joined.empty()) {
    WriteTextLines("Замечания:");
    Format(0, TitleFormat);
    for (const auto& message : h.szPropMessage) {
      const std::string text = FieldUtf8(message, sizeof message);
      if (HasNonBlank(text)) WriteTextLines(text);
    }
  }
}

}  // namespace vestra
