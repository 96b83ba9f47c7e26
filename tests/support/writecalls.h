// The system calls of a chromatogram write-back (ChromWriteBackCalls), each
// named by what it touches, counted, and made to fail or to end the process
// where a test says: "create record(a.chr)", "write record(a.chr)",
// "sync record(a.chr)", "sync folder", "reserve a.chr", "write a.chr tail",
// "write a.chr header", "sync a.chr", "create mark", "write mark",
// "sync mark", "remove record(a.chr)", "remove mark", "truncate a.chr".
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/chromstore/chromundo.h"
#include "fdpath.h"

namespace testsupport {

class WriteCallTrace {
 public:
  // `files`: the chromatograms (paths) whose calls and records are named by
  // their file names.
  explicit WriteCallTrace(std::vector<std::string> files)
      : files_(std::move(files)), real_(vestra::ChromWriteBackCalls()) {
    vestra::ChromWriteCalls& hooks = vestra::ChromWriteBackCalls();
    hooks.write = [this](int fd, const void* d, std::size_t n, off_t o) -> ssize_t {
      const std::string what = OfFd(fd);
      const bool chrom = what.find('(') == std::string::npos && what != "mark";
      return Call("write " + what + (chrom ? (o == 0 ? " header" : " tail") : ""),
                  [&] { return real_.write(fd, d, n, o); });
    };
    hooks.sync = [this](int fd) { return Call("sync " + OfFd(fd), [&] { return real_.sync(fd); }); };
    hooks.reserve = [this](int fd, off_t o, off_t n) {
      return Call("reserve " + OfFd(fd), [&] { return real_.reserve(fd, o, n); });
    };
    hooks.create = [this](int dir, const char* name, int flags, mode_t mode) {
      return Call("create " + OfName(name), [&] { return real_.create(dir, name, flags, mode); });
    };
    hooks.remove = [this](int dir, const char* name) {
      return Call("remove " + OfName(name), [&] { return real_.remove(dir, name); });
    };
    hooks.truncate = [this](int fd, off_t length) {
      return Call("truncate " + OfFd(fd), [&] { return real_.truncate(fd, length); });
    };
  }
  ~WriteCallTrace() { vestra::ChromWriteBackCalls() = real_; }
  WriteCallTrace(const WriteCallTrace&) = delete;
  WriteCallTrace& operator=(const WriteCallTrace&) = delete;

  // Before each call, with its number (from 1) and name: the errno to fail
  // it with, or 0 to make it. After each call made.
  std::function<int(int number, const std::string& name)> before;
  std::function<void(int number, const std::string& name)> after;
  // The names of the calls, in order.
  std::vector<std::string> calls;

  // The errno a test gives a call that fails: a full disk for what writes
  // or makes, an I/O error for a sync or a removal.
  static int FailureOf(const std::string& name) {
    return name.rfind("write ", 0) == 0 || name.rfind("create ", 0) == 0 || name.rfind("reserve ", 0) == 0 ? ENOSPC
                                                                                                           : EIO;
  }

 private:
  template <typename Fn>
  auto Call(const std::string& name, Fn call) -> decltype(call()) {
    calls.push_back(name);
    const int number = static_cast<int>(calls.size());
    if (before)
      if (const int error = before(number, name); error != 0) {
        errno = error;
        return -1;
      }
    const auto r = call();
    const int error = errno;
    if (after) after(number, name);
    errno = error;
    return r;
  }

  static std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  // What an entry's name is: a record (of which chromatogram), a mark, or a
  // chromatogram.
  std::string OfName(const std::string& name) const {
    if (name.rfind(".vestra-commit-", 0) == 0) return "mark";
    if (vestra::IsChromUndoName(name)) {
      for (const std::string& f : files_) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0 && vestra::ChromUndoName(st.st_ino) == name) return "record(" + Base(f) + ")";
      }
      return "record(?)";
    }
    return Base(name);
  }

  std::string OfFd(int fd) const {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return "folder";
    return OfName(NameOfDescriptor(fd));
  }

  std::vector<std::string> files_;
  vestra::ChromWriteCalls real_;
};

}  // namespace testsupport
