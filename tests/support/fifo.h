// A FIFO under a file's name, and the check that a reader given that name
// returns by itself instead of waiting for a writer that never comes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempfolder.h"

namespace testsupport {

class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) { ok_ = ::mkfifo(path_.c_str(), 0600) == 0; }
  ~Fifo() { ::unlink(path_.c_str()); }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// Runs `read` on a thread of its own and tells whether it returned within
// `limit`. A reader still waiting on the FIFO is let go (a writer opens the
// FIFO and closes it, so the reader sees its end) so that the test can end;
// when even that does not free it, the test process ends with a failure.
inline bool ReturnsPromptly(const std::string& fifo, const std::function<void()>& read,
                            std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread reader([read, done] {
    read();
    done->set_value();
  });
  if (finished.wait_for(limit) == std::future_status::ready) {
    reader.join();
    return true;
  }
  for (int i = 0; i < 50 && finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  if (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    std::fprintf(stderr, "reader of the FIFO %s still waits\n", fifo.c_str());
    std::_Exit(1);
  }
  reader.join();
  return false;
}

// One reader of a file named from outside: its name in the messages, the
// file name it is given, and a call that reads the file and says whether
// the reader refused it as it should.
struct FifoCase {
  const char* reader;
  const char* fileName;
  std::function<bool(const std::string& path)> refused;
};

// Each reader, given a FIFO under its file's name, returns at once with its
// refusal and leaves the FIFO as it was.
inline void ExpectEveryReaderRefusesAFifo(const std::vector<FifoCase>& cases) {
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.reader);
    vestra::TempFolder dir;
    Fifo fifo(dir.File(c.fileName));
    ASSERT_TRUE(fifo.Ok());
    bool refused = false;
    EXPECT_TRUE(ReturnsPromptly(fifo.Path(), [&] { refused = c.refused(fifo.Path()); }));
    EXPECT_TRUE(refused);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace testsupport
