// The calibration control reports: GradReport (kind 1), with the
// chromatograms of the check, the calibration gas, the result table of the
// method's family, the verdict and the remarks; and StabGradReport (kind 7),
// the stability check of one chromatogram against the calibration gas. The
// fills read the request from the receive buffers.
#pragma once

#include <QString>
#include <memory>

#include "printer/reports/controlfill.h"

namespace vestra::report {

// The template GradReport, loaded from the program's resources.
std::unique_ptr<Report> LoadGradReport(QString* error);

class GradReport : public ControlReportFill {
 public:
  using ControlReportFill::ControlReportFill;

  // Variables, record counts and the result block of the method; installs
  // the component dataset's handler and the before-print handler.
  void FillGradReport();
  void GradReportBeforePrint(ReportObject& object);
};

// The template StabGradReport, loaded from the program's resources.
std::unique_ptr<Report> LoadStabGradReport(QString* error);

class StabGradReport : public ControlReportFill {
 public:
  using ControlReportFill::ControlReportFill;

  void FillStabGradReport();
  void StabGradReportBeforePrint(ReportObject& object);
};

}  // namespace vestra::report
