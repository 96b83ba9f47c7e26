// The journal viewer's window: the days of one instrument's journal, newest
// first, and the events of the chosen day (time, kind, text; a text longer
// than its column wraps within it). It listens on a local socket for the
// main program's request to come to the front, and reads the journal again
// for each such request. Esc closes it.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>
#include <vector>

class QListWidget;
class QLocalServer;
class QTreeWidget;

namespace vestra {

struct JournalDay {
  std::string file;  // file name "D-M-Y.g_log"
  int year = 0, month = 0, day = 0;
};
// The journal files of `folder`, newest day first.
std::vector<JournalDay> JournalDays(const std::string& folder);

struct JournalRow {
  QString time, kind, text;
};
// The events of the whole lines of one journal file, in file order (a torn
// line and an empty one are passed over).
std::vector<JournalRow> ReadJournalDay(const std::string& path);
// The name of an event kind.
QString EventKindName(int kind);

class JournalWindow final : public QMainWindow {
 public:
  JournalWindow(int chrom, const std::string& programFolder);
  // Listens for raise requests; false when another viewer of the instrument
  // already listens.
  bool Listen();
  void ShowDay(int index);
  // Reads the list of days and the shown day's file again. The newest day
  // stays shown when it was (a day begun since then becomes the shown one),
  // an older one stays shown while its file is there.
  void Reload();
  // Fits the window into the free area of its screen, centred.
  void PlaceOnScreen();
  int RaiseRequests() const { return raiseRequests_; }
  QListWidget* Days() const { return days_; }
  QTreeWidget* Events() const { return events_; }

 private:
  void ComeToFront();
  void FillDays();

  int chrom_;
  std::string folder_;
  std::vector<JournalDay> dayFiles_;
  QListWidget* days_ = nullptr;
  QTreeWidget* events_ = nullptr;
  QLocalServer* server_ = nullptr;
  int raiseRequests_ = 0;
  bool followLast_ = false;  // keep the last event in view as rows settle
};

// Whether the data folder `programFolder` is away (missing, not a folder,
// or the mount point of a disk not mounted): then a box says so in the
// words of the other programs, and the viewer shows no journal, which an
// empty window would show as if nothing had been journalled.
bool SaidDataFolderAway(const std::string& programFolder);

// Asks the running viewer of `chrom` to come to the front; true when it answered.
bool AskViewerToRaise(int chrom);

}  // namespace vestra
