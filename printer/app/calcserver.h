// The server of the calculation report (the protocol, kind 0, and the
// quality passport, kind 5) and the
// request options that report servers read from the request header.
#pragma once

#include "printer/app/reportservers.h"
#include "printer/reports/printing.h"

namespace vestra {

// The output choices of the request in PrintRequest and the printer set-up.
report::PrintOptions OptionsFromRequest(const PrintContext& context);

bool ServeCalcReport(PrintContext& context);

}  // namespace vestra
