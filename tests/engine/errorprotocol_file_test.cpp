// The error protocol written into chromatogram files made by the fixture
// builder: the protocol section and its size change, the negative-verdict
// byte is cleared, every other byte of the file stays where it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/packed.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/chromstore/chromundo.h"
#include "engine/errorprotocol.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "protocol_test_util.h"
#include "support/childrun.h"
#include "support/chromfixture.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"
#include "unrtf_reader.h"

namespace cs = vestra::chromsim;
using namespace vestra;
using namespace protocol_test;

namespace {

// Which of the error protocol's writes wrote their file.
std::vector<bool> WrittenFlags(const std::vector<ChromWriteOutcome>& outcomes) {
  std::vector<bool> flags;
  for (const ChromWriteOutcome& o : outcomes) flags.push_back(o.Written());
  return flags;
}

// Every section present: signal, result, an old protocol, detector, component,
// group, extra and last tables; the header bytes without a name carry a
// pattern; the result flags are set.
const char* const kDescription = R"(
bModel=2
dtAnalysis=10.12.2026 09:15:00
szSample=Проба
header_fill=pattern
bResultNegative=1
bCalculated=1
szParallel1=a0.chr
iGroupCount=1
iGroupRecSize=20
bExtraTable=1
iLastCount=2
[components]
Метан; 90,5; 1000; 100; 0
Азот; 9,5; 300; 30; 2
[result]
bGasType=9
szMixFile=смесь.grd
[calibration]
szName=Метан
dCoef[0]=0,5; 0,25
point=1; 2; 90; 0; г1
[signal]
channels=2
points=5
[protocol]
{\rtf1 old protocol}
[/protocol]
)";

cs::ChromImage MakeImage() { return testsupport::ChromImageOf(kDescription); }

std::vector<unsigned char> Slice(const std::vector<unsigned char>& v, uint64_t from, uint64_t to) {
  return std::vector<unsigned char>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                    v.begin() + static_cast<std::ptrdiff_t>(to));
}

struct RunGlobals {
  RunGlobals(const std::string& a, const std::string& b) {
    AutomaticRun = 1;
    CurrentMethod = 0;
    SingleAnalysisMode = 0;
    LastErrorText = W(" Ошибка: нет градуировки \"Метан\" для расчета");
    RunChromNames = {a, b, ""};
    ChromAnalysisTimes[0] = Day(2026, 12, 10, 9, 15, 0);
    ChromAnalysisTimes[1] = Day(2026, 12, 10, 8, 0, 0);
  }
  ~RunGlobals() {
    ResetEngineGlobals();
    AutomaticRun = 0;
  }
};

}  // namespace

TEST(ErrorProtocolFile, WritesProtocolAndKeepsLaterSections) {
  FixedClock clock;
  TempFolder dir;
  const cs::ChromImage img = MakeImage();
  const std::string a = dir.File("run.1 a1.chr3");
  const std::string b = dir.File("run.1 a2.chr");
  ASSERT_TRUE(cs::WriteWholeFile(a, img.bytes.data(), img.bytes.size()));
  ASSERT_TRUE(cs::WriteWholeFile(b, img.bytes.data(), img.bytes.size()));
  RunGlobals globals(a, b);

  EXPECT_EQ(WrittenFlags(WriteErrorReport(kErrorKindAnalysis)), (std::vector<bool>{true, true}));

  const auto& s = img.sections;
  const std::vector<unsigned char> before(img.bytes.begin(), img.bytes.end());
  for (const std::string& path : {a, b}) {
    SCOPED_TRACE(path);
    const std::vector<unsigned char> after = ReadBytes(path);
    ASSERT_GT(after.size(), s.ProtocolOffset());
    const int32_t size = LoadAt<int32_t>(after.data(), 31);
    ASSERT_GT(size, 0);
    ASSERT_LE(size, kChromMaxProtocol);
    const uint64_t tables = s.ProtocolOffset() + static_cast<uint64_t>(size);
    ASSERT_EQ(after.size(), tables + s.TablesSize());

    // Header: only the protocol size and the negative-verdict byte changed.
    for (uint64_t i = 0; i < s.headerSize; ++i) {
      if ((i >= 31 && i < 35) || i == 10824) continue;
      ASSERT_EQ(after[i], before[i]) << "header byte " << i;
    }
    EXPECT_EQ(after[10824], 0);
    EXPECT_EQ(after[10825], 1);
    // Signal and result sections, and every table behind the protocol.
    EXPECT_EQ(Slice(after, s.headerSize, s.ProtocolOffset()), Slice(before, s.headerSize, s.ProtocolOffset()));
    EXPECT_EQ(Slice(after, tables, after.size()), Slice(before, s.TablesOffset(), before.size()));

    // The protocol is RTF that an independent reader shows.
    const std::string rtf(after.begin() + static_cast<std::ptrdiff_t>(s.ProtocolOffset()),
                          after.begin() + static_cast<std::ptrdiff_t>(tables));
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
    auto read = unrtf_test::Read(rtf);
    ASSERT_EQ(read.exit_code, 0);
    const std::vector<std::string> want = {
        "CorvanixVestra 1.2.10.0 13.12.2026 10:20:30",
        "",
        "Расчет компонентного состава и параметров попутного газа по МИ 01.11.30",
        "",
        "Путь: " + dir.Folder(),
        "",
        "№ Хроматограмма Дата Время",
        "1 run.1 a1.chr 10.12.2026 09:15:00",
        "2 run.1 a2.chr 10.12.2026 08:00:00",
        "",
        "Ошибка: нет градуировки \"Метан\" для расчета",
    };
    ASSERT_GE(read.lines.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(read.lines.begin(), read.lines.begin() + want.size()), want);
  }
}

// Single analysis: only the first chromatogram is listed and written.
TEST(ErrorProtocolFile, SingleAnalysisWritesFirstOnly) {
  TempFolder dir;
  const cs::ChromImage img = MakeImage();
  const std::string a = dir.File("a1.chr");
  const std::string b = dir.File("a2.chr");
  ASSERT_TRUE(cs::WriteWholeFile(a, img.bytes.data(), img.bytes.size()));
  ASSERT_TRUE(cs::WriteWholeFile(b, img.bytes.data(), img.bytes.size()));
  RunGlobals globals(a, b);
  SingleAnalysisMode = 1;
  EXPECT_EQ(WrittenFlags(WriteErrorReport(kErrorKindAnalysis)), (std::vector<bool>{true}));
  EXPECT_NE(ReadBytes(a), std::vector<unsigned char>(img.bytes.begin(), img.bytes.end()));
  EXPECT_EQ(ReadBytes(b), std::vector<unsigned char>(img.bytes.begin(), img.bytes.end()));

  // No error text: nothing is written.
  LastErrorText.clear();
  const auto first = ReadBytes(a);
  EXPECT_TRUE(WrittenFlags(WriteErrorReport(kErrorKindAnalysis)).empty());
  EXPECT_EQ(ReadBytes(a), first);
}

// A chromatogram that cannot be read and one whose write fails are reported
// as not written; the others are still written.
TEST(ErrorProtocolFile, ReportsFailedWrites) {
  TempFolder dir;
  const cs::ChromImage img = MakeImage();
  const std::string missing = dir.File("missing.chr");
  const std::string b = dir.File("a2.chr");
  ASSERT_TRUE(cs::WriteWholeFile(b, img.bytes.data(), img.bytes.size()));
  RunGlobals globals(missing, b);
  EXPECT_EQ(WrittenFlags(WriteErrorReport(kErrorKindAnalysis)), (std::vector<bool>{false, true}));

  // A file-size limit below the grown file: the write fails and says so.
  const std::string c = dir.File("a3.chr");
  ASSERT_TRUE(cs::WriteWholeFile(c, img.bytes.data(), img.bytes.size()));
  RunChromNames = {c, "", ""};
  const auto report = testsupport::RunUnderFileSizeLimit(img.bytes.size(), [] {
    std::string flags;
    for (bool written : WrittenFlags(WriteErrorReport(kErrorKindAnalysis))) flags += written ? '1' : '0';
    return flags;
  });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, "0");
}

// The error protocol's write-back into the first chromatogram finds its undo
// record played back by another process, which wrote the file meanwhile (a
// file system without locks, the run stopped for longer than a write-back
// can last): the first file stays as that process left it, and the second
// gets nothing either: the list of outcomes ends with the first.
TEST(ErrorProtocolFile, NothingMoreIsWrittenOnceARecordWasPlayedBackByAnother) {
  FixedClock clock;
  TempFolder dir;
  const cs::ChromImage img = MakeImage();
  const std::vector<unsigned char> before(img.bytes.begin(), img.bytes.end());
  const std::string a = dir.File("a2.chr");
  const std::string b = dir.File("a1.chr");
  ASSERT_TRUE(cs::WriteWholeFile(a, img.bytes.data(), img.bytes.size()));
  ASSERT_TRUE(cs::WriteWholeFile(b, img.bytes.data(), img.bytes.size()));
  RunGlobals globals(a, b);
  // What the other process wrote into a2.chr: the same file, its
  // negative-verdict byte cleared.
  std::vector<unsigned char> other = before;
  other[10824] = 0;
  struct stat chrom {};
  ASSERT_EQ(stat(a.c_str(), &chrom), 0);
  ChromWriteCalls& calls = ChromWriteBackCalls();
  const ChromWriteCalls real = calls;
  bool overtaken = false;
  calls.sync = [&](int fd) {
    struct stat st {};
    if (overtaken || fstat(fd, &st) != 0 || st.st_ino != chrom.st_ino) return real.sync(fd);
    const int own = open(a.c_str(), O_WRONLY | O_CLOEXEC);
    overtaken = std::remove(dir.File(ChromUndoName(st.st_ino)).c_str()) == 0 && own >= 0 &&
                pwrite(own, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size()) &&
                ftruncate(own, static_cast<off_t>(other.size())) == 0;
    if (own >= 0) close(own);
    return 0;
  };
  const std::vector<bool> written = WrittenFlags(WriteErrorReport(kErrorKindAnalysis));
  calls = real;
  ASSERT_TRUE(overtaken);
  EXPECT_EQ(written, std::vector<bool>{false});
  EXPECT_EQ(ReadBytes(a), other);
  EXPECT_EQ(ReadBytes(b), before);
}

// The run read both chromatograms; then another run computed the pair and
// wrote its protocol into the first (the second is still as read). The
// error protocol writes nothing into the first, says that it was changed,
// and tries no further file: the pair is the other run's.
TEST(ErrorProtocolFile, NothingIsWrittenIntoAFileChangedSinceTheRunReadIt) {
  FixedClock clock;
  TempFolder dir;
  const cs::ChromImage img = MakeImage();
  const std::vector<unsigned char> before(img.bytes.begin(), img.bytes.end());
  const std::string a = dir.File("a2.chr");
  const std::string b = dir.File("a1.chr");
  ASSERT_TRUE(cs::WriteWholeFile(a, img.bytes.data(), img.bytes.size()));
  ASSERT_TRUE(cs::WriteWholeFile(b, img.bytes.data(), img.bytes.size()));
  RunGlobals globals(a, b);
  const ChromReadRun run;
  for (const std::string& path : {a, b}) {
    ASSERT_TRUE(ReadChromFile(path));
    FreeChromFile();
  }
  // The other run's write-back, from another process.
  const pid_t pid = fork();
  if (pid == 0)
    _exit(StoreChromProtocol(a, "{\\rtf1 computed\\par}", [](INFORM_CHROM& h) {
            h.bCalculated = 1;
            return true;
          }).Written()
              ? 0
              : 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<unsigned char> theirs = ReadBytes(a);
  const std::vector<ChromWriteOutcome> outcomes = WriteErrorReport(kErrorKindAnalysis);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, ChromWriteOutcome::Kind::Changed);
  EXPECT_EQ(Cp1251ToUtf8(ChromWriteSuffix(outcomes[0])), ": хроматограмма изменена другой программой во время расчета");
  EXPECT_EQ(ReadBytes(a), theirs);
  EXPECT_EQ(ReadBytes(b), before);
}
