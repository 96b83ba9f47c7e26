/*
 * Lists system printers and turns the chosen or default one into an INFORM_PRINTER_DATA record.
 * The list comes from a source set by SetSystemPrinterSource, or else from libcups, which is
 * loaded at run time. CupsPrinters reads each destination's media, orientation, sides and copies,
 * and SystemPrinters sorts the result by name. AskSystemPrinters and AskSystemPrinterPresence run
 * those queries on another thread when one can be started. BuildPrinterRecord matches a
 * PrinterChoice by name or falls back to the default printer, mapping media names to paper codes
 * through PaperFromMedia.
 */
#include "printers/printers.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace vestra {
namespace {

// A non-null source replaces the CUPS query in both SystemPrinters and SystemPrinterPresent.
SystemPrinterSource g_source = nullptr;

// libcups is opened only when the printer list is asked for, so a run that
// prints nothing (most automatic runs) does not load it and its many
// dependencies.
struct Cups {
  decltype(&cupsGetDests2) getDests = nullptr;
  decltype(&cupsFreeDests) freeDests = nullptr;
  decltype(&cupsGetOption) getOption = nullptr;
  decltype(&cupsCopyDestInfo) copyDestInfo = nullptr;
  decltype(&cupsGetDestMediaDefault) getDestMediaDefault = nullptr;
  decltype(&cupsFreeDestInfo) freeDestInfo = nullptr;
  // A table with any symbol missing counts as no CUPS at all, so callers test only this.
  bool Ok() const { return getDests && freeDests && getOption && copyDestInfo && getDestMediaDefault && freeDestInfo; }
};

template <typename F>
void Bind(void* lib, const char* name, F& fn) {
  // A symbol that dlsym cannot find leaves the pointer null, which Ok then reports.
  fn = reinterpret_cast<F>(::dlsym(lib, name));
}

const Cups& CupsLibrary() {
  // Resolved once per run on first use; a failed dlopen leaves an all-null table for every later
  // call. The handle is never closed, so the bound pointers stay valid.
  static const Cups cups = [] {
    Cups c;
    void* lib = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return c;
    Bind(lib, "cupsGetDests2", c.getDests);
    Bind(lib, "cupsFreeDests", c.freeDests);
    Bind(lib, "cupsGetOption", c.getOption);
    Bind(lib, "cupsCopyDestInfo", c.copyDestInfo);
    Bind(lib, "cupsGetDestMediaDefault", c.getDestMediaDefault);
    Bind(lib, "cupsFreeDestInfo", c.freeDestInfo);
    return c;
  }();
  return cups;
}

int IntOption(const char* text) {
  if (text == nullptr) return 0;
  int v = 0;
  // Out-of-range or non-numeric text gives 0, and leading digits are taken alone, so "12abc" gives
  // 12.
  auto [p, ec] = std::from_chars(text, text + std::strlen(text), v);
  return ec == std::errc() ? v : 0;
}

std::string Option(const cups_dest_t& dest, const char* name) {
  // Only reached through CupsPrinters, after Ok has been checked.
  const char* v = CupsLibrary().getOption(name, dest.num_options, dest.options);
  return v != nullptr ? v : "";
}

// The destination's default paper when the job defaults do not name one.
std::string DefaultMedia(cups_dest_t* dest) {
  const Cups& cups = CupsLibrary();
  cups_dinfo_t* info = cups.copyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (info == nullptr) return {};
  cups_size_t size{};
  std::string media;
  // A non-zero return means success; with no media default or no dest info the result is empty.
  if (cups.getDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) != 0) media = size.media;
  cups.freeDestInfo(info);
  return media;
}

std::vector<SystemPrinter> CupsPrinters() {
  const Cups& cups = CupsLibrary();
  if (!cups.Ok()) return {};  // no CUPS: no printer
  cups_dest_t* dests = nullptr;
  // The list is freed below even when n is 0.
  const int n = cups.getDests(CUPS_HTTP_DEFAULT, &dests);
  std::vector<SystemPrinter> list;
  for (int i = 0; i < n; ++i) {
    cups_dest_t& d = dests[i];
    SystemPrinter p;
    p.name = d.name != nullptr ? d.name : "";
    // An instance makes the name "queue/instance", e.g. "office/draft".
    if (d.instance != nullptr) p.name += std::string("/") + d.instance;
    p.isDefault = d.is_default != 0;
    p.media = Option(d, "media");
    if (p.media.empty()) p.media = DefaultMedia(&d);
    p.orientation = IntOption(Option(d, "orientation-requested").c_str());
    // 4 is the IPP orientation-requested value for landscape, so a "landscape=true" option maps
    // onto it.
    if (p.orientation == 0 && Option(d, "landscape") == "true") p.orientation = 4;
    p.sides = Option(d, "sides");
    p.copies = IntOption(Option(d, "copies").c_str());
    // Destinations without a name are dropped.
    if (!p.name.empty()) list.push_back(std::move(p));
  }
  cups.freeDests(n, dests);
  return list;
}

struct KnownPaper {
  // The IPP self-describing name, then two short aliases; width and length are in tenths of a
  // millimetre (2100 = 210 mm).
  const char* names[3];
  int16_t code, width, length;
};
const KnownPaper kKnownPapers[] = {
    {{"iso_a4_210x297mm", "A4", "a4"}, kDmPaperA4, 2100, 2970},
    {{"iso_a3_297x420mm", "A3", "a3"}, kDmPaperA3, 2970, 4200},
    {{"iso_a5_148x210mm", "A5", "a5"}, kDmPaperA5, 1480, 2100},
    {{"na_letter_8.5x11in", "Letter", "letter"}, kDmPaperLetter, 2159, 2794},
    {{"na_legal_8.5x14in", "Legal", "legal"}, kDmPaperLegal, 2159, 3556},
};

bool ParseDecimal(std::string_view s, double& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number strictly between 0 and 10000.
  return ec == std::errc() && p == s.data() + s.size() && v > 0 && v < 10000;
}

// "<class>_<name>_<w>x<h>mm" or "...in": the dimensions of a media name.
bool DimensionsFromName(std::string_view media, int16_t& width, int16_t& length) {
  // The unit converts to tenths of a millimetre: mm×10, in×254. For example, "na_letter_8.5x11in"
  // becomes 8.5×254 = 2159 and 11×254 = 2794.
  double unit = 0;
  if (media.size() > 2 && media.substr(media.size() - 2) == "mm") unit = 10.0;
  if (media.size() > 2 && media.substr(media.size() - 2) == "in") unit = 254.0;
  if (unit == 0) return false;
  std::string_view body = media.substr(0, media.size() - 2);
  const auto underscore = body.rfind('_');
  // Only the part after the last underscore holds the size, so "iso_a4_210x297mm" gives "210x297";
  // a name without an underscore is used whole.
  if (underscore != std::string_view::npos) body = body.substr(underscore + 1);
  const auto x = body.find('x');
  if (x == std::string_view::npos) return false;
  double w = 0, h = 0;
  if (!ParseDecimal(body.substr(0, x), w) || !ParseDecimal(body.substr(x + 1), h)) return false;
  const double wt = std::round(w * unit), ht = std::round(h * unit);
  // The int16_t record fields cap the result, and large inch values can exceed it.
  if (wt > 32767 || ht > 32767) return false;
  width = static_cast<int16_t>(wt);
  length = static_cast<int16_t>(ht);
  return true;
}

int16_t DuplexOf(const std::string& sides) {
  if (sides == "two-sided-long-edge") return kDmDuplexVertical;
  if (sides == "two-sided-short-edge") return kDmDuplexHorizontal;
  // "one-sided", empty or unknown values all give simplex.
  return kDmDuplexSimplex;
}

}  // namespace

void SetSystemPrinterSource(SystemPrinterSource source) { g_source = source; }

void OrderPrinters(std::vector<SystemPrinter>& printers) {
  // A stable sort keeps printers with equal names in the source's order.
  std::stable_sort(printers.begin(), printers.end(),
                   [](const SystemPrinter& a, const SystemPrinter& b) { return a.name < b.name; });
}

std::vector<SystemPrinter> SystemPrinters() {
  std::vector<SystemPrinter> list = g_source != nullptr ? g_source() : CupsPrinters();
  OrderPrinters(list);
  return list;
}

bool SystemPrinterPresent() {
  if (g_source != nullptr) return !g_source().empty();
  const Cups& cups = CupsLibrary();
  if (!cups.Ok()) return false;  // no CUPS: no printer
  cups_dest_t* dests = nullptr;
  const int n = cups.getDests(CUPS_HTTP_DEFAULT, &dests);
  bool named = false;
  // Stops at the first named destination without reading any options.
  for (int i = 0; i < n && !named; ++i) named = dests[i].name != nullptr && dests[i].name[0] != '\0';
  cups.freeDests(n, dests);
  return named;
}

namespace {

template <typename Question>
auto AskBeside(Question question) {
  try {
    // A thread that cannot be started throws system_error; the deferred fallback then runs the
    // query in the caller on the first get or wait.
    return std::async(std::launch::async, question);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, question);
  }
}

}  // namespace

std::future<std::vector<SystemPrinter>> AskSystemPrinters() { return AskBeside(SystemPrinters); }

std::future<bool> AskSystemPrinterPresence() { return AskBeside(SystemPrinterPresent); }

int32_t CurrentPrinterIndex(const std::vector<SystemPrinter>& printers) {
  // The first printer marked default wins; kPrinterIndexDefault means a non-empty list with none
  // marked.
  if (printers.empty()) return kPrinterIndexNone;
  for (std::size_t i = 0; i < printers.size(); ++i)
    if (printers[i].isDefault) return static_cast<int32_t>(i);
  return kPrinterIndexDefault;
}

bool PaperFromMedia(std::string_view media, PaperSize& paper) {
  for (const auto& k : kKnownPapers) {
    for (const char* n : k.names) {
      if (media == n) {
        paper = {k.code, k.width, k.length};
        return true;
      }
    }
  }
  int16_t w = 0, h = 0;
  // False only when the name is neither known nor carries dimensions.
  if (!DimensionsFromName(media, w, h)) return false;
  for (const auto& k : kKnownPapers) {
    // A tolerance of 2 tenths of a millimetre maps, for example, "custom_x_209.9x297.1mm"
    // (2099×2971) to A4.
    if (std::abs(k.width - w) <= 2 && std::abs(k.length - h) <= 2) {
      paper = {k.code, k.width, k.length};
      return true;
    }
  }
  paper = {kDmPaperUser, w, h};
  return true;
}

namespace {

// The job part of a record: orientation, copies, duplex and (when known) paper.
void FillJob(INFORM_PRINTER_DATA& r, bool landscape, int copies, int16_t duplex, const PaperSize& paper) {
  r.bLandscape = landscape ? 1 : 0;
  r.dwFields = kDmOrientation | kDmCopies | kDmDuplex;
  r.dmOrientation = landscape ? kDmOrientLandscape : kDmOrientPortrait;
  // A missing copies option reads as 0 and becomes 1 here.
  r.dmCopies = static_cast<int16_t>(std::clamp(copies, 1, 9999));
  r.dmDuplex = duplex;
  // A paper code of 0 means unknown paper: its fields stay zero and unflagged, and width and
  // length are flagged only for user sizes.
  if (paper.code != 0) {
    r.dwFields |= kDmPaperSize;
    if (paper.code == kDmPaperUser) r.dwFields |= kDmPaperLength | kDmPaperWidth;
    r.dmPaperSize = paper.code;
    r.dmPaperWidth = paper.width;
    r.dmPaperLength = paper.length;
  }
}

}  // namespace

INFORM_PRINTER_DATA BuildPrinterRecord(const std::vector<SystemPrinter>& printers, uint8_t simplePrint) {
  // No choice given, so the record always comes from the default printer.
  return BuildPrinterRecord(printers, simplePrint, nullptr);
}

INFORM_PRINTER_DATA BuildPrinterRecord(const std::vector<SystemPrinter>& printers, uint8_t simplePrint,
                                       const PrinterChoice* choice) {
  INFORM_PRINTER_DATA r;
  // Every field not set below stays zero, including iPrinterIndex on the early return.
  std::memset(&r, 0, sizeof r);
  r.bSimplePrint = simplePrint;
  if (choice != nullptr) {
    for (std::size_t i = 0; i < printers.size(); ++i) {
      // The first printer whose name matches exactly wins; the choice's paper is passed on
      // unchanged.
      if (printers[i].name != choice->name) continue;
      r.iPrinterIndex = static_cast<int32_t>(i);
      // A duplex value outside simplex..horizontal falls back to simplex.
      const int16_t duplex = choice->duplex >= kDmDuplexSimplex && choice->duplex <= kDmDuplexHorizontal
                                 ? choice->duplex
                                 : kDmDuplexSimplex;
      FillJob(r, choice->landscape, choice->copies, duplex, choice->paper);
      return r;
    }
  }
  r.iPrinterIndex = CurrentPrinterIndex(printers);
  // With no printers the record carries only bSimplePrint.
  if (r.iPrinterIndex < 0) return r;
  const SystemPrinter& p = printers[static_cast<std::size_t>(r.iPrinterIndex)];
  PaperSize paper;
  // An unrecognised media name resets paper to PaperSize{}.
  if (!PaperFromMedia(p.media, paper)) paper = PaperSize{};
  // Orientation 4 or 5 (IPP landscape and reverse landscape) counts as landscape.
  FillJob(r, p.orientation == 4 || p.orientation == 5, p.copies, DuplexOf(p.sides), paper);
  return r;
}

}  // namespace vestra
