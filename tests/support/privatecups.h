// A CUPS scheduler of the test's own: cupsd from a private configuration in
// a temporary folder, listening on a socket there, with queues of Debian's
// cups-pdf driver, which writes each job it prints as a PDF file. CUPS_SERVER
// points this process and every program it starts at the scheduler while it
// runs. It needs root (the filters run as the "lp" user), cupsd and
// printer-driver-cups-pdf; Available says why not when one is missing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempfolder.h"

namespace vestra::test {

class PrivateCups {
 public:
  static constexpr char kPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

  // Empty when the scheduler can run here with a cups-pdf queue.
  static std::string Unavailable() {
    if (::getuid() != 0) return "needs root";
    for (const char* f : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", kPpd, "/usr/lib/cups/backend/cups-pdf"})
      if (!std::filesystem::exists(f)) return std::string("needs cupsd and printer-driver-cups-pdf: no ") + f;
    return {};
  }

  PrivateCups() {
    why_ = Unavailable();
    if (!why_.empty()) return;
    const std::string root = folder_.Folder();
    for (const char* d : {"spool", "cache", "state", "log", "tmp"}) ::mkdir((root + d).c_str(), 0755);
    ::chmod((root + "tmp").c_str(), 01777);
    ::chmod(folder_.Folder().c_str(), 0755);
    socket_ = root + "cups.sock";
    std::ofstream(root + "cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\n"
                                       << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(root + "cups-files.conf")
        << "ServerRoot " << root << "\nRequestRoot " << root << "spool\nCacheDir " << root << "cache\n"
        << "StateDir " << root << "state\nTempDir " << root << "tmp\nErrorLog " << root << "log/error_log\n"
        << "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nUser lp\nGroup lp\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root + "cupsd.conf").c_str(), "-s",
              (root + "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!std::filesystem::exists(socket_)) {
      why_ = "cupsd did not start: " + ReadText(root + "log/error_log");
      return;
    }
    const char* old = std::getenv("CUPS_SERVER");
    if (old != nullptr) oldServer_ = old, hadServer_ = true;
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  }

  ~PrivateCups() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (hadServer_) ::setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else if (!socket_.empty()) ::unsetenv("CUPS_SERVER");
    std::error_code ec;
    for (const std::string& conf : queueConfs_) std::filesystem::remove(conf, ec);
  }

  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool Running() const { return why_.empty(); }
  const std::string& Why() const { return why_; }

  // A cups-pdf queue `name`, enabled and the scheduler's default. With a
  // folder of its own (own = true) its PDFs land in PdfFolder(name) through
  // a configuration of that instance, removed again at the end; otherwise in
  // the PDF folder of the job's user.
  bool AddPdfQueue(const std::string& name, bool own = true) {
    if (!Running()) return false;
    std::string uri = "cups-pdf:/";
    if (own) {
      const std::string out = PdfFolder(name);
      std::filesystem::create_directories(out);
      ::chmod(out.c_str(), 0777);
      // The instance carries the process id: runs of other build folders
      // at the same time keep configurations of their own.
      const std::string instance = name + "-" + std::to_string(::getpid());
      const std::string conf = "/etc/cups/cups-pdf-" + instance + ".conf";
      std::ofstream(conf) << "Out " << out << "\nAnonDirName " << out << "\n";
      queueConfs_.push_back(conf);
      uri += instance;
    }
    return Run({"/usr/sbin/lpadmin", "-p", name, "-v", uri, "-P", kPpd, "-E"}) == 0 &&
           Run({"/usr/sbin/lpadmin", "-d", name}) == 0;
  }
  std::string PdfFolder(const std::string& name) const { return folder_.File("pdf-" + name); }

  // Waits until the scheduler has no job left; false after `seconds`.
  bool WaitIdle(int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
      if (Output({"/usr/bin/lpstat", "-o"}).find_first_not_of(" \n") == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The PDF files in a folder, waiting up to `seconds` for the first.
  static std::vector<std::string> Pdfs(const std::string& folder, int seconds) {
    std::vector<std::string> out;
    for (int i = 0; i <= seconds * 10 && out.empty(); ++i) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".pdf" && e.file_size(ec) > 0) out.push_back(e.path().string());
      if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return out;
  }

  // Runs a program with its arguments (no shell); its exit status. A quiet
  // run sends the program's diagnostics to /dev/null.
  static int Run(std::vector<std::string> args, bool quiet = false) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
      }
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What a program writes to its standard output.
  static std::string Output(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
  }

 private:
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  TempFolder folder_;
  std::string socket_, why_, oldServer_;
  bool hadServer_ = false;
  pid_t pid_ = -1;
  std::vector<std::string> queueConfs_;
};

}  // namespace vestra::test
