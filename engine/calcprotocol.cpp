// The calculation protocol: title, chromatograms, sample, source data,
// results, remarks, the GOST composition and the block of calculated gas
// parameters with the property table of the method.
#include <string>
#include <vector>

#include "calclib/core/numtext.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/methodtexts.h"
#include "engine/protocol.h"

namespace vestra {

namespace {

// One line of a table heading together with the style it is written in, so a heading of several
// lines can be passed in one call.
struct Heading {
  uint8_t style;
  std::string_view text;  // UTF-8 here, Windows-1251 in the document
};

// Writes the headings in order and switches style before each line. The style of the last heading
// stays set afterwards, which is why callers reset it to plain.
void AddHeadings(RtfDocument& doc, std::initializer_list<Heading> headings) {
  for (const auto& h : headings) {
    doc.SetStyle(h.style);
    doc.AddLine(W(h.text));
  }
}

// Builds a tab-separated row from the name and a tab before each cell, each part converted by
// ConvE. For example, name "N2" with cells {"1.5", "0.1"} gives the three parts joined as N2, tab,
// 1.5, tab, 0.1.
std::string Cells(std::string_view name, std::initializer_list<std::string> cells) {
  std::string row = ConvE(name);
  for (const auto& c : cells) row += "\t" + ConvE(c);
  return row;
}

// The lines of a multi-line text field; a final line break adds no line.
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop stops once start reaches the end. So "a\n" yields only {"a"}, an empty text yields no
  // lines, and "a\n\nb" yields {"a", "", "b"}.
  while (start < text.size()) {
    const std::size_t brk = text.find_first_of("\r\n", start);
    // With no further break, the rest of the text is taken, because a count of npos means up to
    // the end.
    out.emplace_back(text.substr(start, brk == std::string_view::npos ? brk : brk - start));
    if (brk == std::string_view::npos) break;
    start = brk + 1;
    // A CR directly followed by LF is one break, so "a\r\nb" gives {"a", "b"} and no empty line
    // between them.
    if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return out;
}

// True for the one-measurement variants of methods 3 to 5 and always for method 9. These protocols
// list one chromatogram file, and for 3 to 5 they show a single source concentration column.
bool IsSingleAnalysis(const INFORM_REPORT_CALC& h) {
  const uint8_t m = h.bMethodCode;
  return (h.bFlag_OneMeasure == 1 && m >= 3 && m <= 5) || m == 9;
}

// Protocol title by method code. Codes outside 0 to 9 give an empty view, and FillRTF0 only calls
// this for codes up to 9.
std::string_view Title(uint8_t m) {
  switch (m) {
    case 0: case 1: case 2: case 6: case 8:
      return "Расчет компонентного состава и параметров попутного нефтяного газа";
    case 3: case 4: case 5:
      return "Расчет компонентного состава и параметров природного газа";
    case 7:
      return "Расчет компонентного состава и параметро газов стабилизации и выветривания";
    case 9:
      return "Расчет компонентного состава рудничного газа";
    default:
      return {};
  }
}

// The heading over the results (UTF-8): "Расчёт по " and the designation for
// the methods whose libraries fill the result block; method 7 shows only "по ...".
std::string ResultHeading(uint8_t m) {
  // Codes 2 to 5 and any unlisted code get an empty string, so AddResults writes no heading line
  // before its blank line.
  const std::string designation(MethodDesignationText(static_cast<TMethodType>(m)));
  switch (m) {
    case 0: case 1: case 6: case 8: case 9: return "Расчёт по " + designation;
    case 7: return "по " + designation;
    default: return {};
  }
}

// ---- the blocks of the protocol ------------------------------------------------

void AddFileTable(RtfDocument& doc, const CalcResult& r) {
  const INFORM_REPORT_CALC& h = r.header;
  // The table always lists the first chromatogram. A second is added unless the calculation is a
  // single analysis, and a third only for method 2 when its extra record reports three
  // chromatograms.
  AddFileTableHeading(doc, 280);
  AddFileRow(doc, 1, FieldText(h.szNameFileChrom[0]), h.dtDateTimeChrom[0]);
  if (!IsSingleAnalysis(h)) {
    AddFileRow(doc, 2, FieldText(h.szNameFileChrom[1]), h.dtDateTimeChrom[1]);
    if (h.bMethodCode == 2 && r.calc59.bCountChrom == 3) {
      AddFileRow(doc, 3, FieldText(r.calc59.szNameFileChrom3), r.calc59.dtDateTimeChrom3);
    }
  }
}

void AddSampling(RtfDocument& doc, const INFORM_REPORT_CALC& h) {
  const std::string comment = FieldText(h.szChromComment);
  const std::string place = FieldText(h.szPlace);
  // Joining both trimmed texts tests whether at least one of them is non-blank.
  if (!(TrimText(comment) + TrimText(place)).empty()) doc.AddEmptyLine();
  if (!TrimText(comment).empty()) {
    bool first = true;
    for (const auto& line : TextLines(comment)) {
      doc.AddLine(line);
      // After each comment line only the first call switches bold off. For place lines, methods 1,
      // 6 and 8 set bold on after every line, while other methods set it off once after the first
      // line.
      if (first) SetFontBold(doc, false);
      first = false;
    }
  }
  if (!TrimText(place).empty()) {
    const uint8_t m = h.bMethodCode;
    const bool whole = m == 1 || m == 6 || m == 8;
    bool first = true;
    for (const auto& line : TextLines(place)) {
      doc.AddLine(line);
      if (whole) {
        SetFontBold(doc, true);
      } else if (first) {
        SetFontBold(doc, false);
      }
      first = false;
    }
  }
  doc.AddEmptyLine();
}

// Chooses the layout by method. Single-analysis methods 3 to 5 get one concentration column.
// Method 2 gets three or two molar-fraction columns by its chromatogram count. Every other method
// gets two concentration columns. Method 2 with any other count writes only the title and the
// note.
void AddSourceData(RtfDocument& doc, const CalcResult& r, int n) {
  const INFORM_REPORT_CALC& h = r.header;
  const uint8_t m = h.bMethodCode;
  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Исходные данные"));
  doc.AddEmptyLine();
  doc.SetTabStops({130, 210, 290});
  doc.SetStyle(kStyleBoldUnderline);
  const auto& L = r.lines;
  if (IsSingleAnalysis(h) && m >= 3 && m <= 5) {
    doc.AddLine(W("Название\tКонцентрация 1"));
    for (int i = 0; i < n; ++i) doc.AddLine(Cells(FieldText(L[i].Calc_szNameComp), {FieldText(L[i].Calc_szConcBegin1)}));
  } else if (m == 2 && r.calc59.bCountChrom == 3) {
    doc.AddLine(W("Название\tМолярная доля 1,%\tМолярная доля 2,%\tМолярная доля 3,%"));
    for (int i = 0; i < n; ++i) {
      // The third value comes from the separate method-2 line list, which may be shorter than the
      // main list. Missing entries become empty cells.
      const std::string third =
          static_cast<std::size_t>(i) < r.lines59.size() ? FieldText(r.lines59[i].Calc_szConcBegin3) : std::string();
      doc.AddLine(Cells(FieldText(L[i].Calc_szNameComp),
                        {FieldText(L[i].Calc_szConcBegin1), FieldText(L[i].Calc_szConcBegin2), third}));
    }
  } else if (m == 2 && r.calc59.bCountChrom == 2) {
    doc.AddLine(W("Название\tМолярная доля 1, %\tМолярная доля 2, %"));
    for (int i = 0; i < n; ++i) {
      doc.AddLine(Cells(FieldText(L[i].Calc_szNameComp), {FieldText(L[i].Calc_szConcBegin1), FieldText(L[i].Calc_szConcBegin2)}));
    }
  } else if (m != 2) {
    doc.AddLine(W("Название\tКонцентрация 1\tКонцентрация 2"));
    for (int i = 0; i < n; ++i) {
      doc.AddLine(Cells(FieldText(L[i].Calc_szNameComp), {FieldText(L[i].Calc_szConcBegin1), FieldText(L[i].Calc_szConcBegin2)}));
    }
  }
  const std::string note = FieldText(h.szCorrectInitData);
  // The note is shown whenever it has non-blank text; the flag only decides whether red is set
  // before it is added.
  if (!TrimText(note).empty()) {
    doc.AddEmptyLine();
    if (h.bFlag_CorrectInitData) doc.SetColor(RtfColor::Red);
    doc.AddLine(note);
  }
  doc.AddEmptyLine();
}

// Column headings of the result table by method. Each list ends on the bold-underlined line naming
// the columns. Codes 3 to 5 take three lines, and codes not listed write nothing.
void AddResultHeadings(RtfDocument& doc, uint8_t m) {
  switch (m) {
    case 0: case 1: case 6: case 7:
      AddHeadings(doc, {{kStyleBold, " \tКонцентрация\tПогрешность\tРасхождение,\tНорматив"},
                        {kStyleBoldUnderline, "Название\tмолярн.,%\t%\t%\tрасхождения, %"}});
      break;
    case 2:
      AddHeadings(doc, {{kStyleBold, " \tЗначение\tПогрешность\tРасхождение,\tНорматив"},
                        {kStyleBoldUnderline, "Название\tмолярн.доли,%\t%\t%\tрасхождения, %"}});
      break;
    case 3: case 4:
      AddHeadings(doc, {{kStyleBold, "\t\tРасширенная\t"},
                        {kStyleBold, " \tКонцентрация\tабсолютная\tОтносительный\tНорматив отн."},
                        {kStyleBoldUnderline, "Название\tмолярн.,%\tнеопредел, %\tразмах, %\tразмаха, %"}});
      break;
    case 5:
      AddHeadings(doc, {{kStyleBold, "\t\tРасширенная\t"},
                        {kStyleBold, " \tКонцентрация\tабсолютная"},
                        {kStyleBoldUnderline, "Название\tмолярн.,%\tнеопредел, %"}});
      break;
    case 8:
      AddHeadings(doc, {{kStyleBold, " \tКонцентрация\tРасширенная\tРасхождение,\tНорматив"},
                        {kStyleBoldUnderline, "Название\tмолярн.,%\tабс.неопред.%\t%\tрасхождения, %"}});
      break;
    case 9:
      AddHeadings(doc, {{kStyleBold, " \tКонцентрация,\t "},
                        {kStyleBoldUnderline, "Название\tобъемная доля %\tПогрешность, %"}});
      break;
    default:
      break;
  }
}

// Writes the method heading, the title, the column headings and one row per shown component.
// Methods 5 and 9 show two value cells and the others four, matching AddResultHeadings.
void AddResults(RtfDocument& doc, const CalcResult& r, int n) {
  const uint8_t m = r.header.bMethodCode;
  doc.SetStyle(kStyleBold);
  const std::string heading = ResultHeading(m);
  if (!heading.empty()) doc.AddLine(W(heading));
  doc.AddEmptyLine();
  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Результаты расчета"));
  doc.AddEmptyLine();
  doc.SetTabStops({120, 210, 300, 390});
  doc.SetStyle(kStyleBold);
  AddResultHeadings(doc, m);
  doc.SetStyle(kStylePlain);
  for (int i = 0; i < n; ++i) {
    const auto& l = r.lines[i];
    if (m == 5 || m == 9) {
      doc.AddLine(Cells(FieldText(l.Calc_szNameComp), {FieldText(l.Calc_szConc), FieldText(l.Calc_szExpandError)}));
      // The red index counts the name as cell 0, so 1 marks the concentration and 3 the
      // divergence.
      if (l.Calc_bFlag_NormConc) SetColorRed(doc, 1);
    } else {
      doc.AddLine(Cells(FieldText(l.Calc_szNameComp),
                        {FieldText(l.Calc_szConc), FieldText(l.Calc_szExpandError), FieldText(l.Calc_szDivergence),
                         FieldText(l.Calc_szNormDivergence)}));
      if (l.Calc_bFlag_NormConc) SetColorRed(doc, 1);
      if (l.Calc_bFlag_NormDivergence) SetColorRed(doc, 3);
    }
  }
  doc.AddEmptyLine();
}

// Lists molar, volume and mass fractions per component. A row is marked red only for method 2, by
// its per-slot flag. The index is checked against kNormConc59Slots so the flag array is not read
// past its slots.
void AddGostComposition(RtfDocument& doc, const CalcResult& r, int n) {
  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Компоненты природного газа"));
  doc.SetStyle(kStylePlain);
  doc.AddEmptyLine();
  doc.SetTabStops({130, 210, 290});
  doc.SetStyle(kStyleBoldUnderline);
  doc.AddLine(W("Название\tМолярные, %\tОбъемные %\tМассовые %"));
  doc.SetStyle(kStylePlain);
  for (int i = 0; i < n; ++i) {
    const auto& l = r.lines[i];
    doc.AddLine(Cells(FieldText(l.Calc_szNameComp),
                      {FieldText(l.Calc_szConcMol), FieldText(l.Calc_szConcVol), FieldText(l.Calc_szConcMas)}));
    if (r.header.bMethodCode == 2 && i < kNormConc59Slots && r.calc59.bFlag_NormConc_59[i]) SetColorRed(doc, 1);
  }
  doc.AddEmptyLine();
}

// ---- property tables -------------------------------------------------------------

enum class ParamTable { General, P59, P268, P268_16, P76, None };

// Picks the property-table layout. Codes 9 and above get None, and for them no headings or rows
// are written.
ParamTable TableOf(uint8_t m) {
  switch (m) {
    case 0: case 1: case 6: case 7: return ParamTable::General;
    case 2: return ParamTable::P59;
    case 3: case 4: return ParamTable::P268;
    case 5: return ParamTable::P268_16;
    case 8: return ParamTable::P76;
    default: return ParamTable::None;
  }
}

// The ten labels of one group, in property-row order: rows 2 to 11 for ideal gas and rows 12 to 21
// for real gas.
constexpr std::string_view kGroupLabels[10] = {
    "Молярная теплота сгорания высшая, кДж/моль\t", "Молярная теплота сгорания низшая, кДж/моль\t",
    "Массовая теплота сгорания высшая, МДж/кг\t",   "Массовая теплота сгорания низшая, МДж/кг\t",
    "Объемная теплота сгорания высшая, МДж/м3\t",   "Объемная теплота сгорания низшая, МДж/м3\t",
    "Плотность относительная\t",                      "Плотность, кг/м3\t",
    "Число Воббе высшее, МДж/м3\t",                  "Число Воббе низшее, МДж/м3\t",
};
// Kcal labels of the ideal group, matching kcal rows 0 to 3. The real-group list below matches
// rows 4 to 7 and differs only in the unit spelling of the Wobbe lines.
constexpr std::string_view kIdealKcalLabels[4] = {
    "Объемная теплота сгорания высшая, ккал/м3\t", "Объемная теплота сгорания низшая, ккал/м3\t",
    "Число Воббе высшее, кКал/м3\t", "Число Воббе низшее, кКал/м3\t"};
constexpr std::string_view kRealKcalLabels[4] = {
    "Объемная теплота сгорания высшая, ккал/м3\t", "Объемная теплота сгорания низшая, ккал/м3\t",
    "Число Воббе высшее, ккал/м3\t", "Число Воббе низшее, ккал/м3\t"};

// One property row: the label, then the cells of the table, red by the row's flag.
void AddParamRow(RtfDocument& doc, ParamTable t, uint8_t m, std::string_view label,
                 const INFORM_REPORT_PARAM_ROW& row, bool trailing_tab) {
  auto c = [&](int k) { return ConvE(FieldText(row.szValue[k])); };
  std::string text = W(label);
  int red = 0;
  // General shows cells 0 to 2, or 0 to 3 for method 7, and marks cell 3 red. P59 shows cells 0
  // and 2 and marks cell 2. P268 shows cells 0 to 2, and P268_16 and P76 show cells 0 and 2; none
  // of these three mark red.
  switch (t) {
    case ParamTable::General:
      if (m == 7) {
        text += c(0) + "\t" + c(1) + "\t" + c(2) + "\t" + c(3);
      } else {
        // Grouped rows pass trailing_tab and end with an empty extra cell, while the molar mass
        // and compressibility rows do not.
        text += c(0) + "\t" + c(1) + "\t" + c(2) + (trailing_tab ? "\t" : "");
      }
      red = 3;
      break;
    case ParamTable::P59:
      text += c(0) + "\t" + c(2);
      red = 2;
      break;
    case ParamTable::P268:
      text += c(0) + "\t" + c(1) + "\t" + c(2);
      break;
    case ParamTable::P268_16:
    case ParamTable::P76:
      text += c(0) + "\t" + c(2);
      break;
    case ParamTable::None:
      return;
  }
  doc.AddLine(text);
  // Red needs both a marking layout and the row's own flag.
  if (red > 0 && row.bFlag) SetColorRed(doc, red);
}

// Writes the ideal-gas or real-gas line in bold underline, then returns to plain. For General the
// extra column comes from FourthColumnText, so it appears only for methods where that column is
// shown.
void AddGroupHeading(RtfDocument& doc, ParamTable t, uint8_t m, bool ideal) {
  std::string text;
  switch (t) {
    case ParamTable::General:
      text = W(ideal ? "Идеальный газ\t \t \t \t " : "Реальный газ\t \t \t \t ") + FourthColumnText(m, "\t");
      break;
    case ParamTable::P59:
      text = W(ideal ? "Идеальный газ\t \t \t" : "Реальный газ\t \t \t ");
      break;
    default:
      text = W(ideal ? "Идеальный газ\t \t \t" : "Реальный газ\t \t \t");
      break;
  }
  doc.SetStyle(kStyleBoldUnderline);
  doc.AddLine(text);
  doc.SetStyle(kStylePlain);
}

// Uses only the first property and kcal blocks. Molar mass and compressibility come first. The
// ideal group (rows 2 to 11, plus kcal rows 0 to 3) follows only when the header asks for ideal
// gas. The real group (rows 12 to 21, plus kcal rows 4 to 7) is always written; kcal rows need the
// kcal flag.
void AddParamTable(RtfDocument& doc, const CalcResult& r) {
  const uint8_t m = r.header.bMethodCode;
  const ParamTable t = TableOf(m);
  const INFORM_REPORT_PARAM& p = r.param[0];
  const INFORM_REPORT_PARAM_KCAL& k = r.kcal[0];
  const bool kcal = k.bFlag_Kcal != 0;
  if (t == ParamTable::None) return;
  if (t == ParamTable::P76) {
    // Method 8 shows a fixed part of the real group: rows 12, 13 and 16 to 21. Each is labelled by
    // row minus 12, so row 16 takes kGroupLabels[4].
    for (int row : {12, 13, 16, 17, 18, 19, 20, 21}) AddParamRow(doc, t, m, kGroupLabels[row - 12], p.Rows[row], false);
    if (kcal) {
      for (int i = 0; i < 4; ++i) AddParamRow(doc, t, m, kRealKcalLabels[i], k.Rows[4 + i], false);
    }
    return;
  }
  AddParamRow(doc, t, m, "Молярная масса, г/моль\t", p.Rows[0], false);
  AddParamRow(doc, t, m, "Коэффициент сжимаемости\t", p.Rows[1], false);
  if (r.header.bFlag_IdealGas) {
    AddGroupHeading(doc, t, m, true);
    for (int i = 0; i < 10; ++i) AddParamRow(doc, t, m, kGroupLabels[i], p.Rows[2 + i], true);
    if (kcal) {
      for (int i = 0; i < 4; ++i) AddParamRow(doc, t, m, kIdealKcalLabels[i], k.Rows[i], true);
    }
  }
  AddGroupHeading(doc, t, m, false);
  for (int i = 0; i < 10; ++i) AddParamRow(doc, t, m, kGroupLabels[i], p.Rows[12 + i], true);
  if (kcal) {
    for (int i = 0; i < 4; ++i) AddParamRow(doc, t, m, kRealKcalLabels[i], k.Rows[4 + i], true);
  }
}

// Writes the property column headings in the layout TableOf selects, then leaves the style plain.
// P59 also sets its own tab stops, replacing those from FillRTFParams.
void AddParamHeadings(RtfDocument& doc, uint8_t m) {
  switch (TableOf(m)) {
    case ParamTable::General:
      if (m == 7) {
        // Method 7 is among the codes FourthColumnText shows, so each call here returns its text
        // and the heading gains the extra column.
        doc.AddLine(W(" \t \t \tНеопред.,") + FourthColumnText(m, W("\tНеопред.,")));
        doc.SetStyle(kStyleBold);
        doc.AddLine(W(" \t \tСходимость,\tабс.ед.") + FourthColumnText(m, W("\tабс.ед.")));
        doc.SetStyle(kStyleBoldUnderline);
        doc.AddLine(W("Параметр\tЗначение\tабс.ед.\t") + FourthColumnText(m, W("Прилож. N")) +
                    FourthColumnText(m, W("\tПрилож. M")));
      } else {
        // This first heading line is written in the bold style FillRTFParams sets before the call.
        doc.AddLine(W(" \t \t"));
        AddHeadings(doc, {{kStyleBold, " \t \tСходимость,\tПогрешн.,"},
                          {kStyleBoldUnderline, "Параметр\tЗначение\tабс.ед.\tабс.ед."}});
      }
      break;
    case ParamTable::P59:
      doc.SetTabStops({220, 320, 420, 470});
      doc.AddLine(W(" \t\tЗначение"));
      AddHeadings(doc, {{kStyleBold, " \tЗначение физико-\tрасширенной"},
                        {kStyleBold, " \tхимического\tнеопределенности"},
                        {kStyleBoldUnderline, "\tпоказателя\tПриложение N"}});
      break;
    case ParamTable::P268:
      doc.AddLine(W(" \t \t \tРасширенная"));
      AddHeadings(doc, {{kStyleBold, " \t \tСходимость\tабсолютная"},
                        {kStyleBoldUnderline, "Параметр\tЗначение\tабс.ед.\tнеопредел, %"}});
      break;
    case ParamTable::P268_16:
      doc.AddLine(W(" \t \tРасширенная"));
      AddHeadings(doc, {{kStyleBold, " \t \tабсолютная"},
                        {kStyleBoldUnderline, "Параметр\tЗначение\tнеопредел, %"}});
      break;
    case ParamTable::P76:
      doc.AddLine(W(" \t \t"));
      AddHeadings(doc, {{kStyleBold, " \t \tПогрешность,"},
                        {kStyleBoldUnderline, "Параметр\tЗначение\tабс.ед."}});
      break;
    case ParamTable::None:
      break;
  }
  doc.SetStyle(kStylePlain);
}

// The block "Рассчитанные параметры газа".
void FillRTFParams(RtfDocument& doc, const CalcResult& r) {
  const uint8_t m = r.header.bMethodCode;
  // Tab stops for the property table, unless method 2's headings replace them.
  doc.SetTabStops({230, 300, 400, 420, 475});
  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Рассчитанные параметры газа"));
  doc.SetStyle(kStylePlain);
  doc.SetStyle(kStyleBold);
  AddParamHeadings(doc, m);
  AddParamTable(doc, r);
  const std::vector<std::string> slots = {FieldText(r.header.szPropMessage[0]), FieldText(r.header.szPropMessage[1]),
                                          FieldText(r.header.szPropMessage[2])};
  // The three property message slots go to AddRemarksBlock with a blank line requested before
  // them.
  AddRemarksBlock(doc, slots, {.emptyLineBefore = true});
}

}  // namespace

// Returns the text only for methods 3, 4, 5, 7 and 9 or above, otherwise an empty string. For
// example, method 2 gives "" whatever text is passed.
std::string FourthColumnText(uint8_t method, std::string_view text) {
  const bool shown = method == 3 || method == 4 || method == 5 || method == 7 || method >= 9;
  return shown ? std::string(text) : std::string();
}

// Assembles the protocol in a fixed order. It starts with the title and the folder line, then the
// file table, sampling and comment. Source data and results follow by their header flags, then the
// calculation and gradation remarks. After that come the GOST part with conditions, composition
// and parameters, and last the operator line. Method 9 skips source data, the GOST heading, the
// conditions, the composition and the parameters.
void FillRTF0(RtfDocument& doc, const CalcResult& r) {
  const INFORM_REPORT_CALC& h = r.header;
  const uint8_t m = h.bMethodCode;
  // The shown component count, from the header count and the lines held, is the row bound for
  // every component table.
  const int n = ShownLines(h.iCountComp, r.lines.size());

  ProtocolStart(doc, "CorvanixVestra " + ConvE(FieldText(h.szVersionProgram)));
  // Title and method line only for codes 0 to 9; other codes go straight to the blank line.
  if (m <= 9) {
    doc.SetStyle(kStyleBold);
    doc.AddLine(W(Title(m)));
    doc.SetStyle(kStyleBold);
    doc.AddLine(MethodLine(m));
  }
  doc.AddEmptyLine();

  AddPathLine(doc, FolderOfPath(FieldText(h.szNameFileChrom[0])));

  AddFileTable(doc, r);
  AddSampling(doc, h);

  AddCommentBlock(doc, FieldText(h.szComment), "Комментарии:", true);

  if (h.bFlag_SourceData && m != 9) AddSourceData(doc, r, n);
  if (h.bFlag_CompMethod) AddResults(doc, r, n);

  std::vector<std::string> remarks;
  for (const auto& slot : h.szCalcMessage) remarks.push_back(FieldText(slot));
  for (const auto& slot : h.szGradMessage) remarks.push_back(FieldText(slot));
  // The blank line follows only when AddRemarksBlock returns true, and never for method 9.
  if (AddRemarksBlock(doc, remarks) && m != 9) doc.AddEmptyLine();

  // Methods 8 and 9 get no GOST heading, but the blank line after it is written for every method.
  if (m != 8 && m != 9) {
    doc.SetStyle(kStyleBold);
    doc.AddLine(W("Расчет по ГОСТ 31369-2008"));
  }
  doc.AddEmptyLine();
  doc.SetStyle(kStylePlain);
  doc.SetTabStops({120});

  if (m != 9) {
    // Temperatures are printed as integers and pressure through GeneralNumberText.
    doc.AddLine(W("Температура сгорания, °C :\t") + std::to_string(h.iTempFire));
    doc.AddLine(W("Температура измерения,°C :\t") + std::to_string(h.iTempMeasurement));
    doc.AddLine(W("Давление измерения, кПа :\t") + GeneralNumberText(h.dPressMeasurement));
    doc.AddEmptyLine();
  }

  // The composition needs the header flag and is never shown for method 9.
  if (h.bFlag_Comp31369 && m != 9) AddGostComposition(doc, r, n);
  if (m != 9) {
    FillRTFParams(doc, r);
    doc.AddEmptyLine();
  }
  AddOperatorLine(doc, FieldText(h.szNameMan));
}

}  // namespace vestra
