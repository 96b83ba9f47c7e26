// The calibration control reports: GradReport (kind 1), with the
// chromatograms of the check, the calibration gas, the result table of the
// method's family, the verdict and the remarks; and StabGradReport (kind 7),
// the stability check of one chromatogram against the calibration gas. The
// fills read the request from the receive buffers.
#pragma once

#include <QString>
#include <memory>

#include "printer/reports/calcdata.h"
#include "printer/reports/printing.h"

namespace vestra::report {

// What the control reports share. The component dataset gets one record per
// received line, never more than the buffer holds (a negative count: none),
// and its rows take their values from SetCompLineVariables.
void InstallControlLines(Dataset* comps, int32_t count, Report& report);
// The print handler's common part: matrix mode and rich text for every
// object; the comment (Memo3), verdict (Memo24) and remarks (Memo12) memos
// show their received texts through variables, so brackets in them print as
// received and are never expanded.
void ShowControlTexts(Report& report, PrintSession& session, ReportObject& object, const QString& comment,
                      const QString& verdict, const QString& remarks);

// The template GradReport, loaded from the program's resources.
std::unique_ptr<Report> LoadGradReport(QString* error);

class GradReport {
 public:
  GradReport(Report& report, PrintSession& session);

  // Variables, record counts and the result block of the method; installs
  // the component dataset's handler and the before-print handler.
  void FillGradReport();
  void GradReportBeforePrint(ReportObject& object);

  const QString& AllResultText() const { return allResultText_; }
  const QString& RemarkText() const { return remarkText_; }

 private:
  Report& report_;
  PrintSession& session_;
  QString allResultText_;
  QString remarkText_;
};

// The template StabGradReport, loaded from the program's resources.
std::unique_ptr<Report> LoadStabGradReport(QString* error);

class StabGradReport {
 public:
  StabGradReport(Report& report, PrintSession& session);

  void FillStabGradReport();
  void StabGradReportBeforePrint(ReportObject& object);

  const QString& AllResultText() const { return allResultText_; }
  const QString& RemarkText() const { return remarkText_; }

 private:
  Report& report_;
  PrintSession& session_;
  QString allResultText_;
  QString remarkText_;
};

}  // namespace vestra::report
