// Seed files for the fuzz targets, each written by the system's own writer:
//   vestra_fuzz_seeds <folder>
// makes <folder>/<target>/ for every target and fills it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/memstream.h"
#include "common/printrequest.h"
#include "common/sysstate.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/commitmark.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "printer/export/export.h"
#include "printer/xls/xlsfile.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "shell/core/staff.h"
#include "common/settingsfile.h"
#include "fuzz/settingsinput.h"
#include "fuzz/undoinput.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/grdfile.h"

namespace fs = std::filesystem;
using namespace vestra;

namespace {

std::string folder;

void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Save(const std::string& target, const std::string& name, const void* data, std::size_t size) {
  fs::create_directories(folder + "/" + target);
  WriteBytes(folder + "/" + target + "/" + name, data, size);
}

void Save(const std::string& target, const std::string& name, const std::string& bytes) {
  Save(target, name, bytes.data(), bytes.size());
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void StaffSeeds() {
  const std::string path = folder + "/staff.tmp";
  STAFF_LIST list = EmptyStaffList();
  WriteStaffFile(path, list);
  Save("staff", "empty", FileBytes(path));
  AddStaffMember(list, W("Иванов"), W("Пароль1"));
  AddStaffMember(list, W("Петров"), "secret");
  WriteStaffFile(path, list);
  Save("staff", "two", FileBytes(path));
  fs::remove(path);
}

void MixtureSeeds() {
  const char* const descriptions[] = {
      "szMixName=ПГС №1\nszComment=для проверки\n[components]\nМетан; 95,5; 0,25\nЭтан; 4.5\n",
      "szMixName=ГСО\n[components]\nМетан; 90\nЭтан; 5\nПропан; 3\nАзот; 2\n",
  };
  int n = 0;
  for (const char* text : descriptions) {
    chromsim::MixDescription d;
    std::string error;
    if (!chromsim::ParseMixDescription(text, d, error)) continue;
    const std::vector<uint8_t> image = chromsim::BuildMixImage(d);
    Save("mixture", "mix" + std::to_string(++n) + ".grd", image.data(), image.size());
  }
}

const char* const kChromDescriptions[] = {
    "bModel=5\ndtAnalysis=01.02.2026 10:11:12\nszSample=Проба\niGroupCount=1\niGroupRecSize=20\n"
    "bExtraTable=1\niLastCount=2\n[components]\nМетан; 90,5; 1000; 100; 0\nЭтан; 9,5; 200; 20; 0\n"
    "[detector 2]\npeak=7; 8\n[result]\nbCalcGroup=2\nbGasType=9\nszMixFile=смесь.grd\n"
    "[calibration]\nszName=Метан\npoint=1; 2; 90; 0; г1\npoint=3; 4; 91; 0; г2\n"
    "[signal]\nchannels=1\npoints=20\n[protocol]\n{\\rtf1 Протокол\\par}\n[/protocol]\n",
    "bModel=13\ndtAnalysis=02.02.2026 08:00:00\n[components]\nМетан; 100; 10; 1; 0\n[result]\n"
    "bCalcGroup=2\nbGasType=8\n",
};

void ChromSeeds() {
  int n = 0;
  for (const char* text : kChromDescriptions) {
    chromsim::ChromDescription d;
    std::string error;
    if (!chromsim::ParseChromDescription(text, d, error)) continue;
    const chromsim::ChromImage image = chromsim::BuildChromImage(d);
    Save("chrom", "chrom" + std::to_string(++n) + ".chr", image.bytes.data(), image.bytes.size());
  }
}

// A settings file as the three runs load it (fuzz/settingsinput.h): the
// window's, and the automatic run's on the first and on the third
// instrument (the one the laboratory's values below are set for).
void SaveSettingsSeed(const std::string& name, const std::string& file) {
  const struct {
    const char* run;
    uint8_t flags;
  } runs[] = {{"window", fuzz::SettingsFlags(false, 0)},
              {"automatic", fuzz::SettingsFlags(true, 0)},
              {"automatic-instrument3", fuzz::SettingsFlags(true, 2)}};
  for (const auto& r : runs)
    Save("settings", std::string(r.run) + "-" + name, std::string(1, static_cast<char>(r.flags)) + file);
}

void SettingsSeeds() {
  const std::string path = folder + "/settings.tmp";
  fs::remove(path);
  auto rec = std::make_unique<SYSSTATE_ALL>();
  // A first start writes the defaults into a new file; saves go over it.
  LoadSettingsFile(*rec, path);
  const std::string defaults = FileBytes(path);
  SaveSettingsSeed("defaults.dat", defaults);
  rec->General.TypeCalc = 3;
  rec->General.ContractHour = 7;
  rec->General.ArchPeriod = 1;
  SetFieldText(rec->General.Plant, sizeof rec->General.Plant, W("Лаборатория"));
  SYSSTATE_CHROM& c = rec->Chrom[2];
  c.FireCalc = 1;
  c.Mesur = 0;
  c.SelCountCalc = 2;
  c.SelCalc[0] = 4;
  c.SelCalc[1] = 9;
  SetFieldText(c.FolderCalc, sizeof c.FolderCalc, W("/home/lab/хроматограммы"));
  SetFieldText(c.MemoCalc, sizeof c.MemoCalc, W("Комментарий"));
  if (SaveSettingsFile(*rec, path)) SaveSettingsSeed("laboratory.dat", FileBytes(path));
  // Reference temperatures out of range under a method that computes at
  // its own conditions: named, but nothing the automatic run refuses.
  rec->General.TypeCalc = 8;
  c.FireCalc = 9;
  c.Mesur = 4;
  if (SaveSettingsFile(*rec, path)) SaveSettingsSeed("own-conditions.dat", FileBytes(path));
  // Values out of their ranges, as only another program writes them.
  rec->General.TypeCalc = 12;
  rec->General.ContractHour = 99;
  rec->General.JournalKeep = 5000;
  c.FireCalc = 7;
  c.Mesur = 2;
  c.SelCountGrad = -1;
  if (SaveSettingsFile(*rec, path)) SaveSettingsSeed("out-of-range.dat", FileBytes(path));
  // An older layout (no marker, shorter than the record) and a file whose
  // header records smaller blocks than the slots.
  SaveSettingsSeed("older.dat", defaults.substr(12, 40000));
  std::string smaller = defaults.substr(0, 12);
  const int32_t sizes[2] = {6000, 1600};
  smaller.replace(4, sizeof sizes, reinterpret_cast<const char*>(sizes), sizeof sizes);
  for (int i = 0; i < kInstrumentSlots; ++i) smaller += defaults.substr(12 + i * sizeof(SYSSTATE_CHROM), 6000);
  smaller += defaults.substr(12 + kInstrumentSlots * sizeof(SYSSTATE_CHROM), 1600);
  SaveSettingsSeed("smaller-blocks.dat", smaller);
  fs::remove(path);
}

void JournalSeeds() {
  const std::string home = folder + "/journal.tmp/";
  fs::create_directories(home);
  ExeFolder = home;
  ChromLog.VestraMode = true;
  LogEvent(0, ek_START, JournalStartText());
  LogEvent(0, ek_OPERATOR, W("Оператор - Иванов, допуск - инженер"));
  LogEvent(0, ek_SAVE, "/home/report.pdf");
  LogEvent(1, ek_EXIT, JournalExitText());
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (e.is_regular_file()) Save("journal", "journal" + std::to_string(++n), FileBytes(e.path().string()));
  fs::remove_all(home);
}

void RtfSeeds() {
  RtfDocument doc;
  doc.SetTabStops({30, 220, 320});
  doc.SetStyle(kStyleBoldUnderline);
  doc.AddLine(W("№\tХроматограмма\tДата\tВремя"));
  doc.SetStyle(kStylePlain);
  doc.AddLine(W("1\tпроба.chr\t13.12.2026\t10:20:30"));
  doc.SetColor(RtfColor::Red);
  doc.AddLine(W("Метан 94,5 {отклонение}\\"));
  Save("rtf", "protocol.rtf", doc.ToRtf(15000));
  Save("rtf", "title.rtf",
       "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
       "\\f0\\fs24\\qc{\\b \\'cb\\'e0\\'e1\\'ee\\'f0\\'e0\\'f2\\'ee\\'f0\\'e8\\'ff}\\par\\ql\\f1\\cf1 \\u1040?\\par"
       "\\trowd\\cellx2000\\cellx4000\\intbl A\\cell B\\cell\\row}");
  // Characters beyond the basic plane come as two \uN of a surrogate pair,
  // written signed (-10179 -8704) or not (55357 56832); halves that stand
  // alone, in the wrong order or split by a group must show nothing false.
  const char* const surrogates[][2] = {
      {"pair-signed", "\\u-10179?\\u-8704?"},
      {"pair-unsigned", "\\u55357?\\u56832?"},
      {"pair-uc0", "\\uc0\\u55348\\u56606 "},
      {"pair-uc1-hex", "\\uc1\\u-10188\\'3f\\u-8930\\'3f"},
      {"lone-high", "\\u55296? A"},
      {"lone-low", "\\u-8193? A"},
      {"reversed", "\\u56832?\\u55357?"},
      {"high-high-low", "\\u-10240?\\u-9217?\\u-9216?"},
      {"split-by-group", "{\\u55357?}{\\u56832?}"},
      {"high-at-paragraph-end", "\\u55357?\\par \\u56832?"},
  };
  for (const auto& [name, text] : surrogates)
    Save("rtf", std::string("surrogate-") + name + ".rtf",
         std::string("{\\rtf1\\ansi\\ansicpg1251\\f0 ") + text + "\\par}");
}

void RequestSeeds() {
  auto general = std::make_unique<SYSSTATE_GENERAL>();
  auto chrom = std::make_unique<SYSSTATE_CHROM>();
  std::memset(static_cast<void*>(general.get()), 0, sizeof *general);
  std::memset(static_cast<void*>(chrom.get()), 0, sizeof *chrom);
  GeneralState = general.get();
  CurrentChromState = chrom.get();
  const TReportKind kinds[] = {TReportKind::rk_CALC,   TReportKind::rk_GRAD,         TReportKind::rk_ACCURACY,
                               TReportKind::rk_CONTROL, TReportKind::rk_LIBRARY,      TReportKind::rk_CALC_PASPORT,
                               TReportKind::rk_FIRSTGRAD, TReportKind::rk_STABGRAD, TReportKind::rk_ARCHIVE};
  for (const TReportKind kind : kinds) {
    for (const uint8_t method : {uint8_t{0}, uint8_t{2}, uint8_t{7}}) {
      CurrentMethod = method;
      const INFORM_PRINT_REQUEST header = BuildPrintRequest(kind, TPrintMode::pm_EXPORT, true);
      MemoryStream payload;
      if (!AppendReportPayload(kind, method, payload)) continue;
      std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
      bytes.append(reinterpret_cast<const char*>(payload.Memory()), payload.Size());
      Save("request", "kind" + std::to_string(static_cast<int>(kind)) + "-method" + std::to_string(method), bytes);
    }
  }
  GeneralState = nullptr;
  CurrentChromState = nullptr;
}

xls::Workbook ArchiveLikeBook() {
  xls::Workbook book;
  book.sheets.resize(1);
  xls::Sheet& s = book.sheets[0];
  s.SetText(0, 0, "Архив");
  s.SetText(1, 0, "Хроматограф");
  s.SetText(2, 0, "Дата");
  s.SetText(2, 1, "Метан");
  s.SetText(2, 2, "Этан");
  for (int r = 3; r < 8; ++r) {
    s.SetNumber(r, 0, 46000.5 + r);
    s.SetNumber(r, 1, 94.5 + r / 10.0);
    s.SetNumber(r, 2, 3.25);
  }
  s.SetColumnWidth(0, 12);
  s.SetRowHeight(0, 400);
  return book;
}

void WorkbookSeeds() {
  std::vector<uint8_t> file;
  if (xls::WriteWorkbookFile(ArchiveLikeBook(), file)) {
    Save("biff", "archive.xls", file.data(), file.size());
    Save("workfile", "work.xls", file.data(), file.size());
  }
  xls::Workbook small;
  small.sheets.resize(1);
  small.sheets[0].SetText(0, 0, "Протокол");
  file.clear();
  if (xls::WriteWorkbookFile(small, file)) Save("biff", "small.xls", file.data(), file.size());
}

void Fp3Seeds() {
  report::PreparedReport r;
  report::PPage page;
  report::PItem text;
  text.name = "Memo1";
  text.rect = QRectF(10, 10, 200, 20);
  text.lines = QStringList{QStringLiteral("Протокол"), QStringLiteral("Метан 94,5")};
  text.bold = true;
  text.lineHeight = 16;
  page.items.push_back(text);
  report::PItem line;
  line.kind = report::ItemKind::Line;
  line.rect = QRectF(10, 40, 200, 0);
  page.items.push_back(line);
  report::PItem rich;
  rich.kind = report::ItemKind::Rich;
  rich.rect = QRectF(10, 50, 200, 40);
  report::RichBlock block;
  report::RichRun run;
  run.text = QStringLiteral("Заголовок");
  run.bold = true;
  block.paragraph.runs.push_back(run);
  rich.rich.blocks.push_back(block);
  page.items.push_back(rich);
  r.pages.push_back(page);
  r.pages.push_back(page);
  // The target's flag byte first (fuzz/fp3input.h): 1 makes the header's
  // length and checksum right for whatever follows.
  const QByteArray bytes = report::SaveFp3(r);
  Save("fp3", "report.fp3", QByteArray(1, '\1').append(bytes).toStdString());
  Save("fp3", "report-as-is.fp3", QByteArray(1, '\0').append(bytes).toStdString());
}

// A protocol of about `n` bytes.
std::string Protocol(std::size_t n) {
  std::string rtf = "{\\rtf1 ";
  while (rtf.size() + 12 < n) rtf += "Протокол ";
  return rtf + "\\par}";
}

// Stores `rtf` as the protocol of the chromatogram at `path` in a child
// that ends with status 9 just before the write-back's step `step` (a
// write, sync or reservation); the child's exit status (0: the write-back
// ran to its end).
int KillWriteBackAt(const std::string& path, const std::string& rtf, int step) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ChromWriteCalls& calls = ChromWriteBackCalls();
    const ChromWriteCalls real = calls;
    auto done = std::make_shared<int>(0);
    const auto cut = [=] {
      if (++*done == step) ::_exit(9);
    };
    calls.write = [=](int fd, const void* d, std::size_t n, off_t o) { return cut(), real.write(fd, d, n, o); };
    calls.sync = [=](int fd) { return cut(), real.sync(fd); };
    calls.reserve = [=](int fd, off_t o, off_t n) { return cut(), real.reserve(fd, o, n); };
    const auto calculated = [](INFORM_CHROM& h) {
      h.bCalculated = 1;
      return true;
    };
    ::_exit(StoreChromProtocol(path, rtf, calculated).Written() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the undo target makes of `in`: the chromatogram and the record
// (bound and checked as the input's flags say) in the folder `dir`, the
// record played back; the outcome and the journal's lines (UTF-8).
struct PlayedBack {
  UndoOutcome::Kind outcome = UndoOutcome::Kind::None;
  std::string journal;
};
PlayedBack PlayBack(const std::string& dir, fuzz::UndoInput in) {
  PlayedBack played;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = dir + "/run.chr";
  WriteBytes(path, in.chrom.data(), in.chrom.size());
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    fuzz::ApplyUndoFlags(in, st.st_dev, st.st_ino);
    const std::string record = dir + "/" + ChromUndoName(st.st_ino);
    WriteBytes(record, in.record.data(), in.record.size());
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
    if (const std::string mark = fuzz::UndoCommitMarkOf(in); !mark.empty()) {
      const std::string text = fuzz::UndoCommitMarkText(in, ChromUndoName(st.st_ino));
      WriteBytes(dir + "/" + mark, text.data(), text.size());
    }
    ChromUndoNotice() = [&](const std::string& text) { played.journal += Cp1251ToUtf8(text) + "\n"; };
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      // Nothing but this program opens the file: no write-back is under way.
      played.outcome = PlayBackChromUndo(fd, path, true).kind;
      ::close(fd);
    }
    ChromUndoNotice() = nullptr;
  }
  fs::remove_all(dir);
  return played;
}

// Set when an undo seed does not reach the check it is made for.
bool undoSeedMissed = false;

// Saves `in` as the undo seed `name` once its play-back has dropped it with
// a journal line that names `reason`.
void SaveDroppedUndoSeed(const std::string& dir, const std::string& name, const fuzz::UndoInput& in,
                         const char* reason) {
  const PlayedBack played = PlayBack(dir, in);
  if (played.outcome != UndoOutcome::Kind::Dropped || played.journal.find(reason) == std::string::npos) {
    std::fprintf(stderr, "undo seed %s: not dropped as \"%s\": %s", name.c_str(), reason, played.journal.c_str());
    undoSeedMissed = true;
    return;
  }
  Save("undo", name, fuzz::JoinUndoInput(in));
}

// The undo records that write-backs killed at each of their steps (as kill
// -9 would: what they wrote stays) leave beside a chromatogram, with the
// chromatogram as the kill left it (fuzz/undoinput.h). The write-backs
// store a longer and a shorter protocol, which moves every table. From the
// first complete record (one that plays back) come the seeds of the checks
// that drop a complete record: as it is (it names the file it was made for,
// not the target's), made for another file, and beside a chromatogram that
// was written since to a size that no write-back of the record leaves.
void UndoSeeds() {
  const std::string dir = folder + "/undo.tmp";
  const std::string check = folder + "/undo-check.tmp";
  fs::create_directories(dir);
  const std::string path = dir + "/run.chr";
  chromsim::ChromDescription d;
  std::string error;
  if (!chromsim::ParseChromDescription(kChromDescriptions[0], d, error)) return;
  const std::vector<uint8_t> original = chromsim::BuildChromImage(d).bytes;
  int n = 0;
  std::optional<fuzz::UndoInput> complete;
  for (const std::size_t length : {std::size_t{900}, std::size_t{12}}) {
    for (int killAt = 1; killAt < 40; ++killAt) {
      fs::remove(path);
      WriteBytes(path, original.data(), original.size());
      if (KillWriteBackAt(path, Protocol(length), killAt) != 9) break;  // it ran to its end
      for (const auto& e : fs::directory_iterator(dir)) {
        if (!vestra::IsChromUndoName(e.path().filename().string())) continue;
        const std::string chrom = FileBytes(path), record = FileBytes(e.path().string());
        fuzz::UndoInput in;
        in.flags = fuzz::kBindToFile | fuzz::kFixChecksum;
        in.chrom.assign(chrom.begin(), chrom.end());
        in.record.assign(record.begin(), record.end());
        Save("undo", "killed-" + std::to_string(++n), fuzz::JoinUndoInput(in));
        if (!complete && PlayBack(check, in).outcome == UndoOutcome::Kind::PlayedBack) complete = in;
        fs::remove(e.path());
      }
    }
  }
  fs::remove_all(dir);
  if (!complete) {
    std::fprintf(stderr, "undo seeds: no killed write-back left a record that plays back\n");
    undoSeedMissed = true;
    return;
  }
  fuzz::UndoInput in = *complete;
  in.flags = 0;
  Save("undo", "unbound", fuzz::JoinUndoInput(in));
  in.flags = fuzz::kOtherFile | fuzz::kFixChecksum;
  SaveDroppedUndoSeed(check, "other-file", in, "относится к другому файлу");
  // Written since: half as long again (longer than the record's write-back,
  // which adds a protocol of 900 bytes, could have made it), and half as
  // long (shorter than the file was before the write-back).
  in.flags = fuzz::kBindToFile | fuzz::kFixChecksum;
  const std::size_t size = complete->chrom.size();
  in.chrom.resize(size + size / 2, 0);
  SaveDroppedUndoSeed(check, "written-since-longer", in, "изменен после прерванной записи");
  in.chrom.assign(complete->chrom.begin(), complete->chrom.begin() + static_cast<std::ptrdiff_t>(size / 2));
  SaveDroppedUndoSeed(check, "written-since-shorter", in, "изменен после прерванной записи");
  // A committed write's record: removed unplayed, nothing journalled.
  in = *complete;
  in.flags = fuzz::kBindToFile | fuzz::kFixChecksum | fuzz::kCommitted;
  const PlayedBack played = PlayBack(check, in);
  if (fuzz::UndoCommitMarkOf(in).empty() || played.outcome != UndoOutcome::Kind::Dropped || !played.journal.empty()) {
    std::fprintf(stderr, "undo seed committed: not removed unplayed: %s", played.journal.c_str());
    undoSeedMissed = true;
    return;
  }
  Save("undo", "committed", fuzz::JoinUndoInput(in));
}

}  // namespace

// Commit marks as the writer makes them (its records in its folder, or one
// in another folder by its relative and its absolute path), what a stop
// leaves of one, and the layouts earlier versions wrote.
void MarkSeeds() {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string here = ChromCommitMarkContent(id, {".vestra-undo-1a2b", ".vestra-undo-1a2c"});
  Save("mark", "two-here", here);
  Save("mark", "one-elsewhere",
       ChromCommitMarkContent(
           id, {".vestra-undo-1a2b", "../2026-12-15/.vestra-undo-77", "/data/2026-12-15/.vestra-undo-77"}));
  Save("mark", "cut-short", here.substr(0, here.size() / 2));
  Save("mark", "empty", std::string());
  Save("mark", "second-layout",
       "VESTRAC2\n" + id + "\n.vestra-undo-12\n/data/day/sub/.vestra-undo-34\nend d9331b72\n");
  Save("mark", "first-layout", "VESTRAC1\n" + id + "\n/data/day/.vestra-undo-12\n/data/day/sub/.vestra-undo-34\n");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  folder = argv[1];
  fs::create_directories(folder);
  StaffSeeds();
  MixtureSeeds();
  ChromSeeds();
  UndoSeeds();
  MarkSeeds();
  SettingsSeeds();
  JournalSeeds();
  RtfSeeds();
  RequestSeeds();
  WorkbookSeeds();
  Fp3Seeds();
  // Every target starts from at least one seed: a writer that wrote nothing
  // fails here rather than leaving its target to start from nothing; so does
  // an undo seed that no longer reaches the check it is made for.
  int missing = 0;
  for (const char* target :
       {"staff", "mixture", "chrom", "undo", "mark", "settings", "journal", "rtf", "request", "biff", "workfile", "fp3"}) {
    const fs::path seeds = fs::path(folder) / target;
    if (!fs::is_directory(seeds) || fs::is_empty(seeds)) {
      std::fprintf(stderr, "%s: no seed for %s\n", argv[0], target);
      missing = 1;
    }
  }
  if (undoSeedMissed) missing = 1;
  return missing;
}
