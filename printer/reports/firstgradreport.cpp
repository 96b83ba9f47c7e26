#include "printer/reports/firstgradreport.h"

#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra::report {

namespace {

constexpr int kVolumeMethod = 9;  // three chromatograms, the mean-area table
constexpr int kRowsVolume = 3;
constexpr int kRowsNaturalGas = 10;
constexpr int kMessages = 5;

}  // namespace

std::unique_ptr<Report> LoadFirstGradReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/FirstGradReport.vrt"), error);
}

void FirstGradReport::FillFirstGradReport() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  const uint8_t method = PrintRequest.bMethod;

  StartFill();
  SetTextVariable(r, QStringLiteral("szNameFileGrad1"), FieldText(FirstGradData.szNameFileGrad1));
  SetTextVariable(r, QStringLiteral("szNameFileGrad2"), FieldText(FirstGradData.szNameFileGrad2));

  // Ten chromatogram rows and the table pair, or three rows and the mean
  // areas of the volume method.
  const bool volume = method == kVolumeMethod;
  if (Dataset* chroms = ds("ChromListDataSet")) {
    chroms->recordCount = volume ? kRowsVolume : kRowsNaturalGas;
    const auto onMove = [this](Dataset& d) { ChromListDataSetFirst(report_, d); };
    chroms->onFirst = onMove;
    chroms->onNext = onMove;
    chroms->onPrior = onMove;
  }
  SetDataSetOn(ds("GradAllVariant"), !volume);
  SetDataSetOn(ds("GradFr_15152_DataSet"), volume);

  // The verdict and the remarks, shown as received; the last message ends
  // without a line break.
  AppendMessage(allResultText_, FieldText(FirstGradData.szResult), true);
  for (int i = 0; i < kMessages; ++i) {
    AppendMessage(remarkText_, FieldText(FirstGradData.szMessage[i]), i < kMessages - 1);
  }
  SetControlHeaderVariables(r, FirstGradData, allResultText_, remarkText_);
  InstallControlLines(r, FirstGradData.iCountComp);
  // The list rows set their own file names (ChromListDataSetFirst).
  SetChromFileVariables(r, FirstGradData, 0);
  // The template's own calibration gas label, but for the method of the
  // certified reference material.
  if (method == 5) SetTextVariable(r, QStringLiteral("NameGrad"), QStringLiteral("Государственный стандарт. образец"));
  r.SetBeforePrint([this](ReportObject& o) { FirstGradReportBeforePrint(o); });
}

void FirstGradReport::FirstGradReportBeforePrint(ReportObject& o) {
  ShowControlTexts(report_, session_, o, FieldText(FirstGradData.szComment), allResultText_, remarkText_);
}

}  // namespace vestra::report
