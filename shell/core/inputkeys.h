// The character sets that the key filters of numeric edit boxes accept.
// Backspace is character 8.
#pragma once

#include <string_view>

namespace vestra {

struct InputKeySet {
  std::string_view chars;
  bool Contains(char c) const { return chars.find(c) != std::string_view::npos; }
};

inline constexpr InputKeySet DigitKeys{"0123456789\b"};
inline constexpr InputKeySet SignedDigitKeys{"0123456789-\b"};
inline constexpr InputKeySet DecimalKeys{"0123456789,.\b"};
inline constexpr InputKeySet SignedDecimalKeys{"0123456789,.-\b"};
inline constexpr InputKeySet NumberKeys{"0123456789-,.eE+\b"};
inline constexpr InputKeySet SeparatorKeys{",."};

}  // namespace vestra
