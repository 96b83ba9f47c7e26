/*
 * Implements the settings dialog's rules without widgets, as plain functions of the method number
 * and the typed texts. Page trees and captions come from NodePages plus renames that depend on the
 * method. The control set from PropertyControlsFor also drives ReportBoxesForMethod and the
 * calibration page check. The key filters share one helper that differs only in whether a
 * separator may open the text. CheckPropertyPage validates one page at a time, and
 * ParsePropertyNumbers reuses its day-count checks before converting every number, so the dialog
 * gets either a single fault or a complete PropertyNumbers.
 */
#include "shell/core/propertyrules.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "calclib/core/numtext.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/mixfile.h"
#include "common/regularfile.h"
#include "shell/core/inputkeys.h"
#include "shell/core/windowtexts.h"

namespace vestra {
namespace {

// Upper bounds of the day counts checked by CheckPropertyPage. Each bound also becomes the
// correction text of its fault.
constexpr int kMaxJournalDays = 1000;
constexpr int kMaxArchDays = 300;
constexpr long kMaxPeriodDays = 90;

// Indexed by PropertyPage. The calculation page's entry stays empty because PropertyPageCaption
// takes that caption from MethodCalcTitle instead.
const char* const kDesignedCaptions[kPropertyPageCount] = {
    "Общие настройки",
    "",
    "Контроль градуировки",
    "Контроль качества измерений",
    "Контроль приемлимости измерений",
    "Контроль стабильности",
    "Архивы",
    "Паспорт качества",
    "Защита программы",
};

// Methods 3 to 5 get the two-mixture primary calibration checks and their own captions for the
// accuracy and control pages.
bool NaturalGasControls(int method) { return method >= 3 && method <= 5; }

bool In(int method, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), method) != set.end();
}

// The default layout holds every page except the stability page. Method 2 drops the accuracy and
// passport pages, method 7 drops the control page, and method 9 replaces the archive and passport
// pages with the stability page.
std::vector<int> NodePages(int method) {
  switch (method) {
    case 2: return {kPageGeneral, kPageCalc, kPageGrad, kPageControl, kPageArch, kPageProtect};
    case 3:
    case 4:
    case 5: return {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageArch, kPageProtect};
    case 7: return {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageArch, kPagePasport, kPageProtect};
    case 9: return {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageStabGrad, kPageProtect};
    default:
      return {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageArch, kPagePasport, kPageProtect};
  }
}

// Only spaces and tabs are stripped, and an all-blank text becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The whole trimmed text must be consumed, so "12a" or "1 2" fails and the caller reports it.
bool ParseWhole(const std::string& text, int& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// An empty or all-blank text is a failure here, not zero.
bool ParseDecimal(const std::string& text, double& value) {
  const std::string t = Trim(text);
  return !t.empty() && ParseNumberText(t, value);
}

// A passport value prints with five significant digits in plain decimal
// form; a value that would print in exponent form (from 99999.5 up, or
// nearer to zero than 0.00001) does not fit the passport.
bool ParsePasportValue(const std::string& text, double& value) {
  if (!ParseDecimal(text, value) || !std::isfinite(value)) return false;
  const double magnitude = std::fabs(value);
  // Example: 99999.4 and 0 pass, while 99999.5 and 0.000009 fail.
  return magnitude < 99999.5 && (magnitude == 0 || magnitude >= 0.00001);
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

// Whether `text` holds `part`, letters compared without regard to case (as
// the file names of the title, end and mixture files are).
bool ContainsNoCase(const std::string& text, const std::string& part) {
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

PropertyFault Fault(int page, const char* control, const std::string& message, const std::string& correction = {}) {
  return PropertyFault{page, control, message, correction};
}

}  // namespace

// A page outside 0 to 8 gets an empty caption. Method 9 gets its own accuracy caption only at
// opening; once picked, it keeps the designed caption.
std::string PropertyPageCaption(int page, int method, bool picked) {
  if (page < 0 || page >= kPropertyPageCount) return {};
  if (page == kPageCalc) return MethodCalcTitle(method);
  if (NaturalGasControls(method)) {
    if (page == kPageAccuracy) return "Контроль правильности измерений";
    if (page == kPageControl) return "Контроль первичной градуировки";
  }
  if (method == 9 && !picked && page == kPageAccuracy) return "Контроль точности измерений";
  return kDesignedCaptions[page];
}

std::vector<PropertyNode> PropertyNodes(int method, bool picked) {
  std::vector<PropertyNode> nodes;
  for (int page : NodePages(method)) {
    std::string caption = PropertyPageCaption(page, method, picked);
    // The tree node of method 9's accuracy page always carries this caption, picked or not, unlike
    // the caption shown on the page itself.
    if (method == 9 && page == kPageAccuracy) caption = "Контроль точности измерений";
    if (method == 7 && picked && page == kPagePasport) caption = "Паспорт анализа";
    nodes.push_back({page, caption});
  }
  return nodes;
}

PropertyControls PropertyControlsFor(int method) {
  PropertyControls c;
  c.gradFile = In(method, {2, 3, 4, 5});
  c.firstGradFiles = NaturalGasControls(method);
  c.control2File = method == 8;
  c.coef = In(method, {0, 1, 6, 8});
  c.inO2 = method == 3;
  c.temperatures = method != 8 && method != 9;
  c.reportBoxes = method != 9;
  c.idealGas = method != 8 && method != 9;
  c.labQuality = method == 9;
  c.digitNoGost = method != 9;
  return c;
}

std::string CompZuvText(int method) {
  switch (method) {
    case 0: return "Таблица компонентов МИ 01.11.30";
    case 1: return "Таблица компонентов МИ 01.11.36";
    case 3: return "Таблица компонентов М-МВИ-268-13";
    case 4: return "Таблица компонентов М-МВИ-269-13";
    case 5: return "Таблица компонентов МИ-268-16";
    case 6: return "Таблица компонентов МИ 01.11.63";
    case 8: return "Таблица компонентов МИ 01.11.76";
    default: return "Таблица компонентов";
  }
}

RoundingBoxes RoundingBoxesFor(bool digitNoGost, int method) {
  // Both flags are false only when standard rounding is off for a method other than 9; in every
  // other case both are true.
  if (!digitNoGost && method != 9) return {false, false};
  return {true, true};
}

ReportBoxes ReportBoxesForMethod(ReportBoxes boxes, int method, bool picked) {
  const PropertyControls c = PropertyControlsFor(method);
  for (int i = 0; i < kReportBoxCount; ++i) {
    const auto b = static_cast<std::size_t>(i);
    // Hidden boxes are cleared only when the method is picked: opening with
    // method 9 and OK keep what is stored.
    const bool cleared = c.reportBoxes ? (i == kReportBoxIdealGas && !c.idealGas) : picked;
    if (cleared) {
      // A box that is already held keeps its first held state, so clearing it twice in a row does
      // not overwrite that state with false.
      if (!boxes.held[b]) boxes.held[b] = boxes.checked[b];
      boxes.checked[b] = false;
    } else if (boxes.held[b] && c.reportBoxes) {
      boxes.checked[b] = *boxes.held[b];
      boxes.held[b].reset();
    }
  }
  return boxes;
}

std::optional<char> FilterDayKey(char key, bool ctrl) {
  if (ctrl || DigitKeys.Contains(key)) return key;
  return std::nullopt;
}

namespace {

std::optional<char> FilterSeparatedKey(const std::string& text, int cursor, int selected, char key, bool ctrl,
                                       bool firstAllowed) {
  // With ctrl held, the key passes unchanged, before any separator mapping.
  if (ctrl) return key;
  if (SeparatorKeys.Contains(key)) key = ',';
  if (!DecimalKeys.Contains(key)) return std::nullopt;
  if (key != ',') return key;
  const std::size_t from = static_cast<std::size_t>(std::clamp(cursor, 0, static_cast<int>(text.size())));
  // The cursor and selection are clamped to the text, and the check below looks at the text as it
  // would be with the selection replaced. Example: "12,5" with cursor 2 and one character selected
  // leaves "125", so a new "," passes.
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(selected, 0)), text.size() - from);
  const std::string rest = text.substr(0, from) + text.substr(from + count);
  if (rest.find_first_of(",.") != std::string::npos) return std::nullopt;
  // A separator at position 0 is dropped for decimal fields but kept for passport cells.
  if (!firstAllowed && from == 0) return std::nullopt;
  return key;
}

}  // namespace

std::optional<char> FilterDecimalKey(const std::string& text, int cursor, int selected, char key, bool ctrl) {
  return FilterSeparatedKey(text, cursor, selected, key, ctrl, false);
}

std::optional<char> FilterPasportKey(const std::string& text, int cursor, int selected, char key, bool ctrl) {
  return FilterSeparatedKey(text, cursor, selected, key, ctrl, true);
}

std::string TidyNumberField(const std::string& text) {
  std::string t = Trim(text);
  return t.empty() ? std::string("0") : t;
}

std::vector<std::string> PasportTypeItems(int method) {
  if (method == 7) return {"Паспорт 1", "Паспорт 2", "Паспорт 1,2"};
  if (method == 8) return {"Паспорт 1"};
  return {"Паспорт 1", "Паспорт 2", "Паспорт 3", "Паспорт 4", "Паспорт 5", "Паспорт 6"};
}

// Method 8 offers only one type and always shows it. For other methods, an index outside the list
// falls back to the first type.
int PasportShownIndex(int method, int stored) {
  if (method == 8) return 0;
  const int count = static_cast<int>(PasportTypeItems(method).size());
  return stored < 0 || stored >= count ? 0 : stored;
}

// Method 7 shows none of these parts, and method 8 shows only the two-row list and the head. For
// other methods, the first type shows the head and texts; later types add the sample labels and
// one value list, which is the two-row list only for the sixth type of methods 1 and 6.
PasportLayout PasportLayoutFor(int method, int typeIndex) {
  PasportLayout l;
  if (method == 7) return l;
  if (method == 8) {
    l.list76 = true;
    l.mainMan = true;
    return l;
  }
  l.mainMan = true;
  l.texts = true;
  if (typeIndex == 0) return l;
  l.sampleLabels = true;
  if ((method == 1 || method == 6) && typeIndex == 5) l.list76 = true;
  else l.list4 = true;
  return l;
}

std::string PathFileName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsValidFileName(const std::string& path) {
  // Relative paths always fail.
  if (path.empty() || path[0] != '/') return false;
  // A "\" is a character of the file name here, and a forbidden one.
  const auto slash = path.rfind('/');
  const std::string folder = path.substr(0, slash);
  const std::string file = path.substr(slash + 1);
  const auto dot = file.rfind('.');
  // A lone "." counts as an extension: the gas mixture dialog's name check
  // appends one to a name typed without extension.
  if (dot == std::string::npos || folder.empty()) return false;
  // Example: "/a.txt" fails because its folder is empty, "/x/.txt" fails because its base is
  // empty, "/x/a.b.rtf" fails because the base "a.b" holds a dot, and "/x/report.rtf" passes.
  const std::string base = file.substr(0, dot);
  if (base.empty() || base.back() == ' ') return false;
  return base.find_first_of("/:*.?<>|\"\\") == std::string::npos;
}

std::string WithRtfExtension(const std::string& name) {
  // Unlike WithGrdExtension, this looks for ".rtf" anywhere in the name, so "a.rtf.bak" stays as
  // it is.
  return ContainsNoCase(name, ".rtf") ? name : name + ".rtf";
}

std::string WithGrdExtension(const std::string& name) {
  return EndsWithNoCase(name, ".grd") ? name : name + ".grd";
}

std::string MixtureUnitName(int index) {
  static const char* const kUnits[kMixUnitCount] = {
      "мкг/мл", "мг/мл",  "мг/л",     "мг/м3",     "мг/кг", "г/100м3", "г",      "мл",      "% об.",
      "% мас.", "% об.", "% мас.", "ppm об.", "ppm мас.", "г/л",    "% мол.", "ppm мол."};
  // An index outside the table, such as an out-of-range unit byte of a mixture header, gives an
  // empty text.
  return index >= 0 && index < kMixUnitCount ? kUnits[index] : std::string();
}

bool IsMixtureFileName(const std::string& name) { return EndsWithNoCase(name, ".grd"); }

MixtureHeaderRead ReadMixturePassport(const std::string& path, MixturePassport& out) {
  if (!IsMixtureFileName(path)) return MixtureHeaderRead::Unread;
  // Opened without blocking, so that a FIFO under a mixture's name cannot
  // hold the settings dialog.
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return MixtureHeaderRead::Unread;
  MIX_FILE_HEADER h{};
  auto* p = reinterpret_cast<char*>(&h);
  std::size_t got = 0;
  // read may return fewer bytes than asked, so this loops until the header is full, the file ends
  // or an error occurs.
  while (got < sizeof h) {
    const ssize_t r = ::read(fd, p + got, sizeof h - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (got < sizeof h) return MixtureHeaderRead::Short;
  // The writer's text runs from its field up to the mixture name at most.
  const std::string signature = FieldText(p + offsetof(MIX_FILE_HEADER, szSignature),
                                               offsetof(MIX_FILE_HEADER, szMixName) - offsetof(MIX_FILE_HEADER, szSignature));
  // A format level below 10, or a signature field without the expected writer text, marks the file
  // as another writer's.
  if (h.bVersion < 10 || signature.find("Corvanix V") == std::string::npos) return MixtureHeaderRead::Foreign;
  out.name = Cp1251ToUtf8(FieldText(h.szMixName, sizeof h.szMixName));
  out.comment = Cp1251ToUtf8(FieldText(h.szComment, sizeof h.szComment));
  out.count = h.iMixCount;
  out.unit = MixtureUnitName(h.bUnit);
  return MixtureHeaderRead::Passport;
}

std::string DialogCheckedName(const std::string& name, const std::string& extension) {
  const std::string tail = "." + extension;
  // With an empty extension the tail is a lone ".", so any name that already holds a dot stays
  // unchanged.
  return ContainsNoCase(name, tail) ? name : name + tail;
}

std::optional<PropertyFault> CheckPropertyPage(int page, const PropertyInput& in, bool leaving) {
  constexpr const char* kNoMix = "Не задана поверочная газовая смесь";
  constexpr const char* kTooManyDays = "Превышение максимально допустимого количества дней";
  int days = 0;
  switch (page) {
    case kPageGeneral:
      // A day count that does not parse passes here; ParsePropertyNumbers later reports it as a
      // bad number.
      if (ParseWhole(in.journalKeep, days) && days > kMaxJournalDays)
        return Fault(page, "Edit_JournalKeep", kTooManyDays, std::to_string(kMaxJournalDays));
      if (in.begProt && in.fileBeg.empty())
        return Fault(page, "CheckBox_BegProt", "Не задан файл для заголовка протокола");
      if (in.endProt && in.fileEnd.empty())
        return Fault(page, "CheckBox_EndProt", "Не задан файл для окончания протокола");
      break;
    case kPageGrad:
      // The sample's box is checked only where the method shows it.
      if (PropertyControlsFor(in.method).gradFile && in.mixFileOn && in.mixFile.empty())
        return Fault(page, "Edit_Mix", kNoMix);
      break;
    case kPageControl:
      // The two-mixture checks run only on OK, and only for methods 3 to 5.
      if (leaving || !NaturalGasControls(in.method)) break;
      if (in.mix1File.empty()) return Fault(page, "Edit_Mix1", std::string(kNoMix) + " 1");
      if (in.mix2File.empty()) return Fault(page, "Edit_Mix2", std::string(kNoMix) + " 2");
      // Mixtures are compared by file name alone, so equal names in different folders count as the
      // same mixture.
      if (PathFileName(in.mix1File) == PathFileName(in.mix2File))
        return Fault(page, "Edit_Mix2", "Заданы одинаковые поверочные газовые смеси");
      break;
    case kPageStabGrad:
      if (in.stabMixFile.empty()) return Fault(page, "Edit_StabMix", kNoMix);
      break;
    case kPageArch:
      // The archive day bound applies only when automatic archiving is on.
      if (in.archAuto && ParseWhole(in.archKeep, days) && days > kMaxArchDays)
        return Fault(page, "Edit_ArchKeep", kTooManyDays, std::to_string(kMaxArchDays));
      if (in.archPeriod) {
        // Leaving through the tree needs the first day strictly before the last, while OK also
        // accepts a single-day range.
        const bool wrong = leaving ? in.periodBegDay >= in.periodEndDay : in.periodBegDay > in.periodEndDay;
        if (wrong) return Fault(page, "DatePickerEnd", "Неверно задан диапазон дат", "begin");
        // Example: days 100 to 191 span 91 days and fail, while 100 to 190 pass.
        if (in.periodEndDay - in.periodBegDay > kMaxPeriodDays)
          return Fault(page, "DatePickerEnd", "Диапазон времени периодического архива ограничен " +
                                                  std::to_string(kMaxPeriodDays) + " днями");
      }
      break;
    default: break;
  }
  return std::nullopt;
}

std::optional<PropertyFault> ParsePropertyNumbers(const PropertyInput& in, PropertyNumbers& out) {
  constexpr const char* kBadNumber = "Неверное числовое значение";
  // The day-bound faults come first, so a count that is too large is reported with its correction
  // rather than as a number fault. Any other faults of these two pages are ignored here.
  if (auto f = CheckPropertyPage(kPageGeneral, in, false); f && f->control == "Edit_JournalKeep") return f;
  if (auto f = CheckPropertyPage(kPageArch, in, false); f && f->control == "Edit_ArchKeep") return f;
  if (!ParseWhole(in.journalKeep, out.journalKeep)) return Fault(kPageGeneral, "Edit_JournalKeep", kBadNumber);
  if (!ParseWhole(in.archKeep, out.archKeep)) return Fault(kPageArch, "Edit_ArchKeep", kBadNumber);
  if (!ParseDecimal(in.labQuality, out.labQuality)) return Fault(kPageAccuracy, "Edit_Lab", kBadNumber);
  for (int i = 0; i < 4; ++i)
    if (!ParsePasportValue(in.pasport[i], out.pasport[i])) return Fault(kPagePasport, "ValueList_Pasport", kBadNumber);
  for (int i = 0; i < 2; ++i)
    if (!ParsePasportValue(in.pasport76[i], out.pasport76[i]))
      return Fault(kPagePasport, "ValueList_Pasport76", kBadNumber);
  return std::nullopt;
}

}  // namespace vestra
