// What every export of the calculation libraries shares: the method
// designations and the sentences of the findings (as Windows-1251 texts of
// common/methodtexts.h), the shapes of the result records in the
// output stream, the reading of the input stream, the message texts with
// their 300-byte slots, the verdicts with their flag byte, and the guarded
// look-ups into the work record's arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calclib/core/guardedmath.h"
#include "common/calcreport.h"
#include "common/compprop.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/workrecord.h"

namespace vestra {

// ---------------------------------------------------------------------------
// Methods and the sentences of the findings (Windows-1251).

// Designation of a method as the messages name it ("МИ 01.11.30",
// "Р Газпром 5.9-2010", ...). Empty for a code outside 0..9.
std::string MethodDesignation(TMethodType code);

// The no-data sentence of a method: "Нет данных в <designation> для компонентов: ".
std::string NoDataSentence(TMethodType code);

// "Не соответствуют диапазону молярной доли компоненты: "
std::string RangeSentence();
// "Не задана неопределенность молярной доли для компонентов: "
std::string NoUncertaintySentence();

// ---------------------------------------------------------------------------
// Operations and the shape of their result in the output stream.

enum class LibOperation : uint8_t { Calc, Grad, Accuracy, Correct, FirstGrad, StabGrad };

struct ResultShape {
  std::size_t headerSize;
  std::size_t countOffset;   // offset of the 32-bit line count in the header
  std::size_t lineSize;
};

// bMethodCode, at the same offset in every result header.
constexpr std::size_t kMethodCodeOffset = offsetof(INFORM_REPORT_CALC, bMethodCode);
static_assert(offsetof(INFORM_REPORT_GRAD, bMethodCode) == kMethodCodeOffset &&
              offsetof(INFORM_REPORT_ACCURACY, bMethodCode) == kMethodCodeOffset &&
              offsetof(INFORM_REPORT_CONTROL, bMethodCode) == kMethodCodeOffset &&
              offsetof(INFORM_REPORT_FIRSTGRAD, bMethodCode) == kMethodCodeOffset &&
              offsetof(INFORM_REPORT_STABGRAD, bMethodCode) == kMethodCodeOffset &&
              offsetof(INFORM_REPORT_CALC_268, bMethodCode) == kMethodCodeOffset);

// Header size, count offset and line size of an operation's result as
// written by a library of the given method code, taken from the result
// records (acceptability lines of МИ 01.11.76 are their own record).
ResultShape ShapeOf(LibOperation op, TMethodType code);

// ---------------------------------------------------------------------------
// Message texts.

constexpr std::size_t kMessageMaxLength = static_cast<std::size_t>(kMessageSlotSize) - 1;  // 299

// The text of one reporting check: its fixed sentence, then the names of the
// components that failed it, each once, joined by ", ". A check that never
// failed leaves an empty text. All texts are Windows-1251.
class MessageText {
 public:
  explicit MessageText(std::string sentence) : sentence_(std::move(sentence)) {}

  // Appends a name unless this check already lists it.
  void Add(std::string_view name);
  // Appends a name even when it is already listed (a check that names a
  // component once per failing band).
  void AddRepeated(std::string_view name);
  // Marks the check as failed without naming a component (sentences that
  // stand alone).
  void Fail() { failed_ = true; }

  bool Failed() const { return failed_; }
  // True when this check already names the component.
  bool Lists(std::string_view name) const;
  // The finished text: empty when the check never failed, else the sentence
  // with the names, cut to 299 characters.
  std::string Finish() const;
  // Copies the finished text into a 300-byte message slot.
  void StoreInto(char (&slot)[kMessageSlotSize]) const { SetFieldText(slot, Finish()); }

 private:
  std::string sentence_;
  std::string names_;
  std::vector<std::string> listed_;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Verdicts: a fixed sentence in the header's verdict field and a flag byte
// that is 1 when the verdict is negative (the sentences are those of the
// control result records, GradVerdict and its kin).

template <typename Header>
void SetVerdict(Header& header, std::string_view sentenceUtf8, bool negative) {
  SetFieldText(header.szResult, W(sentenceUtf8));
  header.bFlag_Correct = negative ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The input stream of one operation.

constexpr int kMaxAnalyses = 3;   // analysis records that an operation uses

// The analysis records of the input stream, read once from position 0. Only
// whole records count; records beyond `maxRecords` are ignored. Counts read
// from the records are clamped to the arrays they index.
class AnalysisInput {
 public:
  explicit AnalysisInput(const TYPE_DATA_ALL_DLL& work, int maxRecords = kMaxAnalyses);

  int Count() const { return static_cast<int>(records_.size()); }
  bool Empty() const { return records_.empty(); }
  const TYPE_DATA_CHROM_DLL& Record(int j) const { return records_[static_cast<std::size_t>(j)]; }
  const TYPE_DATA_CHROM_DLL& Last() const { return records_.back(); }

  // The number of result lines C taken from the first record: CompCount
  // minus AddedCount, or CompCount when `withAdded` (МИ ФР.1.31.2013.15152);
  // 0 without records.
  int LineCount(bool withAdded) const;
  // CompCount and AddedCount of the first record, clamped to 0..100 and
  // 0..CompCount (AddedCount also to the 10 extra uncertainties).
  int CompCount() const;
  int AddedCount() const;

  // Name of component position i in the last record read (at most 24
  // characters, the width of a line's name field).
  std::string LineName(int i) const;

 private:
  std::vector<TYPE_DATA_CHROM_DLL> records_;
};

// Which value of an analysis record an operation reads.
enum class MeasuredField : uint8_t { Conc, ConcNorm };

// Calibration points usable for a component: its GradCount limited to the
// five stored points (a count check still sees the stored count).
int UsableGradPoints(int32_t gradCount);

// ---------------------------------------------------------------------------
// The output stream, written in the order every export keeps:
//   BeginResult   zeroes the header, stores the built-in method code (offset
//                 20) and the line count, clears the stream and writes the
//                 header as a placeholder at position 0;
//   AppendRecord  writes a line (or a block) at the current end;
//   FinishResult  writes the completed header over the placeholder.
// A calculation may re-read and rewrite lines in place in between.

template <typename Header>
void BeginResult(MemoryStream& out, Header& header, TMethodType code, int lineCount) {
  header = Header{};
  header.bMethodCode = static_cast<uint8_t>(code);
  header.iCountComp = lineCount;
  out.Clear();
  out.WriteRecord(header);
}

template <typename Record>
void AppendRecord(MemoryStream& out, const Record& record) {
  out.SetPosition(out.Size());
  out.WriteRecord(record);
}

// BeginResult, then `lines` lines of type Line, each zeroed, made by
// compute(i, line) and appended.
template <typename Line, typename Header, typename ComputeLine>
void WriteResultLines(MemoryStream& out, Header& header, TMethodType code, int lines, ComputeLine compute) {
  BeginResult(out, header, code, lines);
  for (int i = 0; i < lines; ++i) {
    Line line{};
    compute(i, line);
    AppendRecord(out, line);
  }
}

template <typename Header>
void FinishResult(MemoryStream& out, const Header& header) {
  out.SetPosition(0);
  out.WriteRecord(header);
}

// ---------------------------------------------------------------------------
// Guarded look-ups into the work record.

// The reference-table index of component position i, or -1 when the position
// or its LibIndex lies outside the table (never used as an index then).
int LibEntryIndex(const TYPE_DATA_ALL_DLL& work, int i);

// The Row byte that indexes a method's norm tables for a reference entry:
// Row30 (code 0), Row36 (codes 1, 6, 7, 8, 9; for 8 and 9 as patched at
// start), Row59 (2), Row268 or, with SingleAnalysis 1, Row268_16 (3),
// Row269 (4), Row268_16 (5). 0: the method has no norms for the component.
uint8_t MethodRowByte(TMethodType code, uint8_t singleAnalysis, const TYPE_COMP_PROPERTY& entry);

// The same for component position i of the work record; 0 (no data) when the
// position has no reference entry (LibIndex -1 or outside the table).
uint8_t ComponentRowByte(const TYPE_DATA_ALL_DLL& work, TMethodType code, int i);

// The factor of the setting "Использовать коэф-т 0,84": 0.84 when the work
// record's Coef084 is on (any value but 0), else 1.0. Every operation that
// applies the factor reads the setting through this one function.
constexpr double kCoef084 = 0.84;
double Factor084(const TYPE_DATA_ALL_DLL& work);


// Certified value of component position i in a gas mixture: 0 when the
// mixture is missing or the position's MixIndex is -1 or outside the mixture.
double CertifiedValue(const TYPE_DATA_ALL_DLL& work, const TYPE_DATA_MIX_DLL* mix, int i);
// Its error (MixError), 0 under the same conditions.
double CertifiedError(const TYPE_DATA_ALL_DLL& work, const TYPE_DATA_MIX_DLL* mix, int i);

}  // namespace vestra
