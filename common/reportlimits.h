// What the report printing program takes: the archive kinds that the archive
// record carries, and the size of its receive buffers, which bounds the lines
// a report may carry.
#pragma once

#include <cstdint>

// Kind of an archive request, held in INFORM_ARCHIVE.bArchiveType.
enum class TArchiveType : uint8_t {
  atWork = 0,    // add the row to the work file of the day
  atDay = 1,     // day report from the work file
  atMonth = 2,   // month report from the day files
  atPeriod = 3,  // report over dtBegin .. dtEnd
};

namespace vestra {

// Component lines of a report that the printing program holds; the output
// and report streams keep every line, the tables copy at most this many.
constexpr int kReportMaxLines = 62;
// The same for an acceptability-control report.
constexpr int kAcceptabilityMaxLines = 100;

}  // namespace vestra
