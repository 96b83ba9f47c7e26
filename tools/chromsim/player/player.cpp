/*
 * Acts as the data system around the main program. It reads a sequence file, makes its paths
 * absolute and creates the folders, then sets the method in the settings file and creates (or
 * removes) the shared-state block. For each analysis it builds the chromatogram from its
 * description into the instrument folder and writes the new file and busy flags into the block. It
 * then spawns the main program with VESTRA_HOME pointing at home, waits for it, and reports either
 * the instrument's block fields or an engineer's narrative. At the end it shows the journal and
 * the last file's protocol, then removes the block; the settings-file writers for instrument 1
 * live here too.
 */
#include "tools/chromsim/player/player.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/journalline.h"
#include "common/settingsfile.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "tools/chromsim/chromblock.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/chromdump.h"

// The parent's environment, copied into the child's environment by StartProgram.
extern char** environ;

namespace vestra::chromsim {

namespace {

struct Analysis {
  std::string description;  // description file
  std::string name;         // file name in the instrument folder
  std::string time;         // dtAnalysis to set ("dd.MM.yyyy hh:mm:ss"), or empty
  std::string last;         // the data system's last analysis; empty: the previous one
};

// instrument is zero-based (0..7) and shown to people as instrument+1. A keys= line replaces the
// default "/R" entirely, and block=0 runs without a shared block.
struct Sequence {
  std::string program, home, folder;
  int method = -1;          // -1: the settings file is left as it is
  int instrument = 0;
  std::vector<std::string> keys{"/R"};
  bool block = true;
  std::vector<Analysis> analyses;
};

// Strips spaces, tabs and CR, so files with CRLF line ends parse too. An all-blank line gives an
// empty string.
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Lines read key=value, and '#' starts a comment line. A repeated key overrides the earlier one,
// except analysis, which appends one run each time. A line without '=' is a key with an empty
// value: "block" alone gives true.
bool ParseSequence(const std::string& path, Sequence& seq, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "нет файла последовательности: " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    std::string key = eq == std::string::npos ? line : Trim(line.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    if (key == "program") seq.program = value;
    else if (key == "home") seq.home = value;
    else if (key == "folder") seq.folder = value;
    else if (key == "method") seq.method = std::stoi("0" + value);
    else if (key == "instrument") seq.instrument = std::stoi("0" + value);
    else if (key == "keys") seq.keys = Words(value);
    else if (key == "block") seq.block = value != "0";
    else if (key == "analysis") {
      std::vector<std::string> w = Words(value);
      // A time is two words, date and time of day. So 2 words give neither time, 4 give the
      // analysis time w[2]+" "+w[3], and 6 add the last-analysis time; 3 or 5 words are rejected.
      if (w.size() != 2 && w.size() != 4 && w.size() != 6) {
        error = "строка " + std::to_string(number) +
                ": нужно analysis=ОПИСАНИЕ ИМЯ [ВРЕМЯ_АНАЛИЗА [ВРЕМЯ_ПОСЛЕДНЕГО_АНАЛИЗА]], "
                "время как дд.ММ.гггг чч:мм:сс";
        return false;
      }
      seq.analyses.push_back({w[0], w[1], w.size() >= 4 ? w[2] + " " + w[3] : std::string(),
                              w.size() == 6 ? w[4] + " " + w[5] : std::string()});
    } else {
      error = "строка " + std::to_string(number) + ": неизвестный ключ " + key;
      return false;
    }
  }
  // Checked after all lines are read, so the keys may come in any order.
  if (seq.program.empty() || seq.home.empty() || seq.folder.empty() || seq.instrument < 0 ||
      seq.instrument > 7) {
    error = "в последовательности нужны program, home, folder и instrument 0..7";
    return false;
  }
  return true;
}

// The settings file of the main program with the sequence's method.
bool SetMethod(const Sequence& seq, std::string& error) {
  // With method -1 the settings file is not touched. Otherwise only TypeCalc changes, and the
  // other fields are saved as loaded.
  if (seq.method < 0) return true;
  SYSSTATE_ALL rec{};
  const std::string path = seq.home + "/" + kSettingsFileName;
  LoadSettingsFile(rec, path);
  rec.General.TypeCalc = static_cast<uint8_t>(seq.method);
  if (SaveSettingsFile(rec, path)) return true;
  error = "не записан файл настроек " + path;
  return false;
}

// A non-empty a.time replaces the description's dtAnalysis. The final dtAnalysis is returned in
// `time`, which PlaySequence passes on as the next analysis's previous time.
bool WriteAnalysis(const Analysis& a, const std::string& path, double& time, std::string& error) {
  std::string text;
  if (!ReadWholeFile(a.description, text)) {
    error = "нет файла описания: " + a.description;
    return false;
  }
  ChromDescription desc;
  if (!ParseChromDescription(text, desc, error)) return false;
  if (!a.time.empty()) {
    double dt = 0;
    if (!ParseDateTime(a.time, dt)) {
      error = "неверное время анализа: " + a.time;
      return false;
    }
    desc.header.dtAnalysis = dt;
  }
  time = desc.header.dtAnalysis;
  ChromImage image = BuildChromImage(desc);
  if (WriteWholeFile(path, image.bytes.data(), image.bytes.size())) return true;
  error = "не записан файл " + path;
  return false;
}

// The data system's side before it starts the program: the new file, busy.
bool MarkAnalysis(const Sequence& seq, const Analysis& a, const std::string& path, double previous,
                  std::string& error) {
  // For example, instrument 2 gives the suffix "[2]" on every block field name.
  const std::string n = "[" + std::to_string(seq.instrument) + "]";
  std::string fill = "szLastChrom" + n + "=" + path + "\nbRunBusy" + n + "=1\nbRunDone" + n + "=0\n";
  // The last analysis is the explicit one if given, else the previous run's time. On the first run
  // without an explicit value, previous is 0, so no bLastAnalysisSet/dtLastAnalysis lines are
  // written.
  const std::string last = !a.last.empty() ? a.last : previous > 0 ? FormatDateTime(previous) : "";
  if (!last.empty()) fill += "bLastAnalysisSet" + n + "=1\ndtLastAnalysis" + n + "=" + last + "\n";
  return FillSharedBlockText(fill, error);
}

// Returns the program's exit code, 128 plus the signal number if it was killed, or -1 if it could
// not be spawned or waited for. With instrument 1 and default keys the arguments are: program /N=1
// /R /F=path.
int StartProgram(const Sequence& seq, const std::string& path) {
  std::vector<std::string> args{seq.program, "/N=" + std::to_string(seq.instrument)};
  args.insert(args.end(), seq.keys.begin(), seq.keys.end());
  args.push_back("/F=" + path);
  std::vector<std::string> env{"VESTRA_HOME=" + seq.home};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("VESTRA_HOME=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  // The char pointers point into args and env, which stay unchanged until posix_spawn returns.
  for (auto& s : args) argv.push_back(s.data());
  for (auto& s : env) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, seq.program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  int status = 0;
  // A wait cut short by a signal is retried. Any other failure returns -1.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The block's fields of the sequence's instrument, by name without the
// instrument index ("iRunState", "szRunChrom[1]").
std::map<std::string, std::string> InstrumentFields(const Sequence& seq) {
  std::map<std::string, std::string> fields;
  std::ostringstream all;
  std::string error;
  if (!DumpSharedBlock(all, error)) return fields;
  const std::string n = "[" + std::to_string(seq.instrument) + "]";
  std::istringstream in(all.str());
  for (std::string line; std::getline(in, line);) {
    const auto bracket = line.find('[');
    const auto eq = line.find('=');
    // Keeps only lines whose first '[' begins with this instrument's index. For "[2]", the line
    // "iRunState[2]=1" becomes iRunState → "1". If the block cannot be dumped the map is empty,
    // and TellRun then reports an unknown state.
    if (bracket == std::string::npos || eq == std::string::npos || line.compare(bracket, n.size(), n) != 0) continue;
    fields[line.substr(0, bracket) + line.substr(bracket + n.size(), eq - bracket - n.size())] = line.substr(eq + 1);
  }
  return fields;
}

std::string StateText(const std::string& state) {
  // Maps the iRunState digit to the verdict text. Anything else, including an empty value, gives
  // the unknown-state text.
  static const std::map<std::string, std::string> kTexts = {
      {"0", "для расчета нет требуемого количества хроматограмм"},
      {"1", "расчет выполнен, результат проверки приемлемости отрицательный"},
      {"2", "расчет выполнен, результат проверки приемлемости положительный"},
      {"3", "файл хроматограммы не читается"},
      {"4", "расчет не выполнен"},
      {"5", "градуировочная хроматограмма не рассчитывается"}};
  const auto it = kTexts.find(state);
  return it == kTexts.end() ? "неизвестное состояние" : it->second;
}

// The name is cut from the path in Windows-1251, the encoding the engine's path helper takes, then
// converted back for printing.
std::string FileName(const std::string& path) { return Cp1251ToUtf8(FileNameOfPath(Utf8ToCp1251(path))); }

// One run as the engineer reads it: outcome, verdict, files, message.
void TellRun(const Sequence& seq, std::size_t k, const Analysis& a, double time, int code, std::ostream& out) {
  out << "Анализ " << k + 1 << ": " << a.name << ", " << FormatDateTime(time) << '\n';
  // Any nonzero code, including -1 when spawning failed, is reported. It does not stop the
  // sequence.
  if (code != 0) out << "  Программа завершилась с кодом " << code << '\n';
  // Without a block there is no verdict, file list or message to read.
  if (!seq.block) return;
  auto fields = InstrumentFields(seq);
  const std::string state = fields["iRunState"];
  out << "  Итог: " << StateText(state) << '\n';
  std::string files;
  // Up to three run chromatogram names, joined by commas. Empty slots are left out.
  for (int i = 0; i < 3; ++i) {
    const std::string name = fields["szRunChrom[" + std::to_string(i) + "]"];
    if (!name.empty()) files += (files.empty() ? "" : ", ") + FileName(name);
  }
  // With state "0" (not enough chromatograms) the file list is not shown.
  if (!files.empty() && state != "0") out << "  Хроматограммы: " << files << '\n';
  // A message that already starts with a space is not given a second one.
  if (!fields["szRunMessage"].empty()) out << "  Сообщение:" << (fields["szRunMessage"][0] == ' ' ? "" : " ")
                                           << fields["szRunMessage"] << '\n';
}

void TellSequence(const Sequence& seq, std::ostream& out) {
  out << "Последовательность анализов: прибор " << seq.instrument + 1 << ", ключи";
  for (const std::string& key : seq.keys) out << ' ' << key;
  out << ", папка " << seq.folder << '\n';
  for (std::size_t k = 0; k < seq.analyses.size(); ++k)
    out << "  " << k + 1 << ". " << seq.analyses[k].name
        << (seq.analyses[k].time.empty() ? "" : ", " + seq.analyses[k].time) << '\n';
  out << '\n';
}

// The journal of the sequence's instrument: time of day and text.
void TellJournal(const Sequence& seq, std::ostream& out) {
  // Journal folders are numbered from 1, so instrument 0 reads Journal1.
  const std::string folder = seq.home + "/Journals_Vestra/Journal" + std::to_string(seq.instrument + 1);
  std::vector<std::string> names;
  BuildFileList(folder, ".g_log", names);
  out << "\nЖурнал событий:\n";
  for (const std::string& name : names) {
    std::vector<TChromEvent> events;
    ReadLogFile(folder + "/" + name, events);
    for (const TChromEvent& e : events)
      out << "  " << FormatLongTime(e.EventTime) << "  " << Cp1251ToUtf8(e.Text) << '\n';
  }
}

// The block's fields of the sequence's instrument that hold a value.
void ShowInstrument(const Sequence& seq, std::ostream& out) {
  std::ostringstream all;
  std::string error;
  if (!DumpSharedBlock(all, error)) {
    out << error << '\n';
    return;
  }
  const std::string n = "[" + std::to_string(seq.instrument) + "]";
  std::istringstream in(all.str());
  for (std::string line; std::getline(in, line);) {
    auto bracket = line.find('[');
    if (bracket == std::string::npos || line.compare(bracket, n.size(), n) != 0) continue;
    const std::string value = line.substr(line.find('=') + 1);
    const bool state = line.rfind("iRunState", 0) == 0;
    // iRunState is always shown, even as "0". Other fields are hidden when empty, zero, or equal
    // to the formatted zero time.
    if (!state && (value.empty() || value == "0" || value == FormatDateTime(0))) continue;
    out << "  " << line << '\n';
  }
}

void ShowJournal(const Sequence& seq, std::ostream& out) {
  const std::string folder = seq.home + "/Journals_Vestra/Journal" + std::to_string(seq.instrument + 1);
  std::vector<std::string> names;
  BuildFileList(folder, ".g_log", names);
  for (const std::string& name : names) {
    out << "=== Журнал " << folder << "/" << name << '\n';
    std::string error;
    if (!PrintJournal(folder + "/" + name, out, error)) out << error << '\n';
  }
}

void ShowProtocol(const std::string& path, std::ostream& out, bool heading) {
  if (heading) out << "=== Протокол в " << path << '\n';
  if (!ReadChromFile(path)) {
    out << "файл не читается\n";
    return;
  }
  const std::vector<uint8_t>& rtf = ChromFile.Protocol();
  out << Cp1251ToUtf8(RtfPlainText(std::string_view(reinterpret_cast<const char*>(rtf.data()), rtf.size())))
      << '\n';
  FreeChromFile();
}

}  // namespace

// The file is read as raw bytes, and WholeLogLines keeps only whole lines. Each line is decoded in
// place, then converted from Windows-1251 to UTF-8.
bool PrintJournal(const std::string& path, std::ostream& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "нет файла журнала: " + path;
    return false;
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::string line : WholeLogLines(content)) {
    DecodeLogStr(line);
    out << Cp1251ToUtf8(line) << '\n';
  }
  return true;
}

bool PlaySequence(const std::string& sequencePath, std::ostream& out, std::string& error, PlayView view) {
  const bool story = view == PlayView::Story;
  Sequence seq;
  if (!ParseSequence(sequencePath, seq, error)) return false;
  std::error_code ec;
  // The paths are made absolute and normalised so that /F=, VESTRA_HOME and szLastChrom carry full
  // paths. Errors here are collected in ec and not reported.
  for (std::string* p : {&seq.program, &seq.home, &seq.folder})
    *p = std::filesystem::absolute(*p, ec).lexically_normal().string();
  std::filesystem::create_directories(seq.home, ec);
  std::filesystem::create_directories(seq.folder, ec);
  if (!SetMethod(seq, error)) return false;
  // With a block, a new one is created; without, any leftover block is removed so the program runs
  // without one. A failure stops before any analysis is written.
  if (seq.block ? !CreateSharedBlock(0, error) : !RemoveSharedBlock(error)) return false;
  if (story) TellSequence(seq, out);
  double previous = 0;
  bool ok = true;
  std::string last;
  // Only a failure to write a chromatogram or mark the block ends the loop. A failing main program
  // is reported and the next analysis still runs.
  for (std::size_t k = 0; k < seq.analyses.size() && ok; ++k) {
    const Analysis& a = seq.analyses[k];
    const std::string path = seq.folder + "/" + a.name;
    double time = 0;
    ok = WriteAnalysis(a, path, time, error) && (!seq.block || MarkAnalysis(seq, a, path, previous, error));
    if (!ok) break;
    int code = StartProgram(seq, path);
    if (story) {
      TellRun(seq, k, a, time, code, out);
    } else {
      out << "=== Анализ " << k + 1 << ": " << path << " (" << FormatDateTime(time)
          << "), код завершения программы " << code << '\n';
      if (seq.block) ShowInstrument(seq, out);
    }
    // previous and last are updated only after a run, so last is the final chromatogram actually
    // played.
    previous = time;
    last = path;
  }
  // The journal and the protocol are shown only when every analysis was written and marked.
  if (ok) story ? TellJournal(seq, out) : ShowJournal(seq, out);
  if (ok && !last.empty()) {
    if (story) out << "\nПротокол в хроматограмме " << FileName(last) << ":\n";
    ShowProtocol(last, out, !story);
  }
  std::string removeError;
  // The block is removed even after a failure. A removal error is ignored, so `error` keeps the
  // first failure's message.
  if (seq.block) RemoveSharedBlock(removeError);
  return ok;
}

bool WriteProgramSettings(const std::string& home, int method, const std::string& folder, std::string& error) {
  std::string cp1251;
  // 259 bytes leave room for the terminating zero in the 260-byte settings fields. Text that has
  // no Windows-1251 form is rejected.
  if (method < 0 || method > 9 || !Utf8ToCp1251Strict(folder, cp1251) || cp1251.size() > 259) {
    error = "нужен метод 0..9 и папка не длиннее 259 байт в Windows-1251";
    return false;
  }
  SYSSTATE_ALL rec{};
  const std::string path = home + "/" + kSettingsFileName;
  LoadSettingsFile(rec, path);
  rec.General.TypeCalc = static_cast<uint8_t>(method);
  SYSSTATE_CHROM& c = rec.Chrom[0];
  // The same folder goes into all five tab folders of instrument 1 (Chrom[0]). Zeroing first
  // clears any longer previous path.
  for (char* field : {c.FolderCalc, c.FolderGrad, c.FolderAccuracy, c.FolderControl, c.FolderStabGrad}) {
    std::memset(field, 0, 260);
    std::memcpy(field, cp1251.data(), cp1251.size());
  }
  if (SaveSettingsFile(rec, path)) return true;
  error = "не записан файл настроек " + path;
  return false;
}

bool WriteProgramSettingsPath(const std::string& home, const std::string& field, const std::string& path,
                              std::string& error) {
  std::string cp1251;
  if (!Utf8ToCp1251Strict(path, cp1251) || cp1251.size() > 259) {
    error = "путь должен быть не длиннее 259 байт в Windows-1251";
    return false;
  }
  SYSSTATE_ALL rec{};
  const std::string file = home + "/" + kSettingsFileName;
  LoadSettingsFile(rec, file);
  SYSSTATE_CHROM& c = rec.Chrom[0];
  const struct {
    const char* name;
    char* text;
  } fields[] = {
      {"FolderCalc", c.FolderCalc},   {"FolderGrad", c.FolderGrad},     {"FolderAccuracy", c.FolderAccuracy},
      {"FolderControl", c.FolderControl}, {"FolderStabGrad", c.FolderStabGrad}, {"MixFile", c.MixFile},
      {"ControlFile", c.ControlFile}, {"Control2File", c.Control2File}, {"Mix1File", c.Mix1File},
      {"Mix2File", c.Mix2File},       {"StabMixFile", c.StabMixFile},
  };
  // The field is found by its exact name. An unknown name leaves the file unsaved and returns the
  // error below.
  for (const auto& f : fields) {
    if (field != f.name) continue;
    std::memset(f.text, 0, 260);
    std::memcpy(f.text, cp1251.data(), cp1251.size());
    if (SaveSettingsFile(rec, file)) return true;
    error = "не записан файл настроек " + file;
    return false;
  }
  error = "неизвестное поле настроек " + field;
  return false;
}

}  // namespace vestra::chromsim
