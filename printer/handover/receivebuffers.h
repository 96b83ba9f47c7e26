// The receive buffers of the printing program: one packed record of each
// kind, filled from the request by the request reader and read by the
// report fills and the workbook writers. Line buffers have a fixed capacity
// (62 lines; acceptability control 100). After a request has been read, the
// iCountComp of each header received holds the number of lines actually in
// its buffer (the sent count, cut to the capacity), so a fill never reads
// past a buffer.
#pragma once

#include <cstdint>

#include "common/archiverecord.h"
#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/printrequest.h"
#include "common/reportlimits.h"

namespace vestra {

constexpr int kParamPairsMax = 3;  // method 7: values at 0, 15 and 20 °C

extern INFORM_PRINT_REQUEST PrintRequest;
extern INFORM_PRINTER_DATA PrinterData;
extern INFORM_LIBRARY LibraryData;

extern INFORM_REPORT_CALC CalcData;
extern INFORM_REPORT_CALC_59 CalcData_59;                           // method 2
extern INFORM_REPORT_CALC_ONECOMP CalcDataOneComp[kReportMaxLines];
extern INFORM_REPORT_CALC_59_ONECOMP CalcDataOneComp_59[kReportMaxLines];  // method 2
extern INFORM_REPORT_PARAM Param[kParamPairsMax];                   // method 7: three, else [0]
extern INFORM_REPORT_PARAM_KCAL ParamKCAL[kParamPairsMax];
extern INFORM_REPORT_SUMMA SummaData;                               // method 7, when sent
extern bool SummaDataRead;                                          // SummaData was filled

extern INFORM_REPORT_GRAD GradData;
extern INFORM_REPORT_GRAD_ONECOMP GradDataOneComp[kReportMaxLines];
extern INFORM_REPORT_ACCURACY AccuracyData;
extern INFORM_REPORT_ACCURACY_ONECOMP AccuracyDataOneComp[kReportMaxLines];
extern INFORM_REPORT_CONTROL ControlData;
extern INFORM_REPORT_CONTROL_ONECOMP ControlDataOneComp[kAcceptabilityMaxLines];
extern INFORM_REPORT_CONTROL_76_ONECOMP ControlDataOneComp_76[kAcceptabilityMaxLines];  // method 8
extern INFORM_REPORT_FIRSTGRAD FirstGradData;
extern INFORM_REPORT_FIRSTGRAD_ONECOMP FirstGradDataOneComp[kReportMaxLines];
extern INFORM_REPORT_STABGRAD StabGradData;
extern INFORM_REPORT_STABGRAD_ONECOMP StabGradDataOneComp[kReportMaxLines];
extern INFORM_ARCHIVE ArchiveData;

// Zeroes every buffer (the state of a fresh process).
void ClearReceiveBuffers();

}  // namespace vestra
