// The component reference table as constant data of the calculation core.
// Its values are generated at build time from calclib/data/*.csv.
#pragma once

#include "common/compprop.h"

namespace vestra {

// The 62 entries with their stored row bytes.
extern const TYPE_COMP_PROPERTY kComponentTable[kLibCount];

// The Row36 bytes by method that the main program writes into its copy of
// the table for methods 6 to 9 (МИ 01.11.63, МИ ФР.1.31.2013.14306,
// МИ 01.11.76, МИ ФР.1.31.2013.15152; row[method − 6]); kRow36Keep leaves
// the stored byte. Entries not listed keep theirs.
inline constexpr int kRow36Keep = -1;
inline constexpr int kRow36FirstMethod = 6;
struct Row36Patch {
  int entry;
  int row[4];
};
inline constexpr int kRow36PatchCount = 17;
extern const Row36Patch kRow36Patch[kRow36PatchCount];

// The Row268_16 bytes that the main program writes into its copy of the
// table for method 5 (МИ 268-16, its own calculation).
struct RowPatch {
  int entry;
  int row;
};
inline constexpr int kRow268_16PatchCount = 1;
extern const RowPatch kRow268_16Patch[kRow268_16PatchCount];

// The volume-basis calorific values of МИ 01.11.76 (MJ/m3, combustion at
// 25 °C, metering at 20 °C) of the entries that the method tabulates.
struct VolumeCalorific {
  int entry;
  double superior;  // MJ/m3
  double inferior;  // MJ/m3
};
inline constexpr int kVolumeCalorific76Count = 12;
extern const VolumeCalorific kVolumeCalorific76[kVolumeCalorific76Count];

// Copies the whole table (kCompTableBytes = 10106 bytes) into `buffer`, which
// the caller provides with at least that many bytes. Every call restores the
// stored row bytes, so a caller that patches rows repeats its patch after
// each call. It checks nothing and keeps no state.
void LoadLibraryData30DLL(unsigned char* buffer);

}  // namespace vestra
