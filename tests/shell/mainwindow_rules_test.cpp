// What the main window decides without widgets: the calculate command's
// selection table, single-analysis mode, the hand-over of a selection, the
// result-list layouts, captions and texts by method, the instrument count of
// "vestra.ini" and the window placement rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/core/placement.h"
#include "shell/core/programini.h"
#include "shell/core/resultlayout.h"
#include "shell/core/selectionrule.h"
#include "shell/core/windowtexts.h"
#include "support/tempfolder.h"

using namespace vestra;

TEST(CalcCommand, SelectionTableForEveryTabAndMethod) {
  // tab, methods, single mode, the counts that enable the command (1..12 tried).
  struct Row {
    int tab;
    std::vector<int> methods;
    bool single;
    std::set<int> enabling;
  } rows[] = {
      {kTabCalc, {5, 9}, false, {1}},
      {kTabCalc, {3}, false, {2}},
      {kTabCalc, {3}, true, {1}},
      {kTabCalc, {2}, false, {2, 3}},
      {kTabCalc, {0, 1, 4, 6, 7, 8}, false, {2}},
      {kTabCalc, {0, 1, 2, 4, 6, 7, 8}, true, {}},  // mode matters only for method 3
      {kTabGrad, {0, 1, 6}, false, {1}},
      {kTabGrad, {2, 3, 4, 5, 7, 8, 9}, false, {3}},
      {kTabAccuracy, {5, 9}, false, {1}},
      {kTabAccuracy, {3}, false, {2}},
      {kTabAccuracy, {3}, true, {1}},
      {kTabAccuracy, {0, 1, 2, 4, 6, 7, 8}, false, {2}},
      {kTabControl, {3, 4, 5}, false, {10}},
      {kTabControl, {0, 1, 2, 6, 7, 8, 9}, false, {2}},
      {kTabStabGrad, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, {1}},
      {kTabLibData, {0, 3, 9}, false, {}},
  };
  for (const Row& r : rows) {
    for (int m : r.methods) {
      for (int n = 0; n <= 12; ++n) {
        // Starts from the row's set. For a single-mode row on the calculation tab with a method
        // other than 3, the expectation is replaced by the mode-0 rule, so the empty set written
        // in that row is never used: method 2 in single mode expects counts 2 and 3, and the other
        // methods expect only 2.
        std::set<int> want = r.enabling;
        // For "mode matters only for method 3", the rule is that of mode 0.
        if (r.single && r.tab == kTabCalc && m != 3) want = m == 2 ? std::set<int>{2, 3} : std::set<int>{2};
        // Every method of a row is tried at each count from 0 through 12. The command must be
        // enabled exactly when the count is in the expected set, so an empty set, as for the
        // library-data tab, means it is never enabled.
        EXPECT_EQ(CalcCommandEnabled(r.tab, m, r.single, n), want.count(n) == 1)
            << "tab " << r.tab << " method " << m << " single " << r.single << " count " << n;
      }
    }
  }
}

// SettleSingleAnalysisMode gets the tab, the method, the previous mode, the indexes still selected
// and a model-13 test, and returns 0 or 1. For method 3, a model-13 item must be selected with few
// enough others: on the calculation tab {1} and {0, 1} give 1 but {1, 2, 3} gives 0, the
// calibration tab wants three items and the control tab ten. The stability tab returns the
// previous mode, method 5 gives 1 on the other tabs, and other methods give 0.
TEST(CalcCommand, SingleAnalysisModeFromTheItemsThatStaySelected) {
  // Items 1 and 4 are of model 13.
  const auto model13 = [](int i) { return i == 1 || i == 4; };
  struct Case {
    int tab, method;
    uint8_t before;
    std::vector<int> selected;
    uint8_t after;
  } cases[] = {
      {kTabCalc, 3, 0, {1}, 1},           // the model-13 item selected
      {kTabCalc, 3, 1, {0, 1}, 1},        // another added: one model-13 stays
      {kTabCalc, 3, 1, {0}, 0},           // model-13 item deselected: none remains
      {kTabCalc, 3, 1, {0, 2}, 0},
      {kTabCalc, 3, 1, {1, 2, 3}, 0},     // more than 2 selected
      {kTabCalc, 3, 0, {}, 0},
      {kTabAccuracy, 3, 0, {4}, 1},
      {kTabAccuracy, 3, 0, {4, 5, 6}, 0},
      {kTabGrad, 3, 0, {1, 2}, 0},        // calibration control: exactly 3
      {kTabGrad, 3, 0, {1, 2, 3}, 1},
      {kTabControl, 3, 0, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10}, 1},
      {kTabControl, 3, 0, {0, 1, 2}, 0},
      {kTabStabGrad, 3, 1, {0}, 1},       // the stability tab leaves it alone
      {kTabStabGrad, 3, 0, {1}, 0},
      {kTabStabGrad, 5, 0, {0}, 0},
      {kTabCalc, 5, 0, {0, 2}, 1},        // method 5: every other tab sets it
      {kTabGrad, 5, 0, {}, 1},
      {kTabControl, 5, 0, {0}, 1},
      {kTabCalc, 4, 1, {1}, 0},           // other methods clear it
      {kTabCalc, 0, 1, {4}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettleSingleAnalysisMode(c.tab, c.method, c.before, c.selected, model13), c.after)
        << "tab " << c.tab << " method " << c.method << " selected " << c.selected.size();

  // The order in which the changes arrive does not matter: only what stays
  // selected after each does.
  uint8_t mode = 0;
  // Each step feeds the mode just returned back in: {1} gives 1, {1, 0} keeps 1, {0} drops to 0,
  // {0, 4} and {4} give 1, and the empty selection gives 0.
  for (const std::vector<int>& step : std::vector<std::vector<int>>{{1}, {1, 0}, {0}, {0, 4}, {4}, {}}) {
    mode = SettleSingleAnalysisMode(kTabCalc, 3, mode, step, model13);
    bool any = false;
    for (int i : step) any = any || model13(i);
    EXPECT_EQ(mode, any ? 1 : 0);
    // Ties the mode to the command: in single mode it needs exactly one item, otherwise exactly
    // two. So step {1, 0} leaves mode 1 with two items and the command disabled, and step {0}
    // gives mode 0 with one item, again disabled.
    EXPECT_EQ(CalcCommandEnabled(kTabCalc, 3, mode != 0, static_cast<int>(step.size())),
              step.size() == (any ? 1u : 2u));
  }
}

// GatherOperationSelection takes a journal prefix, the selected flags, the number of items in the
// last listing and a caption per index. It returns the indexes to hand over and the journal line.
TEST(CalcCommand, HandOverTakesTheFirstTenSelectedInListOrder) {
  std::vector<bool> selected(15, true);
  selected[3] = false;
  // The captions begin with a space, and the expected text has one space after the prefix and
  // after each comma.
  const auto caption = [](int i) { return " f" + std::to_string(i) + ".chr"; };
  // Items 0 to 12 are listed and twelve of them are selected, but only the first ten in list order
  // are taken, skipping the unselected item 3.
  const OperationSelection twelve = GatherOperationSelection("T:", selected, 13, caption);
  EXPECT_EQ(twelve.indexes, (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(twelve.journalText,
            "T: f0.chr, f1.chr, f2.chr, f4.chr, f5.chr, f6.chr, f7.chr, f8.chr, f9.chr, f10.chr");
  // Only the items of the last listing count.
  const OperationSelection listed = GatherOperationSelection("T:", selected, 2, caption);
  // With only two items listed, the flags set for items 2 to 14 are ignored.
  EXPECT_EQ(listed.indexes, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(listed.journalText, "T: f0.chr, f1.chr");
  // No flags and nothing listed give no indexes.
  EXPECT_TRUE(GatherOperationSelection("T:", {}, 0, caption).indexes.empty());
}

// Two names of one file in a selection (a hard link, a symbolic link) are
// found by the file they lead to; distinct files and names that cannot be
// looked at pass.
TEST(CalcCommand, TwoNamesOfOneFileAreFound) {
  TempFolder dir;
  const std::string a = dir.File("a.chr"), b = dir.File("b.chr");
  // Each file gets its own path as content, so a.chr and b.chr are two distinct, non-empty files.
  for (const std::string& p : {a, b}) std::ofstream(p) << p;
  // hard.chr becomes a second directory entry for a.chr's file and soft.chr a symbolic link to
  // b.chr. The test stops if either cannot be made.
  ASSERT_EQ(::link(a.c_str(), dir.File("hard.chr").c_str()), 0);
  ASSERT_EQ(::symlink(b.c_str(), dir.File("soft.chr").c_str()), 0);
  using Pair = std::optional<std::pair<std::size_t, std::size_t>>;
  const struct {
    std::vector<std::string> names;
    // The positions, in the given list, of the two names that lead to one file, or nullopt when no
    // two do.
    Pair same;
  } cases[] = {
      {{"a.chr", "b.chr"}, std::nullopt},
      {{"a.chr", "hard.chr"}, std::make_pair(std::size_t{0}, std::size_t{1})},
      {{"a.chr", "b.chr", "soft.chr"}, std::make_pair(std::size_t{1}, std::size_t{2})},
      {{"gone.chr", "gone2.chr", "a.chr"}, std::nullopt},
  };
  // In the last case gone.chr and gone2.chr do not exist. The two names that cannot be looked at
  // are not taken for one file, and a.chr alone matches nothing.
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& n : c.names) paths.push_back(dir.File(n));
    EXPECT_EQ(SameFileInSelection(paths), c.same) << c.names.back();
  }
  // SameFileSelectionText puts both names, in the order given, into a fixed message.
  EXPECT_EQ(SameFileSelectionText("a.chr", "hard.chr"),
            "Хроматограммы a.chr и hard.chr - один и тот же файл, для расчета выберите разные хроматограммы");
}

// ResultLayout returns a reference to the layout of a list and method. columns counts the columns
// shown, and sections counts the header sections whose widths are listed here. A section of width
// 0 is hidden, and hidden sections need not come last: ParamGas under method 2 shows three columns
// with a zero fourth section and a fifth section of 25.
TEST(ResultLayouts, ColumnsCaptionsWidthsByListAndMethod) {
  struct Case {
    ResultList list;
    int method;
    int columns;
    std::vector<int> widths;  // per header section
  } cases[] = {
      {ResultList::Comp, 0, 5, {22, 15, 15, 15, 17}},
      {ResultList::Comp, 2, 5, {22, 18, 25, 15, 17}},
      {ResultList::Comp, 4, 5, {22, 15, 25, 15, 17}},
      {ResultList::Comp, 5, 3, {22, 15, 25, 0, 0}},
      {ResultList::Comp, 8, 5, {22, 15, 26, 15, 17}},
      {ResultList::Comp, 9, 3, {22, 20, 15, 0, 0}},
      {ResultList::ParamGas, 0, 4, {46, 16, 17, 25, 0}},
      {ResultList::ParamGas, 2, 3, {46, 23, 27, 0, 25}},
      {ResultList::ParamGas, 5, 3, {46, 16, 25, 0, 0}},
      {ResultList::ParamGas, 7, 5, {46, 16, 17, 25, 25}},
      {ResultList::ParamGas, 8, 3, {46, 16, 25, 0, 0}},
      {ResultList::Grad, 1, 5, {22, 19, 15, 17, 22, 0, 0}},
      {ResultList::Grad, 7, 5, {22, 19, 15, 17, 22, 0, 0}},
      {ResultList::Grad, 2, 7, {22, 15, 15, 15, 19, 22, 17}},
      {ResultList::Grad, 4, 7, {22, 15, 15, 15, 19, 22, 17}},
      {ResultList::Grad, 8, 7, {22, 17, 17, 17, 17, 17, 21}},
      {ResultList::Grad, 9, 7, {22, 18, 18, 18, 16, 16, 14}},
      {ResultList::Accuracy, 0, 5, {22, 15, 20, 15, 17}},
      {ResultList::Accuracy, 9, 5, {22, 20, 20, 15, 17}},
      {ResultList::Control, 0, 5, {22, 17, 17, 15, 17, 0, 0, 0, 0}},
      {ResultList::Control, 2, 5, {22, 18, 18, 16, 18, 0, 0, 0, 0}},
      {ResultList::Control, 9, 5, {22, 20, 20, 15, 17, 0, 0, 0, 0}},
      {ResultList::Control, 3, 9, {22, 19, 14, 19, 14, 18, 14, 18, 14}},
      {ResultList::Control, 5, 9, {22, 19, 14, 19, 14, 18, 14, 18, 14}},
      {ResultList::Control, 8, 9, {22, 18, 18, 16, 18, 18, 19, 18, 14}},
      {ResultList::StabGrad, 6, 5, {140, 110, 100, 100, 100}},
  };
  for (const auto& c : cases) {
    const ResultListLayout& l = ResultLayout(c.list, c.method);
    EXPECT_EQ(l.columns, c.columns) << static_cast<int>(c.list) << "/" << c.method;
    // Stops on a section-count mismatch before the loop indexes the expected widths by the
    // layout's count.
    ASSERT_EQ(l.sections, static_cast<int>(c.widths.size())) << static_cast<int>(c.list);
    for (int s = 0; s < l.sections; ++s)
      EXPECT_EQ(l.column[static_cast<std::size_t>(s)].width, c.widths[static_cast<std::size_t>(s)])
          << static_cast<int>(c.list) << "/" << c.method << " section " << s;
    // Only the StabGrad layouts hold widths in pixels; the others hold units that
    // ResultColumnPixels multiplies.
    EXPECT_EQ(l.pixelWidths, c.list == ResultList::StabGrad);
  }
}

// Pixels of a section: its units, at least its minimum and what its caption
// needs; the composition list's columns 3 and 4 keep 50 pixels where shown
// (also when dragged), and no other column has a minimum.
TEST(ResultLayouts, PixelWidthsAndMinimums) {
  // ResultColumnPixels gives the largest of width times unit, the column's minimum and the
  // caption's need. On composition method 0, column 1 gives 15 × 7 = 105, or the need of 120.
  // Column 3 at unit 3 gives 45, raised to its minimum of 50. Column 4 at unit 2 gives 34, raised
  // to 50. Column 2 at unit 1 stays at 15 for lack of a minimum.
  const ResultListLayout& comp0 = ResultLayout(ResultList::Comp, 0);
  struct Case {
    int column, unit, need, pixels;
  } cases[] = {
      {1, 7, 0, 105}, {1, 7, 120, 120}, {3, 7, 0, 105}, {3, 3, 0, 50}, {4, 2, 0, 50}, {4, 2, 60, 60}, {2, 1, 0, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResultColumnPixels(comp0, c.column, c.unit, c.need), c.pixels) << c.column << " " << c.unit;
  // ResizedColumnPixels gives the width a dragged section keeps. Dragging any section of any list
  // and method down to 10 pixels must leave 10, except composition columns 3 and 4, which go back
  // to 50.
  for (int m = 0; m <= 9; ++m) {
    for (ResultList list : {ResultList::Comp, ResultList::ParamGas, ResultList::Grad, ResultList::Accuracy,
                            ResultList::Control, ResultList::StabGrad}) {
      const ResultListLayout& l = ResultLayout(list, m);
      for (int s = 0; s < l.sections; ++s) {
        // Methods 5 and 9 hide composition columns 3 and 4 (width 0 above), so no minimum applies
        // to them there.
        const bool kept = list == ResultList::Comp && (s == 3 || s == 4) && m != 5 && m != 9;
        EXPECT_EQ(ResizedColumnPixels(l, s, 10), kept ? 50 : 10) << static_cast<int>(list) << "/" << m << "/" << s;
      }
    }
  }
  // A hidden column gets 0 pixels even though its minimum would be 50.
  EXPECT_EQ(ResultColumnPixels(ResultLayout(ResultList::Comp, 9), 3, 7, 0), 0);
  // A pixel-width layout is not multiplied by the unit: column 1 gives 110, not 770.
  EXPECT_EQ(ResultColumnPixels(ResultLayout(ResultList::StabGrad, 0), 1, 7, 0), 110);
}

// ColumnCaptionText gives a section's caption, which can span two lines by an embedded newline. A
// section the method does not show, such as composition column 3 under method 5 (width 0 above),
// gets an empty caption.
TEST(ResultLayouts, CaptionsThatDependOnTheMethod) {
  struct Case {
    ResultList list;
    int method, column;
    const char* caption;
  } cases[] = {
      {ResultList::Comp, 0, 0, "Компонент"},
      {ResultList::Comp, 0, 1, "Концентрация,\nмолярн. %"},
      {ResultList::Comp, 2, 1, "Значение\nмолярной доли, %"},
      {ResultList::Comp, 9, 1, "Концентрация,\nобьемная доля %"},
      {ResultList::Comp, 5, 2, "Расширенная абсолютная\nнеопределенность, %"},
      {ResultList::Comp, 7, 2, "Погрешность,\n%"},
      {ResultList::Comp, 3, 3, "Относительный\nразмах, %"},
      {ResultList::Comp, 5, 3, ""},
      {ResultList::Comp, 8, 4, "Норматив\nрасхождения, %"},
      {ResultList::ParamGas, 2, 1, "Значение физико-\nхимического показателя"},
      {ResultList::ParamGas, 8, 2, "Погрешность, абс. ед."},
      {ResultList::ParamGas, 7, 3, "Неопределенность, абс. ед.\nПриложение N"},
      {ResultList::ParamGas, 7, 4, "Неопределенность, абс. ед.\nПриложение M"},
      {ResultList::ParamGas, 4, 4, ""},
      {ResultList::Grad, 2, 1, "K1 град"},
      {ResultList::Grad, 7, 2, "Ксред.град"},
      {ResultList::Grad, 4, 6, "Норматив\nразмаха, %"},
      {ResultList::Grad, 9, 6, "Норматив\nотн.СКО, %"},
      {ResultList::Grad, 0, 5, ""},
      {ResultList::Accuracy, 9, 2, "Концентрация ПГС,\nобьемная доля %"},
      {ResultList::Control, 4, 1, "Отн.СКО площадей\nГСО-1, %"},
      {ResultList::Control, 8, 7, "Размах молярных\nдолей %"},
      {ResultList::Control, 1, 6, ""},
      {ResultList::StabGrad, 0, 2, "Концентрация\nГСО, %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColumnCaptionText(ResultLayout(c.list, c.method).column[static_cast<std::size_t>(c.column)]),
              c.caption)
        << static_cast<int>(c.list) << "/" << c.method << " column " << c.column;
}

// ResultCellFlagged reports whether a cell's line is marked in a flag row that the cell's column
// follows. Which rows a column follows depends on the method: calibration column 5 follows rows 3
// and 4 under methods 2, 8 and 9, but row 5 under methods 3, 4 and 5.
TEST(ResultLayouts, FlagRowsMarkTheirColumns) {
  // list, methods, {column, flag row} pairs that mark; every other pair does not.
  struct Case {
    ResultList list;
    std::vector<int> methods;
    std::vector<std::pair<int, int>> marks;
  } cases[] = {
      {ResultList::Comp, {0, 3, 5, 9}, {{1, 0}, {3, 1}}},
      {ResultList::ParamGas, {0, 7}, {{3, 2}}},
      {ResultList::Grad, {0, 1, 6, 7}, {{3, 3}, {3, 4}}},
      {ResultList::Grad, {2}, {{5, 3}, {5, 4}}},
      {ResultList::Grad, {8, 9}, {{5, 3}, {5, 4}, {4, 5}}},
      {ResultList::Grad, {3, 4, 5}, {{2, 3}, {2, 4}, {5, 5}}},
      {ResultList::Accuracy, {0, 9}, {{1, 6}, {2, 7}, {3, 8}}},
      {ResultList::Control, {0, 1, 2, 6, 9}, {{1, 9}, {2, 10}, {3, 11}}},
      {ResultList::Control, {8}, {{1, 9}, {2, 10}, {3, 11}, {7, 12}}},
      {ResultList::Control, {3, 4, 5}, {{1, 13}, {3, 14}, {5, 15}, {7, 16}}},
      {ResultList::StabGrad, {9}, {{3, 17}}},
  };
  static uint8_t flags[kResultFlagRows][kResultFlagLines];
  for (const auto& c : cases) {
    for (int m : c.methods) {
      const ResultListLayout& l = ResultLayout(c.list, m);
      for (int row = 0; row < kResultFlagRows; ++row) {
        std::memset(flags, 0, sizeof flags);
        flags[row][7] = 1;
        for (int col = 0; col < l.sections; ++col) {
          const bool want = std::find(c.marks.begin(), c.marks.end(), std::make_pair(col, row)) != c.marks.end();
          EXPECT_EQ(ResultCellFlagged(l, col, 7, flags), want)
              << static_cast<int>(c.list) << "/" << m << " column " << col << " row " << row;
          EXPECT_FALSE(ResultCellFlagged(l, col, 6, flags));
        }
      }
    }
  }
}

TEST(WindowTexts, CaptionsTitlesAndJournalTexts) {
  // The first argument picks the gas title by method, and the second is an instrument index shown
  // one higher. So (3, 2) gives method 3's gas title from the table below with instrument 3, and
  // the third argument is appended after the dash as given.
  EXPECT_EQ(MainWindowCaption(0, 0, MethodCalcTitle(0)), "Попутный газ V1.2, прибор № 1 - Расчет по МИ 01.11.30");
  EXPECT_EQ(MainWindowCaption(3, 2, "Контроль градуировки"),
            "Природный газ V1.2, прибор № 3 - Контроль градуировки");
  const char* gas[10] = {"Попутный газ V",  "Попутный газ V", "Попутный газ V",     "Природный газ V",
                         "Природный газ V", "Природный газ V", "Попутный газ V",    "Газ стабилизации V",
                         "Попутный газ V",  "Рудничный воздух V"};
  // Each method's gas title stops just before the version number that the caption shows.
  for (int m = 0; m < 10; ++m) EXPECT_EQ(MethodGasTitle(m), gas[m]) << m;
  EXPECT_EQ(MethodCalcTitle(5), "Расчет по МИ 268-16");
  // Method 10 lies past the ten methods and gets an empty title.
  EXPECT_EQ(MethodCalcTitle(10), "");
  // The tab caption, the journal texts for a finished and a failed run, and the target phrase that
  // FolderTargetText gives when its last argument is false.
  struct Tab {
    int tab, method;
    const char* caption;
    const char* journal;
    const char* failed;
    const char* target;
  } tabs[] = {
      {kTabCalc, 7, "Расчет по МИ ФР.1.31.2013.14306", "Выполнен расчет по МИ ФР.1.31.2013.14306, файлы:",
       "Расчет по МИ ФР.1.31.2013.14306 не выполнен, файлы:", "расчета по МИ ФР.1.31.2013.14306"},
      {kTabCalc, 5, "Расчет по МИ 268-16", "Выполнен расчет по МИ 268-16, файлы:",
       "Расчет по МИ 268-16 не выполнен, файлы:", "расчета по МИ-268-16"},
      {kTabGrad, 0, "Контроль градуировки", "Выполнен контроль градуировки, файлы:",
       "Контроль градуировки не выполнен, файлы:", "контроля градуировки"},
      {kTabAccuracy, 4, "Контроль правильности измерений", "Выполнен контроль правильности измерений, файлы:",
       "Контроль правильности измерений не выполнен, файлы:", "контроля правильности измерений"},
      {kTabAccuracy, 9, "Контроль точности измерений", "Выполнен контроль точности измерений, файлы:",
       "Контроль точности измерений не выполнен, файлы:", "контроля качества измерений"},
      {kTabAccuracy, 0, "Контроль качества измерений", "Выполнен контроль качества измерений, файлы:",
       "Контроль качества измерений не выполнен, файлы:", "контроля качества измерений"},
      {kTabControl, 5, "Контроль первичной градуировки", "Выполнен контроль первичной градуировки, файлы:",
       "Контроль первичной градуировки не выполнен, файлы:", "контроля первичной градуировки"},
      {kTabControl, 8, "Контроль приемлимости измерений", "Выполнен контроль приемлимости измерений, файлы:",
       "Контроль приемлимости измерений не выполнен, файлы:", "контроля приемлимости измерений"},
      {kTabStabGrad, 9, "Контроль стабильности", "Выполнен контроль стабильности градуировки, файлы:",
       "Контроль стабильности градуировки не выполнен, файлы:", "контроля стабильности градуировки"},
  };
  for (const auto& t : tabs) {
    EXPECT_EQ(TabCaption(t.tab, t.method), t.caption);
    EXPECT_EQ(OperationJournalText(t.tab, t.method), t.journal);
    EXPECT_EQ(OperationFailedJournalText(t.tab, t.method), t.failed);
    EXPECT_EQ(FolderTargetText(t.tab, t.method, false), t.target);
    // With the last argument true, the target phrase is the same for every tab and method.
    EXPECT_EQ(FolderTargetText(t.tab, t.method, true), "всех расчетов");
  }
  // With the method held at 0, the third argument alone changes the page caption: 3 and 9 give
  // different accuracy captions, and 4 and 0 give different control captions.
  EXPECT_EQ(ResultPageCaption(kTabAccuracy, 0, 3), "Данные правильности измерений");
  EXPECT_EQ(ResultPageCaption(kTabAccuracy, 0, 9), "Данные точности измерений");
  EXPECT_EQ(ResultPageCaption(kTabControl, 0, 4), "Данные контроля");
  EXPECT_EQ(ResultPageCaption(kTabControl, 0, 0), "Данные приемлимости измерений");
  for (int m = 0; m < 10; ++m) {
    // Methods 2, 7 and 9 each hide one tab (accuracy, control and parameter-gas respectively);
    // every other method shows all three.
    const TabVisibility v = TabsShown(m);
    EXPECT_EQ(v.accuracy, m != 2);
    EXPECT_EQ(v.control, m != 7);
    EXPECT_EQ(v.paramGas, m != 9);
  }
}

// ProgramInstrumentCount reads kProgramIniName in the given folder and takes InstrumentCount from
// the Program section. Both names match regardless of case, spaces around the equals sign and CRLF
// line ends are accepted, and the key in another section is ignored. Values 1 to 8 are taken; 0,
// 9, negative, partly numeric or empty values, a missing section and an empty file all give 1.
TEST(ProgramIni, InstrumentCount) {
  TempFolder t;
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"[Program]\nInstrumentCount=4\n", 4},
      {"[program]\r\ninstrumentcount = 8\r\n", 8},
      {"; comment\n[Other]\nInstrumentCount=5\n[Program]\nInstrumentCount=2\n", 2},
      {"[Other]\nInstrumentCount=5\n", 1},
      {"[Program]\nInstrumentCount=9\n", 1},
      {"[Program]\nInstrumentCount=0\n", 1},
      {"[Program]\nInstrumentCount=-3\n", 1},
      {"[Program]\nInstrumentCount=3x\n", 1},
      {"[Program]\nInstrumentCount=\n", 1},
      {"", 1},
      // Saved as UTF-8 by Windows Notepad: a byte order mark before the
      // first section is no part of its name.
      {"\xEF\xBB\xBF[Program]\r\nInstrumentCount=3\r\n", 3},
      {"\xEF\xBB\xBF; комментарий\r\n[Program]\r\nInstrumentCount=5\r\n", 5},
      {"\xEF\xBB\xBF", 1},
      {"\xEF\xBB", 1},
      // A mark that is not at the start is no mark.
      {"\n\xEF\xBB\xBF[Program]\nInstrumentCount=3\n", 1},
  };
  for (const auto& c : cases) {
    // Binary mode writes each case's bytes unchanged, carriage returns and marks included, and
    // truncation replaces the previous case in the same file.
    std::ofstream(t.File(kProgramIniName), std::ios::trunc | std::ios::binary) << c.text;
    EXPECT_EQ(ProgramInstrumentCount(t.Folder()), c.count) << c.text;
  }
  // A path to a file that does not exist gives 1.
  EXPECT_EQ(ReadInstrumentCount(t.File("missing.ini")), 1);
}

// The settings dialog's instrument list: the counted instruments, then the
// window's own instrument when it lies beyond them.
TEST(ProgramIni, InstrumentsOffered) {
  // InstrumentsOffered lists 0 to count − 1, with the count held to 1..8, so 0 gives one entry and
  // 9 gives eight. It then adds current when that is at or past the count and no more than 7, so 7
  // is added beside count 1, while 8 and −1 are not.
  struct Case {
    int count, current;
    std::vector<int> offered;
  } cases[] = {
      {1, 0, {0}},          {1, 1, {0, 1}},       {1, 7, {0, 7}},    {2, 1, {0, 1}},
      {2, 4, {0, 1, 4}},    {8, 7, {0, 1, 2, 3, 4, 5, 6, 7}},        {3, 8, {0, 1, 2}},
      {3, -1, {0, 1, 2}},   {0, 0, {0}},          {9, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstrumentsOffered(c.count, c.current), c.offered) << c.count << " " << c.current;
}

TEST(WindowPlacement, SavedPlaceOrCentred) {
  // Form 836 x 504 on a 1280 x 1024 screen unless said otherwise.
  struct Case {
    // The saved values are top, left, height, width and state, in the same order the expected
    // WindowPlace is filled.
    SavedPlacement saved;
    int screenH, screenW;
    WindowPlace want;
  } cases[] = {
      {{100, 50, 600, 900, 0}, 1024, 1280, {100, 50, 600, 900, false, 0}},
      {{0, 50, 600, 900, 0}, 1024, 1280, {260, 222, 504, 836, true, 0}},    // top 0: centred, own size
      {{100, 0, 600, 900, 0}, 1024, 1280, {260, 222, 504, 836, true, 0}},
      {{100, 1500, 600, 900, 0}, 1024, 1280, {260, 222, 504, 836, true, 0}},  // beyond the right edge
      {{1100, 50, 600, 900, 0}, 1024, 1280, {260, 222, 504, 836, true, 0}},
      {{10, 10, 2000, 3000, 0}, 1024, 1280, {10, 10, 1024, 1280, false, 0}},  // size cut to the screen
      {{10, 10, 0, 900, 0}, 1024, 1280, {10, 10, 504, 836, false, 0}},        // no saved size
      {{0, 0, 0, 0, 0}, 400, 600, {0, 0, 504, 836, true, 0}},                 // screen smaller: 0, not negative
      {{10, 10, 600, 900, 1}, 1024, 1280, {0, 0, 504, 836, false, 1}},
      {{10, 10, 600, 900, 2}, 1024, 1280, {0, 0, 504, 836, false, 2}},
  };
  // A top or left of 0, or a place past the screen's bottom or right edge, is dropped and the form
  // is centred at its own size: (1024 − 504) / 2 = 260 down and (1280 − 836) / 2 = 222 across. A
  // saved size larger than the screen is cut to it, with the place kept. A saved height of 0
  // brings back the form size in both directions. A screen smaller than the form gives 0 rather
  // than (400 − 504) / 2. A nonzero state gives the form size at 0, 0 with that state.
  for (const auto& c : cases) {
    const WindowPlace p = RestorePlacement(c.saved, 504, 836, c.screenH, c.screenW, true);
    EXPECT_EQ(p.top, c.want.top);
    EXPECT_EQ(p.left, c.want.left);
    EXPECT_EQ(p.height, c.want.height);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.centred, c.want.centred);
    EXPECT_EQ(p.state, c.want.state);
  }
  // With the last argument false, the height and width come from the form even though 600 × 900
  // was saved.
  const WindowPlace noSize = RestorePlacement({100, 50, 600, 900, 0}, 504, 836, 1024, 1280, false);
  EXPECT_EQ(noSize.height, 504);
  EXPECT_EQ(noSize.width, 836);
}

// The main window on the free area of a 1366 x 768 screen whose task bar
// takes the bottom 40 pixels, with a 40 x 8 frame: it always lies within the
// area, a saved size larger than the area is shrunk, and a saved place that
// fits is kept.
TEST(WindowPlacement, FittedIntoTheFreeArea) {
  // FitPlacement adds 40 to the height and 8 to the width for the frame. On first start a 720-high
  // form shrinks to 728 − 40 = 688 and is centred at (1366 − 8 − 1233) / 2 = 62 across. A 504 ×
  // 836 form is centred at (728 − 40 − 504) / 2 = 92 down and (1366 − 8 − 836) / 2 = 261 across.
  const ScreenArea area{0, 0, 1366, 728};
  struct Case {
    SavedPlacement saved;
    int formHeight, formWidth;
    WindowPlace want;
  } cases[] = {
      {{0, 0, 0, 0, 0}, 720, 1233, {0, 62, 688, 1233, true, 0}},         // first start: shrunk, centred
      {{0, 0, 0, 0, 0}, 504, 836, {92, 261, 504, 836, true, 0}},         // fits: centred as it is
      {{10, 10, 900, 1600, 0}, 720, 1140, {0, 0, 688, 1358, false, 0}},  // larger than the area
      {{100, 50, 600, 900, 0}, 720, 1140, {88, 50, 600, 900, false, 0}},  // would reach the task bar: moved up
      {{40, 50, 600, 900, 0}, 720, 1140, {40, 50, 600, 900, false, 0}},   // fits: kept
      {{10, 10, 600, 900, 1}, 720, 1140, {0, 0, 688, 1140, false, 1}},    // maximized
  };
  // A saved 900 × 1600 shrinks to 688 × 1358 and moves to 0, 0. Top 100 with height 600 would end
  // at 740, past 728, so it moves up to 728 − 40 − 600 = 88. Top 40 ends at 680 and stays. The
  // maximized state gets 0, 0, the form width and the shrunk height.
  for (const auto& c : cases) {
    const WindowPlace p = FitPlacement(c.saved, c.formHeight, c.formWidth, area, 40, 8);
    EXPECT_EQ(p.top, c.want.top) << c.saved.top << "," << c.saved.height;
    EXPECT_EQ(p.left, c.want.left) << c.saved.top << "," << c.saved.height;
    EXPECT_EQ(p.height, c.want.height) << c.saved.top << "," << c.saved.height;
    EXPECT_EQ(p.width, c.want.width) << c.saved.top << "," << c.saved.height;
    EXPECT_EQ(p.centred, c.want.centred);
    EXPECT_EQ(p.state, c.want.state);
    // The fit inside the area is checked only for the normal state.
    if (p.state == 0) {
      EXPECT_LE(p.top + p.height + 40, area.top + area.height);
      EXPECT_LE(p.left + p.width + 8, area.left + area.width);
    }
  }
  // A task bar at the top: the area begins lower, a centred window with it.
  const WindowPlace below = FitPlacement({0, 0, 0, 0, 0}, 504, 836, {0, 30, 1366, 738}, 40, 8);
  // ScreenArea is given as left, top, width and height, as the checks above use it; a top of 30
  // puts the centred window at 30 + (738 − 40 − 504) / 2 = 127.
  EXPECT_EQ(below.top, 30 + (738 - 40 - 504) / 2);
}
