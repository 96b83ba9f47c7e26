// The case-insensitive look-up of archive files: Cyrillic and Latin names in
// any letter case name one file; the exact spelling wins; missing parts are
// kept as given; folders are made only where no spelling exists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/filelookup.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;

class FileLookupTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so pattern then names the new unique folder, which
  // TearDown removes with everything in it.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vestra-lookup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the missing parent folders and a one-byte file at root_ + rel.
  void Touch(const std::string& rel) {
    fs::create_directories(fs::path(root_ + rel).parent_path());
    std::ofstream(root_ + rel) << "x";
  }
  std::string root_;
};

TEST_F(FileLookupTest, NamesInOtherLetterCasesFindTheFile) {
  Touch("/март/Work/Work05.xls");
  const std::string want = root_ + "/март/Work/Work05.xls";
  // Upper- and lower-case Cyrillic and Latin letters and backslash separators all lead to the one
  // stored spelling.
  for (const char* asked : {"/март/Work/Work05.xls", "/МАРТ/work/work05.xls", "/Март/WORK/WORK05.XLS",
                            "\\МАРТ\\work\\work05.xls"}) {
    EXPECT_EQ(FindPathNoCase(root_ + asked), want) << asked;
    EXPECT_TRUE(FileExistsNoCase(root_ + asked)) << asked;
  }
  EXPECT_EQ(FindPathNoCase(root_ + "/март/Work/Work06.xls"), "");
  EXPECT_FALSE(FileExistsNoCase(root_ + "/МАРТ/work")) << "a folder is no file";
  // The existing parts take their stored spelling (март, Work), while new and Day01.xls stay as
  // asked.
  EXPECT_EQ(ResolvePathNoCase(root_ + "/МАРТ/work/new/Day01.xls"), root_ + "/март/Work/new/Day01.xls");
}

TEST_F(FileLookupTest, ExactSpellingIsPreferred) {
  Touch("/Day01.xls");
  Touch("/DAY01.xls");
  EXPECT_EQ(FindPathNoCase(root_ + "/DAY01.xls"), root_ + "/DAY01.xls");
  EXPECT_EQ(FindPathNoCase(root_ + "/Day01.xls"), root_ + "/Day01.xls");
  // Without an exact match the first name in byte order wins: 'A' (0x41) sorts before 'a' (0x61),
  // so DAY01 beats Day01.
  EXPECT_EQ(FindPathNoCase(root_ + "/day01.xls"), root_ + "/DAY01.xls") << "first in byte order";
}

TEST_F(FileLookupTest, CreateFoldersUsesExistingSpellings) {
  Touch("/МАРТ/x.txt");
  // The stored МАРТ is reused for the asked март, so Work goes inside it and no second folder
  // appears.
  ASSERT_TRUE(CreateFoldersNoCase(root_ + "/март/Work"));
  EXPECT_TRUE(fs::is_directory(root_ + "/МАРТ/Work"));
  EXPECT_FALSE(fs::exists(root_ + "/март"));
  EXPECT_FALSE(CreateFoldersNoCase(root_ + "/МАРТ/x.txt/sub")) << "a file in the way";
}

// New archive folders get what the umask leaves of 0777.
TEST_F(FileLookupTest, CreatedFoldersFollowTheUmask) {
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const std::string folder = root_ + "/m" + std::to_string(mask);
    const mode_t old = ::umask(mask);
    // The umask is restored before ASSERT_TRUE can return early, so a failure leaves the process
    // with its old mask. With 022 both folders must come out as 0755.
    const bool made = CreateFoldersNoCase(folder + "/Work");
    ::umask(old);
    ASSERT_TRUE(made);
    for (const std::string& f : {folder, folder + "/Work"}) {
      struct stat st {};
      ASSERT_EQ(::stat(f.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << f;
    }
  }
}

}  // namespace
}  // namespace vestra
