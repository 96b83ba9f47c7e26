// The server of the calculation report (the protocol, kind 0, and the
// quality passport, kind 5).
#pragma once

#include "printer/app/reportservers.h"

namespace vestra {

bool ServeCalcReport(PrintContext& context);

}  // namespace vestra
