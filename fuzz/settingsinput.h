// The settings target's input, shared with the seed writer: a flag byte,
// then the settings file. The flag picks the run that loads the file:
//   bit 0      the automatic run (without it the window's run), whose load
//              checks the values that decide what it computes;
//   bits 1..4  the run's instrument (CurrentChrom), 0..15: the load takes
//              8 and above for the first one.
#pragma once

#include <cstdint>

namespace vestra::fuzz {

inline constexpr uint8_t kAutomaticRun = 1;
inline constexpr int kInstrumentShift = 1;
inline constexpr uint8_t kInstrumentMask = 0x0F;

inline uint8_t SettingsFlags(bool automatic, int instrument) {
  return static_cast<uint8_t>((automatic ? kAutomaticRun : 0) |
                              ((instrument & kInstrumentMask) << kInstrumentShift));
}

inline bool AutomaticRunOf(uint8_t flags) { return (flags & kAutomaticRun) != 0; }
inline int InstrumentOf(uint8_t flags) { return (flags >> kInstrumentShift) & kInstrumentMask; }

}  // namespace vestra::fuzz
