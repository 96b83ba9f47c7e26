// Calibration-control and quality-control protocols.
#include <functional>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/protocol.h"

namespace vestra {

namespace {

using Line = INFORM_REPORT_GRAD_ONECOMP;

// One heading line with its style. AddGradTables sets the style first and then adds the text
// through W.
struct Heading {
  uint8_t style;
  std::string_view text;  // UTF-8 here, Windows-1251 in the document
};

// One table of the calibration-control protocol: optional tab stops, heading
// lines, the cells of a row after the name and the red mark of a row.
struct GradTable {
  std::vector<int> tabs;  // empty: the stops stay
  std::vector<Heading> headings;
  // Gives the cells that follow the name for one line; Row joins them with tabs.
  std::function<std::vector<std::string>(const Line&)> cells;
  int red_column = 0;  // 0: no mark
  // Called only when red_column is above 0, so a table without a mark may leave it null.
  std::function<bool(const Line&)> red_when;
};

// Each part goes through ConvE and the parts are joined by tabs, so a name with four cells gives
// five fields that line up with a five-column heading.
std::string Row(std::string_view name, const std::vector<std::string>& cells) {
  std::string row = ConvE(name);
  for (const auto& c : cells) row += "\t" + ConvE(c);
  return row;
}

// Only four or five stops are applied. Any other size, empty included, keeps the current stops:
// the first table of method 2 uses the 120, 210, 300, 390 that FillRTFGrad sets, and the second
// table of methods 3 to 5 keeps 120, 210, 320, 390.
void SetTabs(RtfDocument& doc, const std::vector<int>& tabs) {
  switch (tabs.size()) {
    case 4: doc.SetTabStops({tabs[0], tabs[1], tabs[2], tabs[3]}); break;
    case 5: doc.SetTabStops({tabs[0], tabs[1], tabs[2], tabs[3], tabs[4]}); break;
    default: break;
  }
}

// CELL reads a field of the lambda parameter l and is undefined again after GradTables.
#define CELL(f) FieldText(l.f)

// Methods 2, 3, 4, 5, 8 and 9 get two tables, and methods 0, 1, 6 and 7 get one. Any other code
// gets none, and the results section then has headings but no table.
std::vector<GradTable> GradTables(uint8_t m) {
  switch (m) {
    case 2:
      return {
          {{}, {{kStyleBoldUnderline, "Компонент\tK1 град\tK2 град\tK3 град\tК сред.град"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szCoef1), CELL(szCoef2), CELL(szCoef3), CELL(szConcMiddle)}; },
           0, nullptr},
          {{},
           {{kStyleBold, " \tОтносительный\tНорматив"},
            {kStyleBoldUnderline, "Компонент\tразмах, %\tотносительного размаха, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcRelSKO), CELL(szNorm)}; },
           1, [](const Line& l) { return l.bFlag_SelectRelSKO != 0; }},
      };
    // red_column counts the name as 0. So the first table marks the area-range cell on
    // bFlag_SelectRangeArea, and the second table marks the molar-range cell on
    // bFlag_GradMolRange.
    case 3:
    case 4:
    case 5:
      return {
          {{120, 210, 320, 390},
           {{kStyleBold, " \tРазмах\tНорматив\tМолярная"},
            {kStyleBoldUnderline, "Компонент\tплощадей, %\tразмаха, %\tдоля, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcMiddle), CELL(szNorm), CELL(szConcMol)}; },
           1, [](const Line& l) { return l.bFlag_SelectRangeArea != 0; }},
          {{},
           {{kStyleBold, " \tМолярная\tРазмах\tНорматив"},
            {kStyleBoldUnderline, "Компонент\tдоля в ГСО, %\tмолярных долей, %\tразмаха, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcMolGCO), CELL(szRangeConcMol), CELL(szNormConcMol)}; },
           2, [](const Line& l) { return l.bFlag_GradMolRange != 0; }},
      };
    // One table, which marks column 3, the relative-deviation cell, when bFlag_SelectRelSKO is
    // set.
    case 0:
    case 1:
    case 6:
      return {
          {{},
           {{kStyleBold, " \tКонцентрация\t \t \tНорматив"},
            {kStyleBold, " \tсредняя,\t \tОтносительное\tотносительного"},
            {kStyleBoldUnderline, "Компонент\tмоляр. %\tСКО, %\tСКО, %\tСКО, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcMiddle), CELL(szConcSKO), CELL(szConcRelSKO), CELL(szNorm)}; },
           3, [](const Line& l) { return l.bFlag_SelectRelSKO != 0; }},
      };
    case 7:
      return {
          {{},
           {{kStyleBold, " \t \t \t \tНорматив"},
            {kStyleBold, " \tРазмах К град,\t \tОтносительный\tотносительного"},
            {kStyleBoldUnderline, "Компонент\t%\tК сред.град\tразмах, %\tразмаха, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcMol), CELL(szConcMolGCO), CELL(szRangeConcMol), CELL(szNormConcMol)}; },
           3, [](const Line& l) { return l.bFlag_SelectRelSKO != 0; }},
      };
    case 8:
      // The second table shows the relative standard deviation against its
      // norm; a deviation above the norm marks the norm cell, the last one.
      return {
          {{120, 210, 290, 370, 450},
           {{kStyleBold, " \tКонцентр.1\tКонцентр.2\tКонцентр. 3"},
            {kStyleBoldUnderline, "Компонент\tмолярн. %\tмолярн. %\tмолярн.%"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szCoef1), CELL(szCoef2), CELL(szCoef3)}; },
           0, nullptr},
          {{},
           {{kStyleBold, " \t \tОтн.\tНорматив"},
            {kStyleBold, " \tКонцентрация\tстандартное\tотн.станд."},
            {kStyleBoldUnderline, "Компонент\tcред.молярн. %\tотклонение, %\tотклонения, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcMiddle), CELL(szConcRelSKO), CELL(szNorm)}; },
           3, [](const Line& l) { return l.bFlag_SelectRelSKO != 0; }},
      };
    // The norm cell is marked when either the molar-range flag or the relative-deviation flag is
    // set. The five stops set by the first table stay for the second.
    case 9:
      return {
          {{120, 210, 300, 380, 450},
           {{kStyleBold, " \tКонцентр.1\tКонцентр.2\tКонцентр. 3"},
            {kStyleBoldUnderline, "Компонент\tобьем. доля, %\tобьем. доля, %\tобьем. доля, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szCoef1), CELL(szCoef2), CELL(szCoef3)}; },
           0, nullptr},
          {{},
           {{kStyleBold, " \tКонцентрация\tОтносительное\tНорматив"},
            {kStyleBoldUnderline, "Компонент\tсредняя, %\tСКО, %\tотн.СКО, %"}},
           [](const Line& l) { return std::vector<std::string>{CELL(szConcMiddle), CELL(szConcRelSKO), CELL(szNorm)}; },
           3, [](const Line& l) { return l.bFlag_GradMolRange != 0 || l.bFlag_SelectRelSKO != 0; }},
      };
    default:
      return {};
  }
}

#undef CELL

// Each table after the first is preceded by an empty line. The headings are added with their own
// styles, and no style is set for the rows here. The red mark is applied right after its row is
// added, and only when the table has a mark column.
void AddGradTables(RtfDocument& doc, uint8_t m, std::span<const Line> lines) {
  const auto tables = GradTables(m);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const GradTable& table = tables[t];
    if (t > 0) doc.AddEmptyLine();
    SetTabs(doc, table.tabs);
    for (const auto& h : table.headings) {
      doc.SetStyle(h.style);
      doc.AddLine(W(h.text));
    }
    for (const Line& l : lines) {
      doc.AddLine(Row(FieldText(l.szNameComp), table.cells(l)));
      if (table.red_column > 0 && table.red_when(l)) SetColorRed(doc, table.red_column);
    }
  }
}

// The fixed program name, a space and the header's version field after ConvE.
std::string Title(const char (&version)[20]) {
  return "CorvanixVestra " + ConvE(FieldText(version));
}

}  // namespace

void FillRTFGrad(RtfDocument& doc, const INFORM_REPORT_GRAD& head,
                 std::span<const INFORM_REPORT_GRAD_ONECOMP> lines) {
  const uint8_t m = head.bMethodCode;
  ProtocolStart(doc, Title(head.szVersionProgram));

  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Контроль градуировки ") + MethodLine(m));
  doc.AddEmptyLine();

  AddPathLine(doc, ConvE(FolderOfPath(FieldText(head.szNameFileChrom[0]))));
  AddFileTableHeading(doc, 280);
  // Methods 0, 1 and 6 list one chromatogram file; every other code lists three.
  const int files = (m == 0 || m == 1 || m == 6) ? 1 : 3;
  for (int k = 0; k < files; ++k) {
    AddFileRow(doc, k + 1, FieldText(head.szNameFileChrom[k]), head.dtDateTimeChrom[k]);
  }

  doc.SetTabStops({150});
  // Methods 2 to 5 add the mix line, with a different label for method 5. Stop 150 aligns the
  // value.
  if (m >= 2 && m <= 5) {
    doc.AddEmptyLine();
    doc.AddLine(W(m == 5 ? "Государственный стандарт. образец: \t" : "Поверочная газовая смесь: \t") +
                ConvE(FieldText(head.szNameFileGrad)));
    SetFontBold(doc, false);
    doc.AddEmptyLine();
  }

  if (!AddCommentBlock(doc, FieldText(head.szComment), "Комментарий:", true)) doc.AddEmptyLine();

  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Результаты расчета"));
  doc.AddEmptyLine();
  doc.SetTabStops({120, 210, 300, 390});
  // Only the first ShownLines(iCountComp, lines.size()) lines are tabulated.
  AddGradTables(doc, m, lines.first(ShownLines(head.iCountComp, lines.size())));

  const std::string verdict = FieldText(head.szResult);
  // A verdict of only blanks is left out; bFlag_Correct turns the verdict line red.
  if (!TrimText(verdict).empty()) {
    doc.AddEmptyLine();
    if (head.bFlag_Correct) doc.SetColor(RtfColor::Red);
    doc.AddLine(verdict);
  }

  std::vector<std::string> remarks;
  // Every message slot goes to the remarks block, preceded by an empty line and joined.
  for (const auto& slot : head.szMessage) remarks.push_back(FieldText(slot));
  AddRemarksBlock(doc, remarks, {.emptyLineBefore = true, .joined = true});

  doc.AddEmptyLine();
  AddOperatorLine(doc, FieldText(head.szNameMan));
}

void FillRTFAccuracy(RtfDocument& doc, const INFORM_REPORT_ACCURACY& head,
                     std::span<const INFORM_REPORT_ACCURACY_ONECOMP> all_lines) {
  const uint8_t m = head.bMethodCode;
  // single means one chromatogram file and one starting-concentration column. It holds for method
  // 9 always, and for methods 3 to 5 when the header flag is 1, which RunControlAccuracy sets from
  // SingleAnalysisMode.
  const bool single = (head.bFlag_OneMeasure == 1 && m >= 3 && m <= 5) || m == 9;
  const auto lines = all_lines.first(ShownLines(head.iCountComp, all_lines.size()));
  ProtocolStart(doc, Title(head.szVersionProgram));

  doc.SetStyle(kStyleBold);
  // Codes above 9 get no title line. Method 0 uses a fixed method text instead of MethodLine.
  if (m <= 9) {
    std::string_view title = "Контроль качества измерений ";
    if (m >= 3 && m <= 5) title = "Контроль правильности измерений ";
    if (m == 9) title = "Контроль точности измерений ";
    doc.AddLine(W(title) + (m == 0 ? W("по МИ 01.11.30") : MethodLine(m)));
  }
  doc.AddEmptyLine();

  AddPathLine(doc, FolderOfPath(FieldText(head.szNameFileChrom[0])));
  AddFileTableHeading(doc, 270);
  AddFileRow(doc, 1, FieldText(head.szNameFileChrom[0]), head.dtDateTimeChrom[0]);
  if (!single) AddFileRow(doc, 2, FieldText(head.szNameFileChrom[1]), head.dtDateTimeChrom[1]);

  doc.SetTabStops({120});
  doc.AddEmptyLine();
  doc.AddLine(W("Поверочная газовая смесь:\t") + ConvE(FieldText(head.szNameFileGrad)));
  doc.AddEmptyLine();

  AddCommentBlock(doc, FieldText(head.szComment), "Комментарии:", false);

  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Исходные данные"));
  doc.AddEmptyLine();
  doc.SetTabStops({130, 210, 290});
  // Method 9 shows only the heading of the initial data, with no concentration table under it.
  if (m != 9) {
    doc.SetStyle(kStyleBoldUnderline);
    doc.AddLine(W(single ? "Название\tКонцентрация 1" : "Название\tКонцентрация 1\tКонцентрация 2"));
    for (const auto& l : lines) {
      std::vector<std::string> cells{FieldText(l.szConcBegin1)};
      if (!single) cells.push_back(FieldText(l.szConcBegin2));
      doc.AddLine(Row(FieldText(l.szNameComp), cells));
    }
  }

  doc.SetTabStops({120, 210, 300, 390});
  doc.AddEmptyLine();
  if (m != 9) {
    doc.SetStyle(kStyleBold);
    doc.AddLine(W("Название\tКонцентрация\tКонцентрация\tРасхождение,%\tНорматив"));
    doc.SetStyle(kStyleBoldUnderline);
    doc.AddLine(W(" \tмолярн.%\tПГС,молярн.%\t \tрасхождения,%"));
  } else {
    doc.SetStyle(kStyleBold);
    doc.AddLine(W(" \tКонцентрация,\tКонцентрация\t \t "));
    doc.AddLine(W(" \tобьемная\tПГС,\t \tНорматив"));
    doc.SetStyle(kStyleBoldUnderline);
    doc.AddLine(W("Компонент\tдоля %\tобъем.доля, %\tРасхождение, %\tрасхождения, %"));
  }
  doc.SetStyle(kStylePlain);
  for (const auto& l : lines) {
    doc.AddLine(Row(FieldText(l.szNameComp), {FieldText(l.szConc), FieldText(l.szControlConc),
                                              FieldText(l.szDivergence), FieldText(l.szNormDivergence)}));
    // Column 3, counting the name as 0, is the divergence cell.
    if (l.bFlag_NormDivergence) SetColorRed(doc, 3);
  }

  const std::string verdict = TrimText(FieldText(head.szResult));
  if (!verdict.empty()) {
    if (head.bFlag_Correct) doc.SetColor(RtfColor::Red);
    doc.AddLine(verdict);
  }

  // The two szMessage2 slots come first, then the three szMessage slots, and AddRemarksBlock's
  // default options are used.
  const std::string slots[] = {FieldText(head.szMessage2[0]), FieldText(head.szMessage2[1]),
                               FieldText(head.szMessage[0]), FieldText(head.szMessage[1]),
                               FieldText(head.szMessage[2])};
  AddRemarksBlock(doc, slots);

  doc.AddEmptyLine();
  AddOperatorLine(doc, FieldText(head.szNameMan));
  doc.AddEmptyLine();
}

}  // namespace vestra
