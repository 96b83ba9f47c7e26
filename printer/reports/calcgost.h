// The calculation report CalcGost: the protocol page of a calculation
// (kind 0) and the pages that a quality passport (kind 5) shares with it.
// The fill reads the request from the receive buffers.
#pragma once

#include <QString>
#include <array>
#include <memory>

#include "common/calcreport.h"
#include "common/reportlimits.h"
#include "printer/reports/calcdata.h"
#include "printer/reports/printing.h"

namespace vestra::report {

// The template CalcGost, loaded from the program's resources.
std::unique_ptr<Report> LoadCalcGostReport(QString* error);

class CalcGostReport {
 public:
  CalcGostReport(Report& report, PrintSession& session);

  // Condition lines of the request (before FillGostReport).
  void FillConditionLists();
  // Variables, record counts, layout by method and pages by kind; installs
  // the dataset handlers and the before-print handler.
  void FillGostReport();
  void CalcGostBeforePrint(ReportObject& object);
  void ChromListDataSetFirst(Dataset& ds);
  void CalcGostCompCalcDataSetFirst(Dataset& ds);

  // Collapses the table row of that name (height 0, no automatic height);
  // nothing when the template lacks it.
  void CollapseTableRow(const QString& name);
  // Collapses the fixed rows of the special components that are absent and
  // numbers the water and hydrogen-sulfide rows after the component lines.
  void HidePassportRows();

  bool OneMeasureMode() const { return oneMeasureMode_; }
  int PasportLineCount() const { return pasportCount_; }
  const INFORM_REPORT_CALC_ONECOMP& PasportLine(int i) const { return pasportDataOneComp_[size_t(i)]; }
  const QString& AllResultText() const { return allResultText_; }
  const ConditionLists& Conditions() const { return conditions_; }

 private:
  void LayoutByMethod();
  void ShowPages();
  void PassportHeadings();
  void PassportMethodAndPages();
  void PassportRows();
  void PassportHeader();

  Report& report_;
  PrintSession& session_;
  ConditionLists conditions_;
  QString allResultText_;
  bool oneMeasureMode_ = false;
  // The passport's own line list (a passport of the types that use it).
  std::array<INFORM_REPORT_CALC_ONECOMP, kReportMaxLines> pasportDataOneComp_{};
  int pasportCount_ = 0;
};

}  // namespace vestra::report
