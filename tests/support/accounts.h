// Work done in forked children as other accounts (numeric ids that no user
// of the machine has; needs root): a laboratory's data folder shared by a
// group, tried by two of its operators and by an account outside the group.
#pragma once

#include <grp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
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
inline constexpr Account kOperatorC{61704, kLabGroup};
inline constexpr Account kRoot{0, 0};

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

// Makes the accounts known by name to the group database of this process
// and its children: "vestra-a" (kOperatorA, whose own group is the
// laboratory's), "vestra-b" (kOperatorB: its own group apart, a member of the
// laboratory's by the group's member list), "vestra-c" (kOperatorC) and
// "vestra-out" (kOutsider, in no group of the laboratory). /etc/passwd and
// /etc/group are seen through copies with these lines added, bind-mounted in
// a mount namespace of this process alone: the machine's files stay as they
// are. Needs root; false when it cannot be done.
inline bool KnowLabAccounts() {
  static const bool known = [] {
    const auto with = [](const char* file, const std::string& lines) {
      std::ifstream in(file);
      std::stringstream all;
      all << in.rdbuf();
      std::string text = all.str();
      if (!text.empty() && text.back() != '\n') text += '\n';
      return text + lines;
    };
    const std::string passwd = with("/etc/passwd",
                                    "vestra-a:x:61701:61700::/nonexistent:/usr/sbin/nologin\n"
                                    "vestra-b:x:61702:61702::/nonexistent:/usr/sbin/nologin\n"
                                    "vestra-out:x:61703:61703::/nonexistent:/usr/sbin/nologin\n"
                                    "vestra-c:x:61704:61700::/nonexistent:/usr/sbin/nologin\n");
    const std::string group = with("/etc/group",
                                   "vestra-lab:x:61700:vestra-b\nvestra-b:x:61702:\nvestra-out:x:61703:\n");
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    char dir[] = "/tmp/vestra-accounts-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    bool ok = true;
    for (const auto& [target, text] : {std::pair<std::string, std::string>{"/etc/passwd", passwd}, {"/etc/group", group}}) {
      const std::string copy = std::string(dir) + target.substr(4);
      std::ofstream(copy) << text;
      chmod(copy.c_str(), 0644);
      ok = ok && mount(copy.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
      unlink(copy.c_str());  // the mount keeps it
    }
    rmdir(dir);
    return ok;
  }();
  return known;
}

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
