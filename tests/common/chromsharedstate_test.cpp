// Water values offered by the data system's block.
#include <gtest/gtest.h>

#include "common/chromsharedstate.h"

namespace vestra {
namespace {

// SharedWaterValue gives dWater0 for code 0 and dWater20 for code 2. It gives 0 for code 1, for an
// instrument whose bWaterSet is 0, for instruments 8 and -1, and for a null block.
TEST(SharedWater, ValueByMeteringTemperatureCode) {
  // Static storage starts the block at zero, so only the entries set below differ from 0.
  static SHARED_CHROM_STATE block{};
  block.bWaterSet[4] = 1;
  block.dWater0[4] = 0.12;
  block.dWater20[4] = 0.34;
  block.dWater20[5] = 0.56;   // instrument 5 has no water set
  struct Case {
    const SHARED_CHROM_STATE* block;
    int instrument;
    uint8_t mesur;
    double expected;
  } cases[] = {
      {&block, 4, 0, 0.12}, {&block, 4, 2, 0.34}, {&block, 4, 1, 0.0},
      {&block, 5, 2, 0.0},  {&block, 8, 2, 0.0},  {&block, -1, 2, 0.0},
      {nullptr, 4, 2, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.instrument << " code " << int(c.mesur));
    EXPECT_EQ(SharedWaterValue(c.block, c.instrument, c.mesur), c.expected);
  }
}

}  // namespace
}  // namespace vestra
