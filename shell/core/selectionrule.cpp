/*
 * Decides whether a tab's calculation command is enabled from the method and the number of
 * selected chromatograms, and settles the single-analysis mode. It also gathers selected indexes
 * with their journal text and detects two selected paths that name the same file. RequiredCount
 * and Model13CountHolds hold the per-tab count rules that the public functions consult.
 */
#include "shell/core/selectionrule.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/sysstate.h"
#include "shell/core/windowtexts.h"

namespace vestra {
namespace {

constexpr int kModel13Method = 3;
constexpr int kAllSingleMethod = 5;

// The count the tab needs; 0 for "2 or 3" (method 2's calculation).
int RequiredCount(int tab, int method, bool single) {
  switch (tab) {
    case kTabCalc:
      if (method == 5 || method == 9) return 1;
      // Under method 3, one chromatogram is needed in single-analysis mode and two otherwise.
      if (method == 3) return single ? 1 : 2;
      if (method == 2) return 0;
      return 2;
    case kTabGrad: return (method == 0 || method == 1 || method == 6) ? 1 : 3;
    case kTabAccuracy:
      if (method == 5 || method == 9) return 1;
      if (method == 3) return single ? 1 : 2;
      return 2;
    // Methods 3 to 5 need exactly ten on the control tab.
    case kTabControl: return (method >= 3 && method <= 5) ? 10 : 2;
    case kTabStabGrad: return 1;
  }
  // A tab outside 0..4 gives -1, which CalcCommandEnabled treats as disabled.
  return -1;
}

// Method 3: whether the tab's count condition lets a model-13 item decide.
bool Model13CountHolds(int tab, int count) {
  switch (tab) {
    case kTabCalc:
    case kTabAccuracy: return count <= 2;
    case kTabGrad: return count == 3;
    case kTabControl: return count == 10;
  }
  return false;
}

}  // namespace

bool CalcCommandEnabled(int tab, int method, bool singleAnalysis, int selected) {
  if (method < 0 || method > 9) return false;
  const int need = RequiredCount(tab, method, singleAnalysis);
  if (need < 0) return false;
  // Need 0 stands for method 2's calculation, which accepts 2 or 3; with 4 selected the command is
  // disabled.
  if (need == 0) return selected == 2 || selected == 3;
  return selected == need;
}

uint8_t SettleSingleAnalysisMode(int tab, int method, uint8_t current, const std::vector<int>& selected,
                                 const std::function<bool(int)>& model13) {
  // The stability tab and out-of-range tabs keep the current mode.
  if (tab == kTabStabGrad) return current;
  if (tab < kTabCalc || tab > kTabStabGrad) return current;
  // Method 5 is always single-analysis, and methods other than 3 never are.
  if (method == kAllSingleMethod) return 1;
  if (method != kModel13Method) return 0;
  if (!Model13CountHolds(tab, static_cast<int>(selected.size()))) return 0;
  // Under method 3, once the count holds, one selected item for which model13 is true sets the
  // mode; an empty selection gives 0.
  return std::any_of(selected.begin(), selected.end(), model13) ? 1 : 0;
}

OperationSelection GatherOperationSelection(const std::string& tabText, const std::vector<bool>& selected,
                                            int listedCount,
                                            const std::function<std::string(int)>& caption) {
  OperationSelection out;
  out.journalText = tabText;
  // Only indexes that are both listed and present in selected are visited.
  const int n = std::min<int>(listedCount, static_cast<int>(selected.size()));
  // Stops after kSavedSelections indexes, so further selected items are neither saved nor
  // journalled.
  for (int i = 0; i < n && static_cast<int>(out.indexes.size()) < kSavedSelections; ++i) {
    if (!selected[static_cast<std::size_t>(i)]) continue;
    // Captions are joined by commas after tabText, with nothing between tabText and the first
    // caption.
    if (!out.indexes.empty()) out.journalText += ",";
    out.journalText += caption(i);
    out.indexes.push_back(i);
  }
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> SameFileInSelection(const std::vector<std::string>& paths) {
  std::vector<std::optional<std::pair<dev_t, ino_t>>> ids;
  for (const std::string& path : paths) {
    struct stat st {};
    // Files are identified by device and inode, so hard links and differently spelled paths to one
    // file match; a path stat cannot read gets nullopt and never matches.
    if (::stat(path.c_str(), &st) == 0) ids.emplace_back(std::make_pair(st.st_dev, st.st_ino));
    else ids.emplace_back(std::nullopt);
  }
  // The first matching pair in index order is returned; if paths 1 and 3 match, the result is (1,
  // 3).
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (std::size_t k = i + 1; k < ids.size(); ++k)
      if (ids[i] && ids[k] && *ids[i] == *ids[k]) return std::make_pair(i, k);
  return std::nullopt;
}

std::string SameFileSelectionText(const std::string& first, const std::string& second) {
  return "Хроматограммы " + first + " и " + second +
         " - один и тот же файл, для расчета выберите разные хроматограммы";
}

}  // namespace vestra
