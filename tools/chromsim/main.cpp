// chromsim: writes chromatogram files from text descriptions and shows them.
// Each subcommand is one row of the command table.
#include <iostream>
#include <string>
#include <vector>

#include "tools/chromsim/chromblock.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/chromdump.h"
#include "tools/chromsim/grdfile.h"
#include "tools/chromsim/player/player.h"

namespace {

using Args = std::vector<std::string>;

// Runs "make": a[0] is the description and a[1] the output file. main calls a runner only when the
// argument count equals the row's argCount, so both indices exist.
int RunMake(const Args& a) {
  std::string error;
  if (!vestra::chromsim::MakeChromFile(a[0], a[1], error)) {
    std::cerr << error << '\n';
    return 1;
  }
  return 0;
}

// Runs "dump": a[0] is the chromatogram file, whose fields go to standard output. A failure prints
// the message and gives exit code 1.
int RunDump(const Args& a) {
  std::string error;
  if (!vestra::chromsim::DumpChromFile(a[0], std::cout, error)) {
    std::cerr << error << '\n';
    return 1;
  }
  return 0;
}

// Exit code of a command: 0, or 1 with its message on the error output.
int Report(bool ok, const std::string& error) {
  // The message goes out only on failure. A success prints nothing here, since the command's own
  // output, if any, has already gone to standard output.
  if (!ok) std::cerr << error << '\n';
  return ok ? 0 : 1;
}

// The block is created with the fixed argument 0. The command takes no arguments of its own.
int RunBlockCreate(const Args&) {
  std::string error;
  return Report(vestra::chromsim::CreateSharedBlock(0, error), error);
}

int RunBlockFill(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::FillSharedBlock(a[0], error), error);
}

int RunBlockDump(const Args&) {
  std::string error;
  return Report(vestra::chromsim::DumpSharedBlock(std::cout, error), error);
}

int RunBlockRemove(const Args&) {
  std::string error;
  return Report(vestra::chromsim::RemoveSharedBlock(error), error);
}

int RunPlay(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::PlaySequence(a[0], std::cout, error), error);
}

int RunStory(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::PlaySequence(a[0], std::cout, error, vestra::chromsim::PlayView::Story), error);
}

int RunJournal(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::PrintJournal(a[0], std::cout, error), error);
}

// a[0] is the program folder, a[1] the method and a[2] the chromatogram folder.
int RunSettings(const Args& a) {
  std::string error;
  int method = -1;
  // Only a single digit is taken as the method. For example "7" gives 7, while "12", "" or "x"
  // give -1, which WriteProgramSettings rejects with its 0..9 message.
  if (a[1].size() == 1 && a[1][0] >= '0' && a[1][0] <= '9') method = a[1][0] - '0';
  return Report(vestra::chromsim::WriteProgramSettings(a[0], method, a[2], error), error);
}
int RunSettingsPath(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::WriteProgramSettingsPath(a[0], a[1], a[2], error), error);
}
int RunMakeGrd(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::MakeMixFile(a[0], a[1], error), error);
}

int RunDumpGrd(const Args& a) {
  std::string error;
  return Report(vestra::chromsim::DumpMixFile(a[0], std::cout, error), error);
}

// One row per subcommand. argCount must match exactly: extra or missing arguments print the usage
// text instead of running.
struct Command {
  const char* name;
  const char* args;      // shown in the usage text
  std::size_t argCount;
  int (*run)(const Args&);
  const char* what;
};

// The order of the rows is the order of the usage lines. main runs the first row whose name equals
// the subcommand.
const Command kCommands[] = {
    {"make", "ОПИСАНИЕ ФАЙЛ", 2, RunMake, "записать хроматограмму по текстовому описанию"},
    {"dump", "ФАЙЛ", 1, RunDump, "показать поля хроматограммы"},
    {"block-create", "", 0, RunBlockCreate, "создать блок состояния хроматографической системы"},
    {"block-fill", "ОПИСАНИЕ", 1, RunBlockFill, "задать поля блока состояния по описанию"},
    {"block-dump", "", 0, RunBlockDump, "показать поля блока состояния"},
    {"block-remove", "", 0, RunBlockRemove, "удалить блок состояния"},
    {"play", "ПОСЛЕДОВАТЕЛЬНОСТЬ", 1, RunPlay,
     "сыграть хроматографическую систему: анализы, запуск основной программы, блок и журнал"},
    {"story", "ПОСЛЕДОВАТЕЛЬНОСТЬ", 1, RunStory,
     "сыграть последовательность и показать ее, как ее видит инженер лаборатории"},
    {"journal", "ФАЙЛ", 1, RunJournal, "показать строки файла журнала событий"},
    {"settings", "ПАПКА_ПРОГРАММЫ МЕТОД ПАПКА_ХРОМАТОГРАММ", 3, RunSettings,
     "записать файл настроек основной программы: метод и папку хроматограмм прибора 1"},
    {"settings-path", "ПАПКА_ПРОГРАММЫ ПОЛЕ ПУТЬ", 3, RunSettingsPath,
     "задать в настройках прибора 1 папку вкладки или файл газовой смеси (поле записи настроек)"},
    {"make-grd", "ОПИСАНИЕ ФАЙЛ", 2, RunMakeGrd, "записать файл газовой смеси (.grd) по текстовому описанию"},
    {"dump-grd", "ФАЙЛ", 1, RunDumpGrd, "показать поля файла газовой смеси"},
};

// Exit code 2 marks a wrong command line, apart from code 1, which the runners return when a
// command fails.
int Usage() {
  std::cerr << "Использование:\n";
  for (const Command& c : kCommands)
    std::cerr << "  chromsim " << c.name << ' ' << c.args << "  — " << c.what << '\n';
  return 2;
}

}  // namespace

// For example "chromsim dump" with no file gives an empty args. 0 is not the row's count of 1, so
// the usage text is printed and the exit code is 2.
int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  // args holds only what follows the subcommand, so a[0] is its first argument.
  const Args args(argv + 2, argv + argc);
  for (const Command& c : kCommands)
    if (name == c.name) return args.size() == c.argCount ? c.run(args) : Usage();
  return Usage();
}
