// The report written last by either program (the main window's save, the
// preview's "Сохранить" and "Экспорт"): every save and export dialog of both
// programs opens in its folder while that folder and the report are there.
// It lives in a small file of its own in the data folder, beside the
// settings: the program that wrote a report replaces that file whole, so the
// other program reads it at its next dialog, across restarts, and neither
// program's settings are written behind the other's back.
#pragma once

#include <optional>
#include <string>

namespace vestra {

inline constexpr char kLastReportFileName[] = "lastreportvestra.dat";

// The path (as the file system takes it) of the last report written, as
// recorded in `dataFolder` (with its trailing "/"); nothing when no report
// was recorded there (no record, an empty or unreadable one).
std::optional<std::string> ReadLastReport(const std::string& dataFolder);

// Records `report` (an absolute path) as the last report written. Call it
// only once the report is written: a failed or cancelled write moves
// nothing. The record is replaced whole (never seen half-written); false
// when it could not be.
bool RecordReportWritten(const std::string& dataFolder, const std::string& report);

// The last report written: the record in `dataFolder` when there is one,
// else `stored` (the export name kept in the settings, all an earlier
// version of the programs kept of it).
std::string LastWrittenReport(const std::string& dataFolder, const std::string& stored);

// The folder of `report` (no trailing "/", "/" for the root) while the
// report is there as a file; empty otherwise, and for a relative path.
std::string WrittenReportFolder(const std::string& report);

}  // namespace vestra
