// The calculation protocol that an automatic run stores into its
// chromatograms, rendered from a completed result.
#pragma once

#include <string>

#include "common/calcreport.h"

namespace vestra {

// The protocol's RTF text, at most kChromMaxProtocol bytes (cut at a
// paragraph, groups closed).
std::string CalcProtocolRtf(const CalcResult& result);

}  // namespace vestra
