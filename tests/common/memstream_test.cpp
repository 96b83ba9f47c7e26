/*
 * Checks MemoryStream as a growable byte buffer with one position used for both reading and
 * writing. Writes extend the buffer, reads stop at its end, records go in and out as their own
 * bytes, and LoadFrom and Clear copy or empty the contents.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "common/memstream.h"

using vestra::MemoryStream;

TEST(MemoryStream, WriteGrowsAtPositionAndReadStopsAtEnd) {
  MemoryStream s;
  const char abc[] = "abc";
  s.Write(abc, 3);
  EXPECT_EQ(s.Size(), 3u);
  s.SetPosition(5);
  s.Write(abc, 2);  // the gap is zero-filled
  ASSERT_EQ(s.Size(), 7u);
  EXPECT_EQ(s.Memory()[3], 0);
  EXPECT_EQ(s.Memory()[5], 'a');
  s.SetPosition(1);
  s.Write("X", 1);  // overwrite in place
  EXPECT_EQ(s.Size(), 7u);
  s.SetPosition(0);
  char buf[10] = {};
  // Read returns the count actually read: 7 of the 10 asked, then 0 at or past the end, where
  // ReadExact fails.
  EXPECT_EQ(s.Read(buf, 10), 7u);
  EXPECT_EQ(buf[1], 'X');
  EXPECT_EQ(s.Read(buf, 1), 0u);
  s.SetPosition(100);
  EXPECT_EQ(s.Read(buf, 1), 0u);
  EXPECT_FALSE(s.ReadExact(buf, 1));
}

TEST(MemoryStream, RecordsAndClear) {
  MemoryStream s;
  int32_t v = 0x01020304;
  s.WriteRecord(v);
  s.SetPosition(0);
  int32_t back = 0;
  ASSERT_TRUE(s.ReadRecord(back));
  EXPECT_EQ(back, v);
  EXPECT_FALSE(s.ReadRecord(back));
  MemoryStream copy;
  copy.LoadFrom(s);
  EXPECT_EQ(copy.Size(), 4u);
  s.Clear();
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_EQ(s.Position(), 0u);
}
