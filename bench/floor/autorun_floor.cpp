// The floor of an automatic run: a process that loads the ten calculation
// libraries (linked as the main program links them), reads the two
// chromatograms of the run and writes the same bytes back in place, synced
// to the disk as the run must leave its protocols before it ends, and ends.
// With --folder, it first lists the run's folder and reads the header bytes
// of each chromatogram in it, the least a search for partners must do.
//   vestra_autorun_floor [--folder FOLDER] FILE1 FILE2
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The size of a chromatogram's header.
constexpr std::size_t kHeaderBytes = 12188;

bool ReadFolderHeaders(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<char> header(kHeaderBytes);
  while (dirent* e = ::readdir(dir)) {
    if (std::strstr(e->d_name, ".chr") == nullptr) continue;
    const int fd = ::open((folder + "/" + e->d_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::pread(fd, header.data(), header.size(), 0) < 0) {
      ::close(fd);
      ::closedir(dir);
      return false;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The ten libraries are needed entries of this program (linked without
  // --as-needed), so the loader maps and relocates all of them at start.
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--folder") == 0) {
    if (!ReadFolderHeaders(argv[2])) return 1;
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
    std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return 1;
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return 1;
    if (::fdatasync(fd) != 0) return 1;
    ::close(fd);
  }
  return 0;
}
