// Whole-file replacement through a temporary file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/atomicfile.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

int EntryCount(const std::string& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFile, CreatesAndReplacesWithTheGivenMode) {
  TempFolder tmp;
  const std::string path = tmp.File("a.dat");
  ASSERT_TRUE(ReplaceFileAtomically(path, "first", 5, 0640));
  EXPECT_EQ(ReadBytes(path), Bytes("first"));
  ASSERT_TRUE(ReplaceFileAtomically(path, "second!", 7, 0600));
  EXPECT_EQ(ReadBytes(path), Bytes("second!"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(EntryCount(tmp.Folder()), 1);
}

TEST(AtomicFile, KeepsASymbolicLinkAndReplacesItsTarget) {
  TempFolder tmp;
  const std::string target = tmp.File("real.dat");
  const std::string link = tmp.File("link.dat");
  WriteBytes(target, Bytes("old"));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(link, "new", 3, 0644));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), Bytes("new"));
}

TEST(AtomicFile, FailureLeavesNothingBehind) {
  TempFolder tmp;
  EXPECT_FALSE(ReplaceFileAtomically(tmp.File("missing/a.dat"), "x", 1, 0644));
  EXPECT_EQ(EntryCount(tmp.Folder()), 0);
}

}  // namespace
}  // namespace vestra
