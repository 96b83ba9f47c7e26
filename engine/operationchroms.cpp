/*
 * Gives an operation's chromatograms: how many there are, their paths on disk and their names for
 * messages. In an automatic run these come from the run's fixed names. In a window run they come
 * from the tab's saved selection in CurrentChromState, whose indices are resolved against the
 * current captions of the matching shell list. SelectionOf copies the selection out of the packed
 * settings record, ListOf picks the list for the kind, and JoinPath puts folder and caption
 * together.
 */
#include "engine/operationchroms.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/sysstate.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

// A path stored in a settings field (Windows-1251) as a name on disk.
template <std::size_t N>
std::string StoredPath(const char (&field)[N]) { return Cp1251ToUtf8(FieldText(field, N)); }

ChromList ListOf(TOperationKind kind) {
  switch (kind) {
    case TOperationKind::op_GRAD: return ChromList::Grad;
    case TOperationKind::op_ACCURACY: return ChromList::Accuracy;
    case TOperationKind::op_CONTROL: return ChromList::Control;
    case TOperationKind::op_STABGRAD: return ChromList::StabGrad;
    // op_CALC and any kind not listed use the Calc list.
    default: return ChromList::Calc;
  }
}

// The tab's saved selection: count (kept within the ten slots), indices and folder.
struct TabSelection {
  int32_t count = 0;
  int32_t index[kSavedSelections] = {};
  std::string folder;
};

TabSelection SelectionOf(TOperationKind kind) {
  TabSelection t;
  const SYSSTATE_CHROM* s = CurrentChromState;
  // No settings record gives count 0, so a window run then sees no chromatograms.
  if (s == nullptr) return t;
  // Offsets of the tab's fields: the settings record is packed, its arrays
  // are copied out, never referenced.
  auto take = [&](int32_t count, std::size_t selOffset, const char (&folder)[260]) {
    // A stored count outside 0..kSavedSelections is clamped: -3 reads as 0.
    t.count = std::clamp<int32_t>(count, 0, kSavedSelections);
    std::memcpy(t.index, reinterpret_cast<const char*>(s) + selOffset, sizeof t.index);
    t.folder = StoredPath(folder);
  };
  // A kind without a case keeps the empty selection.
  switch (kind) {
    case TOperationKind::op_CALC:
      take(s->SelCountCalc, offsetof(SYSSTATE_CHROM, SelCalc), s->FolderCalc);
      break;
    case TOperationKind::op_GRAD:
      take(s->SelCountGrad, offsetof(SYSSTATE_CHROM, SelGrad), s->FolderGrad);
      break;
    case TOperationKind::op_ACCURACY:
      take(s->SelCountAccuracy, offsetof(SYSSTATE_CHROM, SelAccuracy), s->FolderAccuracy);
      break;
    case TOperationKind::op_CONTROL:
      take(s->SelCountControl, offsetof(SYSSTATE_CHROM, SelControl), s->FolderControl);
      break;
    case TOperationKind::op_STABGRAD:
      take(s->SelCountStabGrad, offsetof(SYSSTATE_CHROM, SelStabGrad), s->FolderStabGrad);
      break;
  }
  return t;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // "C:\d" with "a.chr" gives "C:\d/a.chr", "C:\d\" gives "C:\d\a.chr", and an empty folder gives
  // the name alone.
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

int OperationChromCount(TOperationKind kind) {
  // An automatic run ignores the saved selection: op_GRAD has 3, single-analysis mode or method
  // index 9 has 1, and everything else has 2.
  if (AutomaticRun) {
    if (kind == TOperationKind::op_GRAD) return 3;
    return (SingleAnalysisMode || CurrentMethodIndex() == 9) ? 1 : 2;
  }
  return SelectionOf(kind).count;
}

std::string OperationChromPath(TOperationKind kind, int i) {
  if (AutomaticRun) return i >= 0 && i < kRunFiles ? RunChromNames[i] : std::string();
  const TabSelection t = SelectionOf(kind);
  if (i < 0 || i >= t.count) return {};
  const int32_t index = t.index[i];
  const ChromList list = ListOf(kind);
  // A saved index can outlive the list it points into, so it is checked against the list's current
  // size.
  if (index < 0 || index >= Shell().ChromListCount(list)) return {};
  const std::string caption = Shell().ChromListCaption(list, index);
  // The caption's first character is not part of the file name. A caption of fewer than two
  // characters names no file.
  if (caption.size() < 2) return {};
  return JoinPath(t.folder, caption.substr(1));
}

std::string ChromMessageName(TOperationKind kind, int i) {
  return Utf8ToCp1251(FileNameOfPath(OperationChromPath(kind, i)));
}

std::string UnreadableChromMessage(TOperationKind kind, int i) {
  return ChromReadErrorText(ChromMessageName(kind, i));
}

bool ChromReadHeld() {
  const TChromFile::ReadFailure failure = ChromFile.LastReadFailure();
  // Only Busy and UndoRecord count as held. Every other failure, or none, gives false.
  return failure == TChromFile::ReadFailure::Busy || failure == TChromFile::ReadFailure::UndoRecord;
}

}  // namespace vestra
