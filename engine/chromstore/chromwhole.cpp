#include "engine/chromstore/chromwhole.h"

#include <string_view>

#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromrecords.h"

namespace vestra {

namespace {

constexpr std::string_view kRtfStart = "{\\rtf";

bool StartsWithRtf(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= kRtfStart.size() &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()), kRtfStart.size()) == kRtfStart;
}

bool IsPadding(uint8_t c) { return c == 0 || c == ' ' || c == '\r' || c == '\n'; }

// Whether the RTF document `p` closes its outer group and only padding
// follows: braces escaped by a backslash do not count.
bool RtfDocumentIsWhole(const std::vector<uint8_t>& p) {
  int depth = 0;
  std::size_t i = 0;
  for (; i < p.size(); ++i) {
    const uint8_t c = p[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      break;
    }
  }
  if (i >= p.size()) return false;  // cut short
  for (++i; i < p.size(); ++i)
    if (!IsPadding(p[i])) return false;
  return true;
}

}  // namespace

bool ChromTailIsWhole(const ChromTail& tail) {
  // A protocol of exactly the most this system writes may have been cut
  // there without closing its groups (as earlier programs stored a longer
  // one): that is no sign of a torn file.
  const std::vector<uint8_t>* p = tail.protocol;
  if (p != nullptr && p->size() != static_cast<std::size_t>(kChromMaxProtocol) && StartsWithRtf(*p) &&
      !RtfDocumentIsWhole(*p))
    return false;
  for (const std::vector<uint8_t>* section : tail.after) {
    if (section == nullptr || section->empty()) continue;
    return !StartsWithRtf(*section);
  }
  return true;
}

bool ChromImageIsWhole(const TChromFile& file) {
  if (!file.IsOpen()) return false;
  ChromTail tail;
  tail.protocol = &file.Protocol();
  tail.after = {&file.DetectorTables(), &file.CompTable(), &file.GroupTable(), &file.ExtraTable(),
                &file.LastTable()};
  return ChromTailIsWhole(tail);
}

}  // namespace vestra
