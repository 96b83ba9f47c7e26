// Steps that the measurement quality control and the acceptability control
// share: the measured values of one component position across the analyses,
// the component's norm row byte, the calibration-point check of one analysis,
// and the range step with its two flags.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "calclib/core/libframe.h"
#include "calclib/core/normtables.h"
#include "common/compprop.h"
#include "common/workrecord.h"

namespace vestra {

// The measured mole fractions (%) of one component position, one per
// analysis record present (at most kMaxAnalyses). A value of an analysis that
// is not there is never read: At gives 0 for it.
struct MeasuredValues {
  int count = 0;
  std::array<double, kMaxAnalyses> x{};

  double At(int k) const { return k >= 0 && k < count ? x[static_cast<std::size_t>(k)] : 0.0; }
  // (x_0 + ... + x_{count-1}) / count; 0 without values.
  double Mean() const;
};

MeasuredValues ReadMeasured(const AnalysisInput& input, int i, MeasuredField field);

// The reference-table entry of component position i, or nullptr when its
// LibIndex is -1 or outside the table.
const TYPE_COMP_PROPERTY* ComponentEntry(const TYPE_DATA_ALL_DLL& work, int i);

// Calibration check of one analysis: a component without calibration points
// goes into the no-calibration list the first time; otherwise (points, or
// already listed there) a count other than three puts it into the count list.
// A component without points in two analyses thus stands in both lists.
void CheckCalibrationPoints(int32_t gradCount, std::string_view name, MessageText& noCalibration,
                            MessageText& count);

// Range step of the quality control: the first `checked` measured values,
// then the certified value. A measured value outside sets `flagMeasured` and
// names the component in the range list; a certified value outside sets
// `flagCertified` and names it too (once).
void CheckQualityRange(const RangeRow& range, const MeasuredValues& values, int checked,
                       double certified, std::string_view name, MessageText& rangeList,
                       uint8_t& flagMeasured, uint8_t& flagCertified);

}  // namespace vestra
