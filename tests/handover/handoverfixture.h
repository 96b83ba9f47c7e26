// What the hand-over tests share: a program folder (data and programs alike)
// whose CorvanixPrintVestra is the fake printing program (or the real one), a lock folder of the
// test's own, the main program's settings blocks, a fixed printer list, and
// report streams built byte by byte from the record sizes.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/archiverecord.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "printers/printers.h"
#include "common/sysstate.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "support/fakeshellport.h"
#include "support/lockfolder.h"
#include "support/tempfolder.h"

namespace vestra {

using Bytes = std::vector<uint8_t>;

// n bytes of a pattern that differs by seed and position (never all zero).
inline Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((seed * 131 + i * 29 + 1) % 251 + 1);
  return b;
}

inline void Append(Bytes& to, const Bytes& what) { to.insert(to.end(), what.begin(), what.end()); }

inline Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
  return at + n <= b.size() ? Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n)) : Bytes{};
}

inline void PutInt32(Bytes& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

inline void LoadStream(MemoryStream& s, const Bytes& b) { s.LoadFrom(b.data(), b.size()); }

inline Bytes StreamBytes(const MemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// A calculation stream: header (method byte at 20, count at 1959), method 2's
// 286-byte block, `lines` lines of 177 (+15 for method 2), one property pair
// of 1342 + 490 (three for method 7) and, when asked, the 139-byte sums.
inline Bytes CalcStreamBytes(uint8_t method, int32_t lines, bool summa) {
  Bytes b = Pattern(5684, 1);
  b[20] = method;
  PutInt32(b, 1959, lines);
  if (method == 2) Append(b, Pattern(286, 2));
  for (int i = 0; i < lines; ++i) {
    Append(b, Pattern(177, 100 + static_cast<unsigned>(i)));
    if (method == 2) Append(b, Pattern(15, 300 + static_cast<unsigned>(i)));
  }
  for (int p = 0; p < (method == 7 ? 3 : 1); ++p) {
    Append(b, Pattern(1342, 10 + static_cast<unsigned>(p)));
    Append(b, Pattern(490, 20 + static_cast<unsigned>(p)));
  }
  if (summa) Append(b, Pattern(139, 30));
  return b;
}

// A control stream: header of `headerSize` with the count at `countAt`, then
// `lines` lines of `lineSize`.
inline Bytes ControlStreamBytes(std::size_t headerSize, std::size_t countAt, std::size_t lineSize, int32_t lines) {
  Bytes b = Pattern(headerSize, 3);
  PutInt32(b, countAt, lines);
  for (int i = 0; i < lines; ++i) Append(b, Pattern(lineSize, 500 + static_cast<unsigned>(i)));
  return b;
}

inline std::vector<SystemPrinter> TwoPrinters() {
  SystemPrinter office{"Office", true, "iso_a4_210x297mm", 4, "two-sided-long-edge", 2};
  SystemPrinter lab{"Lab", false, "A3", 3, "one-sided", 1};
  return {office, lab};
}
inline std::vector<SystemPrinter> NoPrinters() { return {}; }

class HandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ExeFolder = home_.Folder();
    ProgramFilesFolder = home_.Folder();
    // The printing program finds the same data folder (it records there the
    // last report it wrote), as a program started by the main one does.
    if (const char* home = std::getenv("VESTRA_HOME")) keptHome_ = home;
    ::setenv("VESTRA_HOME", home_.Folder().c_str(), 1);
    ::setenv("VESTRA_FAKE_DUMP", dump_.Folder().c_str(), 1);
    ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
    std::memset(&chrom_, 0, sizeof chrom_);
    std::memset(&general_, 0, sizeof general_);
    CurrentChromState = &chrom_;
    GeneralState = &general_;
    CurrentMethod = 0;
    AutomaticRun = 0;
    LastErrorText.clear();
    ResetPrintWaitBound();
    SetSystemPrinterSource(&TwoPrinters);
    CreateConfigMapping();
  }
  void TearDown() override {
    ReleaseMemoryWorker();
    SetSystemPrinterSource(nullptr);
    SetPrintWaitHooks({});
    CurrentChromState = nullptr;
    GeneralState = nullptr;
    ArchiveRecord = nullptr;
    ExeFolder.clear();
    ProgramFilesFolder.clear();
    if (keptHome_)
      ::setenv("VESTRA_HOME", keptHome_->c_str(), 1);
    else
      ::unsetenv("VESTRA_HOME");
    for (MemoryStream* s : {&CalcReportStream, &GradReportStream, &AccuracyReportStream, &ControlReportStream,
                            &FirstGradReportStream, &StabGradReportStream})
      s->Clear();
  }

  // Puts `program` into the program folder as CorvanixPrintVestra.
  void InstallPrintProgram(const std::string& program) {
    std::filesystem::create_symlink(program, home_.File("CorvanixPrintVestra"));
  }
#ifdef VESTRA_FAKE_PRINT_PROGRAM
  void InstallFakePrintProgram() { InstallPrintProgram(VESTRA_FAKE_PRINT_PROGRAM); }
#endif

  Bytes Dumped(const std::string& name) const { return ReadBytes(dump_.File(name)); }
  bool DumpedFile(const std::string& name) const { return std::filesystem::exists(dump_.File(name)); }
  void ClearDump() {
    for (const auto& e : std::filesystem::directory_iterator(dump_.Folder())) std::filesystem::remove(e.path());
  }
  std::string DumpFile(const std::string& name) const { return dump_.File(name); }

  // The shared configuration record as a reader would see it now.
  TMemConfig SharedConfig() {
    TMemoryWorker r;
    r.MainHandle = MainMemoryWorker()->MainHandle;
    r.OpenMappedFile(TMMFFileType::mmf_CONFIG);
    return r.Config;
  }

  static std::string ObjectName(const char* base) {
    return std::string("/") + base + std::to_string(::getpid());
  }
  static struct stat StatObject(const char* base) {
    struct stat st{};
    int fd = ::shm_open(ObjectName(base).c_str(), O_RDONLY, 0);
    if (fd >= 0) {
      ::fstat(fd, &st);
      ::close(fd);
    }
    return st;
  }

  OwnLockFolder lock_;
  TempFolder home_;
  std::optional<std::string> keptHome_;
  TempFolder dump_;
  SYSSTATE_CHROM chrom_{};
  SYSSTATE_GENERAL general_{};
  FakeShellPort shell_;
};

}  // namespace vestra
