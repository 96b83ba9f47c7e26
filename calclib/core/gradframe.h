// What the calibration-control routines share inside the core: the message
// texts of a method's six slots, the finished header, the cells without a
// value, and the routines of МИ 01.11.76 and МИ ФР.1.31.2013.15152.
#pragma once

#include <vector>

#include "calclib/core/libframe.h"
#include "common/controlreport.h"
#include "common/fixedtext.h"
#include "common/resultcells.h"
#include "common/workrecord.h"

namespace vestra {

// Writes " -" into every listed 15-byte cell.
template <typename... Cells>
void SetNoValue(Cells&... cells) {
  (SetFieldText(cells, kNoValueText), ...);
}

// The six message texts of INFORM_REPORT_GRAD for a writing method code.
std::vector<MessageText> GradSlotTexts(TMethodType code);

// Stores the six texts and the verdict into the header and writes it over
// the placeholder at offset 0.
void FinishGradHeader(MemoryStream& out, INFORM_REPORT_GRAD& header,
                      const std::vector<MessageText>& slots, bool negative);

// Code 8: one calibration coefficient common to the three analyses.
void GradCommonCoefficient(TYPE_DATA_ALL_DLL& work, TMethodType code);
// Code 9: a straight line through the origin fitted over the three analyses.
void GradFittedLine(TYPE_DATA_ALL_DLL& work, TMethodType code);

}  // namespace vestra
