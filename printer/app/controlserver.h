// The servers of the control reports: calibration control (kind 1).
#pragma once

#include "printer/app/reportservers.h"

namespace vestra {

bool ServeGradReport(PrintContext& context);

}  // namespace vestra
