// The bits of what the programs create: in a folder its group may write, the
// group reads and writes whatever the creating account's umask, others never
// write; in a folder only its owner may write, the umask decides as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/newfilemode.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

// Applies `mask` while it lives.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t old_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(NewFileMode, BitsByFolderAndUmask) {
  struct Case {
    mode_t folder, wanted, mask, expected;
  } cases[] = {
      // A folder its group may write: the group always reads and writes.
      {02775, 0666, 022, 0664}, {02775, 0666, 077, 0660}, {02775, 0666, 002, 0664}, {02775, 0666, 0, 0664},
      {02775, 0777, 022, 0775}, {02775, 0777, 077, 0770}, {00770, 0777, 077, 0770},
      {02775, 0600, 022, 0660}, {02775, 0600, 077, 0660},  // the staff file
      {02775, 0222, 022, 0220}, {02775, 0222, 077, 0220},  // a lock file nobody reads
      // Only its owner writes it: the umask decides, as before.
      {02755, 0666, 022, 0644}, {00755, 0666, 077, 0600}, {00700, 0777, 022, 0755}, {00755, 0600, 022, 0600},
      {00755, 0666, 0, 0666},
      // Everybody writes it (such as /tmp): no group's folder.
      {01777, 0666, 022, 0644}, {00777, 0666, 077, 0600}, {02777, 0666, 002, 0664},
  };
  for (const Case& c : cases) {
    struct stat folder {};
    folder.st_mode = S_IFDIR | c.folder;
    EXPECT_EQ(NewEntryMode(folder, c.wanted, c.mask), c.expected)
        << std::oct << "folder " << c.folder << " wanted " << c.wanted << " umask " << c.mask;
  }
}

// What the helpers make on disk, whatever the umask of the process.
TEST(NewFileMode, MadeFilesAndFoldersInSharedAndPrivateFolders) {
  TempFolder root;
  struct Case {
    mode_t folder, mask, file, subfolder;
  } cases[] = {
      {02775, 022, 0664, 02775}, {02775, 077, 0660, 02770}, {02775, 002, 0664, 02775},
      {00755, 022, 0644, 0755},  {00755, 077, 0600, 0700},  {00700, 002, 0664, 0775},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.mask));
    const std::string folder = root.File("f" + std::to_string(++n));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    UmaskScope scope(c.mask);
    const int fd = OpenCreating(AT_FDCWD, folder + "/day.log", O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(folder + "/day.log"), c.file);
    ASSERT_EQ(MakeFolder(folder + "/Journal1/"), 0);
    EXPECT_EQ(ModeOf(folder + "/Journal1"), c.subfolder) << "the setgid bit of its parent kept";
    EXPECT_EQ(MakeFolder(folder + "/Journal1"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(NewFileMode(folder + "/Journal1/x", 0666), c.file) << "a folder made here shares as its parent";
  }
}

// An existing file, a link or a folder at the name is opened as it is (or
// not at all), never given other bits.
TEST(NewFileMode, WhatIsThereKeepsItsBits) {
  TempFolder root;
  const std::string folder = root.File("lab");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  const std::string file = folder + "/old.log";
  ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600));
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  UmaskScope scope(022);
  int fd = OpenCreating(AT_FDCWD, file, O_WRONLY | O_APPEND | O_NOFOLLOW, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(ModeOf(file), 0600u);
  ASSERT_EQ(::symlink("old.log", (folder + "/link.log").c_str()), 0);
  EXPECT_EQ(OpenCreating(AT_FDCWD, folder + "/link.log", O_WRONLY | O_NOFOLLOW, 0666), -1);
  EXPECT_EQ(ModeOf(file), 0600u);
  ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
  EXPECT_EQ(MakeFolder(folder + "/sub"), -1);
  EXPECT_EQ(ModeOf(folder + "/sub"), 02700u) << "left as it is";
  // Through a descriptor of the folder, as the archive's lock file is made.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  fd = OpenCreating(dir, "Work.lock", O_WRONLY | O_NOFOLLOW | O_NONBLOCK, 0222);
  ::close(dir);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(ModeOf(folder + "/Work.lock"), 0220u);
}

}  // namespace
}  // namespace vestra
