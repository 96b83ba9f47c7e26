// Settings file "statevestra.dat": layout, defaults, older and foreign
// layouts, read-only files, and the save that keeps bytes beyond the record.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/packed.h"
#include "engine/shellglobals.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "support/childrun.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

using Bytes = std::vector<unsigned char>;

// A copy of a packed field, so that the test macros never bind a reference to it.
template <typename T>
T Val(T v) {
  return v;
}

constexpr std::size_t kFileSize = 49760;
constexpr std::size_t kGeneral = 48140;

double Today() { return EncodeDateTimeOrZero({2024, 1, 5}); }
double TodayAtTen() { return EncodeDateTimeOrZero({2024, 1, 5, 10, 0, 0, 0}); }

std::size_t ChromAt(int i) { return 12 + static_cast<std::size_t>(i) * 6016; }

// The file that a first start writes, built from the offsets of the layout.
Bytes DefaultImage() {
  Bytes img(kFileSize, 0);
  StoreAt<int32_t>(img.data(), 0, -1);
  StoreAt<int32_t>(img.data(), 4, 6016);
  StoreAt<int32_t>(img.data(), 8, 1620);
  for (int i = 0; i < 8; ++i) {
    unsigned char* b = img.data() + ChromAt(i);
    for (int off = 1565; off <= 1568; ++off) b[off] = 1;   // DigitCalc..DigitControl
    for (int off = 1569; off <= 1572; ++off) b[off] = 4;   // NumDigitCalc..NumDigitControl
    b[1573] = 3;                                           // FireCalc
    b[1574] = 2;                                           // Mesur
    b[3596] = 1;                                           // CompZUV
    b[3597] = 1;                                           // CompGOST31369
    StoreAt<double>(b, 4122, 2.0);
    StoreAt<double>(b, 4130, 21.2);
    StoreAt<double>(b, 4138, 0.2);
    StoreAt<double>(b, 4146, 101.0);
    StoreAt<double>(b, 6008, 10.0);
  }
  unsigned char* g = img.data() + kGeneral;
  StoreAt<int32_t>(g, 3, 60);      // JournalKeep
  g[794] = 1;                      // ArchAuto
  StoreAt<int32_t>(g, 1391, 60);   // ArchKeep
  g[1395] = 10;                    // ContractHour
  StoreAt<double>(g, 1596, TodayAtTen());
  StoreAt<double>(g, 1604, TodayAtTen());
  StoreAt<double>(g, 1612, Today());
  return img;
}

Bytes RecordBytes(const SYSSTATE_ALL& rec) {
  const auto* p = reinterpret_cast<const unsigned char*>(&rec);
  return Bytes(p, p + sizeof rec);
}

// Runs `body` in a child process that cannot write files it does not own
// (an unprivileged user when the tests run as root); returns its exit code.
int RunUnprivileged(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTests([] { return EncodeDateTimeOrZero({2024, 1, 5, 14, 30, 0, 0}); });
    path = tmp.File("statevestra.dat");
  }
  void TearDown() override { SetClockForTests({}); }

  SYSSTATE_ALL Load(SettingsLoadResult* result = nullptr) {
    SYSSTATE_ALL rec{};
    SettingsLoadResult r = LoadSettingsFile(rec, path);
    if (result) *result = r;
    return rec;
  }

  TempFolder tmp;
  std::string path;
};

// A settings file that is there but gives no record: the automatic run
// leaves it exactly as it is and names the cause; the window keeps it as
// "statevestra.dat.damaged-<yyyyMMdd-hhmmss>" and writes the settings in
// force into a new file. A file that was read or is missing is no fault.
TEST(SettingsLoad, FileThatGivesNoRecordIsNeverWrittenOver) {
  SetClockForTests([] { return EncodeDateTimeOrZero({2024, 1, 5, 14, 30, 7, 0}); });
  const std::string saved = ExeFolder;
  Bytes whole(sizeof(SYSSTATE_ALL), 0);
  {
    TempFolder t;
    SYSSTATE_ALL rec{};
    LoadSettingsFile(rec, t.File("s"));
    rec.General.TypeCalc = 7;
    std::memcpy(whole.data(), &rec, sizeof rec);
  }
  const Bytes cut(whole.begin(), whole.end() - 1);
  const struct {
    const char* what;
    int kind;  // 0 bytes, 1 folder, 2 FIFO, 3 missing
    Bytes bytes;
    const char* cause;  // empty: no fault
  } cases[] = {
      {"whole", 0, whole, ""},
      {"missing", 3, {}, ""},
      {"cut by one byte", 0, cut, "размер файла 49759 байт вместо 49760"},
      {"older layout", 0, Bytes(40000, 7), "размер файла 40000 байт вместо 49760"},
      {"zeros", 0, Bytes(sizeof(SYSSTATE_ALL), 0), "заголовок файла не соответствует записи настроек"},
      {"folder", 1, {}, "это не обычный файл"},
      {"FIFO", 2, {}, "это не обычный файл"},
      {"symbolic link to no file", 4, {}, "символическая ссылка на несуществующий файл shared/statevestra.dat"},
  };
  for (const SettingsRun run : {SettingsRun::Automatic, SettingsRun::Window}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (run == SettingsRun::Window ? ", window" : ", automatic run"));
      TempFolder home;
      ExeFolder = home.Folder();
      const std::string path = home.File(kSettingsFileName);
      if (c.kind == 0) WriteBytes(path, c.bytes);
      if (c.kind == 1) std::filesystem::create_directory(path);
      if (c.kind == 2) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      }
      if (c.kind == 4) std::filesystem::create_symlink("shared/statevestra.dat", path);
      SettingsRecord = SYSSTATE_ALL{};  // as a new run starts with it
      LoadSettings(run);
      const std::string cause = c.cause;
      if (cause.empty()) {
        EXPECT_EQ(SettingsFaultText, "");
        EXPECT_EQ(SettingsKeptAs, "");
        EXPECT_EQ(ReadBytes(path).size(), sizeof(SYSSTATE_ALL));
        continue;
      }
      EXPECT_EQ(Cp1251ToUtf8(SettingsFaultText), "Ошибка чтения файла настроек " + path + ": " + cause);
      struct stat st {};
      if (c.kind == 4) {
        // The link is the laboratory's: neither kept aside nor replaced, and
        // nothing is written where it leads.
        EXPECT_EQ(SettingsKeptAs, "");
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path), "shared/statevestra.dat");
        EXPECT_FALSE(std::filesystem::exists(home.File("shared")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Folder()),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_EQ(Val(SettingsRecord.General.TypeCalc), 0);
        EXPECT_FALSE(SaveSettings()) << "the window's save does not replace the link either";
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        if (run == SettingsRun::Window) {
          EXPECT_EQ(Cp1251ToUtf8(SettingsFaultWindowText()),
                    "Ошибка чтения файла настроек " + path + ": " + cause +
                        ". Ссылка оставлена как есть: до выхода из программы действуют настройки по умолчанию, "
                        "в файл настроек они не записываются");
        }
        continue;
      }
      if (run == SettingsRun::Automatic) {
        EXPECT_EQ(SettingsKeptAs, "");
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        if (c.kind == 0) {
          EXPECT_EQ(ReadBytes(path), c.bytes);
        } else {
          EXPECT_TRUE(c.kind == 1 ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
        }
        continue;
      }
      const std::string kept = path + ".damaged-20240105-143007";
      EXPECT_EQ(SettingsKeptAs, kept);
      ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
      if (c.kind == 0) {
        EXPECT_EQ(ReadBytes(kept), c.bytes);
      } else {
        EXPECT_TRUE(c.kind == 1 ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
      }
      // The new file holds the settings in force: the defaults (the method of
      // a file cut at its end is still the one it held).
      const Bytes now = ReadBytes(path);
      ASSERT_EQ(now.size(), sizeof(SYSSTATE_ALL));
      EXPECT_EQ(std::memcmp(now.data(), &SettingsRecord, sizeof SettingsRecord), 0);
      EXPECT_EQ(SettingsRecord.General.TypeCalc, c.kind == 0 && c.bytes.size() == cut.size() ? 7 : 0);
      EXPECT_EQ(Cp1251ToUtf8(SettingsFaultWindowText()),
                "Ошибка чтения файла настроек " + path + ": " + cause + ". Файл сохранен как " +
                    kept.substr(kept.rfind('/') + 1) + ", непрочитанные настройки программы заданы по умолчанию");
    }
  }
  // A second damaged file of the same second gets a name of its own.
  {
    TempFolder home;
    ExeFolder = home.Folder();
    const std::string path = home.File(kSettingsFileName);
    WriteBytes(path + ".damaged-20240105-143007", {1});
    WriteBytes(path, cut);
    LoadSettings(SettingsRun::Window);
    EXPECT_EQ(SettingsKeptAs, path + ".damaged-20240105-143007-2");
    EXPECT_EQ(ReadBytes(path + ".damaged-20240105-143007"), Bytes{1});
  }
  ExeFolder = saved;
  SetClockForTests({});
}

// A file another account keeps closed (mode 0600 of root, read by "nobody"):
// the automatic run names the cause and does not touch it.
TEST(SettingsLoad, FileWithoutAccessIsNamed) {
  TempFolder home;
  const std::string path = home.File(kSettingsFileName);
  WriteBytes(path, Bytes(sizeof(SYSSTATE_ALL), 1));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(home.Folder().c_str(), 0755), 0);
  const auto report = testsupport::RunUnderFileSizeLimit(RLIM_INFINITY, [&] {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string("no setuid");
    ExeFolder = home.Folder();
    LoadSettings(SettingsRun::Automatic);
    return Cp1251ToUtf8(SettingsFaultText);
  });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, "Ошибка чтения файла настроек " + path + ": нет доступа к файлу");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadBytes(path), Bytes(sizeof(SYSSTATE_ALL), 1));
}

// A name that leads to no file is missing only when nothing is there: a
// symbolic link to a missing file, into a missing folder or through a file
// is never replaced by a new file, whatever the load may rewrite.
TEST_F(SettingsFileTest, LinkThatLeadsNowhereIsNeverReplaced) {
  WriteBytes(tmp.File("plain"), {1});
  const struct {
    const char* target;
    int error;
  } cases[] = {{"missing.dat", ENOENT}, {"no/such/folder/statevestra.dat", ENOENT}, {"plain/statevestra.dat", ENOTDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(c.target, path);
    SYSSTATE_ALL rec{};
    const SettingsLoadResult r = LoadSettingsFile(rec, path, SettingsRewrite::Allowed);
    EXPECT_TRUE(r.unreadable);
    EXPECT_TRUE(r.danglingLink);
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(r.created);
    EXPECT_TRUE(r.NotRead());
    EXPECT_EQ(std::filesystem::read_symlink(path), c.target);
    EXPECT_FALSE(std::filesystem::exists(tmp.File("missing.dat")));
    EXPECT_EQ(Val(rec.General.ContractHour), 10) << "the defaults stand";
  }
  // A link that leads to a file is read through.
  std::filesystem::remove(path);
  Bytes file = DefaultImage();
  file[kGeneral] = 5;
  WriteBytes(tmp.File("real.dat"), file);
  std::filesystem::create_symlink("real.dat", path);
  SettingsLoadResult r;
  EXPECT_EQ(Val(Load(&r).General.TypeCalc), 5);
  EXPECT_FALSE(r.NotRead());
  EXPECT_FALSE(r.danglingLink);
}

TEST_F(SettingsFileTest, MissingFileIsCreatedWithHeaderAndDefaults) {
  SettingsLoadResult r;
  SYSSTATE_ALL rec = Load(&r);
  EXPECT_TRUE(r.created);
  EXPECT_FALSE(r.reset);
  const Bytes expected = DefaultImage();
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_EQ(RecordBytes(rec), expected);
}

TEST_F(SettingsFileTest, RoundTripIsByteExact) {
  Load();  // creates the file
  std::mt19937 rng(7);
  SYSSTATE_ALL rec{};
  auto* p = reinterpret_cast<unsigned char*>(&rec);
  for (std::size_t i = 0; i < sizeof rec; ++i) p[i] = static_cast<unsigned char>(rng());
  ClampSettings(rec);
  rec.Marker = -1;
  rec.ChromBlockSize = 6016;
  rec.GeneralBlockSize = 1620;
  ASSERT_TRUE(SaveSettingsFile(rec, path));
  EXPECT_EQ(ReadBytes(path), RecordBytes(rec));
  EXPECT_EQ(RecordBytes(Load()), RecordBytes(rec));
}

TEST_F(SettingsFileTest, OlderLayoutIsResetAndRewritten) {
  Bytes old(40000, 0x5A);  // first four bytes are not -1
  WriteBytes(path, old);
  SettingsLoadResult r;
  SYSSTATE_ALL rec = Load(&r);
  EXPECT_TRUE(r.reset);
  EXPECT_EQ(ReadBytes(path), DefaultImage());
  EXPECT_EQ(RecordBytes(rec), DefaultImage());
}

TEST_F(SettingsFileTest, SmallerRecordedBlocksAreReadIntoTheStartOfTheirSlots) {
  // Header -1, 6000, 1600: block i at 12 + i x 6000, general block at 48012.
  Bytes file(12 + 8 * 6000 + 1600, 0);
  StoreAt<int32_t>(file.data(), 0, -1);
  StoreAt<int32_t>(file.data(), 4, 6000);
  StoreAt<int32_t>(file.data(), 8, 1600);
  for (int i = 0; i < 8; ++i) {
    unsigned char* b = file.data() + 12 + i * 6000;
    std::string folder = "/chroms/" + std::to_string(i);
    std::memcpy(b + 85, folder.data(), folder.size());   // FolderCalc
    b[1569] = static_cast<unsigned char>(2 + i % 3);     // NumDigitCalc
    b[5999] = 'Z';                                       // last byte of the recorded block
  }
  unsigned char* g = file.data() + 48012;
  g[0] = 7;                                              // TypeCalc
  g[1395] = 6;                                           // ContractHour
  std::string plant = W("Завод");
  std::memcpy(g + 1396, plant.data(), plant.size());
  WriteBytes(path, file);

  SettingsLoadResult r;
  SYSSTATE_ALL rec = Load(&r);
  EXPECT_FALSE(r.reset);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FieldText(rec.Chrom[i].FolderCalc), "/chroms/" + std::to_string(i));
    EXPECT_EQ(Val(rec.Chrom[i].NumDigitCalc), 2 + i % 3);
    EXPECT_EQ(rec.Chrom[i].MemoStabGrad[5999 - 5507], 'Z');
    EXPECT_EQ(Val(rec.Chrom[i].LabQuality), 10.0);            // beyond 6000: default
  }
  EXPECT_EQ(Val(rec.General.TypeCalc), 7);
  EXPECT_EQ(Val(rec.General.ContractHour), 6);
  EXPECT_EQ(FieldText(rec.General.Plant), plant);
  EXPECT_EQ(Val(rec.General.ArchCleanDate), Today());          // beyond 1600: default
  EXPECT_EQ(rec.ChromBlockSize, 6016);
  EXPECT_EQ(rec.GeneralBlockSize, 1620);
  // The file keeps its old header until the next save.
  EXPECT_EQ(LoadAt<int32_t>(ReadBytes(path).data(), 4), 6000);
  ASSERT_TRUE(SaveSettingsFile(rec, path));
  EXPECT_EQ(ReadBytes(path), RecordBytes(rec));
}

struct BlockSizeCase {
  const char* name;
  int32_t chromSize, generalSize;
  bool chromRead, generalRead;
};

// Recorded sizes that do not fit the slots: at most a slot's worth is taken
// from where the recorded layout puts each block; sizes that are not positive
// read nothing.
TEST_F(SettingsFileTest, OversizedAndNegativeBlockSizesAreSafe) {
  const BlockSizeCase cases[] = {
      {"larger blocks", 7000, 2000, true, true},
      {"zero instrument blocks", 0, 1620, false, true},
      {"negative instrument size", -5, 1620, false, false},
      {"negative general size", 6016, -1, true, false},
      {"huge sizes", INT32_MAX, INT32_MAX, false, false},
      {"most negative", INT32_MIN, INT32_MIN, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t step = c.chromSize > 0 ? c.chromSize : 0;
    const bool fits = step <= 7000;
    Bytes file(60000, 0xEE);
    StoreAt<int32_t>(file.data(), 0, -1);
    StoreAt<int32_t>(file.data(), 4, c.chromSize);
    StoreAt<int32_t>(file.data(), 8, c.generalSize);
    for (int i = 0; fits && step >= 6016 && i < 8; ++i) {
      unsigned char* b = file.data() + 12 + i * step;
      std::memset(b, 0, 6016);
      b[85] = static_cast<unsigned char>('A' + i);
      StoreAt<double>(b, 6008, 1.5 + i);
    }
    if (fits) {  // the general block where the recorded layout puts it (12 when sizes are not positive)
      unsigned char* g = file.data() + 12 + 8 * step;
      std::memset(g, 0, 1620);
      g[1396] = 'P';
      StoreAt<double>(g, 1612, 123.0);
    }
    WriteBytes(path, file);
    SYSSTATE_ALL rec = Load();
    for (int i = 0; i < 8; ++i) {
      if (c.chromRead) {
        EXPECT_EQ(rec.Chrom[i].FolderCalc[0], 'A' + i);
        EXPECT_EQ(Val(rec.Chrom[i].LabQuality), 1.5 + i);
      } else if (c.chromSize == INT32_MAX && i == 0) {
        // Block 0 starts at 12 whatever the size: the slot takes 6016 bytes of it.
        EXPECT_EQ(static_cast<unsigned char>(rec.Chrom[0].FolderCalc[0]), 0xEE);
      } else {
        EXPECT_EQ(rec.Chrom[i].FolderCalc[0], 0);
        EXPECT_EQ(Val(rec.Chrom[i].LabQuality), 10.0);
      }
    }
    if (c.generalRead) {
      EXPECT_EQ(rec.General.Plant[0], 'P');
      EXPECT_EQ(Val(rec.General.ArchCleanDate), 123.0);
    } else {
      EXPECT_EQ(rec.General.Plant[0], 0);
      EXPECT_EQ(Val(rec.General.ArchCleanDate), Today());
    }
    EXPECT_EQ(rec.Marker, -1);
    EXPECT_EQ(rec.ChromBlockSize, 6016);
  }
}

TEST_F(SettingsFileTest, LongerFileKeepsItsBytesBeyondTheRecord) {
  Bytes file = DefaultImage();
  for (int i = 0; i < 300; ++i) file.push_back(static_cast<unsigned char>(i * 13));
  WriteBytes(path, file);
  SYSSTATE_ALL rec = Load();
  SetFieldText(rec.Chrom[2].MemoCalc, W("Проба с куста 12"));
  ASSERT_TRUE(SaveSettingsFile(rec, path));
  Bytes after = ReadBytes(path);
  ASSERT_EQ(after.size(), file.size());
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + kFileSize, RecordBytes(rec).begin()));
  EXPECT_TRUE(std::equal(after.begin() + kFileSize, after.end(), file.begin() + kFileSize));
}

TEST_F(SettingsFileTest, SaveKeepsTheFileModeAndLeavesNoTemporaryFile) {
  Load();
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  SYSSTATE_ALL rec = Load();
  ASSERT_TRUE(SaveSettingsFile(rec, path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.Folder())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFileTest, SaveWithoutAFileWritesNothing) {
  SYSSTATE_ALL rec{};
  EXPECT_FALSE(SaveSettingsFile(rec, path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

struct ClampCase {
  const char* field;
  std::size_t offset;      // in the file
  int32_t stored;
  int32_t loaded;
  int width;               // 1 byte or 4 bytes
};

// Values that index tables later are brought back into range at load.
TEST_F(SettingsFileTest, IndexValuesOutOfRangeAreResetAtLoad) {
  const std::size_t c3 = ChromAt(3);
  const ClampCase cases[] = {
      {"TypeCalc", kGeneral + 0, 12, 0, 1},      {"TypeCalc kept", kGeneral + 0, 9, 9, 1},
      {"ContractHour", kGeneral + 1395, 24, 10, 1}, {"ContractHour kept", kGeneral + 1395, 23, 23, 1},
      {"FireCalc", c3 + 1573, 4, 3, 1},          {"FireCalc kept", c3 + 1573, 0, 0, 1},
      {"Mesur", c3 + 1574, 3, 2, 1},             {"Mesur kept", c3 + 1574, 1, 1, 1},
      {"ActivePage", c3 + 1575, 6, 0, 1},        {"ActivePage kept", c3 + 1575, 5, 5, 1},
      {"TypePasport", c3 + 3860, 6, 0, 1},       {"TypePasport kept", c3 + 3860, 5, 5, 1},
      {"SelCountCalc negative", c3 + 1125, -1, 0, 4},
      {"SelCountGrad above 10", c3 + 1129, 11, 0, 4},
      {"SelCountAccuracy kept", c3 + 1133, 10, 10, 4},
      {"SelCountControl huge", c3 + 1137, INT32_MAX, 0, 4},
      {"SelCountStabGrad", c3 + 5461, 1000, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Bytes file = DefaultImage();
    if (c.width == 1) file[c.offset] = static_cast<unsigned char>(c.stored);
    else StoreAt<int32_t>(file.data(), c.offset, c.stored);
    WriteBytes(path, file);
    SYSSTATE_ALL rec = Load();
    Bytes loaded = RecordBytes(rec);
    const int32_t value = c.width == 1 ? loaded[c.offset] : LoadAt<int32_t>(loaded.data(), c.offset);
    EXPECT_EQ(value, c.loaded);
  }
}

// Each value reset at load is named with what the file held and what it
// became; a field of an instrument block with its instrument.
TEST_F(SettingsFileTest, ResetValuesAreNamed) {
  Bytes file = DefaultImage();
  file[kGeneral + 1395] = 99;                         // ContractHour
  file[ChromAt(2) + 1573] = 7;                        // FireCalc of instrument 2
  StoreAt<int32_t>(file.data(), kGeneral + 3, 5000);  // JournalKeep
  WriteBytes(path, file);
  SettingsLoadResult r;
  Load(&r);
  ASSERT_EQ(r.resets.size(), 3u);
  EXPECT_STREQ(r.resets[0].name, "FireCalc");
  EXPECT_EQ(r.resets[0].instrument, 2);
  EXPECT_EQ(r.resets[0].stored, 7);
  EXPECT_EQ(r.resets[0].fallback, 3);
  EXPECT_STREQ(r.resets[1].name, "ContractHour");
  EXPECT_EQ(r.resets[1].instrument, -1);
  EXPECT_EQ(r.resets[1].stored, 99);
  EXPECT_EQ(r.resets[1].fallback, 10);
  EXPECT_STREQ(r.resets[2].name, "JournalKeep");
  EXPECT_EQ(r.resets[2].stored, 5000);
  EXPECT_EQ(r.resets[2].fallback, 60);
}

TEST_F(SettingsFileTest, ReadOnlyFileIsReadButNeverRewritten) {
  Bytes file = DefaultImage();
  file[ChromAt(0) + 85] = 'R';                  // FolderCalc of instrument 0
  WriteBytes(path, file);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(tmp.Folder().c_str(), 0777), 0);
  const std::string p = path;
  EXPECT_EQ(RunUnprivileged([p] {
              SYSSTATE_ALL rec{};
              SettingsLoadResult r = LoadSettingsFile(rec, p);
              if (!r.readOnly || r.created || rec.Chrom[0].FolderCalc[0] != 'R') return 1;
              rec.Chrom[0].FolderCalc[0] = 'W';
              return SaveSettingsFile(rec, p) ? 2 : 0;
            }),
            0);
  EXPECT_EQ(ReadBytes(path), file);

  // An older layout in a read-only file: defaults, reset reported, file kept.
  Bytes old(1000, 0x33);
  ::chmod(path.c_str(), 0644);
  WriteBytes(path, old);
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(RunUnprivileged([p] {
              SYSSTATE_ALL rec{};
              SettingsLoadResult r = LoadSettingsFile(rec, p);
              return r.reset && !r.created && rec.General.ContractHour == 10 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(ReadBytes(path), old);
}

class LoadSettingsTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    ExeFolder = tmp.Folder();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    savedXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", tmp.File("config").c_str(), 1);
  }
  void TearDown() override {
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    CurrentChrom = 0;
    SettingsFileTest::TearDown();
  }
  std::optional<std::string> savedXdg;
};

TEST_F(LoadSettingsTest, SetsTheRunValuesFromTheRecord) {
  Bytes file = DefaultImage();
  file[kGeneral + 0] = 8;                       // TypeCalc
  file[ChromAt(5) + 85] = 'X';
  WriteBytes(path, file);
  CurrentChrom = 5;
  LoadSettings();
  EXPECT_FALSE(SettingsReset);
  EXPECT_EQ(CurrentMethod, 8);
  EXPECT_EQ(CurrentChromState, &SettingsRecord.Chrom[5]);
  EXPECT_EQ(CurrentChromState->FolderCalc[0], 'X');
  EXPECT_EQ(GeneralState, &SettingsRecord.General);
  // The help file lies beside the program, whatever folder holds the data.
  EXPECT_EQ(HelpFilePath, ExecutableFolder() + "corvanixvestra.html");
  EXPECT_EQ(ErrorSoundFile, "Error.wav");
}

// A value out of its range is reset to its default and named for the
// journal. In the automatic run a value that decides what is computed (the
// method, the reference temperatures of the run's instrument where its
// method uses them) makes the file
// unusable instead: nothing may be computed by a method or at conditions the
// laboratory did not choose. The file is never written.
TEST_F(LoadSettingsTest, ValuesOutOfRangeAreNamedAndTheDecisiveOnesStopTheAutomaticRun) {
  const struct {
    const char* what;
    std::size_t offset;
    unsigned char value;
    const char* reset;  // the values reset, as the journal names them
    const char* stop;   // the automatic run's fault after the path, empty: none
    unsigned char method = 3;
  } cases[] = {
      {"method 12", kGeneral + 0, 12, "TypeCalc 12 -> 0", "TypeCalc 12 (допустимо от 0 до 9)"},
      {"method 255", kGeneral + 0, 255, "TypeCalc 255 -> 0", "TypeCalc 255 (допустимо от 0 до 9)"},
      {"combustion temperature of the run's instrument", ChromAt(2) + 1573, 4, "FireCalc (хроматограф 3) 4 -> 3",
       "FireCalc (хроматограф 3) 4 (допустимо от 0 до 3)"},
      {"metering temperature of the run's instrument", ChromAt(2) + 1574, 3, "Mesur (хроматограф 3) 3 -> 2",
       "Mesur (хроматограф 3) 3 (допустимо от 0 до 2)"},
      {"combustion temperature of another instrument", ChromAt(5) + 1573, 9, "FireCalc (хроматограф 6) 9 -> 3", ""},
      {"contract hour", kGeneral + 1395, 99, "ContractHour 99 -> 10", ""},
      {"passport form", ChromAt(2) + 3860, 6, "TypePasport (хроматограф 3) 6 -> 0", ""},
      // МИ 01.11.76 computes at fixed conditions, МИ ФР.1.31.2013.15152 at
      // those its writer stored: their temperatures are only reset.
      {"combustion temperature, МИ 01.11.76", ChromAt(2) + 1573, 4, "FireCalc (хроматограф 3) 4 -> 3", "", 8},
      {"metering temperature, МИ 01.11.76", ChromAt(2) + 1574, 5, "Mesur (хроматограф 3) 5 -> 2", "", 8},
      {"metering temperature, МИ ФР.1.31.2013.15152", ChromAt(2) + 1574, 3, "Mesur (хроматограф 3) 3 -> 2", "", 9},
      {"combustion temperature, МИ 01.11.63", ChromAt(2) + 1573, 7, "FireCalc (хроматограф 3) 7 -> 3",
       "FireCalc (хроматограф 3) 7 (допустимо от 0 до 3)", 6},
      {"metering temperature, МИ ФР.1.31.2013.14306", ChromAt(2) + 1574, 4, "Mesur (хроматограф 3) 4 -> 2",
       "Mesur (хроматограф 3) 4 (допустимо от 0 до 2)", 7},
  };
  for (const SettingsRun run : {SettingsRun::Automatic, SettingsRun::Window}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (run == SettingsRun::Window ? ", window" : ", automatic run"));
      Bytes file = DefaultImage();
      file[kGeneral] = c.method;
      file[c.offset] = c.value;
      WriteBytes(path, file);
      CurrentChrom = 2;
      SettingsRecord = SYSSTATE_ALL{};
      LoadSettings(run);
      EXPECT_EQ(Cp1251ToUtf8(SettingsValuesResetText),
                std::string("Значения настроек вне допустимого диапазона заданы по умолчанию: ") + c.reset);
      EXPECT_FALSE(SettingsReset) << "the layout is whole";
      const std::string stop = c.stop;
      if (run == SettingsRun::Automatic && !stop.empty()) {
        EXPECT_EQ(Cp1251ToUtf8(SettingsFaultText), "Недопустимое значение в файле настроек " + path + ": " + stop);
      } else {
        EXPECT_EQ(SettingsFaultText, "");
      }
      EXPECT_EQ(SettingsKeptAs, "");
      EXPECT_EQ(ReadBytes(path), file) << "the file as it was";
    }
  }
  // Two of them are named together.
  Bytes file = DefaultImage();
  file[kGeneral] = 10;
  file[ChromAt(0) + 1574] = 5;
  WriteBytes(path, file);
  CurrentChrom = 0;
  LoadSettings(SettingsRun::Automatic);
  EXPECT_EQ(Cp1251ToUtf8(SettingsFaultText), "Недопустимые значения в файле настроек " + path +
                                                  ": Mesur (хроматограф 1) 5 (допустимо от 0 до 2), TypeCalc 10 "
                                                  "(допустимо от 0 до 9)");
  EXPECT_EQ(Cp1251ToUtf8(SettingsValuesResetText),
            "Значения настроек вне допустимого диапазона заданы по умолчанию: Mesur (хроматограф 1) 5 -> 2, "
            "TypeCalc 10 -> 0");
  // A file whose values are all in range names nothing.
  WriteBytes(path, DefaultImage());
  LoadSettings(SettingsRun::Automatic);
  EXPECT_EQ(SettingsValuesResetText, "");
  EXPECT_EQ(SettingsFaultText, "");
}

TEST_F(LoadSettingsTest, InstrumentOutOfRangeSelectsTheFirstBlock) {
  CurrentChrom = 9;
  LoadSettings();
  EXPECT_EQ(CurrentChrom, 0);
  EXPECT_EQ(CurrentChromState, &SettingsRecord.Chrom[0]);
}

TEST_F(LoadSettingsTest, ResetIsReportedForAnOlderLayout) {
  WriteBytes(path, Bytes(40000, 0));
  LoadSettings();
  EXPECT_TRUE(SettingsReset);
  EXPECT_EQ(ReadBytes(path).size(), kFileSize);
}

TEST_F(LoadSettingsTest, ErrorSoundFromSoundFolderAndUserRegistry) {
  std::filesystem::create_directory(tmp.File("Sound"));
  LoadSettings();
  EXPECT_EQ(ErrorSoundFile, tmp.Folder() + "Sound/Error.wav");

  std::filesystem::create_directories(tmp.File("config/Corvanix"));
  std::ofstream(tmp.File("config/Corvanix/registry.ini"))
      << "[AppEvents\\Schemes\\Apps\\CorvanixWin\\CorvanixError\\.current]\n"
      << "@=\"/usr/share/sounds/error.wav\"\n";
  LoadSettings();
  EXPECT_EQ(ErrorSoundFile, "/usr/share/sounds/error.wav");
  // The same file saved as UTF-8 by Windows Notepad, with its byte order mark.
  std::ofstream(tmp.File("config/Corvanix/registry.ini"), std::ios::trunc | std::ios::binary)
      << "\xEF\xBB\xBF[AppEvents\\Schemes\\Apps\\CorvanixWin\\CorvanixError\\.current]\r\n"
      << "@=\"/usr/share/sounds/notepad.wav\"\r\n";
  LoadSettings();
  EXPECT_EQ(ErrorSoundFile, "/usr/share/sounds/notepad.wav");

  // A key without a default value leaves the sound as it was.
  std::ofstream(tmp.File("config/Corvanix/registry.ini"))
      << "[appevents\\schemes\\apps\\corvanixwin\\CorvanixError\\.current]\nName=x\n";
  LoadSettings();
  EXPECT_EQ(ErrorSoundFile, tmp.Folder() + "Sound/Error.wav");
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// Defaults that stand in for the content of an existing file are reported;
// a file read whole, or one with smaller blocks read whole, is not.
TEST_F(SettingsFileTest, DamagedFilesAreReported) {
  auto header = [](int32_t chrom, int32_t general, std::size_t size) {
    Bytes f(size, 0);
    StoreAt<int32_t>(f.data(), 0, -1);
    StoreAt<int32_t>(f.data(), 4, chrom);
    StoreAt<int32_t>(f.data(), 8, general);
    return f;
  };
  auto withGeneral = [](std::size_t offset, int32_t value) {
    Bytes f = DefaultImage();
    StoreAt<int32_t>(f.data(), kGeneral + offset, value);
    return f;
  };
  struct Case {
    const char* what;
    Bytes file;
    bool damaged;
  } cases[] = {
      {"whole current file", DefaultImage(), false},
      {"smaller blocks, all present", header(6000, 1600, 12 + 8 * 6000 + 1600), false},
      {"cut to 12 bytes", header(6016, 1620, 12), true},
      {"cut to 100 bytes", header(6016, 1620, 100), true},
      {"cut in the general block", header(6016, 1620, kFileSize - 1), true},
      {"instrument blocks of 0 bytes", header(0, 1620, kFileSize), true},
      {"general block of -4 bytes", header(6016, -4, kFileSize), true},
      {"instrument blocks longer than their slot", header(7000, 1620, 12 + 8 * 7000 + 1620), true},
      {"zeros", Bytes(kFileSize, 0), true},
      {"method outside 0..9", [] { Bytes f = DefaultImage(); f[kGeneral] = 12; return f; }(), true},
      {"JournalKeep above 1000", withGeneral(3, 1001), true},
      {"JournalKeep below 0", withGeneral(3, -1), true},
      {"ArchKeep above 300", withGeneral(1391, 301), true},
      {"JournalKeep 0 and ArchKeep 300", [&] { Bytes f = withGeneral(3, 0); StoreAt<int32_t>(f.data(), kGeneral + 1391, 300); return f; }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.file);
    SettingsLoadResult r;
    SYSSTATE_ALL rec = Load(&r);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_FALSE(r.reset) << "a file of the current kind is not rewritten";
    EXPECT_GE(Val(rec.General.JournalKeep), 0);
    EXPECT_LE(Val(rec.General.JournalKeep), 1000);
    EXPECT_GE(Val(rec.General.ArchKeep), 0);
    EXPECT_LE(Val(rec.General.ArchKeep), 300);
  }
  WriteBytes(path, withGeneral(3, 5000));
  EXPECT_EQ(Val(Load().General.JournalKeep), 60) << "out of range means the default";
  WriteBytes(path, withGeneral(3, 0));
  EXPECT_EQ(Val(Load().General.JournalKeep), 0) << "0 is kept as the dialog stores it";
}

// The archive's days as the settings dialog stores them: at most 300 while
// the automatic archive is on, any five-digit number while it is off. Every
// value the dialog can store loads as stored, without a reset.
TEST_F(SettingsFileTest, ArchiveDaysKeptAsTheDialogStoresThem) {
  struct Case {
    uint8_t archAuto;
    int32_t stored;
    int32_t loaded;
    bool damaged;
  } cases[] = {
      {0, 301, 301, false},  {0, 5000, 5000, false}, {0, 99999, 99999, false}, {0, 0, 0, false},
      {1, 300, 300, false},  {1, 301, 60, true},     {0, 100000, 60, true},    {0, -1, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ArchAuto " << int(c.archAuto) << ", ArchKeep " << c.stored);
    Bytes f = DefaultImage();
    f[kGeneral + 794] = c.archAuto;
    StoreAt<int32_t>(f.data(), kGeneral + 1391, c.stored);
    WriteBytes(path, f);
    SettingsLoadResult r;
    SYSSTATE_ALL rec = Load(&r);
    EXPECT_EQ(Val(rec.General.ArchKeep), c.loaded);
    EXPECT_EQ(r.damaged, c.damaged);
  }
}

}  // namespace
}  // namespace vestra
