/*
 * Builds and writes an automatic run's error protocol. WriteErrorReport copies the globals into an
 * ErrorReportInput, and BuildErrorReport turns that into the packed record. FillErrorRTF renders
 * the record into an RTF document, and WriteErrorReportFor passes each listed chromatogram with an
 * edit callback to WriteChromFiles. It then records what the writes came to in RunChromOutcome
 * through NoteOperationChromFiles. WrapErrorText and its helpers split the error text into lines
 * for the document.
 */
#include "engine/errorprotocol.h"

#include <cstring>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/methodtexts.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromwrite.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "engine/protocol.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

// One byte is left for the terminating zero, so at most 1999 characters of a 2000-byte field are
// stored.
constexpr std::size_t kMaxErrorText = sizeof(INFORM_REPORT_ERROR::szError) - 1;

bool IsBreakChar(char c) { return c == '\t' || c == ' ' || c == '-' || c == '.'; }

// Positions of the quotation marks that open a passage with a closing mark.
std::vector<bool> QuotedPassages(std::string_view s) {
  // Marks each position from an opening mark up to, but not including, its closing mark. An
  // unpaired mark stays unmarked and scanning goes on. For `a "b c" d`, positions 2 to 5 are
  // marked, so the blank at 4 never becomes a break. Marks of the other kind inside a passage are
  // skipped because i jumps to the closing mark.
  std::vector<bool> quoted(s.size(), false);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '"' && s[i] != '\'') continue;
    const std::size_t close = s.find(s[i], i + 1);
    if (close == std::string_view::npos) continue;
    for (std::size_t k = i; k < close; ++k) quoted[k] = true;
    i = close;
  }
  return quoted;
}

// `cut` is the position just past the last usable break. When the line would pass `width`, it is
// emitted up to `cut`, break character included. With width 10, "alpha beta gamma" gives "alpha "
// and then "beta gamma". If no break has been seen since `start`, the line keeps growing, so a
// long word stays whole.
void WrapParagraph(std::string_view s, std::size_t width, std::string& out) {
  const std::vector<bool> quoted = QuotedPassages(s);
  std::size_t start = 0;
  std::size_t cut = std::string_view::npos;  // a line may end before this position
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i - start + 1 > width && cut != std::string_view::npos && cut > start) {
      out.append(s.substr(start, cut - start));
      out += "\r\n";
      start = cut;
      while (start < s.size() && s[start] == ' ') ++start;
      cut = std::string_view::npos;
      // When the dropped blanks pass i, the scan resumes at the new line start. If only blanks
      // remained, nothing more is output.
      if (i < start) i = start;
      if (i >= s.size()) break;
    }
    // Breaks inside a quoted passage never set a cut.
    if (IsBreakChar(s[i]) && !quoted[i]) cut = i + 1;
  }
  // The last line gets no trailing "\r\n".
  if (start < s.size()) out.append(s.substr(start));
}

}  // namespace

// `method` indexes both ten-entry tables. Only calibration kind with methods 3, 4, 5, 7 or 9 gets
// the calibration-control title. Every other case gets the calculation title followed by " по "
// and the method's title.
std::string ErrorOperationTitle(uint8_t method, int kind) {
  // What each method's calculation computes, before " по " and the method's title.
  static constexpr std::string_view kCalc[] = {
      "Расчет компонентного состава и параметров попутного газа",
      "Расчет компонентного состава и параметров попутного газа",
      "Расчет компонентного состава и параметров попутного газа",
      "Расчет компонентного состава и параметров природного газа",
      "Расчет компонентного состава и параметров природного газа",
      "Расчет компонентного состава и параметров природного газа",
      "Расчет компонентного состава и параметров попутного газа",
      "Расчет компонентного состава газа стабилизации и выветривания",
      "Расчет компонентного состава и параметров попутного газа",
      "Расчет компонентного состава рудничного воздуха",
  };
  // The methods whose calibration control has a title of its own.
  static constexpr bool kGrad[] = {false, false, false, true, true, true, false, true, false, true};
  if (method >= std::size(kCalc)) return {};
  const std::string title(MethodTitleText(static_cast<TMethodType>(method)));
  if (kind == kErrorKindCalibration && kGrad[method]) return W("Контроль градуировки по " + title);
  return W(std::string(kCalc[method]) + " по " + title);
}

std::string WrapErrorText(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    // CR, LF and CRLF each end a paragraph. CRLF is taken as one break, so it adds no empty line,
    // but two breaks in a row do give an empty line.
    const std::size_t brk = text.find_first_of("\r\n", start);
    WrapParagraph(text.substr(start, brk == std::string_view::npos ? brk : brk - start), width, out);
    if (brk == std::string_view::npos) break;
    out += "\r\n";
    start = brk + 1;
    if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return out;
}

void FillErrorRTF(RtfDocument& doc, const INFORM_REPORT_ERROR& report) {
  ProtocolStart(doc, ConvE(FieldText(report.szTitle)));

  doc.SetStyle(kStyleBold);
  const std::string operation = FieldText(report.szOperation);
  if (!operation.empty()) doc.AddLine(operation);
  doc.AddEmptyLine();

  const int32_t count = report.iCountFile;
  // The count is clamped to 0 to 6, the number of slots in the record, so a negative or oversized
  // iCountFile never indexes past the arrays.
  const int files = count < 0 ? 0 : (count > 6 ? 6 : count);
  if (files > 0) {
    // The path line shows the folder of the first file only.
    AddPathLine(doc, FolderOfPath(FieldText(report.szNameFileChrom[0])));
    AddFileTableHeading(doc, 270);
    for (int i = 0; i < files; ++i) {
      AddFileRow(doc, i + 1, FieldText(report.szNameFileChrom[i]), report.dtDateTimeChrom[i]);
    }
    doc.AddEmptyLine();
  }

  const std::string error = FieldText(report.szError);
  if (!error.empty()) {
    doc.SetStyle(kStyleBold);
    doc.AddLine(WrapErrorText(error));
  }
}

bool BuildErrorReport(const ErrorReportInput& in, int kind, INFORM_REPORT_ERROR& out) {
  // Outside an automatic run, or with an empty error text, `out` is left untouched.
  if (!in.automatic_run || in.error_text.empty()) return false;
  std::memset(&out, 0, sizeof out);
  int candidates = 3;
  if (kind != kErrorKindCalibration) {
    // Calibration lists up to 3 files. An analysis lists 1 when run singly or for method 9, and 2
    // otherwise. The first empty name ends the list, so files {"a", "", "c"} give a count of 1.
    candidates = (in.single_analysis || in.method == 9) ? 1 : 2;
  }
  int count = 0;
  while (count < candidates && !in.files[count].empty()) ++count;
  out.iCountFile = count;
  SetFieldText(out.szTitle, "CorvanixVestra " + in.version);
  SetFieldText(out.szError, std::string_view(in.error_text).substr(0, kMaxErrorText));
  for (int i = 0; i < count; ++i) {
    // The record shows the Windows-1251 name as stored, while the UTF-8 name in in.files is the
    // one used for writing.
    SetFieldText(out.szNameFileChrom[i], ChrResultName(Utf8ToCp1251(in.files[i])));
    out.dtDateTimeChrom[i] = in.analysis_times[i];
  }
  SetFieldText(out.szOperation, ErrorOperationTitle(in.method, kind));
  return true;
}

std::vector<ChromWriteOutcome> WriteErrorReportFor(const ErrorReportInput& in, int kind) {
  INFORM_REPORT_ERROR report;
  if (!BuildErrorReport(in, kind, report)) return {};
  RtfDocument doc;
  FillErrorRTF(doc, report);
  const std::string rtf = PublishProtocol(doc);
  std::vector<ChromFileChange> files;
  std::vector<std::string> paths;
  // iCountFile is at most 3 here, matching the three-slot arrays of ErrorReportInput.
  for (std::size_t i = 0; i < static_cast<std::size_t>(report.iCountFile); ++i) {
    // A file withheld is checked with the others and left as it is: where
    // it is not what the run read now, no file gets the protocol either.
    const bool withheld = in.withheld[i], uncompute = in.uncomputed[i];
    // The callback holds `rtf` by reference, which is valid because `rtf` outlives the
    // WriteChromFiles call. Returning false leaves a withheld file unchanged.
    files.push_back({in.files[i], [&rtf, withheld, uncompute](TChromFile& file) {
                       if (withheld) return false;
                       file.Header().bResultNegative = 0;
                       if (uncompute) file.Header().bCalculated = 0;
                       file.SetProtocol(rtf);
                       return true;
                     }});
    paths.push_back(in.files[i]);
  }
  // Every file is checked before any is written: where one is not the file
  // the run read, or holds other bytes now, the pair is another run's and
  // no file gets the protocol.
  ChromFilesWrite written = WriteChromFiles(files);
  // Outcomes are noted before trimming, so every file's outcome reaches RunChromOutcome.
  NoteOperationChromFiles(paths, written);
  // With stoppedAt 0 of three files, only the first outcome is returned.
  if (written.stoppedAt >= 0) written.each.resize(static_cast<std::size_t>(written.stoppedAt) + 1);
  return written.each;
}

std::vector<ChromWriteOutcome> WriteErrorReport(int kind) {
  ErrorReportInput in;
  in.automatic_run = AutomaticRun != 0;
  in.error_text = LastErrorText;
  in.single_analysis = SingleAnalysisMode != 0;
  in.method = CurrentMethod;
  in.files = RunChromNames;
  // Only the first three of the ten analysis times are copied.
  for (std::size_t i = 0; i < in.analysis_times.size(); ++i) in.analysis_times[i] = ChromAnalysisTimes[i];
  // Only files that still hold what the run read of them, and no computed
  // pair, take it; half of a pair is computed no more (RunChromOutcome).
  for (std::size_t i = 0; i < in.files.size(); ++i) {
    // Empty slots keep withheld and uncomputed false.
    if (in.files[i].empty()) continue;
    in.withheld[i] = !RunChromOutcome.ErrorProtocolAllowedInto(in.files[i]);
    // The lookup uses ChromRunKey, the same key NoteOperationChromHalfPair stores under.
    in.uncomputed[i] = RunChromOutcome.halfPairs.count(ChromRunKey(in.files[i])) > 0;
  }
  in.version = ProgramVersionText;
  return WriteErrorReportFor(in, kind);
}

}  // namespace vestra
