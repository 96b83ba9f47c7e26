/*
 * Checks the print request's lookup helpers and its byte layout. The helpers cover export format
 * extensions, labels and filters, the passport variant for each method, which report kinds are
 * known, and how many table lines each kind holds. The layout test builds raw buffers by hand and
 * copies them over the header and printer structures, then reads each field back by name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/printrequest.h"

using namespace vestra;

TEST(PrintRequestEnums, ExportFormatsOfTheSaveDialog) {
  // Codes 7 and 255 lie past the known formats and must give an empty extension and label. Formats
  // 4 and 6 share the xls extension but differ in label; the label of 6 keeps its double space.
  struct Case { uint8_t format; const char* ext; const char* label; } cases[] = {
      {0, "fp3", "Отчет"},   {1, "pdf", "Текстовый"},        {2, "htm", "Интернет"},
      {3, "rtf", "WinWord"}, {4, "xls", "Excel"},            {5, "ods", "Open Office Calc"},
      {6, "xls", "Excel  табличный"}, {7, "", ""},           {255, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportFormatExtension(c.format), c.ext) << int(c.format);
    EXPECT_EQ(ExportFormatLabel(c.format), c.label) << int(c.format);
  }
  // The filter is the label followed by " (*.ext)"; an unknown code gives an empty filter.
  EXPECT_EQ(ExportFormatFilter(6), "Excel  табличный (*.xls)");
  EXPECT_EQ(ExportFormatFilter(9), "");
}

TEST(PrintRequestEnums, PassportVariantByMethod) {
  // In these cases methods 0, 1, 6 and 9 keep the index as the variant, while methods 7 and 8 map
  // it elsewhere (7: 0 to 6 and 2 to 8; 8: 0 to 9).
  struct Case { uint8_t method, index, type; } cases[] = {
      {0, 0, 0}, {1, 5, 5}, {6, 3, 3}, {7, 0, 6}, {7, 2, 8}, {8, 0, 9}, {9, 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(PasportTypeFor(c.method, c.index), c.type) << int(c.method);
}

TEST(PrintRequestEnums, KindsAndTheirTableCapacity) {
  // Every byte value is tried, so 8, 9 and everything above 10 must count as unknown.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(IsKnownReportKind(uint8_t(k)), k <= 7 || k == 10) << k;
  EXPECT_EQ(ReportLineCapacity(TReportKind::rk_CONTROL), 100);
  EXPECT_EQ(ReportLineCapacity(TReportKind::rk_CALC_PASPORT), 62);
  EXPECT_EQ(ReportLineCapacity(TReportKind::rk_STABGRAD), 62);
  // Kinds without a component table report a capacity of 0.
  EXPECT_EQ(ReportLineCapacity(TReportKind::rk_LIBRARY), 0);
  EXPECT_EQ(ReportLineCapacity(TReportKind::rk_ARCHIVE), 0);
}

// The header as the other program lays it out, byte by byte.
TEST(PrintRequestLayout, HeaderBytesAtTheirOffsets) {
  // The copy below takes sizeof r bytes from this buffer, so the header must not be larger than
  // these 791 bytes.
  unsigned char raw[791] = {};
  raw[0] = 3;
  raw[1] = 7;
  raw[2] = 5;
  raw[3] = 8;
  raw[6] = 1;
  raw[8] = 6;
  // The ten characters are copied without a terminator; the zeroed byte after them ends the
  // string.
  std::memcpy(raw + 9, "/tmp/a.xls", 10);
  raw[269] = 1;
  std::memcpy(raw + 271, "t.rtf", 5);
  std::memcpy(raw + 531, "e.rtf", 5);
  INFORM_PRINT_REQUEST r;
  std::memcpy(&r, raw, sizeof r);
  // The unary plus promotes byte fields, so a failure prints numbers rather than characters.
  EXPECT_EQ(+r.bVersion, 3);
  EXPECT_EQ(+r.bMethod, 7);
  EXPECT_EQ(+r.bReportKind, 5);
  EXPECT_EQ(+r.bTypePasport, 8);
  EXPECT_EQ(+r.bPreview, 1);
  EXPECT_EQ(+r.bExportFormat, 6);
  EXPECT_STREQ(r.szExportFile, "/tmp/a.xls");
  EXPECT_EQ(+r.bTitleRTF, 1);
  EXPECT_EQ(+r.bEndRTF, 0);
  EXPECT_STREQ(r.szTitleRTF, "t.rtf");
  EXPECT_STREQ(r.szEndRTF, "e.rtf");

  // The bytes not listed are zero.
  unsigned char printer[36] = {0xFE, 0xFF, 0xFF, 0xFF, 1, 1, 0x03, 0x10, 0, 0, 2, 0, 9, 0};
  printer[20] = 2;
  printer[28] = 3;
  INFORM_PRINTER_DATA p;
  std::memcpy(&p, printer, sizeof p);
  EXPECT_EQ(+p.iPrinterIndex, -2);
  EXPECT_EQ(+p.dwFields, kDmOrientation | kDmPaperSize | kDmDuplex);
  EXPECT_EQ(+p.dmOrientation, kDmOrientLandscape);
  EXPECT_EQ(+p.dmPaperSize, kDmPaperA4);
  EXPECT_EQ(+p.dmCopies, 2);
  EXPECT_EQ(+p.dmDuplex, kDmDuplexHorizontal);
}
