// chromsim's gas-mixture files: the bytes at the file's offsets, the dump,
// and the loader of the engine reading what chromsim wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/grdfile.h"

namespace {

using vestra::W;
namespace cs = vestra::chromsim;

// Copies the bytes rather than casting the pointer, so a value can be read at any offset, even one
// not aligned for T, such as the int32_t at byte 15.
template <typename T>
T At(const std::vector<uint8_t>& b, std::size_t off) {
  T v;
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// Reads up to the first zero byte, so each text field checked must be followed by a zero inside
// the image.
std::string TextAt(const std::vector<uint8_t>& b, std::size_t off) {
  return std::string(reinterpret_cast<const char*>(b.data() + off));
}

// EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
// value; a parse failure is reported and the image is still built.
std::vector<uint8_t> Build(const std::string& text) {
  cs::MixDescription d;
  std::string error;
  EXPECT_TRUE(cs::ParseMixDescription(text, d, error)) << error;
  return cs::BuildMixImage(d);
}

TEST(ChromsimGrd, WritesHeaderAndRecordsAtTheirOffsets) {
  const std::vector<uint8_t> b = Build(
      "# поверочная смесь\n"
      "szMixName=ПГС №1\n"
      "szComment=для проверки\n"
      "[components]\n"
      "Метан; 95,5; 0,25\n"
      "Этан; 4.5\n");
  // A 596-byte header followed by two 68-byte records makes 732 bytes.
  ASSERT_EQ(b.size(), 596u + 2 * 68u);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(TextAt(b, 1), "Corvanix V");
  EXPECT_EQ(At<int32_t>(b, 15), 596);
  EXPECT_EQ(At<int32_t>(b, 19), 68);
  EXPECT_EQ(TextAt(b, 23), W("ПГС №1"));
  EXPECT_EQ(TextAt(b, 94), W("для проверки"));
  EXPECT_EQ(At<int32_t>(b, 591), 2);
  EXPECT_EQ(b[595], 15);
  EXPECT_EQ(TextAt(b, 596 + 1), W("Метан"));
  // A comma and a point both work as the decimal mark: "95,5" reads as 95.5, while "4.5" below is
  // written with a point.
  EXPECT_EQ(At<double>(b, 596 + 52), 95.5);
  EXPECT_EQ(At<double>(b, 596 + 60), 0.25);
  EXPECT_EQ(TextAt(b, 596 + 68 + 1), W("Этан"));
  EXPECT_EQ(At<double>(b, 596 + 68 + 52), 4.5);
  // A component line without the second number stores 0.0 there.
  EXPECT_EQ(At<double>(b, 596 + 68 + 60), 0.0);
}

TEST(ChromsimGrd, HeaderOverridesPlaceRecordsAndMakeDamagedFiles) {
  const std::vector<uint8_t> b = Build(
      "iRecOffset=700\niRecSize=100\niMixCount=5\nbUnit=3\nbVersion=9\n"
      "[components]\nАзот; 1\nГелий; 2\n");
  ASSERT_EQ(b.size(), 700u + 2 * 100u);
  // The count is written as given (5), even though only two records follow.
  EXPECT_EQ(At<int32_t>(b, 591), 5) << "the count as given, not as the records are";
  EXPECT_EQ(b[595], 3);
  EXPECT_EQ(b[0], 9);
  // With records at 700 and each 100 bytes long, the second record starts at 800.
  EXPECT_EQ(TextAt(b, 800 + 1), W("Гелий"));
  // With no components, file_size alone sets the image length.
  EXPECT_EQ(Build("file_size=300\n").size(), 300u);
}

TEST(ChromsimGrd, RefusesBadDescriptionsWithTheLine) {
  const char* bad[] = {
      "szMixName\n",                         // no value
      "iUnknown=1\n",                        // no such field
      "[components]\nМетан\n",               // no fraction
      "[components]\nМетан; x\n",            // not a number
      "[mixture]\n",                         // no such section
  };
  for (const char* text : bad) {
    cs::MixDescription d;
    std::string error;
    EXPECT_FALSE(cs::ParseMixDescription(text, d, error)) << text;
    EXPECT_NE(error.find("строка"), std::string::npos) << error;
  }
  cs::MixDescription d;
  std::string error;
  // A 52-character name is refused: the record's name runs from byte 1 up to the number at byte
  // 52.
  EXPECT_FALSE(cs::ParseMixDescription("[components]\n" + std::string(52, 'x') + "; 1\n", d, error));
}

TEST(ChromsimGrd, DumpShowsTheFieldsAndTheRecordsInsideTheFile) {
  const std::string path = ::testing::TempDir() + "chromsim_dump.grd";
  cs::MixDescription d;
  std::string error;
  ASSERT_TRUE(cs::ParseMixDescription("szMixName=ПГС-2\niMixCount=3\n[components]\nМетан; 99,5; 0,5\n", d,
                                      error));
  const std::vector<uint8_t> bytes = cs::BuildMixImage(d);
  ASSERT_TRUE(cs::WriteWholeFile(path, bytes.data(), bytes.size()));
  std::ostringstream out;
  ASSERT_TRUE(cs::DumpMixFile(path, out, error)) << error;
  // The header claims three records, but the file ends after the first; the dump notes only record
  // 1 as lying outside the file and stops there.
  EXPECT_EQ(out.str(),
            "bVersion=10\nszSignature=Corvanix V\niRecOffset=596\niRecSize=68\nszMixName=ПГС-2\n"
            "szComment=\niMixCount=3\nbUnit=15\n[components]\nМетан; 99,5; 0,5\n"
            "# запись 1 лежит вне файла\n");
}

}  // namespace
