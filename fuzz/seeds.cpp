// Seed files for the fuzz targets, each written by the system's own writer:
//   vestra_fuzz_seeds <folder>
// makes <folder>/<target>/ for every target and fills it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/memstream.h"
#include "common/printrequest.h"
#include "common/sysstate.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"
#include "printer/export/export.h"
#include "printer/xls/xlsfile.h"
#include "shell/core/journal.h"
#include "shell/core/printhandover.h"
#include "shell/core/shellstate.h"
#include "shell/core/staff.h"
#include "common/settingsfile.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/grdfile.h"

namespace fs = std::filesystem;
using namespace vestra;

namespace {

std::string folder;

void Save(const std::string& target, const std::string& name, const void* data, std::size_t size) {
  fs::create_directories(folder + "/" + target);
  std::ofstream out(folder + "/" + target + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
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

void ChromSeeds() {
  const char* const descriptions[] = {
      "bModel=5\ndtAnalysis=01.02.2026 10:11:12\nszSample=Проба\niGroupCount=1\niGroupRecSize=20\n"
      "bExtraTable=1\niLastCount=2\n[components]\nМетан; 90,5; 1000; 100; 0\nЭтан; 9,5; 200; 20; 0\n"
      "[detector 2]\npeak=7; 8\n[result]\nbCalcGroup=2\nbGasType=9\nszMixFile=смесь.grd\n"
      "[calibration]\nszName=Метан\npoint=1; 2; 90; 0; г1\npoint=3; 4; 91; 0; г2\n"
      "[signal]\nchannels=1\npoints=20\n[protocol]\n{\\rtf1 Протокол\\par}\n[/protocol]\n",
      "bModel=13\ndtAnalysis=02.02.2026 08:00:00\n[components]\nМетан; 100; 10; 1; 0\n[result]\n"
      "bCalcGroup=2\nbGasType=8\n",
  };
  int n = 0;
  for (const char* text : descriptions) {
    chromsim::ChromDescription d;
    std::string error;
    if (!chromsim::ParseChromDescription(text, d, error)) continue;
    const chromsim::ChromImage image = chromsim::BuildChromImage(d);
    Save("chrom", "chrom" + std::to_string(++n) + ".chr", image.bytes.data(), image.bytes.size());
  }
}

void SettingsSeeds() {
  const std::string path = folder + "/settings.tmp";
  fs::remove(path);
  auto rec = std::make_unique<SYSSTATE_ALL>();
  // A first start writes the defaults into a new file; saves go over it.
  LoadSettingsFile(*rec, path);
  const std::string defaults = FileBytes(path);
  Save("settings", "defaults.dat", defaults);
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
  if (SaveSettingsFile(*rec, path)) Save("settings", "laboratory.dat", FileBytes(path));
  // Values out of their ranges, as only another program writes them.
  rec->General.TypeCalc = 12;
  rec->General.ContractHour = 99;
  rec->General.JournalKeep = 5000;
  c.FireCalc = 7;
  c.SelCountGrad = -1;
  if (SaveSettingsFile(*rec, path)) Save("settings", "out-of-range.dat", FileBytes(path));
  // An older layout (no marker, shorter than the record) and a file whose
  // header records smaller blocks than the slots.
  Save("settings", "older.dat", defaults.substr(12, 40000));
  std::string smaller = defaults.substr(0, 12);
  const int32_t sizes[2] = {6000, 1600};
  smaller.replace(4, sizeof sizes, reinterpret_cast<const char*>(sizes), sizeof sizes);
  for (int i = 0; i < kInstrumentSlots; ++i) smaller += defaults.substr(12 + i * sizeof(SYSSTATE_CHROM), 6000);
  smaller += defaults.substr(12 + kInstrumentSlots * sizeof(SYSSTATE_CHROM), 1600);
  Save("settings", "smaller-blocks.dat", smaller);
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
  const QByteArray bytes = report::SaveFp3(r);
  Save("fp3", "report.fp3", bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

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
  SettingsSeeds();
  JournalSeeds();
  RtfSeeds();
  RequestSeeds();
  WorkbookSeeds();
  Fp3Seeds();
  // Every target starts from at least one seed: a writer that wrote nothing
  // fails here rather than leaving its target to start from nothing.
  int missing = 0;
  for (const char* target :
       {"staff", "mixture", "chrom", "settings", "journal", "rtf", "request", "biff", "workfile", "fp3"}) {
    const fs::path seeds = fs::path(folder) / target;
    if (!fs::is_directory(seeds) || fs::is_empty(seeds)) {
      std::fprintf(stderr, "%s: no seed for %s\n", argv[0], target);
      missing = 1;
    }
  }
  return missing;
}
