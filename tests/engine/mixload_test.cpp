// Gas-mixture file loader: the byte layout is written here by hand at the
// file's offsets, independent of the record structs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "engine/globals.h"
#include "engine/mixload.h"
#include "support/childrun.h"
#include "support/grdfile.h"

namespace {

namespace fs = std::filesystem;
using vestra::W;

using grdtest::Comp;
using grdtest::GrdBytes;
using grdtest::Put;

// A well-formed file of two records whose header field at `at` then says `v`.
std::vector<uint8_t> TwoWith(std::size_t at, int32_t v) {
  // GrdBytes lays out a header and the two records. Put then overwrites the 32-bit field at byte
  // `at`, so each bad case differs from a good file in that one field only.
  std::vector<uint8_t> b = GrdBytes({{"Метан", 90, 0}, {"Этан", 10, 0}});
  Put<int32_t>(b, at, v);
  return b;
}

// Each test gets its own temporary folder. TearDown also closes the loader, whose open file and
// current header and record are shared state that would otherwise carry over into the next test.
class MixLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name in the folder name keep parallel runs and different tests
    // from writing into each other's files.
    dir_ = fs::temp_directory_path() / ("mixload_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Closing first leaves no loaded mixture behind, whatever point this test stopped at. Closing
    // when nothing is open is harmless, as the modes test shows.
    vestra::LoadMixFile(vestra::kMixClose, 0);
    // Restores owner rights on the folder before remove_all, so the tree can still be deleted
    // after a test has changed permissions.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the loader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir_;
};

TEST_F(MixLoad, ReadsEveryRecordIntoTheMixture) {
  // These concentrations and uncertainties are short sums of powers of two, so they are stored
  // exactly as float or double and can be compared with EXPECT_EQ.
  const std::string path = Write("a.grd", GrdBytes({{"Метан", 95.5, 0.25}, {"Этан", 2.125, 0.0625}}));
  TYPE_DATA_MIX_DLL mix{};
  ASSERT_TRUE(vestra::ReadMixture(path, mix));
  // A successful read also remembers the path in the shared MixFileName.
  EXPECT_EQ(vestra::MixFileName, path);
  EXPECT_EQ(static_cast<int>(mix.MixCount), 2);
  EXPECT_EQ(std::string(mix.MixName[0]), W("Метан"));
  EXPECT_EQ(std::string(mix.MixName[1]), W("Этан"));
  EXPECT_EQ(static_cast<double>(mix.MixConc[0]), 95.5);
  EXPECT_EQ(static_cast<double>(mix.MixError[0]), 0.25);
  EXPECT_EQ(static_cast<double>(mix.MixConc[1]), 2.125);
  EXPECT_EQ(static_cast<double>(mix.MixError[1]), 0.0625);
}

TEST_F(MixLoad, RecordsAreFoundThroughTheHeaderOffsetAndSize) {
  // Records of 100 bytes starting at 700, with filler in between.
  const std::string path = Write("b.grd", GrdBytes({{"Азот", 1, 0.1}, {"Кислород", 2, 0.2}, {"Гелий", 3, 0.3}}, 700, 100));
  TYPE_DATA_MIX_DLL mix{};
  // The loader must take the record start and record size from the header. Here the third record
  // sits at 700 + 2·100 = 900.
  ASSERT_TRUE(vestra::ReadMixture(path, mix));
  ASSERT_EQ(static_cast<int>(mix.MixCount), 3);
  EXPECT_EQ(std::string(mix.MixName[2]), W("Гелий"));
  EXPECT_EQ(static_cast<double>(mix.MixConc[2]), 3.0);
}

TEST_F(MixLoad, ZeroCountGivesAnEmptyMixture) {
  const std::string path = Write("c.grd", GrdBytes({}));
  TYPE_DATA_MIX_DLL mix{};
  // A non-zero preset shows that reading an empty file resets the count rather than leaving the
  // old value.
  mix.MixCount = 7;
  ASSERT_TRUE(vestra::ReadMixture(path, mix));
  EXPECT_EQ(static_cast<int>(mix.MixCount), 0);
}

TEST_F(MixLoad, FiftyCharacterNameFillsTheFieldAndFiftyOneAreCut) {
  // Record 0's name has exactly 50 characters. Record 1's name is overwritten below with 51 bytes.
  std::vector<uint8_t> b = GrdBytes({{std::string(50, 'N'), 1, 0}, {"x", 2, 0}});
  // Record 1: 51 name bytes without a terminator (offsets 1..51 of the record).
  std::memset(b.data() + 596 + 68 + 1, 'M', 51);
  const std::string path = Write("d.grd", b);
  TYPE_DATA_MIX_DLL mix{};
  ASSERT_TRUE(vestra::ReadMixture(path, mix));
  EXPECT_EQ(std::string(mix.MixName[0]), std::string(50, 'N'));
  // The 51st byte is dropped and a terminator is put at index 50, so the name stays a 50-character
  // string.
  EXPECT_EQ(mix.MixName[1][50], '\0');
  EXPECT_EQ(std::string(mix.MixName[1]), std::string(50, 'M'));
}

// Files whose header, count or records do not fit are unreadable; nothing
// is read outside the file (the sanitizer build checks that).
TEST_F(MixLoad, RefusesFilesThatDoNotFit) {
  const std::vector<Comp> two = {{"Метан", 90, 0}, {"Этан", 10, 0}};
  const std::vector<uint8_t> emptyFile = GrdBytes({});
  // 101 records, one more than the 100 the loader accepts.
  std::vector<uint8_t> hundredOne = GrdBytes(std::vector<Comp>(101, Comp{"Метан", 1, 0}));
  std::vector<uint8_t> cut = GrdBytes(two);
  // Dropping the last byte leaves the final record one byte short of its declared size.
  cut.resize(cut.size() - 1);
  // In the last case, 2 records × 0x40000000 bytes = 0x80000000, which does not fit a signed
  // 32-bit product. The huge-count and far-offset cases likewise check that the size checks do not
  // wrap.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"header shorter than 596 bytes", std::vector<uint8_t>(emptyFile.begin(), emptyFile.begin() + 595)},
      {"last record cut by one byte", cut},
      {"negative count", TwoWith(591, -1)},
      {"count beyond the records", TwoWith(591, 3)},
      {"more than 100 records", hundredOne},
      {"huge count", TwoWith(591, 0x7fffffff)},
      {"negative record offset", TwoWith(15, -68)},
      {"offset beyond the end", TwoWith(15, 0x7fffff00)},
      {"record size below the record layout", TwoWith(19, 60)},
      {"negative record size", TwoWith(19, -68)},
      {"record size overflowing 32 bits with the count", TwoWith(19, 0x40000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("bad.grd", c.bytes);
    TYPE_DATA_MIX_DLL mix{};
    // A non-zero preset count must come back as 0 on every failure.
    mix.MixCount = 5;
    EXPECT_FALSE(vestra::ReadMixture(path, mix));
    EXPECT_EQ(static_cast<int>(mix.MixCount), 0);
    // After a failed read the loader is closed, so asking for an entry fails.
    EXPECT_FALSE(vestra::LoadMixFile(vestra::kMixEntry, 0)) << "closed after a failure";
  }
}

// A file larger than any gas mixture (a sparse 3 GB file with a good
// header) is refused before anything of it is read: the child's address
// space could not hold it.
TEST_F(MixLoad, FileLargerThanAnyMixtureIsRefusedUnread) {
  const std::string path = Write("big.grd", GrdBytes({{"Метан", 90, 0}, {"Этан", 10, 0}}));
  // 3 GiB with only the first bytes written is a sparse file and costs almost no disk. 1 MiB is
  // the control that must still be read, with zero filler after the two records.
  for (const uintmax_t size : {uintmax_t{3} << 30, uintmax_t{1} << 20}) {
    fs::resize_file(path, size);
    // The read runs in a child process, so an exhausted address space or a crash cannot take down
    // the test runner. The file-size limit itself is left unlimited.
    const auto report = testsupport::RunUnderFileSizeLimit(RLIM_INFINITY, [path] {
#if !defined(__SANITIZE_ADDRESS__)
      // The child's address space is capped at 512 MiB, so reading the 3 GiB file into memory
      // would end in bad_alloc. The cap is skipped under AddressSanitizer, which reserves far more
      // address space than that.
      rlimit as{rlim_t{512} << 20, rlim_t{512} << 20};
      setrlimit(RLIMIT_AS, &as);
#endif
      try {
        TYPE_DATA_MIX_DLL mix{};
        const bool read = vestra::ReadMixture(path, mix);
        // The report tells a refusal flagged as too large apart from an ordinary refusal.
        return std::string(read ? "read" : "refused") + (vestra::MixFileTooLarge() ? " too large" : "");
      } catch (const std::bad_alloc&) {
        // A failed allocation becomes its own report, so it shows as a test failure rather than a
        // crashed child.
        return std::string("out of memory");
      }
    });
    // An empty report means the child produced no result.
    ASSERT_TRUE(report.has_value()) << size;
    // 1u << 20 is 1 MiB. The 3 GiB file must be refused with the too-large flag, and the 1 MiB
    // file must be read.
    EXPECT_EQ(*report, size > (1u << 20) ? "refused too large" : "read") << size;
  }
}

TEST_F(MixLoad, MissingFileAndFolderAreUnreadable) {
  TYPE_DATA_MIX_DLL mix{};
  EXPECT_FALSE(vestra::ReadMixture((dir_ / "none.grd").string(), mix));
  // A folder path exists but is not a readable mixture file.
  EXPECT_FALSE(vestra::ReadMixture(dir_.string(), mix));
}

// The loader opens read-only and never writes: a read-only file is read,
// and its bytes and modification time stay as they were.
TEST_F(MixLoad, ReadOnlyFileIsReadAndNeverWritten) {
  const std::vector<uint8_t> bytes = GrdBytes({{"Метан", 99, 1}});
  const std::string path = Write("ro.grd", bytes);
  // Mode 0444 removes write permission for everyone, so opening the file for writing would fail.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const auto before = fs::last_write_time(path);
  TYPE_DATA_MIX_DLL mix{};
  EXPECT_TRUE(vestra::ReadMixture(path, mix));
  // Both the modification time and the full contents are compared, so even a rewrite with
  // identical bytes would be caught.
  EXPECT_EQ(fs::last_write_time(path), before);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, bytes);
}

TEST_F(MixLoad, ModesStepThroughTheHeaderAndRecords) {
  // LoadMixFile opens the file named by the shared MixFileName, so the name is set directly here
  // instead of through ReadMixture.
  vestra::MixFileName = Write("m.grd", GrdBytes({{"Метан", 95, 0}, {"Этан", 5, 0}}));
  MIX_FILE_RECORD rec;
  MIX_FILE_HEADER head;
  // An entry cannot be loaded before the file is opened.
  EXPECT_FALSE(vestra::LoadMixFile(vestra::kMixEntry, 0)) << "nothing loaded yet";
  ASSERT_TRUE(vestra::LoadMixFile(vestra::kMixOpen, 0));
  EXPECT_TRUE(vestra::LoadMixFile(vestra::kMixHeader, 0));
  ASSERT_TRUE(vestra::CurrentMixHeader(head));
  EXPECT_EQ(std::string(head.szMixName), W("ПГС-1"));
  EXPECT_EQ(static_cast<int>(head.bUnit), 15);
  EXPECT_FALSE(vestra::CurrentMixRecord(rec)) << "no entry before mode 2";
  // Entries are numbered from 0, so entry 1 is the second record.
  ASSERT_TRUE(vestra::LoadMixFile(vestra::kMixEntry, 1));
  ASSERT_TRUE(vestra::CurrentMixRecord(rec));
  EXPECT_EQ(std::string(rec.szName), W("Этан"));
  // With two records only 0 and 1 are valid.
  EXPECT_FALSE(vestra::LoadMixFile(vestra::kMixEntry, 2)) << "beyond the count";
  EXPECT_FALSE(vestra::LoadMixFile(vestra::kMixEntry, -1));
  // A failed entry request also drops the current record.
  EXPECT_FALSE(vestra::CurrentMixRecord(rec));
  EXPECT_TRUE(vestra::LoadMixFile(3, 0)) << "other modes do nothing";
  EXPECT_TRUE(vestra::LoadMixFile(vestra::kMixClose, 0));
  // Closing clears the current header as well.
  EXPECT_FALSE(vestra::CurrentMixHeader(head));
  EXPECT_TRUE(vestra::LoadMixFile(vestra::kMixClose, 0)) << "closing twice is harmless";
}

}  // namespace
