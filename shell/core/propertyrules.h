// What the settings dialog decides without widgets: its page tree and the
// controls each measurement method shows, the rounding boxes, the key filters
// of its numeric fields, the passport type lists, the file-name rules of its
// file choices and the checks of its pages. Texts are UTF-8.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vestra {

// Pages of the settings dialog in their designed order.
enum PropertyPage : int {
  kPageGeneral = 0,
  kPageCalc = 1,
  kPageGrad = 2,
  kPageAccuracy = 3,
  kPageControl = 4,
  kPageStabGrad = 5,
  kPageArch = 6,
  kPagePasport = 7,
  kPageProtect = 8,
};
constexpr int kPropertyPageCount = 9;

struct PropertyNode {
  int page = kPageGeneral;
  std::string caption;
};

// The tree of pages for `method`. `picked`: laid out after the operator
// picked the method in the dialog (method 7 then names its passport node
// "Паспорт анализа"), not at opening.
std::vector<PropertyNode> PropertyNodes(int method, bool picked);
// The caption that page `page` shows above its controls for `method`.
std::string PropertyPageCaption(int page, int method, bool picked);

// Controls that depend on the method.
struct PropertyControls {
  bool gradFile = false;        // the calibration standard sample box
  bool firstGradFiles = false;  // the two standard samples of primary calibration
  bool control2File = false;    // the acceptability verification mixture
  bool coef = false;            // "Использовать коэф-т 0,84"
  bool inO2 = false;            // "Вариант с кислородом"
  bool temperatures = false;    // the reference temperature group
  bool reportBoxes = false;     // the five report tables of the calculation page
  bool idealGas = false;        // "Данные идеального газа" enabled
  bool labQuality = false;      // "Показатель качества"
  bool digitNoGost = false;     // "Отключить округление по ГОСТ, МИ" enabled
};
PropertyControls PropertyControlsFor(int method);

// The text of the components-table box of the calculation page.
std::string CompZuvText(int method);

// The five "Округлять данные до" boxes: whether they are enabled and checked
// by the standard-rounding switch, or nullopt when each keeps its own state.
struct RoundingBoxes {
  bool enabled = false;
  bool checked = false;
};
RoundingBoxes RoundingBoxesFor(bool digitNoGost, int method);

// The five report boxes of the calculation page, in the order
// "Таблица исходных данных", the components table, "Таблица компонентов
// ГОСТ 31369", "Данные идеального газа", "Параметры газа в ккал/м3".
constexpr int kReportBoxCount = 5;
constexpr int kReportBoxIdealGas = 3;
struct ReportBoxes {
  std::array<bool, kReportBoxCount> checked{};
  // What a box showed before a method's layout cleared it; it is put back
  // when a method that offers the box is laid out again.
  std::array<std::optional<bool>, kReportBoxCount> held{};
};
// The boxes after the dialog is laid out for `method` (`picked`: the
// operator picked it, else the dialog opens with it). Method 9 picked clears
// all five; method 8 clears ideal gas, at opening too; a method that offers
// a cleared box again puts back what it showed before.
ReportBoxes ReportBoxesForMethod(ReportBoxes boxes, int method, bool picked);

// Key filters. A key is a character (8 = Backspace). `ctrl` held lets every
// key pass. The result is the key that passes (a separator key becomes ","),
// or nullopt when the key is dropped with the input-error signal.
std::optional<char> FilterDayKey(char key, bool ctrl);
// A decimal field: digits, Backspace and one "," (typed as "," or "."), which
// may not be the first character. `text` is the field's text, `cursor` where
// the key goes in; `selected` the count of selected characters there (they
// are replaced by the key).
std::optional<char> FilterDecimalKey(const std::string& text, int cursor, int selected, char key, bool ctrl);
// The passport value cells: as a decimal field, but a separator may open the
// text.
std::optional<char> FilterPasportKey(const std::string& text, int cursor, int selected, char key, bool ctrl);
// A day count or quality index after a change: blanks around it removed, an
// empty text becomes "0".
std::string TidyNumberField(const std::string& text);

// Passport types by method, the index shown for a stored index, and the page
// layout of the passport page.
std::vector<std::string> PasportTypeItems(int method);
int PasportShownIndex(int method, int stored);
struct PasportLayout {
  bool list4 = false;       // the four-row value list
  bool list76 = false;      // the two-row value list (laboratory temperature, pressure)
  bool mainMan = false;     // "Зав.лабораторией"
  bool texts = false;       // the title and address texts
  bool sampleLabels = false;  // labels "Отбор проб произведен" / "Организация, проводившая анализ газа"
};
PasportLayout PasportLayoutFor(int method, int typeIndex);

// File names of the file choices.
// True when `path` is absolute and has a folder, a file name and an
// extension (a lone "." counts), and the file name (without folder and extension) holds none of
// / : * . ? < > | " \ and does not end with a blank.
bool IsValidFileName(const std::string& path);
// A chosen protocol title or end file: ".rtf" appended when the name holds no
// ".rtf" in any letter case.
std::string WithRtfExtension(const std::string& name);
// A chosen gas mixture: ".grd" appended unless the name ends in ".grd" in any
// letter case.
std::string WithGrdExtension(const std::string& name);
// The name check of a file dialog's OK: the name with "." + `extension`
// appended when it holds no such text in any letter case (a lone "." for an
// empty extension).
std::string DialogCheckedName(const std::string& name, const std::string& extension);
// The file name of a path (after the last "/" or "\").
std::string PathFileName(const std::string& path);

// The gas-mixture preview of the mixture choice.
// The name of concentration unit `index`; empty outside the unit table.
std::string MixtureUnitName(int index);
// Whether the preview looks at a selected name: one ending in ".grd" in any
// letter case (the rule of the chosen name's extension).
bool IsMixtureFileName(const std::string& name);
// What a mixture file's header gives the preview: name, component count,
// unit and comment (UTF-8).
struct MixturePassport {
  std::string name;
  int count = 0;
  std::string unit;
  std::string comment;
};
enum class MixtureHeaderRead {
  Unread,    // no such file, not a mixture name, or not readable: nothing shown
  Short,     // fewer than 596 bytes: "Ошибка открытия файла"
  Foreign,   // format level below 10 or another writer: the panel stays as it was
  Passport,  // `out` holds what the panel shows
};
// Reads the first 596 bytes of `path`, opening it read-only; its permissions
// are never changed. Each text is read no further than its own field.
MixtureHeaderRead ReadMixturePassport(const std::string& path, MixturePassport& out);

// The numbers of the dialog as typed, and what the checks need besides.
struct PropertyInput {
  int method = 0;                 // the method chosen in the dialog
  std::string journalKeep = "60";
  bool begProt = false, endProt = false;
  std::string fileBeg, fileEnd;   // full paths (empty: none chosen)
  bool mixFileOn = false;
  std::string mixFile, mix1File, mix2File, stabMixFile;
  bool archAuto = false;
  std::string archKeep = "60";
  bool archPeriod = false;
  long periodBegDay = 0, periodEndDay = 0;  // whole day numbers
  std::string labQuality = "0";
  std::string pasport[4] = {"2", "21,2", "0,2", "101"};
  std::string pasport76[2] = {"21,2", "101"};
};

// A failed check: the page and control (object name) to show, the message,
// and a correction for that control's text (empty: none).
struct PropertyFault {
  int page = kPageGeneral;
  std::string control;
  std::string message;
  std::string correction;
};

// The checks of one page, in their order, stopping at the first failure.
// `leaving`: the page is being left through the tree (else: OK).
std::optional<PropertyFault> CheckPropertyPage(int page, const PropertyInput& in, bool leaving);

// The numbers that OK stores, parsed all at once.
struct PropertyNumbers {
  int journalKeep = 0;
  int archKeep = 0;
  double labQuality = 0;
  double pasport[4] = {};
  double pasport76[2] = {};
};
// Parses every number of the dialog; the first bad one is returned as a fault
// ("Неверное числовое значение") with its page and control.
std::optional<PropertyFault> ParsePropertyNumbers(const PropertyInput& in, PropertyNumbers& out);

}  // namespace vestra
