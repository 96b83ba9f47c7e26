/*
 * Implements the helpers that every library export shares. Method texts and finding sentences come
 * from common/methodtexts.h. Result shapes are read off the record types. MessageText gathers the
 * names of components that failed a check. AnalysisInput reads the whole analysis records at the
 * front of the input stream. Guarded look-ups turn work-record indices into -1 or 0 instead of
 * reading outside an array.
 */
#include "calclib/core/libframe.h"

#include <algorithm>

#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/methodtexts.h"

namespace vestra {

namespace {

constexpr std::size_t kLineNameLength = 24;

}  // namespace

std::string MethodDesignation(TMethodType code) { return W(MethodDesignationText(code)); }

std::string NoDataSentence(TMethodType code) { return W(NoDataSentenceText(code)); }

std::string RangeSentence() { return W(kRangeSentence); }

std::string NoUncertaintySentence() { return W(kNoUncertaintySentence); }

namespace {

template <typename Header, typename Line>
constexpr ResultShape ShapeOfRecords() {
  // Sizes and the count offset come from the record types at compile time, so a change to a
  // record's layout changes its shape with it.
  return {sizeof(Header), offsetof(Header, iCountComp), sizeof(Line)};
}

}  // namespace

ResultShape ShapeOf(LibOperation op, TMethodType code) {
  switch (op) {
    case LibOperation::Calc:
      return ShapeOfRecords<INFORM_REPORT_CALC, INFORM_REPORT_CALC_ONECOMP>();
    case LibOperation::Grad:
      return ShapeOfRecords<INFORM_REPORT_GRAD, INFORM_REPORT_GRAD_ONECOMP>();
    case LibOperation::Accuracy:
      return ShapeOfRecords<INFORM_REPORT_ACCURACY, INFORM_REPORT_ACCURACY_ONECOMP>();
    case LibOperation::Correct:
      return code == TMethodType::mt_76
                 ? ShapeOfRecords<INFORM_REPORT_CONTROL, INFORM_REPORT_CONTROL_76_ONECOMP>()
                 : ShapeOfRecords<INFORM_REPORT_CONTROL, INFORM_REPORT_CONTROL_ONECOMP>();
    case LibOperation::FirstGrad:
      return ShapeOfRecords<INFORM_REPORT_FIRSTGRAD, INFORM_REPORT_FIRSTGRAD_ONECOMP>();
    case LibOperation::StabGrad:
      return ShapeOfRecords<INFORM_REPORT_STABGRAD, INFORM_REPORT_STABGRAD_ONECOMP>();
  }
  // Reached only for an op byte outside the enumerators; the zero shape describes no result.
  return {0, 0, 0};
}

// ---------------------------------------------------------------------------

void MessageText::Add(std::string_view name) {
  // listed_ keeps every name that Add has stored, so a second Add of that name stops here, while a
  // direct AddRepeated still appends it. The lookup is linear over the names seen.
  if (Lists(name)) return;
  listed_.emplace_back(name);
  AddRepeated(name);
}

bool MessageText::Lists(std::string_view name) const {
  return std::find(listed_.begin(), listed_.end(), name) != listed_.end();
}

void MessageText::AddRepeated(std::string_view name) {
  if (!names_.empty()) names_ += ", ";
  names_ += name;
  // Every appended name marks the check failed, so Finish returns the sentence once any name was
  // added.
  failed_ = true;
}

std::string MessageText::Finish() const {
  if (!failed_) return {};
  std::string text = sentence_ + names_;
  // Windows-1251 has one byte per character, so 299 characters leave room for the terminator in a
  // 300-byte slot. The cut may fall inside a name.
  if (text.size() > kMessageMaxLength) text.resize(kMessageMaxLength);
  return text;
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

AnalysisInput::AnalysisInput(const TYPE_DATA_ALL_DLL& work, int maxRecords) {
  MemoryStream* in = work.StreamIn;
  if (in == nullptr) return;
  // Integer division drops a trailing partial record: 2.5 records' worth of bytes gives 2. A
  // negative maxRecords is clamped to 0, which reads no records.
  std::size_t whole = in->Size() / sizeof(TYPE_DATA_CHROM_DLL);
  std::size_t n = std::min(whole, static_cast<std::size_t>(std::max(maxRecords, 0)));
  records_.resize(n);
  // Reads from the start whatever position the stream was left at.
  in->SetPosition(0);
  for (auto& rec : records_) in->ReadRecord(rec);
}

int AnalysisInput::CompCount() const {
  if (records_.empty()) return 0;
  return std::clamp<int>(records_.front().CompCount, 0, kMaxComponents);
}

int AnalysisInput::AddedCount() const {
  if (records_.empty()) return 0;
  // Clamping to CompCount keeps LineCount(false) from going negative. For example, CompCount 5 and
  // AddedCount 8 give 5 added and 0 lines.
  return std::clamp<int>(records_.front().AddedCount, 0, std::min(CompCount(), kMaxExtra));
}

int AnalysisInput::LineCount(bool withAdded) const {
  return withAdded ? CompCount() : CompCount() - AddedCount();
}

std::string AnalysisInput::LineName(int i) const {
  if (records_.empty() || i < 0 || i >= kMaxComponents) return {};
  // Counts come from the first record but names from the last.
  std::string name = FieldText(records_.back().CompName[i]);
  if (name.size() > kLineNameLength) name.resize(kLineNameLength);
  return name;
}

int UsableGradPoints(int32_t gradCount) { return std::clamp<int32_t>(gradCount, 0, kMaxGradPoints); }

// ---------------------------------------------------------------------------

int LibEntryIndex(const TYPE_DATA_ALL_DLL& work, int i) {
  // A missing CompProperty table also gives -1, so callers never index it.
  if (i < 0 || i >= kMaxComponents || work.CompProperty == nullptr) return -1;
  int32_t index = work.LibIndex[i];
  return (index >= 0 && index < kLibCount) ? index : -1;
}

uint8_t MethodRowByte(TMethodType code, uint8_t singleAnalysis, const TYPE_COMP_PROPERTY& entry) {
  switch (code) {
    case TMethodType::mt_30: return entry.Row30;
    case TMethodType::mt_59: return entry.Row59;
    // Code 3 with SingleAnalysis 1 reads the Row268_16 byte instead of Row268.
    case TMethodType::mt_268_13: return singleAnalysis == 1 ? entry.Row268_16 : entry.Row268;
    case TMethodType::mt_269_13: return entry.Row269;
    case TMethodType::mt_268_16: return entry.Row268_16;
    case TMethodType::mt_36:
    case TMethodType::mt_63:
    case TMethodType::mt_14306:
    case TMethodType::mt_76:
    case TMethodType::mt_15152: return entry.Row36;
  }
  // A code outside the enumerators gets 0, the no-norms row.
  return 0;
}

uint8_t ComponentRowByte(const TYPE_DATA_ALL_DLL& work, TMethodType code, int i) {
  const int entry = LibEntryIndex(work, i);
  return entry < 0 ? 0 : MethodRowByte(code, work.SingleAnalysis, work.CompProperty[entry]);
}

// Any nonzero Coef084 turns the factor on.
double Factor084(const TYPE_DATA_ALL_DLL& work) { return work.Coef084 != 0 ? kCoef084 : 1.0; }

namespace {

// The mixture position of component position i, or -1 when the mixture is
// missing or the position's MixIndex is -1 or outside the mixture.
int MixPosition(const TYPE_DATA_ALL_DLL& work, const TYPE_DATA_MIX_DLL* mix, int i) {
  if (mix == nullptr || i < 0 || i >= kMaxComponents) return -1;
  int32_t index = work.MixIndex[i];
  // MixCount comes from the mixture record, so clamping it bounds the index. For example, MixIndex
  // 7 with MixCount 5 gives -1.
  int32_t count = std::clamp<int32_t>(mix->MixCount, 0, kMaxComponents);
  return (index >= 0 && index < count) ? index : -1;
}

}  // namespace

double CertifiedValue(const TYPE_DATA_ALL_DLL& work, const TYPE_DATA_MIX_DLL* mix, int i) {
  int index = MixPosition(work, mix, i);
  // A missing mixture position gives 0, the same value as a certified 0.
  return index >= 0 ? mix->MixConc[index] : 0.0;
}

double CertifiedError(const TYPE_DATA_ALL_DLL& work, const TYPE_DATA_MIX_DLL* mix, int i) {
  int index = MixPosition(work, mix, i);
  return index >= 0 ? mix->MixError[index] : 0.0;
}

}  // namespace vestra
