#include "engine/programtexts.h"

#include "common/cp1251.h"

namespace vestra {

namespace {

// Instrument model names by model byte. The one table of them: the archive
// record and the printing program take the name from here.
constexpr std::array<const char*, kModelNameCount> kModelNames = {
    "Хроматограф, модель 0",  "Хроматограф, модель 1",  "Хроматограф, модель 2",
    "Хроматограф, модель 3",  "Хроматограф, модель 4",  "Хроматограф, модель 5",
    "Хроматограф, модель 6",  "Хроматограф, модель 7",  "Хроматограф, модель 8",
    "Хроматограф, модель 9",  "Хроматограф, модель 10", "Хроматограф, модель 11",
    "Хроматограф, модель 12", "Хроматограф, модель 13", "Хроматограф, модель 14",
    "Хроматограф, модель 15",
};

template <std::size_t N>
std::array<std::string, N> Texts(const std::array<const char*, N>& utf8) {
  std::array<std::string, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = W(utf8[i]);
  return out;
}

TProgramTexts MakeTexts() {
  TProgramTexts t;
  t.FolderChroms = "Chroms";
  t.FolderGrads = "Grads";
  t.FolderReports = "Reports_Vestra";
  t.FolderJournals = "Journals_Vestra";
  t.FolderArchives = "Archives_Vestra";
  t.FolderSound = "Sound";
  t.FolderPrint = "Print";
  t.MonthNames = Texts<12>({"январь", "февраль", "март", "апрель", "май", "июнь", "июль",
                            "август", "сентябрь", "октябрь", "ноябрь", "декабрь"});
  t.FileSignature = "Corvanix V";
  t.CaptionError = W("Ошибка");
  t.CaptionWarning = W("Предупреждение");
  t.CaptionRepeatInput = W("Повторите ввод");
  t.MsgBadFileName = W("Неправильное имя файла");
  t.MsgFileOpenError = W("Ошибка открытия файла");
  t.UnitNames = Texts<kUnitNameCount>({"мкг/мл", "мг/мл", "мг/л", "мг/м3", "мг/кг", "г/100м3", "г",
                                       "мл", "% об.", "% мас.", "% об.", "% мас.", "ppm об.",
                                       "ppm мас.", "г/л", "% мол.", "ppm мол."});
  t.ModelNames = Texts(kModelNames);
  t.MsgNoPrintProgram = W("Не найдена программа печати - CorvanixPrintVestra.exe");
  t.MsgPrintBusy = W("Программа печати занята - повторите попытку");
  t.MsgPrintError = W("Ошибка программы печати - повторите попытку");
  t.ExportExtensions = {"fp3", "pdf", "htm", "rtf", "xls", "ods", "xls", "txt"};
  t.PrintProgramFile = "CorvanixPrintVestra.exe";
  t.JournalProgramFile = "CorvanixJournalGas.exe";
  t.StateFile = "statevestra.dat";
  t.SynonymFile = "synonymvestra.dat";
  t.ErrorSoundFile = "Error.wav";
  t.SystemZuvFile = "SystemZUV.dat";
  t.SoundSchemeKey = "AppEvents\\Schemes\\Apps\\CorvanixWin";
  t.SoundSchemeErrorKey = "\\CorvanixError\\.current";
  t.SharedStateName = "5B2E8C41-7A3D-4E96-B0F5-1C8D27A9E063";
  return t;
}

}  // namespace

const TProgramTexts& ProgramTexts() {
  static const TProgramTexts texts = MakeTexts();
  return texts;
}

std::string ModelName(int model) {
  if (model < 0 || model >= kModelNameCount) return {};
  return ProgramTexts().ModelNames[static_cast<std::size_t>(model)];
}

}  // namespace vestra
