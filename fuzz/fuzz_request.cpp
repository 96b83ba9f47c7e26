// One request of the hand-over as the printing program reads it from shared
// memory, then what the table writer takes of the receive buffers.
#include <cstddef>
#include <cstdint>

#include "printer/app/tableinput.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/requestreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vestra::ClearReceiveBuffers();
  if (vestra::ReadRequest(data, size) != vestra::RequestStatus::Ready) return 0;
  if (vestra::KindHasProtocol(vestra::PrintRequest.bReportKind)) vestra::ExcelInputFromBuffers();
  vestra::RequestIsUnattended();
  return 0;
}
