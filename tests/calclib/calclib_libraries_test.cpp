// The ten calculation libraries as built: their exported families, the load
// failure of a program when one is missing, and the framed results of the
// stand-in exports, all reached through the dynamic loader.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/packed.h"
#include "common/workrecord.h"

// RunProgram copies the test's own environment from here for the child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The libraries and the load-check program are taken from the bin directory under
// VESTRA_BINARY_DIR.
const fs::path kBin = fs::path(VESTRA_BINARY_DIR) / "bin";

struct Family {
  const char* library;
  // The names are compared as a set, so order does not matter but every extra or missing export
  // does.
  std::set<std::string> exports;
};

// Every library and exactly the exports it has today.
const std::vector<Family> kFamilies = {
    {"libVestraCalc30.so",
     {"LoadLibraryData30DLL", "CalcControlGrad30DLL", "CalcControlAccuracy30DLL",
      "CalcControlCorrect30DLL", "CalcControlCalc30DLL"}},
    {"libVestraCalc36.so",
     {"CalcControlAccuracy36DLL", "CalcControlCorrect36DLL", "CalcControlGrad36DLL", "CalcControlCalc36DLL"}},
    {"libVestraCalc59.so",
     {"CalcControlCalc59DLL", "CalcControlGrad59DLL", "CalcControlAccuracy59DLL",
      "CalcControlCorrect59DLL"}},
    {"libVestraCalc268.so",
     {"CalcControlGrad268DLL", "CalcControlAccuracy268DLL", "CalcControlFirstGrad268DLL",
      "CalcControlCalc268DLL"}},
    {"libVestraCalc269.so",
     {"CalcControlGrad269DLL", "CalcControlAccuracy269DLL", "CalcControlFirstGrad269DLL",
      "CalcControlCalc269DLL"}},
    {"libVestraCalc268_16.so",
     {"CalcControlGrad268_16DLL", "CalcControlAccuracy268_16DLL", "CalcControlFirstGrad268_16DLL"}},
    {"libVestraCalc63.so",
     {"CalcControlCalc63DLL", "CalcControlGrad63DLL", "CalcControlAccuracy63DLL",
      "CalcControlCorrect63DLL"}},
    {"libVestraCalc29306.so",
     {"CalcControlCalc29306DLL", "CalcControlGrad29306DLL", "CalcControlAccuracy29306DLL"}},
    {"libVestraCalc76.so",
     {"CalcControlGrad76DLL", "CalcControlAccuracy76DLL", "CalcControlCorrect76DLL", "CalcControlCalc76DLL"}},
    {"libVestraCalc15152.so",
     {"CalcControlGrad15152DLL", "CalcControlAccuracy15152DLL", "CalcControlCorrect15152DLL",
      "CalcControlStabGrad15152DLL", "CalcControlCalc15152DLL"}},
};

// Names of the defined dynamic symbols of a shared object, as nm lists them.
std::set<std::string> DynamicSymbols(const fs::path& so) {
  // The path is single-quoted for the shell. Errors go to /dev/null, so an unreadable file yields
  // an empty set rather than noise.
  std::string cmd = "nm -D --defined-only '" + so.string() + "' 2>/dev/null";
  std::set<std::string> names;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return names;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) {
    char addr[64], type[8], name[400];
    // Lines that do not split into address, type and name are skipped.
    if (std::sscanf(buf, "%63s %7s %399s", addr, type, name) == 3) names.insert(name);
  }
  pclose(p);
  return names;
}

// Runs a program without LD_LIBRARY_PATH; returns its exit status (-1 when
// it did not exit normally).
int RunProgram(const fs::path& program) {
  std::vector<std::string> env;
  // Every variable except LD_LIBRARY_PATH is copied, so the child cannot find libraries through
  // that variable.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  // These pointers point into env, which must outlive the posix_spawn call.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr go to /dev/null, keeping loader errors out of the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns -1, just like a child that did not exit normally.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit by signal gives -1, which the load test also counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(CalcLibraries, EachExportsExactlyItsFamily) {
  for (const auto& f : kFamilies) {
    SCOPED_TRACE(f.library);
    // The nm list must equal the family exactly, so any extra exported symbol fails the test.
    std::set<std::string> symbols = DynamicSymbols(kBin / f.library);
    EXPECT_EQ(symbols, f.exports);

    // RTLD_NOW resolves every reference at load time, so an unresolved symbol fails dlopen here
    // rather than at a later call.
    void* h = dlopen((kBin / f.library).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    for (const auto& name : f.exports) EXPECT_NE(dlsym(h, name.c_str()), nullptr) << name;
    // Core functions are inside every library but never visible.
    EXPECT_EQ(dlsym(h, "_ZN6vestra17MethodDesignationE11TMethodType"), nullptr);
    EXPECT_EQ(dlsym(h, "_ZN6vestra14NormTable15152E"), nullptr);
    dlclose(h);
  }
}

TEST(CalcLibraries, ProgramFailsAtLoadWithoutAnyOneLibrary) {
  const fs::path program = kBin / "vestra_calclibs_loadcheck";
  ASSERT_TRUE(fs::exists(program));
  const fs::path dir = fs::temp_directory_path() / ("vestra_loadcheck_" + std::to_string(getpid()));
  auto stage = [&](const char* missing) {
    // The directory is emptied first because copy_file fails when the target already exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(program, dir / program.filename());
    for (const auto& f : kFamilies) {
      if (missing == nullptr || std::strcmp(f.library, missing) != 0) {
        fs::copy_file(kBin / f.library, dir / f.library);
      }
    }
    return dir / program.filename();
  };
  // With every library present the program must exit 0. With any single one missing it must exit
  // non-zero.
  EXPECT_EQ(RunProgram(stage(nullptr)), 0);
  for (const auto& f : kFamilies) {
    EXPECT_NE(RunProgram(stage(f.library)), 0) << "runs without " << f.library;
  }
  // The directory is named after the process id and removed afterwards, so parallel runs do not
  // collide.
  fs::remove_all(dir);
}

namespace {

using ExportFn = void (*)(TYPE_DATA_ALL_DLL*);

// Layout facts of one operation's result, written out by hand. A
// calculation has no verdict field (verdictAt 0) and property-block pairs of
// 1832 bytes behind its lines.
struct Framing {
  // Byte offsets inside one result: header and line sizes, the component count, the first message
  // slot, and the verdict text and its flag. Pairs is the number of 1832-byte property blocks
  // after the lines.
  std::size_t header, countAt, line, firstSlotAt, verdictAt, flagAt;
  int pairs;
};
constexpr Framing kGrad{3552, 1586, 193, 1752, 1590, 1690, 0};
constexpr Framing kAccuracy{3329, 2219, 118, 1319, 2223, 2923, 0};
constexpr Framing kCorrect{3068, 1958, 103, 1058, 1962, 2662, 0};
constexpr Framing kFirstGrad{5388, 3722, 149, 3888, 3726, 3826, 0};
constexpr Framing kCalc{5684, 1959, 177, 1963, 0, 0, 1};
// This has the same layout as kCalc but with three property blocks instead of one.
constexpr Framing kCalc3{5684, 1959, 177, 1963, 0, 0, 3};

struct StandInCase {
  const char* library;
  const char* name;
  uint8_t code;
  Framing framing;
  // Each case also names the library and export, and the method code byte expected at offset 20.
  const char* message;   // first message slot, UTF-8
  const char* verdict;   // UTF-8; nullptr for a calculation
};

const StandInCase kStandIns[] = {
    {"libVestraCalc36.so", "CalcControlAccuracy36DLL", 1, kAccuracy,
     "Контроль качества измерений по МИ 01.11.36 недоступен в данной установке",
     "Результат контроля качества измерений не удовлетворяет требованиям нормативов"},
    {"libVestraCalc36.so", "CalcControlCorrect36DLL", 1, kCorrect,
     "Контроль приемлемости измерений по МИ 01.11.36 недоступен в данной установке",
     "Результат контроля приемлимости измерений не удовлетворяет требованиям нормативов"},
    {"libVestraCalc268_16.so", "CalcControlGrad268_16DLL", 5, kGrad,
     "Контроль градуировки по МИ 268-16 недоступен в данной установке",
     "Результат контроля градуировки не удовлетворяет требованиям нормативов"},
    {"libVestraCalc268_16.so", "CalcControlAccuracy268_16DLL", 5, kAccuracy,
     "Контроль правильности измерений по МИ 268-16 недоступен в данной установке",
     "Результат контроля правильности измерений не удовлетворяет требованиям нормативов"},
    {"libVestraCalc268_16.so", "CalcControlFirstGrad268_16DLL", 5, kFirstGrad,
     "Контроль первичной градуировки по МИ 268-16 недоступен в данной установке",
     "Результат контроля первичной градуировки не удовлетворяет требованиям нормативов"},
    {"libVestraCalc63.so", "CalcControlCalc63DLL", 6, kCalc,
     "Расчет по МИ 01.11.63 недоступен в данной установке", nullptr},
    {"libVestraCalc29306.so", "CalcControlCalc29306DLL", 7, kCalc3,
     "Расчет по МИ ФР.1.31.2013.14306 недоступен в данной установке", nullptr},
    {"libVestraCalc63.so", "CalcControlGrad63DLL", 6, kGrad,
     "Контроль градуировки по МИ 01.11.63 недоступен в данной установке",
     "Результат контроля градуировки не удовлетворяет требованиям нормативов"},
    {"libVestraCalc63.so", "CalcControlAccuracy63DLL", 6, kAccuracy,
     "Контроль качества измерений по МИ 01.11.63 недоступен в данной установке",
     "Результат контроля качества измерений не удовлетворяет требованиям нормативов"},
    {"libVestraCalc63.so", "CalcControlCorrect63DLL", 6, kCorrect,
     "Контроль приемлемости измерений по МИ 01.11.63 недоступен в данной установке",
     "Результат контроля приемлимости измерений не удовлетворяет требованиям нормативов"},
    {"libVestraCalc29306.so", "CalcControlGrad29306DLL", 7, kGrad,
     "Контроль градуировки по МИ ФР.1.31.2013.14306 недоступен в данной установке",
     "Результат контроля градуировки не удовлетворяет требованиям нормативов"},
    {"libVestraCalc29306.so", "CalcControlAccuracy29306DLL", 7, kAccuracy,
     "Контроль качества измерений по МИ ФР.1.31.2013.14306 недоступен в данной установке",
     "Результат контроля качества измерений не удовлетворяет требованиям нормативов"},
};

// A work record whose input stream holds `records` analyses of the listed
// components, the last `added` of them appended from the extra list.
struct WorkFixture {
  vestra::MemoryStream in, out;
  TYPE_DATA_ALL_DLL work{};
  // Every record written is identical. CompCount includes the appended components and AddedCount
  // of them are the appended ones.
  WorkFixture(const std::vector<const char*>& names, int added, int records) {
    TYPE_DATA_CHROM_DLL rec{};
    rec.CompCount = static_cast<int32_t>(names.size());
    rec.AddedCount = added;
    for (std::size_t i = 0; i < names.size(); ++i) {
      vestra::SetFieldText(rec.CompName[i], vestra::W(names[i]));
    }
    for (int j = 0; j < records; ++j) in.WriteRecord(rec);
    work.StreamIn = &in;
    work.StreamOut = &out;
  }
};

std::string TextAt(const vestra::MemoryStream& s, std::size_t off, std::size_t size) {
  // The field of size bytes at off is read as CP1251 text and converted to UTF-8 for comparison.
  return vestra::Cp1251ToUtf8(vestra::FieldText(reinterpret_cast<const char*>(s.Memory()) + off, size));
}

}  // namespace

TEST(CalcLibraries, StandInExportsWriteFramedNegativeResults) {
  for (const auto& c : kStandIns) {
    SCOPED_TRACE(c.name);
    void* h = dlopen((kBin / c.library).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto fn = reinterpret_cast<ExportFn>(dlsym(h, c.name));
    ASSERT_NE(fn, nullptr);

    WorkFixture fx({"Метан", "Этан", "Пропан", "Гелий"}, 1, 2);
    // The exact size check below shows these stale bytes do not remain ahead of the result.
    fx.out.Write("stale bytes", 11);
    fn(&fx.work);
    const Framing& f = c.framing;
    const vestra::MemoryStream& s = fx.out;
    // Three lines, because the appended Гелий is not one. For kCorrect that is 3068 + 3 · 103 =
    // 3377 bytes. For kCalc it is 5684 + 3 · 177 = 6215, plus one 1832-byte block.
    const std::size_t blocks = f.header + 3 * f.line;
    ASSERT_EQ(s.Size(), blocks + 1832 * f.pairs);
    EXPECT_EQ(vestra::LoadAt<int32_t>(s.Memory(), f.countAt), 3);
    // Offset 20 holds the method code, and the 20 bytes before it hold no text.
    EXPECT_EQ(s.Memory()[20], c.code);
    EXPECT_EQ(TextAt(s, 0, 20), "");
    EXPECT_EQ(TextAt(s, f.firstSlotAt, 300), c.message);
    if (c.verdict != nullptr) {
      EXPECT_EQ(TextAt(s, f.verdictAt, 100), c.verdict);
      // A flag byte of 1 accompanies the negative verdict.
      EXPECT_EQ(s.Memory()[f.flagAt], 1);
    }
    for (int p = 0; p < f.pairs; ++p) {
      const std::size_t param = blocks + 1832 * p;
      EXPECT_EQ(TextAt(s, param, 15), " -");               // MolMass, cell 0
      EXPECT_EQ(TextAt(s, param + 61 * 21 + 45, 15), " -"); // RealWobbeLow, cell 3
      EXPECT_EQ(s.Memory()[param + 1342 + 1], 0);          // bFlag_Kcal, the driver's
      EXPECT_EQ(TextAt(s, param + 1342 + 2 + 61 * 7 + 15, 15), " -");  // RealWobbeLow_KCAL
    }
    EXPECT_EQ(TextAt(s, f.header, 25), "Метан");
    EXPECT_EQ(TextAt(s, f.header + 2 * f.line, 25), "Пропан");
    EXPECT_EQ(TextAt(s, f.header + 2 * f.line + 25, 15), " -");

    // A second call on the same record gives the same bytes.
    std::vector<uint8_t> first(s.Memory(), s.Memory() + s.Size());
    fn(&fx.work);
    // A second call must give the same bytes, so the result does not depend on the stream's
    // previous contents or its read position.
    EXPECT_EQ(std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()), first);

    // No analysis at all: a header with no lines, still negative.
    WorkFixture empty({}, 0, 0);
    fn(&empty.work);
    // With no analyses the result is the header and property blocks only, with count 0, the same
    // message and a negative flag.
    ASSERT_EQ(empty.out.Size(), f.header + 1832 * f.pairs);
    EXPECT_EQ(vestra::LoadAt<int32_t>(empty.out.Memory(), f.countAt), 0);
    EXPECT_EQ(TextAt(empty.out, f.firstSlotAt, 300), c.message);
    if (c.verdict != nullptr) {
      EXPECT_EQ(empty.out.Memory()[f.flagAt], 1);
    }
    dlclose(h);
  }
}

TEST(CalcLibraries, ReferenceTableExportCopiesTheWholeTable) {
  void* h = dlopen((kBin / "libVestraCalc30.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto load = reinterpret_cast<void (*)(unsigned char*)>(dlsym(h, "LoadLibraryData30DLL"));
  ASSERT_NE(load, nullptr);
  // Sixteen guard bytes of 0xEE after the table size detect any write beyond the 10106 bytes
  // copied.
  std::vector<unsigned char> buf(10106 + 16, 0xEE);
  load(buf.data());
  EXPECT_EQ(std::memcmp(buf.data(), vestra::kComponentTable, 10106), 0);
  EXPECT_EQ(buf[10106], 0xEE);  // nothing written past the table
  dlclose(h);
}
