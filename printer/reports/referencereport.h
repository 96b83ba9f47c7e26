// The reference-data report: the component reference table with formulas,
// the laboratory's synonyms, molar masses and, in the long form, the
// compressibility and summation factors and the molar calorific values at
// the reference temperatures. The long form prints for methods 0 to 8, the
// numbered short list for method 9.
#pragma once

#include <QString>
#include <array>
#include <memory>

#include "common/compprop.h"
#include "printer/reports/printing.h"

namespace vestra::report {

// What the fill routine needs of a reference-data request; the hand-over
// reader fills it from the received payload.
struct PropertyReportInput {
  char versionProgram[21] = {};     // Windows-1251, at most 20 characters are read
  int32_t countComp = 0;            // records of the component list (cut to 0..62)
  std::array<TYPE_COMP_PROPERTY, 62> comps{};
  std::array<std::array<char, 25>, 62> synonyms{};  // Windows-1251, zero-padded
  int method = 0;                   // the request's method (0..9)
};

// The template CompPropertyReport, loaded from the program's resources.
std::unique_ptr<Report> LoadCompPropertyReport(QString* error);

// The fill routine and its handlers, bound to one report and one request.
class PropertyReport {
 public:
  PropertyReport(Report& report, PrintSession& session, const PropertyReportInput& input);

  // Version text, record count, long or short form; installs the dataset
  // handlers and the before-print handler.
  void FillPropertyReport();
  // Sets the component variables of the list's current record.
  void SetPropertyCompVariables();
  void PropertyCompListDataSetFirst(Dataset& ds);
  void PropertyCompListDataSetNext(Dataset& ds);
  void PropertyCompListDataSetPrior(Dataset& ds);
  void CompPropertyReportBeforePrint(ReportObject& object);

 private:
  Report& report_;
  PrintSession& session_;
  const PropertyReportInput input_;  // a copy: the handlers run later, during preparation
  Dataset* list_ = nullptr;
};

}  // namespace vestra::report
