// Gas-mixture (".grd") files for tests and demos: a small text description
// (see tools/README.md), the bytes of the file it describes, and a readable
// dump of such a file.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/mixfile.h"
#include "tools/chromsim/chromfields.h"

namespace vestra::chromsim {

struct MixComponent {
  std::string name;  // Windows-1251
  double conc = 0;   // certified concentration
  double error = 0;  // its error
};

struct MixDescription {
  MixDescription();

  MIX_FILE_HEADER header;            // defaults, then the description's fields
  std::set<std::string> headerGiven; // header fields the description sets
  std::vector<MixComponent> comps;
  int64_t fileSize = -1;             // -1: as the records need; else cut or zero-padded
};

// The named fields of MIX_FILE_HEADER.
std::span<const FieldInfo> MixHeaderFields();

// Parses a description (UTF-8). On error `error` holds a Russian message
// with the line number.
bool ParseMixDescription(std::string_view text, MixDescription& out, std::string& error);

// The file a description describes: the header, then the records at
// iRecOffset, iRecSize bytes apart (iMixCount is the number of components
// unless the description gives it).
std::vector<uint8_t> BuildMixImage(const MixDescription& desc);

// Reads the description in `descPath` and writes its gas-mixture file.
bool MakeMixFile(const std::string& descPath, const std::string& outPath, std::string& error);

// One name=value line per header field, then the records that lie inside
// the file as "name; fraction; error" lines (at most 100).
bool DumpMixFile(const std::string& path, std::ostream& out, std::string& error);

}  // namespace vestra::chromsim
