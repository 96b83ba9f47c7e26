/*
 * Builds the main window's texts from a method number 0..9 and a tab index. ValidMethod and
 * NaturalGas choose the variant: methods 3..5 take the natural-gas wording, method 9 has its own
 * accuracy wording, and all others take the general one. A method outside 0..9 gives an empty text
 * only where a method designation or gas title is needed. OperationName feeds both journal texts,
 * which stay empty whenever it does.
 */
#include "shell/core/windowtexts.h"

#include "common/methodtexts.h"
#include "engine/shellglobals.h"

namespace vestra {
namespace {

// Indexed directly by method, so it must hold one entry for each method that ValidMethod accepts.
constexpr const char* kGasTitles[10] = {
    "Попутный газ V",  "Попутный газ V",  "Попутный газ V", "Природный газ V",    "Природный газ V",
    "Природный газ V", "Попутный газ V",  "Газ стабилизации V", "Попутный газ V", "Рудничный воздух V"};

bool ValidMethod(int method) { return method >= 0 && method <= 9; }
bool NaturalGas(int method) { return method >= 3 && method <= 5; }

}  // namespace

std::string MethodCalcTitle(int method) {
  // The range check comes before the cast, so MethodDesignationText only ever sees 0..9.
  return ValidMethod(method) ? std::string("Расчет по ") + std::string(MethodDesignationText(static_cast<TMethodType>(method))) : std::string();
}

std::string MethodGasTitle(int method) { return ValidMethod(method) ? kGasTitles[method] : std::string(); }

std::string MainWindowCaption(int method, int instrument, const std::string& tabCaption) {
  // The instrument is 0-based and shown plus one. Method 3 with instrument 0 gives the natural-gas
  // title, the version's first three characters and "прибор № 1"; an invalid method leaves the
  // caption starting with the version.
  return MethodGasTitle(method) + std::string(ProgramVersionText, 3) + ", прибор № " +
         std::to_string(instrument + 1) + " - " + tabCaption;
}

// Any method other than 2, 7 and 9, an invalid one included, shows every tab.
TabVisibility TabsShown(int method) {
  TabVisibility v;
  v.accuracy = method != 2;
  v.control = method != 7;
  v.paramGas = method != 9;
  return v;
}

std::string TabCaption(int tab, int method) {
  switch (tab) {
    case kTabCalc: return MethodCalcTitle(method);
    case kTabGrad: return "Контроль градуировки";
    case kTabAccuracy:
      // Natural gas is tested before method 9, and every other method, valid or not, falls through
      // to the quality wording.
      if (NaturalGas(method)) return "Контроль правильности измерений";
      if (method == 9) return "Контроль точности измерений";
      return "Контроль качества измерений";
    case kTabControl:
      return NaturalGas(method) ? "Контроль первичной градуировки" : "Контроль приемлимости измерений";
    case kTabStabGrad: return "Контроль стабильности";
    case kTabLibData: return "Справочные данные";
  }
  // An unknown tab gives an empty caption; every tab but the calculation one has a caption even
  // for an invalid method.
  return {};
}

std::string ResultPageCaption(int tab, int page, int method) {
  switch (tab) {
    // Any page other than 0 is treated as the gas-parameters page.
    case kTabCalc: return page == 0 ? "Данные расчета" : "Параметры газа";
    case kTabGrad: return "Данные контроля";
    case kTabAccuracy:
      if (NaturalGas(method)) return "Данные правильности измерений";
      if (method == 9) return "Данные точности измерений";
      return "Данные качества измерений";
    case kTabControl: return NaturalGas(method) ? "Данные контроля" : "Данные приемлимости измерений";
    case kTabStabGrad: return "Данные контроля";
  }
  // The reference tab has no result page here, so it falls through to the empty text like an
  // unknown tab.
  return {};
}

std::string OperationName(int tab, int method, bool capital) {
  const std::string calc = capital ? "Расчет" : "расчет";
  const std::string control = capital ? "Контроль" : "контроль";
  switch (tab) {
    case kTabCalc:
      return ValidMethod(method) ? calc + " по " + std::string(MethodDesignationText(static_cast<TMethodType>(method)))
                                 : std::string();
    case kTabGrad: return control + " градуировки";
    case kTabAccuracy:
      if (NaturalGas(method)) return control + " правильности измерений";
      if (method == 9) return control + " точности измерений";
      return control + " качества измерений";
    case kTabControl:
      return control + (NaturalGas(method) ? " первичной градуировки" : " приемлимости измерений");
    // Only the calculation operation needs a valid method; the reference tab and unknown tabs give
    // an empty name.
    case kTabStabGrad: return control + " стабильности градуировки";
  }
  return {};
}

std::string OperationJournalText(int tab, int method) {
  const std::string name = OperationName(tab, method, false);
  // For example, kTabGrad gives "Выполнен контроль градуировки, файлы:".
  return name.empty() ? std::string() : "Выполнен " + name + ", файлы:";
}

std::string OperationFailedJournalText(int tab, int method) {
  const std::string name = OperationName(tab, method, true);
  return name.empty() ? std::string() : name + " не выполнен, файлы:";
}

std::string FolderTargetText(int tab, int method, bool generalBook) {
  // A general book overrides both tab and method.
  if (generalBook) return "всех расчетов";
  switch (tab) {
    case kTabCalc:
      // Uses MethodTitleText, where the captions and operation names use MethodDesignationText.
      return ValidMethod(method) ? std::string("расчета по ") + std::string(MethodTitleText(static_cast<TMethodType>(method))) : std::string();
    case kTabGrad: return "контроля градуировки";
    case kTabAccuracy:
      return NaturalGas(method) ? "контроля правильности измерений" : "контроля качества измерений";
    case kTabControl:
      return NaturalGas(method) ? "контроля первичной градуировки" : "контроля приемлимости измерений";
    case kTabStabGrad: return "контроля стабильности градуировки";
  }
  return {};
}

std::string HeldChromText(const std::string& name, const std::string& problem) {
  // An empty problem stands for a file held by another program; otherwise the caller's text, which
  // starts with ": ", is appended directly.
  return "Хроматограмма " + name + " не прочитана" + (problem.empty() ? std::string(": файл занят другой программой") : problem);
}

std::string ChromWaitText(const std::string& name, int seconds) {
  return "Ожидание хроматограммы " + name + ": файл занят другой программой (не более " + std::to_string(seconds) +
         " с)";
}

}  // namespace vestra
