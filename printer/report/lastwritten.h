// The printing program's side of the last report written (common/lastreport.h):
// where its dialogs look for it and how a written report is recorded.
#pragma once

#include <QString>

namespace vestra::report {

// The last report written as recorded in `dataFolder`, else `stored` (the
// request's export name: all an earlier version kept of it); `stored` too
// when `dataFolder` is empty.
QString LastWrittenReport(const QString& dataFolder, const QString& stored);

// Records `file` as the last report written, in `dataFolder` (nothing when
// it is empty). Only for a report that was written. False when it could not
// be recorded.
bool RecordWritten(const QString& dataFolder, const QString& file);

}  // namespace vestra::report
