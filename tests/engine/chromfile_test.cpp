// The chromatogram file image on files made by the fixture builder: round
// trips with other header sizes and protocols, refused hostile files, the
// bounds of the result-section walk, texts that fill their fields.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/packed.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "support/casename.h"
#include "support/childrun.h"
#include "support/chromfixture.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

namespace cs = vestra::chromsim;
using vestra::ChromFile;
using vestra::LoadAt;
using vestra::StoreAt;

namespace {

// Returns its argument by value, so a packed field such as pk.dArea or iMainBlock reaches
// EXPECT_EQ as a temporary; EXPECT_EQ takes const references, and a reference may not bind to a
// possibly misaligned packed member.
template <typename T>
T Copy(T v) { return v; }

// Every section present and non-empty.
const char* const kFullDescription = R"(
bModel=5
dtAnalysis=01.02.2026 10:11:12
szSample=Проба газа
header_fill=pattern
iGroupCount=1
iGroupRecSize=20
bExtraTable=1
iExtraRecSize=0
iLastCount=2
iLastRecSize=0
[components]
Метан; 90,5; 1000; 100; 0
Этан; 5,25; 200; 20; 0
Азот; 4,25; 300; 30; 2
[detector 2]
peak=7; 8
[result]
bCalcGroup=2
bGasType=9
iMainBlock=0
szMixFile=смесь.grd
[calibration]
szName=Метан
dCoef[0]=0,5; 0,25
point=1; 2; 90; 0; г1
point=3; 4; 91; 0; г2
[calibration]
szName=Этан
point=5; 6; 5; 0; г3
[signal]
channels=2
points=50
[protocol]
{\rtf1 Старый протокол\par}
[/protocol]
)";

// Builds a chromatogram image from a description through the fixture builder; the result carries
// both the file bytes and the section layout it computed.
cs::ChromImage Build(const std::string& text) { return testsupport::ChromImageOf(text); }

// Copies n bytes starting at from; nothing here checks the range, so callers keep from + n within
// v.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, uint64_t from, uint64_t n) {
  return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                              v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The header as a write-back stores it: the record sizes 0 of the extra and
// last tables are written as 128 and 66.
std::vector<uint8_t> WrittenBackHeader(const cs::ChromImage& img) {
  // Starts from the header exactly as the fixture wrote it, headerSize bytes long.
  std::vector<uint8_t> h = Slice(img.bytes, 0, img.sections.headerSize);
  // Offset 2506 holds the extra table's record size and 2592 the last table's; a write-back stores
  // 0 there as 128 and 66, so kFullDescription's iExtraRecSize=0 and iLastRecSize=0 become 128 and
  // 66 here.
  if (LoadAt<int32_t>(h.data(), 2506) == 0) StoreAt<int32_t>(h.data(), 2506, 128);
  if (LoadAt<int32_t>(h.data(), 2592) == 0) StoreAt<int32_t>(h.data(), 2592, 66);
  return h;
}

// Reports a failed read with EXPECT rather than ASSERT, because ASSERT_* returns from the function
// and so only compiles in one returning void.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::string s;
  EXPECT_TRUE(cs::ReadWholeFile(path, s));
  return std::vector<uint8_t>(s.begin(), s.end());
}

class ChromFileTest : public testing::Test {
 protected:
  // Closes the global ChromFile image so the next test starts with nothing open, then deletes that
  // test's file.
  void TearDown() override {
    vestra::FreeChromFile();
    std::remove(path_.c_str());
  }
  // An ASSERT failing inside this helper returns only from Save; callers that must stop afterwards
  // check HasFatalFailure or are wrapped in ASSERT_NO_FATAL_FAILURE.
  void Save(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(cs::WriteWholeFile(path_, bytes.data(), bytes.size()));
  }
  // The process id in the name keeps test processes that share one TempDir off each other's files.
  std::string path_ = std::string(testing::TempDir()) + "/chromfile_" +
                      std::to_string(getpid()) + ".chr";
};

struct RoundTrip {
  int headerSize;
  std::string protocol;
};

class ChromRoundTrip : public ChromFileTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(ChromRoundTrip, ProtocolReplacedEverythingElseCarried) {
  const RoundTrip& rt = GetParam();
  // Appends a [header] section with iHeaderSize, so the same full image is built with a 3000,
  // 13000 or 12188-byte header.
  const cs::ChromImage img =
      Build(std::string(kFullDescription) + "[header]\niHeaderSize=" + std::to_string(rt.headerSize));
  const vestra::ChromSections& s = img.sections;
  ASSERT_EQ(s.headerSize, static_cast<uint64_t>(rt.headerSize));
  Save(img.bytes);

  // Read, replace the protocol, write with true so the new protocol goes in, then free the image
  // so the file is closed before its bytes are compared.
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  ChromFile.SetProtocol(rt.protocol);
  ASSERT_TRUE(vestra::WriteChromFile(true).Written());
  vestra::FreeChromFile();

  const std::vector<uint8_t> after = FileBytes(path_);
  // Header: only the protocol size and the record sizes stored as 0 changed;
  // bytes beyond our 12188 untouched.
  std::vector<uint8_t> header = WrittenBackHeader(img);
  // Offset 31 holds the protocol size; the expected header is the written-back header with that
  // size set to the new protocol's length.
  StoreAt<int32_t>(header.data(), 31, static_cast<int32_t>(rt.protocol.size()));
  EXPECT_EQ(Slice(after, 0, s.headerSize), header);
  // Raw signal and result section byte-identical.
  EXPECT_EQ(Slice(after, s.headerSize, s.signalSize + s.resultSize),
            Slice(img.bytes, s.headerSize, s.signalSize + s.resultSize));
  // The protocol, then every table byte-identical right behind it.
  const uint64_t p = s.ProtocolOffset();
  // The protocol still starts at ProtocolOffset because the header, signal and result section keep
  // their sizes.
  EXPECT_EQ(Slice(after, p, rt.protocol.size()),
            std::vector<uint8_t>(rt.protocol.begin(), rt.protocol.end()));
  // The tables move with the protocol's length: they now start right after the new protocol, yet
  // must match the old bytes at TablesOffset.
  EXPECT_EQ(Slice(after, p + rt.protocol.size(), s.TablesSize()),
            Slice(img.bytes, s.TablesOffset(), s.TablesSize()));

  // And the written file reads back with the same tables.
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  EXPECT_EQ(ChromFile.CompCount(), 3);
  // The last table is the final lastSize bytes of the table area.
  EXPECT_EQ(ChromFile.LastTable(), Slice(img.bytes, s.TablesOffset() + s.TablesSize() - s.lastSize, s.lastSize));
  CHROM_COMP c{};
  CHROM_PEAK pk{};
  // Component 2 is the third line of [components], Азот with area 300; its peak is found through
  // its bDetector and iPeak, so this also checks that the moved peak tables are found.
  ASSERT_TRUE(ChromFile.Comp(2, c));
  ASSERT_TRUE(ChromFile.Peak(c.bDetector, c.iPeak, pk));
  EXPECT_EQ(Copy(pk.dArea), 300.0);
}

// Covers a header shorter than 12188, one longer, and 12188 itself, each with a protocol far
// shorter and far longer than the stored one.
INSTANTIATE_TEST_SUITE_P(
    HeaderSizes, ChromRoundTrip,
    testing::Values(RoundTrip{3000, "{\\rtf1 A}"}, RoundTrip{3000, std::string(15000, 'x')},
                    RoundTrip{13000, "{\\rtf1 A}"}, RoundTrip{13000, std::string(15000, 'y')},
                    RoundTrip{12188, "{\\rtf1 B}"}),
    [](const testing::TestParamInfo<RoundTrip>& tested) {
      // Names cases by header size and protocol length, e.g. Header13000Protocol15000.
      return "Header" + std::to_string(tested.param.headerSize) + "Protocol" +
             std::to_string(tested.param.protocol.size());
    });

TEST_F(ChromFileTest, HeaderOnlyWriteBackKeepsTheStoredProtocol) {
  const cs::ChromImage img = Build(kFullDescription);
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  // Ensures there is a stored protocol for a write with false to keep.
  ASSERT_GT(ChromFile.Protocol().size(), 0u);
  ASSERT_TRUE(vestra::WriteChromFile(false).Written());
  vestra::FreeChromFile();
  // The whole file must match the original except for the header, which gets the two rewritten
  // record sizes.
  std::vector<uint8_t> expected = img.bytes;
  const std::vector<uint8_t> header = WrittenBackHeader(img);
  std::copy(header.begin(), header.end(), expected.begin());
  EXPECT_EQ(FileBytes(path_), expected);
}

TEST_F(ChromFileTest, WriteWithoutProtocolOrFileIsANoOp) {
  // With no image open, the write reports Unchanged.
  EXPECT_EQ(vestra::WriteChromFile(true).kind, vestra::ChromWriteOutcome::Kind::Unchanged);  // nothing open
  // A description with no [protocol] section, so the image holds no protocol.
  cs::ChromImage img = Build("[components]\nМетан; 100\n");
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  ChromFile.Header().bModel = 9;
  // A header change alone is not written when there is no protocol; the file stays byte for byte
  // as built.
  EXPECT_EQ(vestra::WriteChromFile(true).kind, vestra::ChromWriteOutcome::Kind::Unchanged);  // no protocol: nothing written
  vestra::FreeChromFile();
  EXPECT_EQ(FileBytes(path_), img.bytes);
}

TEST_F(ChromFileTest, WriteBuildsOnTheFileNotOnAChangedLayout) {
  const cs::ChromImage img = Build(kFullDescription);
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  // A section size is not the write-back's to change: the file keeps its own
  // and stays readable.
  ChromFile.Header().iResultSize += 8;
  // The edited iResultSize is not taken: the write still succeeds and the file keeps its length.
  EXPECT_TRUE(vestra::WriteChromFile(false).Written());
  vestra::FreeChromFile();
  std::string after;
  ASSERT_TRUE(cs::ReadWholeFile(path_, after));
  ASSERT_EQ(after.size(), img.bytes.size());
  // Offset 1847 is iResultSize; the file keeps its own 4 bytes there.
  EXPECT_EQ(std::memcmp(after.data() + 1847, img.bytes.data() + 1847, 4), 0);  // iResultSize
  // Every byte past 12188, the description's default header size, is unchanged.
  EXPECT_EQ(std::memcmp(after.data() + 12188, img.bytes.data() + 12188, after.size() - 12188), 0);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  // A protocol size that no longer matches the protocol buffer makes the write refuse.
  ChromFile.Header().iProtocolSize = 3;  // the buffer holds another size
  EXPECT_FALSE(vestra::WriteChromFile(false).Written());
}

TEST_F(ChromFileTest, FailedWriteIsReported) {
  const cs::ChromImage img = Build(kFullDescription);
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  // The writer may not grow the file: the longer protocol cannot be written.
  ChromFile.SetProtocol(std::string(5000, 'z'));
  // The child's file-size limit equals the current file size, so writing the longer 5000-byte
  // protocol would have to grow the file and must fail.
  const auto report = testsupport::RunUnderFileSizeLimit(img.bytes.size(), [] {
    return std::string(vestra::WriteChromFile(true).Written() ? "written" : "refused");
  });
  // An empty optional means the child sent no report, so the outcome cannot be judged.
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, "refused");
}

// A field of the header patched in a good file.
struct Patch {
  const char* what;
  std::size_t offset;
  int64_t value;
  // Only 1 and 4 are handled: width 1 writes one byte, any other width a 32-bit value.
  int width;  // 1 or 4 bytes
};

class ChromHostile : public ChromFileTest, public testing::WithParamInterface<Patch> {};

TEST_P(ChromHostile, IsRefusedAndLeavesNothingOpen) {
  const Patch& p = GetParam();
  std::vector<uint8_t> bytes = Build(kFullDescription).bytes;
  if (p.width == 1) bytes[p.offset] = static_cast<uint8_t>(p.value);
  else StoreAt<int32_t>(bytes.data(), p.offset, static_cast<int32_t>(p.value));
  Save(bytes);
  // A refusal must leave no image open and no result section behind.
  EXPECT_FALSE(vestra::ReadChromFile(path_)) << p.what;
  EXPECT_FALSE(ChromFile.IsOpen());
  EXPECT_TRUE(ChromFile.ResultSection().empty());
}

// Offsets are those of the fields named in each case. Counts accept -1, which stands for no table
// as NoComponentsMeansNoComponentOrExtraTable shows, so the low cases use -2 and below; the high
// cases use 0x7FFFFFFF or close to it.
INSTANTIATE_TEST_SUITE_P(
    Fields, ChromHostile,
    testing::Values(
        Patch{"version 15", 0, 15, 1}, Patch{"version 255", 0, 255, 1},
        Patch{"header size negative", 15, -1, 4}, Patch{"header size huge", 15, 0x7FFFFFFF, 4},
        Patch{"header size below 100", 15, 99, 4},
        Patch{"peak record size negative", 19, -70, 4},
        Patch{"component record size negative", 23, -1, 4},
        Patch{"component record size huge", 23, 0x7FFFFFFF, 4},
        Patch{"group record size negative", 27, -32, 4},
        Patch{"protocol size negative", 31, -5, 4}, Patch{"protocol size huge", 31, 0x7FFFFFFF, 4},
        Patch{"channels huge", 79, 255, 1},
        Patch{"result size negative", 1847, -1, 4}, Patch{"result size huge", 1847, 0x7FFFFFFF, 4},
        Patch{"detector count below -1", 1851, -2, 4},
        Patch{"detector count huge", 1851, 0x7FFFFFFF, 4},
        Patch{"component count below -1", 1891, -2, 4},
        Patch{"component count huge", 1891, 0x7FFFFFFF, 4},
        Patch{"group count below -1", 1895, -7, 4}, Patch{"group count huge", 1895, 0x7FFFFFFE, 4},
        Patch{"points negative", 2059, -1, 4}, Patch{"points huge", 2059, 0x7FFFFFFF, 4},
        Patch{"extra record size negative", 2506, -128, 4},
        Patch{"last record size negative", 2592, -66, 4},
        Patch{"last count negative", 2596, -1, 4}, Patch{"last count huge", 2596, 0x7FFFFFFF, 4}),
    [](const testing::TestParamInfo<Patch>& tested) { return testsupport::CaseName(tested.param.what); });

// Tables whose records have no size: no count passes for a table of the
// file's size (a component table of record size 0 and 539,938,606 records
// would make every reader loop that often).
TEST_F(ChromFileTest, RecordsOfNoSizeAreRefused) {
  // Each case is a set of patches that together give a table records of size 0 with a nonzero
  // count.
  struct Case {
    const char* what;
    std::vector<Patch> patches;
  } cases[] = {
      {"components", {{"", 23, 0, 4}, {"", 1891, 539938606, 4}, {"", 2510, 0, 1}}},
      {"one component", {{"", 23, 0, 4}, {"", 2510, 0, 1}}},
      {"groups", {{"", 27, 0, 4}, {"", 1895, 1000000, 4}}},
      {"peaks", {{"", 19, 0, 4}, {"", 1851 + 2 * 4, 1000000, 4}}},
  };
  for (const Case& c : cases) {
    // A fresh image for each case, so patches from one case do not carry into the next.
    std::vector<uint8_t> bytes = Build(kFullDescription).bytes;
    for (const Patch& p : c.patches) {
      if (p.width == 1) bytes[p.offset] = static_cast<uint8_t>(p.value);
      else StoreAt<int32_t>(bytes.data(), p.offset, static_cast<int32_t>(p.value));
    }
    Save(bytes);
    EXPECT_FALSE(vestra::ReadChromFile(path_)) << c.what;
    // After the refusal no component stays readable from the failed read.
    EXPECT_EQ(ChromFile.CompCount(), 0) << c.what;
  }
}

// A header that claims a section of 1.5 GB in a sparse file of that size:
// refused from the file's holes before anything of that size is allocated
// (the child's address space is too small to hold it).
TEST_F(ChromFileTest, SectionsInAHoleAreRefusedBeforeAllocation) {
  struct Case {
    const char* what;
    std::size_t offset;
    int32_t value;
  } cases[] = {{"result section", 1847, 1500000000}, {"last table", 2596, 20000000}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Build(kFullDescription).bytes;
    // Sets the size field to a value the real file cannot hold: 1,500,000,000 result bytes, or
    // 20,000,000 last-table records.
    StoreAt<int32_t>(bytes.data(), c.offset, c.value);
    Save(bytes);
    // Truncate extends the file to 1.6 GB as a sparse file, so the claimed section fits the file
    // size yet lies in holes.
    ASSERT_EQ(truncate(path_.c_str(), off_t{1600000000}), 0);
    // Captured by value so the child's lambda holds its own copy of the name.
    const std::string path = path_;
    // No file-size limit; this case only bounds memory.
    const auto report = testsupport::RunUnderFileSizeLimit(RLIM_INFINITY, [path] {
#if !defined(__SANITIZE_ADDRESS__)
      // 512 << 20 is 536,870,912 bytes of address space, well below the 1.5 GB section, so
      // allocating it would fail. Under AddressSanitizer the limit is skipped because its shadow
      // memory needs far more address space.
      rlimit as{rlim_t{512} << 20, rlim_t{512} << 20};
      setrlimit(RLIMIT_AS, &as);
#endif
      // bad_alloc is caught and reported, so an allocation attempt shows up as a wrong answer
      // rather than as a child that died.
      try {
        return std::string(vestra::ReadChromFile(path) ? "read" : "refused");
      } catch (const std::bad_alloc&) {
        return std::string("out of memory");
      }
    });
    ASSERT_TRUE(report.has_value()) << c.what;
    EXPECT_EQ(*report, "refused") << c.what;
  }
}

TEST_F(ChromFileTest, TruncatedAtAnySectionBoundaryIsRefused) {
  const cs::ChromImage img = Build(kFullDescription);
  const vestra::ChromSections& s = img.sections;
  // Cuts at 0, at 99 and 100 (100 is the smallest header size accepted), at the header's end, at
  // each section and table start, and one byte short of the end.
  const std::vector<uint64_t> cuts = {
      0, 99, 100, s.headerSize - 1, s.headerSize, s.ResultOffset(), s.ProtocolOffset(),
      s.TablesOffset(), s.TablesOffset() + s.detectorSize,
      s.TablesOffset() + s.detectorSize + s.compSize,
      s.TablesOffset() + s.detectorSize + s.compSize + s.groupSize,
      s.TablesOffset() + s.detectorSize + s.compSize + s.groupSize + s.extraSize,
      s.EndOffset() - 1};
  for (uint64_t cut : cuts) {
    Save(Slice(img.bytes, 0, cut));
    EXPECT_FALSE(vestra::ReadChromFile(path_)) << "cut at " << cut;
  }
  // The uncut file must read, which shows the refusals came from the cuts.
  Save(img.bytes);
  EXPECT_TRUE(vestra::ReadChromFile(path_));
}

TEST_F(ChromFileTest, MissingOrUnwritableFileIsRefused) {
  EXPECT_FALSE(vestra::ReadChromFile(path_ + ".none"));
  // A folder under the name is refused like a missing file.
  EXPECT_FALSE(vestra::ReadChromFile(testing::TempDir()));  // a folder
  Save(Build(kFullDescription).bytes);
  // Once the file is made read-only, ReadChromFile refuses it.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  // Root passes permission checks, so the read-only case is only checked for other accounts.
  if (geteuid() != 0) {  // root may write anyway
    EXPECT_FALSE(vestra::ReadChromFile(path_));
  }
}

// A chromatogram that may be read but not written, or whose folder may not
// be written (a write-back keeps its undo record there), is said to be so,
// naming the file or the folder that is at fault; run as another account
// when the tests run as root.
TEST_F(ChromFileTest, NoWriteAccessIsSaidAsSuch) {
  struct Case {
    const char* what;
    mode_t folder, file;
    const char* said;
  } cases[] = {
      {"read-only file", 0777, 0444, "Нет доступа на запись к файлу хроматограммы run.chr"},
      {"read-only folder", 0555, 0666, "Нет доступа на запись к папке хроматограмм <folder>"},
      {"read-only file in a read-only folder", 0555, 0444, "Нет доступа на запись к файлу хроматограммы run.chr"},
      {"writable", 0777, 0666, "read"},
      {"unreadable file", 0777, 0222, "Ошибка чтения файла хроматограммы run.chr"},
      {"missing file", 0777, 0, "Ошибка чтения файла хроматограммы run.chr"},
  };
  for (const Case& c : cases) {
    vestra::TempFolder outer;
    ASSERT_EQ(chmod(outer.Folder().c_str(), 0755), 0);
    const std::string folder = outer.File("chroms");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string path = folder + "/run.chr";
    // A file mode of 0 means no file is made, the missing-file case.
    if (c.file != 0) {
      const std::vector<uint8_t> bytes = Build(kFullDescription).bytes;
      ASSERT_TRUE(cs::WriteWholeFile(path, bytes.data(), bytes.size()));
      ASSERT_EQ(chmod(path.c_str(), c.file), 0);
    }
    // The folder's mode is set after the file is written, so a read-only folder can still hold a
    // file.
    ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
    // The child changes its account, which leaves the test process as it was.
    const auto report = testsupport::RunUnderFileSizeLimit(RLIM_INFINITY, [path] {
      // Account 65534 is used when running as root; if it cannot be taken, "no account" fails the
      // comparison.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("no account");
      if (vestra::ReadChromFile(path)) return std::string("read");
      return vestra::Cp1251ToUtf8(vestra::ChromReadErrorText(vestra::W("run.chr")));
    });
    // Makes the folder writable again so TempFolder can remove it.
    chmod(folder.c_str(), 0777);
    ASSERT_TRUE(report.has_value()) << c.what;
    std::string said = c.said;
    // "<folder>" is 8 characters; it is replaced by the real folder path.
    if (const auto at = said.find("<folder>"); at != std::string::npos) said.replace(at, 8, folder);
    EXPECT_EQ(*report, said) << c.what;
  }
}

// Result-section walks that leave the section.
struct SeekCase {
  const char* what;
  std::size_t offset;  // within the result section
  int32_t value;
  uint8_t mode;
  int32_t block, point;
};

class ChromSeekBounds : public ChromFileTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(ChromSeekBounds, OutsideTheResultSectionIsFalse) {
  const SeekCase& c = GetParam();
  cs::ChromImage img = Build(kFullDescription);
  // Offset 0 means no patch, so the first byte of the result section is never patched here.
  if (c.offset != 0) StoreAt<int32_t>(img.bytes.data(), img.sections.ResultOffset() + c.offset, c.value);
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  EXPECT_FALSE(vestra::SeekChromResult(c.mode, c.block, c.point)) << c.what;
}

TEST_F(ChromFileTest, ARefusedWalkKeepsTheCurrentPositions) {
  Save(Build(kFullDescription).bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  // Mode 3, block 0, point 1 selects Метан's second point "3; 4; 91", so dConc is 91.
  ASSERT_TRUE(vestra::SeekChromResult(3, 0, 1));
  EXPECT_EQ(Copy(ChromFile.CurrentPoint().dConc), 91.0);
  EXPECT_FALSE(vestra::SeekChromResult(3, 1, 1));  // block 1 has one point
  EXPECT_FALSE(vestra::SeekChromResult(2, 3, 0));  // three blocks (the third made for Азот)
  EXPECT_EQ(Copy(ChromFile.CurrentPoint().dConc), 91.0);
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::FieldText(ChromFile.CurrentHead().szName)), "Метан");
  // Mode 7 returns true and leaves the current head and point as they were.
  EXPECT_TRUE(vestra::SeekChromResult(7, 5, 5));  // other modes change nothing
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::FieldText(ChromFile.CurrentHead().szName)), "Метан");
}

// This assumes block 0 begins right after the result record, so its head is followed directly by
// its point count.
constexpr std::size_t kBody0 = sizeof(CHROM_RESULT) + sizeof(CHROM_CALIB_HEAD);  // block 0 iPointCount

// Each offset is relative to the result section and names the field in the case text; the
// point-count cases at kBody0 show that a bad count stops the walk both at block 0's own points
// and at block 1 behind it.
INSTANTIATE_TEST_SUITE_P(
    Walks, ChromSeekBounds,
    testing::Values(
        SeekCase{"negative block", 0, 0, 2, -1, 0},
        SeekCase{"block past the count", 0, 0, 2, 3, 0},
        SeekCase{"point past the block's points", 0, 0, 3, 0, 2},
        SeekCase{"negative point", 0, 0, 3, 0, -1},
        SeekCase{"block count larger than the blocks", 87, 5, 2, 4, 0},
        SeekCase{"block offset past the section", 15, 0x7FFFFFF0, 2, 0, 0},
        SeekCase{"block offset negative", 15, -4, 2, 0, 0},
        SeekCase{"head size zero", 19, 0, 2, 0, 0},
        SeekCase{"body too small for its count", 27, 2, 2, 0, 0},
        SeekCase{"point size negative", 35, -438, 3, 0, 1},
        SeekCase{"point count huge", kBody0, 0x7FFFFFFF, 2, 1, 0},
        SeekCase{"point count huge, own points", kBody0, 0x7FFFFFFF, 3, 0, 100000},
        SeekCase{"point count negative", kBody0, -1, 2, 0, 0}),
    [](const testing::TestParamInfo<SeekCase>& tested) { return testsupport::CaseName(tested.param.what); });

TEST_F(ChromFileTest, ComponentIndicesOutsideTheirTablesAreRefused) {
  cs::ChromImage img = Build(kFullDescription);
  // The component table starts right after the detector tables.
  const uint64_t comps = img.sections.TablesOffset() + img.sections.detectorSize;
  // Component records lie 49 bytes apart (0, 49, 98); inside a record iBlock is at 45, iPeak at 41
  // and bDetector at 40.
  StoreAt<int32_t>(img.bytes.data(), comps + 45, 99);            // component 0 iBlock
  StoreAt<int32_t>(img.bytes.data(), comps + 49 + 41, 1000000);  // component 1 iPeak
  img.bytes[comps + 98 + 40] = 200;                              // component 2 bDetector
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  CHROM_COMP c{};
  CHROM_PEAK p{};
  // Reading each component still works; only the walk or peak lookup it leads to is refused.
  ASSERT_TRUE(ChromFile.Comp(0, c));
  EXPECT_FALSE(vestra::SeekChromResult(2, c.iBlock));
  ASSERT_TRUE(ChromFile.Comp(1, c));
  EXPECT_FALSE(ChromFile.Peak(c.bDetector, c.iPeak, p));
  ASSERT_TRUE(ChromFile.Comp(2, c));
  EXPECT_FALSE(ChromFile.Peak(c.bDetector, c.iPeak, p));
  // Index 3 is past the three components and -1 is below them.
  EXPECT_FALSE(ChromFile.Comp(3, c));
  EXPECT_FALSE(ChromFile.Comp(-1, c));
}

struct ShortResult {
  int size;
  uint8_t gasType;
  int32_t mainBlock;
  const char* mixFile;
};

class ChromShortResult : public ChromFileTest, public testing::WithParamInterface<ShortResult> {};

TEST_P(ChromShortResult, FieldsBeyondTheSectionReadAsZero) {
  const ShortResult& c = GetParam();
  // size= sets the result section's length, cutting CHROM_RESULT short so later fields lie outside
  // the section.
  Save(Build("[result]\nbCalcGroup=2\nbGasType=9\niMainBlock=3\n"
             "szMixFile=/смеси/длинное имя файла смеси.grd\nsize=" + std::to_string(c.size))
           .bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  const CHROM_RESULT r = ChromFile.Result();
  EXPECT_EQ(r.bGasType, c.gasType);
  EXPECT_EQ(Copy(r.iMainBlock), c.mainBlock);
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::FieldText(r.szMixFile)), c.mixFile);
}

// bGasType appears at 1020 bytes but not at 1019; iMainBlock at 10410 but not at 10408. With 14587
// bytes the mix file name keeps its first 7 CP1251 bytes, "/смеси/"; at 14840 it is whole.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChromShortResult,
    testing::Values(ShortResult{0, 0, 0, ""}, ShortResult{1019, 0, 0, ""},
                    ShortResult{1020, 9, 0, ""}, ShortResult{10408, 9, 0, ""},
                    ShortResult{10410, 9, 3, ""}, ShortResult{14587, 9, 3, "/смеси/"},
                    ShortResult{14840, 9, 3, "/смеси/длинное имя файла смеси.grd"}),
    [](const testing::TestParamInfo<ShortResult>& tested) {
      return "Size" + std::to_string(tested.param.size);
    });

TEST_F(ChromFileTest, TextsThatFillTheirFieldsAreReadWhole) {
  // Each text is as long as the test expects its field to hold, so any terminator it needs would
  // fall outside the field.
  const std::string sample(244, 'S'), place(61, 'P'), name(115, 'N');
  Save(Build("szSample=" + sample + "\nszPlace=" + place + "\nszParallel1=" + std::string(260, 'a') +
             "\nszParallel2=" + std::string(260, 'b') + "\n[calibration]\nszName=" + name +
             "\npoint=1; 2; 3; 4; " + std::string(260, 'f'))
           .bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  const INFORM_CHROM& h = ChromFile.Header();
  EXPECT_EQ(vestra::FieldText(h.szSample), sample);
  EXPECT_EQ(vestra::FieldText(h.szPlace), place);  // the next field is not read into it
  // szParallel1 and szParallel2 are both 260 characters; the first must come back whole without
  // running into the second.
  EXPECT_EQ(vestra::FieldText(h.szParallel1), std::string(260, 'a'));
  ASSERT_TRUE(vestra::SeekChromResult(3, 0, 0));
  EXPECT_EQ(vestra::FieldText(ChromFile.CurrentHead().szName), name);
  EXPECT_EQ(vestra::FieldText(ChromFile.CurrentPoint().szFile), std::string(260, 'f'));
}

TEST_F(ChromFileTest, NoComponentsMeansNoComponentOrExtraTable) {
  // No [components] section, though the header asks for an extra table and one last record.
  cs::ChromImage img = Build("bExtraTable=1\niLastCount=1\n");
  Save(img.bytes);
  ASSERT_TRUE(vestra::ReadChromFile(path_));
  // With no components the header holds -1, and CompCount gives 0.
  EXPECT_EQ(Copy(ChromFile.Header().iCompCount), -1);
  EXPECT_EQ(ChromFile.CompCount(), 0);
  EXPECT_TRUE(ChromFile.ExtraTable().empty());
  // One last record of 66 bytes, the size a record size of 0 stands for.
  EXPECT_EQ(ChromFile.LastTable().size(), 66u);
}


// The one header reader serves callers with their own acceptance rules: the
// rule sees the first bytes and the file size and names how much header to
// read; bytes past that count stay zero, and a refusal, a short file or a
// file that is not regular reads nothing.
TEST_F(ChromFileTest, HeaderReaderAppliesTheCallersRule) {
  std::vector<uint8_t> bytes = Build(kFullDescription).bytes;
  // The file now claims a header of 3000 bytes, which the rule decides whether to take.
  StoreAt<int32_t>(bytes.data(), 15, 3000);  // header size the file claims
  Save(bytes);
  const uint64_t fileSize = bytes.size();
  // A separate header object, read into again by every case.
  auto h = std::make_unique<INFORM_CHROM>();
  auto* raw = reinterpret_cast<const uint8_t*>(h.get());

  struct Case {
    const char* what;
    uint64_t firstBytes;
    std::optional<uint64_t> answer;  // what the rule returns
    bool ok;
    uint64_t held;  // header bytes that must equal the file's
  };
  // Cases: the rule takes the whole claimed header; it takes 200 bytes after seeing 1000, so only
  // 200 are kept; it refuses, so the read fails.
  const Case cases[] = {
      {"whole claimed header", 100, 3000, true, 3000},
      {"a shorter header", 1000, 200, true, 200},
      {"refused", 100, std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t seenSize = 0;
    std::vector<uint8_t> seenFirst;
    const vestra::ChromHeaderRule rule = [&](const INFORM_CHROM& first, uint64_t size) {
      seenSize = size;
      const auto* p = reinterpret_cast<const uint8_t*>(&first);
      // Copies the whole struct the rule saw, so the bytes past firstBytes can be checked to be
      // zero.
      seenFirst.assign(p, p + sizeof first);
      return c.answer;
    };
    // Filled with 0x5A so any byte the reader fails to zero shows up.
    std::memset(static_cast<void*>(h.get()), 0x5A, sizeof *h);
    EXPECT_EQ(vestra::ReadChromHeaderFile(path_, *h, c.firstBytes, rule), c.ok);
    if (!c.ok) continue;
    // The rule sees the file's full size, not the header size.
    EXPECT_EQ(seenSize, fileSize);
    for (uint64_t i = 0; i < sizeof *h; ++i) {
      // The rule saw exactly the first bytes; the header holds the count it named.
      ASSERT_EQ(seenFirst[i], i < c.firstBytes ? bytes[i] : 0) << "first byte " << i;
      ASSERT_EQ(raw[i], i < c.held ? bytes[i] : 0) << "header byte " << i;
    }
  }

  // A FIFO under a chromatogram's name neither hangs the reader nor reads.
  const std::string fifo = path_ + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const vestra::ChromHeaderRule any = [](const INFORM_CHROM&, uint64_t) {
    return std::optional<uint64_t>(100);
  };
  // Opening a FIFO for reading with no writer would block, so refusing it shows the reader checks
  // the file type before reading.
  EXPECT_FALSE(vestra::ReadChromHeaderFile(fifo, *h, 100, any));
  std::remove(fifo.c_str());
  EXPECT_FALSE(vestra::ReadChromHeaderFile(path_ + ".none", *h, 100, any));
  // A file shorter than the first bytes, or than the header the rule names.
  Save(Slice(bytes, 0, 99));
  // 99 bytes is shorter than the 100 first bytes, so the read fails before the rule is asked.
  EXPECT_FALSE(vestra::ReadChromHeaderFile(path_, *h, 100, any));
  Save(Slice(bytes, 0, 150));
  EXPECT_TRUE(vestra::ReadChromHeaderFile(path_, *h, 100, any));
  const vestra::ChromHeaderRule more = [](const INFORM_CHROM&, uint64_t) {
    return std::optional<uint64_t>(151);
  };
  // The rule names 151 bytes in a 150-byte file; the read fails even though the first 100 bytes
  // were present.
  EXPECT_FALSE(vestra::ReadChromHeaderFile(path_, *h, 100, more));
}

}  // namespace
