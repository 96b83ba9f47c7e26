// The archive record: one row of the instrument's workbook archive (the time
// of the analysis, the mole fraction of every component and ten properties of
// the gas), built by the engine after an automatic calculation and completed
// and sent by the shell to the printing program, which writes the workbook.
#pragma once

#include <cstdint>

#include "common/packed.h"
#include "common/reportlimits.h"

constexpr int kArchiveColumns = 50;         // value columns of a row
constexpr int kArchiveColumnText = 25;      // header, unit and name fields
constexpr int kArchiveValueText = 15;       // value field of a column
constexpr int kArchivePropertyColumns = 10; // properties behind the components

#pragma pack(push, 1)

struct INFORM_ARCHIVE {
  char szNameFile[260];       // workbook the printing program writes (shell)
  char szArchiveDir[260];     // the instrument's archive folder (shell)
  uint8_t bArchiveType;       // TArchiveType (shell)
  char szChromat[81];         // instrument model name
  char szVersion[30];         // source of the data
  char szPlace[100];          // sampling place
  char szConstComp[200];      // appended components, joined by ", "
  uint8_t bControlHour;       // contract hour 0..23
  char szPlant[100];          // organisation
  char szStation[100];        // division
  double dtBegin;             // start of the requested day, month or period (shell)
  double dtEnd;               // end of the month or period (shell)
  int32_t iMaxRowParam;       // value columns used
  char szNameRows[kArchiveColumns][kArchiveColumnText];  // column headers (may hold CR LF)
  char szSizeRows[kArchiveColumns][kArchiveColumnText];  // column units
  double dtDateTimeAnalys;    // time of the row
  char szValues[kArchiveColumns][kArchiveValueText];     // values as texts
};
VESTRA_RECORD_SIZE(INFORM_ARCHIVE, 4411);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szNameFile, 0);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szArchiveDir, 260);
VESTRA_FIELD_AT(INFORM_ARCHIVE, bArchiveType, 520);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szChromat, 521);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szVersion, 602);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szPlace, 632);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szConstComp, 732);
VESTRA_FIELD_AT(INFORM_ARCHIVE, bControlHour, 932);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szPlant, 933);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szStation, 1033);
VESTRA_FIELD_AT(INFORM_ARCHIVE, dtBegin, 1133);
VESTRA_FIELD_AT(INFORM_ARCHIVE, dtEnd, 1141);
VESTRA_FIELD_AT(INFORM_ARCHIVE, iMaxRowParam, 1149);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szNameRows, 1153);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szSizeRows, 2403);
VESTRA_FIELD_AT(INFORM_ARCHIVE, dtDateTimeAnalys, 3653);
VESTRA_FIELD_AT(INFORM_ARCHIVE, szValues, 3661);

// The archive's component columns: the calibration components of the first
// chromatogram of an automatic calculation, then its appended components.
struct ARCHIVE_COMP_LIST {
  int32_t iCount;
  char szName[kArchiveColumns][kArchiveColumnText];  // 24 characters each
};
VESTRA_RECORD_SIZE(ARCHIVE_COMP_LIST, 1254);
VESTRA_FIELD_AT(ARCHIVE_COMP_LIST, iCount, 0);
VESTRA_FIELD_AT(ARCHIVE_COMP_LIST, szName, 4);

#pragma pack(pop)

// Component columns of a row: at most 40, so that the ten property columns
// always fit behind them.
constexpr int kArchiveComponentColumns = kArchiveColumns - kArchivePropertyColumns;
