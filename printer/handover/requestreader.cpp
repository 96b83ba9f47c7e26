/*
 * Turns one print request, handed over through the main program's shared memory, into the global
 * receive buffers. HandoverSession::Open parses the argument and opens the configuration, printer
 * and request objects in that order. It then passes the request bytes to ReadRequest, which checks
 * the header and dispatches on the report kind to ReadPayload. The payload readers walk a Cursor
 * over the bytes, fill fixed-size line arrays and cut each header's count to the lines kept.
 * Acknowledge comes after Open and writes the configuration record back once.
 */
#include "printer/handover/requestreader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "printer/handover/receivebuffers.h"

namespace vestra {
namespace {

using K = TMMFFileType;

// Reads the payload front to back; a read past the end fails and leaves
// the position alone.
class Cursor {
 public:
  // The cursor stores only the pointer, so the data must outlive it; reading starts at position 0.
  Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The test is written as size_ - pos_ >= n rather than pos_ + n <= size_, so a huge n cannot
  // wrap around. The pos_ <= size_ part covers a Skip that moved past the end.
  bool Has(uint64_t n) const { return pos_ <= size_ && size_ - pos_ >= n; }
  template <typename T>
  void Take(T& out) {
    // Take does no bounds check of its own, so each caller first proves the bytes exist with Has.
    // T is copied byte for byte and must be a plain block.
    std::memcpy(static_cast<void*>(&out), data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
  }
  // Skip may move pos_ beyond size_; every later Has then returns false.
  void Skip(uint64_t n) { pos_ += static_cast<std::size_t>(n); }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Lines announced by a header: never negative.
uint64_t Announced(int32_t count) { return count > 0 ? static_cast<uint64_t>(count) : 0; }

// A control result: header, then `count` lines into `lines` (cut to `cap`);
// the header's count becomes the lines kept.
template <typename Header, typename Line>
RequestStatus ReadLines(Cursor& c, Header& header, Line* lines, int cap) {
  if (!c.Has(sizeof(Header))) return RequestStatus::ShortPayload;
  c.Take(header);
  const uint64_t count = Announced(header.iCountComp);
  // The whole announced block is checked before any line is copied, so ShortPayload never leaves a
  // partly filled line array.
  if (!c.Has(count * sizeof(Line))) return RequestStatus::ShortPayload;
  // Example: 250 lines announced with cap 100 keeps 100 and skips the other 150, so the cursor
  // ends where the sender's lines end.
  const int kept = static_cast<int>(std::min<uint64_t>(count, static_cast<uint64_t>(cap)));
  for (int i = 0; i < kept; ++i) c.Take(lines[i]);
  c.Skip((count - static_cast<uint64_t>(kept)) * sizeof(Line));
  // Anything reading the header afterwards sees only lines that are really in the array.
  header.iCountComp = kept;
  return RequestStatus::Ready;
}

// Layout: the CalcData header, then for method 2 the CalcData_59 header, then the lines, then the
// parameter pairs, and for method 7 an optional sum block. For method 2, each line is followed by
// its _59 part.
RequestStatus ReadCalc(Cursor& c, uint8_t method) {
  if (!c.Has(sizeof CalcData)) return RequestStatus::ShortPayload;
  c.Take(CalcData);
  if (method == 2) {
    if (!c.Has(sizeof CalcData_59)) return RequestStatus::ShortPayload;
    c.Take(CalcData_59);
  }
  const uint64_t count = Announced(CalcData.iCountComp);
  // For method 2 a line is both parts together, so surplus lines are skipped by their combined
  // size.
  const uint64_t lineSize = sizeof(INFORM_REPORT_CALC_ONECOMP) + (method == 2 ? sizeof(INFORM_REPORT_CALC_59_ONECOMP) : 0);
  // Method 7 carries kParamPairsMax Param/ParamKCAL pairs; every other method carries exactly one.
  const int pairs = method == 7 ? kParamPairsMax : 1;
  const uint64_t pairSize = sizeof(INFORM_REPORT_PARAM) + sizeof(INFORM_REPORT_PARAM_KCAL);
  // This check counts all announced lines, including those that will be skipped, plus every pair,
  // so the loops below never read past the end.
  if (!c.Has(count * lineSize + static_cast<uint64_t>(pairs) * pairSize)) return RequestStatus::ShortPayload;
  const int kept = static_cast<int>(std::min<uint64_t>(count, kReportMaxLines));
  for (int i = 0; i < kept; ++i) {
    c.Take(CalcDataOneComp[i]);
    if (method == 2) c.Take(CalcDataOneComp_59[i]);
  }
  c.Skip((count - static_cast<uint64_t>(kept)) * lineSize);
  CalcData.iCountComp = kept;
  for (int p = 0; p < pairs; ++p) {
    c.Take(Param[p]);
    c.Take(ParamKCAL[p]);
  }
  // The sum block is optional. When its bytes are missing, the result is still Ready and this call
  // does not set SummaDataRead.
  if (method == 7 && c.Has(sizeof SummaData)) {
    c.Take(SummaData);
    SummaDataRead = true;
  }
  return RequestStatus::Ready;
}

}  // namespace

// std::from_chars does not accept a leading '+', so it is stripped here by hand. A lone "+" and
// "+-5" are refused, so a sign cannot slip in twice.
int32_t ParamToHandle(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t start = text[0] == '+' ? 1 : 0;
  if (start == 1 && (text.size() == 1 || text[1] == '-')) return 0;
  int32_t value = 0;
  auto [p, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  // Out of int32 range, no digits and trailing text all give 0. For example, "12a" gives 0, "+42"
  // gives 42, and "-7" gives -7, which Open then refuses.
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  return value;
}

RequestStatus ReadPayload(uint8_t kind, uint8_t method, const uint8_t* data, std::size_t size) {
  Cursor c(data, size);
  // Kinds not listed in the switch fall out of it to UnknownKind.
  switch (static_cast<TReportKind>(kind)) {
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT: return ReadCalc(c, method);
    case TReportKind::rk_GRAD: return ReadLines(c, GradData, GradDataOneComp, kReportMaxLines);
    case TReportKind::rk_ACCURACY: return ReadLines(c, AccuracyData, AccuracyDataOneComp, kReportMaxLines);
    case TReportKind::rk_CONTROL:
      // Method 8 sends control lines in the _76 layout; the header and the cap are the same for
      // both layouts.
      return method == 8 ? ReadLines(c, ControlData, ControlDataOneComp_76, kAcceptabilityMaxLines)
                         : ReadLines(c, ControlData, ControlDataOneComp, kAcceptabilityMaxLines);
    case TReportKind::rk_FIRSTGRAD: return ReadLines(c, FirstGradData, FirstGradDataOneComp, kReportMaxLines);
    case TReportKind::rk_STABGRAD: return ReadLines(c, StabGradData, StabGradDataOneComp, kReportMaxLines);
    case TReportKind::rk_LIBRARY:
      // Library and archive payloads are one fixed block with no lines; any bytes after it are
      // ignored.
      if (!c.Has(sizeof LibraryData)) return RequestStatus::ShortPayload;
      c.Take(LibraryData);
      return RequestStatus::Ready;
    case TReportKind::rk_ARCHIVE:
      if (!c.Has(sizeof ArchiveData)) return RequestStatus::ShortPayload;
      c.Take(ArchiveData);
      return RequestStatus::Ready;
  }
  return RequestStatus::UnknownKind;
}

RequestStatus ReadRequest(const uint8_t* data, std::size_t size) {
  // The header is copied into the global PrintRequest before the checks, so it is filled even
  // after WrongVersion or UnknownKind.
  if (size < sizeof PrintRequest) return RequestStatus::ShortRequest;
  std::memcpy(&PrintRequest, data, sizeof PrintRequest);
  // The version check comes first, so a request from an incompatible program reports WrongVersion
  // rather than UnknownKind.
  if (PrintRequest.bVersion != kPrintRequestVersion) return RequestStatus::WrongVersion;
  if (!IsKnownReportKind(PrintRequest.bReportKind)) return RequestStatus::UnknownKind;
  return ReadPayload(PrintRequest.bReportKind, PrintRequest.bMethod, data + sizeof PrintRequest,
                     size - sizeof PrintRequest);
}

// Reads the header that ReadRequest left in PrintRequest, so the answer means something only after
// that copy was made.
bool RequestIsUnattended() {
  return PrintRequest.bHidden != 0 || PrintRequest.bReportKind == static_cast<uint8_t>(TReportKind::rk_ARCHIVE);
}

RequestStatus HandoverSession::Open(std::string_view argument) {
  // The buffers are cleared first, so any early return leaves empty buffers rather than the
  // previous request.
  ClearReceiveBuffers();
  // "<handle>" or "<handle>-<eight letters or digits>": the suffix that the
  // main program's object names carry when a plain name was taken.
  std::string_view suffix;
  // Searching from index 1 keeps a leading '-' as part of the number, so "-5" is not split and is
  // refused as a handle below.
  const auto dash = argument.find('-', 1);
  if (dash != std::string_view::npos) {
    // The suffix keeps its dash: "123-AB12CD34" gives handle text "123" and suffix "-AB12CD34".
    suffix = argument.substr(dash);
    argument = argument.substr(0, dash);
    if (!IsObjectNameSuffix(suffix)) return RequestStatus::NoHandle;
  }
  const int32_t handle = ParamToHandle(argument);
  if (handle <= 0) return RequestStatus::NoHandle;
  // Both values are set before the first OpenMappedFile call.
  worker_.MainHandle = static_cast<uint32_t>(handle);
  worker_.NameSuffix = std::string(suffix);
  if (!worker_.OpenMappedFile(K::mmf_CONFIG))
    return RequestStatus::NoConfig;
  // The flag is set as soon as the configuration opens, so Acknowledge still hands it back when a
  // later step fails.
  configOpened_ = true;
  if (!worker_.OpenMappedFile(K::mmf_PRINTER_DATA))
    return RequestStatus::MissingObject;
  // The record is copied now, before the next OpenMappedFile, because the request below is read
  // from the same MemStream. A record shorter than PrinterData fills only its front.
  std::memcpy(&PrinterData, worker_.MemStream.Memory(), std::min(worker_.MemStream.Size(), sizeof PrinterData));
  if (!worker_.OpenMappedFile(K::mmf_PROTOCOL))
    return RequestStatus::MissingObject;
  return ReadRequest(worker_.MemStream.Memory(), worker_.MemStream.Size());
}

void HandoverSession::Acknowledge() {
  // Without a configuration there is nothing to hand back, and the acknowledged flag makes a
  // second call do nothing.
  if (!configOpened_ || acknowledged_) return;
  worker_.WriteConfig();
  acknowledged_ = true;
}

std::string RequestStatusText(RequestStatus status) {
  switch (status) {
    case RequestStatus::NoHandle: return "неверный аргумент: ожидается номер главной программы";
    case RequestStatus::NoConfig: return "нет данных главной программы для печати";
    case RequestStatus::MissingObject: return "не удалось открыть данные запроса на печать";
    case RequestStatus::ShortRequest: return "запрос на печать короче своего заголовка";
    case RequestStatus::WrongVersion:
      return "Версии программы и модуля печати несовместимы. Обновите модуль печати!";
    case RequestStatus::UnknownKind: return "неизвестный вид отчета; ничего не напечатано";
    case RequestStatus::ShortPayload: return "данные отчета короче, чем указано в заголовке; ничего не напечатано";
    // Ready gives an empty string, as does any value outside the switch.
    case RequestStatus::Ready: return {};
  }
  return {};
}

}  // namespace vestra
