// The result lists of the control procedures: one list item per result line
// (the component's name and its cells joined by "; ") with the line's
// out-of-norm flags; a line the library left without a name takes it from
// the first analysis record and is rewritten in the output stream.
#pragma once

#include "common/controlreport.h"

namespace vestra {

void ShowGradLines(const GradResult& r);
void ShowAccuracyLines(const AccuracyResult& r);
void ShowCorrectLines(const ControlCorrectResult& r);
void ShowFirstGradLines(FirstGradResult& r);
void ShowStabGradLines(StabGradResult& r);

}  // namespace vestra
