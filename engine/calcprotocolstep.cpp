#include "engine/calcprotocolstep.h"

#include "common/fixedtext.h"
#include "engine/chromrecords.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"

namespace vestra {

std::string CalcProtocolRtf(const CalcResult& result) {
  // Until the full calculation protocol is available: the protocol's title
  // and method lines.
  RtfDocument doc;
  ProtocolStart(doc, "CorvanixVestra " + FieldText(result.header.szVersionProgram));
  doc.AddLine(MethodLine(result.header.bMethodCode));
  return doc.ToRtf(static_cast<std::size_t>(kChromMaxProtocol));
}

}  // namespace vestra
