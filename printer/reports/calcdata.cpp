/*
 * Copies fixed-size fields from the receive buffers into report variables. Texts are cut at their
 * first zero byte, converted from CP1251, and stored as quoted report literals. Flag bytes are
 * stored as Booleans. PrintRequest.bReportKind decides which buffer feeds the component lines, the
 * chromatogram list and the condition lines. FillConditionLists must run before printing: it fills
 * the lists and sets the record count of StringDataSet1, and ShowConditionLine later reads that
 * dataset's current record.
 */
#include "printer/reports/calcdata.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"
#include "printer/reports/accreport.h"

namespace vestra::report {

// A field with no zero byte is taken in full. Example: an 8-byte field holding "abc", a zero byte,
// then "xyz" yields "abc".
QString FieldText(const char* field, std::size_t size) {
  const void* zero = std::memchr(field, 0, size);
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
  return QString::fromStdString(Cp1251ToUtf8(std::string_view(field, n)));
}

bool IsBlankText(const QString& text) { return text.trimmed().isEmpty(); }

// A message of only whitespace adds nothing, not even its line end. That keeps the remarks free of
// empty lines.
void AppendMessage(QString& to, const QString& message, bool endLine) {
  if (IsBlankText(message)) return;
  to += message;
  if (endLine) to += QStringLiteral("\r\n");
}

void SetTextVariable(Report& report, const QString& name, const QString& text) {
  report.SetVariable(name, QString::fromStdString(QuoteReportText(text.toStdString())));
}

// Uses whichever of the two separators comes last. With neither, the cut is 0, so the folder is
// empty and PathFileName returns the whole path. Example: "C:\data/x.chr" gives the folder
// "C:\data/" and the name "x.chr".
QString PathFolder(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.left(cut + 1);
}
QString PathFileName(const QString& path) { return path.mid(PathFolder(path).size()); }

void ChromListDataSetFirst(Report& report, const Dataset& ds) {
  QString path;
  double when = 0;
  // Kinds other than 0 and 6 leave the three chromatogram variables as they were.
  switch (PrintRequest.bReportKind) {
    case 0:
      // For kind 0, record 2 reads the third chromatogram from CalcData_59. Any other record is
      // clamped to 0 or 1.
      if (ds.recNo == 2) {
        path = FieldText(CalcData_59.szNameFileChrom3);
        when = CalcData_59.dtDateTimeChrom3;
      } else {
        const int row = std::clamp(ds.recNo, 0, 1);
        path = FieldText(CalcData.szNameFileChrom[row]);
        when = CalcData.dtDateTimeChrom[row];
      }
      break;
    case 6: {
      const int row = std::clamp(ds.recNo, 0, int(std::size(FirstGradData.dtDateTimeChrom)) - 1);
      path = FieldText(FirstGradData.szNameFileChrom[row]);
      when = FirstGradData.dtDateTimeChrom[row];
      break;
    }
    default:
      return;
  }
  SetTextVariable(report, QStringLiteral("szNameFileChrom"), PathFileName(path));
  SetTextVariable(report, QStringLiteral("szNameFileChromDate"), QString::fromStdString(FormatShortDate(when)));
  SetTextVariable(report, QStringLiteral("szNameFileChromTime"), QString::fromStdString(FormatLongTime(when)));
}

namespace {

// Any nonzero byte counts as true.
void SetFlag(Report& report, const QString& name, uint8_t flag) {
  report.SetValue(name, Value::Boolean(flag != 0));
}

void SetPasportText(Report& report, const QString& name, const QString& text) {
  report.SetVariable(name, QString::fromStdString(QuotePasportText(text.toStdString())));
}

// Row names of a property block, by row index.
constexpr const char* kParamRowNames[kParamRows] = {
    "MolMass",         "Compress",        "IdealMolFireHigh", "IdealMolFireLow", "IdealMasFireHigh",
    "IdealMasFireLow", "IdealVolFireHigh", "IdealVolFireLow", "IdealRelDensity", "IdealDensity",
    "IdealWobbeHigh",  "IdealWobbeLow",   "RealMolFireHigh",  "RealMolFireLow",  "RealMasFireHigh",
    "RealMasFireLow",  "RealVolFireHigh", "RealVolFireLow",   "RealRelDensity",  "RealDensity",
    "RealWobbeHigh",   "RealWobbeLow"};
// These names repeat the heating-value and Wobbe names of the property rows. SetRow adds "_KCAL"
// to their variable names, so they do not collide.
constexpr const char* kKcalRowNames[kKcalRows] = {"IdealVolFireHigh", "IdealVolFireLow", "IdealWobbeHigh",
                                                  "IdealWobbeLow",    "RealVolFireHigh", "RealVolFireLow",
                                                  "RealWobbeHigh",    "RealWobbeLow"};

// Cells 0, 1 and 3 as report texts, cell 2 as a passport text; the flag.
void SetRow(Report& report, const INFORM_REPORT_PARAM_ROW& row, const QString& name, const QString& suffix) {
  // Example: block 1, row MolMass, cell 0 gives the variable "szMolMass0_1", and the flag becomes
  // "bFlag_MolMass_1".
  for (int k = 0; k < 4; ++k) {
    const QString var = QStringLiteral("sz") + name + QString::number(k) + suffix;
    const QString text = FieldText(row.szValue[k]);
    if (k == 2) SetPasportText(report, var, text);
    else SetTextVariable(report, var, text);
  }
  SetFlag(report, QStringLiteral("bFlag_") + name + suffix, row.bFlag);
}

// Block 0 sets all 22 property rows and all 8 kcal rows. Blocks 1 and 2 set only rows 0, 1 and 12
// to 21; the variables of the other rows keep whatever the report holds.
void FillBlock(Report& report, int block, const QString& suffix, bool idealAndKcal) {
  const INFORM_REPORT_PARAM& p = Param[block];
  const INFORM_REPORT_PARAM_KCAL& kc = ParamKCAL[block];
  const auto row = [&](int r) { SetRow(report, p.Rows[r], QLatin1String(kParamRowNames[r]), suffix); };
  const auto kcal = [&](int r) {
    SetRow(report, kc.Rows[r], QLatin1String(kKcalRowNames[r]), QStringLiteral("_KCAL") + suffix);
  };
  row(0);
  row(1);
  for (int r = 12; r <= 21; ++r) row(r);
  if (!idealAndKcal) return;
  for (int r = 4; r <= 7; ++r) kcal(r);
  for (int r = 2; r <= 11; ++r) row(r);
  for (int r = 0; r <= 3; ++r) kcal(r);
}

// Only these passport types take their component lines from the caller's buffer.
bool IsPasportLineType(uint8_t type) {
  return type == 1 || type == 3 || type == 4 || type == 5 || type == 9 || type == 10;
}

}  // namespace

// Example: the entry "Place: Well 4" gives the label "Place" and the value " Well 4", with its
// leading space kept. An entry without a colon is all label and has an empty value.
QString ConditionLists::Label(int r) const {
  if (r < 0 || r >= static_cast<int>(common.size())) return {};
  const QString& e = common[size_t(r)];
  const qsizetype colon = e.indexOf(QLatin1Char(':'));
  return colon < 0 ? e : e.left(colon);
}

QString ConditionLists::Value(int r) const {
  if (r < 0 || r >= static_cast<int>(common.size())) return {};
  const QString& e = common[size_t(r)];
  const qsizetype colon = e.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : e.mid(colon + 1);
}

// Returns false for every object other than Memo257 (the value) and Memo258 (the label), so the
// caller can go on to its other cases. Without the dataset, record 0 is shown.
bool ShowConditionLine(Report& report, ReportObject& o, const ConditionLists& conditions, const char* valueVariable,
                       const char* labelVariable) {
  const bool value = o.name == QLatin1String("Memo257");
  if (!value && o.name != QLatin1String("Memo258")) return false;
  const Dataset* lines = report.FindDataset(QStringLiteral("StringDataSet1"));
  const int r = lines ? lines->recNo : 0;
  if (value) ShowThroughVariable(report, o, valueVariable, conditions.Value(r));
  else ShowThroughVariable(report, o, labelVariable, conditions.Label(r));
  return true;
}

void FillConditionLists(Report& report, const PrintSession& session, ConditionLists& out) {
  // Clears any earlier lists, so a kind with no texts ends with a count of 0.
  out = ConditionLists{};
  QString texts[2];
  switch (PrintRequest.bReportKind) {
    case 0:
    case 5:
      texts[0] = FieldText(CalcData.szChromComment);
      texts[1] = FieldText(CalcData.szPlace);
      break;
    case 2:
      texts[0] = FieldText(AccuracyData.szChromComment);
      texts[1] = FieldText(AccuracyData.szPlace);
      break;
    case 3:
      texts[0] = FieldText(ControlData.szChromComment);
      texts[1] = FieldText(ControlData.szPlace);
      break;
    default:
      break;
  }
  int i = -1;
  for (const QString& t : texts) {
    // Blank texts are skipped and the rest move up. With a blank comment and a given place, the
    // place fills slot 0 and the count is 1.
    if (t.trimmed().isEmpty()) continue;
    ++i;
    out.common[size_t(i)] = t + GetXMLAddOn(session, t);
  }
  out.count = i + 1;
  // The record count makes the condition band print exactly `count` lines.
  if (Dataset* ds = report.FindDataset(QStringLiteral("StringDataSet1"))) ds->recordCount = out.count;
}

void SetCalcLineVariables(Report& report, int r, const INFORM_REPORT_CALC_ONECOMP* pasportLines) {
  // The record is clamped, so any record number reads a line inside the buffer.
  r = std::clamp(r, 0, kReportMaxLines - 1);
  const bool pasport = PrintRequest.bReportKind == 5 && IsPasportLineType(PrintRequest.bTypePasport) &&
                       pasportLines != nullptr;
  const INFORM_REPORT_CALC_ONECOMP& line = pasport ? pasportLines[r] : CalcDataOneComp[r];
  const auto text = [&](const char* name, const QString& value) {
    SetTextVariable(report, QLatin1String(name), value);
  };
  text("Calc_szNameComp", FieldText(line.Calc_szNameComp));
  text("Calc_szConc", FieldText(line.Calc_szConc));
  text("Calc_szExpandError", FieldText(line.Calc_szExpandError));
  text("Calc_szDivergence", FieldText(line.Calc_szDivergence));
  text("Calc_szNormDivergence", FieldText(line.Calc_szNormDivergence));
  SetFlag(report, QStringLiteral("Calc_bFlag_NormConc"), line.Calc_bFlag_NormConc);
  // Method 2 flags the mole fractions of its first lines only; later lines
  // have no flag and print unmarked.
  const bool norm59 = PrintRequest.bMethod == 2 && r < kNormConc59Slots && CalcData_59.bFlag_NormConc_59[r] != 0;
  report.SetValue(QStringLiteral("Calc_bFlag_NormConc_59"), Value::Boolean(norm59));
  SetFlag(report, QStringLiteral("Calc_bFlag_NormDivergence"), line.Calc_bFlag_NormDivergence);
  text("Calc_szConcMol", FieldText(line.Calc_szConcMol));
  text("Calc_szConcVol", FieldText(line.Calc_szConcVol));
  text("Calc_szConcMas", FieldText(line.Calc_szConcMas));
  text("Calc_szConcBegin1", FieldText(line.Calc_szConcBegin1));
  // The text is the opposite of the divergence flag: a flagged line shows "Нет", any other line
  // "Да".
  text("Calc_Comp_Yes_No", line.Calc_bFlag_NormDivergence ? QStringLiteral("Нет") : QStringLiteral("Да"));
  const uint8_t code = CalcData.bMethodCode;
  // This reads CalcData.bMethodCode, not PrintRequest.bMethod. In one-analysis mode
  // Calc_szConcBegin2 is not written by this call.
  const bool oneAnalysis = CalcData.bFlag_OneMeasure == 1 && (code == 3 || code == 4 || code == 5);
  if (!oneAnalysis) text("Calc_szConcBegin2", FieldText(line.Calc_szConcBegin2));
  if (PrintRequest.bMethod == 2 && CalcData_59.bCountChrom == 3)
    text("Calc_szConcBegin3", FieldText(CalcDataOneComp_59[r].Calc_szConcBegin3));
}

void SetCompLineVariables(Report& report, int r, const INFORM_REPORT_CALC_ONECOMP* pasportLines) {
  const auto text = [&](const char* name, const QString& value) {
    SetTextVariable(report, QLatin1String(name), value);
  };
  const auto flag = [&](const char* name, uint8_t value) { SetFlag(report, QLatin1String(name), value); };
  // Each kind clamps the record to its own line buffer. Kinds without a case set no variables.
  switch (PrintRequest.bReportKind) {
    case 0:
    case 5:
      SetCalcLineVariables(report, r, pasportLines);
      return;
    case 1: {
      const INFORM_REPORT_GRAD_ONECOMP& l = GradDataOneComp[std::clamp(r, 0, kReportMaxLines - 1)];
      text("szNameComp", FieldText(l.szNameComp));
      text("szConcMiddle", FieldText(l.szConcMiddle));
      text("szConcSKO", FieldText(l.szConcSKO));
      text("szConcRelSKO", FieldText(l.szConcRelSKO));
      flag("bFlag_SelectRelSKO", l.bFlag_SelectRelSKO);
      text("szNorm", FieldText(l.szNorm));
      text("szCoef1", FieldText(l.szCoef1));
      text("szCoef2", FieldText(l.szCoef2));
      text("szCoef3", FieldText(l.szCoef3));
      flag("bFlag_SelectRangeArea", l.bFlag_SelectRangeArea);
      flag("bFlag_GradMolRange", l.bFlag_GradMolRange);
      text("szConcMol", FieldText(l.szConcMol));
      text("szConcMolGCO", FieldText(l.szConcMolGCO));
      text("szRangeConcMol", FieldText(l.szRangeConcMol));
      text("szNormConcMol", FieldText(l.szNormConcMol));
      return;
    }
    case 2:
      SetAccuracyLineVariables(report, r);
      return;
    case 3:
      SetControlLineVariables(report, r);
      return;
    case 6: {
      const INFORM_REPORT_FIRSTGRAD_ONECOMP& l = FirstGradDataOneComp[std::clamp(r, 0, kReportMaxLines - 1)];
      text("szNameComp", FieldText(l.szNameComp));
      text("szRelSKO1", FieldText(l.szRelSKO1));
      text("szRelSKO2", FieldText(l.szRelSKO2));
      text("szNormRelSKO1", FieldText(l.szNormRelSKO1));
      text("szNormRelSKO2", FieldText(l.szNormRelSKO2));
      flag("bFlag_SelectRelSKO1", l.bFlag_SelectRelSKO1);
      flag("bFlag_SelectRelSKO2", l.bFlag_SelectRelSKO2);
      flag("bFlag_GradMolRange1", l.bFlag_GradMolRange1);
      flag("bFlag_GradMolRange2", l.bFlag_GradMolRange2);
      text("szRangeConcMol1", FieldText(l.szRangeConcMol1));
      text("szRangeConcMol2", FieldText(l.szRangeConcMol2));
      text("szNormConcMol1", FieldText(l.szNormConcMol1));
      text("szNormConcMol2", FieldText(l.szNormConcMol2));
      return;
    }
    case 7: {
      const INFORM_REPORT_STABGRAD_ONECOMP& l = StabGradDataOneComp[std::clamp(r, 0, kReportMaxLines - 1)];
      text("szNameComp", FieldText(l.szNameComp));
      text("szConc", FieldText(l.szConc));
      text("szConcGCO", FieldText(l.szConcGCO));
      text("szRelRangeConc", FieldText(l.szRelRangeConc));
      text("szNormRelConc", FieldText(l.szNormRelConc));
      flag("bFlag_RelRange", l.bFlag_RelRange);
      return;
    }
    default:
      return;
  }
}

// Block 0 has no suffix and gets the full set of properties. Blocks 1 and 2 get the suffixes _1
// and _2 and only their real-gas rows.
void FillParamVariables(Report& report) { FillBlock(report, 0, QString(), true); }
void FillParamVariables_1(Report& report) { FillBlock(report, 1, QStringLiteral("_1"), false); }
void FillParamVariables_2(Report& report) { FillBlock(report, 2, QStringLiteral("_2"), false); }

void FillSummaVariables(Report& report) {
  report.SetValue(QStringLiteral("iNumProbe"), Value::Number(SummaData.iNumProbe));
  // Type 8 sets both groups below. Other passport types set only iNumProbe.
  const uint8_t type = PrintRequest.bTypePasport;
  const auto sum = [&](const char* name, const QString& value) { SetTextVariable(report, QLatin1String(name), value); };
  if (type == 6 || type == 8) {
    sum("Summa_szConcMol", FieldText(SummaData.Summa_szConcMol));
    sum("Summa_szConcVol", FieldText(SummaData.Summa_szConcVol));
    sum("Summa_szConcMas", FieldText(SummaData.Summa_szConcMas));
    sum("C1_Summa", FieldText(SummaData.C1_Summa));
    sum("C2_Summa", FieldText(SummaData.C2_Summa));
    sum("C3_Summa", FieldText(SummaData.C3_Summa));
  }
  if (type == 7 || type == 8) {
    sum("Summa_szConcBegin1", FieldText(SummaData.Summa_szConcBegin1));
    sum("Summa_szConcBegin2", FieldText(SummaData.Summa_szConcBegin2));
    sum("Summa_szConc", FieldText(SummaData.Summa_szConc));
  }
}

}  // namespace vestra::report
