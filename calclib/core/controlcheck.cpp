/*
 * Gathers the measured values and norm entries that the quality and acceptability checks use, and
 * applies the list and flag steps they share. ReadMeasured copies one field of each analysis
 * record into a fixed array. Mean and At then read that array for the range and divergence steps.
 * ComponentEntry maps a position to its table entry through LibEntryIndex. The two check functions
 * only append names to MessageText lists and raise flags the caller owns, so the caller forms the
 * verdict from them afterwards.
 */
#include "calclib/core/controlcheck.h"

#include <algorithm>

namespace vestra {

double MeasuredValues::Mean() const {
  // A count of zero or below returns 0 instead of dividing by zero.
  if (count <= 0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += x[static_cast<std::size_t>(k)];
  return sum / count;
}

MeasuredValues ReadMeasured(const AnalysisInput& input, int i, MeasuredField field) {
  MeasuredValues values;
  // A position outside the component arrays yields an empty set (count 0), so Mean then gives 0.
  if (i < 0 || i >= kMaxComponents) return values;
  // Capping at kMaxAnalyses keeps every write inside the fixed array x.
  values.count = std::min(input.Count(), kMaxAnalyses);
  for (int k = 0; k < values.count; ++k) {
    const TYPE_DATA_CHROM_DLL& rec = input.Record(k);
    values.x[static_cast<std::size_t>(k)] =
        field == MeasuredField::Conc ? rec.Conc[i] : rec.ConcNorm[i];
  }
  return values;
}

const TYPE_COMP_PROPERTY* ComponentEntry(const TYPE_DATA_ALL_DLL& work, int i) {
  int index = LibEntryIndex(work, i);
  return index >= 0 ? &work.CompProperty[index] : nullptr;
}

void CheckCalibrationPoints(int32_t gradCount, std::string_view name, MessageText& noCalibration,
                            MessageText& count) {
  if (gradCount == 0 && !noCalibration.Lists(name)) {
    noCalibration.Add(name);
  } else if (gradCount != 3) {
    count.Add(name);
  }
}

void CheckQualityRange(const RangeRow& range, const MeasuredValues& values, int checked,
                       double certified, std::string_view name, MessageText& rangeList,
                       uint8_t& flagMeasured, uint8_t& flagCertified) {
  // The cap keeps k inside the array whatever the caller passes.
  checked = std::min(checked, kMaxAnalyses);
  for (int k = 0; k < checked; ++k) {
    if (!range.Contains(values.At(k))) flagMeasured = 1;
  }
  // The name is added once for all measured values, after the loop, however many of them lie
  // outside.
  if (flagMeasured) rangeList.Add(name);
  if (!range.Contains(certified)) {
    rangeList.Add(name);
    flagCertified = 1;
  }
}

}  // namespace vestra
