/*
 * Keeps the path of the last written report in a one-line file in the data folder.
 * RecordReportWritten replaces that file whole, and ReadLastReport reads it back, accepting only
 * an absolute path. LastWrittenReport falls back to a stored name, and WrittenReportFolder gives a
 * folder only while the report is still a regular file.
 */
#include "common/lastreport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/atomicfile.h"
#include "common/newfilemode.h"

namespace vestra {
namespace {

// A path longer than the system's limit is no report's path.
constexpr std::size_t kPathMax = 4096;

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> ReadLastReport(const std::string& dataFolder) {
  const std::string path = dataFolder + kLastReportFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Reading gives up once the text would pass kPathMax plus one line end, so an oversized record
    // yields nothing rather than a cut path.
    if (got < 0 || text.size() + static_cast<std::size_t>(got) > kPathMax + 1) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // The path and a line end; a file name may itself end in one.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // An empty record, a relative path or one holding a zero byte counts as no record.
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

bool RecordReportWritten(const std::string& dataFolder, const std::string& report) {
  if (report.empty() || report.front() != '/' || report.size() > kPathMax) return false;
  const std::string path = dataFolder + kLastReportFileName;
  const std::string text = report + "\n";
  struct stat st {};
  // A record already there keeps its permission bits; a new one gets the bits of a new file in the
  // data folder.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode(path);
  return ReplaceFileAtomically(path, text.data(), text.size(), mode);
}

std::string LastWrittenReport(const std::string& dataFolder, const std::string& stored) {
  const std::optional<std::string> recorded = ReadLastReport(dataFolder);
  return recorded ? *recorded : stored;
}

std::string WrittenReportFolder(const std::string& report) {
  const std::size_t slash = report.find_last_of('/');
  // The npos test runs first, so an empty path never reaches front().
  if (slash == std::string::npos || report.front() != '/' || !IsFile(report)) return std::string();
  // For "/a.txt" the slash is at 0, giving "/"; for "/x/a.txt" it gives "/x".
  return slash == 0 ? std::string("/") : report.substr(0, slash);
}

}  // namespace vestra
