// Records of a chromatogram file (".chr", ".chr3") as the chromatography data
// system writes it. All numbers are little-endian, texts Windows-1251 and
// zero-terminated, records byte-packed.
//
// File layout, in this order:
//   1 header INFORM_CHROM                 iHeaderSize bytes
//   2 raw signal                          iPoints x bChannels x 4
//   3 result section (CHROM_RESULT ...)   iResultSize
//   4 protocol section (RTF)              iProtocolSize
//   5 detector tables (CHROM_PEAK)        D x iDetRecSize, D = sum over the
//                                         present detectors of iDetCount + 1
//   6 component table (CHROM_COMP)        (iCompCount + 1) x iCompRecSize
//   7 group table                         (iGroupCount + 1) x iGroupRecSize
//   8 extra component table               (iCompCount + 1) x iExtraRecSize
//   9 last table                          iLastCount x iLastRecSize
//
// Only the header has a fixed size in memory. The result-section records
// (CHROM_RESULT, CHROM_CALIB_HEAD, CHROM_CALIB_BODY, CHROM_CALIB_POINT) and the
// table records (CHROM_COMP, CHROM_PEAK) take the sizes that the file gives;
// the structs below hold the fields the system reads, and a record that the
// file makes shorter reads as zero beyond its end (see TChromFile).
#pragma once

#include <cstdint>

#include "common/packed.h"

constexpr int kChromHeaderSize = 12188;    // INFORM_CHROM in memory
constexpr int kChromMaxVersion = 14;       // highest file format version read
constexpr int kChromDetectors = 10;
constexpr int kChromChannels = 10;
constexpr int kChromExtraCount = 10;
constexpr int kChromMaxProtocol = 15000;   // protocol bytes this system writes at most
constexpr int kChromDefaultExtraRecSize = 128;  // iExtraRecSize 0 means this
constexpr int kChromDefaultLastRecSize = 66;    // iLastRecSize 0 means this

#pragma pack(push, 1)

// Header of a chromatogram file. Bytes that are not named here are carried
// through unchanged.
struct INFORM_CHROM {
  uint8_t bVersion;            // file format version, 0..14 are read
  char szSignature[14];        // version text of the writing program ("Corvanix V...")
  int32_t iHeaderSize;         // header size in the file; the raw signal starts here
  int32_t iDetRecSize;         // CHROM_PEAK record size
  int32_t iCompRecSize;        // CHROM_COMP record size
  int32_t iGroupRecSize;       // group table record size
  int32_t iProtocolSize;       // protocol section size, 0 = none
  uint8_t bModel;              // chromatograph model code 0..15
  uint8_t Reserved36[23];
  uint8_t bDetector[kChromDetectors];  // detector present
  uint8_t Reserved69[10];
  uint8_t bChannels;           // raw signal channels
  uint8_t Reserved80[272];
  char szTime[9];              // analysis time text
  char szDate[9];              // analysis date text
  char szCondition4[163];      // condition text, line 4 of the calculation report
  int32_t iNumPasport;         // quality-passport number of the sample
  char szSample[244];          // sample description
  char szCondition3[366];      // condition text, line 3 of the calculation report
  char szOperator[700];        // the analyst's name
  int32_t iResultSize;         // result section size
  int32_t iDetCount[kChromDetectors];  // records of each detector's table minus 1; -1 none
  int32_t iCompCount;          // identified components minus 1; -1 none
  int32_t iGroupCount;         // group records minus 1; -1 none
  uint8_t Reserved1899[160];
  int32_t iPoints;             // points per raw signal channel
  uint8_t Reserved2063[421];
  double dtAnalysis;           // date and time of the analysis (day count)
  uint8_t Reserved2492[14];
  int32_t iExtraRecSize;       // extra component table record size (0 means 128)
  uint8_t bExtraTable;         // extra component table present
  uint8_t Reserved2511[81];
  int32_t iLastRecSize;        // last table record size (0 means 66)
  int32_t iLastCount;          // last table records
  uint8_t Reserved2600[1396];
  uint8_t bReserved3996;       // must be 0 for the file to be listed
  uint8_t Reserved3997[6084];
  uint8_t bGrad;               // calibration chromatogram
  uint8_t Reserved10082;
  uint8_t bFirstGrad;          // calibration chromatogram of a first calibration
  uint8_t Reserved10084[258];
  char szPlace[61];            // sampling place
  uint8_t bExtraPresent[kChromExtraCount];      // extra component k present
  char szExtraName[kChromExtraCount][25];       // extra component names
  double dExtraConc[kChromExtraCount];          // extra component mole fractions, %
  double dExtraUncert[kChromExtraCount];        // their second value (uncertainty)
  uint8_t bReserved10823;      // must be 0 for the file to be listed
  uint8_t bResultNegative;     // the last protocol written had a negative verdict
  uint8_t bCalculated;         // a calculation or calibration protocol was written
  char szParallel1[260];       // first parallel chromatogram
  char szParallel2[260];       // second parallel chromatogram
  uint8_t Reserved11346[780];
  double dtSampling;           // sampling date and time
  uint8_t Reserved12134[18];
  int32_t iNumPasport7;        // passport number of МИ ФР.1.31.2013.14306
  uint8_t Reserved12156[32];
};
VESTRA_RECORD_SIZE(INFORM_CHROM, 12188);
VESTRA_FIELD_AT(INFORM_CHROM, bVersion, 0);
VESTRA_FIELD_AT(INFORM_CHROM, szSignature, 1);
VESTRA_FIELD_AT(INFORM_CHROM, iHeaderSize, 15);
VESTRA_FIELD_AT(INFORM_CHROM, iDetRecSize, 19);
VESTRA_FIELD_AT(INFORM_CHROM, iCompRecSize, 23);
VESTRA_FIELD_AT(INFORM_CHROM, iGroupRecSize, 27);
VESTRA_FIELD_AT(INFORM_CHROM, iProtocolSize, 31);
VESTRA_FIELD_AT(INFORM_CHROM, bModel, 35);
VESTRA_FIELD_AT(INFORM_CHROM, bDetector, 59);
VESTRA_FIELD_AT(INFORM_CHROM, bChannels, 79);
VESTRA_FIELD_AT(INFORM_CHROM, szTime, 352);
VESTRA_FIELD_AT(INFORM_CHROM, szDate, 361);
VESTRA_FIELD_AT(INFORM_CHROM, szCondition4, 370);
VESTRA_FIELD_AT(INFORM_CHROM, iNumPasport, 533);
VESTRA_FIELD_AT(INFORM_CHROM, szSample, 537);
VESTRA_FIELD_AT(INFORM_CHROM, szCondition3, 781);
VESTRA_FIELD_AT(INFORM_CHROM, szOperator, 1147);
VESTRA_FIELD_AT(INFORM_CHROM, iResultSize, 1847);
VESTRA_FIELD_AT(INFORM_CHROM, iDetCount, 1851);
VESTRA_FIELD_AT(INFORM_CHROM, iCompCount, 1891);
VESTRA_FIELD_AT(INFORM_CHROM, iGroupCount, 1895);
VESTRA_FIELD_AT(INFORM_CHROM, iPoints, 2059);
VESTRA_FIELD_AT(INFORM_CHROM, dtAnalysis, 2484);
VESTRA_FIELD_AT(INFORM_CHROM, iExtraRecSize, 2506);
VESTRA_FIELD_AT(INFORM_CHROM, bExtraTable, 2510);
VESTRA_FIELD_AT(INFORM_CHROM, iLastRecSize, 2592);
VESTRA_FIELD_AT(INFORM_CHROM, iLastCount, 2596);
VESTRA_FIELD_AT(INFORM_CHROM, bReserved3996, 3996);
VESTRA_FIELD_AT(INFORM_CHROM, bGrad, 10081);
VESTRA_FIELD_AT(INFORM_CHROM, bFirstGrad, 10083);
VESTRA_FIELD_AT(INFORM_CHROM, szPlace, 10342);
VESTRA_FIELD_AT(INFORM_CHROM, bExtraPresent, 10403);
VESTRA_FIELD_AT(INFORM_CHROM, szExtraName, 10413);
VESTRA_FIELD_AT(INFORM_CHROM, dExtraConc, 10663);
VESTRA_FIELD_AT(INFORM_CHROM, dExtraUncert, 10743);
VESTRA_FIELD_AT(INFORM_CHROM, bReserved10823, 10823);
VESTRA_FIELD_AT(INFORM_CHROM, bResultNegative, 10824);
VESTRA_FIELD_AT(INFORM_CHROM, bCalculated, 10825);
VESTRA_FIELD_AT(INFORM_CHROM, szParallel1, 10826);
VESTRA_FIELD_AT(INFORM_CHROM, szParallel2, 11086);
VESTRA_FIELD_AT(INFORM_CHROM, dtSampling, 12126);
VESTRA_FIELD_AT(INFORM_CHROM, iNumPasport7, 12152);

// Start of the result section. Offsets are from the start of the section;
// a field that lies beyond iResultSize reads as 0 (texts as empty).
struct CHROM_RESULT {
  uint8_t Reserved0[15];
  int32_t iBlockOffset;        // offset of the first calibration block
  int32_t iBlockHeadSize;      // CHROM_CALIB_HEAD size
  int32_t iGroupHeadSize;      // group block head size (group blocks are not used)
  int32_t iBlockBodySize;      // CHROM_CALIB_BODY size
  int32_t iGroupBodySize;      // group block fixed part size
  int32_t iPointSize;          // CHROM_CALIB_POINT size
  int32_t iGroupPointSize;     // group point record size
  uint8_t Reserved43[44];
  int32_t iBlockCount;         // calibration blocks, one per calibrated component
  uint8_t Reserved91[927];
  uint8_t bCalcGroup;          // calculation group; 2 = gas
  uint8_t bGasType;            // 8 petroleum gas, 9 natural gas, 11 stabilisation gas, 13 mine air
  uint8_t Reserved1020[9386];
  int32_t iMainBlock;          // block of the main component; negative = none
  uint8_t Reserved10410[4170];
  char szMixFile[260];         // gas-mixture file of the calibration; empty = none
};
VESTRA_RECORD_SIZE(CHROM_RESULT, 14840);
VESTRA_FIELD_AT(CHROM_RESULT, iBlockOffset, 15);
VESTRA_FIELD_AT(CHROM_RESULT, iBlockHeadSize, 19);
VESTRA_FIELD_AT(CHROM_RESULT, iGroupHeadSize, 23);
VESTRA_FIELD_AT(CHROM_RESULT, iBlockBodySize, 27);
VESTRA_FIELD_AT(CHROM_RESULT, iGroupBodySize, 31);
VESTRA_FIELD_AT(CHROM_RESULT, iPointSize, 35);
VESTRA_FIELD_AT(CHROM_RESULT, iGroupPointSize, 39);
VESTRA_FIELD_AT(CHROM_RESULT, iBlockCount, 87);
VESTRA_FIELD_AT(CHROM_RESULT, bCalcGroup, 1018);
VESTRA_FIELD_AT(CHROM_RESULT, bGasType, 1019);
VESTRA_FIELD_AT(CHROM_RESULT, iMainBlock, 10406);
VESTRA_FIELD_AT(CHROM_RESULT, szMixFile, 14580);

// Head of calibration block k.
struct CHROM_CALIB_HEAD {
  uint8_t Reserved0;
  char szName[115];            // component name
  uint8_t bHeight;             // 1 = peak heights are calibrated, 0 = areas
  uint8_t bCalibExempt;        // the component needs no calibration points
  uint8_t Reserved118[12];
  uint8_t bChannel;            // channel 0..9 whose values the calibration uses
};
VESTRA_RECORD_SIZE(CHROM_CALIB_HEAD, 131);
VESTRA_FIELD_AT(CHROM_CALIB_HEAD, szName, 1);
VESTRA_FIELD_AT(CHROM_CALIB_HEAD, bHeight, 116);
VESTRA_FIELD_AT(CHROM_CALIB_HEAD, bCalibExempt, 117);
VESTRA_FIELD_AT(CHROM_CALIB_HEAD, bChannel, 130);

// Fixed part of calibration block k; iPointCount points follow it.
struct CHROM_CALIB_BODY {
  int32_t iPointCount;         // calibration points
  uint8_t Reserved4[203];
  uint8_t bChannelValid[kChromChannels];  // per channel: calibration present
  uint8_t Reserved217[160];
  double dCoef[kChromChannels][2];        // per channel: coefficient by area [0], by height [1]
};
VESTRA_RECORD_SIZE(CHROM_CALIB_BODY, 537);
VESTRA_FIELD_AT(CHROM_CALIB_BODY, iPointCount, 0);
VESTRA_FIELD_AT(CHROM_CALIB_BODY, bChannelValid, 207);
VESTRA_FIELD_AT(CHROM_CALIB_BODY, dCoef, 377);

// One calibration point.
struct CHROM_CALIB_POINT {
  double dArea[kChromChannels];    // per channel: peak area at this point
  double dHeight[kChromChannels];  // per channel: peak height at this point
  double dConc;                // certified mole fraction of the point, %
  double dValue;               // the point's stored measured value
  uint8_t Reserved176[2];
  char szFile[260];            // calibration chromatogram name without extension
};
VESTRA_RECORD_SIZE(CHROM_CALIB_POINT, 438);
VESTRA_FIELD_AT(CHROM_CALIB_POINT, dArea, 0);
VESTRA_FIELD_AT(CHROM_CALIB_POINT, dHeight, 80);
VESTRA_FIELD_AT(CHROM_CALIB_POINT, dConc, 160);
VESTRA_FIELD_AT(CHROM_CALIB_POINT, dValue, 168);
VESTRA_FIELD_AT(CHROM_CALIB_POINT, szFile, 178);

// Component table record i: identified component i.
struct CHROM_COMP {
  double dConc;                // mole fraction, %
  uint8_t Reserved8[32];
  uint8_t bDetector;           // detector whose table holds the component's peak
  int32_t iPeak;               // peak index within that detector's table
  int32_t iBlock;              // calibration block of the component
};
VESTRA_RECORD_SIZE(CHROM_COMP, 49);
VESTRA_FIELD_AT(CHROM_COMP, dConc, 0);
VESTRA_FIELD_AT(CHROM_COMP, bDetector, 40);
VESTRA_FIELD_AT(CHROM_COMP, iPeak, 41);
VESTRA_FIELD_AT(CHROM_COMP, iBlock, 45);

// Detector table record: one peak.
struct CHROM_PEAK {
  uint8_t Reserved0[54];
  double dArea;                // peak area
  double dHeight;              // peak height
};
VESTRA_RECORD_SIZE(CHROM_PEAK, 70);
VESTRA_FIELD_AT(CHROM_PEAK, dArea, 54);
VESTRA_FIELD_AT(CHROM_PEAK, dHeight, 62);

#pragma pack(pop)
