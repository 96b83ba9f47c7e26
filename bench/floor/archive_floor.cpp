// The floor of an archive append: a process without Qt that reads the work
// file and writes its bytes back as a synced rewrite (a temporary file in
// the same folder, synced, renamed over the file, the folder synced), the
// least that appending a row to a workbook can cost, and ends.
//   vestra_archive_floor FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string file = argv[1];
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) return 1;
  std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
  if (::pread(in, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return 1;
  ::close(in);
  const std::string temp = file + ".floor";
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return 1;
  if (::write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(out) != 0) return 1;
  ::close(out);
  if (std::rename(temp.c_str(), file.c_str()) != 0) return 1;
  const std::string folder = file.substr(0, file.find_last_of('/') + 1);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) return 1;
  ::close(dir);
  return 0;
}
