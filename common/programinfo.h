// "--help" and "--version" of the system's programs, answered before a
// program reads its own command line. The texts live in one table, from
// which the manual pages are made at build time as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestra {

// The programs that answer "--help" and "--version".
enum class ProgramName { Main, Print, Journal };

// "CorvanixVestra 1.2.10" and the build date, one line each (UTF-8).
std::string ProgramVersionAnswer(ProgramName program);

// What the program does and its command lines (UTF-8).
std::string ProgramHelpAnswer(ProgramName program);

// When the only argument is "--help" or "--version": the answer, to be
// written on the standard output before the program ends with status 0.
// Any other command line (none, more than one argument, other words)
// belongs to the program: nullopt.
std::optional<std::string> HelpOrVersionAnswer(ProgramName program, int argc, const char* const* argv);

// For main(): writes the answer of HelpOrVersionAnswer on the standard
// output; true when the program should then end with status 0.
bool AnswerHelpOrVersion(ProgramName program, int argc, const char* const* argv);

}  // namespace vestra
