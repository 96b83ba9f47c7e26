// A data system's shared-state block for tests: removes a stale block,
// creates a fresh one (mode 0600) of a chosen size filled with one byte
// value, keeps a view of its own for the test to inspect, and removes the
// block at the end. Tests using it hold the CTest resource lock
// "chrom_shared_state".
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/chromsharedstate.h"

namespace vestra {

inline void RemoveSharedBlock() { ::shm_unlink(kChromSharedStateName); }

inline bool SharedBlockExists() {
  int fd = ::shm_open(kChromSharedStateName, O_RDONLY, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

class TestSharedBlock {
 public:
  explicit TestSharedBlock(std::size_t size = sizeof(SHARED_CHROM_STATE), unsigned char fill = 0)
      : size_(size) {
    RemoveSharedBlock();
    int fd = ::shm_open(kChromSharedStateName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return;
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
      void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) view_ = static_cast<unsigned char*>(p);
    }
    ::close(fd);
    if (view_ != nullptr) std::memset(view_, fill, size);
  }
  ~TestSharedBlock() {
    if (view_ != nullptr) ::munmap(view_, size_);
    RemoveSharedBlock();
  }
  TestSharedBlock(const TestSharedBlock&) = delete;
  TestSharedBlock& operator=(const TestSharedBlock&) = delete;

  bool ok() const { return view_ != nullptr; }
  unsigned char* bytes() { return view_; }
  std::size_t size() const { return size_; }
  std::vector<unsigned char> Snapshot() const { return {view_, view_ + size_}; }

 private:
  std::size_t size_;
  unsigned char* view_ = nullptr;
};

}  // namespace vestra
