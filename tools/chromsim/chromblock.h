// chromsim as the chromatography data system: creates, fills, shows and
// removes the data system's shared-state block (a POSIX shared-memory object
// of mode 0600 that the main program only opens).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace vestra::chromsim {

// Removes a stale block and creates a fresh one of `size` bytes (at least
// the layout's 46,103): all zero, except that no hourly archive entry is
// recorded yet (every bArchHour is 255).
bool CreateSharedBlock(std::size_t size, std::string& error);

// Sets fields of the existing block from a description: UTF-8 lines
// "name=value", "name[n]=value" for the per-instrument arrays and
// "name[n][i]=value" for the run-slot arrays; "#" starts a comment line.
bool FillSharedBlock(const std::string& descriptionPath, std::string& error);
// The same from the description's text.
bool FillSharedBlockText(const std::string& description, std::string& error);

// Prints every field of the existing block, one "name[n]=value" line per
// element (texts in UTF-8, date-times dd.MM.yyyy hh:mm:ss).
bool DumpSharedBlock(std::ostream& out, std::string& error);

// Removes the block; true also when there was none.
bool RemoveSharedBlock(std::string& error);

}  // namespace vestra::chromsim
