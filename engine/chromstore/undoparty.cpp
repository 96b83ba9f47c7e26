#include "engine/chromstore/undoparty.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "common/cp1251.h"

namespace vestra {

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Field 22 of a process's stat file in /proc (its start), or nothing when the
// file cannot be read (no such process, or /proc hides it); `ended` says
// whether field 3 says the process has ended (a zombie not yet waited for).
// The command name (field 2) may hold spaces and parentheses: the fields are
// counted from the last ')'.
std::optional<uint64_t> StartIn(const std::string& statFile, bool* ended = nullptr) {
  const std::string line = FirstLine(statFile);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 3 && ended != nullptr) *ended = field == "Z" || field == "X";
    if (n == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return std::nullopt;
}
std::optional<uint64_t> StartOf(pid_t pid, bool* ended = nullptr) {
  return StartIn("/proc/" + std::to_string(pid) + "/stat", ended);
}
// This process's own start: /proc/self is this process in whatever PID
// namespace the mounted /proc counts (getpid() may be a number of another).
std::optional<uint64_t> OwnStart() { return StartIn("/proc/self/stat"); }

template <std::size_t N>
void CopyText(char (&to)[N], const std::string& from) {
  std::memset(to, 0, N);
  std::memcpy(to, from.data(), std::min(from.size(), N - 1));
}

template <std::size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
  return std::strncmp(a, b, N) == 0;
}

// The passwd entry's name and group of `uid`; false when there is none.
bool AccountOf(uid_t uid, std::string& name, gid_t& gid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
  struct passwd pw {};
  struct passwd* found = nullptr;
  while (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (found == nullptr) return false;
  name = pw.pw_name;
  gid = pw.pw_gid;
  return true;
}

bool IsMemberOf(uid_t uid, gid_t group) {
  std::string name;
  gid_t own = 0;
  if (!AccountOf(uid, name, own)) return false;
  if (own == group) return true;
  std::vector<gid_t> groups(64);
  for (int tries = 0; tries < 8; ++tries) {
    int n = static_cast<int>(groups.size());
    if (getgrouplist(name.c_str(), own, groups.data(), &n) >= 0) {
      groups.resize(static_cast<std::size_t>(n));
      return std::find(groups.begin(), groups.end(), group) != groups.end();
    }
    groups.resize(static_cast<std::size_t>(std::max(n, static_cast<int>(groups.size()) * 2)));
  }
  return false;
}

// The PID namespace of this process (the inode of its /proc/self/ns/pid,
// which the kernel keeps within 32 bits), or 0 when /proc does not say.
uint32_t ThisPidNamespace() {
  struct stat ns {};
  if (::stat("/proc/self/ns/pid", &ns) != 0 || ns.st_ino == 0 || ns.st_ino > UINT32_MAX) return 0;
  return static_cast<uint32_t>(ns.st_ino);
}

}  // namespace

UndoWriter ThisUndoWriter() {
  static const UndoWriter self = [] {
    UndoWriter w;
    CopyText(w.boot, FirstLine("/proc/sys/kernel/random/boot_id"));
    char host[sizeof w.host] = {};
    if (gethostname(host, sizeof host - 1) == 0) CopyText(w.host, host);
    w.pid = static_cast<uint32_t>(getpid());
    w.pidNamespace = ThisPidNamespace();
    w.start = OwnStart().value_or(0);
    return w;
  }();
  UndoWriter w = self;
  // A forked child is another process than the one that first asked (and
  // may have been given a PID namespace of its own).
  if (w.pid != static_cast<uint32_t>(getpid())) {
    w.pid = static_cast<uint32_t>(getpid());
    w.pidNamespace = ThisPidNamespace();
    w.start = OwnStart().value_or(0);
  }
  return w;
}

WriterState StateOf(const UndoWriter& writer, uid_t owner) {
  const UndoWriter self = ThisUndoWriter();
  // The boot decides first: a process number means nothing across boots,
  // whatever the machine's name (a renamed machine, a container started
  // under another name, is still this boot).
  if (!SameText(writer.boot, self.boot)) return WriterState::Unknown;
  // A pid is a number of its PID namespace: a writer of another one (a
  // container on this machine, or the host seen from one) cannot be looked
  // up here, and its pid here may be any other process. A record that names
  // no namespace (an earlier version's) is taken to be of this one.
  if (writer.pidNamespace != 0 && self.pidNamespace != 0 && writer.pidNamespace != self.pidNamespace)
    return WriterState::Unknown;
  if (writer.pid == self.pid && writer.start == self.start) return WriterState::ThisProcess;
  if (writer.pid == 0 || writer.pid > static_cast<uint32_t>(INT32_MAX)) return WriterState::Gone;
  const auto pid = static_cast<pid_t>(writer.pid);
  if (kill(pid, 0) != 0) {
    if (errno == ESRCH) return WriterState::Gone;
    // A process this account may not signal belongs to another account: it
    // did not write a record of this account's.
    if (errno == EPERM && owner == geteuid() && geteuid() != 0) return WriterState::Gone;
  }
  bool ended = false;
  const std::optional<uint64_t> start = StartOf(pid, &ended);
  // No start time: /proc hides the process (hidepid), nothing more is known.
  if (!start) return WriterState::Unknown;
  if (ended || *start != writer.start) return WriterState::Gone;
  // The writer runs under the account that owns its record: a process of
  // another account with that number and start (pid 1, say) is not it.
  struct stat proc {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &proc) == 0 && proc.st_uid != owner) return WriterState::Gone;
  return WriterState::Alive;
}

bool AccountMayWriteFile(uid_t uid, const struct stat& file) {
  if (uid == 0 || uid == file.st_uid) return true;
  return (file.st_mode & S_IWGRP) != 0 && IsMemberOf(uid, file.st_gid);
}

std::string UntrustedFileReason(const struct stat& file, const struct stat* chrom) {
  if (S_ISLNK(file.st_mode)) return W("является символьной ссылкой");
  if (S_ISDIR(file.st_mode)) return W("является папкой");
  if (!S_ISREG(file.st_mode)) return W("не является обычным файлом");
  if ((file.st_mode & S_IWOTH) != 0) return W("доступен на запись всем пользователям");
  if ((file.st_mode & S_IWGRP) != 0) return W("доступен на запись группе");
  if (file.st_nlink != 1) return W("имеет другие имена (жесткие ссылки)");
  if (chrom != nullptr && !AccountMayWriteFile(file.st_uid, *chrom))
    return W("принадлежит пользователю без права записи в хроматограмму");
  return {};
}

std::string AccountName(uid_t uid) {
  std::string name;
  gid_t gid = 0;
  return AccountOf(uid, name, gid) ? name : std::to_string(uid);
}

}  // namespace vestra
