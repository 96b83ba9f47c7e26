// The calculation work record and its input records: the interface between
// the main program and the calculation libraries. Both sides are built from
// this one header, so they see the same offsets.
//
// The original process was 32-bit. The work record never leaves the process,
// and on this 64-bit build its six pointer fields are native 8-byte pointers:
// every field before offset 1369 keeps its offset, the record is 1422 bytes.
#pragma once

#include <cstdint>

#include "common/memstream.h"
#include "common/packed.h"

struct TYPE_COMP_PROPERTY;  // one entry of the component reference table

// Method index: the settings' method selector, the built-in method code of
// each calculation library and the method code byte of every result header.
enum class TMethodType : uint8_t {
  mt_30 = 0,       // МИ 01.11.30
  mt_36 = 1,       // МИ 01.11.36
  mt_59 = 2,       // Р Газпром 5.9-2010
  mt_268_13 = 3,   // М-МВИ-268-13
  mt_269_13 = 4,   // М-МВИ-269-13
  mt_268_16 = 5,   // МИ 268-16
  mt_63 = 6,       // МИ 01.11.63
  mt_14306 = 7,    // МИ ФР.1.31.2013.14306
  mt_76 = 8,       // МИ 01.11.76
  mt_15152 = 9,    // МИ ФР.1.31.2013.15152
};
constexpr int kMethodCount = 10;

// The operation for which the work record is filled.
enum class TOperationKind : uint8_t {
  op_CALC = 0,
  op_GRAD = 1,
  op_ACCURACY = 2,
  op_CONTROL = 3,   // acceptability control, or first calibration control for methods 3-5
  op_STABGRAD = 4,
};

// Reference temperature codes (0, 15, 20, 25 °C; metering uses the first three).
enum class TRefTemperature : uint8_t { rt_0 = 0, rt_15 = 1, rt_20 = 2, rt_25 = 3 };

constexpr int kMaxComponents = 100;   // components of one analysis
constexpr int kMaxGradPoints = 5;     // calibration points stored per component
constexpr int kMaxExtra = 10;         // extra components of a chromatogram
constexpr int kLibCount = 62;         // entries of the component reference table
constexpr int kSynonymSize = 25;      // bytes of one alternative name

#pragma pack(push, 1)

// One calibration gas mixture, filled from a gas-mixture file.
struct TYPE_DATA_MIX_DLL {
  int32_t MixCount;
  char MixName[kMaxComponents][51];
  double MixConc[kMaxComponents];
  double MixError[kMaxComponents];
};
VESTRA_RECORD_SIZE(TYPE_DATA_MIX_DLL, 6704);
VESTRA_FIELD_AT(TYPE_DATA_MIX_DLL, MixCount, 0);
VESTRA_FIELD_AT(TYPE_DATA_MIX_DLL, MixName, 4);
VESTRA_FIELD_AT(TYPE_DATA_MIX_DLL, MixConc, 5104);
VESTRA_FIELD_AT(TYPE_DATA_MIX_DLL, MixError, 5904);

// One analysis (chromatogram) of the input stream.
struct TYPE_DATA_CHROM_DLL {
  int32_t CompCount;
  int32_t AddedCount;
  char CompName[kMaxComponents][51];
  double Conc[kMaxComponents];
  double ConcNorm[kMaxComponents];
  int32_t GradCount[kMaxComponents];
  double GradPointMeas[kMaxGradPoints][kMaxComponents];
  double AddedUncert[kMaxExtra];
  int32_t ExtraCount;
  char ExtraName[kMaxExtra][25];
  double ExtraConc[kMaxExtra];
  double ExtraUncert[kMaxExtra];
  double GradPointCert[kMaxGradPoints][kMaxComponents];
  double PeakResponse[kMaxComponents];
  double GradFactor[kMaxComponents];
  double ButaneGradCoef;
  double GradCoef[kMaxComponents];
  int32_t MethaneIndex;
  double GradConc[kMaxComponents];
};
VESTRA_RECORD_SIZE(TYPE_DATA_CHROM_DLL, 18814);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, CompCount, 0);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, AddedCount, 4);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, CompName, 8);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, Conc, 5108);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, ConcNorm, 5908);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, GradCount, 6708);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, GradPointMeas, 7108);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, AddedUncert, 11108);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, ExtraCount, 11188);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, ExtraName, 11192);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, ExtraConc, 11442);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, ExtraUncert, 11522);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, GradPointCert, 11602);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, PeakResponse, 15602);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, GradFactor, 16402);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, ButaneGradCoef, 17202);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, GradCoef, 17210);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, MethaneIndex, 18010);
VESTRA_FIELD_AT(TYPE_DATA_CHROM_DLL, GradConc, 18014);

// The work record of one operation.
struct TYPE_DATA_ALL_DLL {
  uint8_t SingleAnalysis;
  int32_t MainCompIndex;
  uint8_t FireTemp;    // TRefTemperature of the combustion values
  uint8_t MesurTemp;   // TRefTemperature of metering
  char Sample[244];
  char Place[100];
  char Condition3[100];
  char Condition4[81];
  int32_t NumPasport;
  int32_t NumDigit;
  uint8_t DigitNoGost;
  int32_t LibCount;
  int32_t LibIndex[kMaxComponents];
  int32_t MixIndex[kMaxComponents];
  int32_t PosH2S;
  int32_t PosH2O;
  int32_t PosO2;
  int32_t PosCH3SH;
  int32_t PosCO2;
  int32_t PosN2;
  TYPE_COMP_PROPERTY* CompProperty;      // 62 entries
  char (*Synonyms)[kSynonymSize];        // 62 alternative names
  TYPE_DATA_MIX_DLL* MixData1;
  TYPE_DATA_MIX_DLL* MixData2;
  vestra::MemoryStream* StreamIn;        // N records TYPE_DATA_CHROM_DLL
  vestra::MemoryStream* StreamOut;       // result records
  uint8_t Coef084;
  int32_t NumPasportChrom;
};
VESTRA_RECORD_SIZE(TYPE_DATA_ALL_DLL, 1422);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, SingleAnalysis, 0);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, MainCompIndex, 1);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, FireTemp, 5);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, MesurTemp, 6);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, Sample, 7);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, Place, 251);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, Condition3, 351);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, Condition4, 451);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, NumPasport, 532);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, NumDigit, 536);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, DigitNoGost, 540);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, LibCount, 541);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, LibIndex, 545);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, MixIndex, 945);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, PosH2S, 1345);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, PosH2O, 1349);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, PosO2, 1353);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, PosCH3SH, 1357);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, PosCO2, 1361);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, PosN2, 1365);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, CompProperty, 1369);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, Synonyms, 1377);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, MixData1, 1385);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, MixData2, 1393);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, StreamIn, 1401);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, StreamOut, 1409);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, Coef084, 1417);
VESTRA_FIELD_AT(TYPE_DATA_ALL_DLL, NumPasportChrom, 1418);

#pragma pack(pop)

constexpr int kChromRecordSize = static_cast<int>(sizeof(TYPE_DATA_CHROM_DLL));
