// The reference-data report written as PDF through a request, as a whole
// process (the main program's hand-over starts the real printing program,
// hidden, waited for), paired with its floor, vestra_pdf_floor: a Qt program
// on the offscreen platform that draws the same words at the same places of
// the same pages into a PDF (the words taken from the report's own PDF with
// pdftotext before the runs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/processpair.h"
#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/shellglobals.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"

namespace {

using namespace vestra;
namespace fs = std::filesystem;

std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

double Attribute(const std::string& tag, const std::string& name) {
  const auto at = tag.find(name + "=\"");
  return at == std::string::npos ? 0 : std::atof(tag.c_str() + at + name.size() + 2);
}

// The pages and words of `pdf` (pdftotext -bbox) as vestra_pdf_floor reads them.
bool WriteWords(const std::string& pdf, const std::string& words) {
  const std::string html = words + ".html";
  const std::string cmd = "/usr/bin/pdftotext -bbox '" + pdf + "' '" + html + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(html);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::ofstream out(words);
  std::size_t at = 0;
  int count = 0;
  while ((at = s.find('<', at)) != std::string::npos) {
    const std::size_t end = s.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = s.substr(at, end - at + 1);
    if (tag.rfind("<page ", 0) == 0) {
      out << "P " << Attribute(tag, "width") << ' ' << Attribute(tag, "height") << '\n';
    } else if (tag.rfind("<word ", 0) == 0) {
      const std::size_t close = s.find("</word>", end);
      const double x = Attribute(tag, "xMin"), y = Attribute(tag, "yMin"), y2 = Attribute(tag, "yMax");
      out << "W " << x << ' ' << y << ' ' << (y2 - y) << ' ' << Unescape(s.substr(end + 1, close - end - 1)) << '\n';
      ++count;
    }
    at = end + 1;
  }
  return count > 0;
}

void BM_ReferenceReportPdfVsFloor(benchmark::State& state) {
  const std::string program = std::string(VESTRA_BINARY_DIR) + "/bin/CorvanixPrintVestra";
  const std::string floor = std::string(VESTRA_BINARY_DIR) + "/bin/vestra_pdf_floor";
  if (!fs::exists(program) || !fs::exists(floor) || !fs::exists("/usr/bin/pdftotext")) {
    state.SkipWithError("this build has no printing program or no floor program, or pdftotext is missing");
    return;
  }
  const std::string root = (fs::temp_directory_path() / ("vestra-pdf-bench-" + std::to_string(::getpid()))).string();
  fs::remove_all(root);
  fs::create_directories(root);
  fs::create_symlink(program, root + "/CorvanixPrintVestra");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ExeFolder = root + "/";
  LoadSettings();
  AutomaticRun = 1;
  SYSSTATE_CHROM chrom{};
  SYSSTATE_GENERAL general{};
  CurrentChromState = &chrom;
  GeneralState = &general;
  SynonymList.assign(kLibCount, std::string());
  std::memcpy(ComponentTable, kComponentTable, sizeof ComponentTable);
  const std::string pdf = root + "/library.pdf", floorPdf = root + "/floor.pdf", words = root + "/words.txt";
  chrom.SaveFormat = 1;
  SetFieldText(chrom.SaveFileName, Utf8ToCp1251(pdf));
  CreateConfigMapping();
  vestra::bench::PairSteps steps;
  steps.program = [] { return StartPrintProgram(TReportKind::rk_LIBRARY, TPrintMode::pm_EXPORT, true); };
  steps.floor = [&] { return vestra::bench::RunProgram({floor, words, floorPdf}); };
  steps.programPeakKb = [&] {
    // The hand-over starts the printing program of this folder for the run.
    ProgramFilesFolder = root + "/";
    const long kb = vestra::bench::PeakThroughWrapper(root + "/CorvanixPrintVestra", program, steps.program);
    ProgramFilesFolder.clear();
    return kb;
  };
  steps.floorPeakKb = [&] { return vestra::bench::PeakOfProgram({floor, words, floorPdf}); };
  if (!steps.program() || !WriteWords(pdf, words)) {
    state.SkipWithError("the report was not written");
  } else {
    vestra::bench::RunPairs(state, steps, 21);
  }
  CurrentChromState = nullptr;
  GeneralState = nullptr;
  ReleaseMemoryWorker();
  fs::remove_all(root);
}
BENCHMARK(BM_ReferenceReportPdfVsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
