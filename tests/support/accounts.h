// Work done in forked children as other accounts (numeric ids that no user
// of the machine has; needs root): a laboratory's data folder shared by a
// group, tried by two of its operators and by an account outside the group.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct Account {
  uid_t uid;
  gid_t gid;
};

inline constexpr gid_t kLabGroup = 61700;
inline constexpr Account kOperatorA{61701, kLabGroup};
inline constexpr Account kOperatorB{61702, kLabGroup};
inline constexpr Account kOutsider{61703, 61703};

inline bool CanActAsOthers() { return geteuid() == 0; }

// In a child: becomes `who` (its group the only one) with `mask`; false when
// that failed.
inline bool BecomeAccount(const Account& who, mode_t mask) {
  umask(mask);
  return setgroups(1, &who.gid) == 0 && setresgid(who.gid, who.gid, who.gid) == 0 &&
         setresuid(who.uid, who.uid, who.uid) == 0;
}

// Runs `work` in a child as `who` with `mask`; the child's exit status is
// work's result (125: the child could not become the account; -1: it did not
// exit normally).
inline int RunAs(const Account& who, mode_t mask, const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(BecomeAccount(who, mask) ? work() : 125);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that, as `who`, runs `take` (which may open and lock things and
// keeps them), and stays until the object goes; taken() says what `take`
// returned.
class HeldAs {
 public:
  HeldAs(const Account& who, const std::function<bool()>& take) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready_[0]);
      close(go_[1]);
      const char c = BecomeAccount(who, 022) && take() ? 'Y' : 'N';
      if (write(ready_[1], &c, 1) != 1) _exit(1);
      char g = 0;
      if (read(go_[0], &g, 1) < 0) _exit(1);
      _exit(0);
    }
    close(ready_[1]);
    close(go_[0]);
    ready_[1] = go_[0] = -1;
    char c = 0;
    taken_ = pid_ > 0 && read(ready_[0], &c, 1) == 1 && c == 'Y';
  }
  ~HeldAs() {
    if (go_[1] >= 0) close(go_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (ready_[0] >= 0) close(ready_[0]);
  }
  HeldAs(const HeldAs&) = delete;
  HeldAs& operator=(const HeldAs&) = delete;
  bool taken() const { return taken_; }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool taken_ = false;
};

// Makes `folder` a data folder shared by the laboratory's group: 2775
// root:kLabGroup, and every folder above it searchable by all.
inline bool MakeLabFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (chown(folder.c_str(), 0, kLabGroup) != 0 || chmod(folder.c_str(), 02775) != 0) return false;
  for (std::string up = folder; up.size() > 1;) {
    up = up.substr(0, up.find_last_of('/'));
    if (up.empty()) break;
    struct stat st {};
    if (stat(up.c_str(), &st) == 0 && (st.st_mode & 0001) == 0) chmod(up.c_str(), (st.st_mode & 07777) | 0755);
  }
  return true;
}

}  // namespace testsupport
