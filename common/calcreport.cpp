/*
 * Lays out a calculation result in a MemoryStream by its method code: header, the method-2 record,
 * the lines, the property pairs and the method-7 sum record. Every offset is computed from the
 * method code and the line count alone, so a writer can put a block anywhere and a reader finds it
 * again without a table. ReadCalcResult checks the header and the stream length before reading any
 * block. WriteCalcResult rebuilds the stream with BeginCalcStream, then the lines, the pairs and
 * the sums.
 */
#include "common/calcreport.h"

#include <algorithm>
#include <cstring>

namespace vestra {
namespace {

constexpr uint8_t kMethod59 = static_cast<uint8_t>(TMethodType::mt_59);
constexpr uint8_t kMethod14306 = static_cast<uint8_t>(TMethodType::mt_14306);

// Offset of the first line: behind the header, and behind the method-2 record.
std::size_t CalcFirstLineOffset(uint8_t method_code) {
  // Method 2 puts the lines at 5684 + 286 = 5970; every other method puts them at 5684.
  return sizeof(INFORM_REPORT_CALC) + (method_code == kMethod59 ? sizeof(INFORM_REPORT_CALC_59) : 0);
}

void WriteAt(MemoryStream& stream, std::size_t offset, const void* data, std::size_t size) {
  stream.SetPosition(offset);
  stream.Write(data, size);
}

// Copies `size` bytes at `offset` out of the stream; false when they are not
// all there.
bool ReadAt(const MemoryStream& stream, std::size_t offset, void* out, std::size_t size) {
  // Testing offset against Size() first keeps Size() - offset from wrapping below zero.
  if (offset > stream.Size() || stream.Size() - offset < size) return false;
  std::memcpy(out, stream.Memory() + offset, size);
  return true;
}

void SetRowNoValue(INFORM_REPORT_PARAM_ROW& row) {
  std::memset(&row, 0, sizeof row);
  // memset leaves bFlag at 0; each of the four cells then gets kNoValueText.
  for (auto& cell : row.szValue) std::memcpy(cell, kNoValueText, sizeof kNoValueText);
}

}  // namespace

std::size_t CalcLineSize(uint8_t method_code) {
  return sizeof(INFORM_REPORT_CALC_ONECOMP) +
         (method_code == kMethod59 ? sizeof(INFORM_REPORT_CALC_59_ONECOMP) : 0);
}

std::size_t CalcLineOffset(uint8_t method_code, int i) {
  // For method 2 and i = 3 the line starts at 5970 + 192 * 3 = 6546.
  return CalcFirstLineOffset(method_code) + CalcLineSize(method_code) * static_cast<std::size_t>(i);
}

int CalcParamPairs(uint8_t method_code) { return method_code == kMethod14306 ? 3 : 1; }

std::size_t CalcParamOffset(uint8_t method_code, int32_t count, int pair) {
  // For method 7 and count 10, pair 0 is at 5684 + 1770 = 7454 and pair 1 at 7454 + 1832 = 9286.
  return CalcLineOffset(method_code, count) + kParamPairSize * static_cast<std::size_t>(pair);
}

// Pair index 3 is the first byte past pairs 0 to 2, where the sum record sits.
std::size_t CalcSummaOffset(int32_t count) { return CalcParamOffset(kMethod14306, count, 3); }

void BeginCalcStream(MemoryStream& stream, uint8_t method_code, int32_t count, uint8_t count_chrom) {
  stream.Clear();
  INFORM_REPORT_CALC header{};
  header.bMethodCode = method_code;
  header.iCountComp = count;
  stream.WriteRecord(header);
  if (method_code == kMethod59) {
    INFORM_REPORT_CALC_59 calc59{};
    calc59.bCountChrom = count_chrom;
    stream.WriteRecord(calc59);
  }
}

void WriteCalcLine(MemoryStream& stream, uint8_t method_code, int i, const INFORM_REPORT_CALC_ONECOMP& line,
                   const INFORM_REPORT_CALC_59_ONECOMP* line59) {
  // A negative index writes nothing.
  if (i < 0) return;
  WriteAt(stream, CalcLineOffset(method_code, i), &line, sizeof line);
  if (method_code == kMethod59) {
    INFORM_REPORT_CALC_59_ONECOMP third{};
    if (line59) third = *line59;
    // WriteRecord continues from the position Write left, which is the byte right behind the line.
    stream.WriteRecord(third);
  }
}

bool ReadCalcLine(const MemoryStream& stream, uint8_t method_code, int i, INFORM_REPORT_CALC_ONECOMP& line) {
  return i >= 0 && ReadAt(stream, CalcLineOffset(method_code, i), &line, sizeof line);
}

void WriteCalcParams(MemoryStream& stream, uint8_t method_code, int32_t count, int pair,
                     const INFORM_REPORT_PARAM& param, const INFORM_REPORT_PARAM_KCAL& kcal) {
  // A pair index past the method's pair count is dropped, so method 7 is the only method with
  // pairs 1 and 2.
  if (count < 0 || pair < 0 || pair >= CalcParamPairs(method_code)) return;
  WriteAt(stream, CalcParamOffset(method_code, count, pair), &param, sizeof param);
  // This lands at the param offset + 1342, right behind the INFORM_REPORT_PARAM.
  stream.WriteRecord(kcal);
}

void WriteCalcSumma(MemoryStream& stream, int32_t count, const INFORM_REPORT_SUMMA& summa) {
  if (count < 0) return;
  WriteAt(stream, CalcSummaOffset(count), &summa, sizeof summa);
}

bool ReadCalcHeader(const MemoryStream& stream, INFORM_REPORT_CALC& header) {
  return ReadAt(stream, 0, &header, sizeof header);
}

void WriteCalcHeader(MemoryStream& stream, const INFORM_REPORT_CALC& header) {
  WriteAt(stream, 0, &header, sizeof header);
}

bool ReadCalc59(const MemoryStream& stream, INFORM_REPORT_CALC_59& calc59) {
  return ReadAt(stream, sizeof(INFORM_REPORT_CALC), &calc59, sizeof calc59);
}

void WriteCalc59(MemoryStream& stream, const INFORM_REPORT_CALC_59& calc59) {
  WriteAt(stream, sizeof(INFORM_REPORT_CALC), &calc59, sizeof calc59);
}

void SetParamCellsNoValue(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal) {
  for (auto& row : param.Rows) SetRowNoValue(row);
  kcal.bReserved = 0;
  kcal.bFlag_Kcal = 0;
  for (auto& row : kcal.Rows) SetRowNoValue(row);
}

bool ReadCalcResult(const MemoryStream& stream, CalcResult& out) {
  out = CalcResult{};
  if (!ReadCalcHeader(stream, out.header)) return false;
  const uint8_t method = out.header.bMethodCode;
  const int32_t count = out.header.iCountComp;
  // These bounds keep the offset sums and the vector sizes below finite; any failure here leaves
  // out as the default CalcResult.
  if (method >= kMethodCount || count < 0 || count > kMaxComponents) return false;
  const int pairs = CalcParamPairs(method);
  // end is one past the last pair, e.g. 5684 + 177 * 10 + 1832 = 9286 for method 0 with ten lines.
  const std::size_t end = CalcParamOffset(method, count, pairs);
  if (stream.Size() < end) return false;
  // The ReadAt results below are ignored because the size test above already covers every block
  // they read.
  if (method == kMethod59) ReadCalc59(stream, out.calc59);
  out.lines.resize(static_cast<std::size_t>(count));
  if (method == kMethod59) out.lines59.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::size_t at = CalcLineOffset(method, i);
    ReadAt(stream, at, &out.lines[static_cast<std::size_t>(i)], sizeof(INFORM_REPORT_CALC_ONECOMP));
    if (method == kMethod59)
      ReadAt(stream, at + sizeof(INFORM_REPORT_CALC_ONECOMP), &out.lines59[static_cast<std::size_t>(i)],
             sizeof(INFORM_REPORT_CALC_59_ONECOMP));
  }
  for (int p = 0; p < pairs; ++p) {
    std::size_t at = CalcParamOffset(method, count, p);
    ReadAt(stream, at, &out.param[p], sizeof(INFORM_REPORT_PARAM));
    ReadAt(stream, at + sizeof(INFORM_REPORT_PARAM), &out.kcal[p], sizeof(INFORM_REPORT_PARAM_KCAL));
  }
  out.pairs = pairs;
  // Only bytes past the last pair count as a sum record; a short rest keeps the zeros set at the
  // top.
  if (method == kMethod14306 && stream.Size() > end) {
    std::size_t rest = std::min(stream.Size() - end, sizeof(INFORM_REPORT_SUMMA));
    std::memcpy(&out.summa, stream.Memory() + end, rest);
    out.hasSumma = true;
  }
  return true;
}

void WriteCalcResult(MemoryStream& stream, const CalcResult& result) {
  const uint8_t method = result.header.bMethodCode;
  const int32_t count = static_cast<int32_t>(result.lines.size());
  // The header written here is a placeholder and is overwritten right away by the full header
  // carrying the real line count.
  BeginCalcStream(stream, method, count, result.calc59.bCountChrom);
  INFORM_REPORT_CALC header = result.header;
  header.iCountComp = count;
  WriteCalcHeader(stream, header);
  if (method == kMethod59) WriteCalc59(stream, result.calc59);
  for (int i = 0; i < count; ++i) {
    std::size_t k = static_cast<std::size_t>(i);
    // A line with no entry in lines59 gets an empty third-analysis cell.
    WriteCalcLine(stream, method, i, result.lines[k], k < result.lines59.size() ? &result.lines59[k] : nullptr);
  }
  for (int p = 0; p < CalcParamPairs(method); ++p)
    WriteCalcParams(stream, method, count, p, result.param[p], result.kcal[p]);
  if (method == kMethod14306 && result.hasSumma) WriteCalcSumma(stream, count, result.summa);
}

}  // namespace vestra
