// A chromatogram described in a small text (see tools/README.md), and the
// bytes of the chromatogram file it describes. Tests build their fixtures
// with these functions; `chromsim make` writes them to disk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromrecords.h"

namespace vestra::chromsim {

struct ChromCalibPoint {
  double area = 0, height = 0, conc = 0, value = 0;  // at the block's channel
  std::string file;                                   // Windows-1251
};

struct ChromCalibBlock {
  CHROM_CALIB_HEAD head{};
  CHROM_CALIB_BODY body{};
  bool validGiven = false;  // bChannelValid set explicitly
  std::vector<ChromCalibPoint> points;
};

struct ChromComponent {
  std::string name;  // Windows-1251; the calibration block of this name
  double conc = 0;
  uint8_t detector = 0;
  int32_t peak = 0;  // index in the detector's table
};

struct ChromDescription {
  ChromDescription();

  INFORM_CHROM header;                 // defaults, then the description's fields
  std::set<std::string> headerGiven;   // header fields the description sets
  bool patternFill = false;            // unnamed header bytes get a byte pattern
  CHROM_RESULT result;
  std::set<std::string> resultGiven;
  int64_t resultSectionSize = -1;      // -1: as the blocks need
  std::vector<ChromCalibBlock> blocks;
  std::vector<ChromComponent> comps;
  std::array<std::vector<CHROM_PEAK>, kChromDetectors> peaks;
  std::array<bool, kChromDetectors> detectorDeclared{};
  bool hasProtocol = false;
  std::string protocol;                // Windows-1251 RTF
  int channels = 0;
  int points = 0;
};

// Parses a description (UTF-8). On error `error` holds a Russian message
// with the line number.
bool ParseChromDescription(std::string_view text, ChromDescription& out, std::string& error);

struct ChromImage {
  std::vector<uint8_t> bytes;
  ChromSections sections;  // where each section really lies in `bytes`
};

// The file a description describes.
ChromImage BuildChromImage(const ChromDescription& desc);

// Whole files, for the command line and for tests.
bool ReadWholeFile(const std::string& path, std::string& out);
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size);

// Reads the description in `descPath`, turns it into the bytes of a file with
// `build` (false: `error` says why) and writes them to `outPath`.
using BuildFromDescription = std::function<bool(std::string_view text, std::vector<uint8_t>& bytes, std::string& error)>;
bool MakeFileFromDescription(const std::string& descPath, const std::string& outPath, std::string& error,
                             const BuildFromDescription& build);

// Reads the description in `descPath` and writes its chromatogram to `outPath`.
bool MakeChromFile(const std::string& descPath, const std::string& outPath, std::string& error);

}  // namespace vestra::chromsim
