// The staff record and its scrambled file, the list edits of the protection
// page and the password check.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/shellstate.h"
#include "shell/core/staff.h"
#include "support/childrun.h"
#include "support/synclog.h"
#include "support/tempfolder.h"

using namespace vestra;

namespace {

STAFF_LIST TwoOperators() {
  STAFF_LIST l = EmptyStaffList();
  EXPECT_EQ(AddStaffMember(l, W("Иванов"), W("Пароль1")), StaffAddResult::Added);
  EXPECT_EQ(AddStaffMember(l, W("Петров"), "secret"), StaffAddResult::Added);
  return l;
}

}  // namespace

TEST(StaffFile, ScrambledBytesFollowTheLayout) {
  TempFolder dir;
  const std::string path = dir.File(kStaffFileName);
  STAFF_LIST l = TwoOperators();
  l.hideInput = 0;
  ASSERT_TRUE(WriteStaffFile(path, l));
  const auto bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 362u);
  // The plain bytes at their offsets, recovered by adding the position offsets.
  std::vector<unsigned char> plain(bytes);
  STAFF_LIST decoded;
  std::memcpy(&decoded, plain.data(), sizeof decoded);
  DecodeStaffList(decoded);
  const auto* p = reinterpret_cast<const unsigned char*>(&decoded);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1)), W("Иванов"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1 + 21)), W("Петров"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 211)), W("Пароль1"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 211 + 15)), "secret");
  EXPECT_EQ(p[361], 0);
  // The stored bytes are not the plain ones: the password is not in the clear.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find("secret"), std::string::npos);
  // Every stored byte differs from its plain one by an offset that grows by one per position.
  for (std::size_t i = 1; i < bytes.size(); ++i)
    EXPECT_EQ(static_cast<uint8_t>(p[i] - bytes[i]), static_cast<uint8_t>(p[i - 1] - bytes[i - 1] + 1)) << i;
  // Round trip; the record handed in stays plain.
  STAFF_LIST back;
  ASSERT_TRUE(ReadStaffFile(path, back));
  EXPECT_EQ(std::memcmp(&back, &l, sizeof l), 0);
  EXPECT_EQ(StaffName(l, 1), W("Петров"));
}

// A power cut leaves the old list or the new one: the file is synced before
// its rename and the folder after it. A link at the path is replaced, never
// written through.
TEST(StaffFile, SavedThroughASyncedTemporaryFile) {
  TempFolder dir;
  const std::string path = dir.File(kStaffFileName);
  {
    testsupport::SyncLog log;
    ASSERT_TRUE(WriteStaffFile(path, TwoOperators()));
    EXPECT_TRUE(log.SyncedAroundRename(path, dir.Folder().substr(0, dir.Folder().size() - 1)));
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string other = dir.File("other.dat");
  WriteBytes(other, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
  ASSERT_TRUE(WriteStaffFile(path, TwoOperators()));
  EXPECT_EQ(ReadBytes(other), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Folder())) ++entries;
  EXPECT_EQ(entries, 2) << "no temporary file left";
}

TEST(StaffFile, MissingFileCreatedPrivateAndCorruptFilesLeftAlone) {
  TempFolder dir;
  const std::string path = dir.File(kStaffFileName);
  STAFF_LIST l;
  ASSERT_TRUE(ReadStaffFile(path, l));
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.hideInput, 1);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 362);

}

// A staff file that is there but is not one well-formed record fails closed:
// unreadable, the list empty and marked so, the login gate refusing, the file
// never saved over.
TEST(StaffFile, DamagedFilesAreUnreadableAndKept) {
  const auto scrambled = [](STAFF_LIST l) {
    EncodeStaffList(l);
    const auto* b = reinterpret_cast<const unsigned char*>(&l);
    return std::vector<unsigned char>(b, b + sizeof l);
  };
  // Sets plain byte `at` of the two-operator record's file to `plain`.
  const auto withByte = [&](std::size_t at, unsigned char plain) {
    auto bytes = scrambled(TwoOperators());
    bytes[at] = static_cast<unsigned char>(plain - static_cast<unsigned char>(0x6B + at));
    return bytes;
  };
  auto cut = scrambled(TwoOperators());
  cut.pop_back();
  auto longer = scrambled(TwoOperators());
  longer.push_back(0);
  auto unterminated = TwoOperators();
  std::memset(unterminated.names[1], 'A', sizeof unterminated.names[1]);
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"cut short by one byte", cut},
      {"one byte too long", longer},
      {"empty", {}},
      {"count 11", withByte(0, 11)},
      {"count 255", withByte(0, 255)},
      {"count 1 of two operators", withByte(0, 1)},
      {"count 3 of two operators", withByte(0, 3)},
      {"count 0 of two operators", withByte(0, 0)},
      {"hide-input flag 7", withByte(361, 7)},
      {"surname without its end", scrambled(unterminated)},
      {"second password empty", withByte(211 + 15, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = dir.File(kStaffFileName);
    WriteBytes(path, c.bytes);
    STAFF_LIST got = TwoOperators();
    StaffFileState state = StaffFileState::Read;
    EXPECT_FALSE(ReadStaffFile(path, got, &state));
    EXPECT_EQ(state, StaffFileState::Unreadable);
    EXPECT_EQ(got.count, 0);
    ExeFolder = dir.Folder();
    EXPECT_FALSE(LoadStaffList());
    EXPECT_TRUE(StaffListUnreadable);
    StaffList = TwoOperators();
    EXPECT_FALSE(SaveStaffList());
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
  // The well-formed records themselves still read: the empty list and two operators.
  for (const STAFF_LIST& l : {EmptyStaffList(), TwoOperators()}) {
    TempFolder dir;
    const std::string path = dir.File(kStaffFileName);
    WriteBytes(path, scrambled(l));
    STAFF_LIST got;
    ASSERT_TRUE(ReadStaffFile(path, got));
    EXPECT_EQ(std::memcmp(&got, &l, sizeof l), 0);
  }
  StaffListUnreadable = false;
}

// Another account's staff file (0600) read by an unprivileged process, in a
// folder that process cannot write and in one it can: the file is neither
// replaced nor taken over, the list is empty and marked unreadable, and the
// settings' save refuses to write over it.
TEST(StaffFile, AnotherAccountsFileIsLeftAsItIs) {
  const bool root = ::geteuid() == 0;
  for (const mode_t folderMode : {mode_t{0755}, mode_t{0777}}) {
    SCOPED_TRACE(folderMode);
    TempFolder dir;
    const std::string path = dir.File(kStaffFileName);
    ASSERT_TRUE(WriteStaffFile(path, TwoOperators()));
    const auto before = ReadBytes(path);
    ASSERT_EQ(::chmod(dir.Folder().c_str(), folderMode), 0);
    if (!root) {
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);  // a file this account may not read
    }
    const auto report = testsupport::RunUnderFileSizeLimit(RLIM_INFINITY, [&] {
      // As root the child becomes "nobody", to whom root's 0600 file is closed.
      if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return std::string("no setuid");
      STAFF_LIST l = TwoOperators();
      StaffFileState state = StaffFileState::Read;
      const bool read = ReadStaffFile(path, l, &state);
      ExeFolder = dir.Folder();
      const bool loaded = LoadStaffList();
      return std::to_string(read) + " " + std::to_string(static_cast<int>(state)) + " " + std::to_string(l.count) +
             " " + std::to_string(loaded) + " " + std::to_string(StaffListUnreadable) + " " +
             std::to_string(SaveStaffList());
    });
    ASSERT_TRUE(report.has_value());
    // Not read, Unreadable, no operators; not loaded, marked; not saved.
    EXPECT_EQ(*report, "0 3 0 0 1 0");
    if (!root) {
      ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    EXPECT_EQ(ReadBytes(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
}

TEST(StaffList, AddUpdateRemoveAndFullList) {
  STAFF_LIST l = EmptyStaffList();
  EXPECT_EQ(AddStaffMember(l, "", "p"), StaffAddResult::NoName);
  EXPECT_EQ(AddStaffMember(l, "a", ""), StaffAddResult::NoPassword);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AddStaffMember(l, "op" + std::to_string(i), "p" + std::to_string(i)), StaffAddResult::Added);
  int at = -1;
  EXPECT_EQ(AddStaffMember(l, "op1", "new", &at), StaffAddResult::Updated);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(l.count, 4);
  EXPECT_EQ(StaffPassword(l, 1), "new");
  // Removing operator 2 of 4: 3 and 4 move up, the last entry is emptied.
  EXPECT_TRUE(RemoveStaffMember(l, 1));
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(StaffName(l, 1), "op2");
  EXPECT_EQ(StaffName(l, 2), "op3");
  EXPECT_EQ(StaffName(l, 3), "");
  EXPECT_EQ(StaffPassword(l, 3), "");
  EXPECT_FALSE(RemoveStaffMember(l, 3));
  // Long texts are cut to the fields.
  EXPECT_EQ(AddStaffMember(l, std::string(30, 'n'), std::string(30, 'p'), &at), StaffAddResult::Added);
  EXPECT_EQ(StaffName(l, at).size(), 20u);
  EXPECT_EQ(StaffPassword(l, at).size(), 14u);
  while (l.count < 10) AddStaffMember(l, "x" + std::to_string(l.count), "p");
  EXPECT_EQ(AddStaffMember(l, "op2", "again"), StaffAddResult::ListFull);  // even a listed surname
  EXPECT_EQ(AddStaffMember(l, "new", "p"), StaffAddResult::ListFull);
  EXPECT_EQ(StaffAddMessage(StaffAddResult::ListFull), "Список сотрудников уже заполнен");
}

TEST(StaffList, LoginRulesAndPasswordCheck) {
  const STAFF_LIST l = TwoOperators();
  const STAFF_LIST empty = EmptyStaffList();
  EXPECT_TRUE(LoginNeeded(true, l, -1));
  EXPECT_FALSE(LoginNeeded(false, l, -1));
  EXPECT_FALSE(LoginNeeded(true, empty, -1));
  EXPECT_FALSE(LoginNeeded(true, l, 0));
  EXPECT_EQ(CheckStaffPassword(l, 0, W("Пароль1")), 0);
  EXPECT_EQ(CheckStaffPassword(l, 0, W("пароль1")), -1);  // case-sensitive
  EXPECT_EQ(CheckStaffPassword(l, 1, W("Пароль1")), -1);
  EXPECT_EQ(CheckStaffPassword(l, 1, "secret"), 1);
  EXPECT_EQ(CheckStaffPassword(l, 2, ""), -1);
  EXPECT_EQ(Cp1251ToUtf8(OperatorLoginText(l, 1)), "Оператор - Петров, допуск - инженер");
}
