/*
 * Lookup helpers for print requests: which report kinds are known, how many lines each kind's
 * table holds, the texts of each export format and the passport variant for a method.
 */
#include "common/printrequest.h"

#include "common/reportlimits.h"

namespace vestra {
namespace {

struct ExportFormatText {
  std::string_view extension;
  std::string_view label;
};

// Rows are in TExportFormat order; formats 4 and 6 share the extension "xls" and differ only in
// label.
const ExportFormatText kExportFormats[kExportFormatCount] = {
    {"fp3", "Отчет"},   {"pdf", "Текстовый"}, {"htm", "Интернет"},         {"rtf", "WinWord"},
    {"xls", "Excel"},   {"ods", "Open Office Calc"}, {"xls", "Excel  табличный"},
};

}  // namespace

// Kinds 8 and 9 give false, as does any value above 10.
bool IsKnownReportKind(uint8_t kind) { return kind <= 7 || kind == 10; }

int ReportLineCapacity(TReportKind kind) {
  switch (kind) {
    case TReportKind::rk_CONTROL: return kAcceptabilityMaxLines;
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT:
    case TReportKind::rk_GRAD:
    case TReportKind::rk_ACCURACY:
    case TReportKind::rk_FIRSTGRAD:
    case TReportKind::rk_STABGRAD: return kReportMaxLines;
    default: return 0;
  }
}

std::string_view ExportFormatExtension(uint8_t format) {
  return format < kExportFormatCount ? kExportFormats[format].extension : std::string_view{};
}

std::string_view ExportFormatLabel(uint8_t format) {
  return format < kExportFormatCount ? kExportFormats[format].label : std::string_view{};
}

std::string ExportFormatFilter(uint8_t format) {
  if (format >= kExportFormatCount) return {};
  const auto& f = kExportFormats[format];
  return std::string(f.label) + " (*." + std::string(f.extension) + ")";
}

uint8_t PasportTypeFor(uint8_t method, uint8_t listIndex) {
  // Method 7 with index 1 gives 7, method 8 with index 0 gives 9, and any other method keeps the
  // index as it is.
  if (method == 7) return static_cast<uint8_t>(listIndex + 6);
  if (method == 8) return static_cast<uint8_t>(listIndex + 9);
  return listIndex;
}

}  // namespace vestra
