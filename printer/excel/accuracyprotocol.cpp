// Protocol of measurement quality control (kind 2) and of acceptability
// control (kind 3).
#include "common/fixedtext.h"
#include "printer/excel/protocolhelpers.h"

namespace vestra {

using excel::HasNonBlank;
using excel::LineCount;
using excel::Trim;

namespace {

// Sheet name and heading of the protocol. Two names carry a Latin "c"
// ("правильноcти"), as the sheets have always been named.
std::string SheetTitle(uint8_t kind, int method) {
  if (kind == 3) return "Контроль приемлимости";
  if (method >= 3 && method <= 5) return "Контроль правильно" "c" "ти";
  if (method == 9) return "Контроль точности";
  return "Контроль качества";
}

// Header over A:B ("Компонент") and C to F.
void ResultHeader(TExcelModule& m, const char* c, const char* d, const char* e, const char* f) {
  m.Merge(m.Row, 0, m.Row, 1);
  m.Text(0, "Компонент", m.TitleCenterFormat);
  m.Text(2, c, m.TitleCenterFormat);
  m.Text(3, d, m.TitleCenterFormat);
  m.Text(4, e, m.TitleCenterFormat);
  m.Text(5, f, m.TitleCenterFormat);
}

void NameOverAB(TExcelModule& m, const char* field, std::size_t size) {
  m.Merge(m.Row, 0, m.Row, 1);
  m.Text(0, FieldUtf8(field, size));
}

// The header fields that both records share.
struct Common {
  std::string version, firstPath, comment, chromComment, place, nameMan;
  std::vector<TExcelModule::Chromatogram> chroms;
  int32_t count = 0;
  bool negative = false;
};

template <typename Header>
Common CommonOf(const Header& h) {
  Common c;
  c.version = FieldText(h.szVersionProgram);
  c.firstPath = FieldText(h.szNameFileChrom[0]);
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

void TExcelModule::WriteAccuracyControl(const ExcelProtocolInput& in, uint8_t kind) {
  const int method = in.method;
  const Common c = kind == 2 ? CommonOf(in.accuracy.header) : CommonOf(in.control.header);
  const int analyses = (in.oneMeasureMode || (kind == 2 && method == 9)) ? 1 : 2;
  const std::string title = SheetTitle(kind, method);

  Opening(title, 7, {{0, 5}, {1, 22}, {2, 20}, {3, 20}, {4, 16}, {5, 16}, {6, 16}, {7, 16}, {8, 16}});
  TitleRow(c.version);
  Row += 2;
  Text(0, title + " по " + in.methodShortName, BigFormat);
  Row += 2;
  PathRow(c.firstPath);
  ++Row;
  if (kind == 2) GasMixtureRow("Поверочная газовая смесь", FieldText(in.accuracy.header.szNameFileGrad));
  ++Row;
  ChromatogramList("Хроматограммы", std::vector<Chromatogram>(c.chroms.begin(), c.chroms.begin() + analyses));
  if (HasNonBlank(c.chromComment) || HasNonBlank(c.place)) {
    if (HasNonBlank(c.chromComment)) WriteTextLines(c.chromComment);
    if (HasNonBlank(c.place)) WriteTextLines(c.place);
    if (kind == 3) ++Row;
  }
  if (HasNonBlank(c.comment)) {
    ++Row;
    MergeRow();
    Text(0, "Комментарии:", TitleFormat);
    WriteTextLines(Trim(c.comment));
    ++Row;
  }
  const auto& accLines = in.accuracy.lines;
  const int accCount = LineCount(c.count, kExcelTableLines, accLines.size());
  if (kind == 2 && method != 9) {
    ++Row;
    MergeRow();
    Text(0, "Исходные данные", TitleFormat);
    ++Row;
    Merge(Row, 0, Row, 1);
    Text(0, "Название", TitleCenterFormat);
    Text(2, "Концентрация 1", TitleCenterFormat);
    if (analyses == 2) Text(3, "Концентрация 2", TitleCenterFormat);
    for (int i = 0; i < accCount; ++i) {
      const auto& l = accLines[static_cast<std::size_t>(i)];
      ++Row;
      NameOverAB(*this, l.szNameComp, sizeof l.szNameComp);
      WriteValueCell(FieldUtf8(l.szConcBegin1), 2);
      if (analyses == 2) WriteValueCell(FieldUtf8(l.szConcBegin2), 3);
    }
  }
  ++Row;
  MergeRow();
  WriteTextLines("Результаты расчета");
  Format(0, TitleFormat);

  if (kind == 2) {
    Row += 2;
    if (method == 9) {
      ResultHeader(*this, "Концентрация, обьемная доля %", "Концентрация ПГС. обьемная доля %", "Расхождение, %",
                   "Норматив расхождения, %");
    } else {
      ResultHeader(*this, "Концентрация, молярн. %", "Концентрация ПГС, молярн. %", "Расхождение, %",
                   "Норматив расхождения, %");
    }
    for (int i = 0; i < accCount; ++i) {
      const auto& l = accLines[static_cast<std::size_t>(i)];
      ++Row;
      NameOverAB(*this, l.szNameComp, sizeof l.szNameComp);
      WriteValueCell(FieldUtf8(l.szConc), 2, l.bFlag_NormConc != 0);
      WriteValueCell(FieldUtf8(l.szControlConc), 3, l.bFlag_NormControlConc != 0);
      WriteValueCell(FieldUtf8(l.szDivergence), 4, l.bFlag_NormDivergence != 0);
      WriteValueCell(FieldUtf8(l.szNormDivergence), 5);
    }
    ++Row;
  } else if (method == 8) {
    const auto& lines = in.control.lines76;
    const int count = LineCount(c.count, kExcelControlLines, lines.size());
    Row += 2;
    ResultHeader(*this, "Концентрация 1, молярн. %", "Концентрация 2, молярн. %", "Расхождение, %",
                 "Норматив расхождения, %");
    for (int i = 0; i < count; ++i) {
      const auto& l = lines[static_cast<std::size_t>(i)];
      ++Row;
      NameOverAB(*this, l.szNameComp, sizeof l.szNameComp);
      WriteValueCell(FieldUtf8(l.szConcBegin1), 2, l.bFlag_NormConc1 != 0);
      WriteValueCell(FieldUtf8(l.szConcBegin2), 3, l.bFlag_NormConc2 != 0);
      WriteValueCell(FieldUtf8(l.szDivergence), 4, l.bFlag_NormDivergence != 0);
      WriteValueCell(FieldUtf8(l.szNormDivergence), 5);
    }
    Row += 3;
    ResultHeader(*this, "Концентрация , молярн. %", "Концентрация ПГС, молярн. %", "Размах молярных долей, %",
                 "Норматив размаха, %");
    for (int i = 0; i < count; ++i) {
      const auto& l = lines[static_cast<std::size_t>(i)];
      ++Row;
      NameOverAB(*this, l.szNameComp, sizeof l.szNameComp);
      WriteValueCell(FieldUtf8(l.szConcMiddle), 2);
      WriteValueCell(FieldUtf8(l.szControlConc), 3, l.bFlag_NormControlConc != 0);
      WriteValueCell(FieldUtf8(l.szControlDivergence), 4, l.bFlag_ControlNormDivergence != 0);
      WriteValueCell(FieldUtf8(l.szControlNormDivergence), 5);
    }
    ++Row;
  } else {
    const auto& lines = in.control.lines;
    const int count = LineCount(c.count, kExcelControlLines, lines.size());
    Row += 2;
    ResultHeader(*this, "Концентрация 1, молярн. %", "Концентрация 2, молярн. %", "Расхождение, %",
                 "Норматив расхождения, %");
    for (int i = 0; i < count; ++i) {
      const auto& l = lines[static_cast<std::size_t>(i)];
      ++Row;
      NameOverAB(*this, l.szNameComp, sizeof l.szNameComp);
      WriteValueCell(FieldUtf8(l.szConcBegin1), 2, l.bFlag_NormConc1 != 0);
      WriteValueCell(FieldUtf8(l.szConcBegin2), 3, l.bFlag_NormConc2 != 0);
      WriteValueCell(FieldUtf8(l.szDivergence), 4, l.bFlag_NormDivergence != 0);
      WriteValueCell(FieldUtf8(l.szNormDivergence), 5);
    }
    ++Row;
  }
  ++Row;
  ResultAndRemarks(in.allResultText, in.remarkText, c.negative, true);
  OperatorRow(c.nameMan);
}

}  // namespace vestra
