// Result records of the control procedures: calibration control, first
// calibration control, calibration stability control, measurement quality
// control and acceptability control.
//
// Each procedure leaves its result in the work record's output stream as one
// header followed by iCountComp line records; no block follows the lines.
// The control drivers complete the header, and the printing program reads the
// same bytes from the report stream.
//
// Conventions: byte-packed, little-endian; Windows-1251 texts zero-terminated
// and zero-filled; numbers as texts in 15-byte cells (" -" = no value); flag
// bytes 0/1 (1 = outside the norm, shown red); 300-byte message slots holding
// a fixed sentence followed by component names joined by ", ", cut to 299
// characters; date-times as day counts, 0 when not set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/memstream.h"
#include "common/packed.h"
#include "common/resultcells.h"
#include "common/workrecord.h"

#pragma pack(push, 1)

// ---- calibration control -------------------------------------------------

struct INFORM_REPORT_GRAD {
  char szVersionProgram[20];
  uint8_t bMethodCode;
  char szNameFileChrom[3][260];
  double dtDateTimeChrom[3];
  char szNameFileGrad[260];
  char szComment[501];
  int32_t iCountComp;
  char szResult[100];
  uint8_t bFlag_Correct;
  char szNameMan[61];
  char szMessage[6][300];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_GRAD, 3552);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szNameFileChrom, 21);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, dtDateTimeChrom, 801);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szNameFileGrad, 825);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szComment, 1085);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, iCountComp, 1586);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szResult, 1590);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, bFlag_Correct, 1690);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szNameMan, 1691);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD, szMessage, 1752);

struct INFORM_REPORT_GRAD_ONECOMP {
  char szNameComp[25];
  char szCoef1[15];
  char szCoef2[15];
  char szCoef3[15];
  char szConcMiddle[15];
  char szConcSKO[15];
  char szConcRelSKO[15];
  uint8_t bFlag_SelectRelSKO;
  uint8_t bFlag_SelectRangeArea;
  uint8_t bFlag_GradMolRange;
  char szNorm[15];
  char szConcMol[15];
  char szConcMolGCO[15];
  char szRangeConcMol[15];
  char szNormConcMol[15];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_GRAD_ONECOMP, 193);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szCoef1, 25);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szCoef2, 40);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szCoef3, 55);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szConcMiddle, 70);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szConcSKO, 85);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szConcRelSKO, 100);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, bFlag_SelectRelSKO, 115);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, bFlag_SelectRangeArea, 116);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, bFlag_GradMolRange, 117);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szNorm, 118);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szConcMol, 133);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szConcMolGCO, 148);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szRangeConcMol, 163);
VESTRA_FIELD_AT(INFORM_REPORT_GRAD_ONECOMP, szNormConcMol, 178);

// ---- first calibration control (methods 3 to 5) ----------------------------

struct INFORM_REPORT_FIRSTGRAD {
  char szVersionProgram[20];
  uint8_t bMethodCode;
  char szNameFileChrom[10][260];
  double dtDateTimeChrom[10];
  char szNameFileGrad1[260];
  char szNameFileGrad2[260];
  char szComment[501];
  int32_t iCountComp;
  char szResult[100];
  uint8_t bFlag_Correct;
  char szNameMan[61];
  char szMessage[5][300];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_FIRSTGRAD, 5388);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szNameFileChrom, 21);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, dtDateTimeChrom, 2621);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szNameFileGrad1, 2701);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szNameFileGrad2, 2961);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szComment, 3221);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, iCountComp, 3722);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szResult, 3726);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, bFlag_Correct, 3826);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szNameMan, 3827);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD, szMessage, 3888);

struct INFORM_REPORT_FIRSTGRAD_ONECOMP {
  char szNameComp[25];
  char szRelSKO1[15];
  char szRelSKO2[15];
  char szNormRelSKO1[15];
  char szNormRelSKO2[15];
  uint8_t bFlag_SelectRelSKO1;
  uint8_t bFlag_SelectRelSKO2;
  uint8_t bFlag_GradMolRange1;
  uint8_t bFlag_GradMolRange2;
  char szRangeConcMol1[15];
  char szRangeConcMol2[15];
  char szNormConcMol1[15];
  char szNormConcMol2[15];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_FIRSTGRAD_ONECOMP, 149);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szRelSKO1, 25);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szRelSKO2, 40);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szNormRelSKO1, 55);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szNormRelSKO2, 70);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, bFlag_SelectRelSKO1, 85);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, bFlag_SelectRelSKO2, 86);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, bFlag_GradMolRange1, 87);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, bFlag_GradMolRange2, 88);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szRangeConcMol1, 89);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szRangeConcMol2, 104);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szNormConcMol1, 119);
VESTRA_FIELD_AT(INFORM_REPORT_FIRSTGRAD_ONECOMP, szNormConcMol2, 134);

// ---- calibration stability control (method 9) ------------------------------

struct INFORM_REPORT_STABGRAD {
  char szVersionProgram[20];
  uint8_t bMethodCode;
  char szNameFileChrom[260];
  double dtDateTimeChrom;
  char szNameFileGrad[260];
  char szComment[501];
  int32_t iCountComp;
  char szResult[100];
  uint8_t bFlag_Correct;
  char szNameMan[61];
  char szMessage[3][300];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_STABGRAD, 2116);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szNameFileChrom, 21);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, dtDateTimeChrom, 281);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szNameFileGrad, 289);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szComment, 549);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, iCountComp, 1050);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szResult, 1054);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, bFlag_Correct, 1154);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szNameMan, 1155);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD, szMessage, 1216);

struct INFORM_REPORT_STABGRAD_ONECOMP {
  char szNameComp[25];
  char szConc[15];
  char szConcGCO[15];
  char szRelRangeConc[15];
  char szNormRelConc[15];
  uint8_t bFlag_RelRange;
};
VESTRA_RECORD_SIZE(INFORM_REPORT_STABGRAD_ONECOMP, 86);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD_ONECOMP, szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD_ONECOMP, szConc, 25);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD_ONECOMP, szConcGCO, 40);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD_ONECOMP, szRelRangeConc, 55);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD_ONECOMP, szNormRelConc, 70);
VESTRA_FIELD_AT(INFORM_REPORT_STABGRAD_ONECOMP, bFlag_RelRange, 85);

// ---- measurement quality control --------------------------------------------

struct INFORM_REPORT_ACCURACY {
  char szVersionProgram[20];
  uint8_t bMethodCode;
  uint8_t bFlag_OneMeasure;
  char szNameFileChrom[2][260];
  double dtDateTimeChrom[2];
  char szComment[501];
  char szNameFileGrad[260];
  char szMessage[3][300];
  int32_t iCountComp;
  char szResult[100];
  char szMessage2[2][300];
  uint8_t bFlag_Correct;
  char szNameMan[61];
  char szChromComment[244];
  char szPlace[100];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_ACCURACY, 3329);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, bFlag_OneMeasure, 21);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szNameFileChrom, 22);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, dtDateTimeChrom, 542);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szComment, 558);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szNameFileGrad, 1059);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szMessage, 1319);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, iCountComp, 2219);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szResult, 2223);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szMessage2, 2323);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, bFlag_Correct, 2923);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szNameMan, 2924);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szChromComment, 2985);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY, szPlace, 3229);

struct INFORM_REPORT_ACCURACY_ONECOMP {
  char szNameComp[25];
  char szConcBegin1[15];
  char szConcBegin2[15];
  char szConc[15];
  char szControlConc[15];
  uint8_t bFlag_NormConc;
  uint8_t bFlag_NormControlConc;
  char szDivergence[15];
  char szNormDivergence[15];
  uint8_t bFlag_NormDivergence;
};
VESTRA_RECORD_SIZE(INFORM_REPORT_ACCURACY_ONECOMP, 118);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szConcBegin1, 25);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szConcBegin2, 40);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szConc, 55);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szControlConc, 70);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, bFlag_NormConc, 85);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, bFlag_NormControlConc, 86);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szDivergence, 87);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, szNormDivergence, 102);
VESTRA_FIELD_AT(INFORM_REPORT_ACCURACY_ONECOMP, bFlag_NormDivergence, 117);

// ---- acceptability control --------------------------------------------------

struct INFORM_REPORT_CONTROL {
  char szVersionProgram[20];
  uint8_t bMethodCode;
  char szNameFileChrom[2][260];
  double dtDateTimeChrom[2];
  char szComment[501];
  char szMessage[3][300];
  int32_t iCountComp;
  char szResult[100];
  char szMessage2[2][300];
  uint8_t bFlag_Correct;
  char szNameMan[61];
  char szChromComment[244];
  char szPlace[100];
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CONTROL, 3068);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szVersionProgram, 0);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, bMethodCode, 20);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szNameFileChrom, 21);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, dtDateTimeChrom, 541);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szComment, 557);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szMessage, 1058);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, iCountComp, 1958);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szResult, 1962);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szMessage2, 2062);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, bFlag_Correct, 2662);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szNameMan, 2663);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szChromComment, 2724);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL, szPlace, 2968);

// Line of every method but МИ 01.11.76.
struct INFORM_REPORT_CONTROL_ONECOMP {
  char szNameComp[25];
  char szConcBegin1[15];
  char szConcBegin2[15];
  char szControlConc[15];
  uint8_t bFlag_NormConc1;
  uint8_t bFlag_NormConc2;
  char szDivergence[15];
  char szNormDivergence[15];
  uint8_t bFlag_NormDivergence;
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CONTROL_ONECOMP, 103);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, szConcBegin1, 25);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, szConcBegin2, 40);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, szControlConc, 55);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, bFlag_NormConc1, 70);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, bFlag_NormConc2, 71);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, szDivergence, 72);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, szNormDivergence, 87);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_ONECOMP, bFlag_NormDivergence, 102);

// Line of МИ 01.11.76 (method 8).
struct INFORM_REPORT_CONTROL_76_ONECOMP {
  char szNameComp[25];
  char szConcBegin1[15];
  char szConcBegin2[15];
  char szConcMiddle[15];
  char szControlConc[15];
  uint8_t bFlag_NormConc1;
  uint8_t bFlag_NormConc2;
  uint8_t bFlag_NormControlConc;
  char szDivergence[15];
  char szNormDivergence[15];
  uint8_t bFlag_NormDivergence;
  char szControlDivergence[15];
  char szControlNormDivergence[15];
  uint8_t bFlag_ControlNormDivergence;
};
VESTRA_RECORD_SIZE(INFORM_REPORT_CONTROL_76_ONECOMP, 150);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szNameComp, 0);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szConcBegin1, 25);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szConcBegin2, 40);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szConcMiddle, 55);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szControlConc, 70);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, bFlag_NormConc1, 85);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, bFlag_NormConc2, 86);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, bFlag_NormControlConc, 87);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szDivergence, 88);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szNormDivergence, 103);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, bFlag_NormDivergence, 118);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szControlDivergence, 119);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, szControlNormDivergence, 134);
VESTRA_FIELD_AT(INFORM_REPORT_CONTROL_76_ONECOMP, bFlag_ControlNormDivergence, 149);

#pragma pack(pop)

namespace vestra {

// Most lines a control result may carry (the component limit of an analysis).
constexpr int kMaxControlLines = kMaxComponents;

// ---- fixed sentences (UTF-8 here; the records hold them in Windows-1251,
// store them with SetFieldText(field, W(sentence))) ----------------------------

// Verdicts. `negative` selects the "не удовлетворяет" form.
std::string_view GradVerdict(bool negative);
std::string_view FirstGradVerdict(bool negative);
std::string_view StabGradVerdict(bool negative);
// Quality control: methods 3, 4 and 9 control trueness ("правильности"),
// the others quality ("качества").
std::string_view AccuracyVerdict(TMethodType method, bool negative);
std::string_view ControlVerdict(bool negative);

// Opening sentence of message slot `slot` (0..5) of INFORM_REPORT_GRAD for the
// writing library's method code; empty when that writer never fills the slot.
std::string_view GradMessageSentence(TMethodType method, int slot);
// Slot 0..4 of INFORM_REPORT_FIRSTGRAD (slot 1 names М-МВИ-268-13 or -269-13).
std::string_view FirstGradMessageSentence(TMethodType method, int slot);
// Slot 0..2 of INFORM_REPORT_STABGRAD.
std::string_view StabGradMessageSentence(int slot);
// Slots of INFORM_REPORT_ACCURACY and INFORM_REPORT_CONTROL: 0..2 are
// szMessage[0..2], 3 and 4 are szMessage2[0] and szMessage2[1].
std::string_view AccuracyMessageSentence(TMethodType method, int slot);
std::string_view ControlMessageSentence(TMethodType method, int slot);

// ---- stream layout ------------------------------------------------------------

// Line size of an acceptability result: 150 bytes for method 8, else 103.
std::size_t ControlLineSize(uint8_t method_code);

// Offset of line i in the output stream.
constexpr std::size_t GradLineOffset(int i) { return sizeof(INFORM_REPORT_GRAD) + sizeof(INFORM_REPORT_GRAD_ONECOMP) * i; }
constexpr std::size_t FirstGradLineOffset(int i) { return sizeof(INFORM_REPORT_FIRSTGRAD) + sizeof(INFORM_REPORT_FIRSTGRAD_ONECOMP) * i; }
constexpr std::size_t StabGradLineOffset(int i) { return sizeof(INFORM_REPORT_STABGRAD) + sizeof(INFORM_REPORT_STABGRAD_ONECOMP) * i; }
constexpr std::size_t AccuracyLineOffset(int i) { return sizeof(INFORM_REPORT_ACCURACY) + sizeof(INFORM_REPORT_ACCURACY_ONECOMP) * i; }
inline std::size_t ControlLineOffset(uint8_t method_code, int i) {
  return sizeof(INFORM_REPORT_CONTROL) + ControlLineSize(method_code) * static_cast<std::size_t>(i);
}

// A control result as it stands in a stream: the header and all its lines.
template <typename Header, typename Line>
struct ControlResult {
  Header header{};
  std::vector<Line> lines;
};
using GradResult = ControlResult<INFORM_REPORT_GRAD, INFORM_REPORT_GRAD_ONECOMP>;
using FirstGradResult = ControlResult<INFORM_REPORT_FIRSTGRAD, INFORM_REPORT_FIRSTGRAD_ONECOMP>;
using StabGradResult = ControlResult<INFORM_REPORT_STABGRAD, INFORM_REPORT_STABGRAD_ONECOMP>;
using AccuracyResult = ControlResult<INFORM_REPORT_ACCURACY, INFORM_REPORT_ACCURACY_ONECOMP>;
// Acceptability: `lines` for every method but 8, `lines76` for method 8.
struct ControlCorrectResult {
  INFORM_REPORT_CONTROL header{};
  std::vector<INFORM_REPORT_CONTROL_ONECOMP> lines;
  std::vector<INFORM_REPORT_CONTROL_76_ONECOMP> lines76;
};

// Readers: header from offset 0, then iCountComp lines. False (and nothing
// trusted) when the stream is shorter than the header says or iCountComp lies
// outside 0..kMaxControlLines.
bool ReadGradResult(MemoryStream& stream, GradResult& out);
bool ReadFirstGradResult(MemoryStream& stream, FirstGradResult& out);
bool ReadStabGradResult(MemoryStream& stream, StabGradResult& out);
bool ReadAccuracyResult(MemoryStream& stream, AccuracyResult& out);
bool ReadControlResult(MemoryStream& stream, ControlCorrectResult& out);

// Writers: clear the stream, write the header (with iCountComp set to the
// number of lines) and the lines. The control exports use the placeholder
// protocol of the library frame; these serve the drivers, tests and tools.
void WriteGradResult(MemoryStream& stream, GradResult& result);
void WriteFirstGradResult(MemoryStream& stream, FirstGradResult& result);
void WriteStabGradResult(MemoryStream& stream, StabGradResult& result);
void WriteAccuracyResult(MemoryStream& stream, AccuracyResult& result);
// Writes lines76 when the header's method code is 8, else lines.
void WriteControlResult(MemoryStream& stream, ControlCorrectResult& result);

// Writes a completed header back over offset 0, leaving the lines as they are
// and the stream position after the header.
template <typename Header>
void RewriteHeader(MemoryStream& stream, const Header& header) {
  stream.SetPosition(0);
  stream.WriteRecord(header);
}

}  // namespace vestra
