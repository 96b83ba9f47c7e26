#include "shell/core/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "common/cp1251.h"
#include "common/newfilemode.h"
#include "common/sysstate.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/programtexts.h"

namespace vestra {
namespace {

constexpr std::size_t kFirstRead = 1000;
constexpr std::size_t kHeaderBuffer = 12188;
constexpr uint8_t kFirstCurrentVersion = 14;
constexpr std::size_t kMaxFolderBytes = 259;
// A folder read shares its headers among at most kMaxReaders threads, each
// with at least kFilesPerReader files (fewer files are read by one thread).
constexpr std::size_t kMaxReaders = 4;
constexpr std::size_t kFilesPerReader = 128;

// Reads up to `size` bytes from offset 0; returns the count read.
std::size_t ReadHead(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A header text field up to its first zero byte, never beyond the field.
std::string FieldAt(const char* header, std::size_t offset, std::size_t size, bool oneLine) {
  const char* p = header + offset;
  std::string text(p, strnlen(p, size));
  if (oneLine) std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

bool SignatureFound(const char* header) {
  // The signature text runs from offset 1 up to its first zero byte (the
  // buffer is zeroed behind the bytes read, so it ends within it).
  std::string_view text(header + 1, strnlen(header + 1, kFirstRead - 1));
  return text.find(kFileSignature) != std::string_view::npos;
}

std::string NameKey(const std::string& cp1251) { return Cp1251ToUpper(cp1251); }

}  // namespace

bool ChromExtensionTaken(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot);
  return ext.find(".chr") != std::string_view::npos || ext.find(".CHR") != std::string_view::npos;
}

bool ChromTabTakes(int tab, int method, bool grad, bool firstGrad) {
  const bool analysis = !grad && !firstGrad;
  switch (tab) {
    case 0: return analysis;
    case 1:
      if (method == 0 || method == 1 || method == 6) return !grad;
      if (method == 2) return grad;
      if (method == 7 || method == 8) return true;
      return grad && !firstGrad;
    case 2: return method == 5 ? true : analysis;
    case 3:
      if (method >= 3 && method <= 5) return grad && firstGrad;
      if (method == 7) return true;
      return analysis;
    case 4: return analysis;
  }
  return false;
}

ChromReadResult ReadChromListItem(const std::string& path, int tab, int method, ChromListItem& item) {
  return ReadChromListItemAt(AT_FDCWD, path, tab, method, item);
}

namespace {

// Reads one file's header without the tab's filter: NotListed, OldVersion,
// or Listed with the item and the calibration flags filled.
ChromReadResult ReadChromHeaderAt(int dirFd, const std::string& path, ChromListItem& item, bool& grad,
                                  bool& firstGrad) {
  int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ChromReadResult::NotListed;
  // Only a regular file that this user can write is listed, and never one
  // marked read-only (no write permission for anyone, which binds root too):
  // the operations write their protocols into it.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      ::faccessat(dirFd, path.c_str(), W_OK, AT_EACCESS) != 0) {
    ::close(fd);
    return ChromReadResult::NotListed;
  }
  // One read serves both of the header's reads: the first 1000 bytes, then
  // iHeaderSize bytes from the start; bytes beyond what the header holds
  // stay zero.
  std::array<char, kHeaderBuffer> header;
  const std::size_t got = ReadHead(fd, header.data(), header.size());
  ::close(fd);
  if (got < kFirstRead) return ChromReadResult::NotListed;
  std::fill(header.begin() + static_cast<std::ptrdiff_t>(got), header.end(), '\0');
  const char* h = header.data();
  if (!SignatureFound(h)) {
    // The check sees only the first 1000 bytes.
    return ChromReadResult::NotListed;
  }
  if (static_cast<uint8_t>(h[0]) < kFirstCurrentVersion) return ChromReadResult::OldVersion;
  uint32_t headerSize = 0;
  std::memcpy(&headerSize, h + offsetof(INFORM_CHROM, iHeaderSize), sizeof headerSize);
  const std::size_t wanted = std::min<std::size_t>(headerSize, kHeaderBuffer);
  if (got < wanted) return ChromReadResult::NotListed;
  const std::size_t kept = std::max(wanted, kFirstRead);
  std::fill(header.begin() + static_cast<std::ptrdiff_t>(kept), header.end(), '\0');
  if (h[offsetof(INFORM_CHROM, bReserved10823)] != 0 || h[offsetof(INFORM_CHROM, bReserved3996)] != 0)
    return ChromReadResult::NotListed;
  grad = h[offsetof(INFORM_CHROM, bGrad)] != 0;
  firstGrad = h[offsetof(INFORM_CHROM, bFirstGrad)] != 0;
  const std::size_t slash = path.find_last_of("/\\");
  item.name = slash == std::string::npos ? path : path.substr(slash + 1);
  item.date = FieldAt(h, offsetof(INFORM_CHROM, szDate), sizeof(INFORM_CHROM::szDate), false);
  item.time = FieldAt(h, offsetof(INFORM_CHROM, szTime), sizeof(INFORM_CHROM::szTime), false);
  item.place = FieldAt(h, offsetof(INFORM_CHROM, szPlace), sizeof(INFORM_CHROM::szPlace), true);
  item.sample = FieldAt(h, offsetof(INFORM_CHROM, szSample), sizeof(INFORM_CHROM::szSample), true);
  item.model = static_cast<uint8_t>(h[offsetof(INFORM_CHROM, bModel)]);
  return ChromReadResult::Listed;
}

}  // namespace

ChromReadResult ReadChromListItemAt(int dirFd, const std::string& path, int tab, int method, ChromListItem& item) {
  ChromListItem read;
  bool grad = false, firstGrad = false;
  const ChromReadResult r = ReadChromHeaderAt(dirFd, path, read, grad, firstGrad);
  if (r != ChromReadResult::Listed) return r;
  if (!ChromTabTakes(tab, method, grad, firstGrad)) return ChromReadResult::NotListed;
  item = std::move(read);
  return ChromReadResult::Listed;
}

ChromFolderScan ScanChromFolder(const std::string& folder) {
  ChromFolderScan out;
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  out.folderExists = true;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return out;
  struct Entry {
    std::string key;   // Windows-1251, case-folded
    std::string name;  // on disk
  };
  std::vector<Entry> entries;
  entries.reserve(1024);
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (!ChromExtensionTaken(name)) continue;
    std::string cp1251;
    if (!Utf8ToCp1251Strict(name, cp1251)) continue;
    entries.push_back({NameKey(cp1251), std::move(name)});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.name < b.name;
  });
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return out;
  // A large folder's headers are read by a few threads at once, each taking
  // one run of the ordered names; the files keep the names' order.
  std::vector<ChromFolderScan::File> read(entries.size());
  const auto readRun = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      ChromFolderScan::File& f = read[i];
      f.state = ReadChromHeaderAt(dirFd, entries[i].name, f.item, f.grad, f.firstGrad);
    }
  };
  const std::size_t runs = std::clamp<std::size_t>(entries.size() / kFilesPerReader, 1, kMaxReaders);
  std::vector<std::exception_ptr> failures(runs);
  std::vector<std::thread> readers;
  readers.reserve(runs - 1);
  const auto runBounds = [&](std::size_t r) {
    return std::pair{entries.size() * r / runs, entries.size() * (r + 1) / runs};
  };
  for (std::size_t r = 1; r < runs; ++r) {
    const auto [from, to] = runBounds(r);
    const auto guarded = [&readRun, &failures, r, from = from, to = to] {
      try {
        readRun(from, to);
      } catch (...) {
        failures[r] = std::current_exception();
      }
    };
    try {
      readers.emplace_back(guarded);
    } catch (const std::system_error&) {
      guarded();  // no thread to spare: read here
    }
  }
  try {
    const auto [from, to] = runBounds(0);
    readRun(from, to);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& t : readers) t.join();
  ::close(dirFd);
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
  out.files.reserve(read.size());
  for (ChromFolderScan::File& f : read)
    if (f.state != ChromReadResult::NotListed) out.files.push_back(std::move(f));
  return out;
}

ChromListing ListScannedFolder(const ChromFolderScan& scan, int tab, int method, int32_t savedCount,
                               const int32_t* savedIndexes) {
  ChromListing out;
  out.folderExists = scan.folderExists;
  out.items.reserve(scan.files.size());
  for (const ChromFolderScan::File& f : scan.files) {
    if (f.state == ChromReadResult::OldVersion) {
      out.oldVersion = true;
    } else if (ChromTabTakes(tab, method, f.grad, f.firstGrad)) {
      out.items.push_back(f.item);
    }
  }
  const int32_t count = std::clamp<int32_t>(savedCount, 0, 10);
  for (int32_t i = 0; i < count && savedIndexes != nullptr; ++i) {
    const int32_t index = savedIndexes[i];
    if (index >= 0 && index < static_cast<int32_t>(out.items.size())) out.selected.push_back(index);
  }
  std::sort(out.selected.begin(), out.selected.end());
  out.selected.erase(std::unique(out.selected.begin(), out.selected.end()), out.selected.end());
  return out;
}

ChromListing ListChromFolder(const std::string& folder, int tab, int method, int32_t savedCount,
                             const int32_t* savedIndexes) {
  return ListScannedFolder(ScanChromFolder(folder), tab, method, savedCount, savedIndexes);
}

// Folders get what the umask leaves of 0777 (and a setgid folder's group),
// in a data folder its group may write the group's write bit whatever the
// umask: the accounts of a laboratory that share the data folder all write
// there.
void CreateProgramFolders(const std::string& exeFolder, int instrumentCount) {
  const char* roots[] = {kFolderReports, kFolderJournals, kFolderArchives, kFolderPrint};
  for (const char* root : roots) MakeFolder(exeFolder + root);
  for (int n = 1; n <= instrumentCount; ++n) {
    const std::string k = std::to_string(n);
    MakeFolder(exeFolder + kFolderReports + "/Report" + k);
    MakeFolder(exeFolder + kFolderJournals + "/Journal" + k);
    MakeFolder(exeFolder + kFolderArchives + "/Archive" + k);
  }
}

std::string NearestExistingFolder(const std::string& wanted, const std::string& programFolder) {
  const auto trimmed = [](std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
  };
  const std::string floor = trimmed(programFolder);
  std::string path = trimmed(wanted);
  while (!path.empty() && path != "/" && path != floor) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) break;
    path = trimmed(path.substr(0, slash + 1));
  }
  return programFolder;
}

bool ChosenFolderText(const std::string& utf8Folder, std::string& cp1251) {
  std::string text;
  if (!Utf8ToCp1251Strict(utf8Folder, text) || text.size() > kMaxFolderBytes) return false;
  cp1251 = std::move(text);
  return true;
}

std::string ChromFilePath(const std::string& folderOnDisk, const std::string& name) {
  if (folderOnDisk.empty()) return name;
  const char last = folderOnDisk.back();
  return (last == '/' || last == '\\') ? folderOnDisk + name : folderOnDisk + "/" + name;
}

std::vector<int> ShareColumnWidths(const std::vector<int>& widths, const std::vector<int>& maxima, int available) {
  std::vector<int> out = widths;
  long long used = 0, room = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    used += widths[c];
    if (c < maxima.size() && maxima[c] > widths[c]) room += maxima[c] - widths[c];
  }
  const long long free = available - used;
  if (free <= 0 || room == 0) return out;
  long long left = std::min(free, room);
  const long long share = left;
  for (std::size_t c = 0; c < out.size() && left > 0; ++c) {
    if (c >= maxima.size() || maxima[c] <= widths[c]) continue;
    const long long own = maxima[c] - widths[c];
    const long long add = std::min({own, left, own * share / room});
    out[c] += static_cast<int>(add);
    left -= add;
  }
  // What rounding left over goes to the columns that still have room.
  for (std::size_t c = 0; c < out.size() && left > 0; ++c) {
    if (c >= maxima.size() || maxima[c] <= out[c]) continue;
    const long long add = std::min<long long>(maxima[c] - out[c], left);
    out[c] += static_cast<int>(add);
    left -= add;
  }
  return out;
}

}  // namespace vestra
