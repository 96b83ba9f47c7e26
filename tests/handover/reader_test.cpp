// The printing program's reader: the argument, every check of a request,
// counts cut to the buffers, and the acknowledgement.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "handoverfixture.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/requestreader.h"
#include "support/accounts.h"
#include "support/tempfolder.h"

using namespace vestra;

namespace {

// The request is a 791-byte header of zeros with the version at byte 0, the method at byte 1 and
// the kind at byte 2, followed by the payload. The kinds used here are 0 for calculation, 1 for
// calibration, 3 for control, 4 for library and 10 for archive.
Bytes RequestBytes(uint8_t kind, uint8_t method, const Bytes& payload, uint8_t version = 3) {
  Bytes b(791, 0);
  b[0] = version;
  b[1] = method;
  b[2] = kind;
  Append(b, payload);
  return b;
}

// Clearing first makes each case start from empty buffers, which the zero comparison of SummaData
// below depends on.
RequestStatus Read(const Bytes& b) {
  ClearReceiveBuffers();
  return ReadRequest(b.data(), b.size());
}

}  // namespace

// Only whole decimal text with at most one leading sign that fits in int32 is taken. A leading
// space, trailing letters, a doubled sign or 99999999999 all give 0, while 2147483647 is kept.
TEST(ReaderArgument, ParamToHandle) {
  struct Case { const char* text; int32_t handle; } cases[] = {
      {"", 0}, {"0", 0}, {"-5", -5}, {"abc", 0}, {"123", 123}, {"12a", 0}, {"+7", 7},
      {"+-7", 0}, {"+", 0}, {" 5", 0}, {"99999999999", 0}, {"2147483647", 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(ParamToHandle(c.text), c.handle) << c.text;
}

// A library payload needs 11681 bytes and an archive payload 4411; one byte fewer gives
// ShortPayload. A cut header gives ShortRequest. Method 2 needs its 286-byte block, and method 7
// needs three pairs of 1342 + 490 = 1832 bytes. Method 8 reads 150-byte lines, so 3 lines need 450
// bytes where the stream has only 3 × 103 = 309.
TEST(ReaderChecks, VersionKindAndLength) {
  struct Case { const char* name; Bytes request; RequestStatus status; } cases[] = {
      {"version 2", RequestBytes(4, 0, Pattern(11681, 1), 2), RequestStatus::WrongVersion},
      {"kind 8", RequestBytes(8, 0, {}), RequestStatus::UnknownKind},
      {"kind 9", RequestBytes(9, 0, {}), RequestStatus::UnknownKind},
      {"kind 255", RequestBytes(255, 0, {}), RequestStatus::UnknownKind},
      {"header cut", Bytes(790, 3), RequestStatus::ShortRequest},
      {"library one byte short", RequestBytes(4, 0, Pattern(11680, 1)), RequestStatus::ShortPayload},
      {"library", RequestBytes(4, 0, Pattern(11681, 1)), RequestStatus::Ready},
      {"archive short", RequestBytes(10, 0, Pattern(4410, 1)), RequestStatus::ShortPayload},
      {"archive", RequestBytes(10, 0, Pattern(4411, 1)), RequestStatus::Ready},
      {"calculation without its blocks", RequestBytes(0, 0, Slice(CalcStreamBytes(0, 3, false), 0, 5684 + 3 * 177)),
       RequestStatus::ShortPayload},
      {"method 2 lacking its addition", RequestBytes(0, 2, Slice(CalcStreamBytes(2, 0, false), 0, 5684 + 100)),
       RequestStatus::ShortPayload},
      {"method 7 with two pairs", RequestBytes(0, 7, Slice(CalcStreamBytes(7, 1, false), 0, 5684 + 177 + 2 * 1832)),
       RequestStatus::ShortPayload},
      {"calibration with a line missing", RequestBytes(1, 0, Slice(ControlStreamBytes(3552, 1586, 193, 3), 0, 3552 + 2 * 193)),
       RequestStatus::ShortPayload},
      {"acceptability of method 8 read as 150-byte lines",
       RequestBytes(3, 8, ControlStreamBytes(3068, 1958, 103, 3)), RequestStatus::ShortPayload},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.request), c.status) << c.name;
}

TEST(ReaderChecks, HugeOrNegativeCountsNeverReadPastTheObject) {
  Bytes calc = CalcStreamBytes(0, 0, false);
  // A count of 2147483647 times 177 bytes, or 2^30 times 150, cannot fit in 32 bits. The reader
  // must still answer ShortPayload.
  PutInt32(calc, 1959, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Read(RequestBytes(0, 0, calc)), RequestStatus::ShortPayload);
  Bytes control = ControlStreamBytes(3068, 1958, 150, 0);
  PutInt32(control, 1958, 1 << 30);
  EXPECT_EQ(Read(RequestBytes(3, 8, control)), RequestStatus::ShortPayload);

  calc = CalcStreamBytes(0, 0, false);
  // A negative count is kept as zero lines, so Param[0] starts right after the 5684-byte header.
  PutInt32(calc, 1959, -4);  // no lines: the blocks follow the header
  ASSERT_EQ(Read(RequestBytes(0, 0, calc)), RequestStatus::Ready);
  EXPECT_EQ(+CalcData.iCountComp, 0);
  EXPECT_EQ(std::memcmp(&Param[0], calc.data() + 5684, 1342), 0);
}

// Counts above a buffer are cut to it; the blocks behind the lines are read
// where the sent count puts them.
TEST(ReaderCounts, CutToTheBuffers) {
  const Bytes calc = CalcStreamBytes(2, 80, false);
  // With method 2 each line takes 177 + 15 = 192 bytes and the lines start at 5684 + 286 = 5970.
  // The stored count is cut to 62, yet Param is read after all 80 sent lines, at 5970 + 80 × 192 =
  // 21330.
  ASSERT_EQ(Read(RequestBytes(0, 2, calc)), RequestStatus::Ready);
  EXPECT_EQ(+CalcData.iCountComp, 62);
  const std::size_t first = 5684 + 286;
  EXPECT_EQ(std::memcmp(&CalcDataOneComp[61], calc.data() + first + 61 * 192, 177), 0);
  EXPECT_EQ(std::memcmp(&CalcDataOneComp_59[61], calc.data() + first + 61 * 192 + 177, 15), 0);
  EXPECT_EQ(std::memcmp(&Param[0], calc.data() + first + 80 * 192, 1342), 0);
  EXPECT_EQ(std::memcmp(&ParamKCAL[0], calc.data() + first + 80 * 192 + 1342, 490), 0);

  // The count of 130 is cut to 100 buffer lines, and the last kept line starts at 3068 + 99 × 103.
  const Bytes control = ControlStreamBytes(3068, 1958, 103, 130);
  ASSERT_EQ(Read(RequestBytes(3, 0, control)), RequestStatus::Ready);
  EXPECT_EQ(+ControlData.iCountComp, 100);
  EXPECT_EQ(std::memcmp(&ControlDataOneComp[99], control.data() + 3068 + 99 * 103, 103), 0);

  // A calibration count of 63 is cut to 62.
  const Bytes grad = ControlStreamBytes(3552, 1586, 193, 63);
  ASSERT_EQ(Read(RequestBytes(1, 0, grad)), RequestStatus::Ready);
  EXPECT_EQ(+GradData.iCountComp, 62);
}

// The 139-byte sums are read only when at least 139 bytes follow the third pair. With 100 bytes
// they are skipped and SummaData stays zeroed; with 200 bytes the first 139 are taken. Param[2]
// sits at 5684 + 708 + 3664 = 10056.
TEST(ReaderCounts, MethodSevenSumsOnlyWhenSent) {
  struct Case { std::size_t extra; bool read; } cases[] = {{0, false}, {100, false}, {139, true}, {200, true}};
  for (const auto& c : cases) {
    Bytes calc = CalcStreamBytes(7, 4, false);
    const Bytes sums = Pattern(c.extra, 77);
    Append(calc, sums);
    ASSERT_EQ(Read(RequestBytes(0, 7, calc)), RequestStatus::Ready) << c.extra;
    EXPECT_EQ(SummaDataRead, c.read) << c.extra;
    if (c.read) {
      EXPECT_EQ(std::memcmp(&SummaData, sums.data(), 139), 0);
    } else {
      const INFORM_REPORT_SUMMA empty{};
      EXPECT_EQ(std::memcmp(&SummaData, &empty, sizeof empty), 0);
    }
    EXPECT_EQ(std::memcmp(&Param[2], calc.data() + 5684 + 4 * 177 + 2 * 1832, 1342), 0);
  }
}

// The session against objects published in this process: what it opens is
// taken, what it cannot open stays set in the record it hands back.
TEST(ReaderSession, OpensAcknowledgesAndLeavesMissingObjectsSet) {
  OwnLockFolder lock;
  HandoverSession none;
  // "0" is not a handle. Our own pid with nothing published gives NoConfig.
  EXPECT_EQ(none.Open("0"), RequestStatus::NoHandle);
  EXPECT_EQ(none.Open(std::to_string(::getpid())), RequestStatus::NoConfig);
  none.Acknowledge();  // nothing opened: nothing written

  TMemoryWorker pub;
  pub.MainHandle = static_cast<uint32_t>(::getpid());
  ASSERT_TRUE(CreateConfigMapping(pub));
  const INFORM_PRINTER_DATA printer = BuildPrinterRecord(TwoPrinters(), 1);
  pub.ClearStream();
  pub.MemStream.WriteRecord(printer);
  ASSERT_TRUE(pub.CreateMappedFile(TMMFFileType::mmf_PRINTER_DATA));
  // ProtocolReady claims a 900-byte request that has no object. Open then answers MissingObject
  // but still takes the printer data it could open.
  pub.Config.ProtocolReady = 1;  // announced, but never published
  pub.Config.ProtocolSize = 900;
  pub.WriteConfig();

  {
    HandoverSession s;
    EXPECT_EQ(s.Open(std::to_string(::getpid())), RequestStatus::MissingObject);
    EXPECT_EQ(+PrinterData.iPrinterIndex, printer.iPrinterIndex);
    s.Acknowledge();
  }
  pub.ReadConfig();
  EXPECT_EQ(pub.Config.PrinterDataReady, 0);
  EXPECT_EQ(pub.Config.ProtocolReady, 1);

  // The printer data is published again because the acknowledgement above cleared its ready flag.
  // WriteConfig then makes both objects visible to the next Open.
  pub.ClearStream();
  const Bytes request = RequestBytes(4, 1, Pattern(11681, 4));
  pub.MemStream.Write(request.data(), request.size());
  ASSERT_TRUE(pub.CreateMappedFile(TMMFFileType::mmf_PROTOCOL));
  pub.ClearStream();
  pub.MemStream.WriteRecord(printer);
  ASSERT_TRUE(pub.CreateMappedFile(TMMFFileType::mmf_PRINTER_DATA));
  pub.WriteConfig();
  HandoverSession s;
  ASSERT_EQ(s.Open(std::to_string(::getpid())), RequestStatus::Ready);
  EXPECT_EQ(std::memcmp(&LibraryData, request.data() + 791, 11681), 0);
  // A library request with the hidden byte left at zero is attended.
  EXPECT_FALSE(RequestIsUnattended());
  s.Acknowledge();
  pub.ReadConfig();
  EXPECT_EQ(pub.Config.ProtocolReady, 0);
  EXPECT_EQ(pub.Config.PrinterDataReady, 0);
}

// Another account has made empty objects under the names of a process id
// to come (the configuration and the request; it cannot be removed from the
// sticky /dev/shm). The main program of that id publishes all the same:
// its objects move to names with a random suffix, which the printing
// program's argument carries; the other account's objects stay untouched.
TEST(ReaderSession, NamesTakenByAnotherAccountAreAvoidedWithASuffix) {
  using namespace testsupport;
  // Switching accounts needs root, so the test is skipped without it.
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to act as other accounts";
  const uint32_t handle = 4999999;  // above any process id the kernel hands out (4194304 at most)
  const std::vector<std::string> taken = {"/CorvanixProtocolFile4999999", "/CorvanixPrinterData4999999"};
  // Leftovers from an earlier run are removed so that O_EXCL creation can succeed.
  for (const std::string& name : taken) ::shm_unlink(name.c_str());
  // The outsider makes both objects empty and private (mode 0600, umask 077). Any name that
  // already exists makes the child return 1.
  ASSERT_EQ(RunAs(kOutsider, 077, [&] {
              for (const std::string& name : taken)
                if (::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600) < 0) return 1;
              return 0;
            }),
            0);
  TempFolder runtime;
  ASSERT_EQ(::chown(runtime.Folder().c_str(), kOperatorA.uid, kOperatorA.gid), 0);
  // Each failing step returns its own code from 10 to 18, so the one status tells which step
  // broke.
  const int status = RunAs(kOperatorA, 002, [&] {
    ::setenv("XDG_RUNTIME_DIR", runtime.Folder().c_str(), 1);
    TMemoryWorker pub;
    pub.MainHandle = handle;
    if (!CreateConfigMapping(pub)) return 10;
    pub.ClearStream();
    pub.MemStream.WriteRecord(BuildPrinterRecord(TwoPrinters(), 1));
    if (!pub.CreateMappedFile(TMMFFileType::mmf_PRINTER_DATA)) return 11;
    const std::string suffix = pub.NameSuffix;
    if (!IsObjectNameSuffix(suffix)) return 12;
    const Bytes request = RequestBytes(4, 1, Pattern(11681, 4));
    pub.ClearStream();
    pub.MemStream.Write(request.data(), request.size());
    if (!pub.CreateMappedFile(TMMFFileType::mmf_PROTOCOL)) return 13;
    // The request must land under the same suffix as the printer data, because the argument
    // carries only one suffix.
    if (pub.NameSuffix != suffix) return 14;
    pub.WriteConfig();
    HandoverSession plain;
    // The bare handle must not reach Ready while the outsider holds those names.
    if (plain.Open(std::to_string(handle)) == RequestStatus::Ready) return 15;
    HandoverSession s;
    if (s.Open(std::to_string(handle) + suffix) != RequestStatus::Ready) return 16;
    if (std::memcmp(&LibraryData, request.data() + 791, 11681) != 0) return 17;
    s.Acknowledge();
    pub.ReadConfig();
    return pub.Config.ProtocolReady == 0 && pub.Config.PrinterDataReady == 0 ? 0 : 18;
  });
  EXPECT_EQ(status, 0);
  // The outsider's objects keep their owner and zero size; root then unlinks them.
  for (const std::string& name : taken) {
    struct stat st{};
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_uid, kOutsider.uid);
    EXPECT_EQ(st.st_size, 0);
    ::close(fd);
    ::shm_unlink(name.c_str());
  }
  const std::string config = "/CorvanixConfigFile4999999";
  const int fd = ::shm_open(config.c_str(), O_RDONLY, 0);
  EXPECT_LT(fd, 0) << "the operator's objects are gone with its worker";
  if (fd >= 0) ::close(fd);
}

// Only "<handle>" or "<handle>-" and eight lower-case letters or digits.
TEST(ReaderSession, ArgumentSuffixIsChecked) {
  // These break the rule by having no letters, seven or nine letters, upper case, a slash, an
  // inner dash, or a missing or non-numeric handle.
  for (const char* argument : {"123-", "123-abcdefg", "123-abcdefghi", "123-ABCDEFGH", "123-abc/efgh", "-12345678",
                               "123-abcd-fgh", "x-abcdefgh"}) {
    HandoverSession s;
    EXPECT_EQ(s.Open(argument), RequestStatus::NoHandle) << argument;
  }
  HandoverSession s;
  // A well-formed argument gets past the check and fails only at the configuration lookup.
  EXPECT_EQ(s.Open("4999998-abcdefgh"), RequestStatus::NoConfig);
}

// A request counts as unattended when its hidden byte is set or its kind is 10. Kind 0 with the
// hidden byte clear stays attended.
TEST(ReaderSession, UnattendedRequests) {
  struct Case { uint8_t kind, hidden; bool unattended; } cases[] = {
      {0, 0, false}, {0, 1, true}, {10, 0, true}, {4, 1, true}};
  for (const auto& c : cases) {
    PrintRequest.bReportKind = c.kind;
    PrintRequest.bHidden = c.hidden;
    EXPECT_EQ(RequestIsUnattended(), c.unattended) << int(c.kind);
  }
}
