// The header of a gas-mixture file as the settings dialog previews it:
// files made by chromsim from small descriptions, and one header laid out by
// hand at its byte offsets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/core/propertyrules.h"
#include "support/grdfile.h"
#include "support/tempfolder.h"
#include "tools/chromsim/grdfile.h"

using namespace vestra;

namespace {

// Parses `description` with chromsim's mixture parser, builds the file image from the result and
// writes it to `name` in the temp folder, returning the path. A description that fails to parse
// records a failure with the parser's message. The test still goes on and writes whatever
// BuildMixImage makes of `desc`.
std::string MakeMix(const TempFolder& dir, const std::string& name, const std::string& description) {
  chromsim::MixDescription desc;
  std::string error;
  EXPECT_TRUE(chromsim::ParseMixDescription(description, desc, error)) << error;
  const std::vector<uint8_t> bytes = chromsim::BuildMixImage(desc);
  const std::string path = dir.File(name);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the path is returned and read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Appended to every description so each built file has two components; every Passport case expects
// a count of 2 from this.
constexpr const char* kTwoComponents =
    "[components]\n"
    "Метан; 94,43; 0,12\n"
    "Этан; 3,02; 0,03\n";

}  // namespace

// Names are looked up by index: 0 through 16 have names. 17, 255 and -1 all give an empty string,
// so any byte value or negative index is answered without leaving the table.
TEST(MixturePassport, UnitNamesAndTheirTableEnd) {
  EXPECT_EQ(MixtureUnitName(0), "мкг/мл");
  EXPECT_EQ(MixtureUnitName(8), "% об.");
  EXPECT_EQ(MixtureUnitName(15), "% мол.");
  EXPECT_EQ(MixtureUnitName(16), "ppm мол.");
  EXPECT_EQ(MixtureUnitName(17), "");
  EXPECT_EQ(MixtureUnitName(255), "");
  EXPECT_EQ(MixtureUnitName(-1), "");
}

TEST(MixturePassport, HeadersTheDialogShowsOrPassesOver) {
  TempFolder dir;
  struct Case {
    const char* what;
    std::string file;
    std::string description;
    MixtureHeaderRead read;
    std::string unit;
  };
  // A description line sets one header field: level, signature, unit or file size. The file name
  // decides whether the file is read as a mixture at all, so "mix.txt" is Unread while "MIX.GRD"
  // passes with a capital extension. A header needs 596 bytes: file_size=595 and an empty file are
  // Short, and exactly 596 is enough. Cases with no unit line expect the builder's default, shown
  // as "% мол.".
  const std::vector<Case> cases = {
      {"level 10, written here", "ПГС.grd", "szMixName=ГСО-ПГС 10531\nszComment=баллон 4471\n", MixtureHeaderRead::Passport,
       "% мол."},
      {"last unit of the table", "ppm.grd", "bUnit=16\n", MixtureHeaderRead::Passport, "ppm мол."},
      {"unit beyond the table", "u17.grd", "bUnit=17\n", MixtureHeaderRead::Passport, ""},
      {"unit 255", "u255.grd", "bUnit=255\n", MixtureHeaderRead::Passport, ""},
      {"capital extension", "MIX.GRD", "", MixtureHeaderRead::Passport, "% мол."},
      {"level 9", "level9.grd", "bVersion=9\n", MixtureHeaderRead::Foreign, ""},
      {"another writer", "other.grd", "szSignature=Other 1.0\n", MixtureHeaderRead::Foreign, ""},
      {"header one byte short", "short.grd", "file_size=595\n", MixtureHeaderRead::Short, ""},
      {"empty file", "empty.grd", "file_size=0\n", MixtureHeaderRead::Short, ""},
      {"header only", "header.grd", "file_size=596\n", MixtureHeaderRead::Passport, "% мол."},
      {"not a mixture name", "mix.txt", "", MixtureHeaderRead::Unread, ""},
  };
  for (const Case& c : cases) {
    const std::string path = MakeMix(dir, c.file, c.description + kTwoComponents);
    MixturePassport p;
    // Seeded with a marker so a refused header can be shown to leave the passport as it was.
    p.unit = "unchanged";
    EXPECT_EQ(ReadMixturePassport(path, p), c.read) << c.what;
    if (c.read == MixtureHeaderRead::Passport) {
      EXPECT_EQ(p.unit, c.unit) << c.what;
      EXPECT_EQ(p.count, 2) << c.what;
    } else {
      EXPECT_EQ(p.unit, "unchanged") << c.what;  // nothing taken from a refused header
    }
  }
  // Reopens the first case's file to check both texts. A path that does not exist and a directory
  // carrying a mixture's name are then both Unread.
  MixturePassport p;
  ASSERT_EQ(ReadMixturePassport(dir.File("ПГС.grd"), p), MixtureHeaderRead::Passport);
  EXPECT_EQ(p.name, "ГСО-ПГС 10531");
  EXPECT_EQ(p.comment, "баллон 4471");
  EXPECT_EQ(ReadMixturePassport(dir.File("missing.grd"), p), MixtureHeaderRead::Unread);
  std::filesystem::create_directories(dir.File("folder.grd"));
  EXPECT_EQ(ReadMixturePassport(dir.File("folder.grd"), p), MixtureHeaderRead::Unread);
}

// Texts that fill their fields without a terminator stop at their field; the
// fields are where the layout puts them (a header laid out by hand).
TEST(MixturePassport, TextsStopAtTheirFields) {
  TempFolder dir;
  std::vector<uint8_t> b = grdtest::GrdBytes({});
  // The name field covers bytes 23 through 93 (71 bytes), filled with no terminator.
  std::memset(b.data() + 23, 'N', 71);   // the name's whole field, then
  // The comment field follows at 94 and runs 497 bytes to 590, again with no terminator, so only
  // the field length can stop the read.
  std::memset(b.data() + 94, 'C', 497);  // the comment's whole field
  // The component count is a signed 32-bit value at 591; a negative one is passed through as is.
  grdtest::Put<int32_t>(b, 591, -3);
  // The unit byte is the last header byte, at offset 595; index 3 is expected to show as "мг/м3".
  b[595] = 3;
  const std::string path = dir.File("full.grd");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  MixturePassport p;
  ASSERT_EQ(ReadMixturePassport(path, p), MixtureHeaderRead::Passport);
  EXPECT_EQ(p.name, std::string(71, 'N'));
  EXPECT_EQ(p.comment, std::string(497, 'C'));
  EXPECT_EQ(p.count, -3);
  EXPECT_EQ(p.unit, "мг/м3");
}

// The preview reads without changing anything about the file: a read-only
// mixture stays read-only and byte-identical.
TEST(MixturePassport, ReadOnlyFileKeepsItsMode) {
  TempFolder dir;
  const std::string path = MakeMix(dir, "ro.grd", kTwoComponents);
  // Taken before the chmod, so the comparison after the read covers any write the preview might
  // make.
  const std::vector<unsigned char> before = ReadBytes(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  MixturePassport p;
  EXPECT_EQ(ReadMixturePassport(path, p), MixtureHeaderRead::Passport);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(ReadBytes(path), before);
}
