// What the tests of a writer stopped in its write-back need beside the run
// itself: a file made older by the kernel's clock (a record aged past a
// writer's lifetime), whether runs may have PID namespaces of their own,
// the system's tools, and a folder on an ext4 image of its own mounted
// through a loop device (the inode numbers that file system gives, a
// device number that changes with a remount).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sharedstate/programrun.h"

namespace vestra {

// Makes the file at `path` `seconds` older by the kernel's clock (the
// program judges a record's age by it, whatever clock faketime gives).
inline bool MakeOlder(const std::string& path, int seconds) {
  struct timespec now {};
  if (syscall(SYS_clock_gettime, CLOCK_REALTIME, &now) != 0) return false;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether this machine gives a run a PID namespace and /proc of its own.
inline bool OwnPidNamespacesWork() {
  return std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") == 0;
}

// The path of a system tool, looked for on the PATH and where root's tools
// lie, or empty.
inline std::string SystemTool(const std::string& name) {
  if (std::string found = OnPath(name); !found.empty()) return found;
  for (const char* dir : {"/usr/sbin/", "/sbin/"})
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return {};
}

// Runs `command` through the shell; its standard output, its last newline
// taken off, and whether it exited 0.
inline bool Shell(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return false;
  std::string text;
  char buf[256];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int status = pclose(p);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (out != nullptr) *out = text;
  return status == 0;
}

// A folder on an ext4 image of its own, mounted through a loop device, and
// mounted again through another loop device: the same files under the same
// inodes, another device number, as a reboot may bring back a network
// folder, an LVM volume or a disk enumerated anew. Unmounted and detached
// when it goes.
class LoopFolder {
 public:
  LoopFolder(std::string image, std::string folder) : image_(std::move(image)), folder_(std::move(folder)) {}
  ~LoopFolder() {
    Unmount();
    for (const std::string& device : devices_) Shell(losetup_ + " -d " + device);
  }
  LoopFolder(const LoopFolder&) = delete;
  LoopFolder& operator=(const LoopFolder&) = delete;
  // Makes the image and mounts it over the folder; why it cannot, or empty.
  std::string Mount() {
    losetup_ = SystemTool("losetup");
    const std::string mkfs = SystemTool("mkfs.ext4");
    if (geteuid() != 0) return "loop devices and mounts need root";
    if (losetup_.empty() || mkfs.empty()) return "losetup or mkfs.ext4 is not installed";
    if (!Shell("truncate -s 16M '" + image_ + "' && " + mkfs + " -q -F '" + image_ + "'"))
      return "mkfs.ext4 cannot make an image here";
    return Attach() ? std::string() : "no loop device can be attached and mounted here";
  }
  // Unmounts the folder and mounts the image again through another loop
  // device (the one before stays attached, so the kernel gives another).
  bool MountAgain() { return Unmount() && Attach() && devices_.size() == 2 && devices_[0] != devices_[1]; }

 private:
  bool Attach() {
    std::string device;
    if (!Shell(losetup_ + " --find --show '" + image_ + "'", &device) || device.empty()) return false;
    devices_.push_back(device);
    mounted_ = mount(device.c_str(), folder_.c_str(), "ext4", 0, nullptr) == 0;
    return mounted_;
  }
  bool Unmount() {
    if (mounted_ && umount(folder_.c_str()) != 0) return false;
    mounted_ = false;
    return true;
  }
  std::string image_, folder_, losetup_;
  std::vector<std::string> devices_;
  bool mounted_ = false;
};

}  // namespace vestra
