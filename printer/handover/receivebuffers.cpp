/*
 * Defines the global receive buffers that the request reader fills and the report fills read. Each
 * is value-initialised with {} at start-up, and ClearReceiveBuffers returns every buffer and the
 * SummaDataRead flag to that all-zero state.
 */
#include "printer/handover/receivebuffers.h"

#include <cstring>

namespace vestra {

INFORM_PRINT_REQUEST PrintRequest{};
INFORM_PRINTER_DATA PrinterData{};
INFORM_LIBRARY LibraryData{};
INFORM_REPORT_CALC CalcData{};
INFORM_REPORT_CALC_59 CalcData_59{};
INFORM_REPORT_CALC_ONECOMP CalcDataOneComp[kReportMaxLines]{};
INFORM_REPORT_CALC_59_ONECOMP CalcDataOneComp_59[kReportMaxLines]{};
INFORM_REPORT_PARAM Param[kParamPairsMax]{};
INFORM_REPORT_PARAM_KCAL ParamKCAL[kParamPairsMax]{};
INFORM_REPORT_SUMMA SummaData{};
// Tells whether SummaData holds received data, because an all-zero SummaData cannot be told apart
// from one that was never sent.
bool SummaDataRead = false;
INFORM_REPORT_GRAD GradData{};
INFORM_REPORT_GRAD_ONECOMP GradDataOneComp[kReportMaxLines]{};
INFORM_REPORT_ACCURACY AccuracyData{};
INFORM_REPORT_ACCURACY_ONECOMP AccuracyDataOneComp[kReportMaxLines]{};
INFORM_REPORT_CONTROL ControlData{};
INFORM_REPORT_CONTROL_ONECOMP ControlDataOneComp[kAcceptabilityMaxLines]{};
INFORM_REPORT_CONTROL_76_ONECOMP ControlDataOneComp_76[kAcceptabilityMaxLines]{};
INFORM_REPORT_FIRSTGRAD FirstGradData{};
INFORM_REPORT_FIRSTGRAD_ONECOMP FirstGradDataOneComp[kReportMaxLines]{};
INFORM_REPORT_STABGRAD StabGradData{};
INFORM_REPORT_STABGRAD_ONECOMP StabGradDataOneComp[kReportMaxLines]{};
INFORM_ARCHIVE ArchiveData{};

namespace {
template <typename T>
void Zero(T& x) {
  // The parameter binds arrays by reference, so sizeof covers the whole array and one call clears
  // every line, such as all kReportMaxLines entries of CalcDataOneComp.
  std::memset(static_cast<void*>(&x), 0, sizeof x);
}
}  // namespace

void ClearReceiveBuffers() {
  Zero(PrintRequest);
  Zero(PrinterData);
  Zero(LibraryData);
  Zero(CalcData);
  Zero(CalcData_59);
  Zero(CalcDataOneComp);
  Zero(CalcDataOneComp_59);
  Zero(Param);
  Zero(ParamKCAL);
  Zero(SummaData);
  // The flag is a bool, not a record, so it is reset by assignment.
  SummaDataRead = false;
  Zero(GradData);
  Zero(GradDataOneComp);
  Zero(AccuracyData);
  Zero(AccuracyDataOneComp);
  Zero(ControlData);
  Zero(ControlDataOneComp);
  Zero(ControlDataOneComp_76);
  Zero(FirstGradData);
  Zero(FirstGradDataOneComp);
  Zero(StabGradData);
  Zero(StabGradDataOneComp);
  Zero(ArchiveData);
}

}  // namespace vestra
