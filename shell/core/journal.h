// The event journal: one scrambled text line per event, one file per day and
// instrument under the program folder ("Journals_Vestra/Journal<N>/D-M-Y.g_log").
// The journal viewer reads the same files, so the line format and the
// scrambling are fixed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/journalline.h"

namespace vestra {

enum TChromEventKind : int32_t {
  ek_START = 1,
  ek_AUTORESULT = 2,
  ek_FOLDER = 3,
  ek_SETTINGS = 4,
  ek_PRINT = 5,
  ek_SAVE = 6,
  ek_EXIT = 7,
  ek_READERROR = 8,
  ek_SYNONYMS = 9,
  ek_DONE = 10,
  ek_SETTINGSRESET = 11,
  ek_OPERATOR = 12,
};

// Kind written in place of the event's own when the event's Flag is set.
constexpr int32_t kFlaggedEventKind = 16777215;

// Fixed event texts (Windows-1251).
std::string JournalStartText();          // "Ручной запуск программы, версия 1.2.10.0, сборка 24.07.2023г"
std::string JournalExitText();           // "Выход из программы."
std::string JournalSettingsResetText();  // "Изменилась структура настроек программы, ..."

class TChromLogMaker {
 public:
  std::function<void(TChromLogMaker&)> BeforeWriteFile;
  std::function<void(TChromLogMaker&)> AfterWriteFile;
  bool Enabled = true;
  uint16_t DayKeep = 30;
  bool VestraMode = false;

  // Copies the event (a set Flag replaces its kind) and writes it; returns false.
  bool SetNewEvent(const TChromEvent& event);
  void SaveToFile();
  // The scrambled line of the current event, without CR LF.
  std::string GetLogString() const;
  // The journal file of `device` on the date of `date`: in `folder` when one
  // is given, else under the program folder.
  std::string GetCurrentFileName(int32_t device, double date, bool useFolder,
                                 const std::string& folder) const;
  std::string GetReportDir() const;    // "Journals_Vestra" or "Journals"
  std::string GetReportPath() const;   // GetReportDir() + "/Journal"
  std::string GetExtension() const;    // ".g_log" or ".d_log"
  // Removes from every Journal1..Journal8 the day files older than DayKeep
  // days when more than DayKeep later days hold records (day files of the
  // folder, and today), so that a clock that is wrong removes nothing of the
  // newest DayKeep + 1 days, as many as a right clock keeps.
  void DeleteOldLogs();
  // The clean-up of one folder; returns the number of files removed.
  int DeleteOldLogsOneDevice(const std::string& folder);
  const std::string& JournalRoot() const { return root_; }
  // Whether the last SaveToFile wrote its whole line.
  bool LastWriteOk() const { return lastWriteOk_; }

 private:
  TChromEvent current_;
  std::string root_;
  bool lastWriteOk_ = true;
};

// The program's one journal writer.
extern TChromLogMaker ChromLog;

// Called with the text (Windows-1251) of an event that could not be written
// (the journal file could not be opened or written, or every slot was busy).
// The window run sets none, so such an event is lost without notice; the
// automatic run reports it on its error output.
extern std::function<void(const std::string& text)> LostEventHandler;

// Journals one event of instrument 0..7 (Windows-1251 text) with the current
// date and time. Bytes below 32 in the text become blanks, so a text can
// never start a forged line or field.
void LogEvent(int32_t instrument, int32_t kind, std::string_view text);
// The days a journal file is kept (ChromLog.DayKeep) for the settings'
// "Хранить журнал, дни" (JournalKeep), read the same by every run and by the
// settings dialog: at most 1000, and 0 (or a negative value) keeps every file.
uint16_t JournalDaysKept(int32_t journalKeep);
// Start of a run, after the settings are loaded: the writer's mode and days
// kept, the clean-up, and in a window run the start event.
void StartJournal(bool windowRun);
// Frees every event slot (start of a run).
void ResetEventSlots();

}  // namespace vestra
