/*
 * Builds the per-user socket name and path of one instrument's journal viewer, asks a running
 * viewer to come to the front, and parses the viewer's arguments and title.
 * AskJournalViewerToRaise opens a nonblocking local socket, waits through WaitFor for the connect,
 * each send and each read, and checks the answer. Fd closes the socket on every return.
 */
#include "shell/core/journalviewer.h"

#include "common/privatefolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vestra {

std::string JournalViewerSocketName(int chrom) {
  // Example: user id 1000 and instrument 2 give "CorvanixJournalGas-1000-2"; the user id keeps
  // each user's viewers apart.
  return std::string(kJournalViewerProgram) + "-" + std::to_string(::getuid()) + "-" + std::to_string(chrom);
}

std::string JournalViewerSocketPath(int chrom) {
  const std::string folder = PrivateRuntimeFolder();
  return folder.empty() ? std::string() : folder + JournalViewerSocketName(chrom);
}

namespace {

// Waits for `events` on `fd`; false on time-out or error.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return (p.revents & events) != 0;
    // On EINTR poll starts again with the full time-out.
    if (r == 0 || errno != EINTR) return false;
  }
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool AskJournalViewerToRaise(int chrom, int timeoutMs) {
  const std::string path = JournalViewerSocketPath(chrom);
  sockaddr_un addr{};
  // The path and its terminating zero must fit in sun_path, else no request is sent.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0) return false;
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A nonblocking connect may return EINPROGRESS; its outcome is then read from SO_ERROR once
    // the socket is writable.
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    int error = 0;
    socklen_t len = sizeof error;
    if (!WaitFor(s.fd, POLLOUT, timeoutMs) || ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
        error != 0)
      return false;
  }
  const std::size_t requestSize = std::strlen(kJournalRaiseRequest);
  std::size_t sent = 0;
  while (sent < requestSize) {
    if (!WaitFor(s.fd, POLLOUT, timeoutMs)) return false;
    // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
    const ssize_t n = ::send(s.fd, kJournalRaiseRequest + sent, requestSize - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  // The answer: "raised" and its line end.
  std::string answer;
  char buf[64];
  // Reading stops at the first line end, at 64 bytes, or on time-out, end of stream or error.
  while (answer.find('\n') == std::string::npos && answer.size() < 64) {
    if (!WaitFor(s.fd, POLLIN, timeoutMs)) break;
    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    answer.append(buf, static_cast<std::size_t>(n));
  }
  // Only an answer that starts with "raised" counts; its line end is not checked.
  return answer.rfind("raised", 0) == 0;
}

std::string JournalViewerTitle(int chrom) {
  return "Журнал CorvanixVestra - прибор " + std::to_string(chrom + 1);
}

int JournalViewerInstrument(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return -1;
  const char* s = argv[1];
  int n = -1;
  const auto [end, ec] = std::from_chars(s, s + std::strlen(s), n);
  // The whole argument must be the number: "3" gives 3, while "8", "-1" or "3x" give -1.
  if (ec != std::errc() || *end != '\0' || n < 0 || n > 7) return -1;
  // A third argument must be exactly "/M" when present; any further arguments are ignored.
  if (argc >= 3 && argv[2] != nullptr && std::strcmp(argv[2], "/M") != 0) return -1;
  return n;
}

}  // namespace vestra
