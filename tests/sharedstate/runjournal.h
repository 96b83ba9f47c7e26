// The test day of the automatic-run tests (13 December 2026, 12:30) and the
// journal of that day that a run writes under its program folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "shell/core/journal.h"

namespace vestra {

// The journal file of the test day, under the program folder.
inline std::string RunJournalPath(const std::string& home) {
  return home + "/Journals_Vestra/Journal1/13-12-2026.g_log";
}

// The entries of the test day's journal, texts in UTF-8; none when the file
// is missing.
inline std::vector<TChromEvent> ReadRunJournal(const std::string& home) {
  std::vector<TChromEvent> events;
  std::ifstream in(RunJournalPath(home), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TChromEvent e;
    GetDecodedEvent(line, e);
    e.Text = Cp1251ToUtf8(e.Text);
    events.push_back(e);
  }
  return events;
}

// The program's clock stands at the test day, 12:30.
inline void StopClockAtTestDay() {
  DateTimeParts p;
  p.year = 2026, p.month = 12, p.day = 13, p.hour = 12, p.minute = 30;
  const double now = EncodeDateTimeOrZero(p);
  SetClockForTests([now] { return now; });
}

}  // namespace vestra
