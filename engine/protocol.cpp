/*
 * Builds the RTF protocols of operations and writes them into the run's chromatograms.
 * ProtocolStart clears the document and adds the title line. SetColorRed and SetFontBold format
 * the line added last, so each call has to follow its AddLine. PublishProtocol renders the
 * document into ProtocolStream. WriteRunProtocols does the same, then writes that RTF, with header
 * fields from a callback, into every named run chromatogram as one unit, and reports a stopped
 * write in LastErrorText and the error bits.
 */
#include "engine/protocol.h"

#include <algorithm>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/methodtexts.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/chromstore/chromwrite.h"
#include "engine/globals.h"
#include "engine/shellport.h"

namespace vestra {

void SetColorRed(RtfDocument& doc, int column) {
  if (column < 1) return;
  const std::string line = doc.LastLineText();
  std::vector<std::size_t> tabs;
  // At most ten tabs are found, so at most ten columns can be coloured.
  for (std::size_t i = 0; i < line.size() && tabs.size() < 10; ++i) {
    if (line[i] == '\t') tabs.push_back(i);
  }
  if (tabs.size() < static_cast<std::size_t>(column)) return;
  const std::size_t begin = tabs[column - 1];
  // Column k runs from its k-th tab to the next tab or to the line's end. In "a\tb\tc", column 2
  // covers positions 3 to 5. Column 0, or a column past the last tab, changes nothing.
  const std::size_t end = tabs.size() > static_cast<std::size_t>(column) ? tabs[column] : line.size();
  doc.FormatLastLine(begin, end, {kStyleItalic, RtfColor::Red});
}

void SetFontBold(RtfDocument& doc, bool whole_line) {
  const std::string line = doc.LastLineText();
  if (line.size() < 2) return;
  std::size_t end = line.size();
  // Only the part up to and including the first colon is made bold: "Путь: x" gets a bold "Путь:".
  // A line without a colon, or shorter than two characters, stays as it is.
  if (!whole_line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    end = colon + 1;
  }
  doc.FormatLastLine(0, end, {kStyleBold, RtfColor::Black});
}

std::string MethodLine(uint8_t method) {
  // A byte outside the method table gives an empty line.
  if (method >= kMethodCount) return {};
  const auto m = static_cast<TMethodType>(method);
  // Methods 8 and 9 compute no GOST 31369-2008 properties.
  const bool gost = m != TMethodType::mt_76 && m != TMethodType::mt_15152;
  return W(std::string("по ") + std::string(MethodDesignationText(m)) + (gost ? ", ГОСТ 31369-2008" : ""));
}

void ProtocolStart(RtfDocument& doc, std::string_view title) {
  doc.Clear();
  doc.SetStyle(kStyleBold);
  doc.SetTabStops({150, 250});
  // Now is read once, so the date and time shown come from the same instant.
  const double now = Now();
  doc.AddLine(std::string(title) + "\t" + FormatShortDate(now) + "\t" + FormatLongTime(now));
  doc.AddEmptyLine();
}

void AddPathLine(RtfDocument& doc, const std::string& folder) {
  doc.AddLine(W("Путь: ") + folder);
  SetFontBold(doc, false);
  doc.AddEmptyLine();
}

void AddFileTableHeading(RtfDocument& doc, int third_stop) {
  doc.SetTabStops({30, 220, third_stop});
  doc.SetStyle(kStyleBoldUnderline);
  doc.AddLine(W("№\tХроматограмма\tДата\tВремя"));
  doc.SetStyle(kStylePlain);
}

void AddFileRow(RtfDocument& doc, int number, std::string_view path, double date_time) {
  // Only the file name is shown, passed through ConvE.
  doc.AddLine(std::to_string(number) + "\t" + ConvE(FileNameOfPath(path)) + "\t" +
              FormatShortDate(date_time) + "\t" + FormatLongTime(date_time));
}

std::string PublishProtocol(const RtfDocument& doc) {
  const std::string rtf = doc.ToRtf(kChromMaxProtocol);
  // The stream is cleared first, so it holds only the latest protocol, as rendered by ToRtf with
  // the kChromMaxProtocol limit.
  ProtocolStream.Clear();
  ProtocolStream.Write(rtf.data(), rtf.size());
  return rtf;
}

namespace {

// What a stopped operation's message adds once its images had gone in:
// that no file keeps its new image, and which file holds what instead of
// its old image (another program's bytes, or this run's image where
// another process took its record away meanwhile).
std::string UndoneText(const ChromFilesWrite& written, const std::vector<std::size_t>& slots) {
  // Without an undone write there is nothing to add.
  if (!written.undone) return {};
  std::string notes;
  bool imageKept = false;
  for (std::size_t j = 0; j < slots.size(); ++j) {
    const ChromWriteOutcome& each = written.each[j];
    imageKept = imageKept || each.imageWritten;
    // The file where the write stopped is not noted again when its text equals the overall
    // outcome, which the main message already names.
    const bool saidAlready = static_cast<int>(j) == written.stoppedAt && each.Text() == written.outcome.Text();
    if ((each.kind == ChromWriteOutcome::Kind::Foreign || each.imageWritten) && !saidAlready)
      notes += "; " + Utf8ToCp1251(FileNameOfPath(RunResultNames[slots[j]])) + ChromWriteSuffix(each);
  }
  // The "none written" sentence needs more than one file and no file whose image went in.
  const bool noneWritten = slots.size() > 1 && !imageKept;
  return (noneWritten ? W("; ни одна хроматограмма не записана") : std::string()) + notes;
}

}  // namespace

bool WriteRunProtocols(const RtfDocument& doc, int count,
                       const std::function<bool(int k, INFORM_CHROM& header)>& fields, int32_t& errorBits,
                       int32_t writeFailedBit) {
  const std::string rtf = PublishProtocol(doc);
  std::vector<ChromFileChange> files;
  std::vector<std::string> paths;
  std::vector<std::size_t> slots;
  // Only the first count run slots, up to kRunFiles, are used, and slots without a name are
  // skipped. slots keeps each file's run index so that result names and written flags match up.
  for (int k = 0; k < std::min(count, kRunFiles); ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    if (RunChromNames[i].empty()) continue;
    // The callback may refuse a file by returning false. It refers to rtf and fields, which live
    // until this function returns, after WriteChromFiles.
    files.push_back({RunChromNames[i], [&rtf, &fields, k](TChromFile& file) {
                       if (!fields(k, file.Header())) return false;
                       file.SetProtocol(rtf);
                       return true;
                     }});
    paths.push_back(RunChromNames[i]);
    slots.push_back(i);
  }
  const auto stopped = [&](std::size_t i, const ChromWriteOutcome& outcome, const std::string& undone) {
    // The failing slot is flagged in RunChromWritten too. The message names its result name, the
    // outcome and any undone notes, and writeFailedBit is OR-ed into errorBits.
    RunChromWritten[i] = 1;
    LastErrorText = W("Ошибка записи расчета в хроматограмму ") +
                    Utf8ToCp1251(FileNameOfPath(RunResultNames[i])) + ChromWriteSuffix(outcome) + undone;
    errorBits |= writeFailedBit;
    return false;
  };
  // Every file of the operation is one it read: one it has no reading of
  // under the name it is to be written under would be passed over, and the
  // rest of the pair written alone. Nothing is written then.
  for (std::size_t j = 0; j < paths.size(); ++j)
    if (!ChromReadInRun(paths[j])) {
      ChromWriteOutcome notRead;
      notRead.kind = ChromWriteOutcome::Kind::NotRead;
      NoteOperationChromWrite(paths[j], notRead);
      return stopped(slots[j], notRead, std::string());
    }
  // The operation's files are written whole or not at all.
  const ChromFilesWrite written = WriteChromFiles(files);
  for (std::size_t j = 0; j < slots.size(); ++j)
    if (written.each[j].Written()) RunChromWritten[slots[j]] = 1;
  NoteOperationChromFiles(paths, written);
  // A negative stoppedAt means every file was written.
  if (written.stoppedAt < 0) return true;
  return stopped(slots[static_cast<std::size_t>(written.stoppedAt)], written.outcome, UndoneText(written, slots));
}

bool AddCommentBlock(RtfDocument& doc, std::string_view comment, std::string_view label, bool boldLabel) {
  // A blank comment adds nothing and returns false. The label goes through W, and the comment text
  // is added as given after trimming.
  const std::string text = TrimText(comment);
  if (text.empty()) return false;
  if (boldLabel) doc.SetStyle(kStyleBold);
  doc.AddLine(W(label));
  if (boldLabel) doc.SetStyle(kStylePlain);
  doc.AddLine(text);
  doc.AddEmptyLine();
  return true;
}

bool AddRemarksBlock(RtfDocument& doc, std::span<const std::string> slots, RemarksForm form) {
  std::vector<const std::string*> shown;
  // Blank slots are skipped, but the shown slots keep their untrimmed text.
  for (const auto& s : slots)
    if (!TrimText(s).empty()) shown.push_back(&s);
  if (shown.empty()) return false;
  if (form.emptyLineBefore) doc.AddEmptyLine();
  doc.SetStyle(kStyleBold);
  doc.AddLine(W("Замечания:"));
  // Joined form adds one line with each remark followed by "\r\n". Otherwise each remark gets its
  // own line.
  if (form.joined) {
    std::string text;
    for (const std::string* s : shown) text += *s + "\r\n";
    doc.AddLine(text);
  } else {
    for (const std::string* s : shown) doc.AddLine(*s);
  }
  return true;
}

void AddOperatorLine(RtfDocument& doc, std::string_view name) { doc.AddLine(W("Оператор: ") + std::string(name)); }

int ShownLines(int32_t count, std::size_t available) {
  // The result is the smallest of count, available and kReportMaxLines: count 50 with 30 available
  // gives 30 when kReportMaxLines is at least 30. A count of zero or less gives 0.
  if (count <= 0) return 0;
  const std::size_t n = std::min({static_cast<std::size_t>(count), available,
                                  static_cast<std::size_t>(kReportMaxLines)});
  return static_cast<int>(n);
}

}  // namespace vestra
