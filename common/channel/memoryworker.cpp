#include "common/channel/memoryworker.h"

#include "common/privatefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

namespace vestra {
namespace {

struct KindInfo {
  const char* baseName;
  int32_t TMemConfig::*size;  // null: no size field
  uint8_t TMemConfig::*ready; // null: no ready flag
};

// Indexed by TMMFFileType. mmf_CHROM/mmf_CHROM_SINGLE and
// mmf_PROTOCOL/mmf_PACKET share their base names, so each pair names one
// object.
const KindInfo kKinds[kMmfKinds] = {
    {"", nullptr, nullptr},
    {"CorvanixChrFile", &TMemConfig::ChromFileSize, &TMemConfig::ChromReady},
    {"CorvanixMethodFile", &TMemConfig::MethodFileSize, &TMemConfig::MethodReady},
    {"CorvanixStatistFile", &TMemConfig::StatistFileSize, &TMemConfig::StatistReady},
    {"CorvanixNoiseFile", &TMemConfig::NoiseFileSize, &TMemConfig::NoiseReady},
    {"CorvanixRTLFile", &TMemConfig::RTLFileSize, &TMemConfig::RTLReady},
    {"CorvanixGradFile", &TMemConfig::GradFileSize, &TMemConfig::GradReady},
    {"CorvanixProtocolFile", &TMemConfig::ProtocolSize, &TMemConfig::ProtocolReady},
    {"CorvanixConfigFile", nullptr, nullptr},
    {"CorvanixBitmapFile", &TMemConfig::BitmapFileSize, &TMemConfig::BitmapReady},
    {"CorvanixPrintInfoFile", &TMemConfig::PrintInfoFileSize, nullptr},
    {"CorvanixGradBitmapFile", &TMemConfig::GradBitmapsFileSize, &TMemConfig::GradBitmapsReady},
    {"CorvanixGradBitmapFile2", &TMemConfig::GradBitmapsFileSize2, &TMemConfig::GradBitmapsReady2},
    {"CorvanixBitmapRTL", &TMemConfig::RTLBitmapsFileSize, &TMemConfig::RTLBitmapsReady},
    {"CorvanixProtocolFile", &TMemConfig::PacketFileSize, &TMemConfig::PacketReady},
    {"CorvanixShodFile", &TMemConfig::ShodFileSize, &TMemConfig::ShodReady},
    {"CorvanixPeakFile", &TMemConfig::PeakFileSize, &TMemConfig::PeakReady},
    {"CorvanixGroupPrintFile", &TMemConfig::GroupPrintFileSize, &TMemConfig::GroupPrintReady},
    {"CorvanixChrFile", &TMemConfig::ChromSingleFileSize, &TMemConfig::ChromSingleReady},
    {"CorvanixPrinterData", &TMemConfig::PrinterDataFileSize, &TMemConfig::PrinterDataReady},
    {"CorvanixSamplerTaskFile", &TMemConfig::SamplerTaskFileSize, &TMemConfig::SamplerTaskReady},
};

constexpr std::size_t kConfigSize = sizeof(TMemConfig);

int Index(TMMFFileType kind) { return static_cast<int>(kind); }
bool ValidKind(TMMFFileType kind) { return Index(kind) >= 1 && Index(kind) < kMmfKinds; }

// A view of `size` bytes of an object, unmapped when it goes out of scope.
class View {
 public:
  View(int fd, std::size_t size, bool writable) : size_(size) {
    if (size == 0) return;
    void* p = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) p_ = static_cast<uint8_t*>(p);
  }
  ~View() {
    if (p_ != nullptr) ::munmap(p_, size_);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  // True when the view exists (an empty object needs none).
  bool Ok() const { return size_ == 0 || p_ != nullptr; }
  uint8_t* Data() const { return p_; }

 private:
  uint8_t* p_ = nullptr;
  std::size_t size_;
};

// True when `fd` is a shared-memory object of this user holding at least
// `needed` bytes.
bool OwnObjectOfSize(int fd, std::size_t needed) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_uid != ::geteuid()) return false;
  return st.st_size >= 0 && static_cast<std::size_t>(st.st_size) >= needed;
}

// Removes the object `name` if it is still the one open as `fd` (another
// main program may have replaced it since).
void UnlinkIfSame(const std::string& name, int fd) {
  int other = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (other < 0) return;
  struct stat a{}, b{};
  const bool same = ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
                    a.st_ino == b.st_ino;
  ::close(other);
  if (same) ::shm_unlink(name.c_str());
}

constexpr char kSuffixLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kSuffixLength = 9;  // "-" and eight letters or digits

std::string RandomSuffix() {
  unsigned char bytes[kSuffixLength - 1] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {  // no random source: the clock and the process id
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long seed = static_cast<unsigned long long>(ts.tv_nsec) ^
                              (static_cast<unsigned long long>(::getpid()) << 32);
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string suffix = "-";
  for (unsigned char b : bytes) suffix += kSuffixLetters[b % (sizeof kSuffixLetters - 1)];
  return suffix;
}

// True when an object of `name` exists and is not this user's (so it can be
// neither removed nor used).
bool TakenByAnother(const std::string& name) {
  const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno == EACCES;
  struct stat st{};
  const bool other = ::fstat(fd, &st) == 0 && st.st_uid != ::geteuid();
  ::close(fd);
  return other;
}

// A new owner-only object of `size` bytes at `name`; -1 when the name is
// taken or the object cannot be made.
int CreateObject(const std::string& name, std::size_t size) {
  ::shm_unlink(name.c_str());  // a stale object of a main program that is gone
  const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::shm_unlink(name.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsObjectNameSuffix(std::string_view suffix) {
  if (suffix.size() != kSuffixLength || suffix[0] != '-') return false;
  return std::all_of(suffix.begin() + 1, suffix.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

const char* MmfBaseName(TMMFFileType kind) {
  return ValidKind(kind) ? kKinds[Index(kind)].baseName : "";
}

std::string PrintLockPath() {
  const std::string folder = PrivateRuntimeFolder();
  return folder.empty() ? std::string() : folder + "QorPrintLockMutex";
}

TMemoryWorker::TMemoryWorker() {
  std::memset(&Config, 0, sizeof Config);
  for (int i = 0; i < kMmfKinds; ++i) {
    handles_[i] = -1;
    created_[i] = false;
  }
}

TMemoryWorker::~TMemoryWorker() {
  MemStream.Clear();
  for (int i = 1; i < kMmfKinds; ++i) CloseFile(static_cast<TMMFFileType>(i));
  UnlockMap();
}

void TMemoryWorker::ClearStream() { MemStream.Clear(); }

int* TMemoryWorker::GetCommonHandle(TMMFFileType kind) {
  return ValidKind(kind) ? &handles_[Index(kind)] : nullptr;
}

bool TMemoryWorker::IsOpen(TMMFFileType kind) const {
  return ValidKind(kind) && handles_[Index(kind)] >= 0;
}

void TMemoryWorker::GetCommonFileName(TMMFFileType kind) {
  if (!ValidKind(kind)) return;
  CommonFileName = kKinds[Index(kind)].baseName;
  if (MainHandle != 0) CommonFileName += std::to_string(MainHandle);
  CommonFileName += NameSuffix;
}

// Picks a new NameSuffix and moves every object this worker created to its
// name with it (contents copied). False when that did not succeed.
bool TMemoryWorker::MoveToNewSuffix() {
  const std::string suffix = RandomSuffix();
  struct Moved {
    int index, fd;
    std::string name;
  };
  std::vector<Moved> moved;
  bool ok = true;
  for (int i = 1; i < kMmfKinds && ok; ++i) {
    if (!created_[i] || handles_[i] < 0) continue;
    std::string name = names_[i];
    name.replace(name.size() - NameSuffix.size(), NameSuffix.size(), suffix);
    struct stat st{};
    ok = ::fstat(handles_[i], &st) == 0;
    const std::size_t size = ok ? static_cast<std::size_t>(st.st_size) : 0;
    const int fd = ok ? CreateObject(name, size) : -1;
    if (fd < 0) {
      ok = false;
      break;
    }
    moved.push_back({i, fd, name});
    View from(handles_[i], size, false), to(fd, size, true);
    ok = from.Ok() && to.Ok();
    if (ok && size > 0) std::memcpy(to.Data(), from.Data(), size);
  }
  if (!ok) {
    for (const Moved& m : moved) {
      ::shm_unlink(m.name.c_str());
      ::close(m.fd);
    }
    return false;
  }
  for (const Moved& m : moved) {
    UnlinkIfSame(names_[m.index], handles_[m.index]);
    ::close(handles_[m.index]);
    handles_[m.index] = m.fd;
    names_[m.index] = m.name;
  }
  NameSuffix = suffix;
  return true;
}

void TMemoryWorker::SetFileReady(TMMFFileType kind, bool ready) {
  if (!ValidKind(kind) || kKinds[Index(kind)].ready == nullptr) return;
  Config.*(kKinds[Index(kind)].ready) = ready ? 1 : 0;
}

int32_t TMemoryWorker::GetOpenStreamSize(TMMFFileType kind) const {
  if (kind == TMMFFileType::mmf_CONFIG) return static_cast<int32_t>(kConfigSize);
  if (!ValidKind(kind) || kKinds[Index(kind)].size == nullptr) return 0;
  return Config.*(kKinds[Index(kind)].size);
}

void TMemoryWorker::SetCreateStreamSize(TMMFFileType kind) {
  if (kind == TMMFFileType::mmf_CONFIG || !ValidKind(kind) || kKinds[Index(kind)].size == nullptr) return;
  Config.*(kKinds[Index(kind)].size) = static_cast<int32_t>(MemStream.Size());
}

bool TMemoryWorker::LockMap() {
  UnlockMap();
  lockRefused_ = false;
  // The lock only orders the copies of objects named after one main
  // program: without a usable lock file the copy goes ahead unlocked
  // (LockFileRefused says so), never under a lock someone else owns.
  const std::string path = PrintLockPath();
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    lockRefused_ = true;
    return true;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    lockRefused_ = true;
    return true;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  lockFd_ = fd;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPrintLockWaitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lockHeld_ = true;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      UnlockMap();
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) return true;  // time-out: go ahead unlocked
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TMemoryWorker::UnlockMap() {
  if (lockFd_ < 0) return;
  if (lockHeld_) ::flock(lockFd_, LOCK_UN);
  ::close(lockFd_);
  lockFd_ = -1;
  lockHeld_ = false;
}

void TMemoryWorker::CloseFile(TMMFFileType kind) {
  int* handle = GetCommonHandle(kind);
  if (handle == nullptr || *handle < 0) return;
  const int i = Index(kind);
  if (created_[i]) UnlinkIfSame(names_[i], *handle);
  ::close(*handle);
  *handle = -1;
  created_[i] = false;
  names_[i].clear();
}

bool TMemoryWorker::CreateMappedFile(TMMFFileType kind) {
  if (!ValidKind(kind)) return false;
  CloseFile(kind);
  GetCommonFileName(kind);
  const bool config = kind == TMMFFileType::mmf_CONFIG;
  const std::size_t size = config ? kConfigSize : MemStream.Size();
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
  std::string name = "/" + CommonFileName;
  int fd = CreateObject(name, size);
  // A name taken by another account's object (created ahead for a process
  // id it guessed): this worker's objects move to names of their own.
  for (int attempt = 0; fd < 0 && attempt < 3 && TakenByAnother(name); ++attempt) {
    if (!MoveToNewSuffix()) return false;
    GetCommonFileName(kind);
    name = "/" + CommonFileName;
    fd = CreateObject(name, size);
  }
  if (fd < 0) return false;
  const int i = Index(kind);
  handles_[i] = fd;
  created_[i] = true;
  names_[i] = name;
  View view(fd, size, true);
  if (!view.Ok()) return false;
  bool copied = false;
  if (LockMap()) {
    if (config) {
      std::memcpy(view.Data(), &Config, kConfigSize);
    } else {
      if (size > 0) std::memcpy(view.Data(), MemStream.Memory(), size);
      SetCreateStreamSize(kind);
      SetFileReady(kind, true);
    }
    copied = true;
  }
  UnlockMap();
  return copied;
}

bool TMemoryWorker::OpenMappedFile(TMMFFileType kind) {
  if (!ValidKind(kind)) return false;
  CloseFile(kind);
  GetCommonFileName(kind);
  const bool config = kind == TMMFFileType::mmf_CONFIG;
  const std::string name = "/" + CommonFileName;
  int fd = ::shm_open(name.c_str(), (config ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const int32_t recorded = GetOpenStreamSize(kind);
  // The size comes from the other program's record: never trust it beyond
  // the object's real size.
  if (recorded < 0 || !OwnObjectOfSize(fd, static_cast<std::size_t>(recorded))) {
    ::close(fd);
    return false;
  }
  const int i = Index(kind);
  handles_[i] = fd;
  names_[i] = name;
  const std::size_t size = static_cast<std::size_t>(recorded);
  if (!config) {
    std::vector<uint8_t> zeros(size, 0);
    MemStream.LoadFrom(zeros.data(), zeros.size());
  }
  View view(fd, size, false);
  if (!view.Ok()) return false;
  bool copied = false;
  if (LockMap()) {
    if (config) {
      std::memcpy(&Config, view.Data(), kConfigSize);
    } else {
      if (size > 0) std::memcpy(MemStream.Memory(), view.Data(), size);
      SetFileReady(kind, false);
    }
    copied = true;
  }
  UnlockMap();
  return copied;
}

bool TMemoryWorker::CopyConfig(bool toShared) {
  const int fd = handles_[Index(TMMFFileType::mmf_CONFIG)];
  if (fd < 0) return false;
  View view(fd, kConfigSize, true);
  if (!view.Ok()) return false;
  bool copied = false;
  if (LockMap()) {
    if (toShared) {
      std::memcpy(view.Data(), &Config, kConfigSize);
    } else {
      std::memcpy(&Config, view.Data(), kConfigSize);
    }
    copied = true;
  }
  UnlockMap();
  return copied;
}

void TMemoryWorker::WriteConfig() { CopyConfig(true); }
void TMemoryWorker::ReadConfig() { CopyConfig(false); }

namespace {

// The largest process id the kernel can hand out (PID_MAX_LIMIT).
constexpr unsigned long kLargestProcessId = 4194304;

// The process id in `name` when it is exactly the name of an object a main
// program creates: a kind's base name, its process id (decimal, no leading
// zero) and nothing or a NameSuffix; 0 otherwise.
pid_t ProcessOfObjectName(std::string_view name) {
  for (const TMMFFileType kind : {TMMFFileType::mmf_CONFIG, TMMFFileType::mmf_PRINTER_DATA,
                                  TMMFFileType::mmf_PROTOCOL}) {
    const std::string_view base = MmfBaseName(kind);
    if (name.substr(0, base.size()) != base) continue;
    std::string_view rest = name.substr(base.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 7 || rest[0] == '0') continue;
    const std::string_view suffix = rest.substr(digits);
    if (!suffix.empty() && !IsObjectNameSuffix(suffix)) continue;
    const unsigned long pid = std::stoul(std::string(rest.substr(0, digits)));
    if (pid <= kLargestProcessId) return static_cast<pid_t>(pid);
  }
  return 0;
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveObjectsOfEndedPrograms() {
  DIR* folder = ::opendir("/dev/shm");
  if (folder == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const pid_t pid = ProcessOfObjectName(entry->d_name);
    if (pid == 0 || pid == ::getpid()) continue;
    struct stat st{};
    if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (ProcessIsGone(pid) && ::shm_unlink(("/" + std::string(entry->d_name)).c_str()) == 0) ++removed;
  }
  ::closedir(folder);
  return removed;
}

bool CreateConfigMapping(TMemoryWorker& worker) {
  return worker.CreateMappedFile(TMMFFileType::mmf_CONFIG);
}

}  // namespace vestra
