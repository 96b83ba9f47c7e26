// The report of measurement quality control (kind 2) and of acceptability
// control (kind 3), ACCReport: the headline of the check, the chromatograms,
// the condition lines, the source data, the result table of the check (for
// method 8's acceptability also the table of mean values against the
// reference gas), the verdict and the remarks. The fill reads the request
// from the receive buffers.
#pragma once

#include <QString>
#include <memory>

#include "printer/reports/controlfill.h"

namespace vestra::report {

// The template ACCReport, loaded from the program's resources.
std::unique_ptr<Report> LoadACCReport(QString* error);

// The line variables of the component dataset's record `r` (clamped to the
// line buffer), as SetCompLineVariables dispatches them: quality control
// (kind 2) and acceptability control (kind 3; method 8 from its 150-byte
// lines with the mean and the range against the reference gas).
void SetAccuracyLineVariables(Report& report, int r);
void SetControlLineVariables(Report& report, int r);

class ACCReport : public ControlReportFill {
 public:
  using ControlReportFill::ControlReportFill;

  // Condition lines of the request (before FillAccuracyReport).
  void FillConditionLists();
  // Variables, record counts, headline and headings by kind and method;
  // installs the component dataset's handler and the before-print handler.
  void FillAccuracyReport();
  void ACCReportBeforePrint(ReportObject& object);

  bool OneMeasureMode() const { return oneMeasureMode_; }
  const ConditionLists& Conditions() const { return conditions_; }

 private:
  void FillQuality();
  void FillAcceptability();

  ConditionLists conditions_;
  bool oneMeasureMode_ = false;
};

}  // namespace vestra::report
