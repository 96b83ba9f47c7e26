// The modal preview window: zoom, page navigation, find, print through the
// print dialog, save and load of the prepared report, and export. The
// engine's "tools" and "edit" buttons of the original are left out. The
// window opens no larger than the screen's available area; the zoom box
// shows the zoom that "+", "-", Ctrl++ and Ctrl+- reach. Save, load and
// export ask in Qt's own file dialog, which opens in the request's start
// folder, then in the folder a report was last written to from here, each
// only while it exists; the type chosen there is the format written, and
// its extension replaces the name's own.
#pragma once

#include <QDialog>
#include <functional>

#include "printer/report/prepared.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace vestra::report {

struct PreviewOptions {
  bool canPrint = true;          // no print button when the request has no printer
  QPrinter* printer = nullptr;   // the request's printer, offered in the print dialog
  // Writers and readers from the export layer.
  std::function<bool(const PreparedReport&, int format, const QString& file, QString* error)> exportTo;
  std::function<bool(const QString& file, PreparedReport& out, QString* error)> load;
  // Asks for a file name (empty: cancelled); filter is a file-dialog filter.
  // Tests hand their names in here: a name's known extension gives its
  // format, any other name gets the first type's. The default is Qt's own
  // file dialog, whose chosen type gives the format and the extension.
  std::function<QString(QWidget* parent, bool save, const QString& filter)> chooseFile;
  // Where the file dialogs open while the last report written is not there:
  // the request's start folder (PreviewStartFolder); when it is gone, its
  // nearest existing parent; when it is empty, the working folder.
  QString folder;
  // Where the last report written is recorded (common/lastreport.h): each
  // dialog opens in its folder while the report is there, and each report
  // written here is recorded. Empty: only this window's own writes count.
  QString dataFolder;
  // The print dialog; tests replace it. Returns false when cancelled.
  std::function<bool(QWidget* parent, QPrinter& printer)> printDialog;
};

class PageView;

// A file chosen in the preview and the format it is written in.
struct FileChoice {
  QString file;
  int format = -1;
};

class PreviewWindow : public QDialog {
  Q_OBJECT
 public:
  PreviewWindow(PreparedReport report, PreviewOptions options, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  int CurrentPage() const { return page_; }  // 0-based
  double Zoom() const { return zoom_; }
  const PreparedReport& Prepared() const { return report_; }
  // The item that the last search found (page, index), or -1.
  std::pair<int, int> Found() const { return found_; }

  void GoToPage(int page);
  void SetZoom(double zoom);
  bool FindNext(const QString& text);

 private:
  PreparedReport report_;
  PreviewOptions options_;
  int page_ = 0;
  double zoom_ = 1.0;
  std::pair<int, int> found_{-1, -1};
  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QSpinBox* pageSpin_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  // A report written from here that could not be recorded: newer than the
  // record, so the dialogs open at its folder.
  QString unrecorded_;

  // Room that the window manager's frame and title bar take around the window.
  static constexpr int kFrameAllowance = 16, kTitleAllowance = 32;
  void FitToScreen();
  void ShowZoom();
  void Refresh();
  void Print();
  void Save();
  void Load();
  void Export();
  enum class FileAsk { Save, Export, Load };
  void Write(FileAsk ask);
  // The file chosen for `ask` and its format; an empty name when cancelled.
  FileChoice Choose(FileAsk ask);
  // Where the next file dialog opens: the folder written to last, else the
  // request's, each while it exists; when neither does, the request's (the
  // dialog opens at its nearest existing parent).
  QString StartFolder() const;
  void Error(const QString& text);
};

// Shows the preview modally and returns when the operator closes it.
void ShowPreview(PreparedReport report, const PreviewOptions& options, QWidget* parent);

}  // namespace vestra::report
