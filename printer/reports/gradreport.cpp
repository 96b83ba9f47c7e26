#include "printer/reports/gradreport.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/reportlimits.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra::report {

namespace {

bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

// The result blocks, one per family of methods.
const char* const kResultDatasets[] = {"GradAllVariant",         "Grad_TypeRGasProm59_2010_DataSet",
                                       "Grad_Type_MZUV_DataSet", "GradFr_14306_DataSet",
                                       "Grad_MI_01_11_76_DataSet", "GradFr_15152_DataSet"};

}  // namespace

void InstallControlLines(Dataset* comps, int32_t count, Report& report) {
  if (!comps) return;
  comps->recordCount = std::clamp(static_cast<int>(count), 0, kReportMaxLines);
  const auto onMove = [&report](Dataset& d) { SetCompLineVariables(report, d.recNo, nullptr); };
  comps->onFirst = onMove;
  comps->onNext = onMove;
  comps->onPrior = onMove;
}

// A received text reaches its memo through a variable: the memo's own text
// is expanded, a variable's value is not, so brackets in the text print as
// received, line breaks kept.
void ShowControlTexts(Report& report, PrintSession& session, ReportObject& o, const QString& comment,
                      const QString& verdict, const QString& remarks) {
  ApplyMatrixMode(session, o);
  InsertRichText(session, o);
  const auto show = [&](const char* variable, const QString& text) {
    report.SetValue(QLatin1String(variable), Value::Text(text));
    o.text = QLatin1Char('[') + QLatin1String(variable) + QLatin1Char(']');
  };
  const QString& n = o.name;
  if (n == QLatin1String("Memo3")) {
    show("CommentText", comment.trimmed() + GetXMLAddOn(session, comment));
  } else if (n == QLatin1String("Memo24")) {
    show("AllResultText", verdict + GetXMLAddOn(session, verdict));
  } else if (n == QLatin1String("Memo12")) {
    show("RemarkText", remarks + GetXMLAddOn(session, remarks));
  }
}

std::unique_ptr<Report> LoadGradReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/GradReport.vrt"), error);
}

GradReport::GradReport(Report& report, PrintSession& session) : report_(report), session_(session) {}

void GradReport::FillGradReport() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  const uint8_t method = PrintRequest.bMethod;

  allResultText_.clear();
  remarkText_.clear();
  r.SetVariable(QStringLiteral("ZUV"), QString::fromStdString(QuoteReportText(GetMethodShortName())));
  SetTextVariable(r, QStringLiteral("szNameFileGrad"), FieldText(GradData.szNameFileGrad));

  // The chromatogram rows 2 and 3, the calibration gas line and the result
  // block of the method's family.
  const char* result = "GradAllVariant";
  bool threeChrom = true, gradMix = false;
  switch (method) {
    case 2:
      gradMix = true;
      result = "Grad_TypeRGasProm59_2010_DataSet";
      break;
    case 3:
    case 4:
    case 5:
      gradMix = true;
      result = "Grad_Type_MZUV_DataSet";
      break;
    case 7:
      result = "GradFr_14306_DataSet";
      break;
    case 8:
      result = "Grad_MI_01_11_76_DataSet";
      break;
    case 9:
      gradMix = true;
      result = "GradFr_15152_DataSet";
      break;
    default:  // 0, 1, 6 and any other value
      threeChrom = false;
      break;
  }
  for (const char* name : kResultDatasets) SetDataSetOn(ds(name), std::string_view(name) == result);
  SetDataSetOn(ds("Grad_3Chrom_DataSet"), threeChrom);
  SetDataSetOn(ds("Grad_GradMix"), gradMix);

  SetTextVariable(r, QStringLiteral("NameGrad"),
                  method == 5 ? QStringLiteral("Государственный стандарт. образец")
                              : QStringLiteral("Поверочная газовая смесь"));

  // The verdict and the remarks, shown as received.
  const QString verdict = FieldText(GradData.szResult);
  if (!Blank(verdict)) allResultText_ = verdict + QStringLiteral("\r\n");
  for (const auto& message : GradData.szMessage) {
    const QString t = FieldText(message);
    if (!Blank(t)) remarkText_ += t + QStringLiteral("\r\n");
  }
  SetDataSetOn(ds("RemarkDataSet"), !Blank(remarkText_));
  SetDataSetOn(ds("AllResultDataSet"), !Blank(allResultText_));
  SetDataSetOn(ds("CommentDataSet"), !Blank(FieldText(GradData.szComment)));

  InstallControlLines(ds("CalcGostCompCalcDataSet"), GradData.iCountComp, report_);

  SetTextVariable(r, QStringLiteral("szVersionProgram"), FieldText(GradData.szVersionProgram));
  r.SetValue(QStringLiteral("bFlag_Correct"), Value::Boolean(GradData.bFlag_Correct != 0));
  SetTextVariable(r, QStringLiteral("szNameMan"), FieldText(GradData.szNameMan));
  SetTextVariable(r, QStringLiteral("ChromPath"), PathFolder(FieldText(GradData.szNameFileChrom[0])));
  for (int i = 0; i < 3; ++i) {
    const QString base = QStringLiteral("szNameFileChrom") + QString::number(i + 1);
    const double when = GradData.dtDateTimeChrom[i];
    SetTextVariable(r, base, PathFileName(FieldText(GradData.szNameFileChrom[i])));
    SetTextVariable(r, base + QStringLiteral("Date"), QString::fromStdString(FormatShortDate(when)));
    SetTextVariable(r, base + QStringLiteral("Time"), QString::fromStdString(FormatLongTime(when)));
  }
  r.SetBeforePrint([this](ReportObject& o) { GradReportBeforePrint(o); });
}

void GradReport::GradReportBeforePrint(ReportObject& o) {
  ShowControlTexts(report_, session_, o, FieldText(GradData.szComment), allResultText_, remarkText_);
}

std::unique_ptr<Report> LoadStabGradReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/StabGradReport.vrt"), error);
}

StabGradReport::StabGradReport(Report& report, PrintSession& session) : report_(report), session_(session) {}

void StabGradReport::FillStabGradReport() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  allResultText_.clear();
  remarkText_.clear();
  r.SetVariable(QStringLiteral("ZUV"), QString::fromStdString(QuoteReportText(GetMethodShortName())));

  // The verdict alone; the remarks, each but the last on a line of its own.
  const QString verdict = FieldText(StabGradData.szResult);
  if (!Blank(verdict)) allResultText_ = verdict;
  for (int i = 0; i < 3; ++i) {
    const QString t = FieldText(StabGradData.szMessage[i]);
    if (Blank(t)) continue;
    remarkText_ += t;
    if (i < 2) remarkText_ += QStringLiteral("\r\n");
  }
  SetDataSetOn(ds("AllResultDataSet"), !Blank(allResultText_));
  SetDataSetOn(ds("RemarkDataSet"), !Blank(remarkText_));
  SetDataSetOn(ds("CommentDataSet"), !Blank(FieldText(StabGradData.szComment)));
  InstallControlLines(ds("CalcGostCompCalcDataSet"), StabGradData.iCountComp, report_);

  SetTextVariable(r, QStringLiteral("szVersionProgram"), FieldText(StabGradData.szVersionProgram));
  r.SetValue(QStringLiteral("bFlag_Control"), Value::Boolean(StabGradData.bFlag_Correct != 0));
  SetTextVariable(r, QStringLiteral("szNameMan"), FieldText(StabGradData.szNameMan));
  const QString chrom = FieldText(StabGradData.szNameFileChrom);
  SetTextVariable(r, QStringLiteral("ChromPath"), PathFolder(chrom));
  SetTextVariable(r, QStringLiteral("szNameFileChrom"), PathFileName(chrom));
  SetTextVariable(r, QStringLiteral("szNameFileGrad"), PathFileName(FieldText(StabGradData.szNameFileGrad)));
  const double when = StabGradData.dtDateTimeChrom;
  SetTextVariable(r, QStringLiteral("dtDate"), QString::fromStdString(FormatShortDate(when)));
  SetTextVariable(r, QStringLiteral("dtTime"), QString::fromStdString(FormatLongTime(when)));
  r.SetBeforePrint([this](ReportObject& o) { StabGradReportBeforePrint(o); });
}

void StabGradReport::StabGradReportBeforePrint(ReportObject& o) {
  ShowControlTexts(report_, session_, o, FieldText(StabGradData.szComment), allResultText_, remarkText_);
}

}  // namespace vestra::report
