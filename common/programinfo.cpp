/*
 * Answers --help and --version from one table of program texts. TextOf picks a program's entry,
 * and the two *Answer functions build the strings from it. HelpOrVersionAnswer decides from the
 * command line whether either applies, and AnswerHelpOrVersion prints the result for main().
 * Nothing here touches any state beyond standard output.
 */
#include "common/programinfo.h"

#include <cstdio>

#include "common/builddate.h"
#include "common/packageversion.h"

namespace vestra {
namespace {

// A program's shown name, used in the version line, and its complete help text; both are static
// strings.
struct ProgramText {
  const char* name;
  const char* help;
};

// One entry per program, in the order of ProgramName. The first line of a
// help text is the usage line; the manual page's synopsis and description
// are made from these texts.
constexpr ProgramText kPrograms[] = {
    {"CorvanixVestra",
     "Использование: CorvanixVestra [/N=n]\n"
     "  или:         CorvanixVestra /N=n [/R [/A]] /F=файл\n"
     "Рабочее место газового анализа: состав газа и его физические свойства по\n"
     "ГОСТ 31369-2008, контрольные процедуры методик.\n"
     "\n"
     "Параметры:\n"
     "  /N=n       прибор n (0..7, по умолчанию 0), в окне \"прибор № n+1\"\n"
     "  /F=файл    автоматический расчет после анализа: хроматограмма файла, без\n"
     "             окна и без дисплея\n"
     "  /R         расчет после анализа\n"
     "  /A         дополнительный анализ\n"
     "  --help     эта справка\n"
     "  --version  версия программы и дата сборки\n"
     "\n"
     "Без /F= открывается главное окно программы (нужен дисплей).\n"
     "Папка данных (настройки, журналы, архивы, отчеты): переменная окружения\n"
     "VESTRA_HOME; без нее у установленной программы /var/lib/corvanix-vestra,\n"
     "иначе папка программы.\n"
     "\n"
     "Число приборов лаборатории N (1..8, по умолчанию 1) задает строка\n"
     "InstrumentCount=N раздела [Program] файла vestra.ini в папке данных. От него\n"
     "зависят список \"Номер хроматографа\" в настройках, папки приборов, которые\n"
     "создает окно, и очистка старых архивов Excel. Окно прибора за пределами\n"
     "этого числа (/N=n при n >= N) работает с этим прибором так же: его\n"
     "настройками, папками и журналом; в настройках он выбран после приборов 1..N.\n"
     "\n"
     "Коды завершения автоматического расчета: 0 - итог передан в блок состояния\n"
     "(или ничего не потеряно), 1 - непредвиденная ошибка, 2 - нет /F= и окно не\n"
     "открыть, 3 - хроматограмма не прочитана, 4 - расчет или контроль не выполнен,\n"
     "5 - строка журнала, книга архива Excel или запись в хроматограмму потеряна.\n"},
    {"CorvanixPrintVestra",
     "Использование: CorvanixPrintVestra [pid]\n"
     "Программа печати отчетов: печать, просмотр, экспорт, архив Excel.\n"
     "\n"
     "Параметры:\n"
     "  pid        номер процесса главной программы, передавшей запрос\n"
     "             (запускается главной программой для каждого отчета)\n"
     "  --help     эта справка\n"
     "  --version  версия программы и дата сборки\n"
     "\n"
     "Без параметра открывается окно \"нет данных для печати\" с пробной печатью.\n"
     "\n"
     "Коды завершения: 0 - запрос выполнен, 1 - шаг запроса не выполнен,\n"
     "2 - запрос не прочитан.\n"},
    {"CorvanixJournalGas",
     "Использование: CorvanixJournalGas n /M\n"
     "Просмотр журнала событий прибора n (0..7).\n"
     "\n"
     "Параметры:\n"
     "  n /M       журнал прибора n; повторный запуск для того же прибора выводит\n"
     "             открытое окно на передний план\n"
     "  --help     эта справка\n"
     "  --version  версия программы и дата сборки\n"
     "\n"
     "Нужен дисплей. Папка данных: как у CorvanixVestra (VESTRA_HOME).\n"},
};

// kPrograms is indexed by the enum's value with no bounds check, so the table must hold one entry
// per ProgramName in declaration order: Main 0, Print 1, Journal 2.
const ProgramText& TextOf(ProgramName program) { return kPrograms[static_cast<int>(program)]; }

}  // namespace

std::string ProgramVersionAnswer(ProgramName program) {
  // Builds two lines, each ending in a newline: the name, a space and the package version, then
  // the build date after a fixed word.
  return std::string(TextOf(program).name) + " " + VESTRA_PACKAGE_VERSION + "\nсборка " + VESTRA_BUILD_DATE + "\n";
}

std::string ProgramHelpAnswer(ProgramName program) { return TextOf(program).help; }

std::optional<std::string> HelpOrVersionAnswer(ProgramName program, int argc, const char* const* argv) {
  // Only an argc of exactly 2 counts: "prog --help extra" has argc 3 and goes to the program. A
  // null argv or a null argv[1] is also left to the program.
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return std::nullopt;
  const std::string_view arg = argv[1];
  // The comparison is exact and case-sensitive, so "-h" or "--HELP" give nullopt.
  if (arg == "--help") return ProgramHelpAnswer(program);
  if (arg == "--version") return ProgramVersionAnswer(program);
  return std::nullopt;
}

bool AnswerHelpOrVersion(ProgramName program, int argc, const char* const* argv) {
  const std::optional<std::string> answer = HelpOrVersionAnswer(program, argc, argv);
  // With no answer, the caller goes on with its own argument parsing.
  if (!answer) return false;
  // fwrite with the string's size writes the UTF-8 bytes as they are, and the flush pushes them
  // out before the caller ends the program.
  std::fwrite(answer->data(), 1, answer->size(), stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace vestra
