// The save dialog of the report commands: the format the operator picks in
// its type list is the format saved, for each of the seven.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "common/printrequest.h"
#include "shell/window/reportsavedialog.h"

namespace {

using namespace vestra;

TEST(ReportSaveDialog, EveryPickedTypeGivesItsFormat) {
  // The dialog as the save command sets it up, opened on each format: the
  // type list shows that format, and it is what the dialog gives back.
  for (int f = 0; f < kExportFormatCount; ++f) {
    SCOPED_TRACE(ReportSaveFilters()[f].toStdString());
    QFileDialog dialog(nullptr, QStringLiteral("Записать отчет как"));
    EXPECT_EQ(SetUpReportSaveDialog(dialog, f), f);
    // "Excel  табличный" is kept with one blank: it is still format 6,
    // never the dialog's first type.
    EXPECT_EQ(ReportSaveFormatOfFilter(dialog.selectedNameFilter()), f);
    EXPECT_EQ(dialog.defaultSuffix().toStdString(), std::string(ExportFormatExtension(static_cast<uint8_t>(f))));
  }
  EXPECT_EQ(ReportSaveFormatOfFilter(QStringLiteral("Все файлы (*)")), -1);
}

}  // namespace
