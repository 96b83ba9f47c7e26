// When the calculate command of the main window may run: the number of
// selected chromatograms that each tab needs for each method, and how the
// selection settles single-analysis mode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vestra {

// True when `selected` items on chromatogram tab `tab` (ChromTab) fit the
// method; always false on the reference tab or for an unknown tab.
bool CalcCommandEnabled(int tab, int method, bool singleAnalysis, int selected);

// Single-analysis mode after a change of a tab's selection, decided from the
// items that are selected after the change: the stability tab keeps
// `current`; method 5 sets it on every other tab; method 3 sets it when the
// count condition of the tab holds (calculation and quality control: at most
// 2 selected, calibration control: exactly 3, acceptability: exactly 10) and
// `model13(i)` is true for one of the selected item indexes; otherwise 0.
// `model13` reads an item's chromatogram and is called only when needed.
uint8_t SettleSingleAnalysisMode(int tab, int method, uint8_t current,
                                 const std::vector<int>& selected,
                                 const std::function<bool(int)>& model13);

// What an operation start hands on: the indexes of the first ten selected
// items among the first `listedCount` of the list, in list order, and the
// journal text (UTF-8): the tab's text followed by their captions, joined by
// "," (each caption begins with a blank).
struct OperationSelection {
  std::vector<int32_t> indexes;
  std::string journalText;
};
OperationSelection GatherOperationSelection(const std::string& tabText,
                                            const std::vector<bool>& selected, int listedCount,
                                            const std::function<std::string(int)>& caption);

// Two selected names of one file (a hard link, a symbolic link): the
// positions in `paths` of the first such pair, found by device and inode; a
// name that cannot be looked at is left to the operation, which reports it.
std::optional<std::pair<std::size_t, std::size_t>> SameFileInSelection(const std::vector<std::string>& paths);
// The box text that refuses such a selection (UTF-8), from the two names.
std::string SameFileSelectionText(const std::string& first, const std::string& second);

}  // namespace vestra
