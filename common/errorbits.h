// The bits of the two error words of an operation, CalcErrorBits (the
// calculation) and GradErrorBits (the calibration control). The engine only
// ORs bits in; the automatic run clears the words, adds the negative-verdict
// bit and hands the words to the data system's shared-state block. Where a
// condition has a bit in both words the two names share its value.
#pragma once

#include <cstdint>

namespace vestra {

// Both words.
inline constexpr int32_t kErrorBitNegativeVerdict = 0x1;  // the verdict of the run is negative
inline constexpr int32_t kErrorBitChromFile = 0x2;        // chromatogram unreadable or protocol not writable
inline constexpr int32_t kErrorBitMixFile = 0x4;          // gas-mixture file not given, not found or unreadable
inline constexpr int32_t kErrorBitGasType = 0x8;          // calculation type is not the method's gas
inline constexpr int32_t kErrorBitZeroSum = 0x10;         // sum of the concentrations is 0
inline constexpr int32_t kErrorBitMethane = 0x20;         // methane not identified or not the main component
inline constexpr int32_t kErrorBitNotInReference = 0x40;  // components missing in the reference table or mixture
inline constexpr int32_t kErrorBitComposition = 0x800;    // component lists of the analyses differ

// CalcErrorBits only.
inline constexpr int32_t kCalcBitWriteFailed = kErrorBitChromFile;
inline constexpr int32_t kCalcBitNoData = 0x40;            // methods 3-5: no-data finding
inline constexpr int32_t kCalcBitRange = 0x80;             // range finding (methods 3-5 and the in-program calculation)
inline constexpr int32_t kCalcBitNoUncertainty = 0x100;    // methods 3-5: no-uncertainty finding
inline constexpr int32_t kCalcBitCalibration = 0x200;      // calibration missing or incomplete
inline constexpr int32_t kCalcBitMixConcentration = 0x1000;  // a mixture component without concentration

// GradErrorBits only.
inline constexpr int32_t kGradBitWriteFailed = kErrorBitChromFile;
inline constexpr int32_t kGradBitNoData = 0x40;             // methods 3-5: szMessage[0]
inline constexpr int32_t kGradBitCalibration = 0x80;        // calibration missing; methods 3-5: szMessage[2] or [3]
inline constexpr int32_t kGradBitNotDone = 0x200;           // methods 3-5: szMessage[4]
inline constexpr int32_t kGradBitRange = 0x400;             // methods 3-5: szMessage[1]
inline constexpr int32_t kGradBitReference = 0x1000;        // methods 3-5: szMessage[5]
inline constexpr int32_t kGradBitMixConcentration = 0x2000;  // a mixture component without concentration

}  // namespace vestra
