// The report engine as fill routines use it: one interface for every stored
// report. A Report holds a working copy of its template; fill routines set
// variables, change objects and record counts, and hook the before-print
// event; Prepare lays the report out into prepared pages in two passes, so
// that [TotalPages#] is right on every page.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "printer/report/model.h"
#include "printer/report/prepared.h"

namespace vestra::report {

// A user dataset: the engine asks for its record count and moves through
// its records, calling the fill routine's handlers on each move.
struct Dataset {
  QString name, userName;
  int recordCount = 1;
  int recNo = 0;  // current record, 0-based
  std::function<void(Dataset&)> onFirst, onNext, onPrior;
};

class Report {
 public:
  // Loads a template from a resource or file path; nullptr with a message.
  static std::unique_ptr<Report> FromFile(const QString& path, QString* error);
  explicit Report(Template t);

  const Template& Templ() const { return templ_; }

  // Variables: a literal as the fill routines make it ('text', 12.5, True);
  // a variable the template lacks is added.
  void SetVariable(const QString& name, const QString& literal);
  void SetValue(const QString& name, const Value& value);
  Value Variable(const QString& name) const;

  // Objects by name (memos, rich texts, lines, table cells); nullptr when absent.
  ReportObject* FindObject(const QString& name);
  TableRow* FindRow(const QString& name);
  Band* FindBand(const QString& name);
  Page* FindPage(const QString& name);
  // A user dataset by name or user name; nullptr when the template lacks it.
  Dataset* FindDataset(const QString& name);

  // Called for every object about to print, with a copy that the handler may
  // change (text, visibility, colours, rich content) for this print only.
  void SetBeforePrint(std::function<void(ReportObject&)> hook) { beforePrint_ = std::move(hook); }

  // Date and time that [Date] and [Time] show (tests set it).
  void SetNow(const QDateTime& now) { now_ = now; }

  // Called as preparation opens each page (pages opened so far, over both
  // passes), so that a progress window can follow a long preparation.
  void SetProgress(std::function<void(int pages)> progress) { progress_ = std::move(progress); }

  // Two passes; a hook may be called for every object twice.
  PreparedReport Prepare();

  // Engine internals the preparation uses.
  const std::function<void(ReportObject&)>& BeforePrint() const { return beforePrint_; }
  const std::function<void(int)>& Progress() const { return progress_; }
  QDateTime Now() const { return now_.isValid() ? now_ : QDateTime::currentDateTime(); }

 private:
  Template templ_;
  std::map<QString, Value> vars_;
  std::vector<std::unique_ptr<Dataset>> datasets_;
  std::function<void(ReportObject&)> beforePrint_;
  std::function<void(int)> progress_;
  QDateTime now_;
};

// Memo text layout, shared by preparation and tests: the lines of `text` in
// `obj`'s font broken to its width (when it wraps), and the line height.
QStringList BreakMemoLines(const ReportObject& obj, const QString& text, double* lineHeight);

}  // namespace vestra::report
