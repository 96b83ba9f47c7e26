// The first calibration control report, FirstGradReport (kind 6): up to ten
// calibration chromatograms of the two calibration gases, the tables of
// relative deviations of the natural-gas methods or, for the volume method,
// the mean areas of three chromatograms; the verdict and the remarks. The
// fill reads the request from the receive buffers.
#pragma once

#include <QString>
#include <memory>

#include "printer/reports/controlfill.h"

namespace vestra::report {

// The template FirstGradReport, loaded from the program's resources.
std::unique_ptr<Report> LoadFirstGradReport(QString* error);

class FirstGradReport : public ControlReportFill {
 public:
  using ControlReportFill::ControlReportFill;

  // Variables, record counts and the result block of the method; installs
  // the handlers of the chromatogram list and the component dataset and the
  // before-print handler.
  void FillFirstGradReport();
  void FirstGradReportBeforePrint(ReportObject& object);
};

}  // namespace vestra::report
