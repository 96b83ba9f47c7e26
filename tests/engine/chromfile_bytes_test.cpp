// Chromatogram files written byte by byte at hand-computed offsets, without
// our writer: the reader must find every section where the file layout puts
// it, and a write-back must land at the right offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/fixedtext.h"
#include "common/packed.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"

using vestra::LoadAt;
using vestra::StoreAt;

namespace {

// Packed record fields are compared through a copy, never by reference.
template <typename T>
T Copy(T v) { return v; }

std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + "/" + name + "_" + std::to_string(getpid());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A 2600-byte header (it ends right after iLastCount), 2 channels x 3 points
// of signal, a result section with one calibration block of two points, a
// 5-byte protocol, detector 1 with two peaks, two components, no group
// table, and a last table of three 4-byte records:
//   header      0 .. 2600
//   signal   2600 .. 2624
//   result   2624 .. 2808  (block at 100: head 20, body 16, 2 points of 24)
//   protocol 2808 .. 2813
//   peaks    2813 .. 2953  (2 x 70)
//   comps    2953 .. 3051  (2 x 49)
//   last     3051 .. 3063  (3 x 4)
std::vector<uint8_t> HandFile() {
  std::vector<uint8_t> f(3063, 0);
  uint8_t* b = f.data();
  b[0] = 14;
  std::memcpy(b + 1, "Corvanix V 9", 12);
  StoreAt<int32_t>(b, 15, 2600);  // iHeaderSize
  StoreAt<int32_t>(b, 19, 70);    // iDetRecSize
  StoreAt<int32_t>(b, 23, 49);    // iCompRecSize
  StoreAt<int32_t>(b, 27, 8);     // iGroupRecSize
  StoreAt<int32_t>(b, 31, 5);     // iProtocolSize
  b[35] = 13;                     // bModel
  b[60] = 1;                      // bDetector[1]
  b[79] = 2;                      // bChannels
  std::memcpy(b + 537, "Проба", 10);  // szSample (bytes as they are)
  StoreAt<int32_t>(b, 1847, 184);  // iResultSize
  for (int d = 0; d < 10; ++d) StoreAt<int32_t>(b, 1851 + 4 * d, d == 1 ? 1 : 77);
  StoreAt<int32_t>(b, 1891, 1);    // iCompCount
  StoreAt<int32_t>(b, 1895, -1);   // iGroupCount
  StoreAt<int32_t>(b, 2059, 3);    // iPoints
  StoreAt<double>(b, 2484, 46000.5);
  StoreAt<int32_t>(b, 2506, 128);  // iExtraRecSize
  StoreAt<int32_t>(b, 2592, 4);    // iLastRecSize
  StoreAt<int32_t>(b, 2596, 3);    // iLastCount
  for (int i = 0; i < 24; ++i) b[2600 + i] = static_cast<uint8_t>(0xA0 + i);
  uint8_t* r = b + 2624;
  StoreAt<int32_t>(r, 15, 100);  // iBlockOffset
  StoreAt<int32_t>(r, 19, 20);   // iBlockHeadSize
  StoreAt<int32_t>(r, 27, 16);   // iBlockBodySize
  StoreAt<int32_t>(r, 35, 24);   // iPointSize
  StoreAt<int32_t>(r, 87, 1);    // iBlockCount
  std::memcpy(r + 101, "Metan", 5);
  StoreAt<int32_t>(r, 120, 2);   // iPointCount
  StoreAt<double>(r, 136 + 24 + 8, 1234.5);  // point 1, dArea[1]
  std::memcpy(b + 2808, "ABCDE", 5);
  StoreAt<double>(b, 2813 + 70 + 54, 777.25);   // peak 1 dArea
  StoreAt<double>(b, 2813 + 70 + 62, 55.5);     // peak 1 dHeight
  StoreAt<double>(b, 2953 + 49, 3.5);           // comp 1 dConc
  b[2953 + 49 + 40] = 1;                        // comp 1 bDetector
  StoreAt<int32_t>(b, 2953 + 49 + 41, 1);       // comp 1 iPeak
  StoreAt<int32_t>(b, 2953 + 49 + 45, 0);       // comp 1 iBlock
  for (int i = 0; i < 12; ++i) b[3051 + i] = static_cast<uint8_t>(0x10 + i);
  return f;
}

class ChromBytes : public testing::Test {
 protected:
  void TearDown() override {
    vestra::FreeChromFile();
    std::remove(path_.c_str());
  }
  std::string path_ = TempPath("hand.chr");
};

TEST_F(ChromBytes, ReaderFindsEverySectionAtItsOffset) {
  WriteFile(path_, HandFile());
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  const INFORM_CHROM& h = vestra::ChromFile.Header();
  EXPECT_EQ(Copy(h.bModel), 13);
  EXPECT_EQ(Copy(h.iHeaderSize), 2600);
  EXPECT_EQ(Copy(h.dtAnalysis), 46000.5);
  EXPECT_EQ(Copy(h.bGrad), 0);                          // beyond the file's header: zero
  EXPECT_EQ(Copy(h.iLastRecSize), 4);
  EXPECT_EQ(vestra::FieldText(h.szSignature), "Corvanix V 9");
  EXPECT_EQ(Copy(vestra::ChromFile.Result().iBlockCount), 1);

  ASSERT_TRUE(vestra::SeekChromResult(3, 0, 1));
  EXPECT_EQ(vestra::FieldText(vestra::ChromFile.CurrentHead().szName), "Metan");
  EXPECT_EQ(Copy(vestra::ChromFile.CurrentHead().bHeight), 0);  // beyond the 20-byte head
  EXPECT_EQ(Copy(vestra::ChromFile.CurrentBody().iPointCount), 2);
  EXPECT_EQ(Copy(vestra::ChromFile.CurrentPoint().dArea[1]), 1234.5);
  EXPECT_EQ(Copy(vestra::ChromFile.CurrentPoint().dConc), 0.0);  // beyond the 24-byte point

  CHROM_COMP c{};
  ASSERT_TRUE(vestra::ChromFile.Comp(1, c));
  EXPECT_EQ(Copy(c.dConc), 3.5);
  CHROM_PEAK p{};
  ASSERT_TRUE(vestra::ChromFile.Peak(c.bDetector, c.iPeak, p));
  EXPECT_EQ(Copy(p.dArea), 777.25);
  EXPECT_EQ(Copy(p.dHeight), 55.5);
  EXPECT_FALSE(vestra::ChromFile.Peak(1, 2, p));
  EXPECT_FALSE(vestra::ChromFile.Peak(0, 0, p));  // detector 0 absent despite its count
  EXPECT_FALSE(vestra::ChromFile.Comp(2, c));

  const auto& proto = vestra::ChromFile.Protocol();
  EXPECT_EQ(std::string(proto.begin(), proto.end()), "ABCDE");
  ASSERT_EQ(vestra::ChromFile.LastTable().size(), 12u);
  EXPECT_EQ(vestra::ChromFile.LastTable()[11], 0x1B);
}

TEST_F(ChromBytes, ProtocolWriteBackShiftsTheTablesAndKeepsTheRest) {
  const std::vector<uint8_t> before = HandFile();
  WriteFile(path_, before);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  vestra::ChromFile.SetProtocol("XY");
  vestra::ChromFile.Header().bCalculated = 1;  // beyond the 2600-byte header: not written
  vestra::ChromFile.Header().bModel = 2;       // not the write-back's: the file keeps its own
  ASSERT_TRUE(vestra::WriteChromFile(true).Written());
  vestra::FreeChromFile();

  const std::vector<uint8_t> after = ReadFile(path_);
  ASSERT_EQ(after.size(), before.size());  // never truncated
  EXPECT_EQ(LoadAt<int32_t>(after.data(), 31), 2);
  // Header otherwise, signal and result section untouched.
  for (size_t i = 35; i < 2808; ++i) ASSERT_EQ(after[i], before[i]) << "byte " << i;
  EXPECT_EQ(std::string(after.begin() + 2808, after.begin() + 2810), "XY");
  // The tables follow the new protocol directly, byte for byte.
  EXPECT_TRUE(std::equal(before.begin() + 2813, before.end(), after.begin() + 2810));
  // The old last 3 bytes remain as stale bytes behind the last table.
  EXPECT_TRUE(std::equal(before.end() - 3, before.end(), after.end() - 3));

  ASSERT_TRUE(vestra::ReadChromFile(path_));
  EXPECT_EQ(Copy(vestra::ChromFile.Header().bModel), before[35]);
  EXPECT_EQ(vestra::ChromFile.LastTable()[11], 0x1B);
}

TEST_F(ChromBytes, ZeroRecordSizesAreWrittenBackReplaced) {
  std::vector<uint8_t> f = HandFile();
  StoreAt<int32_t>(f.data(), 2506, 0);   // iExtraRecSize 0 means 128
  StoreAt<int32_t>(f.data(), 2592, 0);   // iLastRecSize 0 means 66
  StoreAt<int32_t>(f.data(), 2596, 0);   // and no last table
  f.resize(3051);
  WriteFile(path_, f);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  EXPECT_EQ(Copy(vestra::ChromFile.Header().iLastRecSize), 66);
  EXPECT_EQ(Copy(vestra::ChromFile.Header().iExtraRecSize), 128);
  EXPECT_TRUE(vestra::ChromFile.LastTable().empty());
  EXPECT_TRUE(vestra::WriteChromFile(false).Written());
  vestra::FreeChromFile();
  const std::vector<uint8_t> after = ReadFile(path_);
  EXPECT_EQ(LoadAt<int32_t>(after.data(), 2592), 66);
  EXPECT_EQ(LoadAt<int32_t>(after.data(), 2506), 128);
}

}  // namespace
