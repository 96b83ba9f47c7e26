// Result records of a calculation and their order in the output stream.
//
// A calculation leaves its whole result in the work record's output stream:
//
//   methods other than 2 and 7: INFORM_REPORT_CALC (5684), N x
//       INFORM_REPORT_CALC_ONECOMP (177), INFORM_REPORT_PARAM (1342),
//       INFORM_REPORT_PARAM_KCAL (490)
//   method 2: INFORM_REPORT_CALC, INFORM_REPORT_CALC_59 (286), N x
//       (INFORM_REPORT_CALC_ONECOMP + INFORM_REPORT_CALC_59_ONECOMP (15)),
//       then the property pair
//   method 7: as the first row with three property pairs (1832 bytes each),
//       then INFORM_REPORT_SUMMA (139) when the writer adds it
//
// N is the header's iCountComp. Every reader computes the offset of the
// blocks behind the lines from that count, so a stream keeps all its lines
// even where a table shows at most 62 of them.
//
// Conventions: byte-packed, little-endian; Windows-1251 texts zero-terminated
// and zero-filled; numbers as texts in 15-byte cells (" -" or an empty cell =
// no value); flag bytes 0/1 (1 = outside the norm); 300-byte message slots;
// date-times as day counts, 0 when not set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/memstream.h"
#include "common/packed.h"
#include "common/resultcells.h"
#include "common/workrecord.h"

#pragma pack(push, 1)

// Header of a calculation result. Fields marked (driver) are completed by the
// calculation driver after the writer has returned.
struct INFORM_REPORT_CALC {
  char szVersionProgram[20];                      // (driver)
  uint8_t bMethodCode;                            // TMethodType
  uint8_t bFlag_OneMeasure;                       // (driver) result from one analysis
  char szNameFileChrom[2][260];                   // (driver) paths of analyses 1 and 2
  double dtDateTimeChrom[2];                      // (driver)
  char szComment[501];                            // (driver)
  char szGradMessage[3][kMessageSlotSize];        // (driver) calibration findings
  int32_t iCountComp;                             // number of component lines
  char szCalcMessage[4][kMessageSlotSize];        // findings about the composition
  uint8_t bFlag_RangeError;                       // a mole fraction outside the range
  int32_t iTempFire;                              // (driver) °C
  int32_t iTempMeasurement;                       // (driver) °C
  double dPressMeasurement;                       // (driver) kPa, 101.325
  uint8_t bFlag_IdealGas;                         // (driver)
  char szNameMan[61];                             // (driver)
  uint8_t bFlag_SourceData;                       // (driver)
  char szCorrectInitData[300];                    // stays empty
  uint8_t bFlag_CorrectInitData;                  // stays 0
  char szChromComment[244];                       // (driver) "Проба: " + sample
  char szPlace[100];                              // (driver) "Место отбора: " + place
  char szCondition3[100];                         // (driver)
  char szCondition4[81];                          // (driver)
  char szCondition5[30];                          // (driver)
  char szCondition6[161];                         // (driver)
  char szCondition7[401];                         // (driver)
  int32_t iNumPasport;                            // (driver) negative = none
  double dtDateTimeAnalys;                        // (driver)
  double dtDateTimeProbe;                         // (driver)
  char szPropMessage[3][kMessageSlotSize];        // findings of the property computation
  uint8_t bFlag_CompMethod;                       // (driver)
  uint8_t bFlag_Comp31369;                        // (driver)
  int32_t iIndexH2S;                              // (driver) line index, -1 = absent
  char szConcH2SMass[kNumberCellSize];
  int32_t iIndexH2O;                              // (driver)
  char szConcWater1[kNumberCellSize];
  char szConcWater2[kNumberCellSize];
  int32_t iIndexO2;                               // (driver)
  int32_t iIndexMercaptan;                        // (driver)
  int32_t iIndexCO2;                              // (driver)
  int32_t iIndexN2;                               // (driver)
  double dPressProba;                             // (driver) kgf/cm2
  double dTempLab;                                // (driver) °C
  double dVolumeS;                                // (driver) l
  double dPressLab;                               // (driver) kPa
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CALC, 5684);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_OneMeasure, 21);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szNameFileChrom, 22);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dtDateTimeChrom, 542);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szComment, 558);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szGradMessage, 1059);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iCountComp, 1959);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCalcMessage, 1963);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_RangeError, 3163);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iTempFire, 3164);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iTempMeasurement, 3168);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dPressMeasurement, 3172);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_IdealGas, 3180);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szNameMan, 3181);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_SourceData, 3242);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCorrectInitData, 3243);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_CorrectInitData, 3543);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szChromComment, 3544);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szPlace, 3788);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCondition3, 3888);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCondition4, 3988);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCondition5, 4069);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCondition6, 4099);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szCondition7, 4260);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iNumPasport, 4661);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dtDateTimeAnalys, 4665);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dtDateTimeProbe, 4673);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szPropMessage, 4681);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_CompMethod, 5581);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, bFlag_Comp31369, 5582);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iIndexH2S, 5583);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szConcH2SMass, 5587);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iIndexH2O, 5602);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szConcWater1, 5606);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, szConcWater2, 5621);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iIndexO2, 5636);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iIndexMercaptan, 5640);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iIndexCO2, 5644);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, iIndexN2, 5648);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dPressProba, 5652);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dTempLab, 5660);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dVolumeS, 5668);
VESTRA_FIELD_AT(INFORM_REPORT_CALC, dPressLab, 5676);

// Header of the library calculation of М-МВИ-268-13 and М-МВИ-269-13
// (VestraCalc268, VestraCalc269): the fields of INFORM_REPORT_CALC in the
// same order and widths without bFlag_RangeError, so every field up to
// szCalcMessage keeps its offset and every later one lies one byte lower.
// The lines and the property blocks follow it as in every calculation, from
// offset 5683. These libraries write only bMethodCode, iCountComp and the
// two message arrays; every other byte stays 0.
struct INFORM_REPORT_CALC_268 {
  char szVersionProgram[20];
  uint8_t bMethodCode;
  uint8_t bFlag_OneMeasure;
  char szNameFileChrom[2][260];
  double dtDateTimeChrom[2];
  char szComment[501];
  char szGradMessage[3][kMessageSlotSize];
  int32_t iCountComp;
  char szCalcMessage[4][kMessageSlotSize];
  int32_t iTempFire;
  int32_t iTempMeasurement;
  double dPressMeasurement;
  uint8_t bFlag_IdealGas;
  char szNameMan[61];
  uint8_t bFlag_SourceData;
  char szCorrectInitData[300];
  uint8_t bFlag_CorrectInitData;
  char szChromComment[244];
  char szPlace[100];
  char szCondition3[100];
  char szCondition4[81];
  char szCondition5[30];
  char szCondition6[161];
  char szCondition7[401];
  int32_t iNumPasport;
  double dtDateTimeAnalys;
  double dtDateTimeProbe;
  char szPropMessage[3][kMessageSlotSize];
  uint8_t bFlag_CompMethod;
  uint8_t bFlag_Comp31369;
  int32_t iIndexH2S;
  char szConcH2SMass[kNumberCellSize];
  int32_t iIndexH2O;
  char szConcWater1[kNumberCellSize];
  char szConcWater2[kNumberCellSize];
  int32_t iIndexO2;
  int32_t iIndexMercaptan;
  int32_t iIndexCO2;
  int32_t iIndexN2;
  double dPressProba;
  double dTempLab;
  double dVolumeS;
  double dPressLab;
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CALC_268, 5683);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, iCountComp, 1959);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, szCalcMessage, 1963);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, iTempFire, 3163);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, dtDateTimeAnalys, 4664);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, dtDateTimeProbe, 4672);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, szPropMessage, 4680);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_268, dPressLab, 5675);

// One component line of a calculation result.
struct INFORM_REPORT_CALC_ONECOMP {
  char Calc_szNameComp[25];
  char Calc_szConcBegin1[kNumberCellSize];      // mole fraction in analysis 1, %
  char Calc_szConcBegin2[kNumberCellSize];      // mole fraction in analysis 2, %
  char Calc_szConc[kNumberCellSize];            // mean mole fraction, %
  char Calc_szExpandError[kNumberCellSize];     // expanded uncertainty, %
  uint8_t Calc_bFlag_NormConc;                  // outside the range or no data
  char Calc_szDivergence[kNumberCellSize];      // range of the analyses
  char Calc_szNormDivergence[kNumberCellSize];  // permissible range, %
  uint8_t Calc_bFlag_NormDivergence;            // range exceeds its limit
  char Calc_szConcMol[kNumberCellSize];         // mole fraction after the final adjustment, %
  char Calc_szConcVol[kNumberCellSize];         // volume fraction, %
  char Calc_szConcMas[kNumberCellSize];         // mass fraction, %
  char szConcMassGramm[kNumberCellSize];        // mass concentration
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CALC_ONECOMP, 177);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szConcBegin1, 25);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szConcBegin2, 40);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szConc, 55);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szExpandError, 70);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_bFlag_NormConc, 85);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szDivergence, 86);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szNormDivergence, 101);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_bFlag_NormDivergence, 116);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szConcMol, 117);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szConcVol, 132);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, Calc_szConcMas, 147);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_ONECOMP, szConcMassGramm, 162);

// Addition of Р Газпром 5.9-2010 (method 2), directly after the header.
constexpr int kNormConc59Slots = 17;  // lines 17 and above have no range flag
struct INFORM_REPORT_CALC_59 {
  uint8_t bCountChrom;                          // analyses, 2 or 3
  char szNameFileChrom3[260];                   // (driver)
  double dtDateTimeChrom3;                      // (driver)
  uint8_t bFlag_NormConc_59[kNormConc59Slots];  // per line index
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CALC_59, 286);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_59, bCountChrom, 0);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_59, szNameFileChrom3, 1);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_59, dtDateTimeChrom3, 261);
VESTRA_FIELD_AT(INFORM_REPORT_CALC_59, bFlag_NormConc_59, 269);

// Method 2: the third analysis' mole fraction, directly after each line.
struct INFORM_REPORT_CALC_59_ONECOMP {
  char Calc_szConcBegin3[kNumberCellSize];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CALC_59_ONECOMP, 15);

// One property: cell 0 the value, cells 1 to 3 the method's accuracy columns.
struct INFORM_REPORT_PARAM_ROW {
  char szValue[4][kNumberCellSize];
  uint8_t bFlag;  // value outside its norm
};
VESTRA_RECORD_SIZE(INFORM_REPORT_PARAM_ROW, 61);
VESTRA_FIELD_AT(INFORM_REPORT_PARAM_ROW, szValue, 0);
VESTRA_FIELD_AT(INFORM_REPORT_PARAM_ROW, bFlag, 60);

constexpr int kParamRows = 22;
struct INFORM_REPORT_PARAM {
  INFORM_REPORT_PARAM_ROW Rows[kParamRows];  // indexed by ParamRow
};
VESTRA_RECORD_SIZE(INFORM_REPORT_PARAM, 1342);

constexpr int kKcalRows = 8;
struct INFORM_REPORT_PARAM_KCAL {
  uint8_t bReserved;
  uint8_t bFlag_Kcal;                       // (driver) show the kcal rows
  INFORM_REPORT_PARAM_ROW Rows[kKcalRows];  // indexed by KcalRow
};
VESTRA_RECORD_SIZE(INFORM_REPORT_PARAM_KCAL, 490);
VESTRA_FIELD_AT(INFORM_REPORT_PARAM_KCAL, bReserved, 0);
VESTRA_FIELD_AT(INFORM_REPORT_PARAM_KCAL, bFlag_Kcal, 1);
VESTRA_FIELD_AT(INFORM_REPORT_PARAM_KCAL, Rows, 2);

// Sums of a method-7 result.
struct INFORM_REPORT_SUMMA {
  int32_t iNumProbe;
  char Summa_szConcMol[kNumberCellSize];
  char Summa_szConcVol[kNumberCellSize];
  char Summa_szConcMas[kNumberCellSize];
  char Summa_szConcBegin1[kNumberCellSize];
  char Summa_szConcBegin2[kNumberCellSize];
  char Summa_szConc[kNumberCellSize];
  char C1_Summa[kNumberCellSize];
  char C2_Summa[kNumberCellSize];
  char C3_Summa[kNumberCellSize];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_SUMMA, 139);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, iNumProbe, 0);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, Summa_szConcMol, 4);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, Summa_szConcVol, 19);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, Summa_szConcMas, 34);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, Summa_szConcBegin1, 49);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, Summa_szConcBegin2, 64);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, Summa_szConc, 79);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, C1_Summa, 94);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, C2_Summa, 109);
VESTRA_FIELD_AT(INFORM_REPORT_SUMMA, C3_Summa, 124);

#pragma pack(pop)

// Rows of INFORM_REPORT_PARAM (units: g/mol, kJ/mol, MJ/kg, MJ/m3, kg/m3).
enum class ParamRow : int {
  MolMass = 0,
  Compress,
  IdealMolFireHigh,
  IdealMolFireLow,
  IdealMasFireHigh,
  IdealMasFireLow,
  IdealVolFireHigh,
  IdealVolFireLow,
  IdealRelDensity,
  IdealDensity,
  IdealWobbeHigh,
  IdealWobbeLow,
  RealMolFireHigh,
  RealMolFireLow,
  RealMasFireHigh,
  RealMasFireLow,
  RealVolFireHigh,
  RealVolFireLow,
  RealRelDensity,
  RealDensity,
  RealWobbeHigh,
  RealWobbeLow,
};

// Rows of INFORM_REPORT_PARAM_KCAL, all in kcal/m3.
enum class KcalRow : int {
  IdealVolFireHigh_KCAL = 0,
  IdealVolFireLow_KCAL,
  IdealWobbeHigh_KCAL,
  IdealWobbeLow_KCAL,
  RealVolFireHigh_KCAL,
  RealVolFireLow_KCAL,
  RealWobbeHigh_KCAL,
  RealWobbeLow_KCAL,
};

namespace vestra {

// Bytes of one property pair (INFORM_REPORT_PARAM + INFORM_REPORT_PARAM_KCAL).
constexpr std::size_t kParamPairSize = sizeof(INFORM_REPORT_PARAM) + sizeof(INFORM_REPORT_PARAM_KCAL);

// ---- layout of a calculation stream, by the header's method code ----------

// Bytes of one line: 177, or 192 with the third-analysis cell of method 2.
std::size_t CalcLineSize(uint8_t method_code);
// Offset of line i.
std::size_t CalcLineOffset(uint8_t method_code, int i);
// Property pairs behind the lines: three for method 7, else one.
int CalcParamPairs(uint8_t method_code);
// Offset of INFORM_REPORT_PARAM of pair `pair` behind `count` lines; its
// INFORM_REPORT_PARAM_KCAL follows at + 1342.
std::size_t CalcParamOffset(uint8_t method_code, int32_t count, int pair);
// Offset of INFORM_REPORT_SUMMA (method 7), right after the third pair.
std::size_t CalcSummaOffset(int32_t count);

// Lines that a table of `tableLines` rows (kReportMaxLines of
// common/reportlimits.h for a calculation) takes from a result of `count`
// lines: the table never holds more, the stream keeps them all.
inline int LinesForTable(int32_t count, int tableLines) {
  return count < 0 ? 0 : (count < tableLines ? count : tableLines);
}

// ---- writing: placeholder header first, lines, blocks, header last --------

// Clears the stream and writes the zeroed header with bMethodCode and
// iCountComp set (method 2: also the zeroed INFORM_REPORT_CALC_59 with
// bCountChrom).
void BeginCalcStream(MemoryStream& stream, uint8_t method_code, int32_t count, uint8_t count_chrom = 2);
// Writes line i at its offset; method 2 writes `line59` (or an empty cell)
// right behind it.
void WriteCalcLine(MemoryStream& stream, uint8_t method_code, int i, const INFORM_REPORT_CALC_ONECOMP& line,
                   const INFORM_REPORT_CALC_59_ONECOMP* line59 = nullptr);
// Reads line i back (a writer may rewrite a line in place). False when the
// stream does not hold it.
bool ReadCalcLine(const MemoryStream& stream, uint8_t method_code, int i, INFORM_REPORT_CALC_ONECOMP& line);
// Writes property pair `pair` behind `count` lines.
void WriteCalcParams(MemoryStream& stream, uint8_t method_code, int32_t count, int pair,
                     const INFORM_REPORT_PARAM& param, const INFORM_REPORT_PARAM_KCAL& kcal);
// Writes the sum record of method 7 behind the third pair.
void WriteCalcSumma(MemoryStream& stream, int32_t count, const INFORM_REPORT_SUMMA& summa);
// The header at offset 0. Every rewrite starts from the header read back from
// the stream, never from a copy made before another step rewrote it.
bool ReadCalcHeader(const MemoryStream& stream, INFORM_REPORT_CALC& header);
void WriteCalcHeader(MemoryStream& stream, const INFORM_REPORT_CALC& header);
// The method-2 record right after the header.
bool ReadCalc59(const MemoryStream& stream, INFORM_REPORT_CALC_59& calc59);
void WriteCalc59(MemoryStream& stream, const INFORM_REPORT_CALC_59& calc59);

// " -" in every cell of both blocks (88 and 32 cells), flags 0.
void SetParamCellsNoValue(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal);

// ---- reading a whole result -----------------------------------------------

struct CalcResult {
  INFORM_REPORT_CALC header{};
  INFORM_REPORT_CALC_59 calc59{};                      // method 2 only
  std::vector<INFORM_REPORT_CALC_ONECOMP> lines;       // every line of the stream
  std::vector<INFORM_REPORT_CALC_59_ONECOMP> lines59;  // method 2 only
  int pairs = 0;                                       // property pairs read
  INFORM_REPORT_PARAM param[3]{};
  INFORM_REPORT_PARAM_KCAL kcal[3]{};
  bool hasSumma = false;                               // method 7 with the sum record
  INFORM_REPORT_SUMMA summa{};
};

// Reads a result by the order of its method. False (nothing trusted) when
// the method code is not 0..9, iCountComp lies outside 0..100 or the stream
// ends before the last property pair. Method 7 reads the sum record only
// when bytes remain after the third pair (a shorter rest is zero-filled).
bool ReadCalcResult(const MemoryStream& stream, CalcResult& out);

// Writes a whole result in the order of its header's method code (lines59
// and summa as present); iCountComp is set to the number of lines.
void WriteCalcResult(MemoryStream& stream, const CalcResult& result);

}  // namespace vestra
