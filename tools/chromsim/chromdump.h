// A chromatogram file in readable form: one name=value line per named header
// field, the result-section fields, the component table, the calibration
// blocks and the protocol's plain text. Texts are printed in UTF-8.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vestra::chromsim {

// Dumps the file at `path`; false (with a Russian message in `error`) when
// it cannot be read as a chromatogram.
bool DumpChromFile(const std::string& path, std::ostream& out, std::string& error);

// The plain text of an RTF document (Windows-1251 in, Windows-1251 out):
// groups of fonts, colours, styles and other destinations are skipped,
// \par and \line become line breaks, \tab a tab, \'hh its byte and \uN the
// Windows-1251 form of the character.
std::string RtfPlainText(std::string_view rtf);

}  // namespace vestra::chromsim
