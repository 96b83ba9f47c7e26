/*
 * Builds an archive row from a calculation result read out of the work record's output stream.
 * FillArchiveRecord zeroes the record, reads the result and clamps the caller's column count. It
 * then fills the general fields, appends the added components to the column list and writes the
 * component columns with their mole fractions. The property columns are placed directly after the
 * last component column. The column list is shared state: AppendAddedComponents grows it, and the
 * later steps read its new count.
 */
#include "engine/archive.h"

#include <algorithm>
#include <string>

#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/globals.h"
#include "engine/programtexts.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

// Written into every record's version field.
constexpr char kSourceText[] = "CorvanixWin";

// One property column: header, unit and the row of the property pair whose
// value it shows (kcal rows counted after the 22 rows of the property block).
struct PropertyColumnDef {
  const char* header;  // UTF-8, CR LF between two words
  const char* unit;
  int row;
};

// Kcal rows are numbered after the kParamRows property rows, so a row below kKcalBase reads the
// property block and any other row reads the kcal block at row - kKcalBase.
constexpr int kKcalBase = kParamRows;
const PropertyColumnDef kPropertyColumns[kArchivePropertyColumns] = {
    {"Плотность\r\nотносит.", "", static_cast<int>(ParamRow::RealRelDensity)},
    {"Плотность", "кг/м3", static_cast<int>(ParamRow::RealDensity)},
    {"Тепл.сгор.\r\nвысшая", "МДж/м3", static_cast<int>(ParamRow::RealVolFireHigh)},
    {"Тепл.сгор.\r\nнизшая", "МДж/м3", static_cast<int>(ParamRow::RealVolFireLow)},
    {"Число Воббе\r\nвысшее", "МДж/м3", static_cast<int>(ParamRow::RealWobbeHigh)},
    {"Число Воббе\r\nнизшее", "МДж/м3", static_cast<int>(ParamRow::RealWobbeLow)},
    {"Тепл.сгор.\r\nвысшая", "ккал/м3", kKcalBase + static_cast<int>(KcalRow::RealVolFireHigh_KCAL)},
    {"Тепл.сгор.\r\nнизшая", "ккал/м3", kKcalBase + static_cast<int>(KcalRow::RealVolFireLow_KCAL)},
    {"Число Воббе\r\nвысшее", "ккал/м3", kKcalBase + static_cast<int>(KcalRow::RealWobbeHigh_KCAL)},
    {"Число Воббе\r\nнизшее", "ккал/м3", kKcalBase + static_cast<int>(KcalRow::RealWobbeLow_KCAL)},
};

// The place text without its label: everything up to and including the
// first ":" removed (the blank after it stays).
std::string PlaceWithoutLabel(const std::string& place) {
  const std::size_t colon = place.find(':');
  // Example: "Place: Unit 3" gives " Unit 3"; a text without a colon is kept whole.
  return colon == std::string::npos ? place : place.substr(colon + 1);
}

void FillGeneral(const INFORM_REPORT_CALC& header, INFORM_ARCHIVE& archive) {
  SetFieldText(archive.szChromat, ModelName(ChromModelCode));
  SetFieldText(archive.szVersion, kSourceText);
  SetFieldText(archive.szPlace, PlaceWithoutLabel(FieldText(header.szPlace)));
  // Without general settings, the control hour, plant and station keep the zeros of the cleared
  // record.
  if (GeneralState != nullptr) {
    archive.bControlHour = GeneralState->ContractHour;
    SetFieldText(archive.szPlant, FieldText(GeneralState->Plant));
    SetFieldText(archive.szStation, FieldText(GeneralState->Station));
  }
  archive.dtDateTimeAnalys = Now();
  // Every value starts as "0", so a component column with no matching line keeps that text.
  for (auto& value : archive.szValues) SetFieldText(value, "0");
}

// Appends the appended components (the last AddedComponentCount lines) to
// the column list and names them in szConstComp.
void AppendAddedComponents(const std::vector<INFORM_REPORT_CALC_ONECOMP>& lines, ARCHIVE_COMP_LIST& columns,
                           INFORM_ARCHIVE& archive) {
  const int count = static_cast<int>(lines.size());
  const int added = std::clamp<int>(AddedComponentCount, 0, count);
  std::string names;
  // New names go after the columns already listed, up to kArchiveColumns; names beyond that still
  // go into szConstComp but not into the column list.
  int listed = columns.iCount;
  for (int i = count - added; i < count; ++i) {
    const std::string name = FieldText(lines[static_cast<std::size_t>(i)].Calc_szNameComp);
    if (!names.empty()) names += ", ";
    names += name;
    if (listed < kArchiveColumns) SetFieldText(columns.szName[listed++], name);
  }
  columns.iCount = listed;
  SetFieldText(archive.szConstComp, names);
}

void FillComponentColumns(const std::vector<INFORM_REPORT_CALC_ONECOMP>& lines, const ARCHIVE_COMP_LIST& columns,
                          int shown, INFORM_ARCHIVE& archive) {
  // Each column's value is the mole fraction of the line whose name matches case-insensitively;
  // when several lines match, the last one wins.
  for (int w = 0; w < shown; ++w) {
    const std::string name = FieldText(columns.szName[w]);
    SetFieldText(archive.szNameRows[w], name);
    SetFieldText(archive.szSizeRows[w], W("мол.доля,%"));
    for (const INFORM_REPORT_CALC_ONECOMP& line : lines)
      if (Cp1251EqualNoCase(FieldText(line.Calc_szNameComp), name))
        SetFieldText(archive.szValues[w], FieldText(line.Calc_szConcMol));
  }
}

void FillPropertyColumns(const INFORM_REPORT_PARAM& param, const INFORM_REPORT_PARAM_KCAL& kcal, int first,
                         INFORM_ARCHIVE& archive) {
  for (int k = 0; k < kArchivePropertyColumns; ++k) {
    const PropertyColumnDef& def = kPropertyColumns[k];
    // The row number picks the block, as kKcalBase describes.
    const INFORM_REPORT_PARAM_ROW& row =
        def.row < kKcalBase ? param.Rows[def.row] : kcal.Rows[def.row - kKcalBase];
    SetFieldText(archive.szNameRows[first + k], W(def.header));
    SetFieldText(archive.szSizeRows[first + k], W(def.unit));
    // Only the first cell of each property row goes into the archive.
    SetFieldText(archive.szValues[first + k], FieldText(row.szValue[0]));
  }
}

}  // namespace

bool FillArchiveRecord(const TYPE_DATA_ALL_DLL& work, ARCHIVE_COMP_LIST& columns, INFORM_ARCHIVE& archive) {
  // Cleared first, so a failed read leaves a zeroed record.
  archive = INFORM_ARCHIVE{};
  CalcResult result;
  if (work.StreamOut == nullptr || !ReadCalcResult(*work.StreamOut, result)) return false;
  const int32_t listed = columns.iCount;
  // Clamped before AppendAddedComponents, so its first new index lies within 0 to kArchiveColumns.
  columns.iCount = std::clamp<int32_t>(listed, 0, kArchiveColumns);

  FillGeneral(result.header, archive);
  AppendAddedComponents(result.lines, columns, archive);
  const int32_t columnCount = columns.iCount;
  // Component columns are capped at kArchiveComponentColumns, and the properties start at index
  // `shown`; for example, 12 listed columns below the cap put the properties from index 12 on, and
  // iMaxRowParam is 12 plus the property count.
  const int shown = std::min<int>(columnCount, kArchiveComponentColumns);
  archive.iMaxRowParam = shown + kArchivePropertyColumns;
  FillComponentColumns(result.lines, columns, shown, archive);
  // Only the first property pair is archived.
  FillPropertyColumns(result.param[0], result.kcal[0], shown, archive);
  return true;
}

}  // namespace vestra
