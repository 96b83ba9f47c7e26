// The servers of the control reports: calibration control (kind 1), first
// calibration control (kind 6), calibration stability control (kind 7), and
// measurement quality and acceptability control (kinds 2 and 3).
#pragma once

#include "printer/app/reportservers.h"

namespace vestra {

bool ServeGradReport(PrintContext& context);
bool ServeStabGradReport(PrintContext& context);
bool ServeAccReport(PrintContext& context);
bool ServeFirstGradReport(PrintContext& context);

}  // namespace vestra
