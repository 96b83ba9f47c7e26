/*
 * Fills the receive buffers with a fixed quality-control request, so the report path can run
 * without the main program. It clears the buffers and writes a PrintRequest header of the current
 * version with preview on and the default printer. It then fills the AccuracyData header and three
 * component lines.
 */
#include "printer/handover/testprint.h"

#include <cstring>

#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra {

void FillTestPrintSample() {
  // Starting from cleared buffers means no field of an earlier request shows in the sample.
  ClearReceiveBuffers();
  PrintRequest.bVersion = kPrintRequestVersion;
  PrintRequest.bMethod = static_cast<uint8_t>(TMethodType::mt_15152);
  PrintRequest.bReportKind = static_cast<uint8_t>(TReportKind::rk_ACCURACY);
  PrintRequest.bPreview = 1;
  PrinterData.iPrinterIndex = kPrinterIndexDefault;

  INFORM_REPORT_ACCURACY& h = AccuracyData;
  SetFieldText(h.szVersionProgram, GetVersionText());
  h.bMethodCode = PrintRequest.bMethod;
  SetFieldText(h.szNameFileChrom[0], W("/var/lib/vestra/Проба1.chr"));
  SetFieldText(h.szNameFileChrom[1], W("/var/lib/vestra/Проба2.chr"));
  SetFieldText(h.szComment, W("Пробная печать"));
  SetFieldText(h.szNameFileGrad, W("/var/lib/vestra/ГСО.grd"));
  // Each of the three message slots gets the method's sentence for that slot followed by " Acc1".
  for (int slot = 0; slot < 3; ++slot)
    SetFieldText(h.szMessage[slot], W(std::string(AccuracyMessageSentence(TMethodType::mt_15152, slot))) + " Acc1");
  // This count matches the three lines filled in the loop below.
  h.iCountComp = 3;
  h.bFlag_Correct = 1;
  SetFieldText(h.szResult, W(std::string(AccuracyVerdict(TMethodType::mt_15152, true))));
  SetFieldText(h.szNameMan, W("Оператор"));
  SetFieldText(h.szChromComment, W("Проба: пробная печать"));
  SetFieldText(h.szPlace, W("Место отбора: лаборатория"));

  const char* names[3] = {"Acc1", "Acc2", "Acc3"};
  // Per line, the six columns go in order to begin 1, begin 2, result, control, divergence and
  // norm. The decimal commas stay as text.
  const char* values[3][6] = {{"1,23", "1,25", "1,24", "1,20", "1,6", "2,0"},
                              {"0,456", "0,462", "0,459", "0,450", "1,3", "1,5"},
                              {"12,5", "12,9", "12,7", "12,0", "3,2", "2,5"}};
  for (int i = 0; i < 3; ++i) {
    INFORM_REPORT_ACCURACY_ONECOMP& l = AccuracyDataOneComp[i];
    SetFieldText(l.szNameComp, names[i]);
    SetFieldText(l.szConcBegin1, values[i][0]);
    SetFieldText(l.szConcBegin2, values[i][1]);
    SetFieldText(l.szConc, values[i][2]);
    SetFieldText(l.szControlConc, values[i][3]);
    SetFieldText(l.szDivergence, values[i][4]);
    SetFieldText(l.szNormDivergence, values[i][5]);
    l.bFlag_NormDivergence = i == 2 ? 1 : 0;  // the third line is out of its norm
  }
}

}  // namespace vestra
