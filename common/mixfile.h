// Gas-mixture files (".grd"), written by the chromatography data system: one
// calibration gas mixture or reference gas per file.
//
// File = MIX_FILE_HEADER (at least 596 bytes), then, from iRecOffset,
// iMixCount records of iRecSize bytes whose first 68 bytes are
// MIX_FILE_RECORD. Texts are Windows-1251, zero-terminated.
#pragma once

#include <cstdint>

#include "common/packed.h"

constexpr int kMixFileHeaderSize = 596;
constexpr int kMixFileRecordSize = 68;
constexpr int kMixFileMaxRecords = 100;   // what TYPE_DATA_MIX_DLL can hold
constexpr int kMixUnitCount = 17;         // bUnit indexes the unit names 0..16

#pragma pack(push, 1)

struct MIX_FILE_HEADER {
  uint8_t bVersion;         // format level (the settings preview needs >= 10)
  char szSignature[14];     // version text of the writing program, contains "Corvanix V"
  int32_t iRecOffset;       // file offset of the first component record
  int32_t iRecSize;         // size of one component record
  char szMixName[71];       // name of the gas mixture
  char szComment[497];      // comment
  int32_t iMixCount;        // number of component records
  uint8_t bUnit;            // concentration unit, index into the unit names
};
VESTRA_RECORD_SIZE(MIX_FILE_HEADER, 596);
VESTRA_FIELD_AT(MIX_FILE_HEADER, bVersion, 0);
VESTRA_FIELD_AT(MIX_FILE_HEADER, szSignature, 1);
VESTRA_FIELD_AT(MIX_FILE_HEADER, iRecOffset, 15);
VESTRA_FIELD_AT(MIX_FILE_HEADER, iRecSize, 19);
VESTRA_FIELD_AT(MIX_FILE_HEADER, szMixName, 23);
VESTRA_FIELD_AT(MIX_FILE_HEADER, szComment, 94);
VESTRA_FIELD_AT(MIX_FILE_HEADER, iMixCount, 591);
VESTRA_FIELD_AT(MIX_FILE_HEADER, bUnit, 595);

struct MIX_FILE_RECORD {
  uint8_t bReserved;        // not used
  char szName[51];          // component name
  double dConc;             // certified concentration
  double dError;            // its error
};
VESTRA_RECORD_SIZE(MIX_FILE_RECORD, 68);
VESTRA_FIELD_AT(MIX_FILE_RECORD, szName, 1);
VESTRA_FIELD_AT(MIX_FILE_RECORD, dConc, 52);
VESTRA_FIELD_AT(MIX_FILE_RECORD, dError, 60);

#pragma pack(pop)
