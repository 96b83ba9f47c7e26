// Helpers of the protocol tests: the document's lines as UTF-8 and a fixed
// clock for the title line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "engine/rtfdoc.h"

namespace protocol_test {

inline std::vector<std::string> Utf8Lines(const vestra::RtfDocument& doc) {
  std::vector<std::string> out;
  for (const auto& p : doc.Lines()) out.push_back(vestra::Cp1251ToUtf8(p.text));
  return out;
}

// Index of the first line equal to `text` (UTF-8), or -1.
inline int FindLine(const vestra::RtfDocument& doc, const std::string& text) {
  const auto lines = Utf8Lines(doc);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == text) return static_cast<int>(i);
  }
  return -1;
}

// Format of the byte at the start of the UTF-8 text `part` within line `index`.
inline vestra::RtfFormat FormatOf(const vestra::RtfDocument& doc, int index, const std::string& part) {
  const auto& p = doc.Lines().at(static_cast<std::size_t>(index));
  const std::size_t at = p.text.find(vestra::W(part));
  EXPECT_NE(at, std::string::npos) << part;
  return p.FormatAt(at == std::string::npos ? 0 : at);
}

template <std::size_t N>
inline void Set(char (&field)[N], const std::string& utf8) {
  vestra::SetFieldText(field, vestra::W(utf8));
}

inline double Day(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  vestra::DateTimeParts p;
  p.year = y; p.month = mo; p.day = d; p.hour = h; p.minute = mi; p.second = s;
  return vestra::EncodeDateTimeOrZero(p);
}

// Sets the system clock to 13.12.2026 10:20:30 for the life of the object.
struct FixedClock {
  FixedClock() { vestra::SetClockForTests([] { return Day(2026, 12, 13, 10, 20, 30); }); }
  ~FixedClock() { vestra::SetClockForTests({}); }
};

}  // namespace protocol_test
