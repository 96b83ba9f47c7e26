// The record of the last report written, shared by both programs.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/lastreport.h"
#include "support/tempfolder.h"

namespace vestra {
namespace {

// A report recorded is read back as it was named, whatever its name holds;
// its folder counts only while the report is there as a file.
TEST(LastReport, RecordedReportReadBackAndItsFolderWhileItIsThere) {
  TempFolder data;
  const std::string f = data.Folder();
  std::filesystem::create_directories(f + "usb/A");
  struct Case {
    std::string report;
    bool present;        // the report is there as a file
    std::string folder;  // WrittenReportFolder
  } cases[] = {
      {f + "usb/A/Протокол контроля градуировки 2026-12-16.pdf", true, f + "usb/A"},
      {f + "usb/A/line end\n", true, f + "usb/A"},  // a file name may end in one
      {f + "usb/A/ gone .pdf", false, ""},
      {f + "usb/A", false, ""},  // a folder is no report
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    if (c.present) WriteBytes(c.report, {'%'});
    ASSERT_TRUE(RecordReportWritten(f, c.report));
    EXPECT_EQ(ReadLastReport(f).value_or("(none)"), c.report);
    EXPECT_EQ(LastWrittenReport(f, "/stored.pdf"), c.report);
    EXPECT_EQ(WrittenReportFolder(c.report), c.folder);
  }
  EXPECT_FALSE(RecordReportWritten(f, "relative.pdf"));
  EXPECT_EQ(WrittenReportFolder("relative.pdf"), "");
}

// No record, or one that names no report, leaves the stored export name.
TEST(LastReport, NoRecordLeavesTheStoredName) {
  TempFolder data;
  const std::string f = data.Folder();
  EXPECT_EQ(LastWrittenReport(f, "/stored.pdf"), "/stored.pdf");
  for (const std::string& held : {std::string(), std::string("\n"), std::string("relative.pdf\n"),
                                  std::string("/a\0b.pdf\n", 9)}) {
    WriteBytes(f + kLastReportFileName, {held.begin(), held.end()});
    EXPECT_FALSE(ReadLastReport(f).has_value()) << held;
    EXPECT_EQ(LastWrittenReport(f, "/stored.pdf"), "/stored.pdf") << held;
  }
}

}  // namespace
}  // namespace vestra
