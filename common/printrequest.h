// The records of the report hand-over between the main program and the
// printing program: the request header that opens the request object, the
// printer record, the reference-data payload, and the enumerations that the
// request carries. Byte-packed, little-endian, Windows-1251 texts
// zero-terminated and zero-padded.
//
// The request object holds INFORM_PRINT_REQUEST followed by the payload of
// its kind:
//   rk_CALC, rk_CALC_PASPORT  INFORM_REPORT_CALC; method 2: INFORM_REPORT_CALC_59;
//                             N lines of 177 (method 2: each + 15);
//                             one property pair (method 7: three pairs and,
//                             when present, INFORM_REPORT_SUMMA)
//   rk_GRAD                   INFORM_REPORT_GRAD, N lines of 193
//   rk_ACCURACY               INFORM_REPORT_ACCURACY, N lines of 118
//   rk_CONTROL                INFORM_REPORT_CONTROL, N lines of 103 (method 8: 150)
//   rk_LIBRARY                INFORM_LIBRARY
//   rk_FIRSTGRAD              INFORM_REPORT_FIRSTGRAD, N lines of 149
//   rk_STABGRAD               INFORM_REPORT_STABGRAD, N lines of 86
//   rk_ARCHIVE                INFORM_ARCHIVE
// N is the header's iCountComp as sent: never more than the printing
// program's tables hold (62; acceptability control 100).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/compprop.h"
#include "common/packed.h"
#include "common/workrecord.h"

// Report kind of a request (INFORM_PRINT_REQUEST.bReportKind). 8 and 9 are
// not used.
enum class TReportKind : uint8_t {
  rk_CALC = 0,
  rk_GRAD = 1,
  rk_ACCURACY = 2,
  rk_CONTROL = 3,
  rk_LIBRARY = 4,
  rk_CALC_PASPORT = 5,  // calculation with quality passport
  rk_FIRSTGRAD = 6,
  rk_STABGRAD = 7,
  rk_ARCHIVE = 10,      // Excel archive entry
};

// What the printing program does with a report.
enum class TPrintMode : uint8_t {
  pm_PRINT = 0,    // print at once, without a print dialog
  pm_PREVIEW = 1,  // preview, from which the user can print
  pm_EXPORT = 2,   // write the export file
};

// Export file format: the save dialog's filter index minus 1.
enum class TExportFormat : uint8_t {
  ef_FP3 = 0,        // the prepared report
  ef_PDF = 1,
  ef_HTM = 2,
  ef_RTF = 3,
  ef_XLS = 4,        // the report's sheet export
  ef_ODS = 5,
  ef_XLS_TABLE = 6,  // the printing program's own table writer
};
constexpr int kExportFormatCount = 7;

// Quality passport variant (INFORM_PRINT_REQUEST.bTypePasport): the
// instrument's passport list index, + 6 for method 7, + 9 for method 8.
enum class TPasportType : uint8_t {
  pt_PASPORT_1 = 0,
  pt_PASPORT_2 = 1,
  pt_PASPORT_3 = 2,
  pt_PASPORT_4 = 3,
  pt_PASPORT_5 = 4,
  pt_PASPORT_6 = 5,
  pt_14306_PASPORT_1 = 6,
  pt_14306_PASPORT_2 = 7,
  pt_14306_PASPORT_1_2 = 8,
  pt_76_PASPORT_1 = 9,
};

#pragma pack(push, 1)

// The printer record (object mmf_PRINTER_DATA). The thirteen 16-bit fields
// follow the Windows printer-settings layout; the codes are listed below.
struct INFORM_PRINTER_DATA {
  int32_t iPrinterIndex;    // index in the ordered printer list; -1 default, -2 no printer
  uint8_t bLandscape;       // 1 = the printer's orientation is not portrait
  uint8_t bSimplePrint;     // simplified black-and-white printing
  uint32_t dwFields;        // which of the fields below are set (kDm... bits)
  int16_t dmOrientation;    // kDmOrientPortrait / kDmOrientLandscape
  int16_t dmPaperSize;      // kDmPaper... code; another code: dmPaperWidth x dmPaperLength
  int16_t dmPaperLength;    // 0.1 mm
  int16_t dmPaperWidth;     // 0.1 mm
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;          // 1 monochrome, 2 colour
  int16_t dmDuplex;         // kDmDuplex... code
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;        // 1 = collate copies
};
VESTRA_RECORD_SIZE(INFORM_PRINTER_DATA, 36);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, iPrinterIndex, 0);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, bLandscape, 4);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, bSimplePrint, 5);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dwFields, 6);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmOrientation, 10);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmPaperSize, 12);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmPaperLength, 14);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmPaperWidth, 16);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmScale, 18);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmCopies, 20);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmDefaultSource, 22);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmPrintQuality, 24);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmColor, 26);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmDuplex, 28);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmYResolution, 30);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmTTOption, 32);
VESTRA_FIELD_AT(INFORM_PRINTER_DATA, dmCollate, 34);

// The request header at offset 0 of the request object.
struct INFORM_PRINT_REQUEST {
  uint8_t bVersion;       // format version, always kPrintRequestVersion
  uint8_t bMethod;        // TMethodType
  uint8_t bReportKind;    // TReportKind
  uint8_t bTypePasport;   // TPasportType
  uint8_t bPrint;         // 1: print at once
  uint8_t bHidden;        // 1: unattended request
  uint8_t bPreview;       // 1: preview
  uint8_t bExport;        // 1: write the export file
  uint8_t bExportFormat;  // TExportFormat
  char szExportFile[260];
  uint8_t bTitleRTF;      // 1: the title RTF file goes before the report
  uint8_t bEndRTF;        // 1: the end RTF file goes after the report
  char szTitleRTF[260];
  char szEndRTF[260];
};
VESTRA_RECORD_SIZE(INFORM_PRINT_REQUEST, 791);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bVersion, 0);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bMethod, 1);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bReportKind, 2);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bTypePasport, 3);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bPrint, 4);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bHidden, 5);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bPreview, 6);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bExport, 7);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bExportFormat, 8);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, szExportFile, 9);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bTitleRTF, 269);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, bEndRTF, 270);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, szTitleRTF, 271);
VESTRA_FIELD_AT(INFORM_PRINT_REQUEST, szEndRTF, 531);

// The reference-data payload (rk_LIBRARY).
struct INFORM_LIBRARY {
  char szVersionProgram[21];                 // "1.2.10.0"
  int32_t iCountComp;                        // always 62
  TYPE_COMP_PROPERTY Comps[kLibCount];       // the patched reference table
  char szSinonim[kLibCount][kSynonymSize];   // alternative names, table order
};
VESTRA_RECORD_SIZE(INFORM_LIBRARY, 11681);
VESTRA_FIELD_AT(INFORM_LIBRARY, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_LIBRARY, iCountComp, 21);
VESTRA_FIELD_AT(INFORM_LIBRARY, Comps, 25);
VESTRA_FIELD_AT(INFORM_LIBRARY, szSinonim, 10131);

#pragma pack(pop)

namespace vestra {

// The only request format version either program handles.
constexpr uint8_t kPrintRequestVersion = 3;

// Printer-record codes (the Windows printer-settings values).
constexpr uint32_t kDmOrientation = 0x00000001;  // dwFields bits
constexpr uint32_t kDmPaperSize = 0x00000002;
constexpr uint32_t kDmPaperLength = 0x00000004;
constexpr uint32_t kDmPaperWidth = 0x00000008;
constexpr uint32_t kDmCopies = 0x00000100;
constexpr uint32_t kDmColor = 0x00000800;
constexpr uint32_t kDmDuplex = 0x00001000;
constexpr uint32_t kDmCollate = 0x00008000;
constexpr int16_t kDmOrientPortrait = 1;
constexpr int16_t kDmOrientLandscape = 2;
constexpr int16_t kDmPaperLetter = 1;
constexpr int16_t kDmPaperLegal = 5;
constexpr int16_t kDmPaperA3 = 8;
constexpr int16_t kDmPaperA4 = 9;
constexpr int16_t kDmPaperA5 = 11;
constexpr int16_t kDmPaperUser = 256;  // size given by dmPaperWidth/dmPaperLength
constexpr int16_t kDmDuplexSimplex = 1;
constexpr int16_t kDmDuplexVertical = 2;    // long edge
constexpr int16_t kDmDuplexHorizontal = 3;  // short edge
constexpr int16_t kDmColorMonochrome = 1;
constexpr int16_t kDmColorColor = 2;

// Printer index values that are not a position in the printer list.
constexpr int32_t kPrinterIndexDefault = -1;  // the printing program's default printer
constexpr int32_t kPrinterIndexNone = -2;     // no printer installed

// True for the kinds the request table lists (0..7 and 10).
bool IsKnownReportKind(uint8_t kind);

// Lines that a printing-program table holds for the kind: 100 for
// acceptability control, 62 for every other kind with lines, 0 otherwise.
int ReportLineCapacity(TReportKind kind);

// Export format texts: the extension without its dot ("fp3", "pdf", "htm",
// "rtf", "xls", "ods", "xls"), the filter label of the save dialog (UTF-8:
// "Отчет", "Текстовый", "Интернет", "WinWord", "Excel", "Open Office Calc",
// "Excel  табличный") and the filter entry "label (*.ext)". Empty for a
// value outside 0..6.
std::string_view ExportFormatExtension(uint8_t format);
std::string_view ExportFormatLabel(uint8_t format);
std::string ExportFormatFilter(uint8_t format);

// The passport variant of a request: the instrument's list index plus 6 for
// method 7 and plus 9 for method 8.
uint8_t PasportTypeFor(uint8_t method, uint8_t listIndex);

}  // namespace vestra
