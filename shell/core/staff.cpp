#include "shell/core/staff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomicfile.h"
#include "common/newfilemode.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/regularfile.h"
#include "shell/core/shellstate.h"

namespace vestra {

STAFF_LIST StaffList{};
bool StaffListUnreadable = false;

namespace {

constexpr uint8_t kScrambleBase = 0x6B;

uint8_t Offset(std::size_t pos) { return static_cast<uint8_t>(kScrambleBase + pos); }

void PutText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// A text of `size` bytes that ends within its field.
bool Terminated(const char* field, std::size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

bool WellFormedStaffList(const STAFF_LIST& list) {
  if (list.count > kStaffMax || list.hideInput > 1) return false;
  for (int i = 0; i < kStaffMax; ++i) {
    const bool used = i < list.count;
    const bool named = list.names[i][0] != 0 && Terminated(list.names[i], kStaffNameSize);
    const bool keyed = list.passwords[i][0] != 0 && Terminated(list.passwords[i], kStaffPasswordSize);
    // Used entries have a surname and a password (the edits refuse empty
    // ones); unused entries are emptied by their first byte.
    if (used ? !(named && keyed) : (list.names[i][0] != 0 || list.passwords[i][0] != 0)) return false;
  }
  return true;
}

void EncodeStaffList(STAFF_LIST& list) {
  auto* b = reinterpret_cast<uint8_t*>(&list);
  for (std::size_t i = 0; i < sizeof list; ++i) b[i] = static_cast<uint8_t>(b[i] - Offset(i));
}

void DecodeStaffList(STAFF_LIST& list) {
  auto* b = reinterpret_cast<uint8_t*>(&list);
  for (std::size_t i = 0; i < sizeof list; ++i) b[i] = static_cast<uint8_t>(b[i] + Offset(i));
}

STAFF_LIST EmptyStaffList() {
  STAFF_LIST list{};
  list.hideInput = 1;
  return list;
}

bool WriteStaffFile(const std::string& path, const STAFF_LIST& list) {
  STAFF_LIST copy = list;
  EncodeStaffList(copy);
  // A link at the path is replaced by the new file, never written through.
  // Only its owner reads it, and in a data folder its group may write the
  // group too: every operator of the laboratory logs in with it.
  return ReplaceFileAtomically(path, &copy, sizeof copy, NewFileMode(path, 0600), LinkRule::Replace);
}

bool ReadStaffFile(const std::string& path, STAFF_LIST& list, StaffFileState* state) {
  StaffFileState dummy;
  StaffFileState& found = state != nullptr ? *state : dummy;
  list = EmptyStaffList();
  int error = 0;
  const int fd = OpenRegularFile(path, O_RDONLY, &error);
  if (fd < 0) {
    // Only a file that is not there is made; one that is there but cannot be
    // opened (another account's, a FIFO, a folder) is never written over.
    if (error != ENOENT) {
      found = StaffFileState::Unreadable;
      return false;
    }
    const bool made = WriteStaffFile(path, list);
    found = made ? StaffFileState::Created : StaffFileState::NotCreated;
    return made;
  }
  STAFF_LIST read{};
  std::size_t got = 0;
  bool failed = false;
  auto* p = reinterpret_cast<char*>(&read);
  while (got < sizeof read) {
    const ssize_t r = ::read(fd, p + got, sizeof read - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed = true;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  // A byte beyond the record means the file is not a staff record either.
  char extra = 0;
  ssize_t more = 0;
  if (!failed && got == sizeof read) {
    do more = ::read(fd, &extra, 1);
    while (more < 0 && errno == EINTR);
  }
  ::close(fd);
  if (!failed && got == sizeof read && more == 0) DecodeStaffList(read);
  if (failed || got != sizeof read || more != 0 || !WellFormedStaffList(read)) {
    // Protection must not fall silently off: a list that cannot be trusted
    // is unknown, and the file is kept for the laboratory to look at.
    found = StaffFileState::Unreadable;
    return false;
  }
  found = StaffFileState::Read;
  list = read;
  return true;
}

bool LoadStaffList() {
  StaffFileState state = StaffFileState::Read;
  ReadStaffFile(ExeFolder + kStaffFileName, StaffList, &state);
  StaffListUnreadable = state == StaffFileState::Unreadable;
  return !StaffListUnreadable;
}

bool SaveStaffList() {
  if (StaffListUnreadable) return false;
  return WriteStaffFile(ExeFolder + kStaffFileName, StaffList);
}

std::string StaffReadErrorText() { return "Ошибка чтения файла сотрудников"; }

std::string StaffName(const STAFF_LIST& list, int i) {
  if (i < 0 || i >= kStaffMax) return {};
  return std::string(FieldText(list.names[i], kStaffNameSize));
}

std::string StaffPassword(const STAFF_LIST& list, int i) {
  if (i < 0 || i >= kStaffMax) return {};
  return std::string(FieldText(list.passwords[i], kStaffPasswordSize));
}

StaffAddResult AddStaffMember(STAFF_LIST& list, const std::string& name, const std::string& password, int* index) {
  if (name.empty()) return StaffAddResult::NoName;
  if (password.empty()) return StaffAddResult::NoPassword;
  if (list.count >= kStaffMax) return StaffAddResult::ListFull;
  const std::string key = name.substr(0, kStaffNameSize - 1);
  int at = -1;
  for (int i = 0; i < list.count; ++i)
    if (StaffName(list, i) == key) at = i;
  const bool added = at < 0;
  if (added) at = list.count++;
  PutText(list.names[at], kStaffNameSize, key);
  PutText(list.passwords[at], kStaffPasswordSize, password);
  if (index != nullptr) *index = at;
  return added ? StaffAddResult::Added : StaffAddResult::Updated;
}

bool RemoveStaffMember(STAFF_LIST& list, int i) {
  if (i < 0 || i >= list.count) return false;
  for (int k = i; k + 1 < list.count; ++k) {
    std::memcpy(list.names[k], list.names[k + 1], kStaffNameSize);
    std::memcpy(list.passwords[k], list.passwords[k + 1], kStaffPasswordSize);
  }
  --list.count;
  std::memset(list.names[list.count], 0, kStaffNameSize);
  std::memset(list.passwords[list.count], 0, kStaffPasswordSize);
  return true;
}

std::string StaffAddMessage(StaffAddResult result) {
  switch (result) {
    case StaffAddResult::NoName: return "Не задана фамилия сотрудника";
    case StaffAddResult::NoPassword: return "Не задан пароль сотрудника";
    case StaffAddResult::ListFull: return "Список сотрудников уже заполнен";
    default: return {};
  }
}

bool LoginNeeded(bool protect, const STAFF_LIST& list, int32_t currentOperator) {
  return protect && list.count != 0 && currentOperator < 0;
}

int32_t CheckStaffPassword(const STAFF_LIST& list, int index, const std::string& password) {
  if (index < 0 || index >= list.count) return -1;
  return StaffPassword(list, index) == password ? index : -1;
}

std::string OperatorLoginText(const STAFF_LIST& list, int index) {
  return W("Оператор - ") + StaffName(list, index) + W(", допуск - инженер");
}

std::string EmptyStaffLoginText() { return W("Список пустой, допуск - инженер"); }

}  // namespace vestra
