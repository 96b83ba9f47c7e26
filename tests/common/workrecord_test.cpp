#include <gtest/gtest.h>

#include "common/workrecord.h"

// The layouts are pinned by static_assert in the header; this checks the
// stream size rule that every routine relies on.
TEST(WorkRecord, InputStreamHoldsWholeRecords) {
  vestra::MemoryStream in;
  TYPE_DATA_CHROM_DLL rec{};
  rec.CompCount = 3;
  in.WriteRecord(rec);
  in.WriteRecord(rec);
  EXPECT_EQ(in.Size(), 2u * 18814u);
  EXPECT_EQ(static_cast<int>(in.Size()) / kChromRecordSize, 2);
}
