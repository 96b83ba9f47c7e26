// Number texts of the result records in the .xls protocols and the archive.
// Texts are UTF-8 here (the records' Windows-1251 converted at the edge).
//
// A number text is parsed strictly: an optional sign, digits with "," or "."
// as the decimal separator, an optional exponent ("1,2E+12"), blanks around
// it allowed. "nan", "inf", hexadecimal forms, digit grouping and anything
// else is not a number, whatever the process locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestra {

// "±" becomes a blank; blanks and control characters are trimmed from both
// ends; "." becomes the decimal separator ",". So "12.5" gives "12,5".
std::string CleanNumberText(std::string_view text);

// The value of a strict number text, or nothing.
std::optional<double> ParseNumberText(std::string_view text);

// `clean`: the text goes through CleanNumberText first. "-" is no number;
// an empty text counts as a number (it is written as 0).
bool IsNumberText(std::string_view text, bool clean);

// The cleaned text's value; "-", an empty text and a text that is no number
// give 0.
double TextToFloat(std::string_view text);

}  // namespace vestra
