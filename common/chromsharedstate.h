// The chromatography data system's shared-state block: a named shared-memory
// object that the data system creates and the main program only opens.
// Through it the two exchange the current instrument, the outcome of every
// automatic run, archive times, the contract hour and water values.
// Byte-packed, little-endian; texts Windows-1251, zero-terminated; date-times
// day counts from 30 December 1899. Per-instrument arrays have 8 elements.
#pragma once

#include <cstdint>

#include "common/packed.h"

// POSIX shared-memory name of the block (created by the data system with
// mode 0600; the main program opens it, never creates it).
constexpr char kChromSharedStateName[] = "/5B2E8C41-7A3D-4E96-B0F5-1C8D27A9E063";

constexpr int kSharedInstruments = 8;
constexpr int kSharedRunSlots = 6;        // run chromatogram slots (0..2 used)
constexpr int kRunMessageSize = 1000;     // at most 999 characters
constexpr int kSharedPathSize = 260;      // at most 259 characters

#pragma pack(push, 1)

struct SHARED_CHROM_STATE {
  int32_t iCurChrom;                                   // data system's current instrument
  uint8_t Reserved4[4];
  uint8_t bRunDone[kSharedInstruments];
  int32_t iRunState[kSharedInstruments];
  char szRunMessage[kSharedInstruments][kRunMessageSize];
  char szLastChrom[kSharedInstruments][kSharedPathSize];
  uint8_t bLastChromUsed[kSharedInstruments];
  uint8_t bRunBusy[kSharedInstruments];
  uint8_t bNameChanged[kSharedInstruments][kSharedRunSlots];
  char szRunChrom[kSharedInstruments][kSharedRunSlots][kSharedPathSize];
  char szRunResult[kSharedInstruments][kSharedRunSlots][kSharedPathSize];
  uint8_t bLastAnalysisSet[kSharedInstruments];
  double dtLastAnalysis[kSharedInstruments];
  uint8_t Reserved35224[85];
  uint8_t bCalcChromSet[kSharedInstruments];
  char szCalcChrom[kSharedInstruments][kSharedPathSize];
  char szGradChrom3[kSharedInstruments][kSharedPathSize];
  char szGradChrom2[kSharedInstruments][kSharedPathSize];
  char szGradChrom1[kSharedInstruments][kSharedPathSize];
  char szGradMix[kSharedInstruments][kSharedPathSize];
  uint8_t Reserved45717[48];
  int32_t iCalcFlags[kSharedInstruments];
  int32_t iGradFlags[kSharedInstruments];
  uint8_t bContractHour;
  uint8_t Reserved45830;
  uint8_t bArchHour[kSharedInstruments];               // above 23: none yet
  double dtArchWork[kSharedInstruments];
  double dtArchDay[kSharedInstruments];
  uint8_t bWaterSet[kSharedInstruments];
  double dWater20[kSharedInstruments];
  double dWater0[kSharedInstruments];
};
VESTRA_RECORD_SIZE(SHARED_CHROM_STATE, 46103);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, iCurChrom, 0);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, Reserved4, 4);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bRunDone, 8);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, iRunState, 16);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szRunMessage, 48);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szLastChrom, 8048);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bLastChromUsed, 10128);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bRunBusy, 10136);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bNameChanged, 10144);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szRunChrom, 10192);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szRunResult, 22672);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bLastAnalysisSet, 35152);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, dtLastAnalysis, 35160);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, Reserved35224, 35224);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bCalcChromSet, 35309);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szCalcChrom, 35317);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szGradChrom3, 37397);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szGradChrom2, 39477);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szGradChrom1, 41557);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, szGradMix, 43637);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, Reserved45717, 45717);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, iCalcFlags, 45765);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, iGradFlags, 45797);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bContractHour, 45829);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, Reserved45830, 45830);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bArchHour, 45831);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, dtArchWork, 45839);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, dtArchDay, 45903);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, bWaterSet, 45967);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, dWater20, 45975);
VESTRA_FIELD_AT(SHARED_CHROM_STATE, dWater0, 46039);

#pragma pack(pop)

// Values of iRunState.
enum class TRunState : int32_t {
  rs_TOO_FEW = 0,        // too few chromatograms; error protocol written
  rs_NEGATIVE = 1,       // computed, acceptability verdict negative
  rs_POSITIVE = 2,       // computed, acceptability verdict positive
  rs_UNREADABLE = 3,     // the run's chromatogram could not be read
  rs_FAILED = 4,         // operation failed; error protocol written
  rs_NOT_COMPUTED = 5,   // calibration chromatogram that the run does not compute
};

namespace vestra {

inline bool IsSharedInstrument(int n) { return n >= 0 && n < kSharedInstruments; }

// The water value that the data system offers for instrument `n` at the
// metering temperature code `mesur` (0: the 0 °C value, 2: the 20 °C value);
// 0 when the block is absent, the instrument is out of range, no water value
// is set or the code has no value.
inline double SharedWaterValue(const SHARED_CHROM_STATE* block, int n, uint8_t mesur) {
  if (block == nullptr || !IsSharedInstrument(n) || block->bWaterSet[n] == 0) return 0.0;
  if (mesur == 0) return block->dWater0[n];
  if (mesur == 2) return block->dWater20[n];
  return 0.0;
}

}  // namespace vestra
