// The bounded wait for a chromatogram's lock: taken at once when free,
// waited for in the kernel (the request shows in /proc/locks) and given up
// at the bound when another process never lets go, taken when it lets go
// during the wait, and no trace of the wait's timer afterwards: no signal
// pending, the signal mask as before, and a later blocking call is not cut.
#include "engine/chromstore/chromlock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/cp1251.h"
#include "support/lockholder.h"
#include "support/tempfolder.h"

namespace {

using testsupport::LockHolder;
using testsupport::LockRequestWaits;

constexpr int kBoundMs = 1500;

class ChromLockWait : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("held.chr");
    std::ofstream(path_) << "chromatogram";
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    inode_ = st.st_ino;
  }
  int Open(int flags = O_RDONLY) const { return open(path_.c_str(), flags | O_CLOEXEC); }

  vestra::TempFolder folder_;
  std::string path_;
  ino_t inode_ = 0;
};

// The POSIX timers of this process, as the kernel lists them.
int PosixTimers() {
  std::ifstream timers("/proc/self/timers");
  int n = 0;
  for (std::string line; std::getline(timers, line);) n += line.rfind("ID:", 0) == 0 ? 1 : 0;
  return n;
}

// Runs `wait` on a thread of its own and tells whether the kernel listed a
// waiting request for the file before `wait` returned. A wait that has not
// returned after a minute has `letGo` called, so that it ends.
bool SeenWaiting(ino_t inode, const std::function<void()>& wait, const std::function<void()>& letGo) {
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    wait();
    done = true;
  });
  bool seen = false;
  const auto net = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done && std::chrono::steady_clock::now() < net) {
    seen = seen || LockRequestWaits(inode);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!done) letGo();
  waiter.join();
  return seen;
}

TEST_F(ChromLockWait, FreeLockIsTakenAtOnce) {
  for (const int operation : {LOCK_SH, LOCK_EX}) {
    const int fd = Open();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vestra::TakeChromLock(fd, operation, kBoundMs), vestra::LockTake::Held);
    const int other = Open();
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is held";
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);
    close(fd);
  }
}

// Another process holds the file and never lets go: the wait is the
// kernel's own (its request is listed while it waits) and ends at the bound;
// a wait of 0 is one try. Shared and exclusive alike.
TEST_F(ChromLockWait, WaitForALockNeverLetGoEndsAtTheBound) {
  LockHolder holder(path_, [](int) {}, [](int) {});
  ASSERT_TRUE(holder.held());
  for (const int operation : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(operation == LOCK_SH ? "shared" : "exclusive");
    const int fd = Open();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vestra::TakeChromLock(fd, operation, 0), vestra::LockTake::TimedOut);
    vestra::LockTake taken = vestra::LockTake::Held;
    EXPECT_TRUE(SeenWaiting(
        inode_, [&] { taken = vestra::TakeChromLock(fd, operation, kBoundMs); }, [&] { holder.Release(); }));
    EXPECT_EQ(taken, vestra::LockTake::TimedOut);
    EXPECT_FALSE(LockRequestWaits(inode_)) << "no request is left behind";
    close(fd);
  }
}

// The holder lets go while the run waits: the lock is the run's.
TEST_F(ChromLockWait, LockLetGoDuringTheWaitIsTaken) {
  LockHolder holder(path_, [](int) {}, [](int) {});
  ASSERT_TRUE(holder.held());
  const int fd = Open();
  ASSERT_GE(fd, 0);
  vestra::LockTake taken = vestra::LockTake::TimedOut;
  EXPECT_TRUE(testsupport::RunWhileHeld(holder, path_, [&] { taken = vestra::TakeChromLock(fd, LOCK_EX, 60'000); }));
  EXPECT_EQ(taken, vestra::LockTake::Held);
  const int other = Open();
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0);
  close(other);
  close(fd);
}

// After a wait that ran into its bound its timer is gone, the thread has no
// signal pending and its signal mask as before, and its next blocking calls
// are not cut short:
// a read of a pipe that is written once the thread is seen blocked in it,
// then a plain flock that waits for the holder, who lets go once the kernel
// lists that wait.
TEST_F(ChromLockWait, WaitLeavesNoSignalBehind) {
  LockHolder holder(path_, [](int) {}, [](int) {});
  ASSERT_TRUE(holder.held());
  int pipeFds[2] = {-1, -1};
  ASSERT_EQ(pipe(pipeFds), 0);
  const int fd = Open();
  ASSERT_GE(fd, 0);
  const int timersBefore = PosixTimers();
  std::atomic<pid_t> tid{0};
  std::atomic<bool> reading{false}, locking{false};
  struct Seen {
    vestra::LockTake taken = vestra::LockTake::Held;
    bool maskKept = false, nonePending = false;
    int timers = -1;
    ssize_t readResult = -1;
    int readError = 0;
    int flockResult = -1, flockError = 0;
  } seen;
  std::thread waiter([&] {
    tid = gettid();
    sigset_t before, after, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    seen.taken = vestra::TakeChromLock(fd, LOCK_EX, kBoundMs);
    seen.timers = PosixTimers();
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    seen.maskKept = true;
    for (int s = 1; s < NSIG; ++s)
      if (sigismember(&before, s) != sigismember(&after, s)) seen.maskKept = false;
    sigemptyset(&pending);
    sigpending(&pending);
    seen.nonePending = true;
    for (int s = 1; s < NSIG; ++s)
      if (sigismember(&pending, s) == 1) seen.nonePending = false;
    reading = true;
    char c = 0;
    seen.readResult = read(pipeFds[0], &c, 1);
    seen.readError = errno;
    locking = true;
    seen.flockResult = flock(fd, LOCK_EX);
    seen.flockError = errno;
  });
  const auto until = [](const std::function<bool()>& event) {
    for (int i = 0; i < 12'000; ++i) {
      if (event()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  // The thread's system call, as the kernel shows it while it sleeps.
  const auto inRead = [&] {
    std::ifstream call("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_read;
  };
  const bool sawRead = until([&] { return reading.load() && inRead(); });
  EXPECT_TRUE(sawRead);
  ASSERT_EQ(write(pipeFds[1], "R", 1), 1);
  const bool sawFlock = until([&] { return locking.load() && LockRequestWaits(inode_); });
  EXPECT_TRUE(sawFlock);
  holder.Release();
  waiter.join();
  EXPECT_EQ(seen.taken, vestra::LockTake::TimedOut);
  EXPECT_EQ(seen.timers, timersBefore);
  EXPECT_TRUE(seen.maskKept);
  EXPECT_TRUE(seen.nonePending);
  EXPECT_EQ(seen.readResult, 1) << std::strerror(seen.readError);
  EXPECT_EQ(seen.flockResult, 0) << std::strerror(seen.flockError);
  close(fd);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// Milliseconds since `from`.
long long MsSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
}

void Ignore(int) {}

// Waits on two threads at once, for two files another process never lets
// go, each end at their own bound: the short one's end does not end the
// long one, not even when another part of the program interrupts the long
// wait with a signal of its own (handled without SA_RESTART, so that its
// flock returns EINTR) after the short wait is over.
TEST_F(ChromLockWait, WaitsOnTwoThreadsEachEndAtTheirOwnBound) {
  const std::string other = folder_.File("other.chr");
  std::ofstream(other) << "chromatogram";
  LockHolder holdLong(path_, [](int) {}, [](int) {});
  LockHolder holdShort(other, [](int) {}, [](int) {});
  ASSERT_TRUE(holdLong.held());
  ASSERT_TRUE(holdShort.held());
  struct sigaction ignore {}, before {};
  ignore.sa_handler = Ignore;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, &before), 0);
  constexpr int kLongMs = 3000, kShortMs = 300;
  const int fdLong = Open(), fdShort = open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fdLong, 0);
  ASSERT_GE(fdShort, 0);
  const auto start = std::chrono::steady_clock::now();
  std::atomic<long long> longMs{-1}, shortMs{-1};
  vestra::LockTake longTaken = vestra::LockTake::Held, shortTaken = vestra::LockTake::Held;
  std::thread waitLong([&] {
    longTaken = vestra::TakeChromLock(fdLong, LOCK_EX, kLongMs);
    longMs = MsSince(start);
  });
  std::thread waitShort([&] {
    shortTaken = vestra::TakeChromLock(fdShort, LOCK_EX, kShortMs);
    shortMs = MsSince(start);
  });
  waitShort.join();
  // The long wait is still in the kernel: interrupted there.
  bool interrupted = false;
  for (int i = 0; i < 400 && longMs < 0 && !interrupted; ++i) {
    if (LockRequestWaits(inode_)) {
      pthread_kill(waitLong.native_handle(), SIGUSR1);
      interrupted = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  waitLong.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(interrupted) << "the long wait was not seen in the kernel after the short one";
  EXPECT_EQ(shortTaken, vestra::LockTake::TimedOut);
  EXPECT_EQ(longTaken, vestra::LockTake::TimedOut);
  EXPECT_GE(shortMs, kShortMs - 50);
  EXPECT_LT(shortMs, kLongMs - 1000) << "the short wait lasted as long as the other";
  EXPECT_GE(longMs, kLongMs - 50) << "the long wait ended with the short one's";
  close(fdLong);
  close(fdShort);
}

// Two runs on two threads at once (an operation of the window and another
// one's waits) keep their own waits: a run that spent its bound gives its
// next held file the short wait and its held file up at once, while the
// other run, made meanwhile, gives its own first held file the whole bound,
// and neither its start nor its end makes the first run forget.
TEST_F(ChromLockWait, RunsOnTwoThreadsKeepTheirOwnWaits) {
  constexpr int kBound = 2500;
  static_assert(kBound > vestra::kChromShortWaitMs);
  const char* old = std::getenv("VESTRA_CHROM_LOCK_WAIT_MS");
  const std::string oldWait = old != nullptr ? old : "";
  setenv("VESTRA_CHROM_LOCK_WAIT_MS", std::to_string(kBound).c_str(), 1);
  const std::string y = folder_.File("y.chr"), z = folder_.File("z.chr");
  std::ofstream(y) << "chromatogram";
  std::ofstream(z) << "chromatogram";
  LockHolder holdX(path_, [](int) {}, [](int) {}), holdY(y, [](int) {}, [](int) {}), holdZ(z, [](int) {}, [](int) {});
  ASSERT_TRUE(holdX.held() && holdY.held() && holdZ.held());
  const int fdX = Open(), fdY = open(y.c_str(), O_RDONLY | O_CLOEXEC), fdZ = open(z.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(fdX >= 0 && fdY >= 0 && fdZ >= 0);
  std::atomic<int> step{0};  // 1: the first run spent its bound; 2: the second run made; 3: it ended
  const auto until = [&](int s) {
    for (int i = 0; i < 12'000 && step < s; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  struct Wait {
    vestra::LockTake taken = vestra::LockTake::Held;
    int waited = -1;
    bool earlier = true;
    long long ms = -1;
  };
  const auto take = [](int fd) {
    Wait w;
    const auto from = std::chrono::steady_clock::now();
    w.taken = vestra::TakeRunChromLock(fd, LOCK_SH, &w.waited, &w.earlier);
    w.ms = MsSince(from);
    return w;
  };
  Wait x1, z1, x2, y2;
  std::thread first([&] {
    const vestra::ChromLockRun run;
    x1 = take(fdX);
    step = 1;
    until(2);
    z1 = take(fdZ);
    until(3);
    x2 = take(fdX);
  });
  std::thread second([&] {
    until(1);
    {
      const vestra::ChromLockRun run;
      step = 2;
      y2 = take(fdY);
    }
    step = 3;
  });
  first.join();
  second.join();
  if (oldWait.empty()) unsetenv("VESTRA_CHROM_LOCK_WAIT_MS");
  else setenv("VESTRA_CHROM_LOCK_WAIT_MS", oldWait.c_str(), 1);
  for (const Wait* w : {&x1, &z1, &x2, &y2}) EXPECT_EQ(w->taken, vestra::LockTake::TimedOut);
  EXPECT_EQ(x1.waited, kBound) << "the first run's first held file";
  EXPECT_EQ(y2.waited, kBound) << "the second run's first held file";
  EXPECT_EQ(z1.waited, vestra::kChromShortWaitMs) << "the first run's next file after its bound was spent";
  EXPECT_LT(z1.ms, kBound - 250);
  for (const Wait* w : {&x1, &z1, &y2}) EXPECT_FALSE(w->earlier);
  EXPECT_EQ(x2.waited, kBound) << "a file held in the run gives its first wait, as an earlier one";
  EXPECT_TRUE(x2.earlier);
  EXPECT_LT(x2.ms, 250) << "a file held in the run is not waited for again";
  // What the reads and writes say of them: a file given up at once does not
  // say that it was waited for now.
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ChromBusyText(x1.waited, x1.earlier)),
            "файл занят другой программой и не освободился за 3 с");
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ChromBusyText(x2.waited, x2.earlier)),
            "файл занят другой программой и не освободился за 3 с ранее в этой операции; повторно не ожидался");
  close(fdX);
  close(fdY);
  close(fdZ);
}

}  // namespace
