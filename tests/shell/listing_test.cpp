// The chromatogram listing of the main window's tabs: extension rule, tab
// filter by method, header checks, item columns, name order and restored
// selection, on chromsim-made files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "shell/core/listing.h"
#include "support/chromfixture.h"
#include "support/tempfolder.h"
#include "tools/chromsim/chromdesc.h"

using namespace vestra;

namespace {

// Writes a chromatogram described by the lines `extra` (after a valid
// version 14 header) and returns its bytes.
std::vector<unsigned char> MakeChrom(const std::string& path, const std::string& extra) {
  const std::string text = "bVersion=14\nszSignature=Corvanix V 1.0\ndtAnalysis=13.12.2026 09:30:00\n"
                           "szSample=Газ\nszPlace=ГРС\n" + extra +
                           "\n[components]\nМетан; 94,5; 1000; 100; 0\n";
  const auto image = testsupport::ChromImageOf(text);
  std::vector<unsigned char> bytes(image.bytes.begin(), image.bytes.end());
  WriteBytes(path, bytes);
  return bytes;
}

void PatchInt(const std::string& path, std::size_t offset, int32_t value) {
  auto bytes = ReadBytes(path);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  WriteBytes(path, bytes);
}

std::vector<std::string> Names(const ChromListing& l) {
  std::vector<std::string> out;
  for (const auto& i : l.items) out.push_back(i.name);
  return out;
}

}  // namespace

TEST(ChromListing, ExtensionRule) {
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {{"a.chr", true},      {"a.chr3", true},  {"a.CHR", true},   {"a.CHR3", true},
               {"a.Chr", false},     {"a.cHR", false},  {"a.txt", false},  {"chr", false},
               {"a.chr.bak", false}, {"x.y.chr", true}, {"a.chrx", true},  {"a.grd", false}};
  for (const auto& c : cases) EXPECT_EQ(ChromExtensionTaken(c.name), c.taken) << c.name;
}

TEST(ChromListing, TabFilterForEveryTabAndMethod) {
  // Per row: tab, methods, and what is listed for the flags (bGrad, bFirstGrad)
  // = 00, 10, 01, 11.
  struct Row {
    int tab;
    std::vector<int> methods;
    const char* listed;
  } rows[] = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "1000"},
      {1, {0, 1, 6}, "1010"},
      {1, {2}, "0101"},
      {1, {3, 4, 5, 9}, "0100"},
      {1, {7, 8}, "1111"},
      {2, {5}, "1111"},
      {2, {0, 1, 2, 3, 4, 6, 7, 8, 9}, "1000"},
      {3, {0, 1, 2, 6, 8, 9}, "1000"},
      {3, {3, 4, 5}, "0001"},
      {3, {7}, "1111"},
      {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "1000"},
  };
  const bool flags[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
  int covered = 0;
  for (const Row& r : rows) {
    for (int m : r.methods) {
      ++covered;
      for (int f = 0; f < 4; ++f)
        EXPECT_EQ(ChromTabTakes(r.tab, m, flags[f][0], flags[f][1]), r.listed[f] == '1')
            << "tab " << r.tab << " method " << m << " flags " << f;
    }
  }
  EXPECT_EQ(covered, 50);  // every tab with every method
}

TEST(ChromListing, HeaderChecksOnFiles) {
  TempFolder t;
  const std::string dir = t.Folder();
  MakeChrom(dir + "v14.chr", "");
  MakeChrom(dir + "v15.chr", "bVersion=15");
  MakeChrom(dir + "v13.chr", "bVersion=13");
  MakeChrom(dir + "foreign.chr", "szSignature=Other 1.0");
  MakeChrom(dir + "reserved.chr", "bReserved3996=1");
  MakeChrom(dir + "reserved2.chr", "bReserved10823=1");
  MakeChrom(dir + "grad.chr", "bGrad=1");
  MakeChrom(dir + "negative.chr", "");
  PatchInt(dir + "negative.chr", 15, -7);  // read as unsigned: at most 12,188 bytes
  {
    // A negative size in a file shorter than 12,188 bytes: the header read
    // comes up short, so it is not listed.
    auto bytes = MakeChrom(dir + "short.chr", "");
    bytes.resize(5000);
    WriteBytes(dir + "short.chr", bytes);
    PatchInt(dir + "short.chr", 15, -1);
  }
  {
    auto bytes = MakeChrom(dir + "tiny.chr", "");
    bytes.resize(999);
    WriteBytes(dir + "tiny.chr", bytes);
  }
  MakeChrom(dir + "readonly.chr", "");
  ::chmod((dir + "readonly.chr").c_str(), 0444);
  ::mkdir((dir + "folder.chr").c_str(), 0755);

  const ChromListing l = ListChromFolder(dir, 0, 3, 0, nullptr);
  EXPECT_TRUE(l.folderExists);
  EXPECT_TRUE(l.oldVersion);
  // A file marked read-only is not listed, whoever runs the program.
  EXPECT_EQ(Names(l), (std::vector<std::string>{"negative.chr", "v14.chr", "v15.chr"}));

  ChromListItem item;
  EXPECT_EQ(ReadChromListItem(dir + "v13.chr", 0, 3, item), ChromReadResult::OldVersion);
  EXPECT_EQ(ReadChromListItem(dir + "grad.chr", 0, 3, item), ChromReadResult::NotListed);
  EXPECT_EQ(ReadChromListItem(dir + "grad.chr", 1, 3, item), ChromReadResult::Listed);
  EXPECT_EQ(ReadChromListItem(dir + "missing.chr", 0, 3, item), ChromReadResult::NotListed);
}

TEST(ChromListing, ColumnsOneLineAndTakenExtensions) {
  TempFolder t;
  const std::string dir = t.Folder();
  MakeChrom(dir + "b.CHR", "dtAnalysis=01.02.2026 10:11:12\nszSample=Газ природный\nszPlace=ГРС Север");
  MakeChrom(dir + "a.chr3", "");
  MakeChrom(dir + "c.Chr", "");
  MakeChrom(dir + "d.bin", "");
  ChromListing l = ListChromFolder(dir, 0, 0, 0, nullptr);
  ASSERT_EQ(Names(l), (std::vector<std::string>{"a.chr3", "b.CHR"}));
  const ChromListItem& b = l.items[1];
  EXPECT_EQ(b.date, "01.02.26");
  EXPECT_EQ(b.time, "10:11:12");
  EXPECT_EQ(b.sample, W("Газ природный"));
  EXPECT_EQ(b.place, W("ГРС Север"));
}

TEST(ChromListing, LineBreaksInSampleShowAsBlanks) {
  TempFolder t;
  const std::string path = t.File("x.chr");
  MakeChrom(path, "szSample=Газ");
  auto bytes = ReadBytes(path);
  const std::string sample = W("Газ\r\nприродный");
  std::memcpy(bytes.data() + 537, sample.c_str(), sample.size() + 1);
  const std::string place = W("ГРС\nСевер");
  std::memcpy(bytes.data() + 10342, place.c_str(), place.size() + 1);
  WriteBytes(path, bytes);
  ChromListItem item;
  ASSERT_EQ(ReadChromListItem(path, 0, 0, item), ChromReadResult::Listed);
  EXPECT_EQ(item.sample, W("Газ  природный"));
  EXPECT_EQ(item.place, W("ГРС Север"));
}

TEST(ChromListing, NameOrderAndRestoredSelection) {
  TempFolder t;
  const std::string dir = t.Folder();
  // Windows-1251 case folding orders "анализ" with "Анализ", Latin before Cyrillic.
  for (const char* n : {"Б.chr", "а.chr", "В.chr", "b.chr", "A.chr"}) MakeChrom(dir + n, "");
  MakeChrom(dir + "分析.chr", "");  // no Windows-1251 name: a record could not name it
  const int32_t saved[10] = {4, 0, 99, -1, 2, 0, 0, 0, 0, 0};
  struct Case {
    int32_t count;
    std::vector<int> selected;
  } cases[] = {{0, {}}, {2, {0, 4}}, {5, {0, 2, 4}}, {-3, {}}, {12, {0, 2, 4}}};
  for (const auto& c : cases) {
    const ChromListing l = ListChromFolder(dir, 0, 0, c.count, saved);
    EXPECT_EQ(Names(l), (std::vector<std::string>{"A.chr", "b.chr", "а.chr", "Б.chr", "В.chr"}));
    EXPECT_EQ(l.selected, c.selected) << "count " << c.count;
  }
  // The same selection again after a re-listing picks the same files.
  const ChromListing again = ListChromFolder(dir, 0, 0, 2, saved);
  EXPECT_EQ(again.items[static_cast<std::size_t>(again.selected[1])].name, "В.chr");
}

TEST(ChromListing, LargeFolderKeepsEachFileWithItsHeader) {
  // Enough files that the headers are read by several threads: every file
  // keeps its own header's fields, its place in the name order and its state.
  TempFolder t;
  const std::string dir = t.Folder();
  constexpr int kFiles = 700;
  std::vector<std::string> listed;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "s%04d.chr", i);
    const std::string sample = "szSample=Проба " + std::to_string(i) + "\n";
    switch (i % 5) {
      case 0: MakeChrom(dir + name, sample); break;
      case 1: MakeChrom(dir + name, sample + "bGrad=1"); break;  // another tab's
      case 2: MakeChrom(dir + name, sample + "szSignature=Other 1.0"); break;
      case 3:
        MakeChrom(dir + name, sample);
        ::chmod((dir + name).c_str(), 0444);
        break;
      case 4: MakeChrom(dir + name, sample + "szPlace=Узел " + std::to_string(i)); break;
    }
    if (i % 5 == 0 || i % 5 == 4) listed.push_back(name);
  }
  MakeChrom(dir + "s0500a.chr", "bVersion=13");  // an old one among them
  const ChromListing l = ListChromFolder(dir, 0, 3, 0, nullptr);
  EXPECT_TRUE(l.oldVersion);
  ASSERT_EQ(Names(l), listed);
  for (const ChromListItem& item : l.items) {
    const int i = std::stoi(item.name.substr(1, 4));
    EXPECT_EQ(item.sample, W("Проба " + std::to_string(i))) << item.name;
    EXPECT_EQ(item.place, W(i % 5 == 4 ? "Узел " + std::to_string(i) : "ГРС")) << item.name;
  }
  const ChromFolderScan scan = ScanChromFolder(dir);
  int grads = 0;
  for (const ChromFolderScan::File& f : scan.files) grads += f.grad ? 1 : 0;
  EXPECT_EQ(grads, kFiles / 5);
  EXPECT_EQ(Names(ListScannedFolder(scan, 1, 3, 0, nullptr)).size(), static_cast<std::size_t>(kFiles / 5));
}

TEST(ChromListing, MissingFolderIsEmpty) {
  const ChromListing l = ListChromFolder("/nonexistent/folder", 0, 0, 1, nullptr);
  EXPECT_FALSE(l.folderExists);
  EXPECT_FALSE(l.oldVersion);
  EXPECT_TRUE(l.items.empty());
}

TEST(ChromListing, ChosenFolderTextRefusesWhatARecordCannotHold) {
  std::string out = "unchanged";
  EXPECT_TRUE(ChosenFolderText("/data/Хроматограммы", out));
  EXPECT_EQ(out, W("/data/Хроматограммы"));
  EXPECT_TRUE(ChosenFolderText(std::string(259, 'a'), out));
  out = "unchanged";
  EXPECT_FALSE(ChosenFolderText(std::string(260, 'a'), out));
  // 130 Cyrillic letters are 260 UTF-8 bytes but 130 Windows-1251 bytes.
  std::string cyr;
  for (int i = 0; i < 130; ++i) cyr += "Я";
  EXPECT_TRUE(ChosenFolderText(cyr, out));
  EXPECT_FALSE(ChosenFolderText("/data/分析", out));
  EXPECT_EQ(out, W(cyr));  // a refused folder leaves the text as it was
}

TEST(ChromListing, ProgramFoldersPerInstrument) {
  TempFolder t;
  CreateProgramFolders(t.Folder(), 2);
  CreateProgramFolders(t.Folder(), 2);  // existing folders are kept
  struct stat st {};
  for (const char* f : {"Reports_Vestra", "Journals_Vestra", "Archives_Vestra", "Print", "Reports_Vestra/Report1",
                        "Reports_Vestra/Report2", "Journals_Vestra/Journal2", "Archives_Vestra/Archive1"})
    EXPECT_EQ(::stat(t.File(f).c_str(), &st), 0) << f;
  for (const char* f : {"Reports_Vestra/Report3", "Journals_Vestra/Journal3", "Archives_Vestra/Archive3"})
    EXPECT_NE(::stat(t.File(f).c_str(), &st), 0) << f;
}

// The folders get what the umask leaves of 0777: with umask 002 the
// laboratory's group writes into them too.
TEST(ChromListing, ProgramFoldersFollowTheUmask) {
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    TempFolder t;
    const mode_t old = ::umask(mask);
    CreateProgramFolders(t.Folder(), 1);
    ::umask(old);
    for (const char* f : {"Reports_Vestra", "Journals_Vestra/Journal1", "Archives_Vestra/Archive1", "Print"}) {
      struct stat st {};
      ASSERT_EQ(::stat(t.File(f).c_str(), &st), 0) << f;
      EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << f;
    }
  }
}

// Whether this user can write the file decides, not the mode bits: another
// user's 0644 chromatogram is not listed, this user's own 0644 one is. The
// listing runs in a child that has become the unprivileged "nobody".
TEST(ChromListing, OnlyFilesThisUserCanWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to list as another user";
  TempFolder t;
  const std::string dir = t.Folder();
  ::chmod(dir.c_str(), 0755);
  constexpr uid_t kNobody = 65534;
  MakeChrom(dir + "own.chr", "");
  MakeChrom(dir + "other.chr", "");
  MakeChrom(dir + "shared.chr", "");
  for (const char* f : {"own.chr", "other.chr", "shared.chr"}) ::chmod((dir + f).c_str(), 0644);
  ASSERT_EQ(::chown((dir + "own.chr").c_str(), kNobody, kNobody), 0);
  ::chmod((dir + "shared.chr").c_str(), 0666);  // written by everyone
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::string names;
    if (::setresgid(kNobody, kNobody, kNobody) == 0 && ::setresuid(kNobody, kNobody, kNobody) == 0) {
      for (const std::string& n : Names(ListChromFolder(dir, 0, 0, 0, nullptr))) names += n + ";";
    } else {
      names = "no setuid";
    }
    const ssize_t w = ::write(fds[1], names.data(), names.size());
    _exit(w == static_cast<ssize_t>(names.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(got, "own.chr;shared.chr;");
  // Root itself still lists every file that is not marked read-only.
  EXPECT_EQ(Names(ListChromFolder(dir, 0, 0, 0, nullptr)),
            (std::vector<std::string>{"other.chr", "own.chr", "shared.chr"}));
}

// Where a folder dialog opens: the folder itself, else the nearest existing
// folder on the way to it, the program folder at worst; nothing is made.
TEST(ChromListing, NearestExistingFolderOnTheWay) {
  TempFolder t;
  const std::string program = t.Folder();
  std::filesystem::create_directories(program + "Chroms/Chrom2");
  struct Row {
    std::string wanted, want;
  } rows[] = {
      {program + "Chroms/Chrom2", program + "Chroms/Chrom2"},
      {program + "Chroms/Chrom2/", program + "Chroms/Chrom2"},
      {program + "Chroms/Chrom1", program + "Chroms"},
      {program + "Grads/Grad1", program},
      {program + "a/b/c", program},
      {"/nonexistent-vestra/x/y", program},  // only the root exists on the way
      {"Chrom1", program},
      {"", program},
  };
  for (const Row& r : rows) EXPECT_EQ(NearestExistingFolder(r.wanted, program), r.want) << r.wanted;
  EXPECT_FALSE(std::filesystem::exists(program + "Chroms/Chrom1"));
  EXPECT_FALSE(std::filesystem::exists(program + "Grads"));
}

namespace vestra {
namespace {

// The chromatogram list's free width shared among its columns: each grows
// towards its maximum in proportion to its room, never past it; a list no
// wider than the columns keeps them.
TEST(ChromListColumns, ShareTheFreeWidth) {
  const std::vector<int> widths = {200, 60, 60, 200, 200}, maxima = {400, 60, 60, 300, 500};
  struct Case {
    int available;
    std::vector<int> want;
  } cases[] = {
      {600, {200, 60, 60, 200, 200}},    // narrower than the columns
      {720, {200, 60, 60, 200, 200}},    // no free width
      {1020, {300, 60, 60, 250, 350}},   // 300 free of 600 room: half of each column's room
      {1021, {301, 60, 60, 250, 350}},   // the rounding's pixel to the first column with room
      {1340, {400, 60, 60, 300, 500}},   // more than the room: every column at its maximum
  };
  for (const Case& c : cases) EXPECT_EQ(ShareColumnWidths(widths, maxima, c.available), c.want) << c.available;
}

}  // namespace
}  // namespace vestra
