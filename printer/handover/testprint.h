// The sample request of the fallback window's test print: a quality-control
// report of method 9 with three lines "Acc1", "Acc2", "Acc3", a negative
// verdict and sample message texts, put into PrintRequest and the
// quality-control receive buffers.
#pragma once

namespace vestra {

void FillTestPrintSample();

}  // namespace vestra
