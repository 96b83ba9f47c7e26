/*
 * Fills the two calibration control reports from the receive buffers. FillGradReport reads the
 * method from PrintRequest.bMethod and uses it to pick the result block, the three-chromatogram
 * rows and the calibration gas line. It then builds the verdict and remarks and passes the header
 * to the shared control helpers. FillStabGradReport does the same for a single chromatogram and
 * sets its own date and time variables. Each fill ends by installing a before-print handler that
 * shows the comment, verdict and remarks through ShowControlTexts.
 */
#include "printer/reports/gradreport.h"

#include "common/datetime.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra::report {

namespace {

// The result blocks, one per family of methods.
const char* const kResultDatasets[] = {"GradAllVariant",         "Grad_TypeRGasProm59_2010_DataSet",
                                       "Grad_Type_MZUV_DataSet", "GradFr_14306_DataSet",
                                       "Grad_MI_01_11_76_DataSet", "GradFr_15152_DataSet"};

}  // namespace

std::unique_ptr<Report> LoadGradReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/GradReport.vrt"), error);
}

void GradReport::FillGradReport() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  const uint8_t method = PrintRequest.bMethod;

  StartFill();
  SetTextVariable(r, QStringLiteral("szNameFileGrad"), FieldText(GradData.szNameFileGrad));

  // The chromatogram rows 2 and 3, the calibration gas line and the result
  // block of the method's family.
  const char* result = "GradAllVariant";
  // Only the default branch clears threeChrom; gradMix is set for methods 2 to 5 and 9.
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
  // Every result block is switched off except the chosen one, matched by content; for example,
  // method 4 leaves only Grad_Type_MZUV_DataSet on. A block that the template lacks is skipped.
  for (const char* name : kResultDatasets) SetDataSetOn(ds(name), std::string_view(name) == result);
  SetDataSetOn(ds("Grad_3Chrom_DataSet"), threeChrom);
  SetDataSetOn(ds("Grad_GradMix"), gradMix);

  // Method 5 gets the certified reference material label; every other method gets the calibration
  // gas mixture label.
  SetTextVariable(r, QStringLiteral("NameGrad"),
                  method == 5 ? QStringLiteral("Государственный стандарт. образец")
                              : QStringLiteral("Поверочная газовая смесь"));

  // The verdict and the remarks, shown as received, each ending its line.
  AppendMessage(allResultText_, FieldText(GradData.szResult), true);
  // Every entry of szMessage is appended, each with a line break, so the remarks end in a break.
  for (const auto& message : GradData.szMessage) AppendMessage(remarkText_, FieldText(message), true);
  SetControlHeaderVariables(r, GradData, allResultText_, remarkText_);
  InstallControlLines(r, GradData.iCountComp);
  // Sets the file name, date and time variables for chromatograms 1 to 3, read from the header's
  // first three entries.
  SetChromFileVariables(r, GradData, 3);
  r.SetBeforePrint([this](ReportObject& o) { GradReportBeforePrint(o); });
}

// Runs once per printed object, and the comment is read from GradData at that moment rather than
// saved during the fill.
void GradReport::GradReportBeforePrint(ReportObject& o) {
  ShowControlTexts(report_, session_, o, FieldText(GradData.szComment), allResultText_, remarkText_);
}

std::unique_ptr<Report> LoadStabGradReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/StabGradReport.vrt"), error);
}

void StabGradReport::FillStabGradReport() {
  Report& r = report_;
  StartFill();

  // The verdict alone; the remarks, each but the last on a line of its own.
  AppendMessage(allResultText_, FieldText(StabGradData.szResult), false);
  // The condition i < 2 puts a break after the first two remarks only, so the third closes the
  // text without one.
  for (int i = 0; i < 3; ++i) AppendMessage(remarkText_, FieldText(StabGradData.szMessage[i]), i < 2);
  // The flag's value still comes from the header's bFlag_Correct field but is published under the
  // name bFlag_Control.
  SetControlHeaderVariables(r, StabGradData, allResultText_, remarkText_, "bFlag_Control");
  InstallControlLines(r, StabGradData.iCountComp);

  // The single chromatogram path is split into its folder and its file name; for the calibration
  // file only the name is shown.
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
