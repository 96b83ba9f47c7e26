/*
 * Starts the outside readers and reads back what they produce. Every program runs through
 * RunCapture with an environment copied from environ, where LC_ALL and LANG may be replaced.
 * XlrdPython and SofficePath probe fixed paths once and cache the answer in function statics,
 * empty when nothing fits. XlrdDump runs xlrd_dump.py and splits its output into lines;
 * LibreOfficeConvert runs soffice headless with a throwaway profile; ReadCsv parses the CSV files
 * it writes.
 */
#include "readers.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/libreoffice.h"
#include "support/runcapture.h"

extern char** environ;

namespace xlstest {

namespace {

// The process environment with LC_ALL and LANG set to `locale` (empty: as is).
std::vector<std::string> Environment(const std::string& locale) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    // The old LC_ALL and LANG are dropped only when they are replaced, so the child never sees two
    // values of either.
    if (!locale.empty() && (var.rfind("LC_ALL=", 0) == 0 || var.rfind("LANG=", 0) == 0)) continue;
    env.push_back(var);
  }
  if (!locale.empty()) {
    env.push_back("LC_ALL=" + locale);
    env.push_back("LANG=" + locale);
  }
  return env;
}

}  // namespace

bool RunProgram(const std::vector<std::string>& argv, std::string* out) { return RunProgramIn(argv, "", out); }

bool RunProgramIn(const std::vector<std::string>& argv, const std::string& locale, std::string* out) {
  std::vector<std::string> envText = Environment(locale);
  std::vector<char*> env;
  // The pointers refer into envText, which must outlive the RunCapture call; the null entry ends
  // the list.
  for (auto& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  return testsupport::RunCapture(argv, out, false, env.data());
}

const std::string& XlrdPython() {
  static const std::string path = [] {
    for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
      // A python3 counts only if "import xlrd" succeeds in it, so an interpreter without the
      // module is passed over.
      if (access(p, X_OK) == 0 && RunProgram({p, "-c", "import xlrd"})) return std::string(p);
    }
    return std::string();
  }();
  return path;
}

const std::string& SofficePath() {
  static const std::string path = [] {
    for (const char* p : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"}) {
      if (access(p, X_OK) == 0) return std::string(p);
    }
    return std::string();
  }();
  return path;
}

bool XlrdDump(const std::vector<std::string>& files, std::vector<std::string>& lines, std::string* failure) {
  std::vector<std::string> argv{XlrdPython(), VESTRA_SOURCE_DIR "/tests/xls/xlrd_dump.py"};
  argv.insert(argv.end(), files.begin(), files.end());
  std::string out;
  // Set in this process before RunProgram copies environ, so the child writes its Cyrillic output
  // as UTF-8; the setting stays for the rest of the process.
  setenv("PYTHONIOENCODING", "utf-8", 1);
  const bool ok = RunProgram(argv, &out);
  // The lines are filled from whatever was printed even when the run failed.
  lines.clear();
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!ok && failure) *failure = "xlrd could not read the file";
  return ok;
}

bool LibreOfficeConvert(const std::vector<std::string>& files, const std::string& format,
                        const std::string& outdir) {
  // Process id plus a counter shared by all calls gives each conversion its own profile folder.
  static std::atomic<int> counter{0};
  const std::string profile = (std::filesystem::temp_directory_path() /
                               ("vestra-lo-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
                                  .string();
  std::string filter = format == "csv"
                           ? "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"
                           : format == "pdf" ? "pdf:calc_pdf_Export" : "xls:MS Excel 97";
  std::vector<std::string> argv{SofficePath(), "-env:UserInstallation=file://" + profile, "--headless",
                                "--norestore", "--convert-to", filter, "--outdir", outdir};
  argv.insert(argv.end(), files.begin(), files.end());
  // Sheet names become file names: LibreOffice needs a UTF-8 locale for
  // them, whatever the test's own locale is.
  bool ok = false;
  {
    const testsupport::LibreOfficeTurn turn;
    ok = RunProgramIn(argv, "C.UTF-8");
  }
  std::error_code ec;
  // The profile is removed whether or not the conversion worked; a failure to remove it is
  // ignored.
  std::filesystem::remove_all(profile, ec);
  return ok;
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Starts with one open row; a row left empty at the end is dropped, so "a,b\n" gives [[a, b]],
  // "a,b" gives [[a, b]] too, and an empty file gives no rows.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, and commas and newlines stay part of
      // the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') { field += '"'; ++i; }
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      any = false;
    } else if (c != '\r') {
      field += c;
    }
  }
  if (any) rows.back().push_back(field);
  else rows.pop_back();
  return rows;
}

}  // namespace xlstest
