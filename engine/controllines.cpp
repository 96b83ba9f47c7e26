/*
 * Turns the parsed lines of each control result into result-list items and out-of-norm flags.
 * Every Show function walks its lines in order, sets the line's flags at the line's index and adds
 * one item built by ListText. The first-calibration and stability lists first give each unnamed
 * line the component name from the first analysis record of the input stream. They write that line
 * back into DataAllDll's output stream, so they must run before StoreResult copies the stream into
 * the report.
 */
#include "engine/controllines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/fixedtext.h"
#include "common/reportlimits.h"
#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

constexpr int kMethod2 = 2, kMethod5 = 5, kMethod7 = 7, kMethod8 = 8, kMethod9 = 9;
constexpr std::size_t kNameLength = 24;  // component names taken from an analysis record

// " " + name, then "; " + each field.
template <std::size_t N, typename... Fields>
std::string ListText(const char (&name)[N], const Fields&... fields) {
  // The fold puts "; " before each field, so a name "CH4" with the cells "1" and "2" gives " CH4;
  // 1; 2".
  std::string text = " " + FieldText(name);
  ((text += "; " + FieldText(fields)), ...);
  return text;
}

// Names of the components of the first analysis record of the input stream.
class FirstRecordNames {
 public:
  // The record is zeroed before the read, so a missing stream or a failed read leaves count_ at 0
  // and every Name empty. CompCount is clamped to 0..kMaxComponents, so a negative count gives no
  // names. The input stream is rewound, and afterwards its position lies past the first record.
  explicit FirstRecordNames(const TYPE_DATA_ALL_DLL& work) : record_(std::make_unique<TYPE_DATA_CHROM_DLL>()) {
    std::memset(record_.get(), 0, sizeof *record_);
    if (work.StreamIn == nullptr) return;
    work.StreamIn->SetPosition(0);
    count_ = work.StreamIn->ReadRecord(*record_) ? std::clamp<int32_t>(int32_t{record_->CompCount}, 0, kMaxComponents) : 0;
  }
  // Name i cut to 24 characters; empty when the record has no component i.
  std::string Name(int i) const {
    if (i < 0 || i >= count_) return {};
    // A longer name is cut to its first 24 characters; a shorter one is kept whole.
    return FieldText(record_->CompName[i]).substr(0, kNameLength);
  }

 private:
  std::unique_ptr<TYPE_DATA_CHROM_DLL> record_;
  int count_ = 0;
};

// A line the library left without a name takes the name of its component
// from the first analysis record and is rewritten at its place in the
// output stream.
template <typename Line>
void FillLineName(Line& line, int i, std::size_t offset, const FirstRecordNames& names) {
  // A name already set by the library is kept. An empty name from the first record leaves both the
  // line and the stream unchanged.
  if (line.szNameComp[0] != 0) return;
  const std::string name = names.Name(i);
  if (name.empty()) return;
  SetFieldText(line.szNameComp, name);
  // offset is the line's position in the output stream, given by FirstGradLineOffset or
  // StabGradLineOffset; WriteRecord writes the updated line there.
  MemoryStream& out = *DataAllDll->StreamOut;
  out.SetPosition(offset);
  out.WriteRecord(line);
}

// Methods 2, 8 and 9 show the three coefficients, the mean, the relative deviation and the norm.
// Methods 3 to 5 add the molar cells to the mean and norm, and method 7 shows only the molar
// cells. Every other code, such as 0, 1 or 6, shows the mean, the deviation, the relative
// deviation and the norm.
std::string GradListText(int m, const INFORM_REPORT_GRAD_ONECOMP& l) {
  switch (m) {
    case kMethod2: case kMethod8: case kMethod9:
      return ListText(l.szNameComp, l.szCoef1, l.szCoef2, l.szCoef3, l.szConcMiddle, l.szConcRelSKO, l.szNorm);
    case 3: case 4: case kMethod5:
      return ListText(l.szNameComp, l.szConcMiddle, l.szNorm, l.szConcMol, l.szConcMolGCO, l.szRangeConcMol,
                      l.szNormConcMol);
    case kMethod7:
      return ListText(l.szNameComp, l.szConcMol, l.szConcMolGCO, l.szRangeConcMol, l.szNormConcMol);
    default:
      return ListText(l.szNameComp, l.szConcMiddle, l.szConcSKO, l.szConcRelSKO, l.szNorm);
  }
}

}  // namespace

// The method is taken from CurrentMethod, not from the header. Line i sets flag index i of each of
// the three flags before its item is added.
void ShowGradLines(const GradResult& r) {
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const INFORM_REPORT_GRAD_ONECOMP& l = r.lines[i];
    const int line = static_cast<int>(i);
    SetResultFlag(bFlagGradRelSKO, line, l.bFlag_SelectRelSKO);
    SetResultFlag(bFlagGradRangeArea, line, l.bFlag_SelectRangeArea);
    SetResultFlag(bFlagGradMolRange, line, l.bFlag_GradMolRange);
    Shell().AddListItem(ResultList::Grad, GradListText(CurrentMethod, l));
  }
}

void ShowAccuracyLines(const AccuracyResult& r) {
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const INFORM_REPORT_ACCURACY_ONECOMP& l = r.lines[i];
    const int line = static_cast<int>(i);
    SetResultFlag(bFlagAccuracyConc, line, l.bFlag_NormConc);
    SetResultFlag(bFlagAccuracyControlConc, line, l.bFlag_NormControlConc);
    SetResultFlag(bFlagAccuracyDivergence, line, l.bFlag_NormDivergence);
    Shell().AddListItem(ResultList::Accuracy,
                        ListText(l.szNameComp, l.szConc, l.szControlConc, l.szDivergence, l.szNormDivergence));
  }
}

// Both line kinds number from 0 in one list. When a result carries lines and lines76, line i of
// each sets the same index of the first three flags. Only the 76 lines set
// bFlagControlDivergence76.
void ShowCorrectLines(const ControlCorrectResult& r) {
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const INFORM_REPORT_CONTROL_ONECOMP& l = r.lines[i];
    const int line = static_cast<int>(i);
    SetResultFlag(bFlagControlConc1, line, l.bFlag_NormConc1);
    SetResultFlag(bFlagControlConc2, line, l.bFlag_NormConc2);
    SetResultFlag(bFlagControlDivergence, line, l.bFlag_NormDivergence);
    Shell().AddListItem(ResultList::Control, ListText(l.szNameComp, l.szConcBegin1, l.szConcBegin2,
                                                      l.szDivergence, l.szNormDivergence));
  }
  for (std::size_t i = 0; i < r.lines76.size(); ++i) {
    const INFORM_REPORT_CONTROL_76_ONECOMP& l = r.lines76[i];
    const int line = static_cast<int>(i);
    SetResultFlag(bFlagControlConc1, line, l.bFlag_NormConc1);
    SetResultFlag(bFlagControlConc2, line, l.bFlag_NormConc2);
    SetResultFlag(bFlagControlDivergence, line, l.bFlag_NormDivergence);
    SetResultFlag(bFlagControlDivergence76, line, l.bFlag_ControlNormDivergence);
    Shell().AddListItem(ResultList::Control,
                        ListText(l.szNameComp, l.szConcBegin1, l.szConcBegin2, l.szDivergence, l.szNormDivergence,
                                 l.szConcMiddle, l.szControlConc, l.szControlDivergence, l.szControlNormDivergence));
  }
}

// r is a non-const reference because FillLineName may set a line's name, which the item then
// shows. The names come from the global DataAllDll record.
void ShowFirstGradLines(FirstGradResult& r) {
  const FirstRecordNames names(*DataAllDll);
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    INFORM_REPORT_FIRSTGRAD_ONECOMP& l = r.lines[i];
    const int line = static_cast<int>(i);
    FillLineName(l, line, FirstGradLineOffset(line), names);
    SetResultFlag(bFlagFirstGradRelSKO1, line, l.bFlag_SelectRelSKO1);
    SetResultFlag(bFlagFirstGradRelSKO2, line, l.bFlag_SelectRelSKO2);
    SetResultFlag(bFlagFirstGradMolRange1, line, l.bFlag_GradMolRange1);
    SetResultFlag(bFlagFirstGradMolRange2, line, l.bFlag_GradMolRange2);
    Shell().AddListItem(ResultList::Control,
                        ListText(l.szNameComp, l.szRelSKO1, l.szNormRelSKO1, l.szRelSKO2, l.szNormRelSKO2,
                                 l.szRangeConcMol1, l.szNormConcMol1, l.szRangeConcMol2, l.szNormConcMol2));
  }
}

void ShowStabGradLines(StabGradResult& r) {
  const FirstRecordNames names(*DataAllDll);
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    INFORM_REPORT_STABGRAD_ONECOMP& l = r.lines[i];
    const int line = static_cast<int>(i);
    FillLineName(l, line, StabGradLineOffset(line), names);
    SetResultFlag(bFlagStabGradRange, line, l.bFlag_RelRange);
    Shell().AddListItem(ResultList::StabGrad,
                        ListText(l.szNameComp, l.szConc, l.szConcGCO, l.szRelRangeConc, l.szNormRelConc));
  }
}

}  // namespace vestra
