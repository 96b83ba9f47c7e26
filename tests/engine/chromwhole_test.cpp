// Whether a chromatogram's tail is whole or torn by a write-back cut off in
// the middle (the new protocol and tables behind the old header).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/chromstore/chromrecords.h"
#include "engine/chromstore/chromwhole.h"

namespace {

// Copies the string's bytes one for one, so the Cyrillic literals below reach the tail as their
// UTF-8 bytes.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ChromWhole, TornShapesAreToldFromWholeTails) {
  const std::string rtf = "{\\rtf1\\ansi {\\b Протокол \\{x\\}}\\par}";
  std::string cutAtLimit = "{\\rtf1 ";
  // An RTF opening padded with 'x' to exactly kChromMaxProtocol bytes, with no closing brace; it
  // must still count as whole.
  cutAtLimit.resize(static_cast<std::size_t>(kChromMaxProtocol), 'x');
  const std::vector<uint8_t> table = {0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xf1, 0x3f, 'M', 0};
  const struct {
    const char* what;
    // A first of "table" stands for the fixed table bytes; any other text becomes its own bytes,
    // and "" an empty section.
    std::string protocol, first;  // the protocol, the first section after it
    bool whole;
  } cases[] = {
      {"no protocol, a table", "", "table", true},
      {"a whole protocol, a table", rtf, "table", true},
      {"a whole protocol, padding behind it", rtf + std::string("\r\n\0 ", 4), "table", true},
      {"a protocol that is no RTF", "протокол без разметки", "table", true},
      {"nothing behind the protocol", rtf, "", true},
      {"the protocol cut at the most this system writes", cutAtLimit, "table", true},
      {"no protocol: the new protocol where the table begins", "", rtf, false},
      {"the old protocol shorter: the new one cut short", rtf.substr(0, rtf.size() - 6), "table", false},
      {"the old protocol longer: a table behind the new one", rtf + "\x9a\x99M", "table", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> protocol = Bytes(c.protocol), empty;
    const std::vector<uint8_t> first = c.first == "table" ? table : Bytes(c.first);
    vestra::ChromTail tail;
    tail.protocol = &protocol;
    // The sections after the protocol are an empty one, then the case's first, then the table; the
    // pointers stay valid through the check.
    tail.after = {&empty, &first, &table};
    EXPECT_EQ(vestra::ChromTailIsWhole(tail), c.whole);
  }
}

}  // namespace
