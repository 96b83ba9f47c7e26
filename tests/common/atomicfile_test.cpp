// Whole-file replacement through a temporary file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/atomicfile.h"
#include "support/childrun.h"
#include "support/synclog.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

// Bytes turns text into the byte vector that ReadBytes returns, so expectations can be written as
// strings.
std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// EntryCount counts every entry in the folder, hidden ones included, so a count equal to the files
// the test made proves that no temporary file was left beside them.
int EntryCount(const std::string& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// The contents written by the caller into the temporary file: it may seek
// (a compound file writes its header last); giving up keeps the old file
// and leaves no temporary file.
TEST(AtomicFile, ContentsWrittenByTheCallerReplaceTheFileOrLeaveItUntouched) {
  TempFolder tmp;
  const std::string path = tmp.File("book.xls");
  // An existing file is seeded first, so the failed replacement below can show that the old
  // contents survive.
  ASSERT_TRUE(ReplaceFileAtomically(path, "old", 3, 0644));
  const bool replaced = ReplaceFileAtomicallyWith(
      path,
      [](int fd) {
        // The callback writes "....body", seeks back to offset 0 and overwrites the first four
        // bytes, so only "headbody" proves that seeking inside the temporary file is kept;
        // returning true commits it.
        return ::write(fd, "....body", 8) == 8 && ::lseek(fd, 0, SEEK_SET) == 0 && ::write(fd, "head", 4) == 4;
      },
      0640);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(ReadBytes(path), Bytes("headbody"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mode of this call, 0640, replaces the 0644 of the first write; masking with 07777 also
  // checks that no special bits were set.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Four bytes are written but the callback returns false, so the replacement is dropped: the old
  // contents stay and the count of 1 shows the temporary file was removed.
  EXPECT_FALSE(ReplaceFileAtomicallyWith(path, [](int fd) { return ::write(fd, "half", 4) == 4 && false; }, 0644));
  EXPECT_EQ(ReadBytes(path), Bytes("headbody"));
  EXPECT_EQ(EntryCount(tmp.Folder()), 1);
}

TEST(AtomicFile, CreatesAndReplacesWithTheGivenMode) {
  TempFolder tmp;
  const std::string path = tmp.File("a.dat");
  ASSERT_TRUE(ReplaceFileAtomically(path, "first", 5, 0640));
  EXPECT_EQ(ReadBytes(path), Bytes("first"));
  // Replacing with 0600 shows that the mode comes from the latest call and is not inherited from
  // the file already there.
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
  // With the default link rule the link stays a link and its target receives the new bytes.
  ASSERT_TRUE(ReplaceFileAtomically(link, "new", 3, 0644));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), Bytes("new"));
}

TEST(AtomicFile, FailureLeavesNothingBehind) {
  TempFolder tmp;
  // The parent folder does not exist, so the call fails and the test folder must stay empty.
  EXPECT_FALSE(ReplaceFileAtomically(tmp.File("missing/a.dat"), "x", 1, 0644));
  EXPECT_EQ(EntryCount(tmp.Folder()), 0);
}

TEST(AtomicFile, RefusesToWriteThroughASymbolicLinkWhenAsked) {
  TempFolder tmp;
  const std::string target = tmp.File("real.dat");
  const std::string link = tmp.File("link.dat");
  WriteBytes(target, Bytes("old"));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // errno is cleared first so that ELOOP can only come from this call.
  errno = 0;
  EXPECT_FALSE(ReplaceFileAtomically(link, "new", 3, 0644, LinkRule::Refuse));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), Bytes("old"));
  // The two entries are the target and the link.
  EXPECT_EQ(EntryCount(tmp.Folder()), 2) << "no temporary file left";
  // A plain file is replaced as ever.
  ASSERT_TRUE(ReplaceFileAtomically(target, "new", 3, 0644, LinkRule::Refuse));
  EXPECT_EQ(ReadBytes(target), Bytes("new"));
}

// A save killed while it writes (here by the file-size limit) leaves the old
// file and nothing else.
TEST(AtomicFile, KilledSaveLeavesNoTemporaryFile) {
  TempFolder tmp;
  const std::string path = tmp.File("period.xls");
  WriteBytes(path, Bytes("old"));
  // The child may write only 64 KiB but tries 1 MiB, so the write crosses the limit and, with
  // PastTheLimit::Kills, the child dies part-way through the save.
  const auto outcome = testsupport::RunChildUnderFileSizeLimit(64 * 1024, testsupport::PastTheLimit::Kills, [&] {
    const std::vector<char> big(1 << 20, 'x');
    ReplaceFileAtomically(path, big.data(), big.size(), 0644);
    return std::string();
  });
  ASSERT_TRUE(outcome);
  // Only a SIGXFSZ kill shows that the save was cut off, rather than finishing or failing by its
  // own return.
  ASSERT_TRUE(WIFSIGNALED(outcome->status) && WTERMSIG(outcome->status) == SIGXFSZ) << "the save was killed by the limit";
  EXPECT_EQ(ReadBytes(path), Bytes("old"));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.Folder())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"period.xls"});
}

TEST(AtomicFile, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
  TempFolder tmp;
  const std::string path = tmp.File("a.dat");
  testsupport::SyncLog log;
  ASSERT_TRUE(ReplaceFileAtomically(path, "data", 4, 0644));
  EXPECT_TRUE(log.SyncedAroundRename(path, tmp.Folder().substr(0, tmp.Folder().size() - 1)));
}

TEST(AtomicFile, TemporaryFileNames) {
  struct Case {
    const char* name;
    bool temporary;
    const char* target;
  } cases[] = {{"work05.xls.~a1B2c3", true, "work05.xls"}, {"period.xls.~XXXXXX", true, "period.xls"},
               {"work05.xls.lock", false, ""},          {"work05.xls", false, ""},
               {".~abcdef", false, ""},                  {"x.~abc-ef", false, ""},
               {"x.~abcdefg", false, ""},                {"Work14.xls.backup", false, ""},
               {"work05.xls.a1B2c3", false, ""},         {"x.xls~abcdef", false, ""}};
  // A temporary name is a non-empty target, then ".~", then exactly six letters or digits; a
  // hyphen, seven characters, a missing tilde or a missing dot before it are all rejected.
  for (const Case& c : cases) {
    std::string target;
    EXPECT_EQ(IsTemporaryFileName(c.name, &target), c.temporary) << c.name;
    // The target is compared only for temporary names; whatever is left in it for other names is
    // not checked.
    if (c.temporary) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

}  // namespace
}  // namespace vestra
