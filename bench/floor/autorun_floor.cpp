// The floor of an automatic run: a process that loads the ten calculation
// libraries (linked as the main program links them), reads the two
// chromatograms of the run and writes the same bytes back in place, synced
// to the disk as the run must leave its protocols before it ends, and ends.
//   vestra_autorun_floor FILE1 FILE2
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

int main(int argc, char** argv) {
  // The ten libraries are needed entries of this program (linked without
  // --as-needed), so the loader maps and relocates all of them at start.
  for (int i = 1; i < argc; ++i) {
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
