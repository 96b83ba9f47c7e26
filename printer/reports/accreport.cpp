#include "printer/reports/accreport.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/reportlimits.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"
#include "printer/reports/reportpaths.h"

namespace vestra::report {

namespace {

constexpr uint8_t kAccuracyKind = 2;  // rk_ACCURACY; rk_CONTROL otherwise
constexpr uint8_t kMethod76 = 8, kMethod15152 = 9;

// The verdict and the remarks of a quality or acceptability header, shown as
// received: the verdict ends its line; the remarks are the range and
// no-data messages, then the reference-gas and calibration messages, each
// on a line of its own, and last the "not carried out" message.
template <typename Header>
void VerdictAndRemarks(const Header& h, QString& verdict, QString& remarks) {
  AppendMessage(verdict, FieldText(h.szResult), true);
  const QString texts[] = {FieldText(h.szMessage2[0]), FieldText(h.szMessage2[1]), FieldText(h.szMessage[0]),
                           FieldText(h.szMessage[1]), FieldText(h.szMessage[2])};
  for (std::size_t i = 0; i < std::size(texts); ++i) AppendMessage(remarks, texts[i], i + 1 < std::size(texts));
}

void SetHeading(Report& r, const char* name, const QString& text) {
  if (ReportObject* o = r.FindObject(QLatin1String(name))) o->text = text;
}

// Setters of one line's variables: texts as report literals, flag bytes as
// Booleans.
struct LineSetter {
  Report& report;
  void Text(const char* name, const QString& value) const { SetTextVariable(report, QLatin1String(name), value); }
  void Flag(const char* name, uint8_t value) const { report.SetValue(QLatin1String(name), Value::Boolean(value != 0)); }
};

// The fields that every line of a check has: the component, the values of
// the two analyses, the reference value and the divergence with its norm.
template <typename Line>
void SetCheckLineVariables(const LineSetter& set, const Line& l) {
  set.Text("szNameComp", FieldText(l.szNameComp));
  set.Text("szControlConc", FieldText(l.szControlConc));
  set.Text("szDivergence", FieldText(l.szDivergence));
  set.Text("szNormDivergence", FieldText(l.szNormDivergence));
  set.Flag("bFlag_NormDivergence", l.bFlag_NormDivergence);
  set.Text("szConcBegin1", FieldText(l.szConcBegin1));
  set.Text("szConcBegin2", FieldText(l.szConcBegin2));
}

// An acceptability line (both line sizes): the check's fields and the flags
// of the two analyses.
template <typename Line>
void SetAcceptabilityLineVariables(const LineSetter& set, const Line& l) {
  SetCheckLineVariables(set, l);
  set.Flag("bFlag_NormConc1", l.bFlag_NormConc1);
  set.Flag("bFlag_NormConc2", l.bFlag_NormConc2);
}

}  // namespace

void SetAccuracyLineVariables(Report& report, int r) {
  const INFORM_REPORT_ACCURACY_ONECOMP& l = AccuracyDataOneComp[std::clamp(r, 0, kReportMaxLines - 1)];
  const LineSetter set{report};
  SetCheckLineVariables(set, l);
  set.Text("szConc", FieldText(l.szConc));
  set.Flag("bFlag_NormConc", l.bFlag_NormConc);
  set.Flag("bFlag_NormControlConc", l.bFlag_NormControlConc);
}

void SetControlLineVariables(Report& report, int r) {
  r = std::clamp(r, 0, kAcceptabilityMaxLines - 1);
  const LineSetter set{report};
  if (PrintRequest.bMethod != kMethod76) {
    SetAcceptabilityLineVariables(set, ControlDataOneComp[r]);
    return;
  }
  const INFORM_REPORT_CONTROL_76_ONECOMP& l = ControlDataOneComp_76[r];
  SetAcceptabilityLineVariables(set, l);
  set.Flag("bFlag_NormControlConc", l.bFlag_NormControlConc);
  set.Text("szConcMiddle", FieldText(l.szConcMiddle));
  set.Text("szControlDivergence", FieldText(l.szControlDivergence));
  set.Text("szControlNormDivergence", FieldText(l.szControlNormDivergence));
  set.Flag("bFlag_ControlNormDivergence", l.bFlag_ControlNormDivergence);
}

std::unique_ptr<Report> LoadACCReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/ACCReport.vrt"), error);
}

void ACCReport::FillConditionLists() { report::FillConditionLists(report_, session_, conditions_); }

void ACCReport::FillAccuracyReport() {
  const uint8_t method = PrintRequest.bMethod;
  StartFill();
  oneMeasureMode_ = AccuracyData.bFlag_OneMeasure == 1 && method >= 3 && method <= 5;
  if (method == kMethod15152) {
    oneMeasureMode_ = true;
    SetDataSetOn(report_.FindDataset(QStringLiteral("SourceDataDataSet")), false);
  }
  if (PrintRequest.bReportKind == kAccuracyKind) {
    FillQuality();
  } else {
    FillAcceptability();
  }
  // With one analysis the second chromatogram row does not print.
  if (Band* second = report_.FindBand(QStringLiteral("MasterData3"))) second->visible = !oneMeasureMode_;
  report_.SetBeforePrint([this](ReportObject& o) { ACCReportBeforePrint(o); });
}

void ACCReport::FillQuality() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  const uint8_t method = PrintRequest.bMethod;
  SetDataSetOn(ds("ControlDataSet"), false);
  SetDataSetOn(ds("AccuracyDataSet"), true);
  SetDataSetOn(ds("ControlMI_01_11_76"), false);
  // The headline: trueness for the natural-gas methods, accuracy for
  // method 9 (in volume fractions), quality for the others.
  const bool trueness = method >= 3 && method <= 5;
  const bool accuracy = method == kMethod15152;
  SetDataSetOn(ds("AccuracyDataSet_Type1"), !trueness && !accuracy);
  SetDataSetOn(ds("AccuracyDataSet_Type2"), trueness);
  SetDataSetOn(ds("AccuracyDataSet_Type3"), accuracy);
  if (accuracy) {
    SetHeading(r, "CompHeaderMemo_2", QStringLiteral("Концентрация, обьемная доля %"));
    SetHeading(r, "CompHeaderMemo_3", QStringLiteral("Концентрация ПГС, обьемная доля %"));
  }
  VerdictAndRemarks(AccuracyData, allResultText_, remarkText_);
  SetControlHeaderVariables(r, AccuracyData, allResultText_, remarkText_);
  SetTextVariable(r, QStringLiteral("szNameFileGrad"), FieldText(AccuracyData.szNameFileGrad));
  SetChromFileVariables(r, AccuracyData, 2);
  InstallControlLines(r, AccuracyData.iCountComp);
}

void ACCReport::FillAcceptability() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  oneMeasureMode_ = false;
  SetDataSetOn(ds("ControlDataSet"), true);
  SetDataSetOn(ds("AccuracyDataSet"), false);
  SetDataSetOn(ds("ControlMI_01_11_76"), PrintRequest.bMethod == kMethod76);
  SetHeading(r, "ControlCompHeaderMemo_2", QStringLiteral("Концентрация 1, обьемная доля %"));
  SetHeading(r, "ControlCompHeaderMemo_3", QStringLiteral("Концентрация 2, обьемная доля %"));
  VerdictAndRemarks(ControlData, allResultText_, remarkText_);
  SetControlHeaderVariables(r, ControlData, allResultText_, remarkText_);
  SetChromFileVariables(r, ControlData, 2);
  InstallControlLines(r, ControlData.iCountComp, kAcceptabilityMaxLines);
}

// Received texts reach their memos through variables (ShowThroughVariable),
// so brackets in a comment, a place, the verdict or a message print as
// received.
void ACCReport::ACCReportBeforePrint(ReportObject& o) {
  ApplyMatrixMode(session_, o);
  InsertRichText(session_, o);
  const auto show = [&](const char* variable, const QString& text) { ShowThroughVariable(report_, o, variable, text); };
  const QString& n = o.name;
  if (ShowConditionLine(report_, o, conditions_, "ConditionValue", "ConditionLabel")) {
    // a condition line
  } else if (n == QLatin1String("Memo14")) {
    const QString comment = FieldText(PrintRequest.bReportKind == kAccuracyKind ? AccuracyData.szComment
                                                                                 : ControlData.szComment);
    show("CommentText", comment.trimmed() + GetXMLAddOn(session_, comment));
  } else if (n == QLatin1String("Memo17")) {
    show("AllResultText", allResultText_ + GetXMLAddOn(session_, allResultText_));
  } else if (n == QLatin1String("Memo1")) {
    show("RemarkText", remarkText_ + GetXMLAddOn(session_, remarkText_));
  }
  if (oneMeasureMode_) {
    if (n == QLatin1String("Memo41")) o.width = 150;
    if (n == QLatin1String("Memo43") || n == QLatin1String("Memo37")) o.visible = false;
  }
}

}  // namespace vestra::report
