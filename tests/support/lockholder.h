// A helper process that holds an exclusive flock on a file while the test
// makes a read or write wait for it: the test sees the waiting request in
// /proc/locks before the helper changes the file and lets go.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// True once the kernel lists a request for a lock on `inode` that waits.
inline bool LockRequestWaits(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(tail) != std::string::npos) return true;
  return false;
}

// A helper process that holds an exclusive lock (or the flock `operation`)
// on `path`, runs `before` at once, and on the word of the test runs
// `change` and lets go.
class LockHolder {
 public:
  LockHolder(const std::string& path, const std::function<void(int)>& before,
             const std::function<void(int)>& change, int operation = LOCK_EX) {
    if (pipe(locked_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      if (fd < 0 || flock(fd, operation) != 0) _exit(1);
      before(fd);
      char c = 'L';
      if (write(locked_[1], &c, 1) != 1) _exit(1);
      if (read(go_[0], &c, 1) != 1) _exit(1);
      change(fd);
      flock(fd, LOCK_UN);
      _exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && read(locked_[0], &c, 1) == 1;
  }
  ~LockHolder() {
    Release();
    for (int fd : {locked_[0], locked_[1], go_[0], go_[1]})
      if (fd >= 0) close(fd);
  }
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    char c = 'G';
    [[maybe_unused]] ssize_t n = write(go_[1], &c, 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int locked_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

inline void Replace(int fd, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(ftruncate(fd, 0), 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

// Runs `work` in a thread while the holder keeps the lock; returns whether
// the work was seen waiting for the lock before the holder let go.
inline bool RunWhileHeld(LockHolder& holder, const std::string& path, const std::function<void()>& work) {
  struct stat st {};
  stat(path.c_str(), &st);
  std::thread worker(work);
  bool waited = false;
  for (int i = 0; i < 500 && !waited; ++i) {
    waited = LockRequestWaits(st.st_ino);
    if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  holder.Release();
  worker.join();
  return waited;
}

}  // namespace testsupport
