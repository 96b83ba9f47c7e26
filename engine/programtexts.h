// Texts of the main program that several of its parts use, each written once
// (UTF-8 unless said otherwise; ASCII ones are the same in Windows-1251).
#pragma once

#include <string>
#include <string_view>

#include "common/boxcaptions.h"
#include "common/programfolder.h"  // the folders under the program folder

namespace vestra {

// What a chromatogram's (and a gas-mixture file's) szSignature contains.
inline constexpr std::string_view kFileSignature = "Corvanix V";

constexpr int kModelNameCount = 16;  // indexed by INFORM_CHROM.bModel

// The instrument model name of a model byte (Windows-1251); empty for a byte
// outside 0..15.
std::string ModelName(int model);

}  // namespace vestra
